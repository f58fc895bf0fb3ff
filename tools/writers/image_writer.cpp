/*
 * Builds test images as byte vectors in memory. The BMP and DDS builders store the descriptor's
 * fields as given, so a test can describe an odd file; palette and pixel bytes follow the headers
 * unchanged. Rows for an uncompressed BMP come from a separate helper, whose result is meant to
 * become the descriptor's pixel data. JPEG output goes through libjpeg, which pulls one row at a
 * time from the pixel callback.
 */
#include "tools/writers/image_writer.h"

// clang-format off
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
// clang-format on

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

} // namespace

std::vector<uint8_t> BmpFile(const BmpDesc& desc) {
    const bool core = desc.headerSize == 12;
    const uint32_t entry = core ? 3 : 4;
    // Pixel data starts after the 14-byte file header, the info header and the palette. A 40-byte
    // header with no palette gives 54; a core header with two 3-byte entries gives 14 + 12 + 6 =
    // 32.
    const uint32_t offset = 14 + desc.headerSize + entry * uint32_t(desc.palette.size());
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    Put32(out, offset + uint32_t(desc.data.size()));
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, desc.headerSize);
    if (core) {
        Put16(out, uint32_t(desc.width) & 0xFFFF);
        Put16(out, uint32_t(desc.height) & 0xFFFF);
        Put16(out, 1);
        Put16(out, desc.bits);
    } else {
        Put32(out, uint32_t(desc.width));
        Put32(out, uint32_t(desc.height));
        Put16(out, 1);
        Put16(out, desc.bits);
        Put32(out, desc.compression);
        Put32(out, uint32_t(desc.data.size()));
        Put32(out, 2835);
        Put32(out, 2835);
        Put32(out, desc.coloursUsed);
        Put32(out, 0);
        // The words above fill exactly 14 + 40 bytes, so a 40-byte header is left as it is.
        // Without the padding a larger header would end before the offset stored at the start.
        out.resize(14 + desc.headerSize, 0); // larger headers: the rest zero
    }
    for (const TvRGBA& c : desc.palette) {
        out.push_back(c.blue);
        out.push_back(c.green);
        out.push_back(c.red);
        if (!core) out.push_back(0);
    }
    out.insert(out.end(), desc.data.begin(), desc.data.end());
    return out;
}

std::vector<uint8_t> BmpRows(int32_t width, int32_t height, int32_t bits,
                             const std::function<uint32_t(int32_t, int32_t)>& value) {
    // Bits are rounded up to whole bytes, then to a multiple of four. Three 24-bit pixels take 9
    // bytes and are stored in 12; nine 1-bit pixels take 2 and are stored in 4.
    const size_t rowBytes = ((size_t(bits) * size_t(width) + 7) / 8 + 3) & ~size_t(3);
    std::vector<uint8_t> out(rowBytes * size_t(height), 0);
    for (int32_t k = 0; k < height; k++) {
        uint8_t* row = out.data() + size_t(k) * rowBytes;
        // Stored row 0 is the bottom of the picture, so the callback is asked for y = height - 1
        // first.
        const int32_t y = height - 1 - k;
        for (int32_t x = 0; x < width; x++) {
            const uint32_t v = value(x, y);
            switch (bits) {
            // The leftmost pixel takes the highest bits of its byte. Packing by OR relies on the
            // buffer having been zeroed.
            case 1: row[x / 8] |= uint8_t((v & 1) << (7 - x % 8)); break;
            case 4: row[x / 2] |= uint8_t((v & 15) << (x % 2 ? 0 : 4)); break;
            case 8: row[x] = uint8_t(v); break;
            default:
                // The low byte goes first, so 0xRRGGBB is stored as blue, green, red.
                row[3 * x] = uint8_t(v);
                row[3 * x + 1] = uint8_t(v >> 8);
                row[3 * x + 2] = uint8_t(v >> 16);
            }
        }
    }
    return out;
}

std::vector<uint8_t> JpegFile(int32_t width, int32_t height, int components,
                              const std::function<TvRGBA(int32_t, int32_t)>& pixel, int quality,
                              bool progressive) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    // The error manager has to be in place before the compressor is created, since creation can
    // already report errors. The standard one ends the process on a fatal error, so no failure is
    // returned to the caller.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer and zero size the library allocates the output itself and enlarges it as
    // needed. Both variables must stay alive until compression has finished.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 3 ? JCS_RGB : components == 4 ? JCS_CMYK : JCS_GRAYSCALE;
    // Defaults depend on the input colour space, so that is set first. They also reset the tables,
    // so quality and progression come after.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(size_t(width) * size_t(components));
    while (cinfo.next_scanline < cinfo.image_height) {
        const auto y = int32_t(cinfo.next_scanline);
        for (int32_t x = 0; x < width; x++) {
            const TvRGBA c = pixel(x, y);
            JSAMPLE* p = row.data() + size_t(x) * size_t(components);
            // Grey images take their only sample from red.
            p[0] = c.red;
            if (components >= 3) {
                p[1] = c.green;
                p[2] = c.blue;
            }
            if (components == 4) p[3] = c.alpha;
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    // Finishing flushes the last data and sets the final buffer and size, so the copy must come
    // after it.
    jpeg_finish_compress(&cinfo);
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    // The memory destination leaves its malloc'd buffer to the caller; destroying the compressor
    // does not release it.
    std::free(buffer);
    return out;
}

std::vector<uint8_t> DdsFile(const DdsDesc& s) {
    std::vector<uint8_t> out = {'D', 'D', 'S', ' '};
    // Only the stored size changes with this field: the description written below is 124 bytes
    // long whatever it says.
    Put32(out, s.descSize);
    Put32(out, s.flags);
    Put32(out, s.height);
    Put32(out, s.width);
    Put32(out, s.linearSize);
    Put32(out, 0);          // back buffers
    Put32(out, s.mipCount); // mip levels
    for (int i = 0; i < 11; i++)
        Put32(out, 0); // alpha depth, reserved, pointer slot, four colour keys
    // Size of the pixel format block, counting this word: eight words with the flags, FourCC, bit
    // count and four masks.
    Put32(out, 32);
    Put32(out, s.formatFlags);
    Put32(out, s.fourCC);
    Put32(out, s.bits);
    for (uint32_t m : s.masks)
        Put32(out, m);
    Put32(out, s.caps);
    for (int i = 0; i < 4; i++)
        Put32(out, 0); // caps 2-4, texture stage
    out.insert(out.end(), s.data.begin(), s.data.end());
    return out;
}

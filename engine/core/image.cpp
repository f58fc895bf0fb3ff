/*
 * Holds images in memory, loads them through registered format readers and exchanges them with
 * rasters through the engine's standard functions. When reading, the extension picks the format,
 * the search path supplies prefixes, and the reader gets a full name built in a shared scratch
 * buffer. An image starts without pixels; TvImageAllocatePixels gives it one owned block with the
 * rows and, at depth 8, the palette. Gamma correction and mask making change the palette at depth
 * 8 and the pixels at depth 32. This state lives in module data, so the module has to be open
 * first.
 */
#include "engine/core/image.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "engine/core/engine.h"
#include "engine/core/engine_modules.h"
#include "engine/core/error.h"
#include "engine/core/file_interface.h"
#include "engine/core/memory.h"
#include "engine/core/stream.h"

TvPluginRegistry TvImageRegistry = TvPluginRegistryInitial(sizeof(TvImage));

namespace {

TvModuleGlobals imageModule;

TvImageModule* Mod() {
    return TvEngineModuleData<TvImageModule>(imageModule);
}

// Indices into the engine's table of standard functions; they must agree with the slots the driver
// fills.
enum : int32_t {
    kStdRGBAToPixel = 2,
    kStdImageFromRaster = 6,
    kStdRasterFromImage = 7,
    kStdImageRasterFormat = 9,
};

// What `out`, `in` and `number` mean depends on the index; a caller has to pass the types that
// slot expects, as the void pointers check nothing.
int32_t Standard(int32_t index, void* out, void* in, int32_t number) {
    return TV_ENGINE->standardFunctions[index](out, in, number);
}

constexpr int32_t kInitialPathCapacity = 256;
// With the dot and the terminator the longest form takes 20 bytes, so kTvImageExtensionSize may
// not be smaller than that.
constexpr size_t kMaxExtensionChars = 18;

// Rounds so that 15 and 16 bits both give 2: 16 >> 3 and 17 >> 3. Depth 8 gives 1, 24 gives 3 and
// 32 gives 4.
int32_t BytesPerPixel(int32_t depth) {
    return (depth + 1) >> 3;
}

// The buffer grows and is not shrunk again. Growing may move it, so pointers into it must be
// fetched anew; on failure the old buffer stays in place.
bool GrowScratch(size_t bytes) {
    TvImageModule* m = Mod();
    if (bytes <= m->scratchCapacity) return true;
    char* grown = static_cast<char*>(TvRealloc(m->scratch, bytes));
    if (!grown) {
        TvErrorCore(E_TV_NOMEM);
        return false;
    }
    m->scratch = grown;
    m->scratchCapacity = bytes;
    return true;
}

// Runs `step` on the name behind each prefix of the search path (or on the name alone when it is
// absolute or the path is empty) until the step answers true; an empty prefix ends the search.
// The scratch buffer holds the full name, with `spare` bytes after it for the step's use.
template <typename Step> bool PathSearch(const char* name, size_t spare, Step step) {
    // Prefix and name are joined without a separator, so a prefix has to end in its own: with the
    // path "a/;b/" the name "wall" is tried as "a/wall" and then "b/wall". `spare` counts the
    // terminator too and must be at least 1.
    TvImageModule* m = Mod();
    const size_t nameLength = std::strlen(name);
    if (TvPathIsAbsolute(name) || m->path[0] == '\0') {
        if (!GrowScratch(nameLength + spare)) return false;
        std::memcpy(m->scratch, name, nameLength + 1);
        return step(m->scratch);
    }
    const char* prefix = m->path;
    while (true) {
        const char* end = std::strchr(prefix, ';');
        const size_t prefixLength = end ? size_t(end - prefix) : std::strlen(prefix);
        // An empty prefix, such as the one after a trailing semicolon, stops the search here.
        if (prefixLength == 0) return false;
        if (!GrowScratch(prefixLength + nameLength + spare)) return false;
        // The prefix may live in the path buffer, never in the scratch buffer.
        std::memcpy(m->scratch, prefix, prefixLength);
        std::memcpy(m->scratch + prefixLength, name, nameLength + 1);
        if (step(m->scratch)) return true;
        if (!end) return false;
        prefix = end + 1;
    }
}

bool FileExists(const char* name) {
    return TvEngineGetFileInterface()->exists(name);
}

// The extension of the file part of a name, its dot included; null when it has none.
const char* Extension(const char* name) {
    // Each cut works on what the last one left, so a dot in a directory does not count:
    // "dir.v2/wall" is reduced to "wall" and gives null.
    const char* file = name;
    if (const char* p = std::strrchr(file, ':')) file = p + 1;
    if (const char* p = std::strrchr(file, '/')) file = p + 1;
    if (const char* p = std::strrchr(file, '\\')) file = p + 1;
    return std::strrchr(file, '.');
}

// Converts an 8-bit image in place by way of a temporary copy, because TvImageAllocatePixels
// refuses an image that still has pixels. The image must own its pixels, or TvImageFreePixels
// fails and it stays as it was. A failure after that point leaves it at depth 32 with its old
// pixels gone.
TvImage* WidenTo32(TvImage* image) {
    TvImage* temp = TvImageCreate(image->width, image->height, 8);
    if (!temp) return nullptr;
    if (!TvImageAllocatePixels(temp) || !TvImageCopy(temp, image) || !TvImageFreePixels(image)) {
        TvImageDestroy(temp);
        return nullptr;
    }
    image->depth = 32;
    TvImage* ok = TvImageAllocatePixels(image) ? TvImageCopy(image, temp) : nullptr;
    TvImageDestroy(temp);
    return ok;
}

uint8_t GammaEntry(int32_t i, double exponent) {
    // The 0.5 rounds to nearest, as the cast truncates. With exponent 0.5, entry 128 comes to
    // about 181.2 and is stored as 181. The range tests come before the cast because converting an
    // out-of-range double to uint8_t is undefined.
    const double v = 255.0 * std::pow(double(i) / 255.0, exponent) + 0.5;
    if (!(v > 0.0)) return 0; // also NaN from a nonsensical gamma
    return v >= 255.0 ? 255 : uint8_t(v);
}

} // namespace

TvImage* TvImageCreate(int32_t width, int32_t height, int32_t depth) {
    auto* image = static_cast<TvImage*>(TvFreeListAlloc(Mod()->imageFreeList));
    if (!image) return nullptr;
    // Clears the base struct only; plug-in data behind it is left to the constructors.
    std::memset(image, 0, sizeof(TvImage));
    image->width = width;
    image->height = height;
    image->depth = depth;
    // A failing plug-in constructor has undone the ones before it; the block goes back.
    if (!TvPluginInitObject(&TvImageRegistry, image)) {
        TvFreeListFree(Mod()->imageFreeList, image);
        return nullptr;
    }
    return image;
}

bool TvImageDestroy(TvImage* image) {
    // Pixels the image does not own are left to whoever supplied them. The palette of an owned
    // block lies inside it and needs no free of its own.
    if ((image->flags & kTvImageOwnsPixels) && image->pixels) TvFree(image->pixels);
    TvPluginDeinitObject(&TvImageRegistry, image);
    TvFreeListFree(Mod()->imageFreeList, image);
    return true;
}

TvImage* TvImageAllocatePixels(TvImage* image) {
    // An image that already has pixels, owned or not, is refused without an error code; replacing
    // them would lose the old pointer.
    if ((image->flags & kTvImageOwnsPixels) || image->pixels) return nullptr;
    // 64-bit size arithmetic: a size that cannot be held is an allocation that fails.
    const int64_t rowBytes = int64_t(BytesPerPixel(image->depth)) * image->width;
    // Rows are padded to a multiple of 4 bytes: 5 pixels at depth 24 take 15 bytes and get a
    // stride of 16.
    const int64_t stride = (rowBytes + 3) & ~int64_t(3);
    const int64_t paletteBytes = image->depth == 8 ? 256 * int64_t(sizeof(TvRGBA)) : 0;
    // Dividing the limit by the height tests stride * height + paletteBytes without computing a
    // product that might overflow. The stride is bounded separately because it is stored as
    // int32_t.
    if (image->width < 0 || image->height < 0 || image->depth < 0 || stride > INT32_MAX ||
        (image->height > 0 && stride > (INT64_MAX - paletteBytes) / image->height)) {
        TvErrorCore(E_TV_NOMEM);
        return nullptr;
    }
    const int64_t total = stride * image->height + paletteBytes;
    // Matters where size_t is 32 bits and the total, though valid in 64, cannot be passed to the
    // allocator.
    if (uint64_t(total) > SIZE_MAX) {
        TvErrorCore(E_TV_NOMEM);
        return nullptr;
    }
    // An empty image still gets one byte, so that a non-null pointer keeps meaning that pixels
    // were allocated.
    auto* block = static_cast<uint8_t*>(TvMalloc(total > 0 ? size_t(total) : 1));
    if (!block) {
        TvErrorCore(E_TV_NOMEM);
        return nullptr;
    }
    image->stride = int32_t(stride);
    image->pixels = block;
    // The palette sits right after the rows. A 5 by 3 image at depth 8 has a stride of 8, so its
    // palette starts at byte 24.
    image->palette =
        image->depth == 8 ? reinterpret_cast<TvRGBA*>(block + stride * image->height) : nullptr;
    image->flags |= kTvImageOwnsPixels;
    image->counter++;
    return image;
}

// Works on owned pixels only. The palette pointer is cleared with them because it points into the
// same block.
TvImage* TvImageFreePixels(TvImage* image) {
    if (!(image->flags & kTvImageOwnsPixels) || !image->pixels) {
        TvErrorCore(E_TV_FORMATCONVERSION);
        return nullptr;
    }
    TvFree(image->pixels);
    image->pixels = nullptr;
    image->palette = nullptr;
    image->flags &= ~kTvImageOwnsPixels;
    image->counter++;
    return image;
}

int32_t TvImageGetWidth(const TvImage* image) {
    return image->width;
}
int32_t TvImageGetHeight(const TvImage* image) {
    return image->height;
}
int32_t TvImageGetDepth(const TvImage* image) {
    return image->depth;
}
int32_t TvImageGetStride(const TvImage* image) {
    return image->stride;
}
uint8_t* TvImageGetPixels(const TvImage* image) {
    return image->pixels;
}
TvRGBA* TvImageGetPalette(const TvImage* image) {
    return image->palette;
}

// Copies between equal depths, or expands depth 8 to 32 through the source palette. Other pairs
// fail with an error and leave the destination unchanged.
TvImage* TvImageCopy(TvImage* dest, const TvImage* source) {
    // Both sides must hold pixels of the same size; anything else cannot be converted.
    const bool sized = dest->pixels && source->pixels && dest->width == source->width &&
                       dest->height == source->height;
    if (sized && dest->depth == source->depth) {
        if (dest->palette && source->palette && dest->depth <= 8)
            std::memcpy(dest->palette, source->palette, 256 * sizeof(TvRGBA));
        const size_t rowBytes = size_t(BytesPerPixel(dest->depth)) * size_t(dest->width);
        // Copied row by row because the two strides may differ; padding bytes are left alone.
        for (int32_t y = 0; y < dest->height; y++)
            std::memcpy(dest->pixels + size_t(y) * dest->stride,
                        source->pixels + size_t(y) * source->stride, rowBytes);
    } else if (sized && dest->depth == 32 && source->depth == 8 && source->palette) {
        for (int32_t y = 0; y < dest->height; y++) {
            const uint8_t* in = source->pixels + size_t(y) * source->stride;
            auto* out = reinterpret_cast<TvRGBA*>(dest->pixels + size_t(y) * dest->stride);
            for (int32_t x = 0; x < dest->width; x++)
                out[x] = source->palette[in[x]];
        }
    } else {
        TvErrorCore(E_TV_FORMATCONVERSION);
        return nullptr;
    }
    dest->counter++;
    return dest;
}

// Turns brightness into alpha by taking the largest colour channel: red 10, green 200, blue 30
// gives alpha 200, and the colours stay. An image of another depth passes through unchanged and
// still counts as success.
TvImage* TvImageMakeMask(TvImage* image) {
    auto toAlpha = [](TvRGBA& c) {
        uint8_t m = c.red > c.green ? c.red : c.green;
        c.alpha = m > c.blue ? m : c.blue;
    };
    if (image->depth == 8 && image->palette) {
        for (int32_t i = 0; i < 256; i++)
            toAlpha(image->palette[i]);
    } else if (image->depth == 32 && image->pixels) {
        for (int32_t y = 0; y < image->height; y++) {
            auto* row = reinterpret_cast<TvRGBA*>(image->pixels + size_t(y) * image->stride);
            for (int32_t x = 0; x < image->width; x++)
                toAlpha(row[x]);
        }
    }
    image->counter++;
    return image;
}

TvImage* TvImageApplyMask(TvImage* image, const TvImage* mask) {
    // Nothing may be read outside the mask: it must cover the image and be a depth read here.
    const bool maskOk = mask->pixels && (mask->depth == 32 || (mask->depth == 8 && mask->palette));
    if (!maskOk || (image->depth != 8 && image->depth != 32)) {
        TvErrorCore(E_TV_FORMATCONVERSION);
        return nullptr;
    }
    if (mask->width < image->width || mask->height < image->height) {
        TvErrorCore(E_TV_INVALIDPARAM);
        return nullptr;
    }
    // Widened only after the mask has passed its checks, so a rejected mask leaves the image as it
    // was. Per-pixel alpha needs 32 bits, as pixels sharing a palette entry may need different
    // values.
    if (image->depth == 8 && !WidenTo32(image)) return nullptr;
    if (!image->pixels) return nullptr;
    for (int32_t y = 0; y < image->height; y++) {
        auto* row = reinterpret_cast<TvRGBA*>(image->pixels + size_t(y) * image->stride);
        const uint8_t* in = mask->pixels + size_t(y) * mask->stride;
        // A larger mask is read from its first row and column. At depth 32 the alpha is the last
        // of each 4 bytes, so pixel 2 takes byte 11.
        for (int32_t x = 0; x < image->width; x++)
            row[x].alpha = mask->depth == 8 ? mask->palette[in[x]].alpha : in[4 * x + 3];
    }
    image->counter++;
    return image;
}

bool TvImageSetGamma(float gamma) {
    TvImageModule* m = Mod();
    m->gamma = gamma;
    // Entry 0 is fixed at black rather than computed, since 0 raised to a negative power is
    // infinite and would come out as 255.
    m->gammaTable[0] = 0;
    m->inverseGammaTable[0] = 0;
    for (int32_t i = 1; i < 256; i++) {
        // The two tables use reciprocal exponents and undo each other apart from rounding. A gamma
        // of 2 sends 128 to 181 here and to 64 in the inverse table.
        m->gammaTable[i] = GammaEntry(i, 1.0 / double(gamma));
        m->inverseGammaTable[i] = GammaEntry(i, double(gamma));
    }
    return true;
}

// Alpha is left alone. At depth 8 the palette is enough and the pixels are not looked at. The flag
// set at the end is not tested here, so a second call applies the table again.
TvImage* TvImageGammaCorrect(TvImage* image) {
    const uint8_t* table = Mod()->gammaTable;
    auto correct = [table](TvRGBA& c) {
        c.red = table[c.red];
        c.green = table[c.green];
        c.blue = table[c.blue];
    };
    if (image->depth == 8) {
        if (!image->palette) {
            TvErrorCore(E_TV_NULLP);
            return nullptr;
        }
        for (int32_t i = 0; i < 256; i++)
            correct(image->palette[i]);
    } else {
        if (!image->pixels) {
            TvErrorCore(E_TV_NULLP);
            return nullptr;
        }
        // Only 32-bit pixels are corrected; a row of another depth is too short to be walked as
        // 4-byte pixels.
        if (image->depth != 32) {
            TvErrorCore(E_TV_FORMATCONVERSION);
            return nullptr;
        }
        // A gamma of 1 leaves every pixel as it is: the walk is skipped.
        bool identity = true;
        for (int32_t i = 0; i < 256 && identity; i++)
            identity = table[i] == i;
        for (int32_t y = 0; y < image->height && !identity; y++) {
            auto* row = reinterpret_cast<TvRGBA*>(image->pixels + size_t(y) * image->stride);
            for (int32_t x = 0; x < image->width; x++)
                correct(row[x]);
        }
    }
    image->flags |= kTvImageGammaCorrected;
    return image;
}

const char* TvImageSetPath(const char* path) {
    TvImageModule* m = Mod();
    const size_t length = std::strlen(path);
    if (length + 1 > size_t(m->pathCapacity)) {
        // pathCapacity is an int32_t, so a longer length could not be recorded.
        if (length + 1 > size_t(INT32_MAX)) {
            TvErrorCore(E_TV_NOMEM);
            return nullptr;
        }
        char* grown = static_cast<char*>(TvRealloc(m->path, length + 1));
        if (!grown) {
            TvErrorCore(E_TV_NOMEM);
            return nullptr;
        }
        m->path = grown;
        m->pathCapacity = int32_t(length + 1);
    }
    // `path` may point into the current path buffer, hence memmove. In that case it already fits,
    // so the buffer was not reallocated from under it.
    std::memmove(m->path, path, length + 1);
    return m->path;
}

// The pointer is into the module's buffer; a later TvImageSetPath may change its text or move it.
const char* TvImageGetPath() {
    return Mod()->path;
}

// The extension comes without its dot: "Bmp" is stored as ".bmp" and ".BMP". Registering a known
// extension updates its record, and a null reader or writer keeps the earlier one, so the two can
// be registered separately. Returns 1 on success and 0 on failure.
int32_t TvImageRegisterImageFormat(const char* extension, TvImageReader reader,
                                   TvImageWriter writer) {
    TvImageModule* m = Mod();
    const size_t length = std::strlen(extension);
    if (length > kMaxExtensionChars) {
        TvErrorCore(E_TV_INVALIDPARAM);
        return 0;
    }
    // The initialiser fills the rest of the array with zeros, which also terminates the string
    // after the loop.
    char lower[kTvImageExtensionSize] = ".";
    char upper[kTvImageExtensionSize] = ".";
    for (size_t i = 0; i < length; i++) {
        // The cast is needed because tolower and toupper are undefined for negative values other
        // than EOF.
        lower[i + 1] = char(std::tolower(static_cast<unsigned char>(extension[i])));
        upper[i + 1] = char(std::toupper(static_cast<unsigned char>(extension[i])));
    }
    TvImageFormat* format = m->formats;
    while (format && std::strcmp(format->lower, lower) != 0)
        format = format->next;
    if (!format) {
        format = static_cast<TvImageFormat*>(TvFreeListAlloc(m->formatFreeList));
        if (!format) return 0;
        std::memcpy(format->lower, lower, sizeof lower);
        std::memcpy(format->upper, upper, sizeof upper);
        format->reader = nullptr;
        format->writer = nullptr;
        // New formats go to the head, so TvImageFindFile tries the latest one first.
        format->next = m->formats;
        m->formats = format;
    }
    if (reader) format->reader = reader;
    if (writer) format->writer = writer;
    return 1;
}

const TvImageFormat* TvImageGetFormats() {
    return Mod()->formats;
}

TvImage* TvImageRead(const char* name) {
    const char* extension = Extension(name);
    if (!extension) return nullptr;
    const TvImageFormat* format = Mod()->formats;
    // Exact case: ".bmp" and ".BMP" match a format registered as "bmp", ".Bmp" does not.
    while (format && std::strcmp(extension, format->lower) != 0 &&
           std::strcmp(extension, format->upper) != 0)
        format = format->next;
    if (!format || !format->reader) return nullptr;
    TvImageReader reader = format->reader;
    TvImage* image = nullptr;
    PathSearch(name, 5, [&](const char* full) {
        // A file that exists but that the reader rejects does not end the search; the next prefix
        // is tried.
        if (FileExists(full)) image = reader(full);
        return image != nullptr;
    });
    return image;
}

// Opens the file, lets `read` build the image and closes the stream whether or not that worked.
TvImage* TvImageReadFileStream(const char* name, TvImage* (*read)(TvStream* stream)) {
    TvStream* stream = TvStreamOpen(TV_STREAM_FILENAME, TV_STREAM_READ, name);
    if (!stream) return nullptr;
    TvImage* image = read(stream);
    TvStreamClose(stream, nullptr);
    return image;
}

TvImage* TvImageReadMasked(const char* name, const char* maskName) {
    TvImage* image = TvImageRead(name);
    // Without a mask name this is a plain read, and a null image is passed on as the failure.
    if (!image || !maskName || maskName[0] == '\0') return image;
    TvImage* mask = TvImageRead(maskName);
    // A mask that cannot be read or applied fails the whole call, so the caller does not get an
    // unmasked image by mistake.
    if (!mask) {
        TvImageDestroy(image);
        return nullptr;
    }
    const bool ok = TvImageMakeMask(mask) && TvImageApplyMask(image, mask);
    TvImageDestroy(mask);
    if (!ok) {
        TvImageDestroy(image);
        return nullptr;
    }
    return image;
}

namespace {
// The first file along the search path that holds `name` under a registered extension: the
// full name is left in the scratch buffer, and the extension form is returned; null when none.
const char* FindFile(const char* name) {
    const char* found = nullptr;
    PathSearch(name, kTvImageExtensionSize, [&](char* full) {
        // `end` stays put while the candidate extensions overwrite each other behind the name; the
        // spare bytes asked of PathSearch make room for the longest.
        char* end = full + std::strlen(full);
        for (const TvImageFormat* f = Mod()->formats; f && !found; f = f->next) {
            for (const char* form : {f->lower, f->upper}) {
                std::strcpy(end, form);
                if (FileExists(full)) {
                    found = form;
                    break;
                }
            }
        }
        if (!found) *end = '\0';
        return found != nullptr;
    });
    return found;
}
} // namespace

// The result points into the format's record, not into the scratch buffer, so later searches do
// not change it.
const char* TvImageFindFileExtension(const char* name) {
    return FindFile(name);
}

// The result is the scratch buffer, which the next search overwrites; copy it before making
// another image lookup. A null name gives null.
const char* TvImageFindFile(const char* name) {
    return name && FindFile(name) ? Mod()->scratch : nullptr;
}

TvImage* TvImageFindRasterFormat(TvImage* image, uint32_t flags, int32_t* width, int32_t* height,
                                 int32_t* depth, uint32_t* rasterFlags) {
    // A whole record, so that the driver may touch its own data in it.
    auto* raster = static_cast<TvRaster*>(TvCalloc(1, size_t(TvRasterRegistry.sizeOfStruct)));
    if (!raster) {
        TvErrorCore(E_TV_NOMEM);
        return nullptr;
    }
    // Marks the temporary record as its own parent, that is, as no sub-raster of another.
    raster->parent = raster;
    const bool ok = Standard(kStdImageRasterFormat, raster, image, int32_t(flags)) != 0;
    // The outputs are written on success only. Format and type are packed together: a format of 5
    // and a type of 4 give 0x504.
    if (ok) {
        *width = raster->width;
        *height = raster->height;
        *depth = raster->depth;
        *rasterFlags = uint32_t(raster->format) << 8 | raster->type;
    }
    TvFree(raster);
    return ok ? image : nullptr;
}

TvImage* TvImageSetFromRaster(TvImage* image, TvRaster* raster) {
    if (!Standard(kStdImageFromRaster, image, raster, 0)) return nullptr;
    // Bit 0 of the raster's private flags carries the gamma mark here, and TvRasterSetFromImage
    // writes it the other way, so a round trip keeps it.
    if (raster->privateFlags & 1) image->flags |= kTvImageGammaCorrected;
    return image;
}

TvRaster* TvRasterSetFromImage(TvRaster* raster, TvImage* image) {
    if (!Standard(kStdRasterFromImage, raster, image, 0)) return nullptr;
    if (image->flags & kTvImageGammaCorrected) raster->privateFlags |= 1;
    return raster;
}

namespace {
// Takes over the image and destroys it even if no raster could be made. Null passes through, so a
// failed read can be handed in directly.
TvRaster* RasterFromImage(TvImage* image) {
    if (!image) return nullptr;
    TvRaster* raster = TvRasterCreate(image->width, image->height, 0, 0);
    if (raster) TvRasterSetFromImage(raster, image);
    TvImageDestroy(image);
    return raster;
}
} // namespace

TvRaster* TvRasterRead(const char* name) {
    return RasterFromImage(TvImageRead(name));
}

TvRaster* TvRasterReadMaskedImage(const char* name, const char* maskName) {
    return RasterFromImage(TvImageReadMasked(name, maskName));
}

uint32_t TvRGBAToPixel(const TvRGBA* colour, uint32_t format) {
    uint32_t pixel = 0;
    // A local copy, because the standard function takes a non-const pointer.
    TvRGBA c = *colour;
    Standard(kStdRGBAToPixel, &pixel, &c, int32_t(format));
    return pixel;
}

int32_t TvImageRegisterPlugin(int32_t size, uint32_t pluginId, TvPluginObjectConstructor ctor,
                              TvPluginObjectDestructor dtor, TvPluginObjectCopy copy) {
    return TvPluginRegister(&TvImageRegistry, size, pluginId, ctor, dtor, copy);
}

const int32_t _TvImageModuleDataSize = sizeof(TvImageModule);

void* _TvImageModuleOpen(void* instance, int32_t offset, int32_t) {
    auto* m = static_cast<TvImageModule*>(TvEngineInstanceData(instance, offset));
    // Zeroed first so that the cleanup below can tell which of the three allocations succeeded.
    std::memset(m, 0, sizeof(TvImageModule));
    m->imageFreeList = TvFreeListCreate(size_t(TvImageRegistry.sizeOfStruct), 20);
    m->formatFreeList = TvFreeListCreate(sizeof(TvImageFormat), 3);
    m->path = static_cast<char*>(TvMalloc(kInitialPathCapacity));
    if (!m->imageFreeList || !m->formatFreeList || !m->path) {
        if (m->imageFreeList) TvFreeListDestroy(m->imageFreeList);
        if (m->formatFreeList) TvFreeListDestroy(m->formatFreeList);
        if (m->path) TvFree(m->path);
        std::memset(m, 0, sizeof(TvImageModule));
        return nullptr;
    }
    m->path[0] = '\0';
    m->pathCapacity = kInitialPathCapacity;
    void* result = TvModuleOpened(imageModule, instance, offset);
    // Has to come after TvModuleOpened, since TvImageSetGamma finds the module data through
    // imageModule. A gamma of 1 fills both tables with the identity.
    TvImageSetGamma(1.0f);
    return result;
}

void* _TvImageModuleClose(void* instance, int32_t offset, int32_t) {
    auto* m = static_cast<TvImageModule*>(TvEngineInstanceData(instance, offset));
    // Null if no search has needed the buffer yet.
    if (m->scratch) TvFree(m->scratch);
    if (m->path) TvFree(m->path);
    // The records go back before their free list is destroyed, and `next` is read while the record
    // is still valid.
    for (TvImageFormat* f = m->formats; f;) {
        TvImageFormat* next = f->next;
        TvFreeListFree(m->formatFreeList, f);
        f = next;
    }
    TvFreeListDestroy(m->formatFreeList);
    TvFreeListDestroy(m->imageFreeList);
    std::memset(m, 0, sizeof(TvImageModule));
    return TvModuleClosed(imageModule, instance);
}

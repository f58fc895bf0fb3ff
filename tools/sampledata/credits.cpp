// The credits' pictures in the texture pack: the thirteen credit pages, one line of the team's
// credits on each band the credits cut them into, with their masks; the four pictures that
// cross-fade above them; and the scroller's letters and logo.
#include "tools/sampledata/sampledata.h"
#include "tools/sampledata/fonts.h"

#include "game/frontend/credits.h"
#include "tools/writers/image_writer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>

namespace {

// One line of the credits: a role (drawn bold, in gold) or a name (in white); empty lines are
// the gaps between groups.
struct CreditLine {
    const char* text;
    bool role;
};

// A line for each band, in the order the bands scroll up.
constexpr CreditLine kLines[kMV2CreditBands] = {
    // CRED01
    {"Marovant", true}, {"", false}, {"Halvern Studios", false}, {"", false}, {"Game design", true},
    {"Ilse Dravenko", false},
    // CRED02
    {"Tomas Ferrand", false}, {"", false}, {"Programming", true}, {"Ada Kestrel", false},
    {"Ruben Osk", false}, {"Mira Talvane", false},
    // CRED03
    {"Jonas Ebbe", false}, {"", false}, {"Engine", true}, {"Petra Lunnholm", false},
    {"Oskar Venn", false}, {"", false}, {"Art direction", true}, {"Sela Marrow", false},
    // CRED04
    {"", false}, {"Artists", true}, {"Nina Harrowgate", false}, {"Felix Amsel", false},
    {"Joan Castellow", false}, {"Ivo Brandt", false}, {"", false},
    // CRED05
    {"Levels", true}, {"Karin Osterby", false}, {"Tobias Wren", false}, {"Lea Fontaine", false},
    {"", false}, {"Creatures and animation", true}, {"Marek Sule", false}, {"Dana Quill", false},
    {"", false},
    // CRED06
    {"Missions and scripts", true}, {"Hugo Tallis", false}, {"Vera Lind", false},
    {"Emil Strand", false}, {"", false}, {"Sound", true}, {"Rosa Kettle", false},
    {"Anton Mire", false}, {"", false},
    // CRED07
    {"Music", true}, {"The Lantern Fish Quartet", false}, {"", false}, {"Voices", true},
    {"Clara Vosk", false}, {"Bernard Ashe", false}, {"Yusuf Caren", false}, {"Lotte Brine", false},
    {"", false},
    // CRED08
    {"Cut-scenes", true}, {"Pavel Orme", false}, {"Greta Sand", false}, {"", false},
    {"Interface", true}, {"Maya Holt", false}, {"Lukas Fenn", false}, {"", false},
    // CRED09
    {"Producer", true}, {"Irene Calloway", false}, {"", false}, {"", false},
    // CRED10
    {"Testing", true}, {"Sven Ahl", false}, {"Nora Pike", false}, {"Theo Marsh", false},
    {"Ida Crane", false}, {"", false},
    // CRED11
    {"Quendal", true}, {"Publishing", true}, {"Walter Grune", false}, {"Elena Brook", false},
    {"", false}, {"Marketing", true}, {"Paul Lerner", false}, {"Sofia Dune", false}, {"", false},
    // CRED12
    {"Localisation", true}, {"Hana Weir", false}, {"Jean Coste", false}, {"", false},
    {"Support", true}, {"Rita Voss", false}, {"Max Tern", false}, {"", false},
    {"Special thanks", true}, {"Our families and friends", false},
    // CRED13
    {"Everyone at Halvern Studios", false}, {"", false}, {"", false},
    {"Thank you for playing", true}, {"", false}, {"Marovant", true},
};

constexpr int32_t kPage = 512;            // the credit pages' size
constexpr uint32_t kNameInk = 0xF0F0F0;   // names
constexpr uint32_t kRoleInk = 0xF0D070;   // roles and headings

std::string Bytes(const std::vector<uint8_t>& v) {
    return std::string(v.begin(), v.end());
}

// An 8-bit BMP of `width` by `height` from palette indices.
std::vector<uint8_t> Bmp8(int32_t width, int32_t height, const std::vector<TvRGBA>& palette,
                          const std::vector<uint8_t>& indices) {
    BmpDesc d;
    d.width = width;
    d.height = height;
    d.bits = 8;
    d.coloursUsed = uint32_t(palette.size());
    d.palette = palette;
    d.data = BmpRows(width, height, 8, [&](int32_t x, int32_t y) {
        return uint32_t(indices[size_t(y) * size_t(width) + size_t(x)]);
    });
    return BmpFile(d);
}

// The grey ramp of a mask: index i is grey i (the mask's alpha).
std::vector<TvRGBA> GreyRamp() {
    std::vector<TvRGBA> ramp(256);
    for (int32_t i = 0; i < 256; i++) ramp[size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
    return ramp;
}

TvRGBA Rgb(uint32_t c) {
    return {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 0};
}

// A picture and its mask from ink coverage: the ink's colour (index 1 or 2 by `role`) wherever
// a letter touches a pixel, and the coverage as the mask's grey.
void AddInkPicture(std::vector<PackWriterEntry>& entries, const std::string& name, int32_t width,
                   int32_t height, const std::vector<uint8_t>& coverage, const std::vector<uint8_t>& role) {
    std::vector<uint8_t> colour(coverage.size(), 0);
    for (size_t i = 0; i < coverage.size(); i++)
        if (coverage[i]) colour[i] = role[i] ? 2 : 1;
    entries.push_back({name + ".bmp", Bytes(Bmp8(width, height, {{0, 0, 0, 0}, Rgb(kNameInk), Rgb(kRoleInk)}, colour))});
    entries.push_back({name + "M.bmp", Bytes(Bmp8(width, height, GreyRamp(), coverage))});
}

bool AddCreditPages(std::vector<PackWriterEntry>& entries) {
    std::vector<std::vector<uint8_t>> coverage(13, std::vector<uint8_t>(size_t(kPage) * kPage, 0));
    std::vector<std::vector<uint8_t>> role(13, std::vector<uint8_t>(size_t(kPage) * kPage, 0));
    for (int32_t i = 0; i < kMV2CreditBands; i++) {
        const MV2CreditBand& band = gMV2CreditBands[i];
        const CreditLine& line = kLines[i];
        if (!*line.text) continue;
        // The line sits in its band's rows, its letters a little less than the band high.
        const int32_t top = int32_t(std::lround(band.vTop * kPage));
        std::vector<uint8_t>& ink = coverage[size_t(band.texture)];
        if (!SampleDrawLine(ink, kPage, kPage, line.text, 24, line.role, kPage / 2, top + 25)) return false;
        if (line.role)
            for (int32_t y = top; y < std::min(kPage, top + 34); y++)
                std::fill_n(role[size_t(band.texture)].begin() + std::ptrdiff_t(y) * kPage, kPage, uint8_t(1));
    }
    for (int32_t t = 0; t < 13; t++) {
        char name[16];
        std::snprintf(name, sizeof name, "CRED%02d", int(t + 1));
        AddInkPicture(entries, name, kPage, kPage, coverage[size_t(t)], role[size_t(t)]);
    }
    return true;
}

float Clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

// The four pictures above the credits, each a quarter of the texture's height (512 by 128):
// the game's name over open water, a submarine in the light from above, the city's domes on the
// seabed and glowing creatures in the deep.
bool AddImages(std::vector<PackWriterEntry>& entries) {
    constexpr int32_t kW = 512, kH = 128;
    // The pictures are shown about 2.7 times as wide as high, not 4: the name is drawn two thirds
    // as wide and spread across, so that it shows in its own proportions.
    constexpr int32_t kNameW = kW * 2 / 3;
    std::vector<uint8_t> name(size_t(kNameW) * kH, 0);
    if (!SampleDrawLine(name, kNameW, kH, "Marovant", 54, true, kNameW / 2, 84)) return false;
    const auto pixel = [&](int32_t x, int32_t y) {
        const int32_t picture = y / kH, py = y % kH;
        const float u = float(x) / kW, v = float(py) / kH;
        // Water: lighter towards the surface.
        float r = 0.02f + 0.10f * (1 - v), g = 0.10f + 0.25f * (1 - v), b = 0.22f + 0.35f * (1 - v);
        switch (picture) {
        case 0: {
            // Rays of light from above, and the name.
            const float ray = std::max(0.0f, std::sin(u * 19.0f + v * 3.0f)) * (1 - v) * 0.15f;
            r += ray, g += ray, b += ray;
            const float a = name[size_t(py) * kNameW + size_t(x * 2 / 3)] / 255.0f;
            r += (0.94f - r) * a, g += (0.92f - g) * a, b += (0.82f - b) * a;
            break;
        }
        case 1: {
            // A submarine: a long hull with a tower and a propeller.
            const float hx = (u - 0.5f) / 0.30f, hy = (v - 0.58f) / 0.14f;
            const bool hull = hx * hx + hy * hy < 1.0f;
            const bool tower = u > 0.47f && u < 0.56f && v > 0.32f && v < 0.5f;
            const bool screw = u > 0.17f && u < 0.2f && std::fabs(v - 0.58f) < 0.1f;
            if (hull || tower || screw) {
                const float shade = 0.25f + 0.3f * Clamp01(0.6f - v);
                r = shade * 0.9f, g = shade * 0.8f, b = shade * 0.5f;
            }
            if (std::fabs(u - 0.78f) < 0.02f && std::fabs(v - 0.55f) < 0.06f) r = g = 0.95f, b = 0.7f; // lamp
            break;
        }
        case 2: {
            // Domes of the city on the seabed, lit windows in rows.
            if (v > 0.82f) r = 0.22f, g = 0.2f, b = 0.14f;
            const float domes[3][3] = {{0.25f, 0.82f, 0.16f}, {0.55f, 0.82f, 0.24f}, {0.8f, 0.82f, 0.12f}};
            for (const auto& d : domes) {
                const float dx = (u - d[0]) * 4.0f, dy = v - d[1];
                if (dy < 0 && dx * dx + dy * dy < d[2] * d[2]) {
                    r = 0.35f, g = 0.45f, b = 0.5f;
                    if (int32_t(x) % 12 < 4 && int32_t(py) % 10 < 3) r = 0.95f, g = 0.85f, b = 0.5f;
                }
            }
            break;
        }
        default: {
            // The deep: darker, with glowing creatures.
            r *= 0.3f, g *= 0.4f, b *= 0.5f;
            const float spots[5][2] = {{0.15f, 0.4f}, {0.35f, 0.7f}, {0.6f, 0.3f}, {0.75f, 0.6f}, {0.9f, 0.45f}};
            for (const auto& s : spots) {
                const float dx = (u - s[0]) * 4.0f, dy = v - s[1];
                const float glow = std::exp(-(dx * dx + dy * dy) * 180.0f);
                r += 0.2f * glow, g += 0.9f * glow, b += 0.8f * glow;
            }
            break;
        }
        }
        return TvRGBA{uint8_t(Clamp01(r) * 255), uint8_t(Clamp01(g) * 255), uint8_t(Clamp01(b) * 255), 255};
    };
    entries.push_back({"IMAGES.jpg", Bytes(JpegFile(kW, 4 * kH, 3, pixel))});
    return true;
}

// The scroller's letters: 'A' onwards in six columns of cells 40 pixels square on a 256 page,
// and the cell after 'Z' filled whole (the raster bars are drawn from it); and its logo.
bool AddScrollerPictures(std::vector<PackWriterEntry>& entries) {
    constexpr int32_t kFont = 256, kCell = 40;
    std::vector<uint8_t> letters(size_t(kFont) * kFont, 0);
    for (int32_t c = 0; c < 26; c++) {
        const char text[2] = {char('A' + c), 0};
        const int32_t x = (c % 6) * kCell, y = (c / 6) * kCell;
        if (!SampleDrawLine(letters, kFont, kFont, text, 34, true, x + kCell / 2, y + 32)) return false;
    }
    for (int32_t y = 4 * kCell; y < 5 * kCell; y++)
        std::fill_n(letters.begin() + std::ptrdiff_t(y) * kFont + 2 * kCell, kCell, uint8_t(255));
    const std::vector<uint8_t> none(letters.size(), 0);
    AddInkPicture(entries, "CFONT", kFont, kFont, letters, none);
    constexpr int32_t kLogoW = 256, kLogoH = 128;
    std::vector<uint8_t> logo(size_t(kLogoW) * kLogoH, 0);
    if (!SampleDrawLine(logo, kLogoW, kLogoH, "Marovant", 46, true, kLogoW / 2, 80)) return false;
    AddInkPicture(entries, "CLOGO", kLogoW, kLogoH, logo, std::vector<uint8_t>(logo.size(), 1));
    return true;
}

} // namespace

bool SampleDataAddCreditsPictures(std::vector<PackWriterEntry>& entries) {
    return AddCreditPages(entries) && AddImages(entries) && AddScrollerPictures(entries);
}

// The sample fonts, rendered from a real typeface (DejaVu Sans, through FreeType).
#pragma once

#include "game/frontend/font.h"

#include <cstdint>
#include <vector>

inline constexpr int kSampleFontPageSize = 256;

// Where a character lies on the menu font page and how far it advances.
struct SampleGlyphCell {
    uint8_t x, y, width;
};

// The menu font: every printable Latin-1 character in a cell 16 wide and 21 high of one 256 by
// 256 page, as ink coverage (0 to 255) per pixel, and each code's cell. False when the typeface
// cannot be read.
bool SampleMenuFont(std::vector<uint8_t>* coverage, std::vector<SampleGlyphCell>* cells);

// A HUD font page: each glyph of `table` drawn into its rectangle, as ink coverage.
bool SampleHudFont(const MV2Glyph* table, int32_t count, bool large, std::vector<uint8_t>* coverage);

// One line of `text` drawn from the typeface at `pixels` high (bold or regular), centred on
// `centreX` with its baseline at `baseline`, into a `width` by `height` coverage picture. False
// when the typeface cannot be read.
bool SampleDrawLine(std::vector<uint8_t>& coverage, int width, int height, const char* text,
                    int pixels, bool bold, int centreX, int baseline);

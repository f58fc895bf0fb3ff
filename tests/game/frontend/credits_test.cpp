// The credits loop on the engine's driver over the sample's credit pictures, read from a texture
// pack as the game reads them: its stop conditions and results, the frame step, the band table
// and the pages' lines within their bands; and the scroller the settings can pick instead: its
// run through its text, its characters and logo slices, and the sample's font.
#include "game/frontend/credits.h"

#include "engine/core/bmp.h"
#include "engine/core/frame.h"
#include "engine/core/image.h"
#include "game/objects/jpeg.h"
#include "platform/winmm/winmm.h"
#include "shell/controls.h"
#include "shell/gamemain.h"
#include "shell/cdaudio.h"
#include "shell/pack.h"
#include "shell/settings.h"
#include "tests/engine/d3d_fixture.h"
#include "tests/support/data_folder.h"
#include "tests/support/im3d_recorder.h"
#include "tools/sampledata/sampledata.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

int g_passes = 0;
int g_skipAt = -1, g_returnAt = -1;
uint32_t g_stepMs = 33;
// The scroller as each pass found it, and the music's playlist while it ran.
struct ScrollSeen {
    uint32_t now;
    MV2CreditsScroll scroll;
};
std::vector<ScrollSeen> g_seen;
int32_t g_playlist = 0;
void Pass() {
    g_passes++;
    g_seen.push_back({timeGetTime(), gMV2CreditsScroll});
    g_playlist = std::max(g_playlist, MV2MusicPlaylistCount());
    PlatformAdvanceClock(g_stepMs);
    if (g_passes == g_skipAt) gMV2Controls.skipRequest = 1;
    if (g_passes == g_returnAt) gMV2MainLoop.returnToMenu = 1;
}

class CreditsTest : public D3DTest {
protected:
    void SetUp() override {
        D3DTest::SetUp();
        TvImageRegisterImageFormat("bmp", TvImageReadBMP, nullptr);
        TvImageRegisterImageFormat("jpg", MV2LoadJpeg, nullptr);
        TvImageSetPath(".\\TEXTURE\\");
        ASSERT_TRUE(SampleDataAddCreditsPictures(pictures));
        MountPack();
        camera = Camera(640, 480);
        ASSERT_NE(camera, nullptr);
        frame = TvFrameCreate();
        TvCameraSetFrame(camera, frame);
        saved = gMV2MainCamera;
        gMV2MainCamera = camera;
        PlatformUseManualClock(true, 1000);
        gMV2CreditsPassHook = Pass;
        g_passes = 0, g_skipAt = -1, g_returnAt = -1, g_stepMs = 33;
        g_seen.clear(), g_playlist = 0;
        gMV2MainLoop.returnToMenu = 0;
        gMV2Controls.skipRequest = 0;
        gMV2CreditsScroll.position = gMV2CreditsScroll.effects = 0;
        gMV2CreditsScroll.offset = 0.0f;
    }
    void TearDown() override {
        gMV2Settings.creditsScroller = 0;
        if (pack) MV2UnmountPackFile(pack);
        gMV2CreditsPassHook = nullptr;
        gMV2MainLoop.returnToMenu = 0;
        gMV2MainCamera = saved;
        TvCameraSetFrame(camera, nullptr);
        TvFrameDestroy(frame);
        PlatformUseManualClock(false);
        D3DTest::TearDown();
    }
    // The pictures in the folder's texture pack, mounted as the game mounts it.
    void MountPack() {
        if (pack) MV2UnmountPackFile(pack);
        folder.Write("texture.pak", BuildPack(pictures));
        pack = MV2MountPackFile(".\\texture.pak");
        ASSERT_NE(pack, nullptr);
    }
    DataFolder folder;
    std::vector<PackWriterEntry> pictures;
    MV2PackFile* pack = nullptr;
    TvCamera* camera = nullptr;
    TvFrame* frame = nullptr;
    TvCamera* saved = nullptr;
};

// The skip request ends the credits on the next pass with 1 and is cleared; the return to
// the front end ends them with 0 and stays set for the caller.
TEST_F(CreditsTest, StopsAndResults) {
    g_skipAt = 5;
    EXPECT_EQ(MV2PlayCredits(), 1);
    EXPECT_EQ(g_passes, 5);
    EXPECT_EQ(gMV2Controls.skipRequest, 0);

    g_passes = 0, g_skipAt = -1, g_returnAt = 3;
    EXPECT_EQ(MV2PlayCredits(), 0);
    EXPECT_EQ(g_passes, 3);
    EXPECT_EQ(gMV2MainLoop.returnToMenu, 1);
}

// Left alone, slow frames advance the scroll by at most 4 steps a pass and the credits end by
// themselves once the scroll passes 85, with 1.
TEST_F(CreditsTest, EndsByThemselves) {
    g_stepMs = 1000; // far slower than four ticks a frame
    EXPECT_EQ(MV2PlayCredits(), 1);
    // From 1.0 the step climbs 0.1 a pass to 4, then the scroll rises 0.04 a pass.
    EXPECT_GT(g_passes, 2200);
    EXPECT_LT(g_passes, 2300);
    EXPECT_EQ(gMV2CreditsRun.scroll, -3.0f);
}

// A missing credit picture ends the credits at once with 1.
TEST_F(CreditsTest, MissingPictureEndsAtOnce) {
    std::erase_if(pictures, [](const PackWriterEntry& e) { return e.name == "CRED07.bmp"; });
    MountPack();
    EXPECT_EQ(MV2PlayCredits(), 1);
    EXPECT_EQ(g_passes, 0);
}

// Each credit page, as the game reads it from the pack, carries its lines inside its bands: no
// ink outside them (it would show cut off, or not at all) nor on a band's edge rows, and words
// on every page.
TEST_F(CreditsTest, PagesHoldTheirLinesInsideTheirBands) {
    for (int32_t t = 0; t < 13; t++) {
        char name[16];
        std::snprintf(name, sizeof name, "CRED%02dM.bmp", int(t + 1));
        TvImage* mask = TvImageRead(name);
        ASSERT_NE(mask, nullptr) << name;
        ASSERT_EQ(mask->depth, 8) << name;
        std::vector<int32_t> inkRows;
        for (int32_t y = 0; y < mask->height; y++) {
            const uint8_t* row = mask->pixels + size_t(y) * size_t(mask->stride);
            if (std::any_of(row, row + mask->width, [mask](uint8_t i) { return mask->palette[i].red > 0; }))
                inkRows.push_back(y);
        }
        EXPECT_GT(inkRows.size(), 20u) << name << " carries no words";
        for (int32_t y : inkRows) {
            bool inside = false;
            for (int32_t i = 0; i < kMV2CreditBands; i++) {
                const MV2CreditBand& band = gMV2CreditBands[i];
                const float top = band.vTop * float(mask->height), bottom = band.vBottom * float(mask->height);
                inside = inside || (band.texture == t && float(y) > top && float(y) + 1.0f < bottom);
            }
            EXPECT_TRUE(inside) << name << " row " << y << " is inked outside its bands";
        }
        TvImageDestroy(mask);
    }
}

// With the settings' scroller word set the credits are the scroller, with its music: the skip
// request ends it on the next pass with 1 and is cleared; the return to the front end ends it
// with 0 and stays set for the caller.
TEST_F(CreditsTest, TheSettingPicksTheScrollerWhichStopsAsTheCreditsDo) {
    gMV2Settings.creditsScroller = 1;
    gMV2CreditsRun = {};
    g_skipAt = 5;
    EXPECT_EQ(MV2PlayCredits(), 1);
    EXPECT_EQ(g_passes, 5);
    EXPECT_EQ(gMV2CreditsScroll.passes, 5);
    EXPECT_EQ(gMV2CreditsRun.passes, 0) << "the credit pages ran instead of the scroller";
    EXPECT_EQ(gMV2Controls.skipRequest, 0);
    EXPECT_EQ(g_playlist, 1) << "the scroller's music did not start";
    EXPECT_EQ(MV2MusicPlaylistCount(), 0) << "the music was not reset";

    g_passes = 0, g_skipAt = -1, g_returnAt = 3;
    EXPECT_EQ(MV2PlayCredits(), 0);
    EXPECT_EQ(g_passes, 3);
    EXPECT_EQ(gMV2MainLoop.returnToMenu, 1);
}

// A scroller without its font or its logo (or either's mask) ends at once with 1, before any
// pass and without music.
TEST_F(CreditsTest, TheScrollerWithoutItsFontOrLogoEndsAtOnceWithoutMusic) {
    const std::vector<PackWriterEntry> all = pictures;
    for (const char* missing : {"CFONT.bmp", "CFONTM.bmp", "CLOGO.bmp", "CLOGOM.bmp"}) {
        SCOPED_TRACE(missing);
        pictures = all;
        ASSERT_EQ(std::erase_if(pictures, [&](const PackWriterEntry& e) { return e.name == missing; }), 1u);
        MountPack();
        g_passes = 0;
        EXPECT_EQ(MV2PlayCreditsScroller(), 1);
        EXPECT_EQ(g_passes, 0);
        EXPECT_EQ(MV2MusicPlaylistCount(), 0);
    }
}

// Left alone on slow passes, the scroller runs its text to the end: the text moves at most four
// steps a pass; each '>' switches on the next effect as it enters the line and nothing else does;
// each 'p' holds the text for 5 s; at the end it stops by itself with 1, the text back at its
// start and every effect off.
TEST_F(CreditsTest, TheScrollerRunsItsTextToTheEnd) {
    const std::string text = gMV2CreditsScrollText;
    g_stepMs = 133; // four steps and more a pass
    EXPECT_EQ(MV2PlayCreditsScroller(), 1);
    ASSERT_GT(g_seen.size(), 100u);
    int32_t switched = 0, held = 0;
    for (size_t i = 1; i < g_seen.size(); ++i) {
        const MV2CreditsScroll &a = g_seen[i - 1].scroll, &b = g_seen[i].scroll;
        const int32_t moved = b.position - a.position;
        ASSERT_TRUE(moved == 0 || moved == 1) << "pass " << i;
        EXPECT_LE(b.offset + 0.38f * float(moved) - a.offset, 0.32f + 1e-4f) << "pass " << i;
        if (b.effects != a.effects) {
            EXPECT_EQ(b.effects, a.effects + 1) << "pass " << i;
            EXPECT_EQ(text[size_t(b.position) + 19], '>') << "an effect came on at " << b.position;
            ++switched;
        } else if (moved) {
            EXPECT_NE(text[size_t(b.position) + 19], '>') << "no effect came on at " << b.position;
        }
        // The text held: from its step onto a 'p' until it moves on, 5 s and the next step.
        if (moved && text[size_t(b.position) + 19] == 'p') {
            size_t j = i;
            while (j + 1 < g_seen.size() && g_seen[j + 1].scroll.position == b.position) ++j;
            const uint32_t stood = g_seen[j].now - g_seen[i].now;
            EXPECT_GE(stood, 5000u - g_stepMs) << "the pause at " << b.position;
            EXPECT_LE(stood, 5000u + 2 * g_stepMs) << "the pause at " << b.position;
            ++held;
        }
    }
    EXPECT_EQ(switched, kMV2ScrollerEffects);
    EXPECT_EQ(held, 5);
    EXPECT_EQ(g_seen.back().scroll.effects, kMV2ScrollerEffects);
    EXPECT_EQ(gMV2CreditsScroll.position, 0);
    EXPECT_EQ(gMV2CreditsScroll.effects, 0);
    // The text: 1,185 characters, capital letters and spaces and its marks, opening with spaces
    // and its welcome.
    EXPECT_EQ(text.size(), 1185u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '>'), 6);
    EXPECT_EQ(std::count(text.begin(), text.end(), 'p'), 5);
    EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ >p"), std::string::npos);
    EXPECT_EQ(text.find_first_not_of(' '), text.find("WELCOME TO THE CREDITS"));
    EXPECT_GT(text.find("WELCOME TO THE CREDITS"), 0u);
}

// A character of the scroller's font: the cell of c - 'A' in six columns of 0.15625, its uv
// inset 1/512 at the start and 1/256 at the end, the cell's left at +x (the camera's x points to
// the left of the view) and its top at +y, turned about its centre; nothing for a space or a
// character with no cell. A logo slice: 4 wide, 0.0234375 high at z 8, a 128th of the logo.
TEST_F(CreditsTest, TheScrollersGlyphsAndLogoSlices) {
    Im3DRecorder recorder;
    recorder.Install();
    constexpr float kCell = 0.15625f, kIn = 1.0f / 512, kOut = 1.0f / 256;
    const struct {
        char c;
        int column, row;
    } cells[] = {{'A', 0, 0}, {'F', 5, 0}, {'G', 0, 1}, {'P', 3, 2}, {'Z', 1, 4}};
    for (const auto& cell : cells) {
        SCOPED_TRACE(cell.c);
        recorder.transforms = 0;
        MV2CreditsDrawGlyph(1.0f, 2.0f, 4.0f, 0.25f, cell.c, 0.0f);
        ASSERT_EQ(recorder.transforms, 1);
        ASSERT_EQ(recorder.batch.size(), 4u);
        const TvIm3DVertex &first = recorder.batch[0], &third = recorder.batch[2];
        EXPECT_FLOAT_EQ(first.objVertex.x, 1.25f);
        EXPECT_FLOAT_EQ(first.objVertex.y, 2.25f);
        EXPECT_FLOAT_EQ(first.objVertex.z, 4.0f);
        EXPECT_FLOAT_EQ(first.u, float(cell.column) * kCell + kIn);
        EXPECT_FLOAT_EQ(first.v, float(cell.row) * kCell + kIn);
        EXPECT_FLOAT_EQ(third.objVertex.x, 0.75f);
        EXPECT_FLOAT_EQ(third.objVertex.y, 1.75f);
        EXPECT_FLOAT_EQ(third.u, float(cell.column + 1) * kCell - kOut);
        EXPECT_FLOAT_EQ(third.v, float(cell.row + 1) * kCell - kOut);
    }
    recorder.transforms = 0;
    for (char c : {' ', '>', 'p', '@', '\xff'}) MV2CreditsDrawGlyph(0.0f, 0.0f, 4.0f, 0.25f, c, 0.0f);
    EXPECT_EQ(recorder.transforms, 0) << "a character with no cell was drawn";
    // A quarter turn anticlockwise as seen takes the cell's top left corner to its bottom left.
    MV2CreditsDrawGlyph(1.0f, 2.0f, 4.0f, 0.25f, 'A', 90.0f);
    EXPECT_NEAR(recorder.batch[0].objVertex.x, 1.25f, 1e-5f);
    EXPECT_NEAR(recorder.batch[0].objVertex.y, 1.75f, 1e-5f);

    MV2CreditsDrawLogoSlice(0.5f, 1.0f, 0.25f);
    float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f, v0 = 1e9f, v1 = -1e9f;
    for (const TvIm3DVertex& v : recorder.batch) {
        x0 = std::min(x0, v.objVertex.x), x1 = std::max(x1, v.objVertex.x);
        y0 = std::min(y0, v.objVertex.y), y1 = std::max(y1, v.objVertex.y);
        v0 = std::min(v0, v.v), v1 = std::max(v1, v.v);
        EXPECT_FLOAT_EQ(v.objVertex.z, 8.0f);
    }
    EXPECT_FLOAT_EQ(x0, -1.5f);
    EXPECT_FLOAT_EQ(x1, 2.5f);
    EXPECT_FLOAT_EQ(y0, 1.0f);
    EXPECT_FLOAT_EQ(y1, 1.0234375f);
    EXPECT_FLOAT_EQ(v0, 0.25f + kIn);
    EXPECT_FLOAT_EQ(v1, 0.2578125f - kIn);
    recorder.Remove();
}

// The sample's scroller font as the game reads it: each letter's ink inside its own cell, clear
// of the cell's edges, and the cell after 'Z', which the raster bars are drawn from, inked whole;
// the logo inked.
TEST_F(CreditsTest, TheScrollerFontHasItsLettersInTheirCellsAndTheBarCell) {
    TvImage* mask = TvImageRead("CFONTM.bmp");
    ASSERT_NE(mask, nullptr);
    ASSERT_EQ(mask->depth, 8);
    const auto ink = [mask](int32_t x, int32_t y) {
        return mask->palette[mask->pixels[size_t(y) * size_t(mask->stride) + size_t(x)]].red > 0;
    };
    const int32_t cell = int32_t(std::lround(0.15625f * float(mask->width)));
    ASSERT_EQ(mask->width, mask->height);
    for (int32_t c = 0; c < 36; c++) {
        const int32_t x0 = (c % 6) * cell, y0 = (c / 6) * cell;
        int32_t inked = 0, onEdge = 0;
        for (int32_t y = y0; y < y0 + cell; y++)
            for (int32_t x = x0; x < x0 + cell; x++) {
                inked += ink(x, y);
                onEdge += ink(x, y) && (x == x0 || y == y0 || x == x0 + cell - 1 || y == y0 + cell - 1);
            }
        if (c < 26) {
            EXPECT_GT(inked, cell * 2) << "no letter " << char('A' + c);
            EXPECT_EQ(onEdge, 0) << "the letter " << char('A' + c) << " touches its cell's edge";
        } else if (c == 26) {
            EXPECT_EQ(inked, cell * cell) << "the raster bars' cell is not inked whole";
        } else {
            EXPECT_EQ(inked, 0) << "ink in the unused cell " << c;
        }
    }
    TvImageDestroy(mask);
    TvImage* logo = TvImageRead("CLOGOM.bmp");
    ASSERT_NE(logo, nullptr);
    int32_t inked = 0;
    for (int32_t y = 0; y < logo->height; y++)
        for (int32_t x = 0; x < logo->width; x++)
            inked += logo->palette[logo->pixels[size_t(y) * size_t(logo->stride) + size_t(x)]].red > 0;
    EXPECT_GT(inked, logo->width * logo->height / 20) << "the logo is nearly empty";
    TvImageDestroy(logo);
}

TEST(CreditsStep, ChangesByAtMostATenthAndNeverPassesFour) {
    struct { float previous, measured, step; } cases[] = {
        {1.0f, 1.05f, 1.05f}, {1.0f, 30.0f, 1.1f}, {4.0f, 30.0f, 4.0f}, {3.95f, 4.5f, 4.0f},
        {2.0f, 0.0f, 1.9f},   {1.0f, 0.95f, 0.95f}};
    for (auto c : cases) EXPECT_FLOAT_EQ(MV2CreditsFrameStep(c.previous, c.measured), c.step) << c.measured;
}

// The band table: 97 bands in order, four times as high as their v extent, from the first to
// the last band the pictures give.
TEST(CreditsBands, Table) {
    const MV2CreditBand& first = gMV2CreditBands[0];
    EXPECT_EQ(first.texture, 0);
    EXPECT_FLOAT_EQ(first.a, 0.47222224f);
    EXPECT_FLOAT_EQ(first.b, 0.20659722f);
    EXPECT_FLOAT_EQ(first.vBottom, 0.06640625f);
    const MV2CreditBand& last = gMV2CreditBands[kMV2CreditBands - 1];
    EXPECT_EQ(last.texture, 12);
    EXPECT_FLOAT_EQ(last.a, 85.02556f);
    EXPECT_FLOAT_EQ(last.b, 84.72868f);
    int counts[13] = {};
    for (int i = 0; i < kMV2CreditBands; i++) {
        const MV2CreditBand& band = gMV2CreditBands[i];
        counts[band.texture]++;
        EXPECT_NEAR(band.a - band.b, 4.0f * (band.vBottom - band.vTop), 1e-4) << i;
        EXPECT_LE(band.vBottom, 1.0f);
        if (i) {
            EXPECT_GT(band.b, gMV2CreditBands[i - 1].b);
        }
    }
    const int expected[13] = {6, 6, 8, 7, 9, 9, 9, 8, 4, 6, 9, 10, 6};
    for (int t = 0; t < 13; t++) EXPECT_EQ(counts[t], expected[t]) << t;
}

} // namespace

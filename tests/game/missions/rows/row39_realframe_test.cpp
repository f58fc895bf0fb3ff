// Row 39 in the game's own frames on the sample's level 6: the closing is watched, hands off the
// keys; its path events bring the last messages and then the credits, which run to their end by
// themselves, and the game goes back to the title's menus, which answer the keys. Watched after 0, 101
// and 160 frames of title; the closing's three last lines are each drawn whole first. And the
// credits reached so skipped by a key (Space, Escape): the title comes at once.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "game/frontend/credits.h"
#include "game/frontend/menus.h"
#include "game/missions/missionflow.h"
#include "game/objects/levels.h"
#include "platform/winmm/winmm.h"
#include "shell/gamestate.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tests/game/missions/frames/row_message_shot.h"
#include "tests/support/pilots/campaign_pilot.h"

namespace row39_realframe_test {

namespace {

constexpr int32_t kLargeSpore = 353, kSmallSpore = 354;
constexpr uint8_t kScanDown = 0x50, kScanSpace = 0x39, kScanEscape = 0x01;
constexpr uint32_t kVkDown = 0x28, kVkSpace = 0x20, kVkEscape = 0x1B;
// The credits scroll about 88 units at 0.01 a pass.
constexpr int32_t kWholeCredits = 8000;
constexpr uint32_t kClosingLines[] = {643, 647, 649};
constexpr uint32_t kClimbingWords = 1072;

bool OnTheTitle() {
    return gMV2GameState.current == 8 && gMV2GameState.requested == 8;
}

// The title's main menu comes up and answers: Down moves its highlight.
bool TitleAnswers(RealFrameGame& g) {
    const auto menu = [] {
        const MV2MenuInstance* m = MV2MenuGetCurrentInstance();
        return m && m->menu == 0 && m->state == kMV2MenuActive ? m : nullptr;
    };
    if (!g.RunUntil([&] { return menu() != nullptr; }, 10000)) return false;
    g.Frames(10);
    const int32_t focused = menu() ? menu()->focused : -2;
    g.Press(kScanDown, kVkDown, 3, true);
    return g.RunUntil([&] { return menu() && menu()->focused != focused; }, 3000);
}

TEST(Row39RealFrames, TheClosingWatchedEndsInTheCreditsAndTheTitleThatAnswers) {
    for (int32_t before : {0, 101, 160}) {
        SCOPED_TRACE(before);
        RealFrameGame g;
        ASSERT_TRUE(RowChosenAfterFrames(g, before, 39));
        ASSERT_EQ(MV2GetCurrentLevelId() >> 24, 6u);
        EXPECT_TRUE(RealFrameInMode(12)) << "the closing plays";
        EXPECT_NE(g.Find(0x06030001), nullptr) << "the row's record";
        EXPECT_TRUE(g.OfType(kLargeSpore).empty() && g.OfType(kSmallSpore).empty());
        gMV2CreditsRun = {};
        std::unique_ptr<Pilot> pilot = MakeRowPilot(39);
        ASSERT_TRUE(g.Fly(*pilot, OnTheTitle, 3000)) << "the credits and the title";
        for (uint32_t id : kClosingLines)
            EXPECT_TRUE(g.Logged("drawn", id)) << "message " << id << " was not drawn whole";
        // Play is over: no word names keys (the climbing thrust comes on silently).
        EXPECT_FALSE(g.Logged("shown", kClimbingWords)) << "the closing names keys no one can use";
        EXPECT_GT(gMV2CreditsRun.passes, kWholeCredits) << "the credits did not run";
        EXPECT_EQ(gMV2CreditsRun.scroll, -3.0f) << "the credits did not run to their end";
        EXPECT_EQ(gMV2GameState.sequence, 7) << "the title's menu state";
        EXPECT_TRUE(g.Boxes().empty());
        EXPECT_TRUE(TitleAnswers(g));
    }
}

// The credits' own loop reads the keys between its passes: a key some passes in ends them. Space,
// their skip key, and Escape, the key a person tries first.
RealFrameGame* g_skipping = nullptr;
uint8_t g_skipScan = 0;
uint32_t g_skipVk = 0;
void SkipSomePassesIn() {
    PlatformAdvanceClock(RealFrameGame::kFrameMs);
    if (gMV2CreditsRun.passes == 200) g_skipping->KeyDown(g_skipScan, g_skipVk);
    if (gMV2CreditsRun.passes == 203) g_skipping->KeyUp(g_skipScan, g_skipVk);
}

TEST(Row39RealFrames, TheCreditsReachedFromPlaySkippedByAKey) {
    const struct {
        const char* name;
        uint8_t scan;
        uint32_t vk;
    } keys[] = {{"space", kScanSpace, kVkSpace}, {"escape", kScanEscape, kVkEscape}};
    for (const auto& key : keys) {
        SCOPED_TRACE(key.name);
        RealFrameGame g;
        ASSERT_TRUE(RowChosenAfterFrames(g, 0, 39));
        gMV2CreditsRun = {};
        g_skipping = &g;
        g_skipScan = key.scan, g_skipVk = key.vk;
        void (*const own)() = gMV2CreditsPassHook;
        gMV2CreditsPassHook = SkipSomePassesIn;
        std::unique_ptr<Pilot> pilot = MakeRowPilot(39);
        const bool title = g.Fly(*pilot, OnTheTitle, 3000);
        gMV2CreditsPassHook = own;
        ASSERT_TRUE(title);
        EXPECT_GE(gMV2CreditsRun.passes, 200);
        EXPECT_LT(gMV2CreditsRun.passes, 400) << "the key did not end the credits";
        EXPECT_GT(std::fabs(gMV2CreditsRun.scroll + 3.0f), 0.5f) << "the credits ran to their end";
        EXPECT_TRUE(TitleAnswers(g));
    }
}

} // namespace

// The closing at 1024 x 768 (the mode chosen in the configuration dialog): its three last lines
// each read on screen by tesseract, one after the other, before the credits' first pass; the shots
// are kept as screenshots/row39-message-<n>-1024x768.ppm.
TEST(Row39Words, TheClosingsLinesReadOnScreenBeforeTheCreditsAt1024x768) {
    const std::filesystem::path kept = RowShotFolder();
    KeepDisplayChoice keep;
    RealFrameGame g;
    ASSERT_TRUE(RowStartAtMode(g, 1024, 768));
    ASSERT_TRUE(RowChosenFromPlay(g, 39));
    gMV2CreditsRun = {};
    int n = 0;
    for (uint32_t id : kClosingLines) {
        SCOPED_TRACE(id);
        const std::string name = "row39-message-" + std::to_string(++n) + "-1024x768";
        ExpectRowMessageRead(g, id, 1024, kept, name);
        EXPECT_EQ(gMV2CreditsRun.passes, 0) << "the credits came first";
    }
}

} // namespace row39_realframe_test

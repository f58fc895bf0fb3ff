// The chapter rows the real program's table (RealTime.RowFromItsChapter...) leaves out, in the
// game's own frames on the sample folder, each chosen by keys as the program's person chooses it
// (after 0 or 101 frames of the first row, the game given up to the title, then Play, Choose a
// mission, the chapter and the row, by the arrows and Return): within 15 s it says something of
// its own (its words drawn whole, its marker up in play, or its briefing waiting at the console);
// a console's briefing is played and the console left by its keys, as a person does; then, in
// play, W held for 3 s moves the craft at least 3 units (held again after a while when an opening
// still held the craft).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "game/frontend/hud.h"
#include "game/missions/handover.h"
#include "game/missions/missionflow.h"
#include "game/player/playercraft.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"

namespace chapter_rows_realframe_test {

namespace {

constexpr uint32_t kFirstMs = 15000;
constexpr uint32_t kDriveOn = 1072, kDriveOff = 1073;
constexpr uint8_t kScanW = 0x11;
constexpr uint32_t kVkW = 0x57;
constexpr uint32_t kHoldMs = 3000;
constexpr float kLeastMove = 3.0f;

// The row has said something of its own: words drawn whole (not the craft's drive or the guide's
// call home), its marker up in play, or its briefing waiting at the console.
bool Said(const RealFrameGame& g) {
    for (const RealFrameEvent& e : g.Log("drawn"))
        if (e.value != kDriveOn && e.value != kDriveOff && e.value != kMV2HandOverMessage) return true;
    MV2Object* objective = nullptr;
    MV2HudGetObjective(&objective, nullptr);
    return (objective && RowInMode(0)) || (RowInMode(9) && MV2PendingMission != 0);
}

TEST(ChapterRowsRealFrames, EachSaysWhatItAsksAndItsCraftAnswersW) {
    const int32_t rows[] = {2, 3, 4, 5, 6, 7, 8, 9, 14, 15, 16, 18, 19, 20, 21, 22, 35, 36, 37, 38};
    for (int32_t row : rows)
        for (int32_t before : {0, 101}) {
            SCOPED_TRACE("row " + std::to_string(row) + " after " + std::to_string(before) + " title frames");
            RealFrameGame g;
            ASSERT_TRUE(g.Start());
            g.Frames(before);
            ASSERT_EQ(RowChosenFromChapter(g, row), "");
            g.ClearLog();
            const bool said = RowUntilSaid(g, [&g] { return Said(g); }, kFirstMs);
            EXPECT_TRUE(said) << "nothing said within " << kFirstMs / 1000 << " s; mode "
                              << int(gMV2GameState.current) << ", briefing " << MV2PendingMission;
            // The console's briefing played, then Launch.
            if (RowInMode(9) && MV2PendingMission != 0) {
                ASSERT_TRUE(RowBriefingThenPlay(g, MV2PendingMission)) << "the briefing did not lead to play";
            }
            ASSERT_TRUE(g.RunUntil([&g] { return RowInMode(0) && g.Player(); }, 30000)) << "the row never reached play";
            // W held; a person whose craft did not answer (an opening's view still holding it)
            // looks a while and holds it again. The craft W drives is the one the player
            // controls (a row may hand the player another craft than their own sub for a while).
            float moved = 0.0f;
            for (int tries = 0; tries < 5 && moved < kLeastMove; ++tries) {
                g.Run(tries ? 4000 : 1000);
                MV2Object* craft = MV2GetPlayerObject();
                ASSERT_NE(craft, nullptr);
                const MV2ObjectHandle held = craft->handle;
                const TvV3d from = craft->matrix->pos;
                g.KeyDown(kScanW, kVkW);
                g.Run(kHoldMs);
                g.KeyUp(kScanW, kVkW);
                g.Frames(10);
                if (!MV2ObjectHandleAlive(held) || MV2GetPlayerObject() != craft) continue;
                const TvV3d to = craft->matrix->pos;
                moved = std::max(moved, std::hypot(to.x - from.x, to.y - from.y, to.z - from.z));
            }
            EXPECT_GE(moved, kLeastMove) << "W held 3 s moved the craft " << moved << " units";
        }
}

} // namespace

} // namespace chapter_rows_realframe_test

// The wheeled craft that rows 29 to 34 hand over, in the game's own frames on the sample folder,
// as a person meets it: each row chosen from its chapter. Where the craft comes on its wheels, the
// person does what the words say the moment they are drawn: W held for 3 s as soon as "W drives
// it" is drawn whole moves the craft at least 3 units; the keys the folding words name, pressed
// as soon as they are drawn, fold the wheels, and a word says that W and Q now swim. A craft that
// swims from the start moves 3 units under W held for 3 s. The words that name a place the
// player does not see from the start (row 29's door, rows 31 to 33's switch, mirror and deposit)
// are drawn with it marked. (Row 34's scarab holds the craft on a
// circle about it: the craft arrives turned along the circle, where W moves it.)
#include <gtest/gtest.h>

#include <cmath>
#include <vector>
#include <string>

#include "game/frontend/hud.h"
#include "game/missions/amphibious.h"
#include "game/missions/handover.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tools/sampledata/briefings.h"

namespace wheeled_craft_realframe_test {

namespace {

constexpr uint8_t kScanW = 0x11, kScanE = 0x12, kScanR = 0x13;
constexpr uint32_t kVkW = 0x57, kVkE = 0x45, kVkR = 0x52;
constexpr uint32_t kHeldMs = 3000;
constexpr float kSeenDistance = 3.0f;

const MV2AmphibiousCraft* Wheels(RealFrameGame& g) {
    MV2Object* craft = g.Player();
    if (!craft || craft->typeHandler != MV2AmphibiousCraftHandler) return nullptr;
    return &static_cast<const MV2AmphibiousData*>(craft->privateData)->craft;
}

// W held for 3 s of the game's clock from now: how far the craft went along the ground.
float MovedUnderW(RealFrameGame& g) {
    const TvV3d from = g.Player()->matrix->pos;
    g.KeyDown(kScanW, kVkW);
    g.Run(kHeldMs);
    g.KeyUp(kScanW, kVkW);
    g.Frames(1);
    if (!g.Player()) return 0.0f;
    const TvV3d to = g.Player()->matrix->pos;
    return std::hypot(to.x - from.x, to.z - from.z);
}

// The folding words drawn since the row began: R presses they name (0: E alone), -1 for none.
int32_t FoldWordsDrawn(const RealFrameGame& g) {
    if (g.Logged("drawn", kMV2WheelsFoldMessage)) return 0;
    for (int32_t presses = 1; presses <= kMV2WheelsMostPresses; ++presses)
        if (g.Logged("drawn", kMV2WheelsFoldAfterR + uint32_t(presses) - 1)) return presses;
    return -1;
}

TEST(WheeledCraftRealFrames, EveryRowsWheelsAnswerTheKeysTheirWordsNameAsTheWordsAreDrawn) {
    for (int32_t row = 29; row <= 34; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        RealFrameGame g;
        ASSERT_TRUE(RowChosenAfterFrames(g, 0, row));
        // Play under the player's control: the wheels' words drawn whole, or a craft that swims.
        // The words that name a place out of view are drawn with the place marked.
        // (Row 32 opens on its code lock, whose first button is marked.)
        const uint32_t naming = row == 29                 ? 1362u
                                : row == 32               ? 2155u
                                : row == 31 || row == 33 ? kMV2RowNoteBase + uint32_t(row)
                                                          : 0u;
        bool named = false, marked = false;
        const auto look = [&] {
            if (!naming || named || !g.Logged("drawn", naming)) return named;
            named = true;
            MV2Object* objective = nullptr;
            MV2HudGetObjective(&objective, nullptr);
            marked = objective != nullptr;
            return true;
        };
        const bool ready = g.RunUntil(
            [&] {
                look();
                const MV2AmphibiousCraft* c = Wheels(g);
                if (!c) return false;
                if (g.Logged("drawn", kMV2WheelsDriveMessage)) return true;
                return RowInMode(0) && pilot::InControl() && c->mode == kMV2CraftSwimming;
            },
            90000);
        const MV2AmphibiousCraft* c = Wheels(g);
        ASSERT_TRUE(ready) << "neither the wheels' words nor a swimming craft; mode "
                           << int32_t(gMV2GameState.current) << ", in control "
                           << pilot::InControl() << ", the craft's mode "
                           << (c ? int32_t(c->mode) : -1);
        const bool wheeled = g.Logged("drawn", kMV2WheelsDriveMessage);
        const float moved = MovedUnderW(g);
        c = Wheels(g);
        ASSERT_NE(c, nullptr);
        EXPECT_GE(moved, kSeenDistance)
            << (wheeled ? "W held as \"W drives it\" was drawn" : "W held swimming")
            << ": the craft's mode " << c->mode << ", wheels down 0x" << std::hex << c->onGround;
        if (wheeled) {
            EXPECT_EQ(c->mode, kMV2CraftOnLand) << "it drove on its wheels";
            // The folding words, then the keys they name as soon as they are drawn.
            ASSERT_TRUE(g.RunUntil([&g] { return FoldWordsDrawn(g) >= 0; }, 20000))
                << "no folding words drawn";
            const int32_t presses = FoldWordsDrawn(g);
            for (int32_t i = 0; i < presses; ++i) {
                g.Press(kScanR, kVkR);
                g.Frames(3);
            }
            g.Press(kScanE, kVkE);
            EXPECT_TRUE(g.RunUntil(
                [&g] { return Wheels(g) && Wheels(g)->mode == kMV2CraftSwimming; }, 10000))
                << "R " << presses << " times and E left the wheels in mode "
                << (Wheels(g) ? int32_t(Wheels(g)->mode) : -1);
            EXPECT_TRUE(
                g.RunUntil([&g] { return g.Logged("drawn", kMV2WheelsFoldedMessage); }, 15000))
                << "no word that the wheels folded";
        }
        if (naming) {
            ASSERT_TRUE(named || g.RunUntil(look, 60000)) << "no words " << naming;
            EXPECT_TRUE(marked) << "\"" << SampleMissionText(naming)
                                << "\" drawn with nothing marked";
        }
    }
}

// Row 30 chosen from the chapter menu, first in the program or after row 32 was played in it (its
// wheels folded by the keys its words name): row 30 starts whole, whatever ran before. Left alone
// (no key down) for half a minute, it says nothing of folded wheels: no E was pressed in it.
TEST(WheeledCraftRealFrames, ARowChosenAfterAnotherSaysNothingOfFoldedWheelsBeforeE) {
    for (const bool after32 : {false, true}) {
        SCOPED_TRACE(after32 ? "after row 32" : "first");
        RealFrameGame g;
        ASSERT_TRUE(g.Start());
        if (after32) {
            ASSERT_EQ(RowChosenFromChapter(g, 32), "");
            ASSERT_TRUE(g.RunUntil([&g] { return FoldWordsDrawn(g) >= 0; }, 60000)) << "row 32's folding words";
            for (int32_t i = 0; i < FoldWordsDrawn(g); ++i) {
                g.Press(kScanR, kVkR);
                g.Frames(3);
            }
            g.Press(kScanE, kVkE);
            ASSERT_TRUE(g.RunUntil([&g] { return g.Logged("drawn", kMV2WheelsFoldedMessage); }, 15000))
                << "row 32's wheels folded";
            g.Run(3000);
        }
        ASSERT_EQ(RowChosenFromChapter(g, 30), "");
        g.ClearLog();
        std::vector<int32_t> modes;
        g.RunUntil(
            [&] {
                const MV2AmphibiousCraft* c = Wheels(g);
                const int32_t mode = c ? int32_t(c->mode) : -1;
                if (modes.empty() || modes.back() != mode) modes.push_back(mode);
                return false;
            },
            30000);
        EXPECT_FALSE(g.Logged("shown", kMV2WheelsFoldedMessage))
            << "row 30 said its wheels folded; the craft's modes " << ::testing::PrintToString(modes);
    }
}

} // namespace

} // namespace wheeled_craft_realframe_test

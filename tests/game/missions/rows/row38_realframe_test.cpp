// Row 38 in the game's own frames on the sample's level 6, flown by keys: the craft crosses each
// step as it lights up until it counts, from its own side, and between the steps shoots the
// craft let go from their holders, the spores of the spawn points and the eggs; the last step
// passed makes row 39 current. Flown after 0, 101 and 160 frames of title, so that the game's
// random numbers are drawn differently.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "game/effects/primitives.h"
#include "game/missions/mission38.h"
#include "game/missions/missionflow.h"
#include "game/objects/levels.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tests/game/missions/frames/row_message_shot.h"
#include "tests/support/pilots/campaign_pilot.h"

namespace row38_realframe_test {

namespace {

constexpr int32_t kHeldCraftType = 330, kLargeSpore = 353, kEggType = 393;

TEST(Row38RealFrames, TheNineStepsAndThreeFightsFlownByKeysGoOnWithRow39) {
    for (int32_t before : {0, 101, 160}) {
        SCOPED_TRACE(before);
        RealFrameGame g;
        ASSERT_TRUE(RowChosenAfterFrames(g, before, 38));
        ASSERT_EQ(MV2GetCurrentLevelId() >> 24, 6u);
        EXPECT_EQ(gMV2Mission38.linkCount, 3) << "the three spark links run";
        ASSERT_EQ(g.OfType(kHeldCraftType).size(), 8u);
        ASSERT_EQ(g.OfType(kEggType).size(), 5u);
        // The phases in the order they came, and the most spores out at once.
        std::vector<int32_t> phases;
        size_t spores = 0;
        const size_t boxes = g.Boxes().size();
        std::unique_ptr<Pilot> pilot = MakeRowPilot(38);
        const bool passed = g.Fly(
            *pilot,
            [&] {
                if (phases.empty() || phases.back() != gMV2Mission38.phase) phases.push_back(gMV2Mission38.phase);
                spores = std::max(spores, RowLiveOfTypes(g, {kLargeSpore}).size());
                return MV2GetCurrentMission() == 39;
            },
            30000);
        ASSERT_TRUE(passed) << "row 39 not current; phase " << gMV2Mission38.phase << " step "
                            << gMV2Mission38.currentStep;
        EXPECT_EQ(phases, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
        EXPECT_TRUE(g.Logged("restart", 39));
        EXPECT_EQ(MV2GetCurrentLevelId() >> 24, 6u);
        EXPECT_TRUE(g.OfType(kHeldCraftType).empty()) << "every held craft beaten";
        EXPECT_TRUE(g.OfType(kEggType).empty()) << "every egg broken";
        EXPECT_GT(spores, 0u) << "no spore came";
        EXPECT_TRUE(g.Log("failed").empty());
        EXPECT_EQ(g.Boxes().size(), boxes);
    }
}

// Level 6 in play at 1024 x 768 (the mode chosen in the configuration dialog), as a person sees
// it in the first fight: the craft back by the column of steps, a craft let go from its holder
// coming at it. Kept as screenshots/row38-fight-1024x768.ppm.
TEST(Row38Shots, TheFirstFightInPlayAt1024x768) {
    const std::filesystem::path kept = RowShotFolder();
    KeepDisplayChoice keep;
    RealFrameGame g;
    ASSERT_TRUE(RowStartAtMode(g, 1024, 768));
    ASSERT_TRUE(RowChosenFromPlay(g, 38));
    std::unique_ptr<Pilot> pilot = MakeRowPilot(38);
    ASSERT_TRUE(g.Fly(
        *pilot,
        [&g] {
            if (gMV2Mission38.phase != 3) return false;
            for (MV2Object* craft : RowLiveOfTypes(g, {kHeldCraftType}))
                if (craft->matrix->pos.x < 65.0f && RowInMode(0) && !MV2IsLetterboxShown()) return true;
            return false;
        },
        6000));
    ExpectRowShotKept(g, 1024, kept, "row38-fight-1024x768");
}

} // namespace

} // namespace row38_realframe_test

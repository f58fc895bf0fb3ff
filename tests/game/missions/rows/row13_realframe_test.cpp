// Row 13 in the game's own frames on the sample level: the outpost's opening cut-scene, the four
// pirates and the friendly craft it brings, and the fight won by damage to the pirates or lost by
// keeping away from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/core/matrix.h"
#include "game/frontend/interfacestate.h"
#include "game/missions/missionflow.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/player/weapons.h"
#include "shell/gamestate.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tests/support/pilots/pilot_keep_away.h"

namespace row13_realframe_test {

namespace {

constexpr uint32_t kLongFrameMs = 133;
constexpr int32_t kPirateType = 56;

// How often message `id` was shown.
int32_t TimesShown(const RealFrameGame& g, intptr_t id) {
    int32_t times = 0;
    for (const RealFrameEvent& e : g.Log("shown"))
        times += e.value == id;
    return times;
}

class Row13RealFrames : public ::testing::Test {
protected:
    // From the campaign's start to the fight: row 13 chosen, its opening cut-scene run to its
    // end, and the pirates out (the sample level has a pirate craft of its own).
    void SetUp() override {
        ASSERT_TRUE(g.Start());
        const std::vector<MV2Object*> before = g.OfType(kPirateType);
        ASSERT_TRUE(g.StartMission(13));
        ASSERT_TRUE(g.RunUntil([this, &before] { return RowInMode(0) && g.OfType(kPirateType).size() > before.size(); },
                               60000))
            << "the opening cut-scene ends in play and the pirates come";
        for (MV2Object* p : g.OfType(kPirateType))
            if (std::find(before.begin(), before.end(), p) == before.end()) pirates.push_back(p);
        ASSERT_EQ(pirates.size(), 4u);
        ASSERT_NE(g.Player(), nullptr);
    }
    // Whether any of the mission's pirates still lives.
    bool PiratesLeft() {
        const std::vector<MV2Object*> now = g.OfType(kPirateType);
        for (MV2Object* p : pirates)
            if (std::find(now.begin(), now.end(), p) != now.end()) return true;
        return false;
    }
    std::vector<MV2Object*> pirates;
    RealFrameGame g;
};

TEST_F(Row13RealFrames, AmbushBeatenWins) {
    EXPECT_TRUE(g.Logged("shown", 1096)) << "the cut-scene's path event 5 queues its message";
    ASSERT_NE(MV2GetMissionObjectA(), nullptr) << "the friendly craft guards the outpost";
    EXPECT_NE(MV2GetMissionObjectA(), g.Player());
    g.Run(3000);
    EXPECT_TRUE(g.Logged("shown", 1097));
    EXPECT_TRUE(g.Logged("shown", 1095));
    for (MV2Object* pirate : pirates) {
        RowDamage(g.Player(), pirate, 1000.0f);
        g.Frames(2);
    }
    ASSERT_TRUE(g.RunUntil([&g = g] { return !g.Log("banner").empty(); }, 20000)) << "the win's banner";
    EXPECT_EQ(RowBanners(g), std::vector<intptr_t>{76});
    EXPECT_TRUE(g.Logged("shown", 1099));
    EXPECT_FALSE(g.Logged("failed", 1100));
    g.Run(12000, kLongFrameMs);
    EXPECT_TRUE(g.Logged("shown", 797)) << "the player is sent home";
}

// The player keeps far from the pirates: warned (1098) once after 30 s away, failed with 1100
// after 74 s.
TEST_F(Row13RealFrames, KeepingAwayFromTheFightLoses) {
    const uint32_t start = g.Clock();
    g.PlacePlayer({80, 10, 75}); // the far corner behind the city, well away from the outpost
    ASSERT_TRUE(g.RunUntil([&g = g] { return !g.Log("failed").empty(); }, 100000, kLongFrameMs));
    EXPECT_EQ(g.Log("failed")[0].value, 1100);
    EXPECT_GE(g.Log("failed")[0].clock - start, 72000u);
    EXPECT_EQ(TimesShown(g, 1098), 1) << "the warning";
    EXPECT_FALSE(g.Logged("shown", 1099));
    EXPECT_FALSE(g.Logged("banner", 76));
    EXPECT_EQ(RowLossLeadsOn(g), "");
}

// On the sample level as the chapter menu starts the row: the player leaves the outpost by keys
// for the level's far corner, beyond the reach of every pirate, and stays there; the lost
// mission's punishment runs on to the game over and the front end, whose menus answer keys.
// (By the city the player stays within the pirates' reach: they come for it there.)
TEST(Row13SampleLoss, KeepingAwayLeadsToAModeThatAnswersKeys) {
    RealFrameGame g;
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(RowChosenFromPlay(g, 13));
    g.ClearLog();
    const std::unique_ptr<Pilot> away = MakeKeepAwayPilot({88, 10, 76});
    ASSERT_TRUE(g.Fly(*away, [&g] { return !g.Log("failed").empty(); }, 4000));
    EXPECT_EQ(g.Log("failed")[0].value, 1100);
    EXPECT_EQ(TimesShown(g, 1098), 1) << "the warning";
    EXPECT_FALSE(g.Logged("banner", 76));
    EXPECT_EQ(RowLossLeadsOn(g), "");
}

} // namespace

} // namespace row13_realframe_test

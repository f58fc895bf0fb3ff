// Rows 17 to 22 played in one game as the campaign plays them: from the race, chosen from play,
// each row's pilot made as its row becomes current (the same player the campaign's recording
// comes from), taking the craft where the row before left it: in the city's console after a won
// row, out at the last site, or on the level the passage brought it to. Each row hands over to
// the next in the mission table's order, closing with its success banner (the race, which tells
// its end by the finish message, the expedition to level 1, the descent to level 3 and the way
// through it show none), until row 26 is current on level 4.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "game/missions/missionflow.h"
#include "game/objects/levels.h"
#include "tests/game/missions/campaign/campaign_player.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"

namespace pilot_rows17_test {

namespace {

struct RowStart {
    int32_t row;
    uint32_t frame;  // frames flown when it became current
    size_t logIndex; // the game's log then
};

TEST(PilotRows17, RaceToLevelFourRowAfterRowInOneGame) {
    RealFrameGame g;
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(RowChosenFromPlay(g, 17));
    g.ClearLog();

    std::vector<RowStart> starts{{17, 0, 0}};
    uint32_t frames = 0;
    CurrentRowPilot player;
    const auto began = std::chrono::steady_clock::now();
    const bool reached = g.Fly(
        player,
        [&] {
            ++frames;
            const int32_t row = MV2GetCurrentMission();
            if (row != 0 && row != starts.back().row) starts.push_back({row, frames, g.Log().size()});
            return row == 26;
        },
        50000);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::string flown;
    for (size_t i = 0; i < starts.size(); ++i)
        flown += " row " + std::to_string(starts[i].row) + " from frame " + std::to_string(starts[i].frame);
    std::printf("rows 17-22 flown in %u frames, %.0f s:%s\n", frames, seconds, flown.c_str());

    ASSERT_TRUE(reached) << "flown:" << flown;
    EXPECT_EQ(MV2GetCurrentLevelId() >> 24, 4u);
    const std::vector<int32_t> order{17, 18, 19, 20, 21, 22, 26};
    ASSERT_EQ(starts.size(), order.size()) << "flown:" << flown;
    const std::vector<RealFrameEvent> log = g.Log();
    for (size_t i = 0; i + 1 < starts.size(); ++i) {
        const int32_t row = starts[i].row;
        EXPECT_EQ(row, order[i]);
        // What the game showed while the row was current, up to the next one's start.
        std::vector<intptr_t> banners;
        for (size_t e = starts[i].logIndex; e < starts[i + 1].logIndex; ++e)
            if (log[e].what == "banner") banners.push_back(log[e].value);
        EXPECT_EQ(banners, CampaignRowBannerless(row) ? std::vector<intptr_t>{} : std::vector<intptr_t>{76}) << "row " << row;
        EXPECT_TRUE(g.Logged("restart", starts[i + 1].row)) << "row " << starts[i + 1].row << " restarted";
    }
    // The race tells its end by the finish message: the player's win, not a computer craft's.
    EXPECT_TRUE(g.Logged("shown", 1266));
    EXPECT_FALSE(g.Logged("shown", 1269));
    EXPECT_TRUE(g.Log("failed").empty());
    EXPECT_TRUE(g.Boxes().empty());
}

} // namespace

} // namespace pilot_rows17_test

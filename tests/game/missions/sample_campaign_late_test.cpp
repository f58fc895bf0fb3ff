// The sample campaign's missions 6 to 9 in the game's own frames, on the plain sample folder and
// with a person's keys only: row 6 started as the chapter menu starts it, then each row's key
// plan played in turn; each row ends in its success banner with the next row current. A plan
// that adds no keys (returns its start) ends the chain, as in the campaign's recording: row 9's
// has none yet.
#include <gtest/gtest.h>

#include <cstdint>

#include "game/missions/missionflow.h"
#include "tests/game/missions/realframe_game.h"
#include "tests/support/campaign_keys.h"
#include "tests/support/input_script.h"

namespace {

// The success banners shown since the log was cleared.
int32_t Successes(const RealFrameGame& g) {
    int32_t n = 0;
    for (const RealFrameEvent& e : g.Log("banner"))
        n += e.value == 76;
    return n;
}

TEST(SampleCampaign, MissionsSixToNineWonWithKeysOnly) {
    RealFrameGame g;
    ASSERT_TRUE(g.Start());
    g.Frames(30);
    ASSERT_TRUE(g.StartMission(6));
    using Plan = uint32_t (*)(InputScript&, uint32_t);
    const Plan plans[] = {AddMission6Keys, AddMission7Keys, AddMission8Keys, AddMission9Keys};
    InputScript script;
    uint32_t at = 0;
    int32_t row = 6;
    for (Plan plan : plans) {
        const uint32_t next = plan(script, at);
        if (next == at) break;
        g.ClearLog();
        g.PlayScript(script, at, next);
        EXPECT_EQ(Successes(g), 1) << "row " << row << " won";
        EXPECT_TRUE(g.Log("failed").empty()) << "row " << row;
        EXPECT_TRUE(g.Logged("restart", row + 1)) << "row " << row + 1 << " follows";
        ASSERT_EQ(MV2GetCurrentMission(), row + 1) << "after row " << row;
        at = next;
        ++row;
    }
}

} // namespace

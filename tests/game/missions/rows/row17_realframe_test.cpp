// Row 17 in the game's own frames on the sample level: the briefing at the console, the start
// cut-scene and the countdown with the player held on the start line, then the race along the
// checkpoint chain against the two computer craft. The player through every checkpoint first
// wins (message 1266); a computer craft at the finish first loses (1269); row 18 follows either.
#include <gtest/gtest.h>

#include <cstddef>
#include <utility>
#include <vector>

#include "engine/core/matrix.h"
#include "game/creatures/eel.h"
#include "game/missions/mission17.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/player/player.h"
#include "shell/gamestate.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tests/support/pilots/campaign_pilot.h"

namespace row17_realframe_test {

namespace {

constexpr uint32_t kLongFrameMs = 133;
constexpr uint32_t kTrack = 0x250000, kStartCutScene = 0x26FFFF;
constexpr int32_t kBriefing = 32;

bool IsStone(uint8_t n) {
    return n == 0x08 || n == 0x01 || n == 0x02;
}

class Row17RealFrames : public ::testing::Test {
protected:
    // Row 17 chosen; its briefing seen at the console and the console left; the start cut-scene
    // and the countdown run until the player is let go.
    void SetUp() override {
        ASSERT_TRUE(g.Start());
        g.Frames(30);
        ASSERT_TRUE(g.StartMission(17));
        ASSERT_TRUE(g.RunUntil([] { return RowInMode(9); }, 5000)) << "the city's console";
        ASSERT_TRUE(RowBriefingThenPlay(g, kBriefing)) << "the briefing seen and the console left";
        ASSERT_TRUE(g.RunUntil([this] { return g.Logged("cutscene", kStartCutScene); }, 10000))
            << "the start cut-scene";
        ASSERT_TRUE(g.RunUntil([this] { return g.Player() && g.Player()->overrideHandler != MV2PlayerHandler; }, 30000))
            << "the player held for the countdown";
        g.Frames(30);
        EXPECT_TRUE(OnTheStartLine()) << "held on the start line during the countdown";
        ASSERT_TRUE(g.RunUntil([this] { return g.Player() && g.Player()->overrideHandler == MV2PlayerHandler; }, 60000))
            << "the countdown ends";
        ASSERT_NE(g.Player(), nullptr);
        ASSERT_NE(MV2GetMissionObjectA(), nullptr);
        ASSERT_NE(MV2GetProtectedSub(), nullptr);
    }
    // The player is on its start line while the countdown runs.
    bool OnTheStartLine() const {
        MV2Object* start = g.Find(kTrack + 0x19);
        if (!start || !g.Player()) return false;
        const TvV3d d = TvV3dSub(g.Player()->matrix->pos, start->matrix->pos);
        return TvV3dDot(d, d) < 1.0f;
    }
    RealFrameGame g;
};

// The race's pilot flies the track by keys, from checkpoint to checkpoint as the HUD marks them,
// and is first at the finish: message 1266, then row 18.
TEST_F(Row17RealFrames, ThePlayerFirstAtTheFinishWins) {
    std::unique_ptr<Pilot> pilot = MakeRowPilot(17);
    ASSERT_TRUE(pilot);
    int32_t passed = 0;
    MV2Object* last = nullptr;
    g.Fly(
        *pilot,
        [this, &passed, &last] {
            MV2Object* next = RowObjective();
            if (next && next != last) {
                last = next;
                ++passed;
            }
            return g.Logged("restart", 18);
        },
        12000);
    EXPECT_TRUE(g.Logged("shown", 1266)) << "the player finished first";
    EXPECT_FALSE(g.Logged("shown", 1269));
    EXPECT_TRUE(g.Logged("restart", 18)) << "row 18 follows";
    EXPECT_GT(passed, 100) << "the player followed the track";
}

// The player holds no key and stays on the start line: a computer craft reaches the finish first (message 1269),
// the commentary having followed its lead, and row 18 follows with the player in play. The stones lie where they were
// put all the while (a stone once had no record of its own, fell through the sea bed, and drew
// the computer craft down after it).
TEST_F(Row17RealFrames, AComputerCraftFirstAtTheFinishLoses) {
    std::vector<std::pair<MV2Object*, TvV3d>> stones;
    for (size_t i = 0; i < size_t(kMV2RaceTrackLength); ++i)
        if (MV2Object* stone = IsStone(kMV2RaceTrack[i]) ? g.Find(kTrack + kMV2RaceTrack[i]) : nullptr)
            stones.emplace_back(stone, stone->matrix->pos);
    ASSERT_EQ(stones.size(), 3u);
    ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 1269) || g.Logged("shown", 1266); }, 900000,
                           kLongFrameMs))
        << "the race ends";
    EXPECT_TRUE(g.Logged("shown", 1269));
    EXPECT_FALSE(g.Logged("shown", 1266));
    for (const auto& [stone, at] : stones) {
        const TvV3d off = TvV3dSub(stone->matrix->pos, at);
        EXPECT_LT(TvV3dDot(off, off), 0.01f) << "stone " << stone->scriptId << " stays in its place";
    }
    bool commentary = false;
    for (int32_t id = 1258; id <= 1263; ++id)
        commentary = commentary || g.Logged("shown", id);
    EXPECT_TRUE(commentary) << "the lead was commented";
    EXPECT_TRUE(g.RunUntil([this] { return g.Logged("restart", 18); }, 30000, kLongFrameMs)) << "row 18 follows";
    EXPECT_EQ(RowLossLeadsOn(g), "") << "the player plays on";
}

} // namespace

} // namespace row17_realframe_test

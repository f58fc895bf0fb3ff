// Row 17 in the game's own frames on the sample level: the briefing at the console, the start
// cut-scene and the countdown with the player held on the start line, then the race along the
// checkpoint chain against the two computer craft. The player through every checkpoint first
// wins (message 1266); a computer craft at the finish first loses (1269); row 18 follows either.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "engine/core/matrix.h"
#include "game/creatures/eel.h"
#include "game/missions/mission17.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/player/player.h"
#include "shell/gamestate.h"
#include "tests/game/missions/realframe_game.h"
#include "tests/game/missions/realframe_rows.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"

namespace {

constexpr uint32_t kLongFrameMs = 133;
constexpr uint32_t kTrack = 0x250000, kStartCutScene = 0x26FFFF;
constexpr int32_t kStoneType = 190;
constexpr int32_t kBriefing = 32;
constexpr uint8_t kSideChain[] = {0x25, 0x21, 0x23, 0x22, 0x24};

// The track laid out as a helix 3 units a step about a column of open water, rising by a unit
// a turn, so that the computer craft follow it turning gently.
TvV3d TrackPoint(size_t i) {
    constexpr float kRadius = 12.0f, kStep = 3.0f / kRadius;
    const float angle = kStep * float(i);
    return {50.0f + kRadius * std::cos(angle), 8.0f + angle / 6.2831853f, 40.0f + kRadius * std::sin(angle)};
}

// The row's record: the checkpoints, the side chain aside, the start line beside checkpoint 05
// and the computer craft's marks beside 00; the start cut-scene; the stones' type.
RealFrameLevel Race() {
    RealFrameLevel level;
    level.types.push_back(SampleBallType(kStoneType, true, 0.5f));
    LevelRecordDesc track{0x0025FFFF, 0};
    for (size_t i = 0; i < size_t(kMV2RaceTrackLength); ++i) {
        const uint8_t n = kMV2RaceTrack[i];
        const bool stone = n == 0x08 || n == 0x01 || n == 0x02;
        const TvV3d at = TrackPoint(i);
        track.items.push_back(LevelItemAt(kTrack + n, stone ? kStoneType : kSamplePostType, at.x, at.y, at.z));
    }
    for (size_t i = 0; i < sizeof kSideChain; ++i)
        track.items.push_back(LevelItemAt(kTrack + kSideChain[i], kSamplePostType, 10.0f, 12.0f, 16.0f + 3.0f * float(i)));
    const TvV3d start = TrackPoint(1), rivals = TrackPoint(0);
    track.items.push_back(LevelItemAt(kTrack + 0x19, kSamplePostType, start.x, start.y + 3.0f, start.z - 3.0f));
    track.items.push_back(LevelItemAt(kTrack + 0x1A, kSamplePostType, rivals.x - 3.0f, rivals.y, rivals.z - 3.0f));
    track.items.push_back(LevelItemAt(kTrack + 0x1B, kSamplePostType, rivals.x - 3.0f, rivals.y + 3.0f, rivals.z - 3.0f));
    level.records.push_back(track);
    level.cutScenes.push_back(RowCameraFlight(kStartCutScene, 3000, {30, 20, 10}, {25, 13, 16}));
    return level;
}

class Row17RealFrames : public ::testing::Test {
protected:
    // Row 17 chosen; its briefing seen at the console and the console left; the start cut-scene
    // and the countdown run until the player is let go.
    void SetUp() override {
        ASSERT_TRUE(g.Start(Race()));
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

// The player flies to each checkpoint the HUD shows as soon as it shows it and is first at the
// finish: message 1266, then row 18.
TEST_F(Row17RealFrames, ThePlayerFirstAtTheFinishWins) {
    int32_t passed = 0;
    MV2Object* last = nullptr;
    for (int32_t pass = 0; pass < 2000 && !g.Logged("restart", 18); ++pass) {
        MV2Object* next = RowObjective();
        if (next && next != last) {
            last = next;
            ++passed;
        }
        if (next) g.PlacePlayer(TvV3dAdd(next->matrix->pos, {0.0f, 1.0f, 0.0f}));
        g.Frames(1, kLongFrameMs);
    }
    EXPECT_TRUE(g.Logged("shown", 1266)) << "the player finished first";
    EXPECT_FALSE(g.Logged("shown", 1269));
    EXPECT_TRUE(g.Logged("restart", 18)) << "row 18 follows";
    EXPECT_GT(passed, 100) << "the player followed the track";
}

// The player stays on the start line: a computer craft reaches the finish first (message 1269),
// the commentary having followed its lead, and row 18 follows. The stones lie where they were
// put all the while (a stone once had no record of its own, fell through the sea bed, and drew
// the computer craft down after it).
TEST_F(Row17RealFrames, AComputerCraftFirstAtTheFinishLoses) {
    ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 1269) || g.Logged("shown", 1266); }, 900000,
                           kLongFrameMs))
        << "the race ends";
    EXPECT_TRUE(g.Logged("shown", 1269));
    EXPECT_FALSE(g.Logged("shown", 1266));
    for (size_t i = 0; i < size_t(kMV2RaceTrackLength); ++i) {
        if (kMV2RaceTrack[i] != 0x08 && kMV2RaceTrack[i] != 0x01 && kMV2RaceTrack[i] != 0x02) continue;
        MV2Object* stone = g.Find(kTrack + kMV2RaceTrack[i]);
        ASSERT_NE(stone, nullptr);
        const TvV3d off = TvV3dSub(stone->matrix->pos, TrackPoint(i));
        EXPECT_LT(TvV3dDot(off, off), 0.01f) << "stone " << int32_t(kMV2RaceTrack[i]) << " stays in its place";
    }
    bool commentary = false;
    for (int32_t id = 1258; id <= 1263; ++id)
        commentary = commentary || g.Logged("shown", id);
    EXPECT_TRUE(commentary) << "the lead was commented";
    EXPECT_TRUE(g.RunUntil([this] { return g.Logged("restart", 18); }, 30000, kLongFrameMs)) << "row 18 follows";
}

} // namespace

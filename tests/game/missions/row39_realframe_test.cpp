// Row 39 in the game's own frames on level 6: the closing cut-scene starts with the spores the
// chase left gone, its path event leads to the credits, watched to their end, and the game goes
// back to the title.
#include <gtest/gtest.h>

#include <vector>

#include "game/frontend/credits.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/player/playercraft.h"
#include "shell/gamestate.h"
#include "tests/game/missions/realframe_game.h"
#include "tests/game/missions/realframe_rows.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"

namespace {

constexpr int32_t kLargeSpore = 353, kSmallSpore = 354;
constexpr uint32_t kClosing = 0x0604FFFF, kActor = 0x06040001;

// Level 6: the player's arrival point and two spores left by the chase (loaded with the level),
// the row's record, and the closing cut-scene: a camera flight whose path event 46 comes at 3 s,
// with the actor the player's craft is put on at its end.
RealFrameLevel Closing() {
    RealFrameLevel level;
    level.types.push_back(SampleBallType(kLargeSpore, true, 0.6f));
    level.types.push_back(SampleBallType(kSmallSpore, true, 0.3f));
    RealFrameOtherLevel six{6, {}, {}};
    six.records.push_back({0x0600FFFF, 1,
                           {LevelItemAt(0x06000000, kSamplePostType, 40, 8, 40),
                            LevelItemAt(0x06000001, kLargeSpore, 30, 8, 30),
                            LevelItemAt(0x06000002, kSmallSpore, 32, 8, 30)}});
    six.records.push_back({0x0603FFFF, 0, {LevelItemAt(0x06030001, kSamplePostType, 45, 8, 45)}});
    CutSceneRecordDesc closing = RowCameraFlight(kClosing, 6000, {-60, 10, -60}, {-55, 8, -55}, {{46, 3000}});
    CutSceneItemDesc actor{kActor, kSamplePostType, 0};
    const float at[3] = {-50, 5, -50};
    actor.path.segments.push_back(LinearSegment(0, 6000, at, at));
    closing.items.push_back(actor);
    six.cutScenes.push_back(closing);
    level.levels.push_back(six);
    return level;
}

TEST(Row39RealFrames, TheClosingCutSceneEndsInTheCreditsAndTheTitle) {
    RealFrameGame g;
    ASSERT_TRUE(g.Start(Closing()));
    gMV2CreditsRun = {};
    g.Frames(30);
    ASSERT_TRUE(g.StartMission(39));
    EXPECT_EQ(MV2GetCurrentLevelId() >> 24, 6u);
    EXPECT_TRUE(g.Logged("cutscene", kClosing));
    EXPECT_TRUE(g.OfType(kLargeSpore).empty() && g.OfType(kSmallSpore).empty()) << "the chase's spores are gone";
    EXPECT_NE(g.Find(0x06030001), nullptr) << "the row's record";
    ASSERT_TRUE(g.RunUntil([] { return RealFrameInMode(12); }, 1000)) << "the cut-scene's mode";
    // The credits clear the level's state, its clock with it: the passes are counted here.
    uint32_t ms = 0;
    ASSERT_TRUE(g.RunUntil(
        [&ms] {
            ms += RealFrameGame::kFrameMs;
            return gMV2GameState.requested == 8 || gMV2GameState.current == 8;
        },
        20000))
        << "the credits and the title";
    EXPECT_GE(ms, 4900u) << "two seconds after the path event";
    // The credits scrolled through to their end by themselves (about 88 units at 0.01 a step).
    EXPECT_GT(gMV2CreditsRun.passes, 8000) << "the credits did not run";
    EXPECT_EQ(gMV2CreditsRun.scroll, -3.0f) << "the credits did not run to their end";
}

} // namespace

// Row 28 in the game's own frames on the sample's level 0, played by keys: the briefing watched
// at the console, the console left into the run's cut-scene, and the rock-shaft run that the end
// of the cut-scene's mode starts. The row's pilot shoots the rocks that come up the shaft until
// the run ends and level 2 loads with row 29 current; a player who never fires lets them strike
// the rig and loses the craft. Chosen after 0, 101 and 160 frames of title, so that the game's
// random numbers are drawn differently.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "game/creatures/creaturemath.h"
#include "game/missions/mission28.h"
#include "game/missions/missionflow.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "platform/ddraw/ddraw_gl.h"
#include "shell/gamestate.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tests/support/camera_shot.h"
#include "tests/support/pilots/pilot_row28.h"
#include "tests/support/screenshot.h"

namespace row28_realframe_test {

namespace {

constexpr uint32_t kCutScene = 0x000CFFFF, kLevelTwo = 0x02FFFFFF;
constexpr int32_t kRunMode = 15, kRigType = 4, kCraftType = 15, kAmphibiousType = 84;

// What the screen showed of the run while a pilot flew it: the player in the run's craft held
// at the rig, the clock over the run, and the craft's lowest energy.
struct RunWatch {
    bool held = false;
    uint32_t start = 0, end = 0;
    float lowest = 0.0f;

    void Note(const RealFrameGame& g) {
        const bool running = RowInMode(kRunMode);
        MV2Object* craft = g.Player();
        if (running && craft) {
            if (!held) start = g.Clock(), lowest = craft->energy;
            held = held || (MV2TypeOf(craft) == kCraftType && craft->typeHandler == MV2Mission28CraftHandler &&
                            g.OfType(kRigType).size() == 1);
            lowest = std::min(lowest, craft->energy);
            end = g.Clock();
        }
    }
};

// Flown by the row's pilot: the cut-scene, the whole run with the craft never lost, then level 2
// with row 29 current and the amphibious craft in the player's hands; row 29's arrival leads on
// to play there. After the first draw's run, level 2 in play is kept as a picture at 1024 x 768.
TEST(Row28RealFrames, TheRunShotThroughLoadsLevelTwoWithRow29) {
    const std::filesystem::path kept = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(kept);
    KeepDisplayChoice keep;
    ChooseDisplayModeInDialog(1024, 768);
    for (int32_t before : {0, 101, 160}) {
        SCOPED_TRACE(before);
        RealFrameGame g;
        ASSERT_TRUE(RowChosenAfterFrames(g, before, 28));
        ASSERT_EQ(MV2GetCurrentLevelId() >> 24, 0u);
        std::unique_ptr<Pilot> pilot = MakeRowPilot(28);
        RunWatch run;
        const bool on = g.Fly(
            *pilot,
            [&] {
                run.Note(g);
                return MV2GetCurrentMission() == 29 && MV2GetCurrentLevelId() >> 24 == 2;
            },
            4000);
        ASSERT_TRUE(on) << "row 29 current on level 2";
        EXPECT_TRUE(g.Logged("cutscene", kCutScene));
        EXPECT_TRUE(run.held) << "the run's craft flown at the rig";
        EXPECT_GE(run.end - run.start, uint32_t(kMV2ShaftRunMs) - 200) << "the run lasted its time";
        EXPECT_GT(run.lowest, 0.0f) << "the craft came through";
        EXPECT_TRUE(g.Logged("level", kLevelTwo));
        EXPECT_TRUE(g.Logged("restart", 29));
        EXPECT_FALSE(g.Logged("restart", 35));
        ASSERT_NE(g.Player(), nullptr);
        EXPECT_EQ(MV2TypeOf(g.Player()), kAmphibiousType);
        ASSERT_TRUE(g.RunUntil([] { return RowInMode(0) && RowAnswersKeys(); }, 20000)) << "play on level 2";
        EXPECT_TRUE(g.Boxes().empty());
        if (before != 0) continue;
        PlatformSetDialogHook(nullptr);
        DDrawGlSetDrawing(true);
        g.Frames(30);
        Screenshot shot;
        const bool taken = CameraShot(&shot);
        DDrawGlSetDrawing(false);
        ASSERT_TRUE(taken);
        EXPECT_EQ(shot.width, 1024);
        EXPECT_EQ(shot.height, 768);
        EXPECT_GT(LitShare(shot), 0.5) << "level 2 drawn";
        EXPECT_TRUE(WritePpm((kept / "row28-level2-1024x768.ppm").string(), shot));
    }
}

// Rocks left alone strike the rig's grille, each at a cost to the craft: the craft is lost long
// before the run's end, the game is over, and the menu it leads to answers keys.
TEST(Row28RealFrames, RocksLeftAloneSinkTheCraftAndEndTheGame) {
    RealFrameGame g;
    ASSERT_TRUE(RowChosenAfterFrames(g, 0, 28));
    std::unique_ptr<Pilot> idle = MakeRow28IdlePilot();
    RunWatch run;
    const bool lost = g.Fly(
        *idle,
        [&] {
            run.Note(g);
            return run.held && run.lowest <= 0.0f;
        },
        4000);
    ASSERT_TRUE(lost) << "the craft lost";
    EXPECT_LT(run.end - run.start, uint32_t(kMV2ShaftRunMs));
    EXPECT_EQ(RowLossLeadsOn(g), "");
    EXPECT_TRUE(gMV2MainLoop.frontEnd) << "the game over leads to the menu";
    EXPECT_FALSE(g.Logged("level", kLevelTwo));
}

} // namespace

} // namespace row28_realframe_test

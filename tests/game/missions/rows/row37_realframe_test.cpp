// Row 37 in the game's own frames on the sample, flown by keys: after the briefing the player
// dives by the gate to level 3 while the spores gather, and once they are after it goes through
// the gate; on level 3 a firefly joins it by the arrival, and the gate at the far end takes it on
// to level 6, where row 38 takes over. The row has no loss. Flown after 0, 101 and 160 frames of
// title, so that the game's random numbers are drawn differently. And the row's words and its
// three levels on screen at 1024 x 768.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "engine/core/matrix.h"
#include "game/missions/cutscenes.h"
#include "game/missions/mission37.h"
#include "game/missions/missionflow.h"
#include "game/missions/missionhelpers.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/player/playercraft.h"
#include "shell/gamestate.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tests/game/missions/frames/row_message_shot.h"
#include "tests/support/pilots/campaign_pilot.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"

namespace row37_realframe_test {

namespace {

constexpr int32_t kLargeSpore = 353, kSmallSpore = 354;
constexpr int32_t kChaseCraftType = 328;
constexpr uint32_t kFirefly = 0x030D0001, kGateToSix = 0x03000002, kPassageToThree = 0x0048FFFF;

uint32_t Level() {
    return MV2GetCurrentLevelId() >> 24;
}

int32_t Count(const RealFrameGame& g, const char* what, intptr_t value) {
    int32_t n = 0;
    for (const RealFrameEvent& e : g.Log(what))
        n += e.value == value;
    return n;
}

TEST(Row37RealFrames, TheChaseFlownByKeysThroughLevelThreeToRow38) {
    for (int32_t before : {0, 101, 160}) {
        SCOPED_TRACE(before);
        RealFrameGame g;
        ASSERT_TRUE(RowChosenAfterFrames(g, before, 37));
        std::set<MV2ObjectHandle> sporesOn[2];
        int32_t craftType = -1;
        std::optional<TvV3d> fireflyFrom;
        float fireflyTravel = 0.0f;
        std::unique_ptr<Pilot> pilot = MakeRowPilot(37);
        const bool on = g.Fly(
            *pilot,
            [&] {
                const uint32_t level = Level();
                if (RealFrameInMode(0) && (level == 0 || level == 3)) {
                    if (MV2Object* p = g.Player(); p && level == 0) craftType = int32_t(p->typeWord & kMV2ObjectTypeMask);
                    for (int32_t type : {kLargeSpore, kSmallSpore})
                        for (MV2Object* s : g.OfType(type))
                            sporesOn[level == 3].insert(s->handle);
                    if (MV2Object* f = level == 3 ? g.Find(kFirefly) : nullptr; f && f->matrix) {
                        if (!fireflyFrom) fireflyFrom = f->matrix->pos;
                        TvV3d moved = TvV3dSub(f->matrix->pos, *fireflyFrom);
                        fireflyTravel = std::max(fireflyTravel, TvV3dLength(&moved));
                    }
                }
                return MV2GetCurrentMission() == 38;
            },
            12000);
        ASSERT_TRUE(on) << "row 38 current; row " << MV2GetCurrentMission() << " level " << Level() << " mode "
                        << pilot::Mode() << " at " << pilot::Position().x << " " << pilot::Position().y << " "
                        << pilot::Position().z << " clock " << g.Clock();
        EXPECT_EQ(craftType, kChaseCraftType) << "the row's craft";
        EXPECT_EQ(Level(), 6u);
        EXPECT_TRUE(g.Logged("restart", 38));
        EXPECT_NE(gMV2Mission37.chaseOver, 0u);
        EXPECT_TRUE(g.Logged("cutscene", kPassageToThree)) << "the passage down to level 3";
        EXPECT_FALSE(sporesOn[0].empty()) << "spores chase the player on level 0";
        EXPECT_FALSE(sporesOn[1].empty()) << "and on level 3";
        EXPECT_GT(fireflyTravel, 10.0f) << "the firefly follows the player";
        // The firefly stays by the player: the row says so once (it once said it again each
        // time the words had ended).
        for (uint32_t id : {1346u, 1347u, 1348u, 1349u, 1350u, 1351u})
            EXPECT_EQ(Count(g, "shown", id), 1) << id;
        EXPECT_TRUE(g.Boxes().empty()) << "no error shown";
        // Row 38 goes on in the same game: its steps and fights flown to row 39.
        std::unique_ptr<Pilot> next = MakeRowPilot(38);
        pilot::ForgetMotion();
        EXPECT_TRUE(g.Fly(*next, [] { return MV2GetCurrentMission() == 39; }, 40000))
            << "row 39 current; row " << MV2GetCurrentMission();
    }
}

// Row 37 chosen and its console left by its keys for play.
bool Row37InPlay(RealFrameGame& g, int32_t before) {
    return RowChosenAfterFrames(g, before, 37) && RowLeftUntilPlay(g);
}

// A person who leaves the console and does nothing is not praised for keeping low: "Good. Keep
// low and head for the passage." waits for the dive the row asks for (it once came ten seconds
// into play to a craft that had not moved).
TEST(Row37RealFrames, TheWordsOnKeepingLowWaitForTheDive) {
    RealFrameGame g;
    ASSERT_TRUE(Row37InPlay(g, 0));
    ASSERT_TRUE(g.RunUntil([&g] { return g.Logged("shown", 1346); }, 10000)) << "the order to dive";
    g.Run(40000, 133);
    EXPECT_FALSE(g.Logged("shown", 1349)) << "praised for a dive never made";
}

// W held from the console's Launch on, and for 3 s of play, drives the craft away from the city:
// it does not dock back into the console it was launched from (it once did, within 3 s).
TEST(Row37RealFrames, WHeldFromTheStartDrivesOutNotBackIn) {
    constexpr uint8_t kScanW = 0x11;
    constexpr uint32_t kVkW = 0x57;
    for (int32_t before : {0, 101}) {
        SCOPED_TRACE(before);
        RealFrameGame g;
        ASSERT_TRUE(RowChosenAfterFrames(g, before, 37));
        g.KeyDown(kScanW, kVkW);
        ASSERT_TRUE(RowLeftUntilPlay(g)) << "play";
        const TvV3d from = pilot::Position();
        bool console = false;
        for (int32_t frame = 0; frame < 90; ++frame) {
            g.Frames(1);
            console = console || gMV2GameState.current == 9 || gMV2GameState.requested == 9;
        }
        g.KeyUp(kScanW, kVkW);
        g.Run(2000);
        console = console || !RealFrameInMode(0);
        EXPECT_FALSE(console) << "the craft docked back: mode " << int32_t(gMV2GameState.current);
        TvV3d moved = TvV3dSub(pilot::Position(), from);
        EXPECT_GT(TvV3dLength(&moved), 3.0f) << "the craft did not drive out";
        EXPECT_EQ(MV2GetCurrentMission(), 37);
    }
}

// The row's first order on screen at 1024 x 768 (the mode chosen in the configuration dialog),
// read by tesseract, and a frame of play on each level the row crosses: level 0 with the spores
// after the craft, level 3 as the craft nears the gate on to level 6, level 6 as the craft comes
// in. The shots are kept as screenshots/row37-*-1024x768.ppm.
TEST(Row37Words, TheOrderReadsAndEachLevelShowsAt1024x768) {
    const std::filesystem::path kept = RowShotFolder();
    KeepDisplayChoice keep;
    RealFrameGame g;
    ASSERT_TRUE(RowStartAtMode(g, 1024, 768));
    ASSERT_TRUE(RowChosenFromPlay(g, 37));
    std::unique_ptr<Pilot> pilot = MakeRowPilot(37);
    ASSERT_TRUE(g.Fly(*pilot, [&g] { return g.Logged("shown", 1346); }, 3000)) << "the order";
    ExpectRowMessageRead(g, 1346, 1024, kept, "row37-message-1024x768");
    ASSERT_TRUE(g.Fly(*pilot, [&g] { return RowLiveOfTypes(g, {kLargeSpore, kSmallSpore}).size() >= 2; }, 6000))
        << "spores after the craft";
    ExpectRowShotKept(g, 1024, kept, "row37-level0-1024x768");
    ASSERT_TRUE(g.Fly(
        *pilot,
        [&g] {
            MV2Object* gate = Level() == 3 ? g.Find(kGateToSix) : nullptr;
            if (!gate || !RealFrameInMode(0)) return false;
            const TvV3d at = pilot::PositionOf(gate);
            return pilot::DistanceTo(at) < 20.0f && std::fabs(pilot::BearingTo(at)) < 15.0f;
        },
        6000))
        << "the gate to level 6 ahead of the craft";
    ExpectRowShotKept(g, 1024, kept, "row37-level3-1024x768");
    ASSERT_TRUE(g.Fly(*pilot, [] { return Level() == 6 && RealFrameInMode(0); }, 6000)) << "level 6";
    g.Frames(15);
    ExpectRowShotKept(g, 1024, kept, "row37-level6-1024x768");
}

// Level 0: the gate to level 3 and a gate to level 8, which the folder lacks; level 3: a gate to
// level 4 (which the folder lacks too) with its passage's cut-scene and the point the cut-scene
// leaves the player at.
constexpr TvV3d kGateTo3{80, 8, 20}, kGateToNowhere{20, 8, 20}, kGateTo4{70, 8, 70};
constexpr uint32_t kPassageTo4 = 0x0313FFFF;

RealFrameLevel GatesToNowhere() {
    RealFrameLevel level;
    level.records.push_back({0x0049FFFF, 1,
                             {RowGateItem(0x00490001, kGateTo3, 0x03FFFFFF), RowGateItem(0x00490002, kGateToNowhere, 0x08FFFFFF)}});
    RealFrameOtherLevel three{3, {}, {}};
    three.records.push_back({0x0300FFFF, 1, {RowGateItem(0x03000021, kGateTo4, 0x04FFFFFF)}});
    three.records.push_back({0x0313FFFE, 1, {LevelItemAt(0x03130001, kSamplePostType, kGateTo4.x - 12.0f, kGateTo4.y, kGateTo4.z)}});
    three.cutScenes.push_back(RowCameraFlight(kPassageTo4, 2000, {60, 15, 60}, {70, 10, 62}));
    level.levels.push_back(three);
    level.lacking = {4};
    return level;
}

class Row37Gates : public ::testing::Test {
protected:
    // Row 37 chosen: its briefing from the console, then the console left for play.
    void SetUp() override {
        ASSERT_TRUE(g.Start(GatesToNowhere()));
        g.Frames(30);
        ASSERT_TRUE(g.StartMission(37));
        ASSERT_TRUE(RowLeftUntilPlay(g)) << "the console left for play";
        ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 1346); }, 5000)) << "the chase begins";
    }
    RealFrameGame g;
};


// A gate to a level the data folder lacks takes the player nowhere: the level and its objects
// stay (the change once emptied the level and told the scripts of a level that never came). The
// gate tries once while the player stays in it and again when the player comes back to it (it
// once stayed shut for good). A passage with a cut-scene ends its cut-scene and leaves the
// player in play, and the next passage plays it again (the sequence once waited for the level
// for ever, faded out, and no cut-scene could play again).
TEST_F(Row37Gates, AGateToALevelTheDataLacksLeavesTheLevelAsItWas) {
    g.Run(3000);
    EXPECT_FALSE(RowThroughGate(g, kGateToNowhere, 8));
    EXPECT_EQ(MV2GetCurrentLevelId() >> 24, 0u);
    EXPECT_NE(g.Find(0x00040246), nullptr) << "the level's objects stay";
    EXPECT_NE(g.Find(0x00490001), nullptr);
    ASSERT_NE(g.Player(), nullptr);
    EXPECT_TRUE(RealFrameInMode(0));
    EXPECT_EQ(Count(g, "level", 0x08FFFFFF), 1) << "one try while the player stays in the gate";
    g.PlacePlayer({kGateToNowhere.x + 12.0f, kGateToNowhere.y, kGateToNowhere.z});
    g.Frames(10);
    EXPECT_FALSE(RowThroughGate(g, kGateToNowhere, 8));
    EXPECT_EQ(Count(g, "level", 0x08FFFFFF), 2) << "the gate passes again";
    EXPECT_EQ(MV2GetCurrentLevelId() >> 24, 0u);

    g.PlacePlayer({kGateToNowhere.x + 12.0f, kGateToNowhere.y, kGateToNowhere.z});
    g.Frames(10);
    ASSERT_TRUE(RowThroughGate(g, kGateTo3, 3));
    g.Run(3000);
    ASSERT_NE(g.Find(0x03130001), nullptr);
    const TvV3d point = g.Find(0x03130001)->matrix->pos;
    for (int32_t passage = 1; passage <= 2; ++passage) {
        g.PlacePlayer({kGateTo4.x - 1.0f, kGateTo4.y, kGateTo4.z});
        ASSERT_TRUE(g.RunUntil([&g = g, passage] { return Count(g, "cutscene", kPassageTo4) == passage; }, 5000))
            << "passage " << passage << " plays its cut-scene";
        ASSERT_TRUE(g.RunUntil([] { return RowInMode(0) && gMV2CutSceneSequence.current == 0; }, 10000))
            << "passage " << passage << " ends in play";
        EXPECT_EQ(MV2GetCurrentLevelId() >> 24, 3u);
        EXPECT_EQ(gMV2ScreenFade.mode, 0) << "the screen is not left faded out";
        ASSERT_NE(g.Player(), nullptr);
        TvV3d off = TvV3dSub(g.Player()->matrix->pos, point);
        if (passage == 1) {
            EXPECT_LT(TvV3dLength(&off), 2.0f) << "the cut-scene leaves the player at its point";
        }
        g.Frames(10);
    }
}

} // namespace

} // namespace row37_realframe_test

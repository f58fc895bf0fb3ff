#include "tests/game/missions/device_fixture.h"

#include <vector>

#include "game/missions/cutscenes.h"
#include "game/missions/levelgate.h"
#include "game/missions/missionhelpers.h"
#include "game/missions/specialmoves.h"
#include "shell/gamestate.h"
#include "tests/game/missions/game_frames.h"
#include "tests/support/mission_harness.h"
#include "tools/writers/cutscene_writer.h"

namespace {

class LevelGateTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        gMV2Level.currentLevelId = 0x00FFFFFF;
        gMV2Level.changePending = 0;
        MV2ResetSpecialMove();
    }
    void TearDown() override {
        gMV2Level.changePending = 0;
        DeviceTest::TearDown();
    }
    // A gate at the origin with an inner radius of 4 and an optional outer zone of `outer`.
    MV2Object* Gate(uint32_t destination, float outer = 0.0f) {
        MV2Object* gate = Device(85, sizeof(MV2LevelGateData));
        MV2ObjectSendMessage(gate, 12, intptr_t(destination), 0);
        Set(gate, 79, 0, 4.0f);
        if (outer > 0.0f) Set(gate, 79, 1, outer);
        return gate;
    }
    static MV2LevelGateData* Data(MV2Object* gate) {
        return static_cast<MV2LevelGateData*>(gate->privateData);
    }
};

} // namespace

TEST_F(LevelGateTest, PassageTable) {
    struct Case {
        uint32_t from, to, cutScene, arrivalObject;
    } cases[] = {
        {0, 1, 0x002FFFFF, 0x01100001}, {1, 0, 0x0114FFFF, 0x003B0001},
        {5, 7, 0x0507FFFF, 0x070A0002}, {5, 5, 0x0211FFFF, 0x05050001},
        {2, 3, 0, 0},                   {9, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const MV2GatePassage p = MV2FindGatePassage(c.from, c.to);
        EXPECT_EQ(p.cutScene, c.cutScene) << c.from << "->" << c.to;
        EXPECT_EQ(p.arrivalObject, c.arrivalObject) << c.from << "->" << c.to;
    }
}

TEST_F(LevelGateTest, RadiiKeepTheFirstInnerAndIgnoreNull) {
    MV2Object* gate = Gate(0x01FFFFFF, 2.0f);
    EXPECT_FLOAT_EQ(Data(gate)->innerSquared, 16.0f);
    EXPECT_FLOAT_EQ(Data(gate)->outerSquared, 36.0f);
    Set(gate, 79, 0, 9.0f);
    EXPECT_FLOAT_EQ(Data(gate)->innerSquared, 16.0f);
    MV2ObjectSendMessage(gate, 79, 1, 0); // null value: nothing
    MV2ObjectSendMessage(gate, 79, 0, 0);
    EXPECT_FLOAT_EQ(Data(gate)->outerSquared, 36.0f);
    uint32_t destination = 0;
    MV2ObjectSendMessage(gate, 13, 0, reinterpret_cast<intptr_t>(&destination));
    EXPECT_EQ(destination, 0x01FFFFFFu);
    intptr_t size = 0;
    MV2ObjectSendMessage(gate, 96, 0, reinterpret_cast<intptr_t>(&size));
    EXPECT_EQ(size, intptr_t(sizeof(MV2LevelGateData)));
}

TEST_F(LevelGateTest, WarningRepeatsEveryTenSecondsInTheOuterZone) {
    MV2Object* gate = Gate(0x01FFFFFF, 6.0f);
    Player({7.0f, 0.0f, 0.0f});
    const uint32_t start = gMV2FrameTimer.frameClock;
    struct Step {
        uint32_t at;
        int32_t warnings;
    } steps[] = {{500, 0}, {1001, 1}, {5000, 1}, {11000, 1}, {11002, 2}, {21003, 3}};
    for (const Step& s : steps) {
        gMV2FrameTimer.frameClock = start + s.at;
        Update(gate);
        EXPECT_EQ(Count(kMV2OutcomeMessageShown, 986), s.warnings) << s.at;
    }
    // Outside the outer zone nothing is said.
    MV2GetPlayerObject()->matrix->pos = {20.0f, 0.0f, 0.0f};
    gMV2FrameTimer.frameClock = start + 40000;
    Update(gate);
    EXPECT_EQ(Count(kMV2OutcomeMessageShown, 986), 3);
}

TEST_F(LevelGateTest, OuterZoneGateRaisesItsEventOnceAndAClearedZoneReopensThePassage) {
    MV2Object* gate = Gate(0x01FFFFFF, 6.0f);
    Player({1.0f, 0.0f, 0.0f});
    Update(gate);
    Update(gate);
    EXPECT_EQ(MV2GameEventFired(987), 1);
    EXPECT_EQ(gMV2LevelGate.eventSent, 1);
    EXPECT_EQ(Count(kMV2OutcomeLevelChange, 0x01FFFFFF), 0);
    Set(gate, 79, 1, 0.0f); // the switch clears the zone
    EXPECT_FLOAT_EQ(Data(gate)->outerSquared, 0.0f);
    Update(gate);
    EXPECT_EQ(Count(kMV2OutcomeLevelChange, 0x01FFFFFF), 1);
}

TEST_F(LevelGateTest, PassageRemovesOtherCraftAndStopsTheWarnings) {
    MV2Object* gate = Gate(0x01FFFFFF);
    MV2Object* sub = Player({1.0f, 0.0f, 0.0f});
    MV2Object* enemy = MakeSub(2, {3.0f, 0.0f, 0.0f});
    MV2Object* kept = MakeSub(167, {3.0f, 0.0f, 0.0f});
    ASSERT_TRUE(enemy && kept);
    sub->aiCategory = enemy->aiCategory = kept->aiCategory = 6;
    MV2ObjectHandle enemyHandle = enemy->handle, keptHandle = kept->handle;
    Update(gate);
    EXPECT_FALSE(MV2ObjectHandleAlive(enemyHandle));
    EXPECT_TRUE(MV2ObjectHandleAlive(keptHandle));
    EXPECT_TRUE(MV2ObjectHandleAlive(sub->handle));
    EXPECT_EQ(Count(kMV2OutcomeLevelChange, 0x01FFFFFF), 1);
    EXPECT_EQ(gMV2Level.requestedLevelId, 0x01FFFFFFu);
    Update(gate); // one passage per gate
    EXPECT_EQ(Count(kMV2OutcomeLevelChange, 0x01FFFFFF), 1);
}

// Two craft, each of which takes the other with it when it ends and leaves a new object behind
// in the other's record; the new object counts the messages it is sent.
namespace {
MV2Object* g_pair[2];
MV2Object* g_inheritor = nullptr;
bool g_ending = false;
int g_inheritorMessages = 0;

intptr_t Inheritor(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    if (message != 3) ++g_inheritorMessages;
    return MV2ObjectDefaultHandler(object, message, p1, p2);
}

intptr_t TakesItsPartner(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    if (message == 4 && !g_ending) {
        g_ending = true;
        MV2Object* partner = g_pair[0] == object ? g_pair[1] : g_pair[0];
        MV2ObjectSendMessage(partner, 4, 0, 0);
        const float at[3] = {20.0f, 0.0f, 20.0f};
        g_inheritor = MV2CreateObject(452, at, nullptr);
        EXPECT_EQ(g_inheritor, partner) << "the new object takes the partner's record";
    }
    return object->typeHandler(object, message, p1, p2);
}
} // namespace

TEST_F(LevelGateTest, APassageLeavesAnObjectInTheRecordOfAGatheredCraftAlone) {
    MV2Object* gate = Gate(0x01FFFFFF);
    MV2Object* sub = Player({1.0f, 0.0f, 0.0f});
    ModelType(452);
    MV2SetObjectTypeHandler(452, Inheritor);
    g_inheritor = nullptr;
    g_ending = false;
    g_inheritorMessages = 0;
    g_pair[0] = MakeSub(2, {3.0f, 0.0f, 0.0f});
    g_pair[1] = MakeSub(2, {-3.0f, 0.0f, 0.0f});
    ASSERT_TRUE(g_pair[0] && g_pair[1]);
    sub->aiCategory = g_pair[0]->aiCategory = g_pair[1]->aiCategory = 6;
    for (MV2Object* craft : g_pair)
        craft->overrideHandler = TakesItsPartner;
    Update(gate);
    ASSERT_NE(g_inheritor, nullptr);
    const MV2ObjectHandle handle = g_inheritor->handle;
    EXPECT_TRUE(MV2ObjectHandleAlive(handle)) << "the passage destroyed the new object";
    EXPECT_EQ(g_inheritorMessages, 0);
    if (MV2ObjectHandleAlive(handle)) MV2ObjectSendMessage(g_inheritor, 4, 0, 0);
}

TEST_F(LevelGateTest, AnotherControlledCraftIsPushedOutHarderWhenDeeper) {
    MV2Object* gate = Gate(0x01FFFFFF);
    MV2Object* rov = Player({3.0f, 0.0f, 0.0f}, 1, false);
    Update(gate);
    const float shallow = rov->body->velocity.x;
    EXPECT_GT(shallow, 0.0f);
    rov->body->velocity = {0, 0, 0};
    rov->matrix->pos = {1.0f, 0.0f, 0.0f};
    Update(gate);
    EXPECT_GT(rov->body->velocity.x, shallow);
    EXPECT_EQ(Count(kMV2OutcomeLevelChange, 0x01FFFFFF), 0);
}

TEST_F(LevelGateTest, NothingHappensOutsideCampaignsOrDuringASpecialMove) {
    MV2Object* gate = Gate(0x01FFFFFF);
    Player({1.0f, 0.0f, 0.0f});
    gMV2SpecialMove.state = kMV2SpecialMoveHalfTurn;
    Update(gate);
    gMV2SpecialMove.state = kMV2SpecialMoveNone;
    gMV2GameType = 3;
    Update(gate);
    EXPECT_EQ(Count(kMV2OutcomeLevelChange, 0x01FFFFFF), 0);
}

// ---- The passage in the game's own frames ----

namespace {

// A cut-scene record of a camera flight alone.
CutSceneRecordDesc CameraFlight(uint32_t record, uint32_t ms) {
    CutSceneItemDesc camera{record & 0xFFFF0000u, 0, 5};
    const float a[3] = {40, 20, 40}, b[3] = {60, 20, 40};
    camera.path.segments = {LinearSegment(0, ms, a, b)};
    return {record, ms, {camera}};
}

std::vector<intptr_t> CutScenesPlayed(const MissionHarness& h) {
    std::vector<intptr_t> ids;
    for (const MissionLogEntry& e : h.Log("cutscene"))
        ids.push_back(e.value);
    return ids;
}

} // namespace

// The player's sub flies into a gate: the passage's cut-scene plays, its end changes the level,
// the arrival cut-scene plays on the new level and, when it ends, the player is back in play with
// the screen faded in. All of it runs in the game's frames; the player is only placed.
TEST(LevelGatePassageTest, CutSceneThenLevelChangeThenArrivalInTheGamesFrames) {
    struct Case {
        const char* name;
        uint32_t from, to, cutScene, arrival;
        bool arrivalInLevel; // the destination holds the arrival record
    };
    // Out of level 0 the player's craft flies on among objects that are not the city's.
    const Case cases[] = {
        {"to another level", 0x04FFFFFF, 0x03FFFFFF, 0x0419FFFF, 0x0309FFFF, true},
        {"arrival record missing", 0x04FFFFFF, 0x03FFFFFF, 0x0419FFFF, 0x0309FFFF, false},
        {"within the level", 0x05FFFFFF, 0x05FFFFFF, 0x0211FFFF, 0x0505FFFF, true},
        {"out of the city's level", 0x00FFFFFF, 0x01FFFFFF, 0x002FFFFF, 0x0110FFFF, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MissionHarness h;
        MissionLevel level;
        level.levelId = c.from;
        if (c.from == 0x00FFFFFF) {
            AddCityObjects(level);
            AddMiningObjects(level);
        }
        level.types.push_back({85, 100.0f, 0, 0, MV2LevelGateHandler,
                               uint32_t(sizeof(MV2LevelGateData)), true});
        const uint32_t gateId = (c.from & 0xFF000000u) | 0x10000u;
        level.objects.push_back({gateId, 85, 50, 10, 50});
        level.cutScenes = {CameraFlight(c.cutScene, 600)};
        std::vector<CutSceneRecordDesc> arrival;
        if (c.arrivalInLevel) arrival.push_back(CameraFlight(c.arrival, 600));
        if (c.to == c.from)
            level.cutScenes.insert(level.cutScenes.end(), arrival.begin(), arrival.end());
        else
            level.otherLevels.push_back({c.to, {}, arrival});
        ASSERT_TRUE(h.Load(level));
        MV2Object* gate = h.Find(gateId);
        ASSERT_NE(gate, nullptr);
        // Its destination and inner radius, as the level's data gives them.
        h.Send(gate, 12, intptr_t(c.to), 0);
        float radius = 4.0f;
        h.Send(gate, 79, 0, reinterpret_cast<intptr_t>(&radius));
        GameFrames(500);
        EXPECT_TRUE(CutScenesPlayed(h).empty());

        h.Player()->matrix->pos = TvV3dAdd(gate->matrix->pos, TvV3d{1, 0, 0});
        ASSERT_TRUE(GameFramesUntil(500, [] { return gMV2CutSceneSequence.current != 0; }));
        EXPECT_EQ(CutScenesPlayed(h), std::vector<intptr_t>{intptr_t(c.cutScene)});
        EXPECT_EQ(gMV2ScreenFade.mode, 2);
        GameFrames(4000);
        EXPECT_EQ(MV2GetCurrentLevelId() >> 24, c.to >> 24);
        EXPECT_EQ(MV2GetPlayerObject()->overrideHandler, MV2PlayerHandler);
        std::vector<intptr_t> played{intptr_t(c.cutScene)};
        if (c.arrivalInLevel) played.push_back(intptr_t(c.arrival));
        EXPECT_EQ(CutScenesPlayed(h), played);
        // The sequence is over: nothing running or pending, the screen faded in, back in play.
        EXPECT_EQ(gMV2CutSceneSequence.current, 0u);
        EXPECT_EQ(gMV2CutSceneSequence.followUpPending, 0);
        EXPECT_EQ(gMV2ScreenFade.mode, 0);
        EXPECT_EQ(gMV2GameState.current, 0);
        EXPECT_EQ(gMV2GameState.requested, 0);
    }
}

// The player's craft stands in a gate of the new level while the arrival cut-scene plays. That
// gate waits for the sequence to end rather than start a second one over it (which changed the
// level at once and left the arrival running without its end); once the arrival is over it takes
// the player who flies into it.
TEST(LevelGatePassageTest, AGateEnteredDuringTheArrivalWaitsForTheSequenceToEnd) {
    MissionHarness h;
    MissionLevel level;
    level.levelId = 0x04FFFFFF;
    level.types.push_back({85, 100.0f, 0, 0, MV2LevelGateHandler, uint32_t(sizeof(MV2LevelGateData)), true});
    level.objects.push_back({0x04010000, 85, 50, 10, 50});
    level.cutScenes = {CameraFlight(0x0419FFFF, 600)};
    // Level 3's gate back lies where the player comes out; the way back has its cut-scene.
    level.otherLevels.push_back({0x03FFFFFF, {{0x03010000, 85, 50, 10, 50}},
                                 {CameraFlight(0x0309FFFF, 600), CameraFlight(0x0313FFFF, 600)}});
    ASSERT_TRUE(h.Load(level));
    // A gate's destination and inner radius, as the level's data gives them.
    const auto configure = [&h](MV2Object* gate, uint32_t destination) {
        h.Send(gate, 12, intptr_t(destination), 0);
        float radius = 4.0f;
        h.Send(gate, 79, 0, reinterpret_cast<intptr_t>(&radius));
    };
    MV2Object* out = h.Find(0x04010000);
    ASSERT_NE(out, nullptr);
    configure(out, 0x03FFFFFF);
    h.Player()->matrix->pos = TvV3dAdd(out->matrix->pos, TvV3d{1, 0, 0});
    ASSERT_TRUE(GameFramesUntil(5000, [] { return (MV2GetCurrentLevelId() >> 24) == 3; }));
    MV2Object* back = h.Find(0x03010000);
    ASSERT_NE(back, nullptr);
    configure(back, 0x04FFFFFF);
    ASSERT_EQ(gMV2CutSceneSequence.current, 0x0309FFFFu) << "the arrival plays";
    h.Player()->matrix->pos = TvV3dAdd(back->matrix->pos, TvV3d{1, 0, 0});

    // The arrival runs to its end on level 3 with the player inside the gate back.
    ASSERT_TRUE(GameFramesUntil(5000, [] { return gMV2CutSceneSequence.current != 0x0309FFFFu; }))
        << "the arrival ends";
    EXPECT_EQ(MV2GetCurrentLevelId() >> 24, 3u);
    EXPECT_EQ(h.Log("level").size(), 1u) << "one level change so far";
    // The arrival's focus is not in this level: its end puts the player back where it came out,
    // in the gate back, which takes the player now that the sequence is over.
    ASSERT_TRUE(GameFramesUntil(2000, [] { return gMV2CutSceneSequence.current == 0x0313FFFFu; }));
    EXPECT_EQ(CutScenesPlayed(h), (std::vector<intptr_t>{0x0419FFFF, 0x0309FFFF, 0x0313FFFF}));
    EXPECT_EQ(MV2GetCurrentLevelId() >> 24, 3u);
    EXPECT_EQ(MV2LevelSwitchRequest, 0x04FFFFFFu);
}

// A passage that leads back into the same level ends with the player moved, not a new level: the
// level's other gates still take the player afterwards.
TEST(LevelGatePassageTest, APassageWithinTheLevelLeavesItsGatesOpen) {
    MissionHarness h;
    MissionLevel level;
    level.levelId = 0x05FFFFFF;
    level.types.push_back({85, 100.0f, 0, 0, MV2LevelGateHandler, uint32_t(sizeof(MV2LevelGateData)), true});
    level.objects.push_back({0x05010000, 85, 50, 10, 50});
    level.objects.push_back({0x05020000, 85, 150, 10, 50});
    level.cutScenes = {CameraFlight(0x0211FFFF, 600), CameraFlight(0x0505FFFF, 600), CameraFlight(0x0507FFFF, 600)};
    level.otherLevels.push_back({0x07FFFFFF, {}, {CameraFlight(0x070AFFFF, 600)}});
    ASSERT_TRUE(h.Load(level));
    const auto configure = [&h](uint32_t id, uint32_t destination) {
        MV2Object* gate = h.Find(id);
        if (!gate) return gate;
        h.Send(gate, 12, intptr_t(destination), 0);
        float radius = 4.0f;
        h.Send(gate, 79, 0, reinterpret_cast<intptr_t>(&radius));
        return gate;
    };
    MV2Object* within = configure(0x05010000, 0x05FFFFFF);
    MV2Object* onward = configure(0x05020000, 0x07FFFFFF);
    ASSERT_NE(within, nullptr);
    ASSERT_NE(onward, nullptr);
    GameFrames(1100);

    h.Player()->matrix->pos = TvV3dAdd(within->matrix->pos, TvV3d{1, 0, 0});
    ASSERT_TRUE(GameFramesUntil(500, [] { return gMV2CutSceneSequence.current == 0x0211FFFFu; }));
    ASSERT_TRUE(GameFramesUntil(5000, [] {
        return gMV2CutSceneSequence.current == 0 && gMV2CutSceneSequence.followUpPending == 0;
    }));
    EXPECT_EQ(MV2GetCurrentLevelId() >> 24, 5u);
    EXPECT_EQ(CutScenesPlayed(h), (std::vector<intptr_t>{0x0211FFFF, 0x0505FFFF}));

    // The level's other gate takes the player on.
    h.Player()->matrix->pos = TvV3dAdd(onward->matrix->pos, TvV3d{1, 0, 0});
    ASSERT_TRUE(GameFramesUntil(2000, [] { return gMV2CutSceneSequence.current == 0x0507FFFFu; }));
    ASSERT_TRUE(GameFramesUntil(5000, [] { return (MV2GetCurrentLevelId() >> 24) == 7; }));
}

// Cut-scene records and their paths, path events and the screen fade.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/matrix.h"
#include "game/creatures/subai.h"
#include "game/creatures/subaistates.h"
#include "game/missions/cutscenes.h"
#include "game/missions/missions.h"
#include "shell/frametimer.h"
#include "tests/support/mission_harness.h"
#include "tools/writers/cutscene_writer.h"
#include "tools/writers/level_writer.h"

namespace {

std::vector<std::pair<intptr_t, intptr_t>> g_events; // {event, value}

// Stands in as the script of mission 5 and notes just the event messages, as the pair of their two
// parameters, so a test can compare both order and values.
int32_t Listener(MV2Object*, int32_t message, intptr_t a, intptr_t b) {
    if (message == kMV2ScriptEvent) g_events.push_back({a, b});
    return 1;
}

// Skips the record's head to reach the first item and checks nothing itself, so the record must be
// well formed. Each caller keeps the bytes in a local for as long as it uses the item.
MV2CutSceneItem ReadFirstItem(const std::vector<uint8_t>& record) {
    MV2CutSceneItem item;
    MV2CutSceneReadItem(record.data() + kMV2CutSceneRecordHead, &item);
    return item;
}

// Three keys on the line x = 2t + 1 (second derivatives 0): the spline is that line.
CutSceneSegment LinearSpline() {
    CutSceneSegment s{0, 200, 3, 1};
    // Each key is seven floats: its time, the three position values, then their three second
    // derivatives. The middle key is 100, 201, -100, 5, 0, 0, 0.
    for (float t : {0.0f, 100.0f, 200.0f})
        for (float v : {t, 2 * t + 1, -t, 5.0f, 0.0f, 0.0f, 0.0f})
            s.data.push_back(v);
    return s;
}

// Message 27 hands out this one record, so only one Follower craft can be driven at a time; the
// test clears it before loading its level.
MV2SubAIData g_followerBrain;

// A craft whose command stack the test drives; every other message goes to the default handler.
intptr_t Follower(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    // The record's address goes back through p2; the return value 1 only says that the message was
    // answered.
    if (message == 27) {
        *reinterpret_cast<void**>(p2) = &g_followerBrain;
        return 1;
    }
    return MV2ObjectDefaultHandler(object, message, p1, p2);
}

} // namespace

TEST(CutSceneRecord, HandWrittenBytes) {
    // Record 0x15FFFF of 52 bytes, duration 900: one camera item (kind 5) of 32 bytes whose
    // path has no segment and one event, value 7 at 300 ms.
    std::vector<uint8_t> bytes;
    // Thirteen words make the 52 bytes: five of record head, then the item's eight. Those are four
    // of item head, the segment and event counts, and the event's value and time, which gives the
    // item size of 32. The kind sits in the top byte of its word, hence the shift by 24.
    for (uint32_t w : {0x15FFFFu, 52u, 0u, 1u, 900u, 0x15000u, 32u, 5u << 24, 0u, 0u, 1u, 7u, 300u})
        PutWord(bytes, w);
    ASSERT_EQ(MV2CutSceneCheckRecord(bytes.data(), bytes.size()), 1);
    const MV2CutSceneItem item = ReadFirstItem(bytes);
    EXPECT_EQ(item.id, 0x15000u);
    EXPECT_EQ(MV2CutSceneItemKind(&item), 5u);
    // The writer gives the same bytes.
    CutSceneItemDesc camera{0x15000, 0, 5};
    camera.path.events = {{7, 300}};
    EXPECT_EQ(BuildCutSceneRecord({0x15FFFF, 900, {camera}}), bytes);
    // The mining file: four records of four floats.
    const float sites[4][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    // The file is the sixteen floats in row order with no head or count, 64 bytes in all.
    std::vector<uint8_t> mining;
    for (const auto& site : sites)
        for (float v : site)
            PutFloat(mining, v);
    EXPECT_EQ(BuildMiningFile(sites), mining);
}

TEST(CutSceneRecord, EveryBadSizeOrCountIsRefused) {
    CutSceneItemDesc camera{0x15000, 0, 5};
    const float a[3] = {0, 0, 0}, b[3] = {10, 0, 0};
    camera.path.segments = {LinearSegment(0, 100, a, b)};
    // The unchanged record must pass first; each case then alters one word of it, so a refusal can
    // only come from that word.
    const std::vector<uint8_t> good = BuildCutSceneRecord({0x15FFFF, 100, {camera}});
    ASSERT_EQ(MV2CutSceneCheckRecord(good.data(), good.size()), 1);
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    };
    // Byte offsets into the record: the item's head is 16 bytes, and its path opens with two
    // 4-byte counts before the first segment.
    const size_t item = kMV2CutSceneRecordHead, path = item + 16, segment = path + 8;
    // Each case names the offset of a 32-bit word and the value put there. The last one moves the
    // segment's start to 500 while its end stays at 100.
    const Case cases[] = {
        {"record size beyond the bytes", 4, uint32_t(good.size() + 4)},
        {"record size below its head", 4, 8},
        {"item count beyond the record", 12, 2},
        {"item size beyond the record", item + 4, 400},
        {"item size below its head", item + 4, 4},
        {"kind 7", item + 8, 7u << 24},
        {"kind 9", item + 8, 9u << 24},
        {"segment count beyond the item", path, 2},
        {"event count beyond the item", path + 4, 0x10000000},
        {"segment size beyond the item", segment, 400},
        {"segment size below its keys", segment, 20},
        {"one key", segment + 12, 1},
        {"keys beyond the segment", segment + 12, 3},
        {"end before start", segment + 4, 500},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        // Writes the value low byte first, as the record stores its words: 400 becomes 0x90, 0x01,
        // 0, 0.
        for (int i = 0; i < 4; i++)
            bad[c.at + size_t(i)] = uint8_t(c.value >> (8 * i));
        EXPECT_EQ(MV2CutSceneCheckRecord(bad.data(), bad.size()), 0) << c.what;
    }
    // The head alone takes 20 bytes, so 19 cannot hold even that, whatever the size word claims.
    EXPECT_EQ(MV2CutSceneCheckRecord(good.data(), 19), 0);
}

TEST(CutScenePath, LinearSegmentsHoldTheirEnds) {
    CutSceneItemDesc actor{0x150001, 5, 0};
    const float a[3] = {0, 0, 0}, b[3] = {10, 20, 30};
    // The second segment has no length and runs from b back to a, so from 300 on x is 0, while
    // between 200 and 300 it stays at b's 10.
    actor.path.segments = {LinearSegment(100, 200, a, b), LinearSegment(300, 300, b, a)};
    const std::vector<uint8_t> record = BuildCutSceneRecord({0x15FFFF, 400, {actor}});
    const MV2CutSceneItem item = ReadFirstItem(record);
    struct Case {
        uint32_t t;
        float x;
        int32_t found;
    };
    // Before the first start nothing applies; between segments the last one started holds
    // its end pose; a zero-length segment holds its end.
    for (const Case& c : {Case{50, -1, 0}, Case{150, 5, 1}, Case{250, 10, 1}, Case{300, 0, 1}, Case{900, 0, 1}}) {
        // The start value of -1 shows whether the call wrote anything: at 50 ms it must still be
        // there, and at 150 ms, halfway along the first segment, x is 5.
        float values[12] = {-1, -1, -1};
        int32_t positionOnly = 0;
        EXPECT_EQ(MV2CutSceneEvaluatePath(&item, c.t, values, &positionOnly), c.found) << c.t;
        EXPECT_FLOAT_EQ(values[0], c.x) << c.t;
        if (c.found) {
            EXPECT_EQ(positionOnly, 1);
        }
    }
}

TEST(CutScenePath, ThreeKeySplineOnALineIsTheLine) {
    CutSceneItemDesc actor{0x150001, 5, 0};
    actor.path.segments = {LinearSpline()};
    const std::vector<uint8_t> record = BuildCutSceneRecord({0x15FFFF, 200, {actor}});
    const MV2CutSceneItem item = ReadFirstItem(record);
    // 260 lies past the segment's end and must give the pose at 200, which is 401, -200, 5; 37
    // falls between keys and gives 75, -37, 5.
    for (uint32_t t : {0u, 37u, 100u, 150u, 200u, 260u}) {
        float values[12] = {};
        ASSERT_EQ(MV2CutSceneEvaluatePath(&item, t, values, nullptr), 1);
        const float tt = float(std::min<uint32_t>(t, 200));
        EXPECT_NEAR(values[0], 2 * tt + 1, 1e-3) << t;
        EXPECT_NEAR(values[1], -tt, 1e-3) << t;
        EXPECT_NEAR(values[2], 5.0f, 1e-4) << t;
    }
}

TEST(CutScenePath, CoincidentKeysKeepTheChannel) {
    CutSceneItemDesc actor{0x150001, 5, 0};
    CutSceneSegment s{0, 100, 3, 1};
    // All three keys share time 0, so no interval between them has a width to interpolate over.
    for (float t : {0.0f, 0.0f, 0.0f})
        for (float v : {t, 1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f})
            s.data.push_back(v);
    actor.path.segments = {s};
    const std::vector<uint8_t> record = BuildCutSceneRecord({0x15FFFF, 100, {actor}});
    const MV2CutSceneItem item = ReadFirstItem(record);
    float values[12] = {9, 9, 9};
    // Capturing has to start before the evaluation, since the complaint goes to stderr during the
    // call. Three lines are expected, one for each position channel, and x keeps the 9 it was
    // given.
    testing::internal::CaptureStderr();
    MV2CutSceneEvaluatePath(&item, 50, values, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Spline: oops\nSpline: oops\nSpline: oops\n");
    EXPECT_EQ(values[0], 9.0f);
}

TEST(CutSceneFade, RampsByMode) {
    struct Case {
        int32_t mode;
        uint32_t elapsed, duration;
        uint8_t alpha, grey;
    };
    // Mode 1 fits a ramp over the first 2000 ms: at 1200 alpha is 255 * (1 - 1200 / 2000) = 102.
    // Mode 2 mirrors it over the last 2000 ms, where 9000 gives 127.5, cut to 127. In mode 3 grey
    // holds at 255 while alpha rises, and has dropped to 216 at 9980, when alpha is already full.
    const Case cases[] = {
        {1, 0, 10000, 255, 0},     {1, 1200, 10000, 102, 0}, {1, 2500, 10000, 0, 0},
        {2, 1000, 10000, 0, 0},    {2, 9000, 10000, 127, 0}, {2, 10000, 10000, 255, 0},
        {3, 9000, 10000, 0, 255},  {3, 9700, 10000, 127, 255}, {3, 9980, 10000, 255, 216},
    };
    for (const Case& c : cases) {
        // The ramp takes no mode of its own and works from the one set here, so this call must
        // come first.
        MV2SetScreenFade(c.mode);
        MV2CutSceneFadeRamp(c.elapsed, c.duration);
        EXPECT_EQ(gMV2ScreenFade.alpha, c.alpha) << c.mode << " " << c.elapsed;
        EXPECT_EQ(gMV2ScreenFade.grey, c.grey) << c.mode << " " << c.elapsed;
    }
    // The fade is global state; mode 0 keeps it from reaching later tests.
    MV2SetScreenFade(0);
    EXPECT_EQ(gMV2ScreenFade.mode, 0);
}

class CutSceneTest : public ::testing::Test {
protected:
    // Loads a city level with type 5 for the actors and the given records, then makes Listener the
    // script of mission 5. The events are cleared after the load so that a test sees only its own.
    // Notification 16 brings the path events and 3 the end of the scene, and both must be
    // installed before a scene starts.
    void Load(std::vector<CutSceneRecordDesc> records) {
        ASSERT_TRUE(h_.ok());
        MissionLevel level;
        AddCityObjects(level);
        level.types.push_back({5});
        level.cutScenes = std::move(records);
        ASSERT_TRUE(h_.Load(level)) << (h_.Boxes().empty() ? "" : h_.Boxes()[0]);
        g_events.clear();
        MV2SetMissionScriptForTest(5, Listener);
        MV2MissionInstallNotify(5, 3);
        MV2MissionInstallNotify(5, 16);
    }
    MissionHarness h_;
};

TEST_F(CutSceneTest, CameraPathRaisesEventsInItsWindowAndEndsOnce) {
    CutSceneItemDesc camera{0x600000, 0, 5};
    const float a[3] = {0, 0, 0}, b[3] = {100, 0, 0};
    camera.path.segments = {LinearSegment(0, 1000, a, b)};
    // Values 2 and 3 lie on either side of the first update's end at 100 ms: 100 belongs to that
    // window, 101 to the next.
    camera.path.events = {{1, 0}, {2, 100}, {3, 101}, {4, 1000}};
    Load({{0x60FFFF, 1000, {camera}}});
    ASSERT_EQ(MV2CutSceneStart(0x60FFFF, 0), 1);
    EXPECT_EQ(h_.Log("cutscene").size(), 1u);
    gMV2FrameTimer.milliseconds = 100;
    MV2CutSceneUpdate(); // (0, 100]: the event at 0 never comes
    EXPECT_EQ(g_events, (std::vector<std::pair<intptr_t, intptr_t>>{{16, 2}}));
    // Nine more updates of 100 ms bring the time to 1000, which adds the events at 101 and at 1000
    // to the one already noted.
    for (int i = 0; i < 9; i++)
        MV2CutSceneUpdate();
    EXPECT_EQ(g_events.size(), 3u);
    EXPECT_EQ(g_events.back(), (std::pair<intptr_t, intptr_t>{16, 4}));
    MV2CutSceneUpdate(); // elapsed 1000: not yet beyond the duration
    EXPECT_EQ(g_events.size(), 3u);
    // The twelfth update is the first to find the time beyond 1000, and it reports the end as
    // notification 3 with value 0.
    MV2CutSceneUpdate();
    EXPECT_EQ(g_events.back(), (std::pair<intptr_t, intptr_t>{3, 0}));
    // Held: the end never comes.
    ASSERT_EQ(MV2CutSceneStart(0x60FFFF, 1), 1);
    g_events.clear();
    // Twenty updates cover 2000 ms, twice the duration, so an end that was merely late would show
    // up.
    for (int i = 0; i < 20; i++)
        MV2CutSceneUpdate();
    for (const auto& e : g_events)
        EXPECT_NE(e.first, 3);
    // The frame time is global; this puts back the 33 ms that the follower test also uses.
    gMV2FrameTimer.milliseconds = 33;
}

TEST_F(CutSceneTest, ActorsOfAFailedRecordAreNotLeftBehind) {
    CutSceneItemDesc good{0x610001, 5, 0};
    CutSceneItemDesc missingType{0x610002, 444, 0}; // no such type: creation fails
    // The good item comes first, so its actor can already exist when the second one fails and has
    // to be taken away again.
    Load({{0x61FFFF, 100, {good, missingType}}, {0x62FFFF, 100, {good}}});
    EXPECT_EQ(MV2CutSceneStart(0x61FFFF, 0), 0);
    EXPECT_EQ(h_.Find(0x610001), nullptr);
    EXPECT_EQ(MV2CutSceneStart(0x63FFFF, 0), 0); // no such record
    // A record whose item ids lie in another record's range still starts its actors.
    MV2Object* actor = MV2CutSceneStartActor(0x610001, 0);
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(actor->typeHandler, MV2CutSceneActorHandler);
    EXPECT_EQ(h_.Send(actor, 75, 0, 0), 1);
    // Destroyed, it hands its type handler back.
    const MV2ObjectHandle handle = actor->handle;
    // The handle was copied before this message because the actor's memory may not be read once it
    // is destroyed.
    h_.Send(actor, 4, 0, 0);
    EXPECT_FALSE(MV2ObjectHandleAlive(handle));
}

TEST_F(CutSceneTest, PlayerActorLooksLikeThePlayersSub) {
    CutSceneItemDesc stand{0x640001, 5, 0};
    Load({{0x64FFFF, 100, {stand}}});
    // The mark is set before the start, since it decides how the actor is made, and cleared right
    // after it so that no later actor takes the player's look.
    MV2SetCutScenePlayerActor(0x640001);
    MV2Object* actor = MV2CutSceneStartActor(0x640001, 0);
    MV2ClearCutScenePlayerActor();
    ASSERT_NE(actor, nullptr);
    // The item asks for type 5, but the actor must carry the player's type. The words are masked
    // because flags share them with the type, and the in-city flag is checked apart below.
    EXPECT_EQ(actor->typeWord & kMV2ObjectTypeMask, h_.Player()->typeWord & kMV2ObjectTypeMask);
    EXPECT_EQ(actor->typeWord & kMV2InCityFlag, 0u);
}

TEST_F(CutSceneTest, CraftFollowsAnActorUntilItsPathEnds) {
    CutSceneItemDesc actorItem{0x660001, 5, 0};
    const float a[3] = {10, 10, 10}, b[3] = {20, 10, 10};
    actorItem.path.segments = {LinearSegment(0, 300, a, b)};
    g_followerBrain = {};
    gMV2FrameTimer.milliseconds = 33;
    MissionLevel level;
    AddCityObjects(level);
    level.types.push_back({5});
    level.types.push_back({7, 100.0f, 0, 0, Follower});
    level.objects.push_back({0x670001, 7, 100, 10, 100});
    level.cutScenes = {{0x66FFFF, 300, {actorItem}}};
    ASSERT_TRUE(h_.Load(level));
    MV2Object* craft = h_.Find(0x670001);
    ASSERT_NE(craft, nullptr);

    // The order itself starts the actor, which then belongs to the command: the target read below
    // is that actor.
    MV2SubAIOrderFollowSpline(craft, 0x660001, 5.0f);
    MV2SubAICommand* frame = MV2SubAIGetCommand(craft);
    ASSERT_EQ(frame->code, kMV2SubAIFollowActor);
    MV2Object* actor = MV2SubAICommandGetTarget(frame);
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(frame->follow.endIndex, 300); // the record's duration
    const MV2ObjectHandle handle = actor->handle;

    // Far behind: the actor waits.
    craft->matrix->pos = TvV3d{200, 10, 200};
    MV2SubAIRunCommand(craft);
    // Read after the first run of the command, so the comparison covers only the five steps below.
    // They last 165 ms, more than half of the 300 ms path, yet the actor's time must not move.
    const uint32_t waiting = MV2CutSceneActorTime(actor);
    for (int i = 0; i < 5; i++) {
        h_.Step(33);
        MV2SubAIRunCommand(craft);
    }
    EXPECT_EQ(MV2CutSceneActorTime(actor), waiting);
    // Close by: its path runs to the end, and the order is over.
    for (int i = 0; i < 40 && MV2SubAIGetCommand(craft)->code == kMV2SubAIFollowActor; i++) {
        // The craft is put on the actor before each run, so it never lags and the path keeps
        // going. About ten steps of 33 ms cover the 300 ms; the limit of 40 only stops a loop
        // whose order never ends.
        craft->matrix->pos = actor->matrix->pos;
        MV2SubAIRunCommand(craft);
        h_.Step(33);
    }
    EXPECT_EQ(MV2SubAIGetCommand(craft)->code, kMV2SubAINone);
    EXPECT_FALSE(MV2ObjectHandleAlive(handle)); // the finished command destroyed its actor
}

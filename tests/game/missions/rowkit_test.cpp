// The row kit's callbacks: a function reaches an object only when it is of the kind the object's
// handler keeps, so each object calls what it was handed as the function's own type (this suite
// runs under the undefined-behaviour sanitizer, which stops at a call through another type); and
// a function of any other type cannot be handed at all.
#include "game/missions/rowkit.h"

#include <string>
#include <vector>

#include "game/creatures/leapramp.h"
#include "game/missions/leveldevices.h"
#include "game/missions/levers.h"
#include "game/missions/missionprops.h"
#include "tests/game/missions/levelobject_fixture.h"

namespace {

template <typename F>
constexpr bool kGivable = requires(MV2Object* o, F f) { MV2RowGiveCallback(o, f); };
static_assert(kGivable<MV2ObjectCallback> && kGivable<MV2LeverNotify> && kGivable<MV2TouchCallback>);
static_assert(!kGivable<void (*)(MV2Object*, float)> && !kGivable<void (*)(MV2Object*)> &&
              !kGivable<MV2LeapFilter> && !kGivable<intptr_t> && !kGivable<void*>);
template <typename F>
constexpr bool kBindable = requires(MV2RowTable& t, F f) { MV2RowBindTable(t, f); };
static_assert(kBindable<MV2ObjectCallback> && !kBindable<MV2LeverNotify>);

std::vector<std::string> gCalls; // "<what was called> <by which object>"
MV2Object* gLever;
MV2Object* gSensor;
MV2Object* gWeight;

std::string Name(MV2Object* o) {
    return o == gLever ? "lever" : o == gSensor ? "sensor" : o == gWeight ? "weight" : "other";
}
void ObjectCalled(MV2Object* o, int32_t) {
    gCalls.push_back("callback " + Name(o));
}
void LeverCalled(MV2Object* o, uint32_t) {
    gCalls.push_back("notify " + Name(o));
}
void SensorCalled(MV2Object* o, MV2Object*) {
    gCalls.push_back("touch " + Name(o));
}

class RowKitTest : public LevelObjectTest {
protected:
    void SetUp() override {
        LevelObjectTest::SetUp();
        MV2RegisterLevelDeviceHandlers();
        LevelType(178, sizeof(MV2LeverSwitchData), {2, 3}, 1.0f, true);
        LevelType(55, sizeof(MV2TouchSensorData));
        LevelType(133, 0);
        LevelType(1, 0, {}, 1.0f, true);
        craft_ = Make(1, {0, 0, 5});
        MakeObjects();
    }
    // A lever, a touch sensor and a weight, found by their script ids.
    void MakeObjects() {
        gLever = Make(178), gSensor = Make(55), gWeight = Make(133);
        gLever->scriptId = 0x07000001, gSensor->scriptId = 0x07000002, gWeight->scriptId = 0x07000003;
        gCalls.clear();
    }
    // Each object does what calls its callback: the magnet takes hold of the lever's grip, the
    // craft touches the sensor, the weight is destroyed.
    void Work() {
        MV2ObjectSendMessage(gLever, 44, 0, 0);
        MV2ObjectSendMessage(gSensor, 14, 0, reinterpret_cast<intptr_t>(craft_));
        MV2ObjectSendMessage(gWeight, 4, 0, 0);
    }
    MV2Object* craft_ = nullptr;
};

} // namespace

TEST_F(RowKitTest, EachKindOfCallbackReachesOnlyTheObjectsThatKeepIt) {
    const struct {
        const char* given;
        void (*give)(MV2Object*);
        std::vector<std::string> calls;
    } cases[] = {
        {"object callback", [](MV2Object* o) { MV2RowGiveCallback(o, &ObjectCalled); },
         {"callback weight"}},
        {"lever notification", [](MV2Object* o) { MV2RowGiveCallback(o, &LeverCalled); },
         {"notify lever"}},
        {"touch callback", [](MV2Object* o) { MV2RowGiveCallback(o, &SensorCalled); },
         {"touch sensor"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        MakeObjects();
        for (MV2Object* o : {gLever, gSensor, gWeight})
            c.give(o);
        Work();
        EXPECT_EQ(gCalls, c.calls);
    }
}

TEST_F(RowKitTest, ATableHandsItsLeversTheNotificationAndTheOthersTheCallback) {
    const uint32_t ids[3] = {0x07000001, 0x07000002, 0x07000003};
    MV2Object* objects[3] = {};
    MV2ObjectHandle handles[3] = {};
    MV2RowTable table{ids, 3, objects, handles};
    MV2RowGiveCallback(gSensor, &SensorCalled);
    MV2RowBindTable(table, &ObjectCalled, &LeverCalled);
    EXPECT_EQ(MV2RowTableObject(table, 0x07000001), gLever);
    Work();
    // The sensor keeps no object callback: the table's message cleared what it had.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"notify lever", "callback weight"}));
}

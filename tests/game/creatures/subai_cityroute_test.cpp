// City routes of the SubAI brain: a craft leaving through a bay is let go at the door (the
// player's craft gets its own handler back), a craft entering is taken by the city, the city's
// dispatch orders, and routes that cannot be walked.
#include "tests/game/creatures/creature_fixture.h"

#include <cmath>

#include "game/missions/city.h"
#include "game/objects/camera.h"
#include "game/player/playercraft.h"

namespace {

constexpr int32_t kDoorType = 40, kPostType = 41, kBayType = 42, kTargetType = 43;
constexpr int32_t kBay = 2;

int32_t g_bayOpens = 0;
intptr_t BayHandler(MV2Object* o, int32_t message, intptr_t p1, intptr_t p2) {
    if (message == 33 && p1 == 1) ++g_bayOpens;
    return MV2ObjectDefaultHandler(o, message, p1, p2);
}

float Distance(const MV2Object* a, const TvV3d& b) {
    const TvV3d d = TvV3dSub(a->matrix->pos, b);
    return std::sqrt(TvV3dDot(d, d));
}

class CityRouteTest : public CreatureTest {
protected:
    void SetUp() override {
        CreatureTest::SetUp();
        ModelType(kDoorType);
        ModelType(kPostType);
        ModelType(kBayType);
        MV2SetObjectTypeHandler(kBayType, BayHandler);
        ModelType(kTargetType);
        saved_ = gMV2CityBays[kBay];
        // The bay at z = 10 faces +z: the door 3 units out, the post 5 units in.
        bay_ = Make(kBayType, {20.0f, -10.0f, 10.0f});
        door_ = Make(kDoorType, {20.0f, -10.0f, 13.0f});
        post_ = Make(kPostType, {20.0f, -10.0f, 5.0f});
        MV2CityBay& b = gMV2CityBays[kBay];
        MV2SetObjectRef(&b.door, door_);
        MV2SetObjectRef(&b.post, post_);
        MV2SetObjectRef(&b.bay, bay_);
        b.found = 1;
        g_bayOpens = 0;
        gMV2FrameTimer.ticks = 1.0f;
    }
    void TearDown() override {
        gMV2CityBays[kBay] = saved_;
        MV2SetPlayerSub(nullptr);
        MV2SetPlayerObject(nullptr);
        CreatureTest::TearDown();
    }
    MV2Object* Make(int32_t type, TvV3d at) {
        const float p[3] = {at.x, at.y, at.z};
        return MV2CreateObject(type, p, nullptr);
    }
    MV2Object* Craft(TvV3d at) {
        MV2Object* craft = MakeSub(0, at);
        if (craft) MV2ObjectSendMessage(craft, 29, 0, reinterpret_cast<intptr_t>(MV2SubAIBrain));
        return craft;
    }
    MV2CityBay saved_{};
    MV2Object *bay_ = nullptr, *door_ = nullptr, *post_ = nullptr;
};

TEST_F(CityRouteTest, ThePlayersCraftLeavesThroughTheBayAndGetsItsOwnHandlerAtTheDoor) {
    const int32_t records = MV2CountSubAIRecords();
    // Made with the brain and given it again: one record, not one for each install.
    MV2Object* craft = Craft({0.0f, -10.0f, 0.0f});
    ASSERT_TRUE(craft && bay_ && door_ && post_);
    EXPECT_EQ(MV2CountSubAIRecords(), records + 1);
    MV2SetPlayerSub(craft);
    MV2SetPlayerObject(craft);
    MV2SubAIPlaceOnCityRoute(craft, kBay);
    // Put on the post inside, turned as the bay.
    EXPECT_LT(Distance(craft, post_->matrix->pos), 1e-4f);
    EXPECT_NEAR(craft->matrix->at.z, 1.0f, 1e-4f);
    MV2SubAICommand* frame = MV2SubAIGetCommand(craft);
    EXPECT_EQ(frame->code, kMV2SubAICityRoute);
    EXPECT_EQ(frame->city.phase, 3);
    EXPECT_EQ(MV2SubAICommandGetTarget(frame), door_);

    int32_t frames = 0;
    float last = 1e9f;
    while (craft->overrideHandler == MV2SubAIBrain && frames < 300) {
        Frame(craft);
        ++frames;
        if (craft->overrideHandler == MV2SubAIBrain) {
            const float d = Distance(craft, door_->matrix->pos);
            EXPECT_LE(d, last + 1e-4f) << "frame " << frames; // only ever closer
            last = d;
        }
    }
    EXPECT_EQ(craft->overrideHandler, MV2PlayerHandler) << "after " << frames << " frames";
    // The autopilot's record went back with its brain.
    EXPECT_EQ(MV2GetSubAIData(craft), nullptr);
    EXPECT_EQ(MV2CountSubAIRecords(), records);
    EXPECT_LT(frames, 120); // 8 units at 2.5 of the rest a second: under 4 s
    EXPECT_LT(Distance(craft, door_->matrix->pos), 0.6f);
    EXPECT_GT(g_bayOpens, 10) << "the bay is held open on the way";
    EXPECT_EQ(MV2GetCameraMode(), 1);
    EXPECT_TRUE(craft->typeWord & kMV2InCityFlag);
}

TEST_F(CityRouteTest, ACraftEnteringIsTakenByTheCity) {
    MV2Object* craft = Craft({20.0f, -10.0f, 19.0f}); // 6 units out from the door
    ASSERT_TRUE(craft && door_);
    const MV2ObjectHandle handle = craft->handle;
    MV2SubAIOrderCityRoute(craft, kBay);
    EXPECT_EQ(MV2SubAIGetCommand(craft)->city.phase, 0);
    Frame(craft);
    EXPECT_EQ(MV2SubAIGetCommand(craft)->city.phase, 1) << "near enough to go in";
    for (int32_t i = 0; i < 300 && MV2ObjectHandleAlive(handle); ++i)
        Frame(craft);
    EXPECT_FALSE(MV2ObjectHandleAlive(handle)) << "the city swallows a craft that is not the player's";
    EXPECT_GT(g_bayOpens, 0);
}

TEST_F(CityRouteTest, AFarCraftGoesToTheDoorFirst) {
    MV2Object* craft = Craft({20.0f, -10.0f, 60.0f});
    ASSERT_TRUE(craft);
    MV2SubAIOrderCityRoute(craft, kBay);
    Frame(craft);
    MV2SubAIData* data = MV2GetSubAIData(craft);
    ASSERT_EQ(data->depth, 1);
    EXPECT_EQ(data->frames[1].code, kMV2SubAIGoTo);
    EXPECT_EQ(MV2SubAICommandGetTarget(&data->frames[1]), door_);
    EXPECT_NEAR(data->frames[1].goTo.arrival, craft->radius * 1.25f + 5.0f, 1e-5f);
    EXPECT_EQ(data->frames[0].city.phase, 0);
}

TEST_F(CityRouteTest, TheDispatchLeavesThroughTheBayAndThenGoesToTheTarget) {
    MV2Object* craft = Craft({0.0f, -10.0f, 0.0f});
    MV2Object* target = Make(kTargetType, {20.0f, -10.0f, 60.0f});
    ASSERT_TRUE(craft && target);
    MV2CityDispatchCraft(craft, kBay, target);
    MV2SubAIData* data = MV2GetSubAIData(craft);
    ASSERT_EQ(data->depth, 2);
    EXPECT_EQ(data->frames[0].code, kMV2SubAIGoTo);
    EXPECT_EQ(data->frames[0].goTo.arrival, 2.0f);
    EXPECT_EQ(data->frames[1].code, kMV2SubAIGoTo);
    EXPECT_EQ(data->frames[1].goTo.arrival, 5.0f);
    EXPECT_EQ(MV2SubAICommandGetTarget(&data->frames[1]), target);
    EXPECT_EQ(data->frames[2].code, kMV2SubAICityRoute);
    EXPECT_EQ(data->frames[2].city.phase, 3);
    EXPECT_LT(Distance(craft, post_->matrix->pos), 1e-4f);
    for (int32_t i = 0; i < 200 && data->depth == 2; ++i)
        Frame(craft);
    EXPECT_EQ(data->depth, 1) << "let go at the door, the go-to below resumes";
    EXPECT_EQ(craft->overrideHandler, MV2SubAIBrain);
}

TEST_F(CityRouteTest, RoutesThatCannotBeWalked) {
    MV2Object* craft = Craft({0.0f, -10.0f, 0.0f});
    ASSERT_TRUE(craft);
    // Outside 0-5: refused, the current command stands.
    MV2SubAIOrderFullAhead(craft);
    MV2SubAIOrderCityRoute(craft, 6);
    MV2SubAIPlaceOnCityRoute(craft, -1);
    EXPECT_EQ(MV2SubAIGetCommand(craft)->code, kMV2SubAIFullAhead);
    // A bay whose objects are gone (a level without the city) ends the command.
    MV2ObjectSendMessage(post_, 4, 0, 0);
    MV2SubAIOrderCityRoute(craft, kBay);
    EXPECT_EQ(MV2SubAICommandGetTarget(MV2SubAIGetCommand(craft)), door_);
    Frame(craft);
    EXPECT_EQ(MV2SubAIGetCommand(craft)->code, kMV2SubAINone);
}

} // namespace

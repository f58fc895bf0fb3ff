/*
 * Drives light objects of type 69 through the object message system and reads the result back from
 * their private data. The tests set fields directly, send a message, then check the flags, the
 * blink countdown or the engine light. The last one starts from sub-definition bytes instead, so
 * the light is made by its craft and goes with it. The frame timer and the random period table are
 * globals that the blink test writes.
 */
#include "tests/game/creatures/creature_fixture.h"

#include "game/effects/effects.h"
#include "game/missions/lightobject.h"
#include "game/player/spotshafts.h"

class LightObjectTest : public CreatureTest {
protected:
    MV2Object* MakeLight() {
        // Type 69 is set up only while its entry has no privateData, so a second light in one test
        // reuses it.
        if (!MV2GetObjectType(69)->privateData) BodyType(69, sizeof(MV2LightObjectData));
        return MV2CreateObject(69, nullptr, nullptr);
    }
    static MV2LightObjectData* Data(MV2Object* o) {
        return static_cast<MV2LightObjectData*>(o->privateData);
    }
};

TEST_F(LightObjectTest, RadiusZeroMakesNoEngineLight) {
    MV2Object* light = MakeLight();
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(Data(light)->flags, kMV2LightCreationFlags);
    EXPECT_FLOAT_EQ(Data(light)->radius, 5.0f);
    Data(light)->radius = 0.0f;
    // The radius is read when the light is switched on: at 0 the on flag is set but no engine
    // light is made.
    MV2ObjectSendMessage(light, 11, 1, 0);
    EXPECT_EQ(Data(light)->light, nullptr);
    EXPECT_TRUE(Data(light)->flags & kMV2LightOn);

    Data(light)->radius = 2.0f;
    MV2ObjectSendMessage(light, 11, 1, 0);
    ASSERT_NE(Data(light)->light, nullptr);
    EXPECT_NE(TpLightGetWorld(Data(light)->light), nullptr);
    // Switching off takes the engine light out of its world but keeps it.
    MV2ObjectSendMessage(light, 11, 0, 0);
    ASSERT_NE(Data(light)->light, nullptr);
    EXPECT_EQ(TpLightGetWorld(Data(light)->light), nullptr);
    intptr_t size = 0;
    MV2ObjectSendMessage(light, 96, 0, reinterpret_cast<intptr_t>(&size));
    EXPECT_EQ(size, intptr_t(sizeof(MV2LightObjectData)));
}

TEST_F(LightObjectTest, FixedAndRandomBlink) {
    MV2Object* light = MakeLight();
    ASSERT_NE(light, nullptr);
    MV2ObjectSendMessage(light, 11, 1, 0);
    // Each update message now counts 100 ms off blinkLeft.
    gMV2FrameTimer.milliseconds = 100;

    Data(light)->blinkPeriod = 250;
    Data(light)->blinkLeft = 250;
    std::vector<int32_t> on;
    // Overshoot is not carried over: a reload to 200 instead of 250 would toggle at the fifth
    // step, not the sixth.
    for (int32_t i = 0; i < 6; ++i) {
        MV2ObjectSendMessage(light, 2, 0, 0);
        on.push_back((Data(light)->flags & kMV2LightOn) ? 1 : 0);
    }
    // 250 -> 150 -> 50 -> 0 (toggle, 250) -> 150 -> 50 -> 0 (toggle)
    EXPECT_EQ(on, (std::vector<int32_t>{1, 1, 0, 0, 0, 1}));

    Data(light)->flags |= kMV2LightRandomBlink;
    Data(light)->blinkPeriod = 9; // index 1 of the table
    MV2RandomPeriodTable[1] = 150;
    // With nothing left, the next update toggles at once; the loop above ended with the light on,
    // so it goes off.
    Data(light)->blinkLeft = 0;
    MV2ObjectSendMessage(light, 2, 0, 0);
    EXPECT_EQ(Data(light)->blinkLeft, 150);
    EXPECT_FALSE(Data(light)->flags & kMV2LightOn);
    MV2RandomPeriodTable[1] = 0;
}

TEST_F(LightObjectTest, CraftAttachmentsBecomeLights) {
    SubRecordSpec lit;
    lit.name = "LIT";
    lit.attachmentCount = 1;
    const std::vector<uint8_t> base = SubsFileBytes(1, {lit});
    std::vector<uint8_t> bytes = base;
    // Attachment 0: colour words, radius 3.0, a period of 7 ms with the blink-link bit 14, on
    // the frame tagged 100 with light type 0x80.
    auto put = [&bytes](size_t at, uint32_t v) {
        // Writes v low byte first, 32 bytes past the given offset: 0x40400000 becomes 00 00 40 40.
        for (int i = 0; i < 4; ++i)
            bytes[32 + at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    put(240 + 12, 0x40400000);
    // The tag fills the low bits and the type starts at bit 12, giving 0x80064; the type is read
    // back from bit 4 of the flags.
    put(240 + 28, 100 | (0x80u << 12));
    put(240 + 32, 7 | (1u << 14));
    ASSERT_EQ(MV2ParseSubDefinitions(bytes.data(), bytes.size()), 1);
    // Creating the craft also creates its light, so type 69 must be set up first.
    BodyType(69, sizeof(MV2LightObjectData));
    MV2ObjectType* type = BodyType(1, sizeof(MV2SubData));
    type->subDefinition = MV2FindSubDefinition("LIT");
    MV2Object* craft = MV2CreateObject(1, nullptr, nullptr);
    ASSERT_NE(craft, nullptr);
    MV2Object* light = MV2GetObjectRef(&Sub(craft)->attachments[0].object);
    ASSERT_NE(light, nullptr);
    EXPECT_FLOAT_EQ(Data(light)->radius, 3.0f);
    EXPECT_EQ(Data(light)->blinkPeriod, 7u);
    EXPECT_EQ((Data(light)->flags >> 4) & 0xFF, 0x80u);
    EXPECT_TRUE(Data(light)->flags & kMV2LightLinked);
    EXPECT_TRUE(Data(light)->flags & kMV2LightOn);
    EXPECT_TRUE(Data(light)->flags & kMV2LightAttached);
    // The handle is kept because the light pointer is no longer usable once the craft is
    // destroyed.
    const MV2ObjectHandle handle = light->handle;
    const int32_t shafts = MV2CountLightShafts();
    MV2ObjectSendMessage(craft, 4, 1, 0);
    EXPECT_FALSE(MV2ObjectHandleAlive(handle));
    EXPECT_EQ(MV2CountLightShafts(), shafts - 1) << "the linked light's shaft goes with it";
}

/*
 * Drives game objects from creation to destruction by sending numbered messages, and checks return
 * values, records, budgets and lists. The fixture starts each test with zeroed type records, no
 * type handlers and no available class budget, so a test fills a type, and grants budget where the
 * type has a cost, before it creates an object. Small handlers stand in for game types and report
 * through globals in this file, which the tests set or clear before sending. The last tests leave
 * messages aside and check the object pointer stored on clumps and the geometry lighting helpers.
 */
#include "tests/game/objects/object_fixture.h"
#include "tools/writers/chunk_writer.h"
#include "tools/writers/frame_list_writer.h"
#include "platform/crt/poison.h"

namespace {

// Handlers are plain function pointers and can capture nothing, so what they see is left in
// globals for the test to read.
std::vector<int32_t> g_typesSeen;
// The two pointers hold the creation record as it was readable during messages 98 and 3, so a test
// can compare them with the record it passed in.
const MV2CreationRecord* g_recordAt98 = nullptr;
const MV2CreationRecord* g_recordAt3 = nullptr;

// Records the messages it sees and builds its own clump for message 98.
intptr_t TypeRecordingHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    g_typesSeen.push_back(message);
    if (message == 98) {
        g_recordAt98 = MV2GetCreationRecord();
        // The handler supplies the clump itself and returns without the default handler, so a type
        // with no model and no record atomic can still be created.
        object->clump = MakeSphereClump(1.0f);
        return 1;
    }
    // Message 3 is only observed: it goes on to the default handler, which places the object.
    if (message == 3) g_recordAt3 = MV2GetCreationRecord();
    return MV2ObjectDefaultHandler(object, message, p1, p2);
}

// Receives p1 of message 32, which reaches a brain while message 29 installs it.
intptr_t g_brainData = 0;

// A brain that answers message 50 itself and forwards everything else to the type handler.
intptr_t Brain(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    if (message == 32) g_brainData = p1;
    if (message == 50) return 7;
    // The type handler is called directly. Going through MV2ObjectSendMessage would deliver the
    // message to this brain again and recurse without end.
    return object->typeHandler(object, message, p1, p2);
}

// Keeps its record on message 4: the object stays in the world.
intptr_t Immortal(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    // Returning before the default handler is what keeps the object, because the default handling
    // of message 4 is what frees the record.
    if (message == 4) return 1;
    return MV2ObjectDefaultHandler(object, message, p1, p2);
}

// The object that Shot names as its owner; a test changes it between hits.
MV2Object* g_owner = nullptr;
std::vector<intptr_t> g_attackers;

// Answers message 16, the question of who owns this object, by writing g_owner through p2 and
// returning 1. The other messages get the default handling.
intptr_t Shot(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    if (message == 16) {
        *reinterpret_cast<intptr_t*>(p2) = reinterpret_cast<intptr_t>(g_owner);
        return 1;
    }
    return MV2ObjectDefaultHandler(object, message, p1, p2);
}

intptr_t Victim(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    // Message 76 carries the attacker in p2. It is noted and still passed on, so the default
    // behaviour stays under test.
    if (message == 76) g_attackers.push_back(p2);
    return MV2ObjectDefaultHandler(object, message, p1, p2);
}

} // namespace

// A reference holds both the record's address and its handle. Records are reused, so the address
// alone cannot tell the old object from the new one; the handle can, because it goes up by one
// with each creation.
TEST_F(ObjectTest, StaleHandleStaysDeadWhenTheRecordIsReused) {
    ModelType(5);
    MV2Object* first = MV2CreateObject(5, nullptr, nullptr);
    ASSERT_NE(first, nullptr);
    MV2ObjectRef ref{};
    EXPECT_EQ(MV2SetObjectRef(&ref, first), 1);
    EXPECT_EQ(ref.handle, first->handle);
    EXPECT_TRUE(MV2ObjectHandleAlive(ref.handle));
    EXPECT_EQ(MV2GetObjectRef(&ref), first);

    MV2ObjectSendMessage(first, 4, 1, 0);
    MV2Object* second = MV2CreateObject(5, nullptr, nullptr);
    ASSERT_EQ(second, first); // the free list hands the same record out again
    // Same address, next serial: if the first object had handle n, this one has n + 1, and the
    // reference still holds n.
    EXPECT_EQ(second->handle, ref.handle + 1);
    EXPECT_FALSE(MV2ObjectHandleAlive(ref.handle));
    // Looking up a dead reference also clears it, which the next two checks show: both its object
    // and its handle become zero.
    EXPECT_EQ(MV2GetObjectRef(&ref), nullptr);
    EXPECT_EQ(ref.object, nullptr);
    EXPECT_EQ(ref.handle, 0u);
    // The limit value itself must be answered as not alive, not looked up as if it were a handle.
    EXPECT_FALSE(MV2ObjectHandleAlive(kMV2MaxObjectHandle));
}

// In sanitizer builds a destroyed object's record and private data cannot be read: a pointer
// kept past message 4 fails where it is used instead of reading the next object's.
TEST_F(ObjectTest, ReadingADestroyedObjectOrItsDataIsReported) {
    if (!kPlatformPoolPoisoning) GTEST_SKIP() << "free blocks are poisoned in sanitizer builds";
    MV2ObjectType* type = ModelType(5);
    // The type gets its own list for 16-byte private blocks, which is four int32_t, so data[3]
    // below is the last word of the block.
    type->privateData = TvFreeListCreate(16, 4);
    type->privateDataSize = 16;
    MV2Object* object = MV2CreateObject(5, nullptr, nullptr);
    ASSERT_NE(object, nullptr);
    auto* data = static_cast<int32_t*>(object->privateData);
    data[3] = 7;
    MV2ObjectSendMessage(object, 4, 1, 0);
    // Taking the address reads nothing; the volatile read inside the death test does, and volatile
    // keeps the compiler from dropping a read whose result is unused.
    const volatile float* energy = &object->energy;
    // A death test runs its statement in a child process, so the abort does not end this test and
    // the private data can be checked as well.
    EXPECT_DEATH((void)*energy, "use-after-poison");
    const volatile int32_t* stale = data;
    EXPECT_DEATH((void)stale[3], "use-after-poison");
}

// A second message 4 to a record already destroyed (a stale pointer, read as a build without
// poisoning reads it) does nothing: the record goes back to the free list once, so two later
// objects get two records and the class budget is given back once.
TEST_F(ObjectTest, ASecondDestroyOfARecordDoesNothing) {
    MV2ObjectType* type = ModelType(5);
    // Slots from 52 on hold the cost per class, in thousandths: slot 53 is class 1, and 0.01 x
    // 1000 = 10.
    MV2SetTypeFloat(type, 53, 0.01f); // costs 10 of class 1
    // The fixture left nothing available, so without this the creation would be refused.
    MV2AddClassCount(1, 100);
    const int32_t available = MV2GetClassBudget(1)->available;
    MV2Object* object = MV2CreateObject(5, nullptr, nullptr);
    ASSERT_NE(object, nullptr);
    MV2ObjectSendMessage(object, 4, 1, 0);
    // Creation took 100 down to 90; message 4 with p1 nonzero brings it back to 100.
    EXPECT_EQ(MV2GetClassBudget(1)->available, available);
    // Makes the freed record readable again, so that the second message reaches the code under
    // test in sanitizer builds too.
    PlatformUnpoisonBlock(object, sizeof(MV2Object));
    EXPECT_EQ(MV2ObjectSendMessage(object, 4, 1, 0), 0); // no handler is left to see it
    MV2ObjectDefaultHandler(object, 4, 1, 0);             // as a type handler passes it on
    // A second refund would show 110 here.
    EXPECT_EQ(MV2GetClassBudget(1)->available, available);
    MV2Object* first = MV2CreateObject(5, nullptr, nullptr);
    MV2Object* second = MV2CreateObject(5, nullptr, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // A record put on the free list twice would be handed out twice, and both pointers would be
    // equal.
    EXPECT_NE(first, second);
    EXPECT_TRUE(MV2ObjectHandleAlive(first->handle));
    EXPECT_TRUE(MV2ObjectHandleAlive(second->handle));
}

TEST_F(ObjectTest, DefaultHandlerFlagsAndMessageRange) {
    ModelType(5);
    MV2Object* object = MV2CreateObject(5, nullptr, nullptr);
    ASSERT_NE(object, nullptr);
    const uint32_t flags = object->flags;
    // Each row gives p1 of message 0 and the flag bits it must add. The value is compared as a
    // whole, not bit by bit: 4 adds 4, yet 6, which contains that bit, adds nothing.
    struct Case {
        intptr_t p1;
        uint32_t added;
    } cases[] = {{3, 0}, {4096, 0}, {6, 0}, {2, 0}, {2048, kMV2ObjectMissionOwned}, {4, 4}};
    for (const Case& c : cases) {
        EXPECT_EQ(MV2ObjectDefaultHandler(object, 0, c.p1, 0), 1) << c.p1;
        EXPECT_EQ(object->flags, flags | c.added) << c.p1;
        // Put back so that the next row is measured from the same starting flags.
        object->flags = flags;
    }
    // Messages that the default handler answers with 0; the flags must come through unchanged.
    for (int32_t message : {101, 150, 100, 7})
        EXPECT_EQ(MV2ObjectDefaultHandler(object, message, 1, 0), 0) << message;
    EXPECT_EQ(object->flags, flags);

    // Activation links the object at the head of the active list, once.
    MV2Object* other = MV2CreateObject(5, nullptr, nullptr);
    MV2ObjectSendMessage(object, 0, 1, 0);
    MV2ObjectSendMessage(other, 0, 1, 0);
    // The repeated activation must not link the object again: a head inserted in front of itself
    // would become its own successor and a walk of the list would not end.
    MV2ObjectSendMessage(other, 0, 1, 0);
    EXPECT_EQ(MV2FirstActiveObject(), other);
    EXPECT_EQ(MV2NextActiveObject(other), object);
    EXPECT_EQ(MV2NextActiveObject(object), nullptr);
    // Message 1 deactivates: it unlinks the head and leaves the other object first.
    MV2ObjectSendMessage(other, 1, 1, 0);
    EXPECT_EQ(MV2FirstActiveObject(), object);
    MV2ObjectSendMessage(object, 4, 0, 0); // destroying an active object unlinks it
    EXPECT_EQ(MV2FirstActiveObject(), nullptr);
}

TEST_F(ObjectTest, SimpleQueriesOfTheDefaultHandler) {
    MV2ObjectType* type = ModelType(5);
    type->words[7] |= 1u << 12; // object flag bit 7, answered by message 45
    MV2Object* object = MV2CreateObject(5, nullptr, nullptr);
    ASSERT_NE(object, nullptr);
    // Message 37 writes energy as a fraction of the type's slot 1, which ModelType set to 100: 25
    // / 100 = 0.25.
    object->energy = 25.0f;
    float fraction = 0;
    EXPECT_EQ(MV2ObjectSendMessage(object, 37, 0, reinterpret_cast<intptr_t>(&fraction)), 1);
    EXPECT_FLOAT_EQ(fraction, 0.25f);
    MV2SetTypeFloat(type, 1, 0.0f); // no initial energy: 0, not a division by zero
    MV2ObjectSendMessage(object, 37, 0, reinterpret_cast<intptr_t>(&fraction));
    EXPECT_EQ(fraction, 0.0f);
    EXPECT_EQ(MV2ObjectSendMessage(object, 45, 0, 0), 1);
    EXPECT_EQ(MV2ObjectSendMessage(object, 75, 0, 0), 1);
    MV2Object* self = nullptr;
    MV2ObjectSendMessage(object, 62, 0, reinterpret_cast<intptr_t>(&self));
    EXPECT_EQ(self, object);
    const float at[3] = {4, 5, 6};
    // Message 83 takes three floats through p2 and moves the object. It sets the previous position
    // along with the matrix, so one component of each is checked.
    EXPECT_EQ(MV2ObjectSendMessage(object, 83, 0, reinterpret_cast<intptr_t>(at)), 1);
    EXPECT_EQ(object->matrix->pos.y, 5.0f);
    EXPECT_EQ(object->previousPosition.z, 6.0f);
}

// The type has no model of its own; the clump is built from the atomic in the creation record. The
// type words are filled with distinct patterns so that each field copied into the object can be
// recognised.
TEST_F(ObjectTest, CreationFromARecordAtomic) {
    MV2ObjectType* type = MV2GetObjectType(9);
    // The value 5 at bit 9 must arrive in the object's flags at bit 2: 5 << 9 in the type becomes
    // 5 << 2 in the object.
    type->words[7] = kMV2TypeModelLoaded | (5u << 9) | (1u << 5);
    // The upper half becomes typeHigh, 0xABCD.
    type->words[30] = 0xABCD0000u;
    // The top four bits, 0xA, must arrive in typeWord at bit 16, above the type number 9.
    type->words[32] = 0xA0000000u;
    type->words[33] = 1u << 17;
    // Larger than the sphere's 1.5 on purpose of the check below: the object's radius comes from
    // slot 10, not from the geometry.
    MV2SetTypeFloat(type, 10, 3.0f);
    TpClump* source = MakeSphereClump(1.5f);
    TpAtomic* atomic = nullptr;
    TpClumpForAllAtomics(
        source,
        [](TpAtomic* a, void* d) -> TpAtomic* {
            *static_cast<TpAtomic**>(d) = a;
            return a;
        },
        &atomic);
    TvMatrix orientation = *TvFrameGetMatrix(source->frame);
    // A marker: right.z of 1 shows later that the record's orientation was copied into the
    // object's matrix.
    orientation.right = {0, 0, 1};
    MV2CreationRecord record{&orientation, atomic, nullptr, nullptr, nullptr, nullptr};
    const float position[3] = {1, 2, 3};
    MV2Object* object = MV2CreateObject(9, position, &record);
    ASSERT_NE(object, nullptr);
    ASSERT_NE(object->clump, nullptr);
    // The object gets a clump of its own, so the source stays with the test, which destroys it at
    // the end.
    EXPECT_NE(object->clump, source);
    EXPECT_EQ(TpClumpGetWorld(object->clump), grid_.world);
    EXPECT_EQ(MV2GetClumpObject(object->clump), object);
    EXPECT_EQ(TpClumpGetCallBack(object->clump), MV2UpdateClumpObject);
    // The object's matrix is the root frame's matrix itself, not a copy, so moving one moves the
    // other.
    EXPECT_EQ(object->matrix, TvFrameGetMatrix(object->clump->frame));
    EXPECT_EQ(object->matrix->right.z, 1.0f);
    EXPECT_EQ(object->matrix->pos.x, 1.0f); // message 3 places it after the matrix copy
    EXPECT_EQ(object->previousPosition.y, 2.0f);
    EXPECT_EQ(object->flags, (5u << 2) | kMV2ObjectAnimate);
    EXPECT_EQ(object->typeWord, 9u | (0xAu << 16) | kMV2ObjectCollidesWorld);
    EXPECT_EQ(object->typeHigh, 0xABCD);
    EXPECT_EQ(object->byte0, 255);
    EXPECT_EQ(object->radius, 3.0f);
    EXPECT_TRUE(MV2TestKnownType(9));
    // The record can be read only while the creation runs; afterwards there is none.
    EXPECT_EQ(MV2GetCreationRecord(), nullptr);
    TpClumpDestroy(source);
}

TEST_F(ObjectTest, TypeBuildsItsOwnClumpWithTheRecordReadable) {
    MV2ObjectType* type = MV2GetObjectType(11);
    type->words[7] = kMV2TypeModelLoaded;
    MV2SetObjectTypeHandler(11, TypeRecordingHandler);
    g_typesSeen.clear();
    MV2Object owner{};
    const MV2CreationRecord record{nullptr, nullptr, nullptr, &owner, nullptr, nullptr};
    MV2Object* object = MV2CreateObject(11, nullptr, &record);
    ASSERT_NE(object, nullptr);
    // Message 98 has to come first: message 3 places the object and needs the clump that 98 makes.
    EXPECT_EQ(g_typesSeen, (std::vector<int32_t>{98, 3}));
    // The handler sees the caller's own record, at the same address, not a copy.
    EXPECT_EQ(g_recordAt98, &record);
    EXPECT_EQ(g_recordAt3, &record);
    EXPECT_EQ(MV2GetCreationRecord(), nullptr);
    EXPECT_EQ(MV2GetObjectTypeHandler(11), TypeRecordingHandler);
    EXPECT_EQ(MV2GetObjectTypeHandler(461), nullptr);
}

TEST_F(ObjectTest, NothingToCreateLeavesNothingBehind) {
    ModelType(5);
    MV2ObjectType* empty = MV2GetObjectType(12); // all zero: no model, no record
    // Class 2 would cost 0.5 x 1000 = 500. With the 800 granted next, the budget is not what stops
    // the creation, and any charge left behind would show as 300.
    MV2SetTypeFloat(empty, 52 + 2, 0.5f);
    MV2AddClassCount(2, 800);
    MV2Object* before = MV2CreateObject(5, nullptr, nullptr);
    ASSERT_NE(before, nullptr);

    EXPECT_EQ(MV2CreateObject(12, nullptr, nullptr), nullptr);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Nothing to create"});
    EXPECT_EQ(MV2GetClassBudget(2)->available, 800);
    EXPECT_FALSE(MV2TestDestroyedType(12)); // a failed creation destroyed nothing in play
    MV2Object* after = MV2CreateObject(5, nullptr, nullptr);
    ASSERT_NE(after, nullptr);
    // With the first handle at n, the failed attempt takes n + 1 and this object gets n + 2. A
    // refusal for lack of budget, by contrast, takes no serial.
    EXPECT_EQ(after->handle, before->handle + 2);           // the failed one used a serial...
    EXPECT_FALSE(MV2ObjectHandleAlive(before->handle + 1)); // ...but holds no live bit
    EXPECT_EQ(CountClumps(grid_.world), 2);
}

TEST_F(ObjectTest, CreationFailuresAndBudgets) {
    ModelType(5);
    MV2ObjectType* costly = ModelType(20);
    MV2SetTypeFloat(costly, 52 + 3, 0.5f);
    // Not enough room: refused silently before any serial is used.
    MV2AddClassCount(3, 499);
    // Costs nothing in class 3 and marks the current serial, so the handle of the next successful
    // creation tells whether the refusal used one.
    MV2Object* probe = MV2CreateObject(5, nullptr, nullptr);
    EXPECT_EQ(MV2CreateObject(20, nullptr, nullptr), nullptr);
    EXPECT_TRUE(Boxes().empty());
    // The 500th unit: the creation needs exactly 500, and having just that much is enough.
    MV2AddClassCount(3, 1);
    const int32_t total = MV2GetClassBudget(3)->total;
    MV2Object* object = MV2CreateObject(20, nullptr, nullptr);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->handle, probe->handle + 1);
    EXPECT_EQ(MV2GetClassBudget(3)->available, 0);
    // Creation lowers the class total as well as what is available.
    EXPECT_EQ(MV2GetClassBudget(3)->total, total - 500);
    // Message 4 with p1 nonzero gives the cost back; with 0 it marks the type destroyed.
    MV2ObjectSendMessage(object, 4, 1, 0);
    EXPECT_EQ(MV2GetClassBudget(3)->available, 500);
    EXPECT_FALSE(MV2TestDestroyedType(20));
    object = MV2CreateObject(20, nullptr, nullptr);
    MV2ObjectSendMessage(object, 4, 0, 0);
    // The second object took the 500 again, and destruction with p1 of 0 does not return it.
    EXPECT_EQ(MV2GetClassBudget(3)->available, 0);
    EXPECT_TRUE(MV2TestDestroyedType(20));

    // Numbers that name no type, above and below the table, give no object.
    EXPECT_EQ(MV2CreateObject(461, nullptr, nullptr), nullptr);
    EXPECT_EQ(MV2CreateObject(-1, nullptr, nullptr), nullptr);
}

TEST_F(ObjectTest, BodyIsMadeForADynamicsClass) {
    MV2ObjectType* type = ModelType(30, 2.0f);
    // This word must be set before the creation, which reads it to decide whether the object gets
    // a body.
    type->words[31] = 1u << 28;
    MV2SetTypeFloat(type, 2, 5.0f);
    MV2Object* object = MV2CreateObject(30, nullptr, nullptr);
    ASSERT_NE(object, nullptr);
    ASSERT_NE(object->body, nullptr);
    // Creation fills slot 4 from mass 5 and radius 2: 0.4 x 5 x 2 = 4. Slot 5 then holds 0.25, its
    // reciprocal.
    EXPECT_FLOAT_EQ(MV2TypeFloat(type, 4), 4.0f); // 0.4 x mass x radius
    EXPECT_FLOAT_EQ(MV2TypeFloat(type, 5), 0.25f);
    MV2ObjectSendMessage(object, 4, 0, 0);
}

TEST_F(ObjectTest, BrainSeesMessagesFirst) {
    ModelType(5);
    MV2Object* object = MV2CreateObject(5, nullptr, nullptr);
    ASSERT_NE(object, nullptr);
    // Without a brain, message 50 is answered 0, so the 7 further down can only come from Brain.
    EXPECT_EQ(MV2ObjectSendMessage(object, 50, 0, 0), 0);
    // Message 29 installs the handler given in p2 and hands p1 to it as its data.
    EXPECT_EQ(MV2ObjectSendMessage(object, 29, 1234, reinterpret_cast<intptr_t>(Brain)), 1);
    EXPECT_EQ(g_brainData, 1234);
    EXPECT_EQ(MV2ObjectSendMessage(object, 50, 0, 0), 7);
    MV2ObjectHandler installed = nullptr;
    MV2ObjectSendMessage(object, 30, 0, reinterpret_cast<intptr_t>(&installed));
    EXPECT_EQ(installed, Brain);
    MV2ObjectHandle handle = 0; // forwarded to the type handler
    EXPECT_EQ(MV2ObjectSendMessage(object, 17, 0, reinterpret_cast<intptr_t>(&handle)), 1);
    EXPECT_EQ(handle, object->handle);
    // Message 31 removes the brain, and message 50 gets the type's answer again.
    MV2ObjectSendMessage(object, 31, 0, 0);
    EXPECT_EQ(MV2ObjectSendMessage(object, 50, 0, 0), 0);

    // A zeroed object has neither brain nor type handler; sending to it must return 0 and not call
    // through a null pointer.
    MV2Object bare{};
    EXPECT_EQ(MV2ObjectSendMessage(&bare, 2, 0, 0), 0);
}

#include "game/missions/missionflow.h"

TEST_F(ObjectTest, MissionScriptSwallowsMessages) {
    ModelType(5);
    MV2Object* object = MV2CreateObject(5, nullptr, nullptr);
    ASSERT_NE(object, nullptr);
    // Row 0's script, standing in: it handles the destroy message of its objects.
    MV2SetMissionScriptForTest(0, [](MV2Object*, int32_t message, intptr_t, intptr_t) {
        return message == 10 ? 0 : 1;
    });
    EXPECT_EQ(MV2ObjectSendMessage(object, 36, 5, 0), 1);
    EXPECT_EQ(object->scriptId, 5);
    MV2ObjectSendMessage(object, 0, 2048, 0); // now owned by row 0
    // Kept by value: had the script failed to hold the object, reading its record after message 4
    // would be reading a freed one.
    const MV2ObjectHandle handle = object->handle;
    // A nonzero answer from the script ends the delivery and becomes the result, so the object's
    // own handler does not destroy it.
    EXPECT_EQ(MV2ObjectSendMessage(object, 4, 0, 0), 1);
    EXPECT_TRUE(MV2ObjectHandleAlive(handle)); // the script kept it
    MV2ObjectSendMessage(object, 36, 9, 0);     // not forwarded: the object sees it
    EXPECT_EQ(object->scriptId, 9);
    // The script outlives the test body. Left in place, it would go on refusing the destruction
    // when the fixture clears the world.
    MV2SetMissionScriptForTest(0, nullptr);
}

TEST_F(ObjectTest, HitsReportTheStrikersOwner) {
    ModelType(5);
    ModelType(6);
    MV2SetObjectTypeHandler(5, Victim);
    MV2SetObjectTypeHandler(6, Shot);
    MV2Object* victim = MV2CreateObject(5, nullptr, nullptr);
    MV2Object* shot = MV2CreateObject(6, nullptr, nullptr);
    MV2Object* shooter = MV2CreateObject(6, nullptr, nullptr);
    g_attackers.clear();
    g_owner = shooter;
    // The victim asks the striker for its owner with message 16, then receives message 76 with
    // that owner, so the shooter and not the shot is recorded. Message 14 takes the same path.
    EXPECT_EQ(MV2ObjectSendMessage(victim, 19, 10, reinterpret_cast<intptr_t>(shot)), 1);
    EXPECT_EQ(MV2ObjectSendMessage(victim, 14, 0, reinterpret_cast<intptr_t>(shot)), 1);
    g_owner = victim; // its own shot does not attack it
    MV2ObjectSendMessage(victim, 19, 10, reinterpret_cast<intptr_t>(shot));
    // Three hits give two entries, because the one from the victim's own shot is left out.
    EXPECT_EQ(g_attackers, (std::vector<intptr_t>{reinterpret_cast<intptr_t>(shooter),
                                                  reinterpret_cast<intptr_t>(shooter)}));
    // A collision-tree type reports no attacker on contact.
    g_owner = shooter;
    MV2GetObjectType(6)->words[7] |= kMV2TypeCollisionTree;
    MV2ObjectSendMessage(victim, 14, 0, reinterpret_cast<intptr_t>(shot));
    // Still two: the contact just sent added nothing.
    EXPECT_EQ(g_attackers.size(), 2u);
}

TEST_F(ObjectTest, ScriptIdSearchAndDistance) {
    ModelType(5);
    // The offsets 3, 4 and 12 give 9 + 16 + 144 = 169.
    const float a[3] = {0, 0, 0}, b[3] = {3, 4, 12};
    MV2Object* first = MV2CreateObject(5, a, nullptr);
    MV2Object* second = MV2CreateObject(5, b, nullptr);
    MV2ObjectSendMessage(first, 36, 77, 0);
    EXPECT_EQ(MV2FindObjectByScriptID(77), first);
    // An object that was given no script id has 0, so searching for 0 finds the second one.
    EXPECT_EQ(MV2FindObjectByScriptID(0), second);
    EXPECT_EQ(MV2FindObjectByScriptID(5), nullptr);
    EXPECT_DOUBLE_EQ(MV2ObjectDistanceSquared(first, second), 169.0);
}

TEST_F(ObjectTest, DestroyAllEndsWithClumpsThatStay) {
    ModelType(5);
    ModelType(7);
    MV2SetObjectTypeHandler(7, Immortal);
    MV2CreateObject(5, nullptr, nullptr);
    MV2Object* keeper = MV2CreateObject(7, nullptr, nullptr);
    TpClump* stranger = MakeSphereClump(1.0f); // in the world but no object's
    TpWorldAddClump(grid_.world, stranger);
    MV2CreateObject(5, nullptr, nullptr);
    // Two objects of type 5, the keeper and the stranger.
    ASSERT_EQ(CountClumps(grid_.world), 4);
    // Neither the keeper nor the stranger goes away through message 4, so a loop that only waited
    // for the world to empty would not end. Both clumps are taken out of the world instead.
    MV2DestroyAllObjects();
    EXPECT_EQ(CountClumps(grid_.world), 0);
    EXPECT_TRUE(MV2TestDestroyedType(5));
    EXPECT_FALSE(MV2TestDestroyedType(7));
    // It was removed from the world but not destroyed, so it is still the test's to free.
    TpClumpDestroy(stranger);
    MV2SetObjectTypeHandler(7, nullptr);
    MV2ObjectSendMessage(keeper, 4, 0, 0);
}

TEST_F(ObjectTest, ClumpDataFollowsCopies) {
    TpClump* clump = TpClumpCreate();
    EXPECT_EQ(MV2GetClumpObject(clump), nullptr);
    // Only the address matters; nothing is created or sent here.
    MV2Object object{};
    MV2SetClumpObject(clump, &object);
    TpClump* copy = TpClumpClone(clump);
    EXPECT_EQ(MV2GetClumpObject(copy), &object);
    // Cloning copies the pointer, but each clump holds its own: clearing it on the copy leaves the
    // original's.
    MV2SetClumpObject(copy, nullptr);
    EXPECT_EQ(MV2GetClumpObject(clump), &object);
    TpClumpDestroy(copy);
    TpClumpDestroy(clump);
}

TEST_F(ObjectTest, StoredClumpObjectWordIsDropped) {
    // A model file's clump with a 336 extension holding a stale address: read, it names nothing.
    ChunkWriter writer;
    // The smallest clump that can be read: no atomics, a single root frame with parent -1, and the
    // extension.
    writer.Begin(TV_ID_CLUMP).Begin(TV_ID_STRUCT).I32(0).End();
    writer.Begin(TV_ID_FRAMELIST);
    WriteFrameList(writer, {FrameAt(0, 0, 0, -1)}).End();
    WriteExtension(writer, {{kMV2ClumpDataPluginId, {0xEF, 0xBE, 0xAD, 0xDE}}}).End();
    TvStream* stream = OpenReadStream(writer.data());
    ASSERT_TRUE(stream && TvStreamFindChunk(stream, TV_ID_CLUMP, nullptr, nullptr));
    TpClump* clump = TpClumpStreamRead(stream);
    TvStreamClose(stream, nullptr);
    ASSERT_NE(clump, nullptr);
    EXPECT_EQ(MV2GetClumpObject(clump), nullptr);
    TpClumpDestroy(clump);
}

TEST_F(ObjectTest, GeometryPreLightHelpers) {
    // Two vertices, four bytes of colour each: bytes 4 to 7 belong to the second vertex, with
    // alpha in byte 7.
    TpGeometry* geometry = TpGeometryCreate(2, 0, kTpGeometryPreLit);
    MV2SetGeometryFullBright(geometry);
    EXPECT_FALSE(geometry->flags & kTpGeometryLight);
    EXPECT_EQ(geometry->preLight[4], 255);
    EXPECT_EQ(geometry->preLight[7], 255);
    // Turns lighting on and the stored colour to black, while alpha stays at 255.
    MV2SetGeometryLightable(geometry);
    EXPECT_TRUE(geometry->flags & kTpGeometryLight);
    EXPECT_EQ(geometry->preLight[5], 0);
    EXPECT_EQ(geometry->preLight[7], 255);
    TpGeometryDestroy(geometry);
}

TEST_F(ObjectTest, ClumpNormalsFromTriangles) {
    TpClump* clump = MakeSphereClump(1.0f);
    TpAtomic* atomic = nullptr;
    TpClumpForAllAtomics(
        clump,
        [](TpAtomic* a, void* d) -> TpAtomic* {
            *static_cast<TpAtomic**>(d) = a;
            return a;
        },
        &atomic);
    TpGeometry* old = TpAtomicGetGeometry(atomic);
    TpGeometry* g = TpGeometryCreate(3, 1, kTpGeometryNormals | kTpGeometryPreLit);
    // Still valid after the geometry is released below, because the atomic then holds its own
    // reference.
    TpMorphTarget* m = TpGeometryGetMorphTarget(g, 0);
    m->vertices[0] = {0, 0, 0};
    m->vertices[1] = {2, 0, 0};
    m->vertices[2] = {0, 3, 0};
    // The edges (2, 0, 0) and (0, 3, 0) have the cross product (0, 0, 6), so a z of 1 shows that
    // the normals are scaled to unit length.
    g->triangles[0] = {{0, 1, 2}, kTpNoMaterial};
    // A value that must be gone afterwards, since computing the normals also resets the colours to
    // black with full alpha.
    g->preLight[0] = 200;
    ASSERT_NE(m->normals, nullptr);
    TpAtomicSetGeometry(atomic, g, 0);
    TpGeometryDestroy(g);
    ASSERT_NE(old, g);
    MV2ComputeClumpNormals(clump);
    for (int32_t v = 0; v < 3; v++) {
        EXPECT_NEAR(m->normals[v].z, 1.0f, 1e-6) << v;
        EXPECT_EQ(m->normals[v].x, 0.0f) << v;
    }
    EXPECT_EQ(g->preLight[0], 0);
    EXPECT_EQ(g->preLight[3], 255);
    EXPECT_EQ(g->surfaceProps[1], 1.0f);
    TpClumpDestroy(clump);
}

/*
 * Tests the silent mum boss with its pods, spores, escorts and drain beam. The fight is a state
 * machine in one global MV2SilentMumState, which refers to its objects through MV2ObjectRef; tests
 * force a phase or timer there, step the boss and read the state back. Every type needs its
 * handler, record size and puppet nodes before the first object of it is created, which SetUp
 * does. Messages carry targets, owners, hits and deaths between the objects, and the pure key
 * functions are checked as tables.
 */
#include "game/creatures/silentmum.h"

#include "engine/world/anim.h"
#include "game/creatures/mumspores.h"
#include "game/creatures/puppetboss.h"
#include "game/effects/effects.h"
#include "game/missions/lightobject.h"
#include "tests/game/creatures/boss_fixture.h"

namespace {

class SilentMumTest : public BossTest {
protected:
    void SetUp() override {
        BossTest::SetUp();
        // The boss's state is global and outlives its objects, so it is reset before and after
        // each test.
        MV2ResetSilentMum();
        MV2InitialiseEffectHooks();
        MV2InitialiseElectricArcs();
        MV2RegisterSilentMumHandlers();
        MV2RegisterSporeHandlers();
        BodyType(69, sizeof(MV2LightObjectData), 0.2f);
        MV2SetObjectTypeHandler(69, MV2LightObjectHandler);
        // Type 42 is the plain object of these tests: the arena point, the bait and the beam's
        // owner are all made from it.
        for (int32_t t : {42, 242, 355, 340})
            ModelType(t, 0.2f);
        BodyType(428, sizeof(MV2Pod), 0.5f);
        BodyType(429, sizeof(MV2Pod), 0.5f);
        BodyType(432, sizeof(float), 0.5f);
        BodyType(353, sizeof(MV2LargeSpore), 0.5f);
        BodyType(354, sizeof(MV2SmallSpore), 0.3f);
        BodyType(235, sizeof(MV2SporeEscort), 0.2f);
        // The names have to match exactly: nodes are looked up by name, as the swallowing test
        // does with "t3 - tip null".
        PuppetType(236, "silmum",
                   {{"Vulva_Mid", {0, 0, 2}},
                    {"Vulva_Left_1", {-1, 0, 2}},
                    {"Vulva_Left_2", {-2, 0, 2}},
                    {"Vulva_Left_3", {-3, 0, 2}},
                    {"Vulva_Right_1", {1, 0, 2}},
                    {"Vulva_Right_2", {2, 0, 2}},
                    {"Vulva_Right_3", {3, 0, 2}},
                    {"t1 - tip null", {-5, 5, 5}},
                    {"t2 - tip null", {5, 5, 5}},
                    {"t3 - tip null", {0, 5, 8}},
                    {"tent 1 base null", {-2, 2, 0}}});
    }
    void TearDown() override {
        // The objects go first, while the state and the hook list still exist, because the boss
        // takes its laser hook off the list when it is destroyed.
        MV2DestroyAllObjects();
        MV2ResetSilentMum();
        MV2ShutdownEffectHooks();
        MV2ClearElectricArcs();
        BossTest::TearDown();
    }
    MV2Object* Mum() { return Create(236, {0.0f, -20.0f, 0.0f}); }
    // The script id is how a type 42 object becomes the arena point; the boss has to find it
    // during its arena set-up.
    MV2Object* Arena(int32_t id, TvV3d at) {
        MV2Object* o = Create(42, at);
        if (o) o->scriptId = id;
        return o;
    }
    // Goes through the reference, so a destroyed pod gives null and not a stale record. Callers
    // that may meet a dead pod must check.
    static MV2Pod* PodOf(int32_t i) {
        MV2Object* pod = MV2GetObjectRef(&MV2GetSilentMumState()->pods[i]);
        return pod ? static_cast<MV2Pod*>(pod->privateData) : nullptr;
    }
};

TEST_F(SilentMumTest, CreationMakesPodsOrbsAndTheHook) {
    MV2Object* mum = Mum();
    ASSERT_NE(mum, nullptr);
    MV2SilentMumState* s = MV2GetSilentMumState();
    EXPECT_EQ(MV2GetObjectRef(&s->boss), mum);
    for (int32_t i = 0; i < kMV2SilentMumPods; ++i) {
        MV2Object* pod = MV2GetObjectRef(&s->pods[i]);
        ASSERT_NE(pod, nullptr);
        // Pod 0, the middle one, has a type of its own; the others share 428.
        EXPECT_EQ(MV2TypeOf(pod), i == 0 ? 429 : 428);
        EXPECT_TRUE(PodOf(i)->isProtected);
        EXPECT_FLOAT_EQ(pod->energy, 50.0f);
    }
    for (const MV2ObjectRef& orb : s->orbs)
        EXPECT_NE(MV2GetObjectRef(const_cast<MV2ObjectRef*>(&orb)), nullptr);
    // Adding a name that is already listed returns 0, so the call doubles as a test for the hook.
    // Once the boss is gone the same call succeeds and returns 1.
    EXPECT_EQ(MV2AddEffectHook("silent mum laser", nullptr, nullptr, nullptr), 0); // listed
    MV2ObjectSendMessage(mum, 4, 0, 0);
    EXPECT_EQ(MV2GetObjectRef(&s->boss), nullptr);
    EXPECT_EQ(MV2AddEffectHook("silent mum laser", nullptr, nullptr, nullptr), 1); // removed
}

// The pods hang on the boss's puppet: when the boss goes first (its puppet and frames with it),
// each pod stays where it hung and reads nothing of the boss's any more.
TEST_F(SilentMumTest, PodsOutliveTheMumWhereTheyHung) {
    MV2Object* mum = Mum();
    ASSERT_NE(mum, nullptr);
    MV2SilentMumState* s = MV2GetSilentMumState();
    MV2Object* pods[kMV2SilentMumPods];
    for (int32_t i = 0; i < kMV2SilentMumPods; ++i) {
        pods[i] = MV2GetObjectRef(&s->pods[i]);
        ASSERT_NE(pods[i], nullptr);
        // One update puts each pod in its place on the puppet before the positions are noted.
        MV2ObjectSendMessage(pods[i], 2, 0, 0);
    }
    TvV3d hung[kMV2SilentMumPods];
    for (int32_t i = 0; i < kMV2SilentMumPods; ++i)
        hung[i] = pods[i]->matrix->pos;
    MV2ObjectSendMessage(mum, 4, 0, 0);
    // The mum's record and frames go to new work.
    MV2Object* next = Create(42, {30.0f, -20.0f, 30.0f});
    // The freed record has to be reused here, or the test would prove nothing: a pod still reading
    // through its old pointer would now see the object at (30, -20, 30) and move.
    ASSERT_EQ(next, mum);
    for (int32_t i = 0; i < kMV2SilentMumPods; ++i) {
        MV2ObjectSendMessage(pods[i], 2, 0, 0);
        EXPECT_FLOAT_EQ(pods[i]->matrix->pos.x, hung[i].x) << "pod " << i;
        EXPECT_FLOAT_EQ(pods[i]->matrix->pos.z, hung[i].z) << "pod " << i;
    }
}

TEST_F(SilentMumTest, PodShotsVisitThePodsInOrderSkippingDeadAndClosing) {
    MV2Object* mum = Mum();
    MV2SilentMumState* s = MV2GetSilentMumState();
    // Marked as done so that stepping the boss does not run the set-up over the state arranged
    // here.
    s->arenaSetUp = 1;
    PodOf(3)->closeRequest = 1; // closing
    PodOf(2)->dead = 1;
    MV2ObjectSendMessage(MV2GetObjectRef(&s->pods[6]), 4, 0, 0); // gone
    s->phase = kMV2MumPodShots;
    s->phaseTimer = 0.0f;
    std::vector<int32_t> visited;
    for (int guard = 0; guard < 20 && s->phase == kMV2MumPodShots; ++guard) {
        // Cleared before every step, so a request seen afterwards belongs to the pod chosen in
        // this step.
        for (int32_t i = 0; i < kMV2SilentMumPods; ++i)
            if (MV2Pod* d = PodOf(i)) d->flashRequest = 0;
        // Zero makes the next shot due at once instead of after its pause.
        s->phaseTimer = 0.0f;
        Step(mum, 1);
        for (int32_t i = 0; i < kMV2SilentMumPods; ++i)
            if (MV2Pod* d = PodOf(i); d && d->flashRequest) {
                visited.push_back(i);
                EXPECT_FLOAT_EQ(d->closeCountdown, 5.0f);
                EXPECT_TRUE(d->openRequest);
            }
    }
    // Pods 2, 3 and 6 are dead, closing and gone. The remaining ones follow the boss's own order,
    // not their index, and after pod 0 the phase moves on to the swipes.
    EXPECT_EQ(visited, (std::vector<int32_t>{1, 5, 4, 0}));
    EXPECT_EQ(s->phase, kMV2MumSwipes);
    EXPECT_FLOAT_EQ(s->tipTimers[0], 100.0f);
}

TEST_F(SilentMumTest, ThePlayerIsPlacedOnceThenHeldInTheArena) {
    Arena(0x06030005, {0.0f, -20.0f, 30.0f});
    MV2Object* mum = Mum();
    MV2Object* player = Player({0.0f, -20.0f, 38.0f}); // 38 from the boss: within 40
    Step(mum);
    MV2SilentMumState* s = MV2GetSilentMumState();
    EXPECT_TRUE(s->arenaEntered);
    EXPECT_EQ(s->phase, kMV2MumOpenLeft);
    EXPECT_FLOAT_EQ(s->phaseTimer, 10.0f);
    EXPECT_NEAR(player->matrix->pos.z, 30.0f, 1e-4f); // moved to the arena point
    // With the arena point at (0, -20, 30) the player may go 32 to either side, 31 up (-20 + 31 =
    // 11) and 33 down (-20 - 33 = -53), while z stays at 30.
    struct {
        TvV3d at, held;
    } cases[] = {
        {{10.0f, -15.0f, 35.0f}, {10.0f, -15.0f, 30.0f}}, // off the plane
        {{40.0f, -20.0f, 30.0f}, {32.0f, -20.0f, 30.0f}}, // past the side
        {{-40.0f, 20.0f, 30.0f}, {-32.0f, 11.0f, 30.0f}}, // past the top
        {{0.0f, -60.0f, 30.0f}, {0.0f, -53.0f, 30.0f}},   // past the bottom
    };
    for (const auto& c : cases) {
        player->matrix->pos = c.at;
        Step(mum);
        EXPECT_NEAR(player->matrix->pos.x, c.held.x, 1e-3f);
        EXPECT_NEAR(player->matrix->pos.y, c.held.y, 1e-3f);
        EXPECT_NEAR(player->matrix->pos.z, c.held.z, 1e-3f);
    }
}

// A limit belongs to the texture before it: 4.0 still gives 0 and 4.01 gives 1. The last texture,
// 7, holds for any later time, so a long death does not run past the end.
TEST_F(SilentMumTest, DeathTextureThresholds) {
    const struct {
        float t;
        int32_t index;
    } rows[] = {{0.0f, 0}, {4.0f, 0}, {4.01f, 1}, {5.6f, 2}, {7.6f, 3}, {9.1f, 4},
                {9.3f, 5}, {9.6f, 6}, {9.8f, 7}, {100.0f, 7}};
    for (const auto& r : rows)
        EXPECT_EQ(MV2SilentMumDeathTextureAt(r.t), r.index) << r.t;
}

TEST_F(SilentMumTest, SwallowingTheSuckObjectStartsTheDeath) {
    MV2Object* mum = Mum();
    // At 100 units the player is outside the 40 at which the arena is entered, so the boss does
    // not start its phases by itself.
    MV2Object* player = Player({0.0f, -20.0f, 100.0f});
    Step(mum); // the arena set-up finds the tip
    MV2SilentMumState* s = MV2GetSilentMumState();
    MV2Object* bait = Create(42, {0.0f, -15.0f, 60.0f});
    // Message 33 hands the boss the object to suck in; phase, timer and strength are then set by
    // hand to begin in the middle of the suck.
    MV2ObjectSendMessage(mum, 33, 0, reinterpret_cast<intptr_t>(bait));
    s->phase = kMV2MumSuck;
    s->phaseTimer = 10.0f;
    s->suckStrength = 1.0f;
    s->suckRate = 2.0f;
    Step(mum);
    EXPECT_EQ(s->phase, kMV2MumSuck); // too far: pulled
    // The tip is read after the step, as the puppet may have moved, and the bait is put 1.5 from
    // it, inside the swallowing distance of 2.
    TvV3d tip;
    ASSERT_TRUE(MV2PuppetBossNodePosition(mum, "t3 - tip null", &tip));
    bait->matrix->pos = TvV3dAdd(tip, {0.0f, 0.0f, 1.5f}); // within 2 of the tip
    // Kept because swallowing destroys the bait, and its record may not be read after that.
    const MV2ObjectHandle baitHandle = bait->handle;
    Step(mum);
    EXPECT_EQ(s->phase, kMV2MumDying);
    EXPECT_FALSE(MV2ObjectHandleAlive(baitHandle));
    const float energy = mum->energy;
    // Twenty steps of 500 ms make 10 s, enough to carry deathTime past 9.
    for (int i = 0; i < 20; ++i)
        Step(mum, 500);
    EXPECT_GT(s->deathTime, 9.0f);
    EXPECT_EQ(s->deathTexture, MV2SilentMumDeathTextureAt(s->deathTime));
    EXPECT_FLOAT_EQ(mum->energy, energy); // the boss never loses energy
    (void)player;
}

TEST_F(SilentMumTest, StruckPartHurtsTheStrikerNotTheBoss) {
    MV2Object* mum = Mum();
    MV2Object* striker = MakeSub(1, {5.0f, 0.0f, 0.0f});
    MV2GetObjectType(1)->words[7] |= kMV2TypeCanDie;
    const float before = striker->energy, energy = mum->energy;
    // The part hit names its striker, and the handler of message 63 takes 6 energy from that
    // object while the boss keeps its own.
    MV2PuppetPartHit hit{1, 0.2f, striker};
    MV2ObjectSendMessage(mum, 63, 0, reinterpret_cast<intptr_t>(&hit));
    EXPECT_FLOAT_EQ(striker->energy, before - 6.0f);
    EXPECT_FLOAT_EQ(mum->energy, energy);
    // The boss answers 1 to message 76 and so deals with it itself, losing nothing whatever amount
    // is sent.
    EXPECT_EQ(MV2ObjectSendMessage(mum, 76, 999000, 1), 1);
    EXPECT_FLOAT_EQ(mum->energy, energy);
    // Its own spores and the bait pass through it.
    MV2Object* spore = Create(353, {3.0f, 0.0f, 0.0f});
    EXPECT_EQ(MV2ObjectSendMessage(mum, 14, 0, reinterpret_cast<intptr_t>(spore)), 0);
}

// ---- Drain beam ----

TEST_F(SilentMumTest, DrainTakesFiveAndGivesTheOwnerFiveUpToAHundred) {
    BodyType(339, sizeof(MV2DrainBeam), 0.2f);
    MV2Object* owner = Create(42, {0.0f, 0.0f, 0.0f});
    MV2Object* target = MakeSub(1, {0.0f, 0.0f, 4.0f});
    MV2GetObjectType(1)->words[7] |= kMV2TypeCanDie;
    target->energy = 50.0f;
    // At 97 the first gift of 5 would make 102, so the final 100 shows the upper limit at work.
    owner->energy = 97.0f;
    MV2Object* beam = Create(339, {0.0f, 0.0f, 0.0f});
    ASSERT_NE(beam, nullptr);
    // Target and owner are both set before the first step; the beam needs one to drain and the
    // other to feed.
    MV2ObjectSendMessage(beam, 33, 0, reinterpret_cast<intptr_t>(target));
    MV2ObjectSendMessage(beam, 15, 0, reinterpret_cast<intptr_t>(owner));
    auto* d = static_cast<MV2DrainBeam*>(beam->privateData);
    std::vector<uint32_t> drains;
    float last = target->energy;
    for (int i = 0; i < 120; ++i) {
        Step(beam, 20);
        // A drop in the target's energy is the sign of a drain. Each must be exactly 5, so two
        // drains within one step would fail here.
        if (target->energy < last) {
            EXPECT_FLOAT_EQ(last - target->energy, 5.0f);
            drains.push_back(gMV2FrameTimer.frameClock);
            last = target->energy;
        }
    }
    EXPECT_TRUE(d->grown);
    ASSERT_GE(drains.size(), 3u);
    for (size_t i = 1; i < drains.size(); ++i) {
        EXPECT_GE(drains[i] - drains[i - 1], 372u);
        // A drain is noticed at the end of a 20 ms step, so the gap may exceed the 373 ms period
        // by up to one step.
        EXPECT_LE(drains[i] - drains[i - 1], 373u + 20u);
    }
    EXPECT_FLOAT_EQ(owner->energy, 100.0f);
    // A target too far ends the beam.
    target->matrix->pos.z = 25.0f;
    const MV2ObjectHandle beamHandle = beam->handle;
    Step(beam);
    EXPECT_FALSE(MV2ObjectHandleAlive(beamHandle));
}

// ---- Key tables ----

TEST_F(SilentMumTest, PodNextKeyTable) {
    MV2Pod d{};
    for (int32_t k = 0; k < 11; ++k) {
        // A fresh pod for each key, because a call can change the pod. With no request set, the
        // function must simply follow the table.
        d = MV2Pod{};
        EXPECT_EQ(MV2PodNextKey(nullptr, &d, k), kMV2PodNextKey[k]) << k;
    }
    // The table holds closed loops: 0 and 1 while shut, 2 and 3 leading to the open pulse of 4 and
    // 5, 6 and 7 closing back to 0. Key 8 leads to 9, which repeats itself as the hurt pose until
    // a reopen request sends it through 10 to 0.
    const int32_t expected[11] = {1, 0, 3, 4, 5, 4, 7, 0, 9, 9, 0};
    for (int32_t k = 0; k < 11; ++k)
        EXPECT_EQ(kMV2PodNextKey[k], expected[k]);
    // Requests: open from closed, close from the open pulse, hurt pose, reopen.
    d = MV2Pod{};
    // From here one pod is carried through all the requests, so each call starts from what the
    // last one left. A request acts at the end of its loop alone: key 1 to open, 5 to close, 7 for
    // the hurt pose, 9 to reopen.
    d.openRequest = 1;
    EXPECT_EQ(MV2PodNextKey(nullptr, &d, 1), 2);
    EXPECT_TRUE(d.open);
    d.closeRequest = 1;
    EXPECT_EQ(MV2PodNextKey(nullptr, &d, 5), 6);
    d.closeAfterHurt = 1;
    EXPECT_EQ(MV2PodNextKey(nullptr, &d, 7), 8);
    EXPECT_FALSE(d.open);
    d.reopenRequest = 1;
    EXPECT_EQ(MV2PodNextKey(nullptr, &d, 9), 10);
}

TEST_F(SilentMumTest, EggKeyTable) {
    struct {
        int32_t finished, state, next, stateAfter;
    } rows[] = {
        {0, 1, 1, 1}, {2, 1, 3, 1},
        {3, 1, -1, 0}, // opened: holds open
        {3, 3, 4, 3},  // asked to close: on to closing
        {4, 3, 5, 3},  {6, 3, 7, 3},
        {7, 3, -1, 2}, // closed: holds
        {7, 1, 0, 1},  // asked to open: round again
    };
    for (const auto& r : rows) {
        int32_t state = r.state;
        EXPECT_EQ(MV2EggNextKey(r.finished, &state), r.next) << r.finished;
        EXPECT_EQ(state, r.stateAfter);
    }
}

// The phase climbs to 1 at 32768 and comes down again after it. In the last case 0xFFFFFFFF + 1 is
// 0 in 32 bits, so the pulse starts again from 0 when the clock overflows.
TEST_F(SilentMumTest, EggPulseWrapsInUnsignedArithmetic) {
    EXPECT_FLOAT_EQ(MV2EggPulse(0, 16, 0), 0.0f);
    EXPECT_FLOAT_EQ(MV2EggPulse(0, 16, 2048), 1.0f);   // 32768
    EXPECT_FLOAT_EQ(MV2EggPulse(0, 16, 3072), 0.5f);   // 49152 folds to 2 - 1.5
    EXPECT_FLOAT_EQ(MV2EggPulse(0xFFFFFFFFu, 16, 1), 0.0f); // wraps to 0
}

// ---- Spores ----

TEST_F(SilentMumTest, LargeSporeSplitsAtHalfEnergyUnlessFlagged) {
    // The full energy is set to 40, which puts the split at 20: 25 must leave the spore whole and
    // exactly 20 must split it.
    MV2SetTypeFloat(MV2GetObjectType(353), 1, 40.0f);
    MV2Object* player = Player({0.0f, 0.0f, 10.0f});
    // Small spores are counted before and after, so the check is on the two that were added and
    // not on what else is in the world.
    int32_t before = 0;
    for (MV2Object* o = MV2FirstActiveObject(); o; o = MV2NextActiveObject(o))
        before += MV2TypeOf(o) == 354;
    MV2Object* spore = Create(353, {0.0f, 0.0f, 0.0f});
    spore->energy = 25.0f; // above half
    MV2ObjectSendMessage(spore, 65, 0, 0);
    EXPECT_GT(spore->energy, 0.0f);
    spore->energy = 20.0f; // half
    MV2ObjectSendMessage(spore, 65, 0, 0);
    // The split leaves the large spore at -1 energy; it is not destroyed inside the message, so it
    // can still be read here.
    EXPECT_FLOAT_EQ(spore->energy, -1.0f);
    int32_t smalls = 0;
    for (MV2Object* o = MV2FirstActiveObject(); o; o = MV2NextActiveObject(o))
        if (MV2TypeOf(o) == 354) {
            ++smalls;
            // Message 34 returns the target as an integer. Both halves must already be after the
            // player.
            EXPECT_EQ(reinterpret_cast<MV2Object*>(MV2ObjectSendMessage(o, 34, 0, 0)), player);
        }
    EXPECT_EQ(smalls - before, 2);
    // One released by a pod (message 63) only changes its target.
    MV2Object* flagged = Create(353, {5.0f, 0.0f, 0.0f});
    // The flag set by message 63 wins over the energy: 5 of 40 is far below half, yet the spore
    // neither splits nor loses energy.
    MV2ObjectSendMessage(flagged, 63, 0, 0);
    flagged->energy = 5.0f;
    auto* d = static_cast<MV2LargeSpore*>(flagged->privateData);
    d->nextEscorts = int32_t(gMV2FrameTimer.frameClock) + 100000; // no escorts
    MV2ObjectSendMessage(flagged, 65, 0, 0);
    EXPECT_FLOAT_EQ(flagged->energy, 5.0f);
    EXPECT_EQ(MV2GetObjectRef(&d->target), player);
}

TEST_F(SilentMumTest, EscortsAreSixAndKeepTheSporeAlive) {
    MV2Object* player = Player({0.0f, 0.0f, 10.0f});
    MV2Object* spore = Create(353, {0.0f, 0.0f, 0.0f});
    MV2ObjectSendMessage(spore, 33, 0, reinterpret_cast<intptr_t>(player));
    auto* d = static_cast<MV2LargeSpore*>(spore->privateData);
    // Due now, so the next step releases the escorts.
    d->nextEscorts = int32_t(gMV2FrameTimer.frameClock);
    const float energy = spore->energy;
    Step(spore);
    EXPECT_EQ(d->escortCount, 6);
    // While it has escorts the spore's energy is raised beyond any normal damage; the old value
    // comes back when the last one is gone.
    EXPECT_GT(spore->energy, 1.0e7f);
    Step(spore);
    EXPECT_EQ(d->escortCount, 6); // never more
    // The first entry is destroyed six times over, which works because the spore closes the gap in
    // its list each time an escort goes.
    for (int i = 0; i < 6; ++i)
        MV2ObjectSendMessage(MV2GetObjectRef(&d->escorts[0]), 4, 0, 0);
    EXPECT_EQ(d->escortCount, 0);
    EXPECT_FLOAT_EQ(spore->energy, energy);
}

} // namespace

namespace {

class SporeMotionTest : public SilentMumTest {};

// A spore that has turned to its target while still drifting away from it fast drives out of
// the drift and comes back; braking along its heading would only push it further away.
TEST_F(SporeMotionTest, ASporeDriftingAwayFromItsTargetComesBack) {
    for (int32_t type : {353, 354}) {
        SCOPED_TRACE(type);
        // A spore whose thrust tells at once: its drift outlasts the water's drag.
        MV2SetTypeFloat(BodyType(type, type == 353 ? sizeof(MV2LargeSpore) : sizeof(MV2SmallSpore), 0.5f), 3, 4.0f);
        MV2Object* player = Player({0.0f, 0.0f, 10.0f});
        MV2Object* spore = Create(type, {0.0f, 0.0f, 0.0f});
        ASSERT_NE(spore, nullptr);
        MV2ObjectSendMessage(spore, 33, 0, reinterpret_cast<intptr_t>(player));
        // Pushes the escorts 1000 s ahead, far past the 60 frames, so they cannot disturb the
        // motion. Small spores have no such field, hence the check on the type.
        if (type == 353) static_cast<MV2LargeSpore*>(spore->privateData)->nextEscorts = int32_t(gMV2FrameTimer.frameClock) + 1000000;
        spore->body->velocity = {0.0f, 0.0f, -0.3f}; // heading +z, at the target; moving -z
        for (int i = 0; i < 60; ++i) Frame(spore);
        EXPECT_GT(spore->body->velocity.z, 0.0f) << "on its way back";
        EXPECT_GT(spore->matrix->pos.z, -6.0f) << "the drift ended near where it began";
        // Both go before the next type is tried, so that it starts with one player and one spore.
        MV2ObjectSendMessage(spore, 4, 0, 0);
        MV2ObjectSendMessage(player, 4, 0, 0);
    }
}

// An escort's charge ends at its target: touched once in the charge (5) and once after it (2),
// it goes back to its owner instead of staying on a target too big to come within a unit of; and
// as it strays from where it was made it keeps its own radius for what it meets.
TEST_F(SporeMotionTest, AnEscortsChargeEndsAtItsTargetAndItKeepsItsSize) {
    MV2Object* player = Player({0.0f, 0.0f, 10.0f});
    player->energy = 100.0f;
    MV2Object* spore = Create(353, {0.0f, 0.0f, 0.0f});
    MV2ObjectSendMessage(spore, 33, 0, reinterpret_cast<intptr_t>(player));
    auto* d = static_cast<MV2LargeSpore*>(spore->privateData);
    d->nextEscorts = int32_t(gMV2FrameTimer.frameClock);
    Step(spore);
    ASSERT_EQ(d->escortCount, 6);
    MV2Object* escort = MV2GetObjectRef(&d->escorts[0]);
    auto* e = static_cast<MV2SporeEscort*>(escort->privateData);
    // Noted before the charge, to compare once the escort has been moved 20 units away.
    const float radius = escort->radius;
    // Message 24 with 1 starts the charge, state 5. The first touch costs 5 and leads to state 6,
    // the second costs 2 and leads to 3, so 100 goes to 95 and then 93.
    MV2ObjectSendMessage(escort, 24, 1, 0);
    ASSERT_EQ(e->state, 5) << "charging";
    MV2ObjectSendMessage(escort, 14, 0, reinterpret_cast<intptr_t>(player));
    EXPECT_FLOAT_EQ(player->energy, 95.0f);
    EXPECT_EQ(e->state, 6);
    MV2ObjectSendMessage(escort, 14, 0, reinterpret_cast<intptr_t>(player));
    EXPECT_FLOAT_EQ(player->energy, 93.0f);
    EXPECT_EQ(e->state, 3) << "back to its owner";
    escort->matrix->pos = {0.0f, 0.0f, 20.0f};
    Step(escort);
    EXPECT_FLOAT_EQ(escort->radius, radius) << "twenty units from where it was made";
}

} // namespace

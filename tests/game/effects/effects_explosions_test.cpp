// Explosions: damage bands, the damage-0 path, pools, the light fade and drawing.
#include <cmath>

#include "engine/world/light.h"
#include "tests/game/effects/effects_fixture.h"

namespace {

// Checks explosions from the damage formula through to the draw calls. The fixture starts the
// explosion, scorch and bubble systems over the shared effects fixture. Each fixture test then
// creates explosions directly, steps the update or draw by hand, and reads the result from the
// list of active explosions, the victims' energy or the recorded draw calls. The list gives the
// newest explosion first, so a test has to fetch it again after each create. Frame time, game type
// and the missing-texture list are shared state that tests set before the call that reads them.
class ExplosionTest : public EffectsTest {
protected:
    void SetUp() override {
        EffectsTest::SetUp();
        ASSERT_EQ(MV2InitialiseExplosions(), 1);
        ASSERT_EQ(MV2InitialiseScorches(), 1);
        ASSERT_EQ(MV2InitialiseBubbles(), 1);
        ModelType(kMV2CarrierType, 0.01f);
    }
    // The base fixture was set up first and so goes last. Explosions may already have been shut
    // down by the test, or have failed to start, so their shutdown has to bear both.
    void TearDown() override {
        MV2ResetScorches();
        MV2ShutdownScorches();
        MV2ShutdownBubbles();
        MV2ShutdownExplosions();
        EffectsTest::TearDown();
    }
    // Walks the active list, so the result is the number of explosions still running and not the
    // size of the pool.
    static int32_t Active() {
        int32_t n = 0;
        for (MV2Explosion* e = MV2FirstExplosion(); e; e = MV2NextExplosion(e))
            n++;
        return n;
    }
};

} // namespace

TEST(ExplosionDamage, FullWithinHalfTheSizeThenLinearToTheSize) {
    const struct {
        float distance, centre;
        bool multiplayer;
        float expected;
    } cases[] = {
        {1.0f, 0, false, 10.0f},  // 0.5 from the surface: within half the size
        {1.49f, 0, false, 10.0f}, // just inside half the size
        {2.0f, 0, false, 5.0f},   // 1.5: half way from 1 to 2
        {2.5f, 0, false, 0.0f},   // at the size: none
        {9.0f, 0, false, 0.0f},
        {0, 1.25f, true, 5.0f},   // (2.5 - 1.25) x 10 / 2.5
        {0, 3.0f, true, -2.0f},   // negative: the caller applies nothing
    };
    // The fixed arguments are radius 0.5, size 2 and damage 10. Single player takes the radius off
    // the distance; multiplayer ignores the distance and falls linearly from the centre to size
    // plus radius, 2.5.
    for (const auto& c : cases)
        EXPECT_NEAR(MV2ExplosionDamageAmount(c.distance, c.centre, 0.5f, 2.0f, 10.0f, c.multiplayer),
                    c.expected, 1e-5f)
            << c.distance << " " << c.centre;
}

TEST_F(ExplosionTest, DamageZeroSkipsTheQueryAndTheScorch) {
    MV2ObjectType* target = ModelType(2, 0.5f);
    target->words[7] |= kMV2TypeCanDie;
    MV2Object* victim = Make(2, Rel(0, -4, 10));
    ASSERT_NE(victim, nullptr);
    const TvV3d c = Rel(0, -4.7f, 10);
    const float at[3] = {c.x, c.y, c.z};
    MV2CreateExplosion(at, 1.0f, 0.0f, nullptr, 3, 0);
    EXPECT_EQ(victim->energy, 100.0f);
    EXPECT_EQ(MV2FirstScorch(), nullptr);
    MV2CreateExplosion(at, 1.0f, 5.0f, nullptr, 3, 0);
    // The centre is 0.7 below the victim, or 0.2 from its surface with radius 0.5. That is within
    // half of size 1, so the whole 5 is taken.
    EXPECT_NEAR(victim->energy, 95.0f, 1e-4f);
    ASSERT_NE(MV2FirstScorch(), nullptr);
    EXPECT_FLOAT_EQ(MV2FirstScorch()->size, 0.5f); // min(size, 0.5)
}

TEST_F(ExplosionTest, SizeZeroWithDebrisHasOnePieceAndNoFlames) {
    const TvV3d c = Rel(0, 0, 10);
    const float at[3] = {c.x, c.y, c.z};
    MV2CreateExplosion(at, 0.0f, 0.0f, nullptr, 12, 16 | 0x80 | 0x20);
    MV2Explosion* e = MV2FirstExplosion();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->flameCount, 0);
    EXPECT_EQ(e->debrisCount, 1);
    EXPECT_EQ(e->kind, 0u); // kinds of 10 and more are kind 0
    EXPECT_EQ(e->ringActive, 0u);
    MV2CreateExplosion(at, 2.0f, 0.0f, nullptr, 4, 16 | 1);
    e = MV2FirstExplosion();
    EXPECT_EQ(e->debrisCount, 10);
    EXPECT_GE(e->flameCount, 4);
    EXPECT_LE(e->flameCount, 8);
    EXPECT_EQ(e->ringActive, 1u);
    // Five times the size here; under game type 3 below, the same size 2 gives a radius of just 2.
    EXPECT_FLOAT_EQ(e->blastRadius, 10.0f);
    gMV2GameType = 3;
    MV2CreateExplosion(at, 2.0f, 0.0f, nullptr, 4, 0);
    EXPECT_FLOAT_EQ(MV2FirstExplosion()->blastRadius, 2.0f);
}

TEST_F(ExplosionTest, TheEleventhReplacesTheOldest) {
    for (int32_t i = 0; i < kMV2Explosions; i++) {
        const TvV3d c = Rel(float(i) * 0.1f, 0, 10);
        const float at[3] = {c.x, c.y, c.z};
        MV2CreateExplosion(at, 1.0f, 0.0f, nullptr, 0, 0);
        // Moves time on between creates, so that one explosion is clearly the oldest.
        NextFrame();
    }
    EXPECT_EQ(Active(), kMV2Explosions);
    const TvV3d c = Rel(5, 0, 10);
    const float at[3] = {c.x, c.y, c.z};
    MV2CreateExplosion(at, 1.0f, 0.0f, nullptr, 0, 0);
    EXPECT_EQ(Active(), kMV2Explosions);
    // The oldest (born first, at x + 0) now stands at the new centre.
    int32_t atNew = 0, atFirst = 0;
    for (MV2Explosion* e = MV2FirstExplosion(); e; e = MV2NextExplosion(e)) {
        // Exact comparison works because both sides come from the same Rel sum, and no earlier x
        // offset (0 to 0.9) equals 5.
        atNew += e->centre.x == c.x ? 1 : 0;
        atFirst += e->centre.x == Rel(0, 0, 0).x ? 1 : 0;
    }
    EXPECT_EQ(atNew, 1);
    EXPECT_EQ(atFirst, 0);
}

TEST_F(ExplosionTest, TheLightFadesAsTheCosineOverOneSecond) {
    const TvV3d c = Rel(0, 0, 10);
    const float at[3] = {c.x, c.y, c.z};
    MV2CreateExplosion(at, 1.0f, 0.0f, nullptr, 2, 4);
    MV2Explosion* e = MV2FirstExplosion();
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->light, nullptr);
    EXPECT_EQ(TpLightGetWorld(e->light), MV2World);
    EXPECT_FLOAT_EQ(e->light->radius, 5.0f);
    gMV2FrameTimer.ticks = 15.0f; // half a second
    MV2UpdateExplosions();
    const float k = std::cos(0.5f * 1.5707964f);
    // Half way through, the colour is the mean of its two end values, scaled by cos(45 degrees):
    // red is 0.707 x 77.5 / 255, about 0.215.
    EXPECT_NEAR(e->light->red, k * (0.5f * 131 + 0.5f * 24) / 255.0f, 1e-4f);
    EXPECT_NEAR(e->light->blue, k * (0.5f * 253 + 0.5f * 137) / 255.0f, 1e-4f);
    // Another 15 ticks complete the second. The light leaves the world, but the pointer to it can
    // still be read.
    MV2UpdateExplosions();
    EXPECT_EQ(TpLightGetWorld(e->light), nullptr);
    EXPECT_EQ(Active(), 0); // flames done, no ring, no streaks, light off
}

TEST_F(ExplosionTest, FlamesDrawTwoFramesAndAMissingFrameDrawsNothing) {
    // Textures are read at the start, so the system must be restarted after the missing name is
    // set.
    MV2ShutdownExplosions();
    textures_.missing = {"*|explo3c"};
    ASSERT_EQ(MV2InitialiseExplosions(), 1);
    EXPECT_EQ(MV2ExplosionFrameCount(), 7); // the count of kind 9
    EXPECT_EQ(MV2ExplosionRingCount(), 3);
    const TvV3d c = Rel(0, 0, 10);
    const float at[3] = {c.x, c.y, c.z};
    MV2CreateExplosion(at, 1.0f, 0.0f, nullptr, 3, 0);
    MV2Explosion* e = MV2FirstExplosion();
    for (int32_t i = 0; i < e->flameCount; i++)
        e->flames[i].progress = 1.5f / 7.0f; // frame 1 blended with frame 2 (missing)
    MV2DrawExplosions(nullptr);
    // Progress times 7 frames gives 1.5, so frames 1 and 2 are due and one call per flame remains.
    // At 0.5 below, frames 0 and 1 both exist and each flame makes two.
    EXPECT_EQ(int32_t(recorder_.calls.size()), e->flameCount); // only frame 1 of each
    recorder_.calls.clear();
    for (int32_t i = 0; i < e->flameCount; i++)
        e->flames[i].progress = 0.5f / 7.0f;
    MV2DrawExplosions(nullptr);
    EXPECT_EQ(int32_t(recorder_.calls.size()), 2 * e->flameCount);
    textures_.missing.clear();
}

TEST_F(ExplosionTest, FewerThanTwoRingFramesFailTheStart) {
    MV2ShutdownExplosions();
    textures_.missing = {"*|eringb"};
    // A missing flame frame is tolerated, as the test above shows, but too few ring frames make
    // the whole start return 0.
    EXPECT_EQ(MV2InitialiseExplosions(), 0);
    textures_.missing.clear();
}

namespace {
// Sets off an explosion elsewhere the first time it is hurt, as a mine or a barrel does.
struct ChainState {
    // Counts the damage messages received by all objects with this handler, not the explosions set
    // off.
    int32_t nested = 0;
    TvV3d far = {};
};
ChainState g_chain;
intptr_t ChainHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    // The count goes up before the nested explosion is made, so a hit arriving during that call
    // cannot start another.
    if (message == 76 && g_chain.nested++ == 0) {
        const float at[3] = {g_chain.far.x, g_chain.far.y, g_chain.far.z};
        MV2CreateExplosion(at, 1.0f, 50.0f, nullptr, 3, 0);
    }
    return MV2ObjectDefaultHandler(object, message, p1, p2);
}
} // namespace

TEST_F(ExplosionTest, AnExplosionSetOffByItsDamageLeavesTheOuterQueryWhole) {
    constexpr int32_t kChain = 2, kOwner = 3;
    HandledType(kChain, ChainHandler)->words[7] |= kMV2TypeCanDie;
    ModelType(kOwner, 0.5f);
    MV2Object* owner = Make(kOwner, Rel(0, -4, 25));
    MV2Object* left = Make(kChain, Rel(-1, -4, 10));
    MV2Object* right = Make(kChain, Rel(1, -4, 10));
    ASSERT_TRUE(owner && left && right);
    // The nested explosion has size 1 and stands over 10 away from both victims, so it adds no
    // hits of its own to the count.
    g_chain = {0, Rel(6, -4, 20)};
    const TvV3d c = Rel(0, -4, 10);
    const float at[3] = {c.x, c.y, c.z};
    // The nested explosion runs its own query, with no owner, while this one is still going
    // through its victims. Both stand 1 from the centre, within half of size 3, and so are due the
    // same damage.
    MV2CreateExplosion(at, 3.0f, 10.0f, owner, 3, 0);
    // Both stand alike to the outer explosion: the second is hurt by it, with its owner
    // credited, as the first was.
    EXPECT_EQ(g_chain.nested, 2);
    // Without this, the equality below would also hold if neither had been hurt.
    EXPECT_LT(left->energy, 100.0f);
    EXPECT_FLOAT_EQ(left->energy, right->energy);
}

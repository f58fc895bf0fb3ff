// Crawling spider: the 31-key table built once per geometry (also when type 396 comes first and
// the level is reloaded), the key rule, the link chain, the bite only in the somersault, the
// pull parameter, and type 396's leash and plane, which need a player.
#include "game/missions/spider.h"

#include <cmath>
#include <limits>

#include "engine/world/anim.h"
#include "engine/world/clump.h"
#include "game/missions/leveldevices.h"
#include "tests/game/missions/levelobject_fixture.h"

namespace {

class SpiderTest : public LevelObjectTest {
protected:
    void SetUp() override {
        LevelObjectTest::SetUp();
        MV2RegisterLevelDeviceHandlers();
        MV2ObjectType* type = LevelType(kMV2SpiderType, sizeof(MV2SpiderData), {}, 0.5f, true);
        TpClumpDestroy(type->model);
        // Targets are numbered from 0, so 24 is the last of 25; key 30, {8, 24}, needs it.
        type->model = MakeSphereClump(0.5f, 25); // the key table morphs up to target 24
        // Type 396 has no model of its own: it shows type 104's.
        MV2ObjectType* pinned =
            LevelType(kMV2PinnedSpiderType, sizeof(MV2SpiderData), {}, 0.5f, true);
        TpClumpDestroy(pinned->model);
        pinned->model = nullptr;
        LevelType(1, 0, {}, 1.0f, true);
    }
    MV2Object* Spider(int32_t type, TvV3d at = {0, 200, 0}) {
        MV2Object* s = Make(type, at);
        EXPECT_NE(s, nullptr);
        // The words belong to the type, so clearing bits 28 and 29 here affects every spider of
        // that type, not just this one.
        if (s) s->type->words[31] &= ~(3u << 28); // no gravity or motion of the default update
        return s;
    }
    static MV2SpiderData* Data(MV2Object* s) { return static_cast<MV2SpiderData*>(s->privateData); }
    // Goes through type 104's model rather than a living spider, so it still works after
    // MV2DestroyAllObjects and shows whether both types share one geometry.
    static TpGeometry* Geometry() {
        return TpAtomicGetGeometry(MV2FindRootAtomic(MV2GetObjectType(kMV2SpiderType)->model));
    }
    static void SetState(MV2SpiderData* d, uint32_t state) {
        // The state takes eight bits from bit 2 up, and the other flags are kept: state 4 is
        // stored as 4 << 2 = 16.
        d->flags = (d->flags & ~(0xFFu << 2)) | (state << 2);
    }
};

} // namespace

TEST_F(SpiderTest, KeyTableOf31Keys) {
    Spider(kMV2SpiderType);
    // Start and end morph target of each key, in table order. Keys may run backwards, as key 5
    // does from 5 to 4, and a pair may occur twice: {5, 6} is both key 4 and key 25. The key
    // numbers in KeyRule index this list.
    const uint16_t targets[kMV2MissionSpiderKeys][2] = {
        {0, 1},   {1, 2},   {3, 4},   {4, 5},   {5, 6},   {5, 4},   {4, 3},   {8, 9},
        {9, 10},  {10, 11}, {11, 12}, {12, 13}, {14, 15}, {15, 16}, {16, 17}, {17, 18},
        {18, 19}, {19, 20}, {20, 21}, {21, 22}, {22, 23}, {3, 2},   {7, 6},   {8, 2},
        {13, 3},  {5, 6},   {7, 5},   {3, 8},   {3, 0},   {13, 0},  {8, 24}};
    TpGeometry* g = Geometry();
    for (int32_t k = 0; k < kMV2MissionSpiderKeys; k++) {
        const TpAnimKey* key = TpAnimSequenceGeometryGetKey(g, k);
        ASSERT_NE(key, nullptr) << k;
        EXPECT_EQ(key->startMorphTarget, targets[k][0]) << k;
        EXPECT_EQ(key->endMorphTarget, targets[k][1]) << k;
        EXPECT_FLOAT_EQ(key->duration, 1.0f) << k;
    }
    // One past the last key gives null, so the table holds exactly 31.
    EXPECT_EQ(TpAnimSequenceGeometryGetKey(g, kMV2MissionSpiderKeys), nullptr);
    EXPECT_EQ(TpAnimSequenceGeometryGetCallBack(g), MV2CrawlingSpiderKeyCallBack);
}

TEST_F(SpiderTest, TableBuiltOnceWhenThePinnedTypeComesFirstAndAfterAReload) {
    MV2Object* pinned = Spider(kMV2PinnedSpiderType);
    ASSERT_NE(pinned, nullptr);
    TpAtomic* root = MV2FindRootAtomic(pinned->clump);
    EXPECT_EQ(TpAtomicGetGeometry(root), Geometry()); // the shared model's geometry
    // The address of key 0 stands for the whole table: if a later spider built the table anew, the
    // comparisons below would be expected to see another address.
    const TpAnimKey* keys = TpAnimSequenceGeometryGetKey(Geometry(), 0);
    // A new spider starts on key 7, the key that KeyRule shows being reached again from key 11.
    EXPECT_EQ(TpAnimSequenceAtomicGetCurrentKeyIndex(root), 7);
    Spider(kMV2SpiderType);
    EXPECT_EQ(TpAnimSequenceGeometryGetKey(Geometry(), 0), keys); // not built again
    EXPECT_EQ(TpAnimSequenceAtomicGetCurrentKeyIndex(root), 7);   // the living spider's key holds
    // This removes the spiders but not the types' models, so the geometry and its key table
    // survive and the next spider must find them ready.
    MV2DestroyAllObjects(); // the level is reloaded
    MV2Object* again = Spider(kMV2SpiderType);
    EXPECT_EQ(TpAnimSequenceGeometryGetKey(Geometry(), 0), keys);
    EXPECT_EQ(TpAnimSequenceAtomicGetCurrentKeyIndex(MV2FindRootAtomic(again->clump)), 7);
}

TEST_F(SpiderTest, KeyRule) {
    MV2Object* s = Spider(kMV2SpiderType);
    TpAtomic* root = MV2FindRootAtomic(s->clump);
    // Each call passes 1.5 against a key duration of 1.0, so a key that flows into the next hands
    // on 0.5. A result of 0.0 drops the surplus: keys 21, 22, 24 and 29 then stay where they are,
    // while 20 goes to 30 and 30 to 7.
    struct Case {
        int32_t key;
        int32_t next;
        float left; // of 1.5 at the end of a key of 1.0
        int32_t state; // -1 unchanged
    } cases[] = {
        {0, 1, 0.5f, -1},  {1, 0, 0.5f, -1},  {2, 3, 0.5f, -1}, {3, 4, 0.5f, -1}, // no player
        {4, 22, 0.5f, 4},  {5, 6, 0.5f, -1},  {6, 28, 0.5f, 2}, {7, 8, 0.5f, -1},
        {10, 11, 0.5f, -1}, {11, 7, 0.5f, -1}, {12, 13, 0.5f, -1}, {18, 19, 0.5f, -1},
        {20, 30, 0.0f, -1}, {21, 21, 0.0f, -1}, {22, 22, 0.0f, -1}, {23, 7, 0.5f, -1},
        {24, 24, 0.0f, -1}, {28, 0, 0.5f, -1}, {29, 29, 0.0f, -1}, {30, 7, 0.0f, 1},
    };
    for (const Case& c : cases) {
        // Set again for each case, because keys 4, 6 and 30 change the state and the next case
        // would otherwise start from the wrong one.
        SetState(Data(s), kMV2SpiderDropping);
        TpAnimSequenceAtomicSetCurrentKey(root, c.key);
        EXPECT_FLOAT_EQ(MV2CrawlingSpiderKeyCallBack(root, 1.5f), c.left) << c.key;
        EXPECT_EQ(TpAnimSequenceAtomicGetCurrentKeyIndex(root), c.next) << c.key;
        EXPECT_EQ(MV2SpiderStateOf(Data(s)),
                  c.state < 0 ? uint32_t(kMV2SpiderDropping) : uint32_t(c.state))
            << c.key;
    }
    // This atomic shares the geometry and its table but was never given a current key, so the
    // callback has to choose one by itself.
    TpAtomic* bare = TpAtomicCreate();
    TpAtomicSetGeometry(bare, Geometry(), 0);
    EXPECT_FLOAT_EQ(MV2CrawlingSpiderKeyCallBack(bare, 1.5f), 0.0f); // no key: key 0
    EXPECT_EQ(TpAnimSequenceAtomicGetCurrentKeyIndex(bare), 0);
    TpAtomicDestroy(bare);
}

TEST_F(SpiderTest, LinkChainStepsEitherWay) {
    TpGeometry* g = TpGeometryCreate(3, 1, 0);
    // Counting from 1 allows for the target the geometry already has, giving targets 0 to 7,
    // enough for the chain from 7 down to 5.
    for (int32_t i = 1; i < 8; i++)
        TpGeometryAddMorphTarget(g);
    ASSERT_NE(TpAnimSequenceGeometryCreateKeys(g, 6), nullptr);
    int32_t index = 0;
    // One key is written for each step between neighbouring targets, and index moves on by as
    // many: 3 to 6 gives {3, 4}, {4, 5}, {5, 6} and index 3.
    EXPECT_EQ(MV2GeometryAddLinkChain(g, &index, 3, 6), 1);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(MV2GeometryAddLinkChain(g, &index, 2, 2), 1); // no step, no key
    EXPECT_EQ(index, 3);
    // Downwards the pairs are reversed: 7 to 5 gives {7, 6} and {6, 5}, in slots 3 and 4.
    EXPECT_EQ(MV2GeometryAddLinkChain(g, &index, 7, 5), 1);
    EXPECT_EQ(index, 5);
    const uint16_t pairs[5][2] = {{3, 4}, {4, 5}, {5, 6}, {7, 6}, {6, 5}};
    for (int32_t k = 0; k < 5; k++) {
        EXPECT_EQ(TpAnimSequenceGeometryGetKey(g, k)->startMorphTarget, pairs[k][0]) << k;
        EXPECT_EQ(TpAnimSequenceGeometryGetKey(g, k)->endMorphTarget, pairs[k][1]) << k;
    }
    // Only slot 5 of the six is left while 0 to 3 takes three keys; the call still answers 1 and
    // counts index from 5 to 8.
    EXPECT_EQ(MV2GeometryAddLinkChain(g, &index, 0, 3), 1); // past the table: no stop
    EXPECT_EQ(index, 8);
    TpGeometryDestroy(g);
}

TEST_F(SpiderTest, BitesTenOnlyInTheSomersault) {
    MV2Object* s = Spider(kMV2SpiderType);
    MV2Object* craft = Make(1, {0, 201, 0});
    MV2SetPlayerObject(craft);
    MV2Object* other = Make(1, {1, 201, 0});
    // Both the state and the toucher must fit: the other craft is spared in the somersault, and
    // the player's craft is spared in the other states.
    struct Case {
        uint32_t state;
        MV2Object* who;
        float loss;
    } cases[] = {{kMV2SpiderSomersault, craft, 10.0f},
                 {kMV2SpiderSomersault, other, 0.0f},
                 {kMV2SpiderLeaping, craft, 0.0f},
                 {kMV2SpiderCrawling, craft, 0.0f}};
    for (const Case& c : cases) {
        // The bite ends the somersault and leaves the spider crawling, so the state has to be set
        // again before the next touch.
        SetState(Data(s), c.state);
        c.who->energy = 50.0f;
        // The touch is answered with 1 whether or not it bites; only the loss of energy tells the
        // cases apart.
        EXPECT_EQ(MV2ObjectSendMessage(s, 14, 1, reinterpret_cast<intptr_t>(c.who)), 1);
        EXPECT_FLOAT_EQ(50.0f - c.who->energy, c.loss) << c.state;
        if (c.loss > 0.0f) {
            EXPECT_EQ(MV2SpiderStateOf(Data(s)), uint32_t(kMV2SpiderCrawling));
            EXPECT_NE(Data(s)->flags & kMV2SpiderFlipped, 0u);
            EXPECT_FLOAT_EQ(s->matrix->up.y, 1.0f);
        }
    }
}

TEST_F(SpiderTest, PullParameterAndLandscapeAnswer) {
    MV2Object* s = Spider(kMV2SpiderType);
    EXPECT_FLOAT_EQ(Data(s)->pull, 0.1f);
    // Value sent and pull expected. The pull is the reciprocal: 2 gives 0.5 and 0.25 gives 4.
    // Zero, negative and NaN values are ignored, so the three middle rows keep the 0.5 of the
    // first; the order of the rows matters.
    const float values[][2] = {{2.0f, 0.5f},
                               {0.0f, 0.5f},
                               {-1.0f, 0.5f},
                               {std::numeric_limits<float>::quiet_NaN(), 0.5f},
                               {0.25f, 4.0f}};
    for (const auto& v : values) {
        // The handler gets the address of the float in p2, not its bits.
        MV2ObjectSendMessage(s, 79, 0, reinterpret_cast<intptr_t>(&v[0]));
        EXPECT_FLOAT_EQ(Data(s)->pull, v[1]) << v[0];
    }
    EXPECT_EQ(MV2ObjectSendMessage(s, 75, 0, 0), 1);
    // The answer to message 75 follows this flag, which is set on a new spider.
    Data(s)->flags &= ~kMV2SpiderLandTest;
    EXPECT_EQ(MV2ObjectSendMessage(s, 75, 0, 0), 0);
    EXPECT_EQ(MV2ObjectSendMessage(Spider(kMV2PinnedSpiderType), 75, 0, 0), 1);
    intptr_t size = 0;
    // The size is written through the pointer in p2 rather than returned.
    MV2ObjectSendMessage(s, 96, 0, reinterpret_cast<intptr_t>(&size));
    EXPECT_EQ(size, intptr_t(sizeof(MV2SpiderData)));
}

TEST_F(SpiderTest, PinnedSpiderIsLeashedOnlyWithAPlayer) {
    MV2Object* s = Spider(kMV2PinnedSpiderType, {0, 200, 0});
    MV2SpiderData* d = Data(s);
    EXPECT_EQ(MV2SpiderStateOf(d), uint32_t(kMV2SpiderCrawling));
    EXPECT_FLOAT_EQ(d->pull, 0.2f);
    // Eight units from home along x, beyond the leash of 5, with the flag cleared below so that
    // the step can be seen to set it again.
    s->matrix->pos = {8, 200, 0};
    d->flags &= ~kMV2SpiderLandTest;
    Step(s); // no player: only the landscape-test flag
    EXPECT_FLOAT_EQ(s->matrix->pos.x, 8.0f);
    EXPECT_NE(d->flags & kMV2SpiderLandTest, 0u);
    // The player's place, 40 units off along z, does not draw the spider sideways in the next
    // step: z stays 0 and only the leash changes x, from 8 to 5.
    MV2SetPlayerObject(Make(1, {0, 200, 40}));
    Step(s);
    EXPECT_FLOAT_EQ(s->matrix->pos.x, 5.0f); // back to exactly 5 units from home
    EXPECT_FLOAT_EQ(s->matrix->pos.z, 0.0f);
    EXPECT_FLOAT_EQ(s->matrix->pos.y, 200.0f + 0.5f); // on the plane, a radius above it
    EXPECT_FLOAT_EQ(s->matrix->up.y, 1.0f);
}

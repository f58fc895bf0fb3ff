#include <cstring>
#include <set>

#include "engine/core/bmp.h"
#include "engine/core/image.h"
#include "engine/world/material.h"
#include "shell/gamemain.h"
#include "game/objects/levels.h"
#include "game/objects/sky.h"
#include "game/objects/utilities.h"
#include "game/objects/water.h"
#include "platform/win32/win32.h"
#include "tests/game/objects/world_fixture.h"
#include "tests/support/data_folder.h"
#include "shell/pack.h"
#include "tools/writers/pack_writer.h"

namespace {

constexpr int32_t kPool = 160;

class WaterTest : public WorldModuleTest {
protected:
    void SetUp() override {
        WorldModuleTest::SetUp();
        MV2RegisterWaterHandlers();
        gMV2Water.regions.clear();
        MV2SetWaterHeight(2.0f);
        gMV2FrameTimer.ticks = 1.0f;
        gMV2FrameTimer.seconds = 1.0f / 30.0f;
    }
    void TearDown() override {
        gMV2Water.regions.clear();
        MV2ResetWater();
        MV2ShutdownRipples();
        WorldModuleTest::TearDown();
    }
    MV2Object* Pool(TpClump* model, float x, float z) {
        MV2ObjectType* type = MV2GetObjectType(kPool);
        if (type->model) TpClumpDestroy(type->model);
        type->model = model;
        type->words[7] = kMV2TypeModelLoaded;
        const float at[3] = {x, 0.0f, z};
        MV2Object* o = MV2CreateObject(kPool, at, nullptr);
        TvFrameSyncDirty();
        return o;
    }
};

} // namespace

// Regions answer their box's top only where the vertical line meets their surface model;
// a dead region, a point far below or outside every box gets the level height.
TEST_F(WaterTest, RegionsAnswerWhereTheirSurfaceLies) {
    // Surface triangles cover local x and z from -4 to 0 only; a stray vertex at (4, 8, 4)
    // stretches the box to 8 high and to +4.
    MV2Object* a = Pool(ListedClump({{-4, 5, -4}, {-4, 5, 0}, {0, 5, -4}, {0, 5, 0}, {4, 8, 4}},
                                    {{0, 1, 2}, {2, 1, 3}}),
                        10, 10);
    MV2Object* b = Pool(FlatClump(3.0f, 4.0f), -20, -20);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    MV2SetUpWaterRegions();
    ASSERT_EQ(gMV2Water.regions.size(), 2u);
    const MV2WaterRegion& ra =
        gMV2Water.regions[gMV2Water.regions[0].object == a ? 0 : 1];
    EXPECT_EQ(ra.object, a);
    EXPECT_FLOAT_EQ(ra.max.y, 8.0f);
    EXPECT_FLOAT_EQ(ra.min.x, 6.0f);

    struct Case {
        TvV3d point;
        float height;
    } cases[] = {
        {{100, 0, 100}, 2.0f},   // outside every box
        {{8, 3, 8}, 8.0f},       // over the surface: the box's top
        {{12, 3, 12}, 2.0f},     // inside the box, beside the surface
        {{8, -60, 8}, 2.0f},     // more than 50 below the box
        {{-20, 0, -20}, 3.0f},   // the second pool
        {{6, 3, 8}, 2.0f},       // on the box's edge: not strictly inside
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(MV2GetWaterHeight(&c.point), c.height)
            << c.point.x << "," << c.point.y << "," << c.point.z;

    MV2ObjectSendMessage(b, 4, 0, 0);
    const TvV3d inB{-20, 0, -20};
    EXPECT_FLOAT_EQ(MV2GetWaterHeight(&inB), 2.0f);
    float depth = 0;
    EXPECT_EQ(MV2GetWaterDepth(&inB, &depth), 1);
    EXPECT_FLOAT_EQ(depth, 2.0f);
}

// After 60 steps of 1.0 each of the 20 frames has shown once and the first is back; the
// material follows the frame.
TEST_F(WaterTest, SurfaceTexturesCycleEveryThreeTicks) {
    ASSERT_EQ(MV2InitialiseWater(), 1);
    ASSERT_EQ(textures_.reads.size(), 20u);
    EXPECT_EQ(textures_.reads[0], ".\\texture\\|WATERA|WATERAM");
    EXPECT_EQ(textures_.reads[19], ".\\texture\\|WATERT|WATERTM");
    EXPECT_EQ(gMV2Water.material->texture, gMV2Water.textures[0]);
    EXPECT_EQ(TvTextureGetFilterMode(gMV2Water.textures[5]), 4u);
    std::multiset<int32_t> shown;
    const TvV3d camera{0, -100, 0};
    for (int32_t i = 0; i < 60; i++) {
        const int32_t before = gMV2Water.frame;
        MV2UpdateWater(&camera);
        if (gMV2Water.frame != before) shown.insert(gMV2Water.frame);
        EXPECT_EQ(gMV2Water.material->texture, gMV2Water.textures[gMV2Water.frame]);
    }
    EXPECT_EQ(gMV2Water.frame, 0);
    EXPECT_EQ(shown.size(), 20u);
    for (int32_t f = 0; f < 20; f++)
        EXPECT_EQ(shown.count(f), 1u) << f;
}

// The surface made again (as each level load makes it) takes back the frames it let go of when
// their files are unchanged, reading nothing; a changed file is read again, a frame waits through
// one level load's end, and while it waits no read by name finds it.
TEST_F(WaterTest, SurfaceMadeAgainTakesBackFramesOfUnchangedFiles) {
    DataFolder folder;
    TvImageRegisterImageFormat("bmp", TvImageReadBMP, nullptr);
    for (char c = 'A'; c < 'A' + kMV2WaterFrames; c++)
        for (const char* end : {".bmp", "M.bmp"})
            folder.Write(std::string("texture/WATER") + c + end, std::string("picture"));
    auto reads = [&](int loadsBetween) {
        textures_.reads.clear();
        MV2ResetWater();
        for (int i = 0; i < loadsBetween; i++)
            MV2FreeKeptTextures(1);
        EXPECT_EQ(MV2InitialiseWater(), 1);
        return textures_.reads.size();
    };
    EXPECT_EQ(reads(0), 20u);
    TvTexture* second = gMV2Water.textures[1];
    EXPECT_EQ(reads(0), 0u);
    EXPECT_EQ(gMV2Water.textures[1], second);
    EXPECT_EQ(TvTextureGetFilterMode(second), 4u);
    EXPECT_EQ(gMV2Water.material->texture, gMV2Water.textures[0]);
    folder.Write("texture/WATERBM.bmp", std::string("another picture"));
    EXPECT_EQ(reads(0), 1u);
    EXPECT_EQ(textures_.reads[0], ".\\texture\\|WATERB|WATERBM");
    EXPECT_EQ(reads(1), 0u);
    EXPECT_EQ(reads(2), 20u);

    MV2ResetWater();
    textures_.reads.clear();
    TvTexture* fresh = TvTextureRead("WATERA", "WATERAM");
    EXPECT_EQ(textures_.reads.size(), 1u);
    if (fresh) TvTextureDestroy(fresh);
    MV2FreeKeptTextures(0);
}

// The same with the frames in a texture pack: the frames are taken back while the same pack is
// mounted, also after it was mounted again, and read again once another pack is mounted in its
// place.
TEST_F(WaterTest, SurfaceMadeAgainFollowsTheTexturePackMounted) {
    DataFolder folder;
    TvImageRegisterImageFormat("bmp", TvImageReadBMP, nullptr);
    auto writePack = [&](const std::string& secondMask) {
        std::vector<PackWriterEntry> entries;
        for (char c = 'A'; c < 'A' + kMV2WaterFrames; c++) {
            entries.push_back({std::string("WATER") + c + ".bmp", "picture"});
            entries.push_back({std::string("WATER") + c + "M.bmp", c == 'B' ? secondMask : "mask"});
        }
        folder.Write("texture.pak", BuildPack(entries));
    };
    const std::string savedPath = TvImageGetPath() ? TvImageGetPath() : "";
    TvImageSetPath(".\\texture\\");
    auto reads = [&](const std::string& secondMask) {
        writePack(secondMask);
        MV2PackFile* pack = MV2MountPackFile(".\\texture.pak");
        EXPECT_NE(pack, nullptr);
        textures_.reads.clear();
        MV2ResetWater();
        EXPECT_EQ(MV2InitialiseWater(), 1);
        MV2ResetWater(); // the frames are let go of before the pack goes
        MV2UnmountPackFile(pack);
        return textures_.reads;
    };
    EXPECT_EQ(reads("mask").size(), 20u);
    EXPECT_TRUE(reads("mask").empty());
    // Another pack file: every frame's file is another (the pack's length is part of it).
    const std::vector<std::string> changed = reads("another mask");
    ASSERT_EQ(changed.size(), 20u);
    EXPECT_EQ(changed[1], ".\\texture\\|WATERB|WATERBM");
    EXPECT_TRUE(reads("another mask").empty());
    TvImageSetPath(savedPath.c_str());
    MV2FreeKeptTextures(0);
}

// With a level current its own folder is searched first: a frame its level pack holds is read
// from there, and a level whose pack lacks it reads the texture pack's instead. Going back and
// forth then takes back each level's own frame.
TEST_F(WaterTest, SurfaceMadeAgainFollowsTheLevelsOwnFolder) {
    DataFolder folder;
    TvImageRegisterImageFormat("bmp", TvImageReadBMP, nullptr);
    std::vector<PackWriterEntry> frames;
    for (char c = 'A'; c < 'A' + kMV2WaterFrames; c++) {
        frames.push_back({std::string("WATER") + c + ".bmp", "picture"});
        frames.push_back({std::string("WATER") + c + "M.bmp", "mask"});
    }
    folder.Write("texture.pak", BuildPack(frames));
    folder.Write("REEF.pak", BuildPack({{"WATERB.bmp", "reef picture"}, {"WATERBM.bmp", "mask"}}));
    folder.Write("WRECK.pak", BuildPack({{"OTHER.bmp", "picture"}}));
    MV2PackFile* packs[] = {MV2MountPackFile(".\\texture.pak"), MV2MountPackFile(".\\REEF.pak"),
                            MV2MountPackFile(".\\WRECK.pak")};
    for (MV2PackFile* pack : packs)
        ASSERT_NE(pack, nullptr);
    const std::string savedPath = TvImageGetPath() ? TvImageGetPath() : "";
    TvImageSetPath(".\\texture\\");
    const MV2LevelState savedLevel = gMV2Level;
    gMV2Level.haveHeader = 1;
    gMV2Level.currentLevelId = 0x01FFFFFF;
    TvTexture* second = nullptr; // the frame WATERB the last surface had
    auto reads = [&](const char* level) {
        std::snprintf(gMV2Level.header.levelName, sizeof gMV2Level.header.levelName, "%s", level);
        textures_.reads.clear();
        MV2ResetWater();
        EXPECT_EQ(MV2InitialiseWater(), 1);
        second = gMV2Water.textures[1];
        MV2ResetWater();
        return textures_.reads.size();
    };
    EXPECT_EQ(reads("REEF"), 20u);
    TvTexture* const reef = second;
    EXPECT_EQ(reads("REEF"), 0u);
    EXPECT_EQ(reads("WRECK"), 1u);
    EXPECT_EQ(textures_.reads[0], ".\\texture\\|WATERB|WATERBM");
    TvTexture* const wreck = second;
    EXPECT_NE(wreck, reef);
    EXPECT_EQ(reads("REEF"), 0u);
    EXPECT_EQ(second, reef);
    EXPECT_EQ(reads("WRECK"), 0u);
    EXPECT_EQ(second, wreck);
    gMV2Level = savedLevel;
    TvImageSetPath(savedPath.c_str());
    MV2FreeKeptTextures(0);
    for (MV2PackFile* pack : packs)
        MV2UnmountPackFile(pack);
}

TEST_F(WaterTest, AMissingFrameFailsTheInitialisation) {
    textures_.missing = {"*|WATERK"};
    EXPECT_EQ(MV2InitialiseWater(), 0);
    for (TvTexture* t : gMV2Water.textures)
        EXPECT_EQ(t, nullptr);
    EXPECT_EQ(gMV2Water.material, nullptr);
}

// The level rises by exactly 0.04 per tick until within 0.04 of its target, then closes in by
// 1% of the difference per tick; falling is the same.
TEST_F(WaterTest, LevelEasesTowardsItsTarget) {
    const TvV3d camera{0, -100, 0};
    MV2SetWaterHeight(0.0f);
    MV2SetWaterTargetHeight(1.0f);
    int32_t steps = 0;
    while (1.0f - gMV2Water.height > 0.04f) {
        const float before = gMV2Water.height;
        MV2UpdateWater(&camera);
        EXPECT_NEAR(gMV2Water.height - before, 0.04f, 1e-5f);
        ASSERT_LT(++steps, 100);
    }
    EXPECT_EQ(steps, 24);
    const float difference = 1.0f - gMV2Water.height;
    MV2UpdateWater(&camera);
    EXPECT_NEAR(1.0f - gMV2Water.height, difference * 0.99f, 1e-6f);

    gMV2FrameTimer.ticks = 2.0f;
    MV2SetWaterTargetHeight(-5.0f);
    const float before = gMV2Water.height;
    MV2UpdateWater(&camera);
    EXPECT_NEAR(before - gMV2Water.height, 0.08f, 1e-5f);
}

TEST_F(WaterTest, FogComesFromTheLevelFileThenTheDefault) {
    DataFolder folder;
    std::vector<uint8_t> level(256, 7), fallback(256, 9);
    folder.Write("data/deep.fog", level);
    ASSERT_EQ(MV2LoadFog("deep"), 1);
    EXPECT_EQ(MV2GetFogTable()[255], 7);
    folder.Write("data/default.fog", fallback);
    ASSERT_EQ(MV2LoadFog("shallow"), 1);
    EXPECT_EQ(MV2GetFogTable()[0], 9);
    std::remove((folder.path() + "/data/default.fog").c_str());
    EXPECT_EQ(MV2LoadFog("shallow"), 0);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Could not open default.fog file\n"});
    EXPECT_EQ(MV2GetFogTable()[0], 9); // the previous table stays
}

TEST_F(WaterTest, RipplesDropsAndSplashes) {
    ASSERT_EQ(MV2InitialiseRipples(), 1);
    const TvV3d at{0, 2.0f, 0};
    EXPECT_FLOAT_EQ(MV2AddRipple(&at, nullptr), 0.7f);
    const TvV3d slow{0.005f, 3.0f, 0.0f};
    EXPECT_FLOAT_EQ(MV2AddRipple(&at, &slow), 0.7f); // the vertical part does not count
    EXPECT_EQ(MV2CountDrops(), 0);
    const TvV3d moving{0.0f, 0.0f, 0.5f};
    EXPECT_FLOAT_EQ(MV2AddRipple(&at, &moving), 0.7f / 26.0f);
    EXPECT_EQ(MV2CountRipples(), 3);
    EXPECT_EQ(MV2CountDrops(), 1); // a moving source throws a drop

    // A second splash of the same (null) owner within 1.0 and 250 ms is refused; another
    // owner's is not.
    MV2AddObjectSplash(nullptr, &at);
    const TvV3d near{0.5f, 2.0f, 0.5f};
    MV2AddObjectSplash(nullptr, &near);
    EXPECT_EQ(MV2CountSplashes(), 1);
    ModelType(1);
    MV2Object* owner = MV2CreateObject(1, nullptr, nullptr);
    MV2AddObjectSplash(owner, &near);
    EXPECT_EQ(MV2CountSplashes(), 2);
    EXPECT_EQ(MV2CountDrops(), 3);

    // Ripples live 2 seconds and splashes 1; drops fall back into the water and ring it.
    for (int32_t i = 0; i < 10; i++)
        MV2UpdateRipples();
    MV2AddObjectSplash(nullptr, &near); // older than 250 ms now
    EXPECT_EQ(MV2CountSplashes(), 3);
    for (int32_t i = 0; i < 400; i++)
        MV2UpdateRipples();
    EXPECT_EQ(MV2CountDrops(), 0);
    EXPECT_EQ(MV2CountSplashes(), 0);
    EXPECT_EQ(MV2CountRipples(), 0);
    MV2AddDrop(&at, nullptr);
    int32_t steps = 0;
    while (MV2CountDrops() && steps < 200) {
        MV2UpdateRipples();
        steps++;
    }
    EXPECT_EQ(MV2CountDrops(), 0);
    EXPECT_EQ(MV2CountRipples(), 1);
}

TEST_F(WaterTest, SurfaceObjectsTakeTheWaterMaterialAndLeaveTheWorld) {
    ASSERT_EQ(MV2InitialiseWater(), 1);
    MV2Object* pool = Pool(FlatClump(3.0f, 4.0f), 0, 0);
    ASSERT_NE(pool, nullptr);
    TpGeometry* g = TpAtomicGetGeometry(MV2GetFirstAtomic(pool->clump));
    EXPECT_EQ(TpGeometryGetMaterial(g, 0), gMV2Water.material);
    EXPECT_EQ(g->triangles[1].material, 0);
    EXPECT_NE(TpClumpGetWorld(pool->clump), nullptr);
    MV2ObjectSendMessage(pool, 2, 0, 0);
    EXPECT_EQ(TpClumpGetWorld(pool->clump), nullptr);
}

// Sinking debris goes 40 seconds of game time after its creation; hits set its energy to -1.
TEST_F(WaterTest, DebrisSinksAndGoesAfterFortySeconds) {
    ModelType(240);
    MV2ResetDayClock();
    gMV2DayClock.gameClock = 1000;
    MV2Object* debris = MV2CreateObject(240, nullptr, nullptr);
    ASSERT_NE(debris, nullptr);
    const MV2ObjectHandle handle = debris->handle;
    EXPECT_EQ(MV2SinkingDebrisHandler(debris, 96, 0, 0), 0);
    EXPECT_EQ(MV2ObjectSendMessage(debris, 18, 0, 0), 1);
    EXPECT_EQ(debris->energy, -1.0f);
    gMV2DayClock.gameClock = 41000; // not yet past the end time
    MV2ObjectSendMessage(debris, 2, 0, 0);
    EXPECT_EQ(MV2ObjectHandleAlive(handle), 1);
    gMV2DayClock.gameClock = 41001;
    MV2ObjectSendMessage(debris, 2, 0, 0);
    EXPECT_EQ(MV2ObjectHandleAlive(handle), 0);
    MV2ResetDayClock();
}

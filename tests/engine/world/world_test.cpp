// Worlds and sectors: sector ties of atomics and lights, cameras' visible-sector lists and their
// order, world rendering once per atomic, clump bookkeeping and the clump walks.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/core/camera.h"
#include "engine/core/error.h"
#include "engine/core/memory.h"
#include "engine/world/clump.h"
#include "engine/world/geometry.h"
#include "engine/world/light.h"
#include "engine/world/intersect.h"
#include "engine/world/world.h"
#include "engine/world/world_plugin.h"
#include "tests/support/engine_checks.h"
#include "tools/writers/world_writer.h"

namespace {

// Counts the atomics drawn in all worlds of this program, so SetUp clears it before each test.
int g_renders = 0;
int32_t CountRender(TpAtomic*) {
    g_renders++;
    return 1;
}
// Stands in for drawing a sector's own triangles, so that rendering a world here has only the
// atomics to count.
TpWorldSector* DrawWorldSector(TpWorldSector* sector) {
    return sector;
}
// Keeps clumps in the order in which they were called, duplicates included, so a clump called
// twice would show in its size.
std::vector<TpClump*> g_visited;
TpClump* Visit(TpClump* clump, void*) {
    g_visited.push_back(clump);
    return clump;
}
// An object's update during the visible walk: it queries the world's atomics around it (its
// collision check) and then leaves the world.
TpAtomic* CountAtomic(TpIntersection*, TpWorldSector*, TpAtomic* atomic, float, void* data) {
    ++*static_cast<int*>(data);
    return atomic;
}
TpClump* QueryAndLeave(TpClump* clump, void* data) {
    g_visited.push_back(clump);
    // The world has to be fetched while the clump is still in it; after the removal below the
    // clump has none.
    TpWorld* world = TpClumpGetWorld(clump);
    TpIntersection q{};
    q.type = kTpIntersectSphere;
    // The sphere sits at the cube's centre. The corners are about 86.6 away, so a radius of 100
    // takes in the whole world and the query can meet each atomic still in it.
    q.t.sphere = {{50, 50, 50}, 100};
    TpWorldForAllAtomicIntersections(world, &q, CountAtomic, data);
    // Removal comes after the query, so the clump's own atomic is still counted by it.
    TpWorldRemoveClump(world, clump);
    return clump;
}
TpWorldSector* CollectSector(TpWorldSector* sector, void* data) {
    static_cast<std::vector<TpWorldSector*>*>(data)->push_back(sector);
    return sector;
}
TpLight* CollectLight(TpLight* light, void* data) {
    static_cast<std::vector<TpLight*>*>(data)->push_back(light);
    return light;
}

// Builds a small world by hand instead of reading one, and keeps the camera and clumps that the
// helpers make so that TearDown can release them. A test that destroys the world itself must set
// world_ to null.
class WorldTest : public ::testing::Test {
protected:
    // A 100-unit cube split on x at 50 into two leaves.
    void SetUp() override {
        ASSERT_TRUE(engine_.ok());
        g_renders = 0;
        g_visited.clear();
        // The size comes from the registry because registered plug-in data lies behind the world's
        // own fields, and sizeof would leave no room for it. The same holds for the leaves, while
        // the plane sector is a plain struct.
        world_ = _TpWorldInitialise(
            static_cast<TpWorld*>(TvMalloc(size_t(TpWorldRegistry.sizeOfStruct))));
        auto* plane = static_cast<TpPlaneSector*>(TvMalloc(sizeof(TpPlaneSector)));
        // Leaf takes the upper corner first, in the order in which the bounding box stores its
        // corners.
        left_ = Leaf({50, 100, 100}, {0, 0, 0});
        right_ = Leaf({100, 100, 100}, {50, 0, 0});
        *plane = TpPlaneSector{0, 50, Node(left_), Node(right_), 50, 50};
        // The tree, the box and the sector callback are all in place before _TpWorldEnter is
        // called on the world.
        world_->root = Node(reinterpret_cast<TpWorldSector*>(plane));
        world_->boundingBox = {{100, 100, 100}, {0, 0, 0}};
        TpWorldSetSectorRenderCallBack(world_, DrawWorldSector);
        ASSERT_TRUE(_TpWorldEnter(world_, 0));
    }
    void TearDown() override {
        // The camera and the clumps come out before the world is destroyed, since removing them
        // needs the world. A test that never called Camera has nothing to take out here.
        if (camera_) {
            TpWorldRemoveCamera(world_, camera_);
            TvFrameDestroy(cameraFrame_);
        }
        for (TpClump* c : clumps_) {
            // Some tests have already removed their clumps, and removing one twice is an error, so
            // only those still in a world are taken out. All of them are destroyed.
            if (TpClumpGetWorld(c)) TpWorldRemoveClump(world_, c);
            TpClumpDestroy(c);
        }
        if (world_) TpWorldDestroy(world_);
        // A test may have pointed these at its own camera and world, which must not stay set once
        // that world is gone.
        TV_ENGINE->curCamera = nullptr;
        TV_ENGINE->worldLibrary = nullptr;
    }
    static TpSector* Node(TpWorldSector* s) { return reinterpret_cast<TpSector*>(s); }
    static TpWorldSector* Leaf(TvV3d max, TvV3d min) {
        auto* leaf = _TpWorldSectorInitialise(
            static_cast<TpWorldSector*>(TvMalloc(size_t(TpWorldSectorRegistry.sizeOfStruct))));
        leaf->boundingBox = {max, min};
        return leaf;
    }
    // A clump of one atomic of radius `r` at `at`, added to the world; frames synchronised.
    TpClump* ClumpAt(TvV3d at, float r) {
        // The clump and its atomic share one frame, and the sphere is centred on the frame's
        // origin, so in the world the sphere's centre is exactly `at`.
        TpClump* c = TpClumpCreate();
        TvFrame* f = TvFrameCreate();
        TvFrameTranslate(f, &at, kTvCombineReplace);
        TpClumpSetFrame(c, f);
        TpAtomic* a = TpAtomicCreate();
        TpGeometry* g = TpGeometryCreate(1, 0, 0);
        TvSphere s{{0, 0, 0}, r};
        TpMorphTargetSetBoundingSphere(TpGeometryGetMorphTarget(g, 0), &s);
        TpAtomicSetGeometry(a, g, 0);
        // Gives up this function's own hold on the geometry; the atomic goes on using it.
        TpGeometryDestroy(g);
        TpAtomicSetFrame(a, f);
        TpAtomicSetRenderCallBack(a, CountRender);
        TpClumpAddAtomic(c, a);
        TpWorldAddClump(world_, c);
        clumps_.push_back(c);
        // The atomic is tied to its leaves during synchronisation, so without this call Sectors
        // would have nothing to show for the new clump.
        TvFrameSyncDirty();
        return c;
    }
    // The clump's list links point at the inClump member inside an atomic, so subtracting that
    // member's offset gives the atomic itself. The clump must hold at least one atomic, or the
    // link does not lead into one.
    static TpAtomic* First(TpClump* c) {
        return reinterpret_cast<TpAtomic*>(reinterpret_cast<uint8_t*>(c->atomics.next) -
                                           offsetof(TpAtomic, inClump));
    }
    static std::vector<TpWorldSector*> Sectors(TpAtomic* a) {
        std::vector<TpWorldSector*> out;
        TpAtomicForAllWorldSectors(a, CollectSector, &out);
        return out;
    }
    // A camera at `at` looking along +z that sees the whole world.
    void Camera(TvV3d at) {
        // Call this once per test: a second call would overwrite camera_, and TearDown would
        // release only the later one. To move the camera, translate cameraFrame_ and synchronise
        // again.
        camera_ = TvCameraCreate();
        cameraFrame_ = TvFrameCreate();
        TvFrameTranslate(cameraFrame_, &at, kTvCombineReplace);
        TvCameraSetFrame(camera_, cameraFrame_);
        const TvV2d window{2, 2};
        TvCameraSetViewWindow(camera_, &window);
        // From z = -100 the cube lies at depths 100 to 200, well short of 500.
        TvCameraSetFarClipPlane(camera_, 500);
        TpWorldAddCamera(world_, camera_);
        TvFrameSyncDirty();
    }
    // Returns the sectors in the order in which the camera lists them. That list is rebuilt by
    // synchronisation, so a moved camera or a new render order shows only after TvFrameSyncDirty.
    std::vector<TpWorldSector*> Visible() {
        std::vector<TpWorldSector*> out;
        TpCameraForAllVisibleSectors(camera_, CollectSector, &out);
        return out;
    }
    // Declared first, so it is built before the other members and outlives them, and it is still
    // open while TearDown releases the world.
    WorldEngine engine_;
    TpWorld* world_ = nullptr;
    TpWorldSector* left_ = nullptr;
    TpWorldSector* right_ = nullptr;
    TvCamera* camera_ = nullptr;
    TvFrame* cameraFrame_ = nullptr;
    std::vector<TpClump*> clumps_;
};

TEST_F(WorldTest, AtomicsAreTiedToTheLeavesTheyReach) {
    // A radius of 5 around x = 25 covers 20 to 30, wholly left of the split at 50. Around 75 it
    // covers 70 to 80, and around 50 it covers 45 to 55 and so reaches both leaves.
    EXPECT_EQ(Sectors(First(ClumpAt({25, 50, 50}, 5))), std::vector<TpWorldSector*>{left_});
    EXPECT_EQ(Sectors(First(ClumpAt({75, 50, 50}, 5))), std::vector<TpWorldSector*>{right_});
    EXPECT_EQ(Sectors(First(ClumpAt({50, 50, 50}, 5))),
              (std::vector<TpWorldSector*>{right_, left_}));      // linked at the head
    EXPECT_TRUE(Sectors(First(ClumpAt({3, 50, 50}, 5))).empty()); // reaches below 0
    EXPECT_EQ(TpWorldSectorGetWorld(right_), world_);
}

TEST_F(WorldTest, RenderDrawsEachVisibleAtomicOnce) {
    ClumpAt({50, 50, 50}, 5); // in both leaves
    ClumpAt({3, 50, 50}, 5);  // in none
    Camera({50, 50, -100});
    ASSERT_EQ(Visible().size(), 2u);
    // No camera update is begun here, so the test sets the two pointers that rendering works from.
    TV_ENGINE->curCamera = camera_; // as the camera's begin update leaves them
    TV_ENGINE->worldLibrary = world_;
    // A new frame number lets each atomic be drawn again. Within one number the atomic reached
    // through both leaves is drawn for the first of them only.
    TpWorldAdvanceRenderFrame();
    TpWorldRender(world_);
    EXPECT_EQ(g_renders, 1);
    TpWorldRender(world_); // same frame: already drawn
    EXPECT_EQ(g_renders, 1);
    TpWorldAdvanceRenderFrame();
    TpWorldRender(world_);
    EXPECT_EQ(g_renders, 2);
}

TEST_F(WorldTest, VisibleSectorOrderFollowsRenderOrderAndCameraSide) {
    struct Case {
        uint32_t order;
        float x;
        bool lowerFirst;
    };
    // At x = 75 the camera is on the right of the split, so the left leaf is the farther one: back
    // to front lists it first, front to back lists it last. At x = 25 both results turn round.
    const Case cases[] = {{kTpWorldBackToFront, 75, true},
                          {kTpWorldBackToFront, 25, false},
                          {kTpWorldFrontToBack, 75, false},
                          {kTpWorldFrontToBack, 25, true}};
    Camera({75, 50, -100});
    for (const Case& c : cases) {
        // The render order is set before the synchronisation below, which is when the list is put
        // in order.
        TpWorldSetRenderOrder(world_, c.order);
        const TvV3d at{c.x, 50, -100};
        TvFrameTranslate(cameraFrame_, &at, kTvCombineReplace);
        TvFrameSyncDirty();
        const std::vector<TpWorldSector*> expected =
            c.lowerFirst ? std::vector<TpWorldSector*>{left_, right_}
                         : std::vector<TpWorldSector*>{right_, left_};
        EXPECT_EQ(Visible(), expected) << c.order << " " << c.x;
    }
    // A camera looking away from the world sees nothing.
    const TvV3d away{75, 50, 300};
    TvFrameTranslate(cameraFrame_, &away, kTvCombineReplace);
    TvFrameSyncDirty();
    EXPECT_TRUE(Visible().empty());
}

TEST_F(WorldTest, ClumpsJoinOneWorldAtATime) {
    TpClump* c = ClumpAt({25, 50, 50}, 5);
    EXPECT_EQ(TpClumpGetWorld(c), world_);
    EXPECT_EQ(TpAtomicGetWorld(First(c)), world_);
    // The add is refused even though it is the same world, and the clump stays where it was, as
    // the successful removal afterwards shows.
    EXPECT_EQ(TpWorldAddClump(world_, c), nullptr);
    EXPECT_EQ(LastErrorCode(), E_TP_CLUMPINWORLD);
    EXPECT_EQ(TpWorldRemoveClump(world_, c), world_);
    // Leaving the world also unties the atomic from the left leaf, so no sector still points to
    // it.
    EXPECT_TRUE(Sectors(First(c)).empty());
    EXPECT_EQ(TpAtomicGetWorld(First(c)), nullptr);
    EXPECT_EQ(world_->numClumps, 0);
}

TEST_F(WorldTest, RemovingAClumpTwiceFails) {
    TpClump* c = ClumpAt({25, 50, 50}, 5);
    TpWorldRemoveClump(world_, c);
    // The first removal succeeded, so this one finds a clump without a world and reports that
    // instead of lowering the count again.
    EXPECT_EQ(TpWorldRemoveClump(world_, c), nullptr);
    EXPECT_EQ(LastErrorCode(), E_TP_CLUMPNOTINWORLD);
}

TEST_F(WorldTest, ClumpWalks) {
    TpClump* a = ClumpAt({25, 50, 50}, 5);
    TpClump* b = ClumpAt({50, 50, 50}, 5);
    TpClump* c = ClumpAt({75, 50, 50}, 5);
    for (TpClump* k : {a, b, c})
        TpClumpSetCallBack(k, Visit);
    Camera({50, 50, -100});
    TpCameraForAllVisibleClumps(camera_, nullptr);
    EXPECT_EQ(g_visited.size(), 3u); // b reached through both leaves, called once

    // Looking away, the visible walk only stamps the camera; the unvisited walk then reaches
    // every clump.
    const TvV3d away{50, 50, 300};
    TvFrameTranslate(cameraFrame_, &away, kTvCombineReplace);
    TvFrameSyncDirty();
    g_visited.clear();
    TpCameraForAllVisibleClumps(camera_, nullptr);
    EXPECT_TRUE(g_visited.empty());
    // Each call moves the walk on by one step, so three clumps and the list head take four calls.
    for (int i = 0; i < 4; i++)
        TpCameraForNextUnvisitedClumps(camera_, 1, nullptr);
    // Sorted by address on both sides, because the test asks that each clump is reached once and
    // not in which order.
    std::sort(g_visited.begin(), g_visited.end());
    std::vector<TpClump*> all{a, b, c};
    std::sort(all.begin(), all.end());
    EXPECT_EQ(g_visited, all); // the list head takes one of the four steps
}

// Adds to the world a point light of radius 10 at (25, 50, 50) in the left leaf, on frame `f`,
// and an ambient light.
void AddPointAndAmbient(TpWorld* world, TvFrame* f, TpLight** point, TpLight** ambient) {
    *point = TpLightCreate(kTpLightPoint);
    *ambient = TpLightCreate(kTpLightAmbient);
    // The light is tied to its leaf only by the next synchronisation, which is left to the caller.
    // So is destroying both lights and the frame.
    const TvV3d at{25, 50, 50};
    TvFrameTranslate(f, &at, kTvCombineReplace);
    TpLightSetFrame(*point, f);
    TpLightSetRadius(*point, 10);
    TpWorldAddLight(world, *point);
    TpWorldAddLight(world, *ambient);
}

TEST_F(WorldTest, AVisibleWalkSurvivesQueriesAndRemovalsFromItsCallback) {
    TpClump* a = ClumpAt({25, 50, 50}, 5);
    TpClump* b = ClumpAt({50, 50, 50}, 5);
    TpClump* c = ClumpAt({75, 50, 50}, 5);
    for (TpClump* k : {a, b, c}) {
        TpAtomicSetFlags(First(k), kTpAtomicCollisionTest | kTpAtomicRender);
        TpClumpSetCallBack(k, QueryAndLeave);
    }
    Camera({50, 50, -100});
    g_visited.clear();
    // The address of this counter travels through the walk to QueryAndLeave and on through its
    // query to CountAtomic, so it adds up over all the queries.
    int met = 0;
    TpCameraForAllVisibleClumps(camera_, &met);
    // Each callback removes the clump being visited. The walk must still reach the other two, and
    // call the one tied to both leaves only once.
    EXPECT_EQ(g_visited.size(), 3u);
    EXPECT_EQ(met, 3 + 2 + 1); // each query meets the atomics still in the world, no sentinel
    EXPECT_EQ(world_->numClumps, 0);
}

TEST_F(WorldTest, LocalLightsAreTiedToTheLeavesTheirRadiusReaches) {
    TvFrame* f = TvFrameCreate();
    TpLight* point = nullptr;
    TpLight* ambient = nullptr;
    AddPointAndAmbient(world_, f, &point, &ambient);
    TvFrameSyncDirty();
    std::vector<TpLight*> lit;
    TpWorldSectorForAllLights(left_, CollectLight, &lit);
    // The point light reaches from x = 15 to 35, so it is tied to the left leaf alone. A sector
    // gives its own lights before the world's global ones.
    EXPECT_EQ(lit, (std::vector<TpLight*>{point, ambient}));
    lit.clear();
    TpWorldSectorForAllLights(right_, CollectLight, &lit);
    EXPECT_EQ(lit, std::vector<TpLight*>{ambient});
    lit.clear();
    TpWorldForAllLights(world_, CollectLight, &lit);
    EXPECT_EQ(lit, (std::vector<TpLight*>{ambient, point})); // global lights first

    const TvV3d below{-20, 50, 50};
    TvFrameTranslate(f, &below, kTvCombineReplace);
    // The error is raised here and not by the translation: at x = -20 a radius of 10 reaches down
    // to -30, and that is noticed when the light is tied again.
    TvFrameSyncDirty();
    EXPECT_EQ(LastErrorCode(), E_TP_LIGHTBELOWZERO);

    // The lights leave the world before they are destroyed, and the frame goes last because the
    // point light uses it.
    TpWorldRemoveLight(world_, point);
    TpWorldRemoveLight(world_, ambient);
    EXPECT_EQ(TpLightGetWorld(point), nullptr);
    TpLightDestroy(point);
    TpLightDestroy(ambient);
    TvFrameDestroy(f);
}

TEST_F(WorldTest, DestroyingAWorldTakesOutTheLightsAndClumpsLeftInIt) {
    TvFrame* f = TvFrameCreate();
    TpLight* point = nullptr;
    TpLight* ambient = nullptr;
    AddPointAndAmbient(world_, f, &point, &ambient);
    // Made directly and not by ClumpAt, so it is not in clumps_ and TearDown will not destroy it;
    // the test does so itself.
    TpClump* clump = TpClumpCreate();
    TpWorldAddClump(world_, clump);
    TvFrameSyncDirty();
    TpWorldDestroy(world_);
    // Keeps TearDown from destroying the world a second time.
    world_ = nullptr;
    // Out of the freed world: destroying them later touches none of its memory.
    EXPECT_EQ(TpLightGetWorld(point), nullptr);
    EXPECT_EQ(TpLightGetWorld(ambient), nullptr);
    EXPECT_EQ(TpClumpGetWorld(clump), nullptr);
    TpLightDestroy(point);
    TpLightDestroy(ambient);
    TpClumpDestroy(clump);
    TvFrameDestroy(f);
}

} // namespace

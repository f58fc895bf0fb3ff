// Atomics and clumps: interpolated and world bounding spheres, callbacks, cloning, the clump
// chunk reader, and what the module frees at engine close.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/error.h"
#include "engine/core/stream.h"
#include "engine/world/clump.h"
#include "engine/world/geometry.h"
#include "engine/world/world_plugin.h"
#include "tests/support/engine_checks.h"
#include "tools/writers/world_writer.h"

namespace {

// Live frames and atomics, counted through plug-in constructors and destructors.
int g_frames = 0;
int g_atomics = 0;
// Hands the object back, as both constructors built on it must: a plug-in constructor that returns
// null makes the create fail, which CreateFailureTest below relies on.
void* CountUp(int& n, void* object) {
    n++;
    return object;
}
void* FrameMade(void* o, int32_t, int32_t) {
    return CountUp(g_frames, o);
}
void* FrameGone(void* o, int32_t, int32_t) {
    g_frames--;
    return o;
}
void* AtomicMade(void* o, int32_t, int32_t) {
    return CountUp(g_atomics, o);
}
void* AtomicGone(void* o, int32_t, int32_t) {
    g_atomics--;
    return o;
}
// Frames and atomics have separate registries, so the same id serves for both. A negative result
// from either registration makes the whole attach report failure.
bool AttachCounters() {
    return TvFrameRegisterPlugin(4, 0x7E01, FrameMade, FrameGone, nullptr) >= 0 &&
           TpAtomicRegisterPlugin(4, 0x7E01, AtomicMade, AtomicGone, nullptr) >= 0;
}

TpAtomic* Collect(TpAtomic* atomic, void* data) {
    static_cast<std::vector<TpAtomic*>*>(data)->push_back(atomic);
    return atomic;
}
// Keeps the order of the clump's own list. After a read that is the reverse of the file, so index
// 0 is the last atomic written.
std::vector<TpAtomic*> Atomics(TpClump* clump) {
    std::vector<TpAtomic*> out;
    TpClumpForAllAtomics(clump, Collect, &out);
    return out;
}

// Does nothing to the clump; the tests compare its address to see which callback a clump holds.
TpClump* Marker(TpClump* clump, void*) {
    return clump;
}

class ClumpTest : public ::testing::Test {
protected:
    void SetUp() override { Restart(); }
    // The counts are checked after the engine is gone, so objects a test leaves allocated must
    // have been destroyed by the close. The stream has to be closed while the engine still exists.
    void TearDown() override {
        if (stream_) TvStreamClose(stream_, nullptr);
        stream_ = nullptr;
        engine_.reset();
        EXPECT_EQ(g_frames, 0);
        EXPECT_EQ(g_atomics, 0);
    }
    // Also called between the cases of a single test, so that what one damaged read leaves behind
    // cannot show up in the counts of the next.
    void Restart() {
        if (stream_) TvStreamClose(stream_, nullptr);
        stream_ = nullptr;
        engine_.reset();
        // Zeroed after the old engine is destroyed and before the new one starts: the old engine's
        // close may still run the counting destructors, which would push fresh counters below 0.
        g_frames = g_atomics = 0;
        engine_ = std::make_unique<WorldEngine>(AttachCounters);
        ASSERT_TRUE(engine_->ok());
    }
    TpClump* Read(const std::vector<FrameRecord>& frames, const std::vector<AtomicRecord>& atoms) {
        ChunkWriter w;
        WriteClump(w, frames, atoms);
        return ReadBytes(w.data());
    }
    // Returns null both when no clump chunk is found and when the clump itself fails to read. The
    // bytes are kept in a member so that they last as long as the stream does. Two reads in one
    // test need a Restart between them, which closes the first stream.
    TpClump* ReadBytes(const std::vector<uint8_t>& bytes) {
        bytes_ = bytes;
        stream_ = OpenReadStream(bytes_);
        if (!stream_ || !TvStreamFindChunk(stream_, TV_ID_CLUMP, nullptr, nullptr)) return nullptr;
        return TpClumpStreamRead(stream_);
    }
    // A geometry with two morph targets of radii 1 and 3, centres at x 0 and 10.
    TpGeometry* TwoTargets() {
        // A new geometry already has morph target 0, so the one added next becomes target 1.
        TpGeometry* g = TpGeometryCreate(1, 0, 0);
        TpGeometryAddMorphTarget(g);
        TvSphere a{{0, 0, 0}, 1}, b{{10, 0, 0}, 3};
        TpMorphTargetSetBoundingSphere(TpGeometryGetMorphTarget(g, 0), &a);
        TpMorphTargetSetBoundingSphere(TpGeometryGetMorphTarget(g, 1), &b);
        return g;
    }
    std::unique_ptr<WorldEngine> engine_;
    std::vector<uint8_t> bytes_;
    TvStream* stream_ = nullptr;
};

TEST_F(ClumpTest, InterpolatedBoundingSphere) {
    struct Case {
        uint16_t start, end;
        float position;
        float x, radius;
    };
    // The last case goes a quarter of the way between the targets: x is 0 + 0.25 x 10 = 2.5 and
    // the radius 1 + 0.25 x (3 - 1) = 1.5. In the second and third cases target 5 does not exist,
    // and the position is ignored.
    const Case cases[] = {{1, 1, 0.5f, 10, 3},        // equal targets: that target's sphere
                          {0, 5, 0.5f, 0, 1},         // out of range: target 0
                          {5, 1, 0.5f, 0, 1},         //
                          {0, 1, 0.25f, 2.5f, 1.5f}}; // in between
    TpGeometry* g = TwoTargets();
    TpAtomic* a = TpAtomicCreate();
    TpAtomicSetGeometry(a, g, 0);
    // Gives up the test's own reference; the atomic holds another, which keeps the geometry alive
    // until the atomic is destroyed.
    TpGeometryDestroy(g);
    for (const Case& c : cases) {
        TpInterpolator* in = TpAtomicGetInterpolator(a);
        TpInterpolatorSetStartMorphTarget(in, c.start);
        TpInterpolatorSetEndMorphTarget(in, c.end);
        TpInterpolatorSetPosition(in, c.position);
        const TvSphere* s = TpAtomicGetBoundingSphere(a);
        EXPECT_FLOAT_EQ(s->center.x, c.x) << c.start << " " << c.end;
        EXPECT_FLOAT_EQ(s->radius, c.radius) << c.start << " " << c.end;
        // Fetching the sphere must leave this flag clear in the out-of-range cases too, not just
        // after a real blend.
        EXPECT_FALSE(in->flags & kTpInterpolateSphere);
    }
    TpAtomicDestroy(a);
}

TEST_F(ClumpTest, WorldSphereFollowsTheFrameAndItsAtAxis) {
    TpGeometry* g = TwoTargets();
    TpAtomic* a = TpAtomicCreate();
    TpAtomicSetGeometry(a, g, 0);
    TpGeometryDestroy(g);
    TvFrame* f = TvFrameCreate();
    TpAtomicSetFrame(a, f);
    const TvV3d move{5, 6, 7};
    TvFrameTranslate(f, &move, kTvCombineReplace);
    // Target 0 is centred on the origin with radius 1, so the world centre is the frame's
    // position, y 6, and the radius is unchanged.
    const TvSphere* s = TpAtomicGetWorldBoundingSphere(a);
    EXPECT_FLOAT_EQ(s->center.y, 6.0f);
    EXPECT_FLOAT_EQ(s->radius, 1.0f);
    // The world radius follows the length of the at axis, not of the right axis: stretching right
    // by 2 leaves it at 1, stretching at by 2 makes it 1 x 2 = 2.
    const TvV3d stretchRight{2, 1, 1}, stretchAt{1, 1, 2};
    TvMatrixScale(TvFrameGetMatrix(f), &stretchRight, kTvCombinePreConcat);
    // The matrix was changed in place through its pointer, so the frame has to be told before the
    // world sphere is asked for again.
    TvFrameUpdateObjects(f);
    EXPECT_FLOAT_EQ(TpAtomicGetWorldBoundingSphere(a)->radius, 1.0f);
    TvMatrixScale(TvFrameGetMatrix(f), &stretchAt, kTvCombinePreConcat);
    TvFrameUpdateObjects(f);
    EXPECT_NEAR(TpAtomicGetWorldBoundingSphere(a)->radius, 2.0f, 1e-3f);
    TpAtomicDestroy(a);
    // Destroying an atomic leaves its frame alone, so the frame is destroyed separately, after the
    // atomic attached to it.
    TvFrameDestroy(f);
}

TEST_F(ClumpTest, CallBackOfAFreshClumpReadsAsNone) {
    TpClump* c = TpClumpCreate();
    EXPECT_EQ(TpClumpGetCallBack(c), nullptr);
    TpClumpSetCallBack(c, Marker);
    EXPECT_EQ(TpClumpGetCallBack(c), Marker);
    TpClumpSetCallBack(c, nullptr);
    EXPECT_EQ(TpClumpGetCallBack(c), nullptr);
    TpClumpDestroy(c);
}

TEST_F(ClumpTest, CloneCopiesFramesAndListsAtomicsInReverse) {
    // A chain of three frames: the root, a child at x 1 and a grandchild 2 further along y, which
    // puts the grandchild at (1, 2, 0) in the world. The first atomic hangs on the child, the
    // second on the grandchild.
    TpClump* c = Read({FrameAt(0, 0, 0, -1), FrameAt(1, 0, 0, 0), FrameAt(0, 2, 0, 1)},
                      {{1, 5, LineGeometry(3, 1)}, {2, 1, LineGeometry(4, 2)}});
    ASSERT_NE(c, nullptr);
    TpClumpSetCallBack(c, Marker);
    const std::vector<TpAtomic*> source = Atomics(c);
    ASSERT_EQ(source.size(), 2u);
    EXPECT_EQ(source[0]->object.object.flags, 1); // read in file order, listed in reverse
    EXPECT_EQ(TpGeometryGetNumVertices(source[0]->geometry), 4);
    EXPECT_EQ(source[0]->geometry->refCount, 1);
    EXPECT_FLOAT_EQ(TvFrameGetLTM(source[0]->object.frame)->pos.y, 2.0f);

    TpClump* copy = TpClumpClone(c);
    ASSERT_NE(copy, nullptr);
    const std::vector<TpAtomic*> cloned = Atomics(copy);
    ASSERT_EQ(cloned.size(), 2u);
    // Cloning reverses the list once more, so clone 0 pairs with source 1 and clone 1 with source
    // 0. Geometry is shared between the pair, which raises its reference count from 1 to 2, while
    // frames are copied.
    EXPECT_EQ(cloned[0]->geometry, source[1]->geometry);
    EXPECT_EQ(cloned[1]->geometry, source[0]->geometry);
    EXPECT_EQ(source[0]->geometry->refCount, 2);
    EXPECT_NE(cloned[1]->object.frame, source[0]->object.frame);
    EXPECT_EQ(TvFrameGetRoot(cloned[1]->object.frame), copy->frame);
    EXPECT_FLOAT_EQ(TvFrameGetLTM(cloned[1]->object.frame)->pos.x, 1.0f);
    EXPECT_EQ(TvFrameGetRoot(source[0]->object.frame), c->frame); // source restored
    EXPECT_EQ(TpClumpGetCallBack(copy), Marker);
    EXPECT_EQ(TpAtomicGetClump(cloned[0]), copy);
    // The source goes first, so the copy has to be destroyed without leaning on the source's
    // frames or its references to the geometries.
    TpClumpDestroy(c);
    TpClumpDestroy(copy);
}

TEST_F(ClumpTest, CloneRefusesAnAtomicWithoutFrame) {
    TpClump* c = TpClumpCreate();
    TpClumpSetFrame(c, TvFrameCreate());
    TpClumpAddAtomic(c, TpAtomicCreate());
    EXPECT_EQ(TpClumpClone(c), nullptr);
    EXPECT_EQ(LastErrorCode(), E_TP_ATOMICNOFRAME);
    // The frame and the atomic were handed over without keeping pointers to them; the clump's
    // destruction must take both, or the counts in TearDown would not be 0.
    TpClumpDestroy(c);
}

TEST_F(ClumpTest, ClumpWithoutAtomicsStillReadsItsFrames) {
    TpClump* c = Read({FrameAt(0, 0, 0, -1), FrameAt(0, 0, 1, 0)}, {});
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(Atomics(c).empty());
    EXPECT_EQ(g_frames, 2);
    TpClumpDestroy(c);
}

TEST_F(ClumpTest, DamagedClumpsLeaveNothingBehind) {
    struct Case {
        const char* name;
        std::vector<FrameRecord> frames;
        std::vector<AtomicRecord> atomics;
        uint32_t error;
    };
    // Both cases put a good atomic before the bad one, so the read fails with frames and an atomic
    // already made. Frame index 2 is one past the two frames of the list, and vertex 9 lies
    // outside a geometry of 3 vertices.
    AtomicRecord good{0, 5, LineGeometry(3, 1)};
    AtomicRecord badFrame{2, 5, LineGeometry(3, 1)};
    AtomicRecord badGeometry{0, 5, LineGeometry(3, 1)};
    badGeometry.geometry.triangles[0].v1 = 9;
    const std::vector<FrameRecord> one = {FrameAt(0, 0, 0, -1), FrameAt(1, 0, 0, 0)};
    const Case cases[] = {
        {"frame index", one, {good, badFrame}, E_TP_INDEXRANGE},
        {"geometry", one, {good, badGeometry}, E_TV_INVALIDPARAM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        EXPECT_EQ(Read(c.frames, c.atomics), nullptr);
        EXPECT_EQ(LastErrorCode(), c.error);
        EXPECT_EQ(g_frames, 0);
        EXPECT_EQ(g_atomics, 0);
    }
    // An atomic count beyond the atomics present fails at the missing chunk.
    Restart();
    ChunkWriter w;
    // The struct chunk announces 3 atomics but one is written.
    w.Begin(TV_ID_CLUMP).Begin(TV_ID_STRUCT).I32(3).End().Begin(TV_ID_FRAMELIST);
    WriteFrameList(w, one).End();
    WriteAtomic(w, good).End();
    EXPECT_EQ(ReadBytes(w.data()), nullptr);
    EXPECT_EQ(g_frames, 0);
    EXPECT_EQ(g_atomics, 0);
    // A struct chunk of a bad version.
    Restart();
    ChunkWriter v;
    v.Begin(TV_ID_CLUMP).Begin(TV_ID_STRUCT, 0x2FF).I32(0).End().End();
    EXPECT_EQ(ReadBytes(v.data()), nullptr);
    // This clump has no frame list either, so the code matters: had the struct chunk been
    // accepted, the read would have ended with E_TV_ENDOFSTREAM, as in
    // EmptyStructBodyLeavesTheRealError.
    EXPECT_EQ(LastErrorCode(), E_TV_BADVERSION);
}

// A frame list with a second root loads: an atomic may hang on it, clones copy it, and the
// clump's destruction takes it along (the frame counter returns to 0 in TearDown).
TEST_F(ClumpTest, SecondRootLoadsClonesAndGoesWithTheClump) {
    TpClump* c = Read({FrameAt(0, 0, 0, -1), FrameAt(5, 0, 0, -1), FrameAt(0, 1, 0, 1)},
                      {{2, 5, LineGeometry(3, 1)}});
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(g_frames, 3);
    ASSERT_EQ(c->numExtraRoots, 1);
    const std::vector<TpAtomic*> atomics = Atomics(c);
    ASSERT_EQ(atomics.size(), 1u);
    // The atomic's frame 2 is a child of frame 1, the second root, so its root is the extra one
    // and not the clump's main frame.
    EXPECT_EQ(TvObjectGetFrame(atomics[0])->root, c->extraRoots[0]);
    TpClump* copy = TpClumpClone(c);
    ASSERT_NE(copy, nullptr);
    // Three source frames and three copies: the tree under the extra root is cloned as well.
    EXPECT_EQ(g_frames, 6);
    ASSERT_EQ(copy->numExtraRoots, 1);
    EXPECT_EQ(TvObjectGetFrame(Atomics(copy)[0])->root, copy->extraRoots[0]);
    TpClumpDestroy(copy);
    TpClumpDestroy(c);
    EXPECT_EQ(g_frames, 0);
}

// A zero-length struct chunk reads as zeros and records nothing of its own: the error left is
// the one that ends the read (here the missing frame list).
TEST_F(ClumpTest, EmptyStructBodyLeavesTheRealError) {
    ChunkWriter w;
    w.Begin(TV_ID_CLUMP).Begin(TV_ID_STRUCT).End().End();
    EXPECT_EQ(ReadBytes(w.data()), nullptr);
    EXPECT_EQ(LastErrorCode(), E_TV_ENDOFSTREAM);
}

TEST_F(ClumpTest, GeometryWithoutMorphTargetsKeepsTheAtomicSphere) {
    TpGeometry* g = TpGeometryCreate(1, 0, 0);
    // Removing target 0 leaves the geometry with none, so setting it has no sphere to take over.
    // It must still succeed and keep the sphere the atomic had.
    ASSERT_NE(TpGeometryRemoveMorphTarget(g, 0), nullptr);
    TpAtomic* a = TpAtomicCreate();
    const TvSphere before = a->boundingSphere;
    EXPECT_EQ(TpAtomicSetGeometry(a, g, 0), a);
    EXPECT_EQ(a->boundingSphere.radius, before.radius);
    TpGeometryDestroy(g);
    TpAtomicDestroy(a);
}

// Plug-ins whose second constructor refuses while g_refuse is set; the first counts its
// constructions and destructions.
int g_made = 0, g_undone = 0;
// Raised once the engine is running and lowered before it closes, so that the refusals hit just
// the creates under test.
bool g_refuse = false;
void* Made(void* o, int32_t, int32_t) {
    g_made++;
    return o;
}
void* Undone(void* o, int32_t, int32_t) {
    g_undone++;
    return o;
}
void* Refuse(void* o, int32_t, int32_t) {
    return g_refuse ? nullptr : o;
}
// The counting plug-in is registered before the refusing one in each registry, so its constructor
// has already run when the refusal comes and there is something to undo.
bool AttachRefusing() {
    return TpAtomicRegisterPlugin(4, 0x7E10, Made, Undone, nullptr) >= 0 &&
           TpAtomicRegisterPlugin(4, 0x7E11, Refuse, nullptr, nullptr) >= 0 &&
           TpClumpRegisterPlugin(4, 0x7E10, Made, Undone, nullptr) >= 0 &&
           TpClumpRegisterPlugin(4, 0x7E11, Refuse, nullptr, nullptr) >= 0 &&
           TpGeometryRegisterPlugin(4, 0x7E10, Made, Undone, nullptr) >= 0 &&
           TpGeometryRegisterPlugin(4, 0x7E11, Refuse, nullptr, nullptr) >= 0;
}

// A refused constructor fails the create with null; the earlier constructor is undone once,
// and nothing is left for the engine's close to destroy a second time.
TEST(CreateFailureTest, RefusedPluginConstructorFailsTheCreate) {
    {
        WorldEngine engine(AttachRefusing);
        ASSERT_TRUE(engine.ok());
        g_refuse = true;
        // Lambdas without captures convert to plain function pointers, and casting the results to
        // void* lets one loop cover three types.
        const std::pair<const char*, void* (*)()> creates[] = {
            {"atomic", [] { return static_cast<void*>(TpAtomicCreate()); }},
            {"clump", [] { return static_cast<void*>(TpClumpCreate()); }},
            {"geometry", [] { return static_cast<void*>(TpGeometryCreate(3, 1, 28)); }},
        };
        for (const auto& [name, create] : creates) {
            SCOPED_TRACE(name);
            g_made = g_undone = 0;
            EXPECT_EQ(create(), nullptr);
            EXPECT_EQ(g_made, 1);
            EXPECT_EQ(g_undone, 1);
        }
        g_refuse = false;
        // Cleared just before the engine goes out of scope, so the check after the block counts
        // what the close itself destroys. A failed object still on a free list as live would be
        // counted there.
        g_made = g_undone = 0;
    }
    EXPECT_EQ(g_undone, 0);
}

TEST_F(ClumpTest, EngineCloseFreesClumpsAtomicsAndFrames) {
    TpClump* c = Read({FrameAt(0, 0, 0, -1), FrameAt(1, 0, 0, 0)}, {{1, 5, LineGeometry(3, 1)}});
    ASSERT_NE(c, nullptr);
    // An atomic with neither clump nor frame, sharing the clump's geometry, and below it a
    // geometry no atomic uses: nothing but the engine's close can free them. The atomic count of 2
    // is this one and the clump's.
    TpAtomic* loose = TpAtomicCreate();
    TpAtomicSetGeometry(loose, TpAtomicGetGeometry(Atomics(c)[0]), 0);
    TpGeometry* spare = TpGeometryCreate(3, 1, 0);
    ASSERT_NE(spare, nullptr);
    EXPECT_EQ(g_frames, 2);
    EXPECT_EQ(g_atomics, 2);
    // TearDown closes the engine with all of these still allocated and checks the counts.
}

} // namespace

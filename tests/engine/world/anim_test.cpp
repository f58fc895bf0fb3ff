// Animation sequences: key loops, positions, the end-of-key callback, cloning, and the keys'
// extension chunk.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "engine/core/error.h"
#include "engine/core/memory.h"
#include "engine/core/plugin.h"
#include "engine/core/stream.h"
#include "engine/world/anim.h"
#include "engine/world/clump.h"
#include "engine/world/geometry.h"
#include "engine/world/world_plugin.h"
#include "tools/writers/chunk_writer.h"
#include "tools/writers/world_writer.h"

namespace {

// Turns the attach result into the bool callback that WorldEngine takes.
bool AttachAnim() {
    return TpAnimPluginAttach() == 1;
}

// Finds the plug-in's entry in the geometry registry, so that the chunk tests can call its size
// and write callbacks directly. Gives null if the plug-in is not registered.
TvPluginEntry* AnimEntry() {
    for (TvPluginEntry* e = TpGeometryRegistry.firstRegEntry; e; e = e->nextRegEntry)
        if (e->pluginId == kTpAnimPluginId) return e;
    return nullptr;
}

// Holds one atomic with one geometry. The keys belong to the geometry, while the current key and
// position belong to the atomic, so most tests set up the first and then move the second.
class AnimTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine_ = std::make_unique<WorldEngine>(AttachAnim);
        ASSERT_TRUE(engine_->ok());
        geometry_ = TpGeometryCreate(1, 0, 0);
        ASSERT_NE(geometry_, nullptr);
        atomic_ = TpAtomicCreate();
        TpAtomicSetGeometry(atomic_, geometry_, 0);
    }
    // The atomic goes before the geometry it uses, and the engine last. A test that destroys
    // either object itself must set the member to null.
    void TearDown() override {
        if (atomic_) TpAtomicDestroy(atomic_);
        if (geometry_) TpGeometryDestroy(geometry_);
        engine_.reset();
    }
    // Keys of durations 1, 2 and 3 going from target i to i + 1.
    void ThreeKeys() {
        ASSERT_TRUE(TpAnimSequenceGeometryCreateKeys(geometry_, 3));
        // SetKey takes the end target before the start target. Key i lasts i + 1, so a position
        // also tells which keys have been passed.
        for (int i = 0; i < 3; i++)
            TpAnimSequenceGeometrySetKey(geometry_, i, uint16_t(i + 1), uint16_t(i), float(i + 1));
    }
    // Time since the start of the current key, not since the start of the sequence.
    float Position() { return TpInterpolatorGetPosition(TpAtomicGetInterpolator(atomic_)); }
    uint32_t ErrorPlugin() {
        TvErrorRecord err{};
        TvErrorGet(&err);
        return err.pluginID;
    }
    std::unique_ptr<WorldEngine> engine_;
    TpGeometry* geometry_ = nullptr;
    TpAtomic* atomic_ = nullptr;
};

TEST_F(AnimTest, AddingTimeWalksTheLoopOfKeys) {
    ThreeKeys();
    struct Step {
        float delta;
        int key;
        float position;
    };
    // Durations 1, 2, 3: a total of 6 brings the atomic back to key 0.
    const Step steps[] = {{0.5f, 0, 0.5f}, {1.0f, 1, 0.5f}, {2.0f, 2, 0.5f},
                          {3.0f, 0, 0.5f}, {6.0f, 0, 0.5f}, {4.5f, 2, 2.0f}};
    // The steps add up on one atomic, so their order matters. The last one starts at 0.5 in key 0:
    // 0.5 + 4.5 = 5, less 1 and 2 for the first two keys, leaves 2 in key 2.
    for (const Step& s : steps) {
        // No key has been chosen before the first step, so adding time must also start the
        // sequence at key 0.
        ASSERT_EQ(TpAnimSequenceAtomicAddTime(atomic_, s.delta), atomic_);
        EXPECT_EQ(TpAnimSequenceAtomicGetCurrentKeyIndex(atomic_), s.key) << s.delta;
        EXPECT_FLOAT_EQ(Position(), s.position) << s.delta;
        // The interpolator has to follow each key change: it takes over the key's targets, and its
        // time is the key's duration.
        const TpInterpolator* in = TpAtomicGetInterpolator(atomic_);
        EXPECT_EQ(in->startMorphTarget, s.key);
        EXPECT_EQ(in->endMorphTarget, s.key + 1);
        EXPECT_FLOAT_EQ(in->time, float(s.key + 1));
    }
}

// Time of many laps of tiny keys goes whole laps at once (without that the loop below would
// run 10^9 times); the key and position reached are those of walking key by key.
TEST_F(AnimTest, ManyLapsInOneStepEndWhereWalkingWould) {
    ASSERT_TRUE(TpAnimSequenceGeometryCreateKeys(geometry_, 3));
    const float durations[] = {0.5f, 0.25f, 0.25f}; // a lap of 1.0
    for (int i = 0; i < 3; i++)
        TpAnimSequenceGeometrySetKey(geometry_, i, 0, 0, durations[i]);
    // A thousand laps of 1.0 leave 0.3, which falls inside key 0. Floats near 1000 are about
    // 0.00006 apart, hence the loose tolerance below.
    ASSERT_EQ(TpAnimSequenceAtomicAddTime(atomic_, 1000.3f), atomic_);
    EXPECT_EQ(TpAnimSequenceAtomicGetCurrentKeyIndex(atomic_), 0);
    EXPECT_NEAR(Position(), 0.3f, 1e-3f);

    // The keys are rewritten in place, which makes a lap three millionths long.
    TpAnimSequenceGeometrySetKey(geometry_, 0, 0, 0, 1e-6f);
    TpAnimSequenceGeometrySetKey(geometry_, 1, 0, 0, 1e-6f);
    TpAnimSequenceGeometrySetKey(geometry_, 2, 0, 0, 1e-6f);
    TpAnimSequenceAtomicSetCurrentKey(atomic_, 0);
    ASSERT_EQ(TpAnimSequenceAtomicAddTime(atomic_, 1000.0f), atomic_);
    // Only the upper bound is checked: float rounding at 1000 is coarser than a whole key, so the
    // exact position means nothing here.
    EXPECT_LE(Position(), 1e-6f);
}

TEST_F(AnimTest, KeyNextAndCustomCallBackSteerTheSequence) {
    ThreeKeys();
    // Key 0 now skips key 1: 1.25 less its duration of 1 leaves 0.25 in key 2.
    TpAnimSequenceGeometrySetKeyNext(geometry_, 0, 2);
    TpAnimSequenceAtomicAddTime(atomic_, 1.25f);
    EXPECT_EQ(TpAnimSequenceAtomicGetCurrentKeyIndex(atomic_), 2);
    EXPECT_FLOAT_EQ(Position(), 0.25f);
    // A callback that holds the last frame of the key.
    TpAnimSequenceGeometrySetCallBack(geometry_, [](TpAtomic*, float) { return 3.0f - 0.5f; });
    // 10.25 is past the end of key 2, so the callback runs. The 2.5 it returns becomes the
    // position, and as that lies within the key's duration of 3 the sequence stays there.
    TpAnimSequenceAtomicAddTime(atomic_, 10.0f);
    EXPECT_EQ(TpAnimSequenceAtomicGetCurrentKeyIndex(atomic_), 2);
    EXPECT_FLOAT_EQ(Position(), 2.5f);
}

TEST_F(AnimTest, PositionsAndKeyIndicesOutsideTheKeyAreIgnored) {
    ThreeKeys();
    // Creating keys does not select one; the index stays -1 until a key is set or time is added.
    EXPECT_EQ(TpAnimSequenceAtomicGetCurrentKeyIndex(atomic_), -1);
    ASSERT_EQ(TpAnimSequenceAtomicSetCurrentKey(atomic_, 1), atomic_);
    struct Case {
        float position;
        float expected;
    };
    // Key 1 lasts 2, and both ends are valid positions. A refused value leaves the one before it,
    // so 2.01 and -0.5 both still show 2.0, and the order of the cases matters.
    const Case cases[] = {{1.5f, 1.5f}, {2.0f, 2.0f}, {2.01f, 2.0f}, {-0.5f, 2.0f}, {0.0f, 0.0f}};
    for (const Case& c : cases) {
        EXPECT_EQ(TpAnimSequenceAtomicSetPosition(atomic_, c.position), atomic_);
        EXPECT_FLOAT_EQ(Position(), c.expected) << c.position;
    }
    TpAnimSequenceAtomicSetPosition(atomic_, 1.0f);
    // The first index past the end and a negative one: the call still returns the atomic, but key
    // and position stay as they were.
    for (int index : {3, -1}) {
        EXPECT_EQ(TpAnimSequenceAtomicSetCurrentKey(atomic_, index), atomic_);
        EXPECT_EQ(TpAnimSequenceAtomicGetCurrentKeyIndex(atomic_), 1);
        EXPECT_FLOAT_EQ(Position(), 1.0f);
    }
    EXPECT_EQ(TpAnimSequenceGeometryGetKey(geometry_, 3), nullptr);
}

TEST_F(AnimTest, AtomicWithoutGeometryReportsThePluginError) {
    // Without a geometry there are no keys, so adding time gives null and the index is -1, with
    // the error filed under the plug-in's own id.
    TpAtomic* bare = TpAtomicCreate();
    EXPECT_EQ(TpAnimSequenceAtomicAddTime(bare, 1.0f), nullptr);
    EXPECT_EQ(TpAnimSequenceAtomicGetCurrentKeyIndex(bare), -1);
    EXPECT_EQ(ErrorPlugin(), kTpAnimPluginId);
    TpAtomicDestroy(bare);
}

TEST_F(AnimTest, TimeThatCannotBeUsedUpStopsAtTheEndOfTheKey) {
    struct Case {
        float duration;
        float delta;
    };
    // In none of these does walking the keys use up the time: a duration of 0 takes nothing off, a
    // negative one adds to it, infinity stays infinite, and 1e30 - 1 is still 1e30 as a float.
    const Case cases[] = {
        {0.0f, 1.0f}, {-1.0f, 1.0f}, {1.0f, std::numeric_limits<float>::infinity()}, {1.0f, 1e30f}};
    for (const Case& c : cases) {
        // Each case makes its keys anew on the same geometry, so the current key has to be set
        // again before time is added.
        TpAnimSequenceGeometryCreateKeys(geometry_, 2);
        TpAnimSequenceGeometrySetKey(geometry_, 0, 1, 0, c.duration);
        TpAnimSequenceGeometrySetKey(geometry_, 1, 0, 1, c.duration);
        TpAnimSequenceAtomicSetCurrentKey(atomic_, 0);
        EXPECT_EQ(TpAnimSequenceAtomicAddTime(atomic_, c.delta), atomic_);
        // The key reached is left open; what must hold is that the call returns and the position
        // is a usable number.
        EXPECT_TRUE(std::isfinite(Position())) << c.duration << " " << c.delta;
    }
}

TEST_F(AnimTest, ClonesKeepTheirKeyAndPosition) {
    ThreeKeys();
    // 1.5 less key 0's duration of 1 leaves 0.5 in key 1, which the clone must show as well.
    TpAnimSequenceAtomicAddTime(atomic_, 1.5f);
    TpAtomic* copy = TpAtomicClone(atomic_);
    EXPECT_EQ(TpAnimSequenceAtomicGetCurrentKeyIndex(copy), 1);
    EXPECT_FLOAT_EQ(TpInterpolatorGetPosition(TpAtomicGetInterpolator(copy)), 0.5f);
    TpAtomicDestroy(copy);

    // A copied geometry's keys link among themselves, so they outlive the source.
    TpGeometry* other = TpGeometryCreate(1, 0, 0);
    // Differs from the usual step from the last key back to key 0, so a copy that merely rebuilt
    // the default links would be noticed.
    TpAnimSequenceGeometrySetKeyNext(geometry_, 2, 1);
    ASSERT_TRUE(TvPluginCopyObject(&TpGeometryRegistry, other, geometry_));
    // With the source gone before the checks, a link left pointing into the old keys would no
    // longer lead to live memory.
    TpAtomicDestroy(atomic_);
    atomic_ = nullptr;
    TpGeometryDestroy(geometry_);
    geometry_ = nullptr;
    for (int i = 0; i < 3; i++) {
        const TpAnimKey* key = TpAnimSequenceGeometryGetKey(other, i);
        ASSERT_NE(key, nullptr);
        // Compares addresses within the copy's own table, so equal contents are not enough.
        EXPECT_EQ(key->next, TpAnimSequenceGeometryGetKey(other, i == 2 ? 1 : i + 1));
        EXPECT_FLOAT_EQ(key->duration, float(i + 1));
    }
    TpGeometryDestroy(other);
}

class AnimChunkTest : public AnimTest {
protected:
    // Reads an extension chunk holding `body` as the plug-in's data into a fresh geometry.
    TpGeometry* ReadInto(const std::vector<uint8_t>& body) {
        // The bytes are kept in a member, so they last at least as long as the stream that reads
        // them.
        ChunkWriter w;
        WriteExtension(w, {{kTpAnimPluginId, body}});
        bytes_ = w.data();
        TvStream* stream = OpenReadStream(bytes_);
        TpGeometry* g = TpGeometryCreate(1, 0, 0);
        const bool ok = TvPluginStreamRead(&TpGeometryRegistry, stream, g) != nullptr;
        TvStreamClose(stream, nullptr);
        // A refused chunk gives null and the half-read geometry is destroyed here; otherwise the
        // caller owns the geometry.
        return ok ? g : (TpGeometryDestroy(g), nullptr);
    }
    std::vector<uint8_t> bytes_;
};

TEST_F(AnimChunkTest, KeysWrittenReadBack) {
    ThreeKeys();
    TpAnimSequenceGeometrySetKeyNext(geometry_, 2, 1);
    TvPluginEntry* entry = AnimEntry();
    ASSERT_NE(entry, nullptr);
    const int32_t size = entry->getSizeCB(geometry_, entry->offset, entry->size);
    // Three records of five 32-bit words each, plus the count word: 64 bytes.
    ASSERT_EQ(size, 3 * 20 + 4);
    TvStream* out = TvStreamOpen(TV_STREAM_MEMORY, TV_STREAM_WRITE, nullptr);
    ASSERT_TRUE(entry->writeCB(out, size, geometry_, entry->offset, entry->size));
    TvMemory memory{};
    // Closing hands over the written buffer, which the test then has to release with TvFree, after
    // copying it into body.
    TvStreamClose(out, &memory);
    // The size callback has to agree with what is really written.
    ASSERT_EQ(memory.length, size_t(size));
    const std::vector<uint8_t> body(memory.start, memory.start + memory.length);
    TvFree(memory.start);

    TpGeometry* g = ReadInto(body);
    ASSERT_NE(g, nullptr);
    for (int i = 0; i < 3; i++) {
        const TpAnimKey* key = TpAnimSequenceGeometryGetKey(g, i);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->startMorphTarget, i);
        EXPECT_EQ(key->endMorphTarget, i + 1);
        // The record has no field for the reciprocal, so the reader must work it out from the
        // duration.
        EXPECT_FLOAT_EQ(key->recipDuration, 1.0f / float(i + 1));
        // A link is stored as a key index and turned back into a pointer into the new geometry's
        // table.
        EXPECT_EQ(key->next, TpAnimSequenceGeometryGetKey(g, i == 2 ? 1 : i + 1));
    }
    EXPECT_EQ(TpAnimSequenceGeometryGetKey(g, 3), nullptr);
    TpGeometryDestroy(g);
}

// Key records as stored: word 0, end target, start target, duration, next key index.
TEST_F(AnimChunkTest, KeysFromHandWrittenBytes) {
    // Little-endian words, written by hand so that the layout is checked apart from the plug-in's
    // own writer. The start and end targets differ in each record, so swapping the two fields
    // would show.
    const std::vector<uint8_t> body = {
        2, 0, 0, 0,                                                       // two keys
        7, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0x00, 0x3F, 1, 0, 0, 0, // 0.5 s, next 1
        0, 0, 0, 0, 4, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0x80, 0x3E, 0, 0, 0, 0, // 0.25 s, next 0
    };
    TpGeometry* g = ReadInto(body);
    ASSERT_NE(g, nullptr);
    const TpAnimKey* first = TpAnimSequenceGeometryGetKey(g, 0);
    const TpAnimKey* second = TpAnimSequenceGeometryGetKey(g, 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->word, 7u);
    EXPECT_EQ(first->endMorphTarget, 3);
    EXPECT_EQ(first->startMorphTarget, 2);
    EXPECT_EQ(first->duration, 0.5f);
    EXPECT_EQ(first->recipDuration, 2.0f);
    EXPECT_EQ(first->next, second);
    EXPECT_EQ(second->endMorphTarget, 4);
    EXPECT_EQ(second->duration, 0.25f);
    EXPECT_EQ(second->next, first);
    TpGeometryDestroy(g);
}

// A table without keys still writes its count word: the size says 4 bytes.
TEST_F(AnimChunkTest, SizeOfNoKeysIsTheCountWord) {
    TvPluginEntry* entry = AnimEntry();
    ASSERT_NE(entry, nullptr);
    // The fixture's geometry has had no keys created at this point.
    EXPECT_EQ(entry->getSizeCB(geometry_, entry->offset, entry->size), 4);
}

TEST_F(AnimChunkTest, DamagedKeyTablesAreRefused) {
    // Writes one 20-byte record in the stored field order; the count word has to be written before
    // it.
    auto key = [](ChunkWriter& w, uint32_t next) { w.U32(0).U32(1).U32(0).F32(1.0f).U32(next); };
    ChunkWriter badNext, tooMany, empty;
    // With one key the only valid link is index 0, so 1 points just past the table.
    key(badNext.I32(1), 1);
    // The count promises two records, but only one follows: 24 bytes where 44 are needed.
    key(tooMany.I32(2), 0);
    empty.I32(0);
    EXPECT_EQ(ReadInto(badNext.data()), nullptr);
    EXPECT_EQ(ReadInto(tooMany.data()), nullptr);
    // A count of 0 is valid and must be told apart from damage: the read succeeds and leaves a
    // geometry without keys.
    TpGeometry* g = ReadInto(empty.data());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(TpAnimSequenceGeometryGetKey(g, 0), nullptr);
    TpGeometryDestroy(g);
}

} // namespace

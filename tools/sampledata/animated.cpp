#include "tools/sampledata/animated.h"

#include <string>

#include "tests/support/chunk_writer.h"
#include "tests/support/frame_list_writer.h"
#include "tests/support/pack_writer.h"
#include "tests/support/resfile_writer.h"
#include "tools/sampledata/objects.h"
#include "tools/sampledata/surfaces.h"

namespace {

constexpr uint32_t kPartTagPlugin = 368;
constexpr uint32_t kAnimPlugin = 261;
constexpr uint32_t kLevel11Group = 0x800;

std::vector<uint8_t> TagBytes(uint32_t tag) {
    ChunkWriter w;
    w.U32(tag);
    return w.data();
}

// A body of two shapes: the dart at rest and the same dart stretched by `stretch`, as the two
// morph targets its keys move between.
GeometryRecord TwoShapeBody(float radius, float length, float stretch, int32_t keys, float duration) {
    GeometryRecord g = SampleDart(radius, length);
    MorphRecord stretched = SampleDart(radius, length * stretch).morphs[0];
    g.morphs.push_back(stretched);
    g.extension = {SampleAnimKeys(keys, duration)};
    return g;
}

struct TaggedPart {
    uint32_t tag;
    float x, y, z;   // the part's frame under the root
    float size;      // the part's dart radius
};

// The root atomic on the clump's own frame (tag 1), then each part on a child frame of its own.
std::string TaggedModel(GeometryRecord body, const std::vector<TaggedPart>& parts,
                        std::array<uint8_t, 4> colour) {
    std::vector<FrameRecord> frames{FrameAt(0, 0, 0, -1)};
    std::vector<AtomicRecord> atomics(1);
    atomics[0].geometry = std::move(body);
    atomics[0].extension = {{kPartTagPlugin, TagBytes(1)}};
    for (const TaggedPart& p : parts) {
        frames.push_back(FrameAt(p.x, p.y, p.z, 0));
        AtomicRecord a;
        a.frameIndex = uint32_t(frames.size() - 1);
        a.geometry = SampleDart(p.size, p.size);
        a.extension = {{kPartTagPlugin, TagBytes(p.tag)}};
        atomics.push_back(std::move(a));
    }
    for (AtomicRecord& a : atomics)
        SampleDressModel(a.geometry, kSampleSkinTexture, colour);
    ChunkWriter w;
    WriteClump(w, frames, atomics);
    return std::string(w.data().begin(), w.data().end());
}

// A type of the level-11 group on its model with `blocks` private records a chunk; a moving
// body in water colliding with objects, and able to die when `canDie`.
std::vector<uint8_t> ArenaType(uint32_t type, const char* model, float energy, uint32_t blocks,
                               bool body, bool canDie) {
    std::vector<uint8_t> r = TypeRecord(type);
    SampleTypeSetName(r, 34, model);
    SampleTypeSetFloat(r, 1, energy);
    SampleTypeSetFloat(r, 10, 1.0f);
    SampleTypeSetFloat(r, 11, 1.0f);
    SampleTypeSetWord(r, 7, (1u << 0) | (canDie ? 1u << 20 : 0u));
    if (body) {
        SampleTypeSetWord(r, 31, (1u << 28) | (8u << 14) | 8u);
        SampleTypeSetFloat(r, 2, 1.0f);
        SampleTypeSetFloat(r, 3, 1.0f);
    }
    SampleTypeSetWord(r, 30, kLevel11Group);
    SampleTypeSetWord(r, 32, blocks << 16);
    SampleTypeSetWord(r, 69, 100);
    SampleTypeSetWord(r, 70, 100);
    return r;
}

} // namespace

ExtensionData SampleAnimKeys(int32_t count, float duration) {
    ChunkWriter w;
    w.I32(count);
    for (int32_t i = 0; i < count; i++) {
        const uint32_t start = uint32_t(i & 1), end = start ^ 1u;
        w.U32(0).U32(end).U32(start).F32(duration).U32(uint32_t((i + 1) % count));
    }
    return {kAnimPlugin, w.data()};
}

void SampleAnimatedTypeRecords(std::vector<std::vector<uint8_t>>& types) {
    types.push_back(ArenaType(kSampleScarabType, "SCARAB", kSampleScarabEnergy, 2, false, false));
    types.push_back(ArenaType(kSampleArenaFlyType, "ARENAFLY", 1.0f, 4, true, true));
    types.push_back(ArenaType(kSampleStoneBallType, "BOULDER", 10.0f, 4, true, true));
    types.push_back(ArenaType(kSampleArenaPrizeType, "PRIZE", 1.0f, 2, true, false));
    for (uint32_t chips : {387u, 240u})
        types.push_back(ArenaType(chips, "CHIP", 1.0f, 0, true, true));
}

void SampleAnimatedModels(std::vector<PackWriterEntry>& clumpPack) {
    // The scarab plays keys 0 to 19; its emitter sits at the head, its feet at the front.
    clumpPack.push_back({"SCARAB.DFF", TaggedModel(TwoShapeBody(2.0f, 3.0f, 1.1f, 20, 0.3f),
                                                   {{kSampleScarabEmitterTag, 0.0f, 1.0f, 1.5f, 0.3f},
                                                    {5, 1.5f, -1.0f, 1.0f, 0.3f},
                                                    {6, -1.5f, -1.0f, 1.0f, 0.3f}},
                                                   {150, 120, 60, 255})});
    // The fly plays keys 0 to 9 and shows one of its two wing shapes (tags 3 and 4).
    clumpPack.push_back({"ARENAFLY.DFF", TaggedModel(TwoShapeBody(0.4f, 0.8f, 1.2f, 10, 0.2f),
                                                     {{3, 0.5f, 0.2f, 0.0f, 0.3f}, {4, -0.5f, 0.2f, 0.0f, 0.3f}},
                                                     {60, 60, 70, 255})});
    clumpPack.push_back({"BOULDER.DFF", TaggedModel(SampleDart(1.0f, 1.0f), {}, {140, 130, 120, 255})});
    clumpPack.push_back({"PRIZE.DFF", TaggedModel(SampleDart(0.4f, 0.6f), {}, {230, 200, 60, 255})});
    clumpPack.push_back({"CHIP.DFF", TaggedModel(SampleDart(0.2f, 0.3f), {}, {140, 130, 120, 255})});
}

#include "tools/sampledata/animated.h"

#include <string>

#include "game/objects/objecttypes.h"
#include "tools/sampledata/objects.h"
#include "tools/sampledata/surfaces.h"
#include "tools/writers/chunk_writer.h"
#include "tools/writers/frame_list_writer.h"
#include "tools/writers/pack_writer.h"
#include "tools/writers/puppet_writer.h"
#include "tools/writers/resfile_writer.h"

namespace {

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

} // namespace

std::string SampleTaggedModel(GeometryRecord body, const std::vector<SampleTaggedPart>& parts,
                              std::array<uint8_t, 4> colour, bool glows) {
    std::vector<FrameRecord> frames{FrameAt(0, 0, 0, -1)};
    std::vector<AtomicRecord> atomics(1);
    atomics[0].geometry = std::move(body);
    atomics[0].extension = {{kSamplePartTagPlugin, TagBytes(1)}};
    for (const SampleTaggedPart& p : parts) {
        frames.push_back(FrameAt(p.x, p.y, p.z, p.parent));
        AtomicRecord a;
        a.frameIndex = uint32_t(frames.size() - 1);
        a.geometry = SampleDart(p.size, p.length > 0.0f ? p.length : p.size);
        a.extension = {{kSamplePartTagPlugin, TagBytes(p.tag)}};
        atomics.push_back(std::move(a));
    }
    for (AtomicRecord& a : atomics) {
        SampleDressModel(a.geometry, kSampleSkinTexture, colour);
        // A model its type draws full bright needs colours of its own to be lit by: without them
        // it is drawn black.
        if (glows) {
            a.geometry.flags |= 0x08;
            a.geometry.preLight.assign(size_t(4 * a.geometry.numVertices), 255);
        }
    }
    ChunkWriter w;
    WriteClump(w, frames, atomics);
    return std::string(w.data().begin(), w.data().end());
}

namespace {

// A type of the level-11 group on its model with `blocks` private records a chunk; a moving
// body in water colliding with objects, and able to die when `canDie`.
std::vector<uint8_t> ArenaType(uint32_t type, const char* model, float energy, uint32_t blocks,
                               bool body, bool canDie) {
    std::vector<uint8_t> r = TypeRecord(type);
    SampleTypeSetName(r, 34, model);
    SampleTypeSetFloat(r, 1, energy);
    SampleTypeSetFloat(r, 10, 1.0f);
    SampleTypeSetFloat(r, 11, 1.0f);
    SampleTypeSetWord(r, 7, kMV2TypeCollidesObjects | (canDie ? kMV2TypeCanDie : 0u));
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

// An octahedron about `c` with half-sizes `h`: its six corners (+x, -x, +y, -y, +z, -z) and its
// eight faces wound outward.
struct Octahedron {
    std::array<PuppetVector, 6> corners;
    std::array<std::array<uint32_t, 3>, 8> faces;
};
Octahedron OctahedronAt(PuppetVector c, PuppetVector h) {
    Octahedron o;
    o.corners = {PuppetVector{c[0] + h[0], c[1], c[2]}, PuppetVector{c[0] - h[0], c[1], c[2]},
                 PuppetVector{c[0], c[1] + h[1], c[2]}, PuppetVector{c[0], c[1] - h[1], c[2]},
                 PuppetVector{c[0], c[1], c[2] + h[2]}, PuppetVector{c[0], c[1], c[2] - h[2]}};
    size_t f = 0;
    for (uint32_t x : {0u, 1u})
        for (uint32_t y : {2u, 3u})
            for (uint32_t z : {4u, 5u}) {
                // An odd number of negative axes turns the corner order round.
                const bool flipped = ((x & 1u) + (y & 1u) + (z & 1u)) & 1u;
                o.faces[f++] = flipped ? std::array<uint32_t, 3>{x, z, y} : std::array<uint32_t, 3>{x, y, z};
            }
    return o;
}

// The mummy's body: one tall octahedron, with an arm on each side and the chest protector in
// front, each about its hit shape, so that a shot at a part strikes the body on that part's hit
// shape; all of their corners are moved by the puppet's root, whose pose stands a unit lower (so
// the parts are written a unit above their hit shapes' centres).
constexpr PuppetVector kMummyBodyCentre{0.0f, 1.0f, 0.0f}, kMummyBodySize{1.2f, 2.2f, 0.8f};
constexpr uint32_t kMummyCorners = 24;

std::vector<Octahedron> MummyShapes() {
    const float s = kSampleMummyHitSize;
    std::vector<Octahedron> shapes{OctahedronAt(kMummyBodyCentre, kMummyBodySize)};
    for (const float* part : {kSampleMummyLeftHit, kSampleMummyRightHit, kSampleMummyProtector})
        shapes.push_back(OctahedronAt({part[0], part[1] + 1.0f, part[2]}, {s, s, s}));
    return shapes;
}

std::string MummyModel() {
    GeometryRecord g;
    g.numVertices = kMummyCorners;
    MorphRecord m;
    uint32_t first = 0;
    for (const Octahedron& shape : MummyShapes()) {
        for (const PuppetVector& v : shape.corners)
            m.vertices.push_back({v[0], v[1], v[2]});
        for (const auto& t : shape.faces)
            g.triangles.push_back({uint16_t(first + t[0]), uint16_t(first + t[1]), uint16_t(first + t[2]), 0xFFFF});
        first += uint32_t(shape.corners.size());
    }
    m.sphere = {0, 1, 0, 2.5f};
    g.morphs.push_back(m);
    return SampleSkinModel(std::move(g), {200, 190, 150, 255});
}

// The nodes the mummy's code looks up, each under the root (id 1) or under the chest (2) and the
// head (3); the root moves the body's six corners. The three hit shapes lie on their nodes; the
// root's pose stands a unit lower, so each shape is written a unit above its centre.
std::vector<uint8_t> MummyPuppet() {
    PuppetFileRecord file;
    file.vertexNodeCounts.assign(kMummyCorners, 1);
    std::vector<uint32_t> corners(kMummyCorners);
    for (uint32_t i = 0; i < kMummyCorners; ++i) corners[i] = i;
    file.nodes = {{0, 1, "root", {0, 0, 0}, corners, {}},
                  {1, 2, "chest", {0, 1.5f, 0}, {}, {}},
                  {2, 3, "head", {0, 2.5f, 0}, {}, {}},
                  {3, 4, "left eye", {0.3f, 2.7f, 0.5f}, {}, {}},
                  {3, 5, "right eye", {-0.3f, 2.7f, 0.5f}, {}, {}},
                  {2, 6, "left palm", {1.6f, 1.0f, 0.5f}, {}, {}},
                  {2, 7, "right palm", {-1.6f, 1.0f, 0.5f}, {}, {}},
                  {1, 8, "left hit", {1.5f, 1.0f, 0}, {}, {}},
                  {1, 9, "right hit", {-1.5f, 1.0f, 0}, {}, {}},
                  {1, 10, "protector", {0, 0.5f, 0.8f}, {}, {}},
                  {1, 11, "heart", {0, 0.5f, 0.5f}, {}, {}}};
    const std::pair<uint32_t, const float*> hits[3] = {
        {8, kSampleMummyLeftHit}, {9, kSampleMummyRightHit}, {10, kSampleMummyProtector}};
    for (const auto& [node, centre] : hits) {
        const float s = kSampleMummyHitSize;
        const Octahedron o = OctahedronAt({centre[0], centre[1] + 1.0f, centre[2]}, {s, s, s});
        file.shapes.push_back({node, {o.corners.begin(), o.corners.end()}, {o.faces.begin(), o.faces.end()}});
    }
    return PuppetFileBytes(file);
}

// Each animation turns one node out and back over `length` seconds; the charge runs through four steps before the
// code plays "charged".
std::vector<uint8_t> MummyAnims() {
    const auto swing = SwingAnim;
    return AnimsFileBytes({swing("startcharge", 2, 10.0f, 0.5f), swing("charge2", 2, 10.0f, 0.5f),
                           swing("charge3", 2, 10.0f, 0.5f), swing("charge4", 2, 10.0f, 0.5f),
                           swing("charged", 2, 20.0f, 0.5f), swing("throwdone", 2, 5.0f, 1.0f),
                           swing("leftarmfire", 6, 40.0f, 1.0f), swing("rightarmfire", 7, 40.0f, 1.0f),
                           swing("protectorhit", 2, -15.0f, 0.4f), swing("leftarmoff", 6, 90.0f, 0.7f),
                           swing("rightarmoff", 7, 90.0f, 0.7f), swing("mummydead", 1, 60.0f, 1.5f)});
}

constexpr const char* kMummyScript =
    "leftarmfire { end { callback leftarmfire callback leftarmfired } }\n"
    "rightarmfire { end { callback rightarmfire callback rightarmfired } }\n"
    "startcharge { end { callback charging anim charge2 } }\n"
    "charge2 { end { callback charging anim charge3 } }\n"
    "charge3 { end { callback charging anim charge4 } }\n"
    "charge4 { end { callback charging } }\n"
    "charged { end { callback throwcharge anim throwdone } }\n"
    "throwdone { end { callback mummychargeoff } }\n"
    "mummydead { end { callback mummydead } }\n";

// The hall's group (level 7).
constexpr uint32_t kLevel7Group = 0x100;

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
    // The scarab, its flies and its stone balls answer the world's queries with their root
    // atomics: the player's shots meet them. The scarab, the row's target, glows (drawn full
    // bright), and so do the flies that shoot at the player; the balls and chips about them are
    // dark.
    types.push_back(ArenaType(kSampleScarabType, "SCARAB", kSampleScarabEnergy, 2, false, false));
    SampleTypeSetWord(types.back(), 33, (1u << 12) | (1u << 16));
    types.push_back(ArenaType(kSampleArenaFlyType, "ARENAFLY", 1.0f, 4, true, true));
    SampleTypeSetWord(types.back(), 33, (1u << 12) | (1u << 16));
    types.push_back(ArenaType(kSampleStoneBallType, "BOULDER", 10.0f, 4, true, true));
    SampleTypeSetWord(types.back(), 33, 1u << 12);
    // A heavy ball in thick water: the scarab's push rolls it towards the player at a walking
    // pace (under two units a second), slowly enough to be shot on its way.
    SampleTypeSetFloat(types.back(), 3, 0.1f);
    SampleTypeSetWord(types.back(), 31, (1u << 28) | (3u << 14) | 3u);
    types.push_back(ArenaType(kSampleArenaPrizeType, "PRIZE", 1.0f, 2, true, false));
    // The prize falls to the seabed and lies there until the craft takes it.
    SampleTypeSetWord(types.back(), 7, kMV2TypeCollidesObjects | kMV2TypeCollidesWorld);
    for (uint32_t chips : {387u, 240u})
        types.push_back(ArenaType(chips, "CHIP", 1.0f, 0, true, true));
    // The mummy stands where its level puts it; its handler makes it a puppet of its own folder.
    types.push_back(ArenaType(kSampleMummyType, "MUMMY", 100.0f, 0, false, false));
    SampleTypeSetWord(types.back(), 30, kLevel7Group);
    // Its heart: a small body the hall's script drags away.
    types.push_back(ArenaType(kSampleMummyHeartType, "PRIZE", 1.0f, 0, true, false));
    SampleTypeSetWord(types.back(), 30, kLevel7Group);
}

void SampleAnimatedModels(std::vector<PackWriterEntry>& clumpPack) {
    // The scarab plays keys 0 to 19; its feet are at the front, and its laser's emitter sits on
    // its back, the end it turns to the player as it attacks, where the player's shots meet it.
    clumpPack.push_back(
        {"SCARAB.DFF", SampleTaggedModel(TwoShapeBody(2.0f, 3.0f, 1.1f, 20, 0.3f),
                                         {{kSampleScarabEmitterTag, 0.0f, 1.0f, -1.5f, 0.3f},
                                          {5, 1.5f, -1.0f, 1.0f, 0.3f},
                                          {6, -1.5f, -1.0f, 1.0f, 0.3f}},
                                         {240, 110, 30, 255}, true)});
    // The fly plays keys 0 to 9 and shows one of its two wing shapes (tags 3 and 4); it glows
    // green against the dark water.
    clumpPack.push_back({"ARENAFLY.DFF", SampleTaggedModel(TwoShapeBody(0.4f, 0.8f, 1.2f, 10, 0.2f),
                                                     {{3, 0.5f, 0.2f, 0.0f, 0.3f}, {4, -0.5f, 0.2f, 0.0f, 0.3f}},
                                                     {150, 220, 60, 255}, true)});
    clumpPack.push_back({"BOULDER.DFF", SampleTaggedModel(SampleDart(1.0f, 1.0f), {}, {140, 130, 120, 255})});
    clumpPack.push_back({"PRIZE.DFF", SampleTaggedModel(SampleDart(0.4f, 0.6f), {}, {230, 200, 60, 255})});
    clumpPack.push_back({"CHIP.DFF", SampleTaggedModel(SampleDart(0.2f, 0.3f), {}, {140, 130, 120, 255})});
    // The mummy's folder lies under the pack's prefix, so it is read from the pack.
    clumpPack.push_back({"MUMMY.DFF", MummyModel()});
    const std::vector<uint8_t> puppet = MummyPuppet(), anims = MummyAnims();
    clumpPack.push_back({"mummy\\puppet.pup", std::string(puppet.begin(), puppet.end())});
    clumpPack.push_back({"mummy\\anims.bin", std::string(anims.begin(), anims.end())});
    clumpPack.push_back({"mummy\\anim.txt", kMummyScript});
}

#include "tools/sampledata/expedition.h"

#include <array>
#include <string>

#include "tools/sampledata/objects.h"
#include "tools/sampledata/surfaces.h"
#include "tools/writers/chunk_writer.h"
#include "tools/writers/frame_list_writer.h"
#include "tools/writers/level_writer.h"
#include "tools/writers/pack_writer.h"
#include "tools/writers/puppet_writer.h"
#include "tools/writers/resfile_writer.h"
#include "tools/writers/subs_writer.h"
#include "tools/writers/world_writer.h"

namespace {

constexpr uint32_t kLevelZeroGroup = 0x1, kLevelOneGroup = 0x4;
// What row 19 leaves of the friendly craft once it is lost.
constexpr uint32_t kFriendlyWreckType = 430;

std::vector<uint8_t> Tag(uint32_t tag) {
    ChunkWriter w;
    w.U32(tag);
    return w.data();
}

// The ramp's wedge: a slope 4 wide from half a unit under its waterline at z = +3 to 1.5 above
// it at z = -3, closed by its back and sides; every face looks outwards.
GeometryRecord Wedge() {
    GeometryRecord g;
    MorphRecord m;
    m.vertices = {{-2, -0.5f, 3}, {2, -0.5f, 3}, {2, 1.5f, -3}, {-2, 1.5f, -3}, {2, -0.5f, -3}, {-2, -0.5f, -3}};
    m.sphere = {0, 0.5f, 0, 4.0f};
    g.morphs.push_back(m);
    g.numVertices = int32_t(m.vertices.size());
    const uint16_t faces[6][3] = {{0, 1, 2}, {0, 2, 3}, {3, 2, 4}, {3, 4, 5}, {1, 4, 2}, {0, 3, 5}};
    for (const auto& f : faces)
        g.triangles.push_back({f[0], f[1], f[2], 0xFFFF});
    return g;
}

// The wedge on the root frame (tag 1); the strip's piece on tag 3 at the foot of the slope and
// the mark it slides to, tag 4, at its top: the strip slides along the way a craft runs up.
std::string RampModel() {
    std::vector<FrameRecord> frames{FrameAt(0, 0, 0, -1), FrameAt(0, 0.2f, 2.5f, 0), FrameAt(0, 1.2f, -2.5f, 0)};
    std::vector<AtomicRecord> atomics(3);
    atomics[0].geometry = Wedge();
    atomics[0].extension = {{kSamplePartTagPlugin, Tag(1)}};
    for (uint32_t i = 1; i < 3; i++) {
        atomics[i].frameIndex = i;
        atomics[i].geometry = SampleDart(0.2f, 0.4f);
        atomics[i].extension = {{kSamplePartTagPlugin, Tag(i + 2)}};
    }
    for (AtomicRecord& a : atomics)
        SampleDressModel(a.geometry, kSampleHullTexture, {220, 200, 90, 255});
    ChunkWriter w;
    WriteClump(w, frames, atomics);
    return std::string(w.data().begin(), w.data().end());
}

// The pond creature's nodes: the root, its two sacks at its sides, the left mandible's tip and
// the snout it spits from; each hangs on the root.
enum PondNode : uint32_t { kRoot = 1, kLeftSack, kRightSack, kMandible, kSnout };

// An octahedron of `r` about `c` (in the model's space), its faces looking outwards, moving with
// `node`: what a shot strikes.
PuppetShapeRecord HitShape(uint32_t node, const float (&c)[3], float r) {
    PuppetShapeRecord s{node, {}, {}};
    for (const PuppetVector& d : {PuppetVector{r, 0, 0}, PuppetVector{-r, 0, 0}, PuppetVector{0, r, 0},
                                  PuppetVector{0, -r, 0}, PuppetVector{0, 0, r}, PuppetVector{0, 0, -r}})
        s.vertices.push_back({c[0] + d[0], c[1] + d[1], c[2] + d[2]});
    s.triangles = {{0, 2, 4}, {4, 2, 1}, {1, 2, 5}, {5, 2, 0}, {4, 3, 0}, {1, 3, 4}, {5, 3, 1}, {0, 3, 5}};
    return s;
}

// The creature's body: a dart, and a sack on each side as an octahedron the size of the sack's
// hit shape, so that a shot aimed at a sack strikes the model where the sack's hit shape lies.
// Six corners each, in this order: the body's, the left sack's, the right sack's.
constexpr uint32_t kPondPartCorners = 6;
GeometryRecord PondBody() {
    GeometryRecord g = SampleDart(1.5f, 3.0f);
    for (const float* c : {kSamplePondLeftSack, kSamplePondRightSack}) {
        const uint16_t first = uint16_t(g.numVertices);
        const float r = kSamplePondSackReach;
        for (const std::array<float, 3>& d : {std::array<float, 3>{r, 0, 0}, {-r, 0, 0}, {0, r, 0}, {0, -r, 0}, {0, 0, r}, {0, 0, -r}})
            g.morphs[0].vertices.push_back({c[0] + d[0], c[1] + d[1], c[2] + d[2]});
        for (size_t t = 0; t < 8; t++) {
            const TriangleRecord dart = g.triangles[t];
            g.triangles.push_back({uint16_t(first + dart.v1), uint16_t(first + dart.v2), uint16_t(first + dart.v3), 0xFFFF});
        }
        g.numVertices += int32_t(kPondPartCorners);
    }
    return g;
}

// The root moves every corner of the body and its sacks (a node's own corners would be placed
// about its pivot).
std::vector<uint8_t> PondPuppet() {
    PuppetFileRecord file;
    file.vertexNodeCounts.assign(3 * kPondPartCorners, 1);
    std::vector<uint32_t> corners;
    for (uint32_t i = 0; i < 3 * kPondPartCorners; i++)
        corners.push_back(i);
    const float* l = kSamplePondLeftSack;
    const float* r = kSamplePondRightSack;
    file.nodes = {{0, kRoot, "root", {0, 0, 0}, corners, {}},
                  {kRoot, kLeftSack, "LeftSack", {l[0], l[1], l[2]}, {}, {}},
                  {kRoot, kRightSack, "RightSack", {r[0], r[1], r[2]}, {}, {}},
                  {kRoot, kMandible, "mandible_tip_left", {-0.5f, 0, 3.0f}, {}, {}},
                  {kRoot, kSnout, "NULL_snout", {0, 0.5f, 3.5f}, {}, {}}};
    constexpr float kCentre[3] = {0, 0, 0};
    file.shapes = {HitShape(kRoot, kCentre, 1.5f), HitShape(kLeftSack, kSamplePondLeftSack, kSamplePondSackReach),
                   HitShape(kRightSack, kSamplePondRightSack, kSamplePondSackReach)};
    return PuppetFileBytes(file);
}

// The stride sways the root from side to side.
std::vector<uint8_t> PondAnims() {
    AnimRecord stride{"stride", {kRoot}, {}};
    stride.keyframes.push_back({0.0f, 1.0f, {10, 0, 0, 0, 0, 0}});
    stride.keyframes.push_back({1.0f, 2.0f, {-10, 0, 0, 0, 0, 0}});
    return AnimsFileBytes({stride});
}

constexpr const char* kPondScript =
    "stride { trigger { state dostride } start { +state striding } end { -state striding -state dostride } }\n";

// A type of the level groups `groups` on `model` that never moves nor dies and meets objects.
std::vector<uint8_t> FixedType(uint32_t type, const char* model, float radius, uint32_t groups) {
    std::vector<uint8_t> r = TypeRecord(type);
    SampleTypeSetName(r, 34, model);
    SampleTypeSetFloat(r, 1, 100.0f);
    SampleTypeSetFloat(r, 10, radius);
    SampleTypeSetFloat(r, 11, radius);
    SampleTypeSetWord(r, 7, 1u << 0);
    SampleTypeSetWord(r, 30, groups);
    SampleTypeSetWord(r, 69, 100);
    SampleTypeSetWord(r, 70, 100);
    return r;
}

} // namespace

SubRecordSpec SampleFastCraft(SubRecordSpec craft) {
    if (!craft.parts.empty()) craft.parts[0].factor *= 2.0f;
    return craft;
}

std::vector<uint8_t> SampleLeapRampType() {
    std::vector<uint8_t> r = FixedType(kSampleLeapRampType, "RAMP", 4.0f, kLevelZeroGroup | kLevelOneGroup);
    // It meets objects through its collision tree, every atomic tested (the strip's two lose the
    // test when a ramp is made); two ramps' data a chunk.
    SampleTypeSetName(r, 42, "RAMP.COL");
    SampleTypeSetWord(r, 7, (1u << 0) | (1u << 2));
    SampleTypeSetWord(r, 32, 2u << 16);
    SampleTypeSetWord(r, 33, 2u << 12);
    return r;
}

void SampleExpeditionTypeRecords(std::vector<std::vector<uint8_t>>& types) {
    types.push_back(FixedType(kSamplePondCreatureType, "PONDY", 4.0f, kLevelOneGroup));
    // The friendly craft's wreck, left at its mark once the craft is lost: on the craft's model.
    types.push_back(FixedType(kFriendlyWreckType, "GP2SUB", 1.5f, kLevelOneGroup));
}

void SampleExpeditionModels(std::vector<PackWriterEntry>& clumpPack) {
    clumpPack.push_back({"RAMP.DFF", RampModel()});
    clumpPack.push_back({"PONDY.DFF", SampleSkinModel(PondBody(), {90, 140, 70, 255})});
    // The model folder lies under the pack's prefix, so it is read from the pack.
    const std::vector<uint8_t> puppet = PondPuppet(), anims = PondAnims();
    clumpPack.push_back({"pondy\\puppet.pup", std::string(puppet.begin(), puppet.end())});
    clumpPack.push_back({"pondy\\anims.bin", std::string(anims.begin(), anims.end())});
    clumpPack.push_back({"pondy\\anim.txt", kPondScript});
}

void SampleExpeditionLevelOneRecords(LevelDesc& level) {
    const float* at = kSampleLevelOneRampAt;
    level.records.push_back({0x0102FFFF, 1, {LevelItemAt(kSampleLevelOneRampId, kSampleLeapRampType, at[0], at[1], at[2])}});
}

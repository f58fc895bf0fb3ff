// The player's types in the sample folder: the player's craft and the craft of the campaign's
// later missions, their shots (bolts, bullets, missiles, homing missiles, floating, sticky and
// skipping charges, zapper mines, pins, the swallow bait), the muzzle flash, debris pieces and a
// target group with its sockets, with generated models for clump.pak.
#include "tools/sampledata/player.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "tools/sampledata/shapes.h"
#include "tools/sampledata/surfaces.h"
#include "tools/writers/chunk_writer.h"
#include "tools/writers/frame_list_writer.h"
#include "tools/writers/pack_writer.h"
#include "tools/writers/resfile_writer.h"
#include "tools/writers/world_writer.h"

namespace {


void SetWord(std::vector<uint8_t>& r, int32_t word, uint32_t v) {
    for (int i = 0; i < 4; i++)
        r[size_t(4 * word + i)] = uint8_t(v >> (8 * i));
}

void SetFloat(std::vector<uint8_t>& r, int32_t word, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    SetWord(r, word, v);
}

void SetName(std::vector<uint8_t>& r, int32_t word, const char* name) {
    std::memcpy(&r[size_t(4 * word)], name, std::strlen(name));
}

// A type of level group 0 on a model; `blocks` private records a chunk.
std::vector<uint8_t> Type(uint32_t type, const char* model, uint32_t blocks, float energy,
                          float radius) {
    std::vector<uint8_t> r = TypeRecord(type);
    SetName(r, 34, model);
    SetFloat(r, 1, energy);
    SetFloat(r, 10, radius);
    SetFloat(r, 11, radius);
    SetWord(r, 30, 0x1);
    SetWord(r, 32, blocks << 16);
    SetWord(r, 69, 100);
    SetWord(r, 70, 100);
    return r;
}

// A moving body in water (drag medium 8) colliding with objects and the landscape.
void Moving(std::vector<uint8_t>& r, uint32_t extraFlags) {
    SetWord(r, 7, (1u << 0) | (1u << 1) | extraFlags);
    SetWord(r, 31, (1u << 28) | (8u << 14) | 8u);
    SetWord(r, 33, 1u << 12);
    SetFloat(r, 2, 1.0f);
    SetFloat(r, 3, 1.0f);
}

constexpr auto Dart = SampleDart;

// The craft's hulls are yellow, their shots and pieces orange-red.
constexpr std::array<uint8_t, 4> kCraftColour{255, 215, 70, 255}, kShotColour{255, 110, 70, 255};

std::vector<uint8_t> Tag(uint32_t tag) {
    return {uint8_t(tag), uint8_t(tag >> 8), uint8_t(tag >> 16), uint8_t(tag >> 24)};
}

// A model of atomics on frames under the root, each with its part tag, in hull plating of the
// colour.
std::string Model(const std::vector<FrameRecord>& frames, std::vector<AtomicRecord> atomics,
                  const std::vector<uint32_t>& tags, std::array<uint8_t, 4> colour,
                  std::vector<SampleLook> looks = {}) {
    for (size_t i = 0; i < atomics.size(); i++) {
        atomics[i].extension = {{kSamplePartTagPlugin, Tag(tags[i])}};
        SampleDressModel(atomics[i].geometry, kSampleHullTexture, colour);
    }
    return SampleLookedModel(frames, std::move(atomics), std::move(looks));
}

std::string OneAtomic(const GeometryRecord& g) {
    AtomicRecord a;
    a.geometry = g;
    return Model({FrameAt(0, 0, 0, -1)}, {a}, {1}, kShotColour);
}

// A piece of a sunk craft's wreckage: a torn, blackened plate of hull bent along a rib, its torn
// edge rusted, drawn over the piece's dart (kept clear, for its extent).
std::string Debris() {
    const std::array<uint8_t, 4> charred{50, 46, 44, 255}, rib{85, 80, 76, 255}, rust{135, 70, 35, 255};
    GeometryRecord wreck = SampleShapes(
        {{SampleBox({-0.08f, 0, -0.04f}, {0.1f, 0.02f, 0.16f}), charred},
         {SampleBox({0.08f, 0.06f, 0.02f}, {0.08f, 0.02f, 0.13f}), charred},
         {SampleBox({0.0f, 0.03f, -0.01f}, {0.03f, 0.05f, 0.17f}), rib},
         {SampleBox({-0.17f, -0.01f, -0.05f}, {0.02f, 0.025f, 0.12f}), rust},
         {SampleBox({0.05f, 0.07f, 0.16f}, {0.06f, 0.02f, 0.02f}), rust}},
        kSampleHullTexture, 0.3f);
    AtomicRecord a;
    a.geometry = Dart(0.2f, 0.3f);
    return Model({FrameAt(0, 0, 0, -1)}, {a}, {1}, kShotColour, {{0, 0, 0, 0, kSampleLookTag, std::move(wreck), 0}});
}

// The machine gun's muzzle flash, along the barrel's line (+z): a white-hot core, four yellow
// tongues flaring forward and out from it and an orange collar at the muzzle, all shining by their
// own light; drawn over the flash's dart (kept clear, for its extent).
std::string Flash() {
    const std::array<uint8_t, 4> core{255, 250, 225, 255}, flame{255, 215, 70, 255}, collar{255, 140, 40, 255};
    std::vector<SampleShapePart> parts = {
        {SampleEllipsoid({0, 0, 0.05f}, {0.025f, 0.025f, 0.065f}, 8, 5), core, true},
        {SampleFrustum({0, 0, 0}, {0, 0, 0.02f}, 0.03f, 0.05f, 8), collar, true}};
    for (const auto& [x, y] : {std::pair{1.0f, 0.0f}, {-1.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, -1.0f}})
        parts.push_back({SampleFrustum({0.015f * x, 0.015f * y, 0.015f}, {0.055f * x, 0.055f * y, 0.1f}, 0.016f, 0.0f, 6),
                         flame, true});
    GeometryRecord look = SampleShapes(parts, kSampleHullTexture, 0.2f);
    AtomicRecord a;
    a.geometry = Dart(0.1f, 0.1f);
    return Model({FrameAt(0, 0, 0, -1)}, {a}, {1}, kShotColour, {{0, 0, 0, 0, kSampleLookTag, std::move(look), 0}});
}

using ModelPart = SampleCraftPart;

// The craft's fittings, each within the extent of the dart it stands for (`r` across, `l`
// along): a gun barrel along +z, a rudder fin, a box, a wheel turning about x.
constexpr std::array<uint8_t, 4> kFittingColour{70, 70, 80, 255};
GeometryRecord Fitting(const GeometryRecord& shape, float r, float l) {
    return SampleShapes({{shape, kFittingColour}}, kSampleHullTexture, std::fmax(r, l));
}
GeometryRecord Barrel(float r, float l) {
    return Fitting(SampleFrustum({0, 0, -l}, {0, 0, l}, r, 0.6f * r, 8), r, l);
}
GeometryRecord Fin(float r, float l) {
    return Fitting(SampleBox({0, 0, 0}, {r, 0.8f * l, 0.45f * l}), r, l);
}
GeometryRecord Block(float r, float l) {
    return Fitting(SampleBox({0, 0, 0}, {0.55f * r, 0.35f * r, 0.55f * l}), r, l);
}
GeometryRecord Wheel(float r) {
    return Fitting(SampleFrustum({-0.3f * r, 0, 0}, {0.3f * r, 0, 0}, 0.9f * r, 0.9f * r, 10), r, r);
}

// The remote vehicle's dock (tag 808) under the hull of `radius`, behind the nozzle: a cradle of
// two rails the vehicle rides between.
SampleLook Dock(float radius) {
    GeometryRecord rails = SampleShapes(
        {{SampleBox({-0.22f, 0.12f, 0}, {0.03f, 0.03f, 0.3f}), kFittingColour},
         {SampleBox({0.22f, 0.12f, 0}, {0.03f, 0.03f, 0.3f}), kFittingColour}},
        kSampleHullTexture, 0.35f);
    return {0, 0, -radius, -0.3f, kSampleRovDockTag, std::move(rails)};
}

// A craft's model: each part shows its look over its own shape, and the dock of a craft of hull
// `radius` hangs under the hull.
std::string PartsModel(const std::vector<ModelPart>& parts, float radius) {
    std::vector<FrameRecord> frames;
    std::vector<AtomicRecord> atomics;
    std::vector<uint32_t> tags;
    std::vector<SampleLook> looks;
    for (const ModelPart& p : parts) {
        AtomicRecord a;
        a.frameIndex = uint32_t(frames.size());
        a.geometry = p.shape;
        if (!p.look.morphs.empty())
            looks.push_back({int32_t(frames.size()), 0, 0, 0, kSampleLookTag, p.look, int32_t(atomics.size())});
        frames.push_back(FrameAt(p.x, p.y, p.z, p.parent));
        atomics.push_back(a);
        tags.push_back(p.tag);
    }
    looks.push_back(Dock(radius));
    return Model(frames, atomics, tags, kCraftColour, std::move(looks));
}

// A player's craft: the submarine handler runs it on its definition. Linear and angular motion:
// the steering turns it through torques. Heavy, so that the submarine handler's banking and sway
// torques rock it gently (its thrust makes up). Its depth limit: for the early missions the
// sample's seabed, 90 of depth under 30 units of water, so that the deep descent's goal (the
// limit less 20) lies in reach and no craft is crushed on the seabed; deeper for the later
// missions (level 4's depth reads at least 619 however shallow the craft is).
std::vector<uint8_t> CraftType(uint32_t type, const char* model, const char* definition) {
    std::vector<uint8_t> craft = Type(type, model, 4, 200.0f, 1.0f);
    Moving(craft, (1u << 4) | (1u << 20));
    SetWord(craft, 31, (2u << 28) | (8u << 14) | 8u);
    SetFloat(craft, 2, 50.0f);
    SetFloat(craft, 3, 1.0f / 50.0f);
    SetName(craft, 38, definition);
    SetWord(craft, 29, (90u << 16) | 1000u);
    return craft;
}

// A moving shot of `blocks` private records a chunk on its model.
std::vector<uint8_t> Shot(uint32_t type, const char* model, uint32_t blocks, float radius) {
    std::vector<uint8_t> shot = Type(type, model, blocks, 1.0f, radius);
    Moving(shot, 0);
    return shot;
}

// The muzzles the guns that flash fire from in the view from the cockpit (tags 210-213, for mounts
// 0-3): inside the bow, a little below and beside the eye, so that the flash and the shot leave
// from where the player sees them (the outer mounts stand beside the eye, out of its view). Each
// is a point's mark, never drawn: a single triangle, too few corners to make a debris piece when
// the craft breaks up.
void CockpitMuzzles(std::vector<ModelPart>& parts, int32_t mounts, float length) {
    static constexpr float kSide[4] = {-0.15f, -0.25f, 0.25f, 0.15f}, kBelow[4] = {-0.3f, -0.25f, -0.25f, -0.3f};
    GeometryRecord mark;
    mark.numVertices = 3;
    MorphRecord m;
    m.vertices = {{0.02f, 0, 0}, {-0.02f, 0, 0}, {0, 0.02f, 0}};
    m.sphere = {0, 0, 0, 0.02f};
    mark.morphs.push_back(m);
    mark.triangles.push_back({0, 1, 2, 0xFFFF});
    for (int32_t k = 0; k < mounts; ++k)
        parts.push_back({210u + uint32_t(k), kSide[k], kBelow[k], 0.75f * length, 0, mark});
}

// A later craft: a hull, gun mounts 0-3 (tags 200-203: under the bow, on the left and right
// sides, on top) with their muzzles in the cockpit's view, and a rudder at its tail, where its
// steering part pushes sideways.
std::vector<ModelPart> LaterCraftParts(float radius, float length) {
    const GeometryRecord gun = Dart(0.05f, 0.2f), barrel = Barrel(0.05f, 0.2f);
    std::vector<ModelPart> parts = {
        {1, 0, 0, 0, -1, Dart(radius, length), SampleSubmarine(radius, length, kCraftColour)},
        {200, 0, -0.7f * radius, 0.5f * length, 0, gun, barrel},
        {201, -radius - 0.1f, 0, 0.4f * length, 0, gun, barrel},
        {202, radius + 0.1f, 0, 0.4f * length, 0, gun, barrel},
        {203, 0, 0.8f * radius, 0.3f * length, 0, gun, barrel},
        {kSampleCraftRudderTag, 0, 0, -length, 0, Dart(0.03f, 0.25f), Fin(0.03f, 0.25f)}};
    CockpitMuzzles(parts, 4, length);
    return parts;
}

// The amphibious craft adds its body (tag 13), the muzzle its weapons and tools use (tag 500),
// and six wheel arms hinged on its sides (tags 2-7, three a side from the bow), each with its
// wheel hanging below (tags 21-26).
std::vector<ModelPart> AmphibiousParts() {
    std::vector<ModelPart> parts = LaterCraftParts(0.6f, 1.2f);
    parts.push_back({13, 0, 0.4f, -0.2f, 0, Dart(0.3f, 0.4f), Block(0.3f, 0.4f)});
    parts.push_back({500, 0, 0.4f, 1.3f, 0, Dart(0.03f, 0.1f), Barrel(0.03f, 0.1f)});
    for (uint32_t i = 0; i < 6; i++) {
        const float side = i < 3 ? -0.7f : 0.7f;
        const float z = 0.8f - 0.8f * float(i % 3);
        const int32_t hinge = int32_t(parts.size());
        parts.push_back({2 + i, side, -0.3f, z, 0, Dart(0.12f, 0.12f), Block(0.12f, 0.12f)});
        parts.push_back({21 + i, 0, -0.5f, 0, hinge, Dart(0.2f, 0.2f), Wheel(0.2f)});
    }
    return parts;
}

} // namespace

std::string SampleCraftModel(const std::vector<SampleCraftPart>& parts, float radius) {
    return PartsModel(parts, radius);
}

std::vector<uint8_t> SampleCraftType(uint32_t type, const char* model, const char* definition) {
    return CraftType(type, model, definition);
}

GeometryRecord SampleGunBarrel(float r, float l) {
    return Barrel(r, l);
}

void SamplePlayerTypeRecords(std::vector<std::vector<uint8_t>>& types) {
    // The player's craft, and the craft the campaign's later missions give the player, each on
    // a definition of its own (type 1 also patrols the first level).
    types.push_back(CraftType(kSamplePlayerCraftType, "PLAYSUB", "PLAYERSUB"));
    types.push_back(CraftType(kSampleGp2CraftType, "GP2SUB", "GP2SUB"));
    types.push_back(CraftType(kSampleGp3CraftType, "GP3SUB", "GP3SUB"));
    types.push_back(CraftType(kSampleGp5CraftType, "GP5SUB", "GP5SUB"));
    types.push_back(CraftType(kSampleAmphibiousCraftType, "AMPHSUB", "AMPHSUB"));
    // Bolts (glow kind 2) and bullets (glow kind 4).
    for (uint32_t type : {kSampleBoltType, kSampleSmallBoltType}) {
        std::vector<uint8_t> bolt = Shot(type, "BOLT", 16, 0.15f);
        SetWord(bolt, 32, (16u << 16) | (2u << 24));
        types.push_back(bolt);
    }
    std::vector<uint8_t> bullet = Type(kSampleBulletType, "BULLET", 32, 1.0f, 0.05f);
    SetWord(bullet, 32, (32u << 16) | (4u << 24));
    types.push_back(bullet);
    types.push_back(Shot(kSampleHomingType, "HOMING", 8, 0.2f));
    // The craft's missile launcher's missiles and the mine launcher's floating charges (five a
    // shot), both fitted to the player's craft in the first missions.
    types.push_back(Shot(kSampleMissileType, "MISSILE", 8, 0.2f));
    types.push_back(Shot(kSampleFloatingChargeType, "MINE", 16, 0.15f));
    // What the later craft's weapons fire: sticky charges, zapper mines, skipping charges,
    // pins, and the swallow bait of the lock-only launcher (its handler keeps no private data).
    types.push_back(Shot(kSampleStickyChargeType, "STICKY", 16, 0.15f));
    types.push_back(Shot(kSampleZapperMineType, "ZAPMINE", 16, 0.15f));
    types.push_back(Shot(kSampleSkippingChargeType, "SKIPPER", 8, 0.2f));
    types.push_back(Shot(kSamplePinType, "PIN", 32, 0.05f));
    types.push_back(Shot(kSampleSwallowBaitType, "BAIT", 0, 0.2f));
    // The muzzle flash shines by its own light (word 33's bright bit), as its look's parts do.
    std::vector<uint8_t> flash = Type(kSampleMuzzleFlashType, "FLASH", 4, 1.0f, 0.1f);
    SetWord(flash, 33, 1u << 16);
    types.push_back(flash);
    // The light object the muzzle flash, pickups and the craft's lamps make.
    types.push_back(Type(kSampleLightObjectType, "LAMP", 4, 1.0f, 0.05f));
    std::vector<uint8_t> debris = Type(kSampleDebrisType, "DEBRIS", 0, 4.0f, 0.3f);
    Moving(debris, 1u << 20);
    types.push_back(debris);
    // A target group whose sockets sit on its surface.
    std::vector<uint8_t> group = Type(kSampleTargetGroupType, "TGROUP", 2, 100.0f, 2.0f);
    SetWord(group, 7, 1u << 2);
    types.push_back(group);
    types.push_back(Type(kSampleSocketType, "SOCKET", 12, 100.0f, 0.2f));
}

void SamplePlayerModels(std::vector<PackWriterEntry>& clumpPack) {
    // The player's craft: a hull with two gun mounts (tags 200 and 201) on its sides (and their
    // muzzles in the cockpit's view), a rudder
    // at its tail (kSamplePlayerRudderTag), where the steering pushes sideways to turn it, and
    // the suck-up's nozzle under its bow (kSampleCraftNozzleTag), low and forward enough that a
    // piece the craft hovers over comes within the nozzle's reach although the hulls keep
    // apart. The later craft carry four mounts; their sizes differ.
    std::vector<ModelPart> first = {
        {1, 0, 0, 0, -1, Dart(0.6f, 1.2f), SampleSubmarine(0.6f, 1.2f, kCraftColour)},
        {200, -0.7f, 0, 0.5f, 0, Dart(0.05f, 0.2f), Barrel(0.05f, 0.2f)},
        {201, 0.7f, 0, 0.5f, 0, Dart(0.05f, 0.2f), Barrel(0.05f, 0.2f)},
        {kSamplePlayerRudderTag, 0, 0, -1.2f, 0, Dart(0.03f, 0.25f), Fin(0.03f, 0.25f)},
        {kSampleCraftNozzleTag, 0, -0.55f, 0.4f, 0, Dart(0.04f, 0.08f), Barrel(0.04f, 0.08f)}};
    CockpitMuzzles(first, 2, 1.2f);
    clumpPack.push_back({"PLAYSUB.DFF", PartsModel(first, 0.6f)});
    clumpPack.push_back({"GP2SUB.DFF", PartsModel(LaterCraftParts(0.5f, 1.3f), 0.5f)});
    clumpPack.push_back({"GP3SUB.DFF", PartsModel(LaterCraftParts(0.6f, 1.2f), 0.6f)});
    clumpPack.push_back({"GP5SUB.DFF", PartsModel(LaterCraftParts(0.7f, 1.5f), 0.7f)});
    clumpPack.push_back({"AMPHSUB.DFF", PartsModel(AmphibiousParts(), 0.6f)});
    clumpPack.push_back({"BOLT.DFF", OneAtomic(Dart(0.1f, 0.15f))});
    clumpPack.push_back({"BULLET.DFF", OneAtomic(Dart(0.03f, 0.05f))});
    clumpPack.push_back({"HOMING.DFF", OneAtomic(Dart(0.06f, 0.2f))});
    clumpPack.push_back({"MISSILE.DFF", OneAtomic(Dart(0.06f, 0.25f))});
    clumpPack.push_back({"MINE.DFF", OneAtomic(Dart(0.12f, 0.12f))});
    clumpPack.push_back({"STICKY.DFF", OneAtomic(Dart(0.1f, 0.1f))});
    clumpPack.push_back({"ZAPMINE.DFF", OneAtomic(Dart(0.12f, 0.12f))});
    clumpPack.push_back({"SKIPPER.DFF", OneAtomic(Dart(0.15f, 0.04f))});
    clumpPack.push_back({"PIN.DFF", OneAtomic(Dart(0.02f, 0.15f))});
    clumpPack.push_back({"BAIT.DFF", OneAtomic(Dart(0.1f, 0.15f))});
    clumpPack.push_back({"FLASH.DFF", Flash()});
    clumpPack.push_back({"LAMP.DFF", OneAtomic(Dart(0.02f, 0.02f))});
    clumpPack.push_back({"DEBRIS.DFF", Debris()});
    clumpPack.push_back({"TGROUP.DFF", OneAtomic(Dart(2.0f, 2.0f))});
    clumpPack.push_back({"SOCKET.DFF", OneAtomic(Dart(0.1f, 0.2f))});
}

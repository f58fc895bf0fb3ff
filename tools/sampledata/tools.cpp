#include "tools/sampledata/tools.h"

#include <cstring>
#include <filesystem>

#include "tools/sampledata/objects.h"
#include "tools/sampledata/sampledata.h"
#include "tools/sampledata/shapes.h"
#include "tools/sampledata/surfaces.h"
#include "tools/writers/chunk_writer.h"
#include "tools/writers/frame_list_writer.h"
#include "tools/writers/level_writer.h"
#include "tools/writers/pack_writer.h"
#include "tools/writers/resfile_writer.h"
#include "tools/writers/world_writer.h"

namespace {

namespace fs = std::filesystem;


// A type of level group 0 on a model; `blocks` private records a chunk.
std::vector<uint8_t> Type(uint32_t type, const char* model, uint32_t blocks, float energy, float radius,
                          uint32_t flags = 0, bool body = false) {
    std::vector<uint8_t> r = TypeRecord(type);
    SampleTypeSetName(r, 34, model);
    SampleTypeSetFloat(r, 1, energy);
    SampleTypeSetFloat(r, 10, radius);
    SampleTypeSetFloat(r, 11, radius);
    SampleTypeSetWord(r, 7, flags);
    SampleTypeSetWord(r, 30, 0xFFFF);
    SampleTypeSetWord(r, 32, blocks << 16);
    SampleTypeSetWord(r, 69, 100);
    SampleTypeSetWord(r, 70, 100);
    if (body) {
        SampleTypeSetWord(r, 31, (1u << 28) | (8u << 14) | 8u);
        SampleTypeSetWord(r, 33, 1u << 12);
        SampleTypeSetFloat(r, 2, 1.0f);
        SampleTypeSetFloat(r, 3, 1.0f);
    }
    return r;
}

// A craft served by the player's submarine definition.
std::vector<uint8_t> Craft(uint32_t type, const char* model, float radius) {
    std::vector<uint8_t> r = Type(type, model, 2, 100.0f, radius, (1u << 0) | (1u << 1) | (1u << 4) | (1u << 20), true);
    SampleTypeSetName(r, 38, "PLAYERSUB");
    return r;
}

constexpr auto Dart = SampleDart;

std::vector<uint8_t> Tag(uint32_t tag) {
    return {uint8_t(tag), uint8_t(tag >> 8), uint8_t(tag >> 16), uint8_t(tag >> 24)};
}

constexpr std::array<uint8_t, 4> kPaleBlue{170, 210, 255, 255};

// A root atomic (tag 1 unless given) and one child frame and atomic per further tag, in pale
// blue hull plating, with the looks that show instead of them.
std::string Model(float radius, float length, const std::vector<uint32_t>& tags = {}, uint32_t rootTag = 1,
                  std::vector<SampleLook> looks = {}) {
    std::vector<FrameRecord> frames = {FrameAt(0, 0, 0, -1)};
    std::vector<AtomicRecord> atomics(1);
    atomics[0].frameIndex = 0;
    atomics[0].geometry = Dart(radius, length);
    atomics[0].extension = {{kSamplePartTagPlugin, Tag(rootTag)}};
    float y = 0.0f;
    for (uint32_t tag : tags) {
        y += 0.2f;
        frames.push_back(FrameAt(0, y, 0, 0));
        AtomicRecord a;
        a.frameIndex = int32_t(frames.size() - 1);
        a.geometry = Dart(radius * 0.3f, length * 0.3f);
        a.extension = {{kSamplePartTagPlugin, Tag(tag)}};
        atomics.push_back(a);
    }
    for (AtomicRecord& a : atomics)
        SampleDressModel(a.geometry, kSampleHullTexture, kPaleBlue);
    return SampleLookedModel(frames, std::move(atomics), std::move(looks));
}

// The containers and salvage (type 96): the turret model's frames and parts, every part drawn
// clear, and in its root atomic after the root's own shape, inside it, a steel-blue container
// with an orange band and a green marker lamp.
std::string ContainerModel() {
    std::vector<FrameRecord> frames = {FrameAt(0, 0, 0, -1)};
    std::vector<AtomicRecord> atomics(1);
    const std::array<uint8_t, 4> clear{170, 210, 255, 0};
    atomics[0].geometry = SampleShapes(
        {{Dart(0.5f, 0.4f), clear},
         {SampleBox({0, 0, 0}, {0.2f, 0.12f, 0.12f}), {90, 120, 160, 255}},
         {SampleBox({0, 0, 0}, {0.21f, 0.13f, 0.02f}), {255, 130, 20, 255}},
         {SampleEllipsoid({0, 0.17f, 0}, {0.05f, 0.05f, 0.05f}, 6, 4), {60, 255, 90, 255}, true}},
        kSampleHullTexture, 0.5f);
    atomics[0].extension = {{kSamplePartTagPlugin, Tag(1)}};
    float y = 0.0f;
    for (uint32_t tag : {2u, 3u, 4u, 6u, 8u, 9u}) {
        y += 0.2f;
        frames.push_back(FrameAt(0, y, 0, 0));
        AtomicRecord a;
        a.frameIndex = int32_t(frames.size() - 1);
        a.geometry = Dart(0.15f, 0.12f);
        SampleDressModel(a.geometry, kSampleHullTexture, clear);
        a.extension = {{kSamplePartTagPlugin, Tag(tag)}};
        atomics.push_back(a);
    }
    return SampleLookedModel(frames, std::move(atomics), {});
}

} // namespace

void SampleToolTypeRecords(std::vector<std::vector<uint8_t>>& types) {
    types.push_back(Type(52, "MAGHEAD", 2, 100.0f, 0.15f, (1u << 0) | (1u << 1), true));
    types.push_back(Type(53, "MAGLINK", 16, 100.0f, 0.05f, 0, true));
    // The remote vehicle moves as the craft that carry it do (the same drive on the same mass
    // and turning inertia) and dives as deep.
    std::vector<uint8_t> vehicle = Craft(167, "ROV", 0.3f);
    SampleTypeSetFloat(vehicle, 2, 50.0f);
    SampleTypeSetFloat(vehicle, 3, 1.0f / 50.0f);
    SampleTypeSetWord(vehicle, 31, (2u << 28) | (8u << 14) | 8u);
    SampleTypeSetWord(vehicle, 29, (90u << 16) | 1000u);
    types.push_back(vehicle);
    types.push_back(Type(296, "FLARE", 8, 1.0f, 0.05f, (1u << 0) | (1u << 1), true));
    // The stun dart the player's craft carries from the start.
    types.push_back(Type(94, "DART", 8, 1.0f, 0.05f, (1u << 0) | (1u << 1), true));
    types.push_back(Type(97, "FLOATER", 4, 100.0f, 0.2f, 0, true));
    // The stone ball has a body: the magnet takes it and lets it down onto a floor switch, which
    // it meets every frame it lies there.
    std::vector<uint8_t> ball = Type(286, "STONEBAL", 0, 100.0f, 1.0f, (1u << 0) | (1u << 1) | (1u << 12) | (1u << 20), true);
    SampleTypeSetWord(ball, 70, 0);
    types.push_back(ball);
    types.push_back(Craft(96, "CONTAINR", 0.6f));
    for (uint32_t pickup : {439u, 452u})
        types.push_back(Type(pickup, "PICKUP", 4, 100.0f, 0.3f));
    types.push_back(Type(451, "PICKUP", 2, 100.0f, 0.5f));
    // The suck-up's beam, a dirt column carrying its own specks.
    types.push_back(Type(135, "FLARE", 0, 100.0f, 0.05f));
}

void SampleToolModels(std::vector<PackWriterEntry>& clumpPack) {
    clumpPack.push_back({"MAGHEAD.DFF", Model(0.15f, 0.1f)});
    clumpPack.push_back({"MAGLINK.DFF", Model(0.03f, 0.09f)});
    // The remote vehicle: a small pale-blue submarine; it rides in the dock (tag 808) under the
    // player's craft models.
    clumpPack.push_back(
        {"ROV.DFF", Model(0.25f, 0.35f, {}, 1, {{0, 0, 0, 0, kSampleLookTag, SampleSubmarine(0.25f, 0.35f, kPaleBlue), 0}})});
    clumpPack.push_back({"FLARE.DFF", Model(0.04f, 0.08f)});
    clumpPack.push_back({"DART.DFF", Model(0.02f, 0.12f)});
    clumpPack.push_back({"FLOATER.DFF", Model(0.2f, 0.2f)});
    clumpPack.push_back({"STONEBAL.DFF", Model(1.0f, 1.0f)});
    // The turret's parts: gun 1 (the root), fold frames 2-4, mount 6, barrel 8, the hidden 9.
    clumpPack.push_back({"TURRET.DFF", Model(0.5f, 0.4f, {2, 3, 4, 6, 8, 9})});
    clumpPack.push_back({"CONTAINR.DFF", ContainerModel()});
    clumpPack.push_back({"PICKUP.DFF", Model(0.3f, 0.3f)});
    // A cargo carrier's hull: its two bay doors (tags 7 and 8) and the release point (tag 400)
    // from which the turrets it carries drop.
    clumpPack.push_back({"CARRIER.DFF", Model(1.0f, 2.0f, {7, 8, 400})});
}

void SampleToolLevelRecords(LevelDesc& level) {
    // A folded turret lying on the floor near the start.
    level.records.push_back({0x0042FFFF, 1, {LevelItemAt(0x00420005, 96, 55, 6, 30)}});
    // A burst-drive pickup just ahead of the start (never refused), an energy pickup with its
    // glow light aside, and a teleporter pair sharing link 7.
    level.records.push_back({0x0043FFFF, 1,
                             {LevelItemAt(0x00430000, 452, 50, 10, 27), LevelItemAt(0x00430003, 439, 58, 8, 20),
                              LevelItemWithParameter(0x00430001, 451, 45, 8, 35, 7.0f),
                              LevelItemWithParameter(0x00430002, 451, 62, 8, 40, 7.0f)}});
}

bool SampleDataWriteTools(const std::string& folder) {
    // Damage, initial ammunition, ammunition a pickup, four maxima; one row a weapon, in the
    // game's order: missile, mines, shotgun, machine gun, rapid pin gun, bullet gun. The machine
    // gun fires ten rounds a second.
    const std::string csv =
        "weapon,damage,initial,per pickup,max1,max2,max3,max4\r\n"
        "missile,1.0,50,25,100,150,200,250\r\n"
        "mines,0.5,200,100,400,600,800,999\r\n"
        "shotgun,2.0,10,5,20,30,40,50\r\n"
        "machine gun,4.0,100,50,200,300,400,500\r\n"
        "rapid pin gun,1.5,30,15,60,90,120,150\r\n"
        "bullet gun,60.0,6,3,12,18,24,30\r\n";
    const fs::path path = fs::path(folder) / "DATA" / "mpweapon.csv";
    return SampleDataWriteFile(path.string(), std::vector<uint8_t>(csv.begin(), csv.end()));
}

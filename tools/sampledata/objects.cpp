/*
 * Builds the sample's plain objects as two kinds of output that meet only by name: type records,
 * and the generated models and shadow pictures those records refer to. Each record starts from
 * shared defaults and then has single words overwritten, while models and pictures are appended to
 * the caller's pack lists. No state is kept between calls, so their order is free, but a model or
 * picture renamed on one side must be renamed on the other.
 */
#include "tools/sampledata/objects.h"

#include <cmath>
#include <cstring>
#include <filesystem>

#include "tools/sampledata/surfaces.h"
#include "tools/writers/chunk_writer.h"
#include "tools/writers/image_writer.h"
#include "tools/writers/pack_writer.h"
#include "tools/writers/resfile_writer.h"
#include "tools/writers/world_writer.h"

namespace {


void SetWord(std::vector<uint8_t>& r, int32_t word, uint32_t v) {
    SampleTypeSetWord(r, word, v);
}

void SetFloat(std::vector<uint8_t>& r, int32_t word, float f) {
    SampleTypeSetFloat(r, word, f);
}

void SetName(std::vector<uint8_t>& r, int32_t word, const char* name) {
    SampleTypeSetName(r, word, name);
}

std::vector<uint8_t> Tag(uint32_t tag) {
    return {uint8_t(tag), uint8_t(tag >> 8), uint8_t(tag >> 16), uint8_t(tag >> 24)};
}

// An octahedron of radius 1 about the origin.
GeometryRecord Ball() {
    return SampleDart(1.0f, 1.0f);
}

// Part tags follow the order of the atomics, not their frames, and start at 1: the prop's plate
// gets 1 and its pillar 2. The atomics come by value, so tagging and dressing them leaves the
// caller's own untouched.
std::string Model(const std::vector<FrameRecord>& frames, std::vector<AtomicRecord> atomics,
                  const char* texture, std::array<uint8_t, 4> colour) {
    for (size_t i = 0; i < atomics.size(); i++) {
        atomics[i].extension = {{kSamplePartTagPlugin, Tag(uint32_t(i + 1))}};
        SampleDressModel(atomics[i].geometry, texture, colour);
    }
    ChunkWriter w;
    WriteClump(w, frames, atomics);
    return std::string(w.data().begin(), w.data().end());
}

std::vector<uint8_t> Record(uint32_t type, const char* model) {
    std::vector<uint8_t> r = TypeRecord(type);
    SetName(r, 34, model);
    SetFloat(r, 1, 100.0f); // initial energy
    SetFloat(r, 10, 1.0f);  // bounding radius: the model's extent
    SetFloat(r, 11, 1.0f);
    SetWord(r, 30, 0x1); // level group 0
    SetWord(r, 69, 100);
    SetWord(r, 70, 100);
    return r;
}

} // namespace

// Replaces the whole word, so flags that belong together must be combined before the call. Word 7
// covers bytes 28 to 31, lowest byte first; the record must already be long enough, as nothing
// here grows it.
void SampleTypeSetWord(std::vector<uint8_t>& r, int32_t word, uint32_t v) {
    for (int i = 0; i < 4; i++)
        r[size_t(4 * word + i)] = uint8_t(v >> (8 * i));
}

void SampleTypeSetFloat(std::vector<uint8_t>& r, int32_t word, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    SampleTypeSetWord(r, word, v);
}

// Copies the letters without a closing zero, so the bytes after the name stay as they were: "BALL"
// at word 34 fills bytes 136 to 139 and no more.
void SampleTypeSetName(std::vector<uint8_t>& r, int32_t word, const char* name) {
    std::memcpy(&r[size_t(4 * word)], name, std::strlen(name));
}

void SampleObjectTypeRecords(std::vector<std::vector<uint8_t>>& types) {
    std::vector<uint8_t> prop = Record(kSampleTreePropType, "PROP.DFF");
    SetWord(prop, 7, 1u << 2); // collides through its collision tree
    SetWord(prop, 33, 2u << 12);
    SetName(prop, 42, "PROP.COL");
    types.push_back(prop);

    std::vector<uint8_t> ball = Record(kSampleBallType, "BALL");
    SetWord(ball, 7, (1u << 0) | (1u << 1) | (1u << 20)); // objects, landscape, can die
    SetWord(ball, 31, 1u << 28);                          // linear motion: a body
    SetWord(ball, 33, 1u << 12);                          // the root atomic collides
    // Words 2 and 3 hold a value and its reciprocal, as the player's craft has 50 and 1/50; change
    // them together.
    SetFloat(ball, 2, 1.0f);
    SetFloat(ball, 3, 1.0f);
    types.push_back(ball);

    std::vector<uint8_t> shadowed = Record(kSampleShadowedType, "BALL");
    SetName(shadowed, 46, "SHADBALL");
    types.push_back(shadowed);

    for (uint32_t marker : {kSamplePostType, kSampleDepositMarkType, kSampleExitDoorType})
        types.push_back(Record(marker, "BALL"));

    std::vector<uint8_t> heat = Record(kSampleHeatSourceType, "BALL");
    SetWord(heat, 32, 4u << 16);    // private data
    // One float carries both numbers as strength x 1000 + reach: 200 x 1000 + 50.
    SetFloat(heat, 68, 200050.0f); // strength 200 x 0.01, reach 50 x 0.1
    types.push_back(heat);
}

void SampleObjectModels(std::vector<PackWriterEntry>& clumpPack) {
    // The prop: a floor plate and a pillar standing on it, each an atomic of its own.
    AtomicRecord plate, pillar;
    plate.frameIndex = 0;
    plate.geometry = SampleBox({0, -0.25f, 0}, {4, 0.25f, 4});
    pillar.frameIndex = 1;
    // Centre 1.5 less half height 1.5 puts the pillar's foot at 0, level with the plate's top
    // (-0.25 + 0.25).
    pillar.geometry = SampleBox({0, 1.5f, 0}, {0.5f, 1.5f, 0.5f});
    clumpPack.push_back(
        {"PROP.DFF", Model({FrameAt(0, 0, 0, -1), FrameAt(2, 0, 0, 0)}, {plate, pillar},
                           kSampleHullTexture, {200, 170, 130, 255})});
    AtomicRecord ball;
    ball.geometry = Ball();
    clumpPack.push_back(
        {"BALL.DFF", Model({FrameAt(0, 0, 0, -1)}, {ball}, kSampleSkinTexture, {255, 150, 70, 255})});
}

void SampleObjectTextures(std::vector<PackWriterEntry>& texturePack) {
    // A round soft shadow and its mask.
    for (bool mask : {false, true}) {
        BmpDesc d;
        d.width = d.height = 32;
        d.bits = 24;
        d.data = BmpRows(32, 32, 24, [mask](int32_t x, int32_t y) -> uint32_t {
            const float dx = float(x) - 15.5f, dy = float(y) - 15.5f;
            // The centre 15.5 lies between the middle pixels of 0 to 31. Pixel (15, 15) gives 243
            // and (0, 15) gives 7; the corners lie beyond 16, where the clamp keeps a negative
            // value from being converted to unsigned.
            const float t = std::fmax(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy) / 16.0f);
            const auto v = uint32_t(t * 255.0f);
            return mask ? (v << 16 | v << 8 | v) : 0x101010;
        });
        const std::vector<uint8_t> bytes = BmpFile(d);
        texturePack.push_back(
            {mask ? "SHADBALL.bmp" : "SHADALPH.bmp", std::string(bytes.begin(), bytes.end())});
    }
}

bool SampleObjectFolders(const std::string& folder) {
    std::error_code ec;
    // Success is read from the error code, because create_directories also returns false when the
    // folder already exists.
    std::filesystem::create_directories(std::filesystem::path(folder) / "CLUMP", ec);
    return !ec;
}

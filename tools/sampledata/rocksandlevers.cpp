// The sample level's spawner of small falling rocks, a falling rock, a lever and a push switch,
// with their types on the sample ball model; the lever on a model of its own.
#include "tools/sampledata/levelobjects.h"

#include <initializer_list>

#include "tools/sampledata/animated.h"
#include "tools/sampledata/objects.h"
#include "tools/sampledata/surfaces.h"
#include "tools/writers/level_writer.h"
#include "tools/writers/pack_writer.h"

namespace {

constexpr uint32_t kSpawner = 144;
constexpr uint32_t kSmallRock = 367;
constexpr uint32_t kLever = 178;
constexpr uint32_t kPushSwitch = 180;
constexpr uint32_t kSpawnerKind = 4;

void PutWord(std::vector<uint8_t>& bytes, uint32_t value) {
    for (int32_t i = 0; i < 4; i++)
        bytes.push_back(uint8_t(value >> (8 * i)));
}

// A spawner item: the spawned type, the delay in ms, the count and the parameter handed on.
LevelItem Spawner(uint32_t id, float x, float y, float z, uint32_t type, uint32_t delay,
                  uint32_t count) {
    LevelItem item = LevelItemAt(id, kSpawner, x, y, z, kSpawnerKind);
    for (uint32_t word : {type, delay, count, 0u})
        PutWord(item.kindData, word);
    return item;
}

} // namespace

void SampleRocksAndLeversTypeRecords(std::vector<std::vector<uint8_t>>& types) {
    types.push_back(SampleLevelObjectType(kSpawner, 2, false, 0.5f));
    types.push_back(SampleLevelObjectType(kSmallRock, 0, true, 0.4f));
    // The lever: its root (the ball) is what the magnet's head meets and takes hold of.
    std::vector<uint8_t> lever = SampleLevelObjectType(kLever, 2, true, 0.8f);
    SampleTypeSetName(lever, 34, "LEVER");
    SampleTypeSetWord(lever, 33, 1u << 12);
    // Shots and blasts about it never break it.
    SampleTypeSetWord(lever, 7, (1u << 0) | (1u << 1));
    types.push_back(lever);
    types.push_back(SampleLevelObjectType(kPushSwitch, 2, false, 0.8f));
}

void SampleRocksAndLeversLevelRecords(LevelDesc& level) {
    // Two small rocks kept falling, replaced 10 s after one is gone.
    level.records.push_back({0x0046FFFF, 1,
                             {Spawner(0x00460001, 50, 8, 20, kSmallRock, 10000, 2),
                              LevelItemAt(0x00460002, kSmallRock, 52, 8, 22),
                              LevelItemAt(0x00460003, kLever, 60, 2, 36),
                              LevelItemAt(0x00460004, kPushSwitch, 61, 2, 38)}});
}

void SampleRocksAndLeversModels(std::vector<PackWriterEntry>& clumpPack) {
    // The lever: a ball with its handle (frame 2) standing from the middle, swung about its x
    // axis, and the grip (atomic and frame 3) at the handle's end.
    clumpPack.push_back({"LEVER.DFF", SampleTaggedModel(SampleDart(1.0f, 1.0f),
                                                        {{2, 0.0f, 0.2f, 0.0f, 0.12f, 0.7f},
                                                         {3, 0.0f, 0.0f, 0.7f, 0.3f, 0.0f, 1}},
                                                        {150, 150, 160, 255})});
}

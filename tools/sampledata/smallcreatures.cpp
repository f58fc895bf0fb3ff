#include "tools/sampledata/smallcreatures.h"

#include "tools/sampledata/expedition.h"
#include "tools/sampledata/objects.h"
#include "tools/writers/level_writer.h"
#include "tools/writers/resfile_writer.h"

namespace {

constexpr uint32_t kJellyfish = 59;
constexpr uint32_t kEater = 68;
constexpr uint32_t kChaserFly = 77;
constexpr uint32_t kShell = 125;
constexpr uint32_t kRammer = 137;

// A creature of level group 0 on the sample ball: a body in water that collides with objects
// and the landscape; `blocks` private records a chunk.
std::vector<uint8_t> Creature(uint32_t type, uint32_t blocks, float energy, float radius) {
    std::vector<uint8_t> r = TypeRecord(type);
    SampleTypeSetName(r, 34, "BALL");
    SampleTypeSetFloat(r, 1, energy);
    SampleTypeSetFloat(r, 2, 0.5f);  // mass
    SampleTypeSetFloat(r, 3, 2.0f);  // inertia
    SampleTypeSetFloat(r, 9, 1.0f);  // animation rate
    SampleTypeSetFloat(r, 10, radius);
    SampleTypeSetFloat(r, 11, 1.0f);
    SampleTypeSetWord(r, 7, (1u << 0) | (1u << 1) | (1u << 20));
    SampleTypeSetWord(r, 30, 0x1);
    SampleTypeSetWord(r, 31, (1u << 28) | (8u << 14) | 8u);
    SampleTypeSetWord(r, 32, blocks << 16);
    SampleTypeSetWord(r, 69, 100);
    SampleTypeSetWord(r, 70, 100);
    return r;
}

} // namespace

void SampleSmallCreatureTypeRecords(std::vector<std::vector<uint8_t>>& types) {
    types.push_back(Creature(kJellyfish, 8, 20.0f, 0.5f));
    types.push_back(Creature(kEater, 4, 40.0f, 0.8f));
    // The chaser fly's root collides: shots strike it and it stings the craft it touches. A shot
    // brings it down, and so does its own sting. Its size, 0.6, is twice what it was while it
    // only hovered: small beside the craft, but not too small to hit.
    std::vector<uint8_t> fly = Creature(kChaserFly, 8, 1.0f, 0.6f);
    // The water holds it back more than a fish of its weight: it flies at the craft rather than
    // circling it, and after a sting backs off along a line the craft can turn along and shoot.
    SampleTypeSetFloat(fly, 2, 1.0f);
    SampleTypeSetWord(fly, 31, (1u << 28) | (6u << 14) | 8u);
    SampleTypeSetWord(fly, 33, 1u << 12);
    types.push_back(fly);
    types.push_back(Creature(kShell, 4, 30.0f, 1.0f));
    types.push_back(Creature(kRammer, 4, 40.0f, 0.8f));
    types.push_back(SampleLeapRampType());
}

// The two jellyfish lie some 20 units off the mining site whose borrowed craft has no gun, beyond
// the reach at which a jellyfish sees a craft.
void SampleSmallCreatureLevelRecords(LevelDesc& level) {
    level.records.push_back({0x0031FFFF, 1,
                             {LevelItemAt(0x00310001, kJellyfish, 36, 10, 14),
                              LevelItemAt(0x00310002, kJellyfish, 38, 11, 16),
                              LevelItemAt(0x00310003, kEater, 70, 9, 35),
                              LevelItemAt(0x00310004, kRammer, 20, 10, 40),
                              LevelItemAt(0x00310005, kShell, 60, 2, 12)}});
}

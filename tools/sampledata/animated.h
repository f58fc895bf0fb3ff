// The sample folder's animated creatures of the level-11 arena: models whose root atomic carries a
// table of morph-target keys (the animation-sequence plug-in's geometry data), so that the types
// that play keys can be made. The scarab (type 388) with its head emitter and feet, the arena
// fly (375) with its two wing shapes, the stone ball (386) the scarab sends, the chips a ball
// breaks into (387 and 240) and the prize (389) the scarab drops. And the level-7 hall's puppet
// boss, the mummy (type 309), with its heart (314): its model folder ".\clump\mummy\" holds
// the puppet with the hit shapes its arms and chest protector are struck through, the
// animations its fight plays and the script that fires its events.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/writers/world_writer.h"

struct PackWriterEntry;

inline constexpr uint32_t kSampleScarabType = 388;
inline constexpr uint32_t kSampleArenaFlyType = 375;
inline constexpr uint32_t kSampleStoneBallType = 386;
inline constexpr uint32_t kSampleArenaPrizeType = 389;
// The scarab's initial energy: its hit points are four times this.
inline constexpr float kSampleScarabEnergy = 0.5f;
// The part tag of the scarab's head emitter, within reach of its body's centre.
inline constexpr uint32_t kSampleScarabEmitterTag = 300;

inline constexpr uint32_t kSampleMummyType = 309;
inline constexpr uint32_t kSampleMummyHeartType = 314;
// The centres of the mummy's hit shapes in its model's frame (x right, y up, z at): a shot that
// lands beside one strikes that part.
inline constexpr float kSampleMummyLeftHit[3] = {1.5f, 1.0f, 0.0f};
inline constexpr float kSampleMummyRightHit[3] = {-1.5f, 1.0f, 0.0f};
inline constexpr float kSampleMummyProtector[3] = {0.0f, 0.5f, 0.8f};
// The half-size of each hit shape (an octahedron about its centre).
inline constexpr float kSampleMummyHitSize = 0.5f;

// A part of a tagged model: its atomic, tagged `tag`, is a dart of radius `size` (and length
// `length`, or `size` when 0) on a frame of its own at (x, y, z) under the frame `parent` (0 the
// root's, n the frame of the n-th part).
struct SampleTaggedPart {
    uint32_t tag;
    float x, y, z;
    float size;
    float length = 0.0f;
    int32_t parent = 0;
};

// The root atomic `body` on the clump's own frame (tag 1), then each part on a frame of its own.
std::string SampleTaggedModel(GeometryRecord body, const std::vector<SampleTaggedPart>& parts,
                              std::array<uint8_t, 4> colour, bool glows = false);

// A key table of `count` keys of `duration` each, alternating between morph targets 0 and 1
// and each followed by the next (the last by the first), as the geometry's plug-in data.
ExtensionData SampleAnimKeys(int32_t count, float duration);

void SampleAnimatedTypeRecords(std::vector<std::vector<uint8_t>>& types);
void SampleAnimatedModels(std::vector<PackWriterEntry>& clumpPack);

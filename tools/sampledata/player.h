// The player's object types in the sample folder: their records for the menu resource file and
// their generated models for clump.pak.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/writers/world_writer.h"

struct PackWriterEntry;

inline constexpr uint32_t kSamplePlayerCraftType = 0;
inline constexpr uint32_t kSampleBoltType = 2;
inline constexpr uint32_t kSampleDebrisType = 3;
inline constexpr uint32_t kSampleTargetGroupType = 100;
inline constexpr uint32_t kSampleBulletType = 145;
inline constexpr uint32_t kSampleSmallBoltType = 146;
inline constexpr uint32_t kSampleMuzzleFlashType = 331;
inline constexpr uint32_t kSampleLightObjectType = 69;
inline constexpr uint32_t kSampleHomingType = 394;
inline constexpr uint32_t kSampleMissileType = 74;
inline constexpr uint32_t kSampleFloatingChargeType = 332;
inline constexpr uint32_t kSampleSocketType = 395;
// The craft the campaign's later missions give the player, and what their weapons fire.
inline constexpr uint32_t kSampleGp2CraftType = 67;
inline constexpr uint32_t kSampleGp3CraftType = 1;
inline constexpr uint32_t kSampleGp5CraftType = 328;
inline constexpr uint32_t kSampleAmphibiousCraftType = 84;
inline constexpr uint32_t kSampleStickyChargeType = 291;
inline constexpr uint32_t kSamplePinType = 292;
inline constexpr uint32_t kSampleZapperMineType = 333;
inline constexpr uint32_t kSampleSkippingChargeType = 334;
inline constexpr uint32_t kSampleSwallowBaitType = 241;
// The part tags of the craft's rudders, the frames their steering parts push at (the
// amphibious craft's low tags are its wheel arms).
inline constexpr uint32_t kSamplePlayerRudderTag = 2;
inline constexpr uint32_t kSampleCraftRudderTag = 30;
// The part tag of the suck-up's nozzle on the player's craft model.
inline constexpr uint32_t kSampleCraftNozzleTag = 999;
// The remote vehicle rides in the craft's dock, the frame of this tag under its hull.
inline constexpr uint32_t kSampleRovDockTag = 808;

void SamplePlayerTypeRecords(std::vector<std::vector<uint8_t>>& types);

// A tagged atomic of `shape` on a frame of its own at (x, y, z) in its parent's frame (-1: the
// model's root frame), showing `look` instead of its shape when one is given.
struct SampleCraftPart {
    uint32_t tag;
    float x, y, z;
    int32_t parent;
    GeometryRecord shape;
    GeometryRecord look = {};
};
// A craft's model of those parts in the craft's hull plating, with the remote vehicle's dock
// under a hull of `radius`.
std::string SampleCraftModel(const std::vector<SampleCraftPart>& parts, float radius);
// A player's craft type on `model`, run by the submarine definition `definition`.
std::vector<uint8_t> SampleCraftType(uint32_t type, const char* model, const char* definition);
// A gun barrel along +z within `r` across and `l` along, as the craft's fittings look.
GeometryRecord SampleGunBarrel(float r, float l);
void SamplePlayerModels(std::vector<PackWriterEntry>& clumpPack);

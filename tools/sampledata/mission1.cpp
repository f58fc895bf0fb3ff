#include "tools/sampledata/mission1.h"

#include <cmath>

#include "tools/sampledata/campaign.h"

#include <algorithm>

#include "tools/sampledata/objects.h"
#include "tools/writers/level_writer.h"
#include "tools/writers/resfile_writer.h"

namespace {

constexpr uint32_t kRockA = 140, kRockB = 141, kEruption = 149, kRepairDrone = 51;
// The race's collectables: a weight of the level's scales type, which lies where it is put and
// never expires.
constexpr uint32_t kCollectable = 315;
constexpr uint32_t kStartPointType = 433;
// A falling rock of the middle size: it harms what strikes it, and when it goes it breaks into a
// small one (the type of the level's falling rocks).
constexpr uint32_t kFallingRock = 366;
// Camera points and targets are plain shadowed objects, as the city's parts are.
constexpr uint32_t kPoint = kSamplePostType;

} // namespace

LevelItem SamplePostItem(uint32_t id, const float (&at)[3]) {
    return LevelItemAt(id, kSamplePostType, at[0], at[1], at[2]);
}

LevelItem SampleGateItem(uint32_t id, float x, float y, float z, uint32_t destination, float radius) {
    LevelItem item = LevelItemAt(id, 85, x, y, z, 1);
    // Made active: a gate draws nothing, so no camera's view would update it, and the world's
    // turn reaches it every few seconds; it must look for the player every frame.
    item.flags = 1u << 31;
    PutWord(item.kindData, destination);
    PutFloat(item.kindData, radius);
    return item;
}

CutSceneRecordDesc SampleCameraFlight(uint32_t id, uint32_t duration, const float (&from)[3], const float (&to)[3],
                                      std::vector<std::pair<uint32_t, uint32_t>> events) {
    CutSceneItemDesc camera{id & 0xFFFF0000u, 0, 5};
    camera.path.events = std::move(events);
    camera.path.segments.push_back(LinearSegment(0, duration, from, to));
    return {id, duration, {camera}};
}

void SampleFromLandscapeCorner(const float (&at)[3], float (&out)[3]) {
    static const float kCorner[3] = {100, 3.5f, 80};
    for (int i = 0; i < 3; ++i) out[i] = at[i] - kCorner[i];
}

CutSceneRecordDesc SampleLevelCameraFlight(uint32_t id, uint32_t duration, const float (&from)[3], const float (&to)[3],
                                           std::vector<std::pair<uint32_t, uint32_t>> events) {
    float a[3], b[3];
    SampleFromLandscapeCorner(from, a);
    SampleFromLandscapeCorner(to, b);
    return SampleCameraFlight(id, duration, a, b, std::move(events));
}

CutSceneRecordDesc SampleLevelLookingFlight(uint32_t id, uint32_t duration, const float (&from)[3], const float (&to)[3],
                                            const float (&look)[3],
                                            std::vector<std::pair<uint32_t, uint32_t>> events) {
    float a[3], b[3];
    SampleFromLandscapeCorner(from, a);
    SampleFromLandscapeCorner(to, b);
    float at[3] = {look[0] - from[0], look[1] - from[1], look[2] - from[2]};
    const float n = std::sqrt(at[0] * at[0] + at[1] * at[1] + at[2] * at[2]);
    for (float& v : at) v /= n;
    // Right is the world's up across the at axis, level (the frame's right axis shows on the
    // screen's left); up completes the frame.
    const float h = std::sqrt(at[0] * at[0] + at[2] * at[2]);
    const float right[3] = {at[2] / h, 0, -at[0] / h};
    const float up[3] = {at[1] * right[2] - at[2] * right[1], at[2] * right[0] - at[0] * right[2],
                         at[0] * right[1] - at[1] * right[0]};
    CutSceneSegment path{0, duration};
    path.positionOnly = 0;
    for (const float* v : {static_cast<const float*>(a), static_cast<const float*>(at), right, up})
        path.data.insert(path.data.end(), v, v + 3);
    for (int i = 0; i < 3; ++i) path.data.push_back(b[i] - a[i]);
    path.data.insert(path.data.end(), 9, 0.0f);
    CutSceneItemDesc camera{id & 0xFFFF0000u, 0, 5};
    camera.path.events = std::move(events);
    camera.path.segments.push_back(path);
    return {id, duration, {camera}};
}

void SampleAddToLevelRecord(LevelDesc& level, uint32_t id, const LevelItem& item) {
    SampleJoinRecord(level, id, 1, {item});
}

// A level-group-0 type on the sample ball; `body` gives it dynamics in water.
std::vector<uint8_t> SampleBallType(uint32_t type, bool body, float radius) {
    std::vector<uint8_t> r = TypeRecord(type);
    SampleTypeSetName(r, 34, "BALL");
    SampleTypeSetFloat(r, 1, 20.0f);
    SampleTypeSetFloat(r, 2, 1.0f);
    SampleTypeSetFloat(r, 3, 2.0f);
    SampleTypeSetFloat(r, 10, radius);
    SampleTypeSetFloat(r, 11, radius);
    SampleTypeSetWord(r, 7, body ? (1u << 0) | (1u << 1) | (1u << 20) : (1u << 0));
    SampleTypeSetWord(r, 30, 0x1);
    SampleTypeSetWord(r, 31, (body ? 1u << 28 : 0u) | (8u << 14) | 8u);
    SampleTypeSetWord(r, 32, 8u << 16);
    SampleTypeSetWord(r, 69, 100);
    SampleTypeSetWord(r, 70, 100);
    return r;
}

void SampleMission1TypeRecords(std::vector<std::vector<uint8_t>>& types) {
    types.push_back(SampleBallType(kRockA, true, 0.4f));
    types.push_back(SampleBallType(kRockB, true, 0.3f));
    types.push_back(SampleBallType(kEruption, false, 1.5f));
    // The repair drone the city sends to the gauge the mission leaves damaged.
    types.push_back(SampleBallType(kRepairDrone, true, 0.5f));
    // The start points: the console respawns their record when the player enters it, so the
    // type needs a model; the lamp's is all but invisible.
    std::vector<uint8_t> start = SampleBallType(kStartPointType, false, 0.05f);
    SampleTypeSetName(start, 34, "LAMP");
    types.push_back(start);
    // The race's collectable, scoring 10 (its class-1 weight, in thousandths). It hangs where it
    // lies, with no body; its root atomic answers the suck-up's sphere query, and the craft's
    // suck-up takes it when the craft passes within reach.
    std::vector<uint8_t> piece = SampleBallType(kCollectable, false, 0.2f);
    SampleTypeSetWord(piece, 33, 1u << 12);
    SampleTypeSetFloat(piece, 13, 0.01f);
    types.push_back(piece);
    // The rock hangs where it is put, with no body to move or stop it, and cannot die: each
    // touch costs a craft 12 of its energy, so a craft that stops inside it dies there.
    types.push_back(SampleBallType(kFallingRock, false, 1.5f));
}

void SampleMission1LevelRecords(LevelDesc& level) {
    // The start post beside the city's exit door (the record is respawned at each load, so the
    // post is an object with a model), facing out of the city over the landscape (-z); and the
    // point the city's camera watches a craft leave from, over the landscape, which is also
    // the level's start outside the campaign.
    SampleAddToLevelRecord(level, 0x0004FFFF, SampleFacingLandscape(LevelItemAt(0x00040056, kPoint, 31, 6, 52)));
    SampleAddToLevelRecord(level, 0x0004FFFF,
                SampleFacingLandscape(LevelItemAt(0x00040055, kStartPointType, 31, 12, 44)));
    // The race: the rivals' launch point, their two fetch targets, the goal and the camera's
    // points for the start of the race. The mission spawns it at its start. The goal, which the
    // HUD's marker points at, is where a craft unloads: in the mouth of a city door, the fourth
    // along (not the exit door the race starts by, where the marker would stand on the craft).
    level.records.push_back({0x0001FFFF, 0,
                             {LevelItemAt(0x00010000, kPoint, 40, 6, 56),
                              LevelItemAt(0x0001000D, kPoint, 20, 4, 30),
                              LevelItemAt(0x0001000C, kPoint, 70, 4, 30),
                              LevelItemAt(0x00010011, kPoint, 39, 4, 59),
                              LevelItemAt(0x00010008, kPoint, 50, 15, 10),
                              LevelItemAt(0x00010003, kPoint, 50, 4, 40),
                              LevelItemAt(0x00010001, kPoint, 30, 20, 5)}});
    // Five collectables in a line from the city's exit door out over the landscape, at the
    // height the craft leaves the door, for the race to collect.
    LevelRecordDesc pieces{0x004BFFFF, 1};
    for (uint32_t i = 0; i < 5; ++i)
        pieces.items.push_back(LevelItemAt(0x004B0001 + i, kCollectable, 31, 4.2f, 50.0f - 3.0f * float(i)));
    level.records.push_back(pieces);
    // The rock, out to the left of the city's exit door and away from the race's ways, at
    // the height the craft leaves the door, placed at each full load.
    level.records.push_back(
        {0x0053FFFF, 1, {LevelItemAt(0x00530001, kFallingRock, 8, 4.5f, 46)}});
    // The opening: the eruption with its camera, then two flights over the level.
    level.records.push_back({0x0012FFFF, 0,
                             {LevelItemAt(0x00120000, kPoint, 75, 2, 35),
                              LevelItemAt(0x00120002, kPoint, 60, 10, 20),
                              LevelItemAt(0x00120003, kPoint, 75, 4, 35)}});
    level.records.push_back({0x000FFFFF, 0,
                             {LevelItemAt(0x000F0011, kPoint, 20, 15, 5),
                              LevelItemAt(0x000F000B, kPoint, 50, 5, 30)}});
    level.records.push_back({0x0010FFFF, 0,
                             {LevelItemAt(0x00100004, kPoint, 80, 12, 45),
                              LevelItemAt(0x00100003, kPoint, 40, 4, 60)}});
}

// Level 9 (row 32): the player starts in the south-west, facing north. To the east stands the
// beam hall: three emitters high on its walls shine over relays onto three mirrors at mid-water;
// each mirror, turned by the player's shots an eighth of a turn at a time, sends its beam on
// towards a receiver once it stands a quarter turn from its rest. The collector stands between
// them; with all three receivers lit a column rises over it, and touching it leads into level 10.
// Along the west side the code lock: five buttons in a row from south to north, each pressed by a
// shot, with its lamp above it, the lock's machine and the door it works. In the south-east the
// four valves and the mark of the water level they set.
#include "tools/sampledata/level09.h"

#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"
#include "tools/sampledata/surfaces.h"
#include "tools/writers/chunk_writer.h"
#include "tools/writers/cutscene_writer.h"
#include "tools/writers/frame_list_writer.h"
#include "tools/sampledata/levels.h"
#include "tools/writers/level_writer.h"

namespace {

// A mirror turns its face (its model's part tagged 2, a square pane) about the upright; a
// receiver is a ball of no behaviour of its own. Both answer the world's queries with
// their root atomics, so that a shot or a traced beam meets them. A valve is a turning prop that
// a shot holds, and answers the world's queries the same way. A lock button is a wheel of the
// mirrors' type: each shot turns it a step and presses the button, as often as the lock's
// sequences need (the lock stands apart, where no beam runs).
constexpr uint32_t kMirrorType = 54, kReceiverType = 371, kValveType = 143, kLockButtonType = kMirrorType;
// The camera's triggers: sensors a craft touches.
constexpr uint32_t kSensorType = 55;
// Level 9's group of object types: their models are loaded with the level.
constexpr uint32_t kLevelNineGroup = 0x200;

LevelItem At(uint32_t id, uint32_t type, const float (&at)[3]) {
    return LevelItemAt(id, type, at[0], at[1], at[2]);
}

// The beam hall. Each traced beam leaves its mirror in the direction the row gives, reflected
// about the mirror's face: at rest (the face along +z) the first and third beams go back the way
// they came and the second passes on; a quarter turn sends each to its receiver, 12 units off.
// No traced line crosses another's, the collector or a relay.
struct BeamLine {
    uint32_t emitter, relay, mirror, receiver;
    float emitterAt[3], relayAt[3], mirrorAt[3], receiverAt[3];
};
constexpr BeamLine kBeams[3] = {
    // 0x09000024 traced along +z to 0x0900002C.
    {0x09000018, 0x09000014, 0x09000024, 0x0900002C, {50, 20, 16}, {50, 15, 23}, {50, 10, 30}, {50, 10, 42}},
    // 0x09000028 traced along -x to 0x0900002B.
    {0x09000019, 0x09000015, 0x09000028, 0x0900002B, {78, 20, 60}, {74, 15, 55}, {70, 10, 50}, {82, 10, 50}},
    // 0x0900001C traced along -z to 0x0900002A.
    {0x09000017, 0x09000016, 0x0900001C, 0x0900002A, {60, 20, 78}, {60, 15, 72}, {60, 10, 65}, {60, 10, 53}},
};
constexpr float kCollector[3] = {62, 9, 40};

// The code lock: buttons by button index 0..4 (south to north along the west side) and the lamp
// each lights, above it.
constexpr uint32_t kButtons[5] = {0x09000008, 0x0900000C, 0x0900000B, 0x0900000A, 0x09000009};
constexpr uint32_t kLamps[5] = {0x09000005, 0x09000003, 0x09000004, 0x09000006, 0x09000007};
constexpr float kLockX = 10, kLockY = 8, kLockZ = 14, kLockStep = 10;

constexpr uint32_t kValves[4] = {0x0900000D, 0x0900000E, 0x0900000F, 0x09000010};

// A stand (the root atomic, tag 1, whose extent sizes the object) with a part tagged 2 on a frame
// of its own above it, which the wheel type turns about the upright.
std::string TurningModel(GeometryRecord part, const std::array<uint8_t, 4>& colour) {
    std::vector<FrameRecord> frames{FrameAt(0, 0, 0, -1), FrameAt(0, 0.2f, 0, 0)};
    std::vector<AtomicRecord> atomics(2);
    atomics[0].geometry = SampleBox({0, -0.7f, 0}, {0.25f, 0.5f, 0.25f});
    SampleDressModel(atomics[0].geometry, kSampleHullTexture, {120, 125, 130, 255});
    atomics[1].frameIndex = 1;
    atomics[1].geometry = std::move(part);
    SampleDressModel(atomics[1].geometry, kSampleHullTexture, colour);
    for (uint32_t tag : {1u, 2u}) {
        ChunkWriter t;
        t.U32(tag);
        atomics[tag - 1].extension = {{kSamplePartTagPlugin, t.data()}};
    }
    ChunkWriter w;
    WriteClump(w, frames, atomics);
    return std::string(w.data().begin(), w.data().end());
}

} // namespace

void SampleLevelNineModels(std::vector<PackWriterEntry>& clumpPack) {
    // A pale square pane facing along its at axis (the lock's buttons are of the same type).
    clumpPack.push_back({"MIRROR.DFF", TurningModel(SampleBox({0, 0, 0}, {0.8f, 0.8f, 0.05f}), {200, 225, 255, 255})});
}

void SampleLevelNineTypeRecords(std::vector<std::vector<uint8_t>>& types) {
    std::vector<uint8_t> mirror = SampleBallType(kMirrorType, false, 1.0f);
    SampleTypeSetName(mirror, 34, "MIRROR");
    SampleTypeSetWord(mirror, 33, 1u << 12);
    types.push_back(mirror);
    std::vector<uint8_t> receiver = SampleBallType(kReceiverType, false, 1.0f);
    SampleTypeSetWord(receiver, 33, 1u << 12);
    types.push_back(receiver);
    std::vector<uint8_t> valve = SampleBallType(kValveType, false, 1.0f);
    SampleTypeSetWord(valve, 33, 1u << 12);
    types.push_back(valve);
    for (size_t i = types.size() - 3; i < types.size(); ++i) SampleTypeSetWord(types[i], 30, kLevelNineGroup);
}

void SampleLevelNineRecords(LevelDesc& level) {
    // Deep and dim, lit blue-green by the beams' glow.
    SampleDeepLevelLook(level, 0x00082030, 0x00384850, 0x00A0D0D0);
    LevelRecordDesc hall{0x0901FFFE, 1, {}};
    for (const BeamLine& b : kBeams) {
        hall.items.push_back(SamplePostItem(b.emitter, b.emitterAt));
        hall.items.push_back(SamplePostItem(b.relay, b.relayAt));
        hall.items.push_back(At(b.mirror, kMirrorType, b.mirrorAt));
        hall.items.push_back(At(b.receiver, kReceiverType, b.receiverAt));
    }
    hall.items.push_back(SamplePostItem(0x0900002D, kCollector));
    // The hall's fence (its corners, which the row reads and takes away), the gate into it where
    // the camera starts to follow the player (facing west: a craft coming from the west enters),
    // with the post that follows, and the view over the collector with its post.
    constexpr float kFence[4][3] = {{30, 8, 10}, {95, 8, 10}, {95, 8, 78}, {30, 8, 78}};
    for (uint32_t i = 0; i < 4; ++i) hall.items.push_back(SamplePostItem(0x09000037 + i, kFence[i]));
    LevelItem gate = LevelItemAt(0x09000031, kSensorType, 32, 14, 29);
    gate.at[0] = -1, gate.at[2] = 0;
    gate.right[0] = 0, gate.right[2] = -1;
    hall.items.push_back(gate);
    hall.items.push_back(SamplePostItem(0x09000032, {36, 16, 22}));
    hall.items.push_back(LevelItemAt(0x09000030, kSensorType, 62, 15, 40));
    hall.items.push_back(SamplePostItem(0x0900002F, {70, 16, 30}));
    level.records.push_back(hall);

    // The lock: its buttons in a row, each lamp high over its button, the machine at the row's
    // north end and the door beyond it.
    LevelRecordDesc lock{0x0902FFFE, 1, {}};
    for (int32_t i = 0; i < 5; ++i) {
        const float z = kLockZ + kLockStep * float(i);
        lock.items.push_back(LevelItemAt(kButtons[i], kLockButtonType, kLockX, kLockY, z));
        lock.items.push_back(LevelItemAt(kLamps[i], kSamplePostType, kLockX, kLockY + 5.0f, z));
    }
    lock.items.push_back(LevelItemAt(0x09000002, kSamplePostType, 10, 10, 70));
    lock.items.push_back(LevelItemAt(0x09000012, kSamplePostType, 10, 8, 76));
    level.records.push_back(lock);

    // The valves in a square, and the height the water comes to when all stand upright.
    LevelRecordDesc valves{0x0908FFFE, 1, {}};
    for (int32_t i = 0; i < 4; ++i)
        valves.items.push_back(LevelItemAt(kValves[i], kValveType, 70.0f + 8.0f * float(i % 2), 6, 10.0f + 8.0f * float(i / 2)));
    valves.items.push_back(LevelItemAt(0x09000011, kSamplePostType, 74, 22, 14));
    level.records.push_back(valves);

    // The opening shows the beam hall, as does the first entry into it; the lock's stages show
    // its machine and door; the way out comes down on the collector. Level 10's arrival is in level 10's own records.
    level.records.push_back({0x0904FFFE, 1, {SamplePostItem(0x09040002, {25, 8, 25})}});
    level.rawRecords.push_back(BuildCutSceneRecord(SampleLevelCameraFlight(0x0904FFFF, 3000, {30, 16, 20}, {60, 10, 45})));
    level.rawRecords.push_back(BuildCutSceneRecord(SampleLevelCameraFlight(0x0905FFFF, 2000, {32, 18, 20}, {60, 10, 45})));
    level.rawRecords.push_back(BuildCutSceneRecord(SampleLevelCameraFlight(0x0907FFFF, 2000, {18, 14, 56}, {10, 10, 70})));
    level.rawRecords.push_back(BuildCutSceneRecord(SampleLevelCameraFlight(0x0906FFFF, 2500, {18, 14, 60}, {10, 8, 76})));
    level.records.push_back({0x0903FFFE, 1, {SamplePostItem(0x09030001, kCollector)}});
    level.rawRecords.push_back(BuildCutSceneRecord(SampleLevelCameraFlight(0x0903FFFF, 3000, {56, 16, 30}, {62, 12, 40})));
}

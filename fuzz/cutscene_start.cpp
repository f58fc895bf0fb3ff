// Cut-scenes are level records of the level header, which comes from chunk 5 of the menu
// resource file: take any header bytes as the current level's, then start each record as a
// cut-scene (as the game-mode switch and the mission scripts do) and each of its items as a
// single actor. Actors are made through the object system from types with a stand-in handler
// that reads what message 79 points at, set up by their kind (private data, messages 12, 79,
// 11 and 24, the model named in the item), then the main camera and the actors follow their
// paths and raise their events for some frames, and the record ends.
#include "fuzz/level_world.h"

#include "engine/core/camera.h"
#include "game/missions/cutscenes.h"
#include "shell/frametimer.h"
#include "shell/bytes.h"
#include "shell/gamemain.h"
#include "platform/win32/win32.h"

#include <memory>

namespace {

bool Start() {
    if (!level_world::Start()) return false;
    TvCamera* camera = TvCameraCreate();
    if (!camera) return false;
    TvCameraSetFrame(camera, TvFrameCreate());
    gMV2MainCamera = camera;
    return true;
}

// Frames of 40 ms: the cut-scene's camera, then every object's update through its clump.
void Play(int32_t frames) {
    gMV2FrameTimer.milliseconds = 40;
    for (int32_t f = 0; f < frames; ++f) {
        MV2CutSceneUpdate();
        MV2CurrentLevelWorld current;
        TpWorldForAllClumps(gMV2Level.landscape, MV2UpdateClumpObject, nullptr);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = Start();
    if (!ready || size > 0xFFFF) return 0;
    // A copy of exactly the input's size, so that a read past it is caught.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(bytes.get(), data, size);
    if (!MV2SetLevelHeader(bytes.get(), uint32_t(size))) return 0;
    MV2LevelRecord r;
    int32_t records = 0;
    for (int32_t ok = MV2FirstLevelRecord(&r); ok && records < 8;
         ok = MV2NextLevelRecord(&r, &r), records++) {
        if (MV2CutSceneStart(r.id, records & 1)) Play(30);
        MV2CutSceneEnd();
        // Single actors, each found by its item id in the record of that id.
        if (MV2CutSceneCheckRecord(r.bytes, r.size)) {
            const uint8_t* at = r.bytes + kMV2CutSceneRecordHead;
            const uint32_t items = MV2ReadU32(r.bytes + 12);
            for (uint32_t i = 0; i < items && i < 8; ++i) {
                MV2CutSceneItem item;
                MV2CutSceneReadItem(at, &item);
                at += item.size;
                if (i == 1) MV2SetCutScenePlayerActor(item.id);
                if (MV2CutSceneStartActor(item.id, int32_t(i & 1))) Play(4);
            }
        }
        MV2ClearCutScenePlayerActor();
        MV2DestroyAllObjects();
    }
    MV2ClearLevelHeader();
    PlatformClearMessageBoxes();
    return 0;
}

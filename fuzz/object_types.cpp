// Object-type records come from chunk 3 of the menu resource file: read any 284 bytes as a
// type's record, as the start-up fill reads them (the model and private-data list the game
// attaches kept), then make objects of the type in the level's world, run a few frames of their
// updates through their clumps and the active list (those that die burst in explosions), and
// destroy them.
#include "fuzz/level_world.h"

#include "game/objects/dynamics.h"
#include "game/objects/objectupdate.h"
#include "platform/win32/win32.h"
#include "shell/frametimer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Bodies too, for the types whose record gives them a dynamics class, and the effects of
    // an object's death, which take its radius.
    static const bool ready =
        level_world::Start() && MV2InitialiseDynamics() && level_world::StartEffects();
    if (!ready || size < kMV2ObjectTypeBytes) return 0;
    // A copy of exactly one record, so that a read past it is caught.
    uint8_t record[kMV2ObjectTypeBytes];
    std::memcpy(record, data, sizeof record);
    const int32_t t = level_world::kFirstType + int32_t(data[kMV2ObjectTypeBytes - 1] % 4);
    MV2ObjectType* type = MV2GetObjectType(t);
    const MV2ObjectType attached = *type;
    MV2ParseObjectTypeRecord(type, record);
    type->model = attached.model;
    type->privateData = attached.privateData;
    type->privateDataSize = attached.privateDataSize;
    type->words[7] |= kMV2TypeModelLoaded;
    // No models are read from the data folder here.
    type->words[7] &= ~kMV2TypePuppet;
    {
        MV2CurrentLevelWorld current;
        for (int32_t i = 0; i < 3; ++i) {
            const float at[3] = {10.0f + float(i), 5.0f, 10.0f};
            MV2CreateObject(t, at, nullptr);
        }
        gMV2FrameTimer.milliseconds = 40;
        gMV2FrameTimer.ticks = 1.0f;
        for (int32_t frame = 0; frame < 4; ++frame) {
            // A new frame, as the frame timer counts them: an object is updated once a frame.
            ++gMV2FrameTimer.updateCounter;
            gMV2FrameTimer.frameClock += 40;
            TpWorldForAllClumps(gMV2Level.landscape, MV2UpdateClumpObject, nullptr);
            MV2UpdateActiveObjects();
        }
        MV2DestroyAllObjects();
    }
    *type = attached;
    PlatformClearMessageBoxes();
    return 0;
}

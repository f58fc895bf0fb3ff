// Shared by the fuzz targets that read a level header as the level loader leaves it: the engine
// with the world plug-ins, the object system, a small landscape that the level makes current,
// and object types 1 to 15 with models of one frame, private data of a size set by the type,
// and a handler that answers as the level objects' handlers do: message 79 reads the float p2
// points at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/core/frame.h"
#include "engine/core/memory.h"
#include "engine/core/texture.h"
#include "engine/world/clump.h"
#include "engine/world/random.h"
#include "engine/world/world_plugin.h"
#include "fuzz/world_input.h"
#include "game/effects/bubbles.h"
#include "game/effects/explosions.h"
#include "game/effects/streaks.h"
#include "game/objects/clumpdata.h"
#include "game/objects/levels.h"
#include "game/objects/lighting.h"
#include "game/objects/modeltags.h"
#include "game/objects/objects.h"
#include "game/objects/objecttypes.h"
#include "tests/support/world_grid.h"

namespace level_world {

inline constexpr int32_t kFirstType = 1, kTypes = 15;
inline volatile uint32_t g_sum;

inline intptr_t StandIn(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    if (message == 79 && p2) {
        float value;
        std::memcpy(&value, reinterpret_cast<const void*>(p2), sizeof value);
        g_sum = g_sum + uint32_t(value > 0.0f);
        return 1;
    }
    if (message == 96 && p2) {
        *reinterpret_cast<intptr_t*>(p2) = intptr_t(object->type ? object->type->privateDataSize : 0);
        return 1;
    }
    return MV2ObjectDefaultHandler(object, message, p1, p2);
}

inline bool Attach() {
    return TpWorldPluginAttach() == 1 && TvRandomPluginAttach() == 1 &&
           TpAtomicCollDataPluginAttach() == 1 && TpAtomicDataPluginAttach() == 1 &&
           TpClumpDataPluginAttach() != 0 && TpFrameTagPluginAttach() == 1;
}

// The engine with the world plug-ins and the object system, once per process.
inline bool StartObjects() {
    static const bool started = WorldFuzzStart(Attach) && MV2InitialiseObjects();
    return started;
}

// A model of one frame, so that objects of the type are made and moved.
inline void GiveModel(MV2ObjectType* type) {
    type->model = TpClumpCreate();
    TpClumpSetFrame(type->model, TvFrameCreate());
    type->words[7] = kMV2TypeModelLoaded;
    type->words[30] = 0xFFFF;
    MV2SetTypeFloat(type, 1, 100.0f);
}

// Once per process; false when anything failed.
inline bool Start() {
    static const bool started = [] {
        if (!StartObjects()) return false;
        for (int32_t t = kFirstType; t < kFirstType + kTypes; ++t) {
            MV2ObjectType* type = MV2GetObjectType(t);
            GiveModel(type);
            // Private data from none to 56 bytes, so that a writer larger than its block shows.
            type->privateDataSize = uint32_t(4 * (t - kFirstType));
            if (type->privateDataSize)
                type->privateData = TvFreeListCreate(type->privateDataSize, 8);
            MV2SetObjectTypeHandler(t, StandIn);
        }
        gMV2Level.landscape = MakeGridWorld(1).world;
        return gMV2Level.landscape != nullptr;
    }();
    return started;
}

// Stands in for the effects' pictures: every name read makes a texture without pixels.
inline TvTexture* EffectTexture(const char* name, const char* mask) {
    TvTexture* t = TvTextureCreate(nullptr);
    if (t && (!TvTextureSetName(t, name) || !TvTextureSetMaskName(t, mask ? mask : ""))) {
        TvTextureDestroy(t);
        return nullptr;
    }
    return t;
}

// The effects an object's death makes (its bubbles and its explosion, with the explosion's
// flying sparks), on textures without pixels, so that the numbers a record gives reach them.
// Once per process, after Start; false when anything failed.
inline bool StartEffects() {
    static const bool started = [] {
        const TvTextureReadCallBack saved = TvTextureGetReadCallBack();
        TvTextureSetReadCallBack(EffectTexture);
        const bool ok =
            MV2InitialiseTrails() && MV2InitialiseBubbles() && MV2InitialiseExplosions();
        TvTextureSetReadCallBack(saved);
        return ok;
    }();
    return started;
}

} // namespace level_world

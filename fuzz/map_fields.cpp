// The mission map's level fields come from the level header (chunk 5 of the menu resource
// file): take any header bytes as the loaded level's, spawn its records through the object
// system with stand-in types, and run the map as the level load and the game do: read the
// fields, load the tiles, set up the transform from the reference objects, flag visited cells
// around the player, add a label, open the map and draw it in the normal and the free-scroll
// view, then close it.
#include "fuzz/level_world.h"

#include "game/frontend/missionmap.h"
#include "game/player/playercraft.h"
#include "platform/win32/win32.h"
#include "shell/frametimer.h"
#include "shell/gamestate.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!level_world::Start() || size > 0xFFFF) return 0;
    // A copy of exactly the input's size, so that a read past it is caught.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(bytes.get(), data, size);
    if (!MV2SetLevelHeader(bytes.get(), uint32_t(size))) return 0;
    const MV2LevelHeader& h = gMV2Level.header;
    MV2LevelRecord r;
    int32_t records = 0;
    for (int32_t ok = MV2FirstLevelRecord(&r); ok && records < 8;
         ok = MV2NextLevelRecord(&r, &r), records++)
        MV2SpawnLevelRecord(r.id, -1);
    MV2Object* player = nullptr;
    {
        MV2CurrentLevelWorld current;
        player = MV2FindObjectByScriptID(int32_t(h.defaultStart));
    }
    MV2SetPlayerObject(player);

    MV2LevelMapFields map;
    MV2MapReadLevelFields(h.bytes, h.size, uint8_t(h.flags), int32_t(h.id >> 24), &map);
    MV2MapSetLevelFields(&map);
    MV2MapLoadTiles();
    {
        MV2CurrentLevelWorld current;
        MV2MapInitialiseTransform();
        MV2MapSetAvailable(1);
        MV2MapReset();
        MV2MapAddLabel(player, 100);
        gMV2FrameTimer.milliseconds = 40;
        gMV2GameState = {};
        for (int32_t frame = 0; frame < 3; ++frame)
            MV2MapSetVisited(player);
        if (MV2SetMapMode(1)) {
            gMV2GameState.current = 1;
            MV2RenderMap();
            MV2MapSetScrollMode(1);
            MV2RenderMap();
            MV2MapSetScrollMode(0);
            MV2SetMapMode(0);
        }
    }
    gMV2GameState = {};
    MV2MapFreeTiles();
    MV2SetPlayerObject(nullptr);
    MV2DestroyAllObjects();
    MV2ClearLevelHeader();
    PlatformClearMessageBoxes();
    return 0;
}

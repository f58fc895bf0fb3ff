/*
 * Runs missions in a small made-up level: it writes the level's files to a data folder, goes
 * through the game's own level start and then drives the updates frame by frame on a manual clock.
 * The constructor prepares the engine, the object types and the mission hooks; Load must succeed
 * before a level can be stepped, and the destructor undoes it all. Step, Notify, Send and Kill act
 * on the loaded level and then poll the HUD, so that objective and banner changes join the mission
 * outcomes in one log. Most of the state is the game's globals, so a harness puts back what later
 * suites would notice.
 */
#include "tests/support/mission_harness.h"

#include <algorithm>
#include <cstring>

#include "engine/core/camera.h"
#include "engine/core/engine.h"
#include "engine/core/frame.h"
#include "engine/core/memory.h"
#include "engine/world/anim.h"
#include "engine/world/clump.h"
#include "engine/world/geometry.h"
#include "engine/world/random.h"
#include "engine/world/world.h"
#include "engine/world/world_plugin.h"
#include "game/frontend/hud.h"
#include "game/frontend/hudmessages.h"
#include "game/frontend/screens.h"
#include "game/missions/lightobject.h"
#include "game/missions/missions.h"
#include "game/objects/levelswitch.h"
#include "game/objects/budgets.h"
#include "game/objects/clumpdata.h"
#include "game/objects/dynamics.h"
#include "game/objects/levels.h"
#include "game/objects/modeltags.h"
#include "game/objects/objecttypes.h"
#include "game/objects/lighting.h"
#include "game/player/player.h"
#include "game/player/playercraft.h"
#include "platform/win32/win32.h"
#include "platform/winmm/winmm.h"
#include "shell/frametimer.h"
#include "shell/gamemain.h"
#include "shell/gameinit.h"
#include "shell/gamestate.h"
#include "shell/pack.h"
#include "shell/resfile.h"
#include "game/objects/sky.h"
#include "tests/support/data_folder.h"
#include "tools/writers/level_writer.h"
#include "tools/writers/pack_writer.h"
#include "tools/writers/resfile_writer.h"
#include "tests/support/world_grid.h"
#include "tools/writers/world_stream_writer.h"
#include "tools/writers/world_writer.h"

// The mission hooks are static and get no harness passed in, so they reach the log and the tool
// answers through this pointer; while it is null they do nothing.
MissionHarness* MissionHarness::current_ = nullptr;

namespace {

// The chain stops at the first plugin that fails to attach, and the false result goes back to the
// WorldEngine this is handed to.
bool AttachPlugins() {
    return TvRandomPluginAttach() == 1 && TpAnimPluginAttach() == 1 &&
           TpAtomicCollDataPluginAttach() == 1 && TpAtomicDataPluginAttach() == 1 &&
           TpClumpDataPluginAttach() != 0 && TpFrameTagPluginAttach() == 1 &&
           TpCustonLightPluginAttach() == 1;
}

TpClump* SphereClump(float radius) {
    TpClump* clump = TpClumpCreate();
    TvFrame* frame = TvFrameCreate();
    TpClumpSetFrame(clump, frame);
    TpGeometry* geometry = TpGeometryCreate(3, 1, 0);
    const TvSphere sphere{{0, 0, 0}, radius};
    TpMorphTargetSetBoundingSphere(TpGeometryGetMorphTarget(geometry, 0), &sphere);
    TpAtomic* atomic = TpAtomicCreate();
    TpAtomicSetGeometry(atomic, geometry, 0);
    TpGeometryDestroy(geometry);
    TpAtomicSetFrame(atomic, frame);
    TpClumpAddAtomic(clump, atomic);
    return clump;
}

// A flat landscape of two triangles, 50 units square.
std::vector<uint8_t> Landscape() {
    LeafRecord leaf;
    leaf.vertices = {{0, 0, 0}, {50, 0, 0}, {50, 0, 50}, {0, 0, 50}};
    leaf.triangles = {{0, 0, 1, 2}, {0, 0, 2, 3}};
    leaf.collisionTree = SingleNodeTree(2);
    // The box reaches 200 by 100 by 200, well past the ground's 50 units, and so takes in the city
    // and mining objects, which stand as far out as x = 100 and z = 115.
    leaf.box = {{0, 0, 0, 200, 100, 200}};
    WorldRecord w;
    w.origin = {0.0f, 0.0f, 0.0f};
    w.root = LeafNode(leaf);
    return WorldBytes(w);
}

} // namespace

// These names are what Log filters by, next to the "objective" and "banner" entries that PollHud
// adds, so changing one changes what a test has to ask for.
const char* MissionOutcomeName(int32_t outcome) {
    switch (outcome) {
    case kMV2OutcomeMessageQueued: return "queued";
    case kMV2OutcomeMessageShown: return "shown";
    case kMV2OutcomeMissionFailed: return "failed";
    case kMV2OutcomeRestart: return "restart";
    case kMV2OutcomeCutScene: return "cutscene";
    case kMV2OutcomeAutoSave: return "autosave";
    case kMV2OutcomeLevelChange: return "level";
    case kMV2OutcomeMessageDrawn: return "drawn";
    case kMV2OutcomeMessageTakenOff: return "taken off";
    default: return "?";
    }
}

namespace {

// The types of the loaded level, at file scope because TypedHandler is a plain function and looks
// its object's type up here on every message. Load replaces the list and the destructor empties
// it.
std::vector<MissionType> g_types;
// The type of a level's start point: a hidden anchor.
constexpr int32_t kStartPointType = 433;

// Objects of the fixture's types take their flags and AI category at creation.
intptr_t TypedHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    const int32_t t = int32_t(object->typeWord & kMV2ObjectTypeMask);
    const MissionType* desc = nullptr;
    // The search runs to the end, so the last entry wins when a type is listed twice. Load agrees
    // with this: the later entry's energy and handler overwrite the earlier one's.
    for (const MissionType& d : g_types)
        if (d.type == t) desc = &d;
    // Creation does not end here: the message goes on to the type's handler or the default one,
    // which already sees the flags and category set.
    if (message == 3 && desc) {
        object->flags |= desc->flags;
        object->aiCategory = desc->aiCategory;
    }
    // The size of the private data is answered from the description alone, so a type's own handler
    // does not see message 96 when it is called through here.
    if (message == 96) return desc ? intptr_t(desc->privateBytes) : 0;
    if (desc && desc->handler) return desc->handler(object, message, p1, p2);
    return MV2ObjectDefaultHandler(object, message, p1, p2);
}

} // namespace

void AddCityObjects(MissionLevel& level) {
    level.types.push_back({kMissionDoorType});
    level.types.push_back({kMissionBayType});
    level.types.push_back({kMissionPostType});
    level.types.push_back({kMissionDropPointType});
    level.types.push_back({kMissionDropDoorType});
    level.types.push_back({kMissionSignType});
    level.types.push_back({kMissionPartType});
    // The trailing true marks a handler that Load installs directly, without TypedHandler in
    // between.
    level.types.push_back({kMissionLightType, 100.0f, 0, 0, MV2LightObjectHandler,
                           uint32_t(sizeof(MV2LightObjectData)), true});
    // Each row is one bay: its door, its post and the bay itself, all at the same x, from 10 for
    // the first row to 60 for the last. The last row's door and bay have ids in 0x4xxxx, so Load
    // files them in record 0x4FFFF and not in 0x2FFFF with the others.
    static const uint32_t kBays[6][3] = {{0x20020, 0x2006E, 0x20027}, {0x2001F, 0x2006F, 0x20028},
                                         {0x2001E, 0x20070, 0x20029}, {0x2001D, 0x20071, 0x2002A},
                                         {0x2001C, 0x20072, 0x2002B}, {0x40039, 0x2006D, 0x40038}};
    for (int i = 0; i < 6; i++) {
        const float x = 10.0f + 10.0f * float(i);
        level.objects.push_back({kBays[i][0], kMissionDoorType, x, 5, 10});
        level.objects.push_back({kBays[i][1], kMissionPostType, x, 5, 5});
        level.objects.push_back({kBays[i][2], kMissionBayType, x, 5, 10});
    }
    level.objects.push_back({0x20014, kMissionDropPointType, 70, 5, 70});
    level.objects.push_back({0x20013, kMissionDropPointType, 90, 5, 70});
    level.objects.push_back({0x20010, kMissionDropDoorType, 70, 5, 75});
    level.objects.push_back({0x2000F, kMissionDropDoorType, 90, 5, 75});
    level.objects.push_back({0x20004, kMissionPostType, 72, 5, 70});
    level.objects.push_back({0x20005, kMissionPostType, 92, 5, 70});
    level.objects.push_back({0x20000, kMissionSignType, 70, 10, 70});
    level.objects.push_back({0x2006C, kMissionSignType, 90, 10, 70});
    for (uint32_t id : {0x2004Eu, 0x20001u, 0x20003u, 0x20002u})
        level.objects.push_back({id, kMissionPartType, 50, 20, 50});
    for (uint32_t id : {0x5000Du, 0x5000Cu, 0x5003Bu, 0x5003Cu, 0x5001Bu, 0x5001Cu, 0x5001Du, 0x5001Eu})
        level.objects.push_back({id, kMissionLightType, 50, 30, 50});
}

// Adds four groups, 30 units apart in x. The part type is added here and in AddCityObjects alike,
// with equal entries, so a level may use both.
void AddMiningObjects(MissionLevel& level) {
    level.types.push_back({kMissionPartType});
    level.types.push_back({kMissionStationType});
    // A row is one group and its last column the station; a zero means the group has no such part.
    // The last entry, 0x2003C, is group 3, slot 5: a station at x = 10 + 90 = 100, z = 110 + 5 =
    // 115.
    static const uint32_t kParts[4][6] = {{0x20026, 0x20022, 0x20024, 0x20025, 0x20023, 0x20021},
                                          {0x2002C, 0x2002F, 0x20030, 0x20031, 0x2002D, 0x2002E},
                                          {0x20033, 0x20032, 0x20037, 0x2001B, 0x20036, 0x20038},
                                          {0x2003B, 0, 0x2003A, 0, 0x20039, 0x2003C}};
    for (int s = 0; s < 4; s++)
        for (int p = 0; p < 6; p++)
            if (kParts[s][p])
                level.objects.push_back({kParts[s][p], p == 5 ? kMissionStationType : kMissionPartType,
                                         10.0f + 30.0f * float(s), 5, 110.0f + float(p)});
}

// What the harness owns or must put back. The parts go only after the harness destructor's body
// has run, so the engine is still open while that body destroys objects and the camera's frame.
struct MissionHarness::Parts {
    WorldEngine engine{AttachPlugins};
    DataFolder folder;
    TvCamera* camera = nullptr;
    TvFrame* cameraFrame = nullptr;
    TvCamera* savedCamera = nullptr;
    // Missions ask for game modes and HUD modes (the console, a failure's shot): later suites
    // get them back as they were.
    MV2GameStateWord savedState = {};
    uint32_t savedHudMode = 0;
};

MissionHarness::MissionHarness() : parts_(std::make_unique<Parts>()) {
    // Saved before anything can fail, because the destructor writes both back even when the
    // constructor stopped early.
    parts_->savedState = gMV2GameState;
    parts_->savedHudMode = MV2HudGetMode();
    if (!parts_->engine.ok()) return;
    current_ = this;
    PlatformClearMessageBoxes();
    // From here on time moves only when Step advances it, and with the fixed random seed below a
    // test starts from the same state on each run.
    PlatformUseManualClock(true, 1000);
    TvRandomSeed(1);
    if (MV2InitialiseObjects() != 1 || MV2InitialiseDynamics() != 1) return;
    // Every type starts blank, so a type has a model and a handler only if Load gives it one.
    for (int32_t t = 0; t < kMV2ObjectTypes; t++) {
        *MV2GetObjectType(t) = MV2ObjectType{};
        MV2SetObjectTypeHandler(t, nullptr);
    }
    for (int32_t c = 0; c < kMV2BudgetClasses; c++)
        MV2AddClassCount(c, -MV2GetClassBudget(c)->available);
    // One tick is a thirtieth of a second, as Step computes it, and the drag table is made for the
    // same step length.
    gMV2FrameTimer.ticks = 1.0f;
    MV2UpdateDragTable(1.0f);
    // The main camera that cut-scenes fly.
    parts_->camera = TvCameraCreate();
    parts_->cameraFrame = TvFrameCreate();
    TvCameraSetFrame(parts_->camera, parts_->cameraFrame);
    parts_->savedCamera = gMV2MainCamera;
    gMV2MainCamera = parts_->camera;
    MV2MissionSystemReset();
    gMV2MissionOutcomeHook = OnOutcome;
    gMV2MissionToolCommandHook = OnToolCommand;
    // Set only once everything above has worked; Load refuses to run without it.
    ok_ = true;
}

MissionHarness::~MissionHarness() {
    // The objects go first, while their types and the g_types entries still exist, so that a
    // message sent on the way out still finds its handler.
    Unload();
    gMV2MissionOutcomeHook = nullptr;
    gMV2MissionToolCommandHook = MV2SendToolCommand;
    for (int32_t row = 0; row < kMV2MissionRows; ++row)
        MV2SetMissionScriptForTest(row, nullptr);
    MV2ClearMissionNotify();
    gMV2MissionFlow = {}; // no mission stays in play for later suites
    MV2DestroyMissionTimers();
    MV2FreeObjectTypes();
    MV2ShutdownDynamics();
    g_types.clear();
    // Without a camera the constructor stopped before it replaced the main one, so savedCamera
    // holds nothing to put back.
    if (parts_->camera) {
        gMV2MainCamera = parts_->savedCamera;
        TvCameraSetFrame(parts_->camera, nullptr); // the engine frees the camera when it closes
        TvFrameDestroy(parts_->cameraFrame);
    }
    PlatformUseManualClock(false);
    PlatformClearMessageBoxes();
    gMV2GameState = parts_->savedState;
    MV2HudSetMode(parts_->savedHudMode);
    // Another harness may have taken the pointer since, and its hooks must keep working.
    if (current_ == this) current_ = nullptr;
}

void MissionHarness::Unload() {
    // Makes a second call harmless: Load calls this before each level and the destructor once more
    // at the end.
    if (!loaded_) return;
    MV2ShutdownMissionScripts();
    {
        // The inner block ends this object's life before the landscape is destroyed further down.
        MV2CurrentLevelWorld world;
        MV2DestroyAllObjects();
    }
    MV2SetPlayerObject(nullptr);
    MV2SetPlayerSub(nullptr);
    // The player was one of the objects just destroyed, so this pointer must go along with the
    // game's two.
    player_ = nullptr;
    MV2DestroyLandscape();
    MV2FreeTextureList(&gMV2Level.lat);
    MV2FreeTextureList(&gMV2Level.cat);
    MV2FreeMenuResourceFile();
    MV2ClearLevelHeader(); // its records lived in the file just freed
    MV2UnmountAllPacks();
    gMV2Level.currentLevelId = kMV2NoLevel;
    // Step runs the mission updates only for game type 2, so none run while no level is loaded.
    gMV2GameType = 0;
    loaded_ = false;
}

// Unloads the previous level, sets up the object types, writes the level as files, runs the real
// level start and then swaps the craft which that made for the fixture's player. The result is
// false when the constructor did not finish, a type is not in the table, the resource file does
// not load, the start fails or the player cannot be created.
bool MissionHarness::Load(const MissionLevel& level) {
    if (!ok_) return false;
    Unload();
    g_types = level.types;
    // The level start spawns the current sub type; the fixture's player takes its place.
    if (level.playerType) g_types.push_back({level.playerType});
    // The top byte of a level id is 0 for the city's level. Other levels need the start point's
    // type as well, for the anchor that describe adds.
    if ((level.levelId >> 24) != 0)
        g_types.push_back({kStartPointType, 100.0f, 0, 0, MV2HiddenAnchorHandler, 0, true});
    const int32_t spawned = MV2GetCurrentSubType();
    // The start creates this craft before it can be replaced, so its type must be set up too,
    // unless it is the player's own type and already listed.
    if (spawned != level.playerType) g_types.push_back({spawned});
    for (const MissionType& d : g_types) {
        MV2ObjectType* type = MV2GetObjectType(d.type);
        if (!type) return false;
        if (!type->model) type->model = SphereClump(1.0f);
        type->words[7] = kMV2TypeModelLoaded;
        type->words[30] = 0xFFFF; // every level group keeps the model
        MV2SetTypeFloat(type, 1, d.energy);
        MV2SetTypeFloat(type, 10, 1.0f);
        if (d.privateBytes && !type->privateData) {
            type->privateDataSize = d.privateBytes;
            type->privateData = TvFreeListCreate(d.privateBytes, 4);
        }
        // A type with its own handler bypasses TypedHandler, so the flags and AI category in its
        // entry are not applied and it must answer message 96 itself.
        MV2SetObjectTypeHandler(d.type, d.own ? d.handler : TypedHandler);
    }

    // The levels: objects in records by their record byte, and the cut-scene records.
    const auto describe = [&level](uint32_t levelId, const std::vector<MissionObject>& objects,
                                   const std::vector<CutSceneRecordDesc>& cutScenes, bool started) {
        LevelDesc desc{levelId};
        desc.levelName = "mlev";
        desc.packName = "mlev";
        std::map<uint32_t, LevelRecordDesc> records;
        // Outside the city's level a start needs the level's start point: a hidden anchor where
        // the fixture's craft is put, in a record of its own that the start loads.
        if (started && (levelId >> 24) != 0) {
            // Level 0x01000000 gets the start point 0x017F0001, filed in record 0x017FFFFF.
            desc.defaultStart = (levelId & 0xFF000000u) | 0x7F0001u;
            LevelItem anchor{desc.defaultStart, uint32_t(kStartPointType)};
            anchor.flags = kMV2ItemActivate;
            for (int i = 0; i < 3; ++i) anchor.position[i] = level.playerPosition[i];
            anchor.at[2] = 1;
            records[desc.defaultStart | 0xFFFF] = {desc.defaultStart | 0xFFFF, 0, {anchor}};
        }
        for (const MissionObject& o : objects) {
            // An object's record is its script id with the low 16 bits set: 0x20014 and 0x2006E
            // share record 0x2FFFF, while 0x5000D goes to 0x5FFFF. The map makes a record when its
            // first object comes.
            const uint32_t id = (o.scriptId & 0xFFFF0000u) | 0xFFFF;
            LevelRecordDesc& r = records[id];
            r.id = id;
            // laterRecords holds record ids in this same form, such as 0x4FFFF; those records go
            // without the full-load flag.
            const bool later = std::find(level.laterRecords.begin(), level.laterRecords.end(), id) !=
                               level.laterRecords.end();
            r.flags = later ? 0 : kMV2RecordFullLoad;
            LevelItem item{o.scriptId, uint32_t(o.type)};
            item.flags = kMV2ItemActivate;
            item.position[0] = o.x, item.position[1] = o.y, item.position[2] = o.z;
            item.at[0] = o.atX, item.at[1] = o.atY, item.at[2] = o.atZ;
            r.items.push_back(item);
        }
        // The map hands the records over in ascending id order, whatever order the objects were
        // listed in.
        for (auto& [id, r] : records)
            desc.records.push_back(r);
        for (const CutSceneRecordDesc& c : cutScenes)
            desc.rawRecords.push_back(BuildCutSceneRecord(c));
        return LevelResource(desc);
    };
    ResourceFile file;
    // Only the level to be started gets the start anchor; the others are there to be changed to.
    file.levels = {describe(level.levelId, level.objects, level.cutScenes, true)};
    for (const MissionOtherLevel& other : level.otherLevels)
        file.levels.push_back(describe(other.levelId, other.objects, other.cutScenes, false));

    DataFolder& folder = parts_->folder;
    folder.Write("BSP/mlev.bsp", Landscape());
    folder.Write("mlev.pak", BuildPack({{"readme.txt", "mission level"}}));
    folder.Write("data/default.fog", std::string(256, '\x10'));
    if (level.writeMiningFile) folder.Write("DATA/MINING.DAT", BuildMiningFile(level.mining));
    folder.Write("data/menu.mv2", BuildResourceFile(file));
    if (MV2LoadMenuResourceFile(".\\data\\menu.mv2") != 1) return false;

    // The real level start with the level to load, as a mission select leaves it.
    TV_ENGINE->worldLibrary = nullptr;
    gMV2LevelToLoad = level.levelId;
    // Set before the start is tried, so that a start that fails halfway is still cleaned up by
    // Unload.
    loaded_ = true;
    if (!MV2StartLevel()) return false;
    {
        MV2CurrentLevelWorld world;
        // The craft made by the level start is sent message 4, the one Kill finishes an object
        // with, before the player takes its place. With a player type of 0 the level runs without
        // a player.
        if (MV2Object* made = MV2GetPlayerSub()) MV2ObjectSendMessage(made, 4, 0, 0);
        MV2SetPlayerObject(nullptr);
        MV2SetPlayerSub(nullptr);
        if (level.playerType) {
            player_ = MV2CreateObject(level.playerType, level.playerPosition, nullptr);
            if (!player_) return false;
            MV2SetPlayerSub(player_);
            MV2SetPlayerObject(player_);
        }
    }
    MV2SetEquipmentLevel(level.equipmentLevel);
    // These come after the start so that they replace whatever mode and clock it left.
    gMV2GameState.current = 0;
    gMV2GameState.requested = 0;
    gMV2DayClock.gameClock = 0;
    // Forgetting the last poll makes the new level's first objective or banner count as a change.
    // The log, its time and the tool answers are not reset and carry on from an earlier level.
    lastObjective_ = nullptr;
    lastBanner_ = 0;
    gMV2Hud.bannerRow = 0; // a banner an earlier fixture left is not this level's
    return true;
}

// Plays one frame. A pause holds back the log's time, the frame timer's step and the game clock,
// but the platform clock still advances and the updates still run, with a step of 0. Unpaused, 100
// ms make 0.1 seconds and 3 ticks.
void MissionHarness::Step(uint32_t ms, bool paused) {
    PlatformAdvanceClock(ms);
    time_ += paused ? 0 : ms;
    gMV2FrameTimer.milliseconds = paused ? 0 : int32_t(ms);
    gMV2FrameTimer.seconds = float(gMV2FrameTimer.milliseconds) * 0.001f;
    gMV2FrameTimer.ticks = gMV2FrameTimer.seconds * 30.0f;
    // The old frame clock must be kept before it is overwritten, and the platform clock was
    // advanced first so that the new reading includes this frame.
    gMV2FrameTimer.previousClock = gMV2FrameTimer.frameClock;
    gMV2FrameTimer.frameClock = timeGetTime();
    if (!paused) gMV2DayClock.gameClock += ms;
    TvFrameSyncDirty(); // as the last frame's render left them
    MV2CurrentLevelWorld world;
    if (gMV2GameType == 2) {
        // Mining and city updates belong to the city's level only; the missions themselves are
        // updated in every level.
        if ((MV2GetCurrentLevelId() >> 24) == 0) {
            MV2UpdateMining();
            MV2UpdateCity();
        }
        MV2UpdateMissions();
    }
    MV2CheckLevelChange();
    MV2UpdateHudMessages();
    PollHud();
}

// Takes whole steps until at least `ms` has passed: Run(100, 33) makes four steps, 132 ms in all.
// The step must not be 0, or the loop would not end.
void MissionHarness::Run(uint32_t ms, uint32_t step) {
    for (uint32_t t = 0; t < ms; t += step)
        Step(step);
}

// The HUD is polled at once, so a change the event causes is logged at the current time and not at
// the next frame's.
void MissionHarness::Notify(int32_t event, MV2Object* object, intptr_t argument) {
    MV2CurrentLevelWorld world;
    MV2NotifyScripts(object, event, argument);
    PollHud();
}

intptr_t MissionHarness::Send(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    MV2CurrentLevelWorld world;
    const intptr_t result = MV2ObjectSendMessage(object, message, p1, p2);
    PollHud();
    return result;
}

// Tells the object's own script first, then the scripts on behalf of the killer, and only then
// ends the object. A null object is ignored.
void MissionHarness::Kill(MV2Object* object, MV2Object* killer) {
    if (!object) return;
    MV2CurrentLevelWorld world;
    const int32_t type = int32_t(object->typeWord & kMV2ObjectTypeMask);
    // Type and handle are copied beforehand because a script may destroy the object during the
    // calls below, after which it must not be read.
    const MV2ObjectHandle handle = object->handle;
    MV2NotifyObjectScript(object, kMV2ScriptObjectKilled, 0, reinterpret_cast<intptr_t>(killer));
    switch (type) {
    // Killing one of these types raises no event 2 for the killer; the object's own script has
    // still been told.
    case 4: case 13: case 14: case 16: case 39: case 363: break;
    default: MV2NotifyScripts(killer, 2, type); break;
    }
    if (MV2ObjectHandleAlive(handle)) MV2ObjectSendMessage(object, 4, 0, 0);
    PollHud();
}

void MissionHarness::SetToolAnswer(int32_t command, intptr_t value) {
    tools_[command] = value;
}

void MissionHarness::ClearToolAnswers() {
    tools_.clear();
}

MV2Object* MissionHarness::Find(uint32_t scriptId) const {
    MV2CurrentLevelWorld world;
    return MV2FindObjectByScriptID(int32_t(scriptId));
}

// An empty name returns the whole log. The entries are copies, in the order they were logged.
std::vector<MissionLogEntry> MissionHarness::Log(const std::string& what) const {
    std::vector<MissionLogEntry> out;
    for (const MissionLogEntry& e : log_)
        if (what.empty() || e.what == what) out.push_back(e);
    return out;
}

// The constructor clears the platform's records, so boxes from before this harness do not show up
// here.
std::vector<std::string> MissionHarness::Boxes() const {
    std::vector<std::string> texts;
    for (const PlatformMessageBoxRecord& r : PlatformMessageBoxes())
        texts.push_back(r.text);
    return texts;
}

void MissionHarness::OnOutcome(int32_t outcome, intptr_t value) {
    if (current_) current_->log_.push_back({current_->time_, MissionOutcomeName(outcome), value});
}

// A command without an answer returns 0 and leaves `out` alone. An answer of 0 is different: it is
// written and the result is 1.
intptr_t MissionHarness::OnToolCommand(MV2Object*, int32_t, int32_t command, intptr_t, void* out) {
    if (!current_) return 0;
    auto it = current_->tools_.find(command);
    if (it == current_->tools_.end()) return 0;
    if (out) *static_cast<intptr_t*>(out) = it->second;
    return 1;
}

// Logs differences between two polls, so a change that is undone before the next poll leaves no
// entry. An objective that is taken away is logged too, with the value 0.
void MissionHarness::PollHud() {
    MV2Object* objective = nullptr;
    uint32_t handle = 0;
    MV2HudGetObjective(&objective, &handle);
    if (objective != lastObjective_) {
        log_.push_back({time_, "objective", reinterpret_cast<intptr_t>(objective)});
        lastObjective_ = objective;
    }
    const int32_t banner = gMV2Hud.bannerRow;
    if (banner != lastBanner_) {
        // A banner going away is remembered but not logged, so the same banner shown again counts
        // anew: rows 76, 0, 76 give two entries, each with the value 1.
        if (banner) log_.push_back({time_, "banner", banner == 76 ? 1 : 0});
        lastBanner_ = banner;
    }
}

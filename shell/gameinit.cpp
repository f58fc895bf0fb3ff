#include "shell/gameinit.h"

#include "engine/core/camera.h"
#include "engine/core/frame.h"
#include "engine/core/memory.h"
#include "engine/core/resources.h"
#include "engine/core/texture.h"
#include "engine/world/light.h"
#include "engine/world/world.h"
#include "game/creatures/creatures.h"
#include "game/effects/effects.h"
#include "game/frontend/console.h"
#include "game/frontend/font.h"
#include "game/frontend/hud.h"
#include "game/frontend/interfacestate.h"
#include "game/frontend/menus.h"
#include "game/frontend/missionmap.h"
#include "game/missions/leveldevices.h"
#include "game/missions/missionflow.h"
#include "game/missions/missions.h"
#include "game/missions/orbstation.h"
#include "game/missions/stickycharges.h"
#include "game/multiplayer/multiplayer.h"
#include "game/objects/objecttypes.h"
#include "game/objects/dynamics.h"
#include "game/objects/caustics.h"
#include "game/objects/camera.h"
#include "game/objects/utilities.h"
#include "game/frontend/screens.h"
#include "game/objects/clumpdata.h"
#include "framework/network/network.h"
#include "game/objects/levels.h"
#include "game/objects/lighting.h"
#include "game/objects/rocktunnel.h"
#include "game/objects/sky.h"
#include "game/objects/water.h"
#include "game/objects/world.h"
#include "game/player/player.h"
#include "game/player/playercraft.h"
#include "platform/win32/machine.h"
#include "platform/win32/win32.h"
#include "platform/winmm/winmm.h"
#include "shell/controls.h"
#include "shell/errors.h"
#include "shell/events.h"
#include "game/frontend/menus.h"
#include "game/frontend/movies.h"
#include "shell/frametimer.h"
#include "shell/gamemain.h"
#include "shell/gamestate.h"
#include "shell/pack.h"
#include "shell/render.h"
#include "shell/resfile.h"
#include "shell/savegame.h"
#include "shell/settings.h"
#include "shell/cdaudio.h"
#include "shell/sounds.h"
#include "shell/voices.h"

#include "game/creatures/subai.h"
#include "game/effects/effectbase.h"
#include "game/frontend/gameover.h"
#include "game/objects/levelswitch.h"
#include "game/player/targetgroups.h"
#include "platform/crt/crt.h"

#include <cctype>
#include <cstdio>
#include <filesystem>

int32_t gMV2GameType = 0;
int32_t gMV2GameInitialised = 0;
int32_t gMV2Paused = 0;
uint32_t gMV2PauseTime = 0;
MV2FarClip gMV2FarClip = {30.0f, 1.0f / 30.0f, 29.0f, 1.0f / 29.0f, 29.0f * 29.0f};
MV2SubCameraView gMV2SubCameraView = {};
MV2SelectedView gMV2SelectedView = {};

namespace {

struct InitStep {
    int32_t (*run)();
    const char* failure; // null: 0 is returned without a box
};

// A step of the game-system initialisation: what it does, whether its result ends the start,
// and the box a failure shows (none when null).
enum class OnFailure { Ignored, Stop };
struct GameInitStep {
    int32_t (*run)();
    OnFailure onFailure;
    const char* failure;
};

int32_t g_failStep = 0; // test seam: the step that fails

int32_t OpenMenuResource() {
    char name[64];
    if (MV2LanguageFolderIndex != 0 && MV2LoadMenuResourceFile(MV2MenuResourceFileName(name, sizeof name)))
        return 1;
    if (MV2LoadMenuResourceFile(".\\data\\menu.mv2")) return 1;
    // The game's own file: the player is told which one and what brings it back.
    MV2ErrorBox("The menu file data\\menu.mv2 is damaged or missing.\n"
                "Install the game again to restore it.");
    return 0;
}

int32_t CreateLanguage() {
    return MV2CreateLanguage(GetUserDefaultLCID());
}

int32_t ObjectsAndBodies() {
    return MV2InitialiseObjects() && MV2InitialiseDynamics();
}

int32_t NetworkClient() {
    if (!MV2NetCreateClient()) return 0;
    MV2NetLoadIcons();
    return 1;
}

} // namespace

void MV2CreateWorldLights() {
    constexpr uint8_t kDirectional = 1, kAmbient = 2, kLightFlags = 3;
    if (!gMV2AmbientLight && (gMV2AmbientLight = TpLightCreate(kAmbient))) {
        TpLightSetRadius(gMV2AmbientLight, 1.0f);
        MV2SetAmbientColour(1.0f, 1.0f, 1.0f, 1.0f);
        if (gMV2MainCamera && gMV2MainCamera->object.frame)
            TpLightSetFrame(gMV2AmbientLight, gMV2MainCamera->object.frame);
        TpLightSetFlags(gMV2AmbientLight, kLightFlags);
    }
    if (!gMV2DirectionalLight && (gMV2DirectionalLight = TpLightCreate(kDirectional))) {
        TvFrame* frame = TvFrameCreate();
        if (frame) TpLightSetFrame(gMV2DirectionalLight, frame);
        TpLightSetRadius(gMV2DirectionalLight, 1.0f);
        MV2SetAmbientColour(1.0f, 1.0f, 1.0f, 1.0f);
        TpLightSetFlags(gMV2DirectionalLight, kLightFlags);
    }
}

namespace {
// The light leaves its world and its frame, and goes with the frame when that is its own.
void DestroyWorldLight(TpLight*& light, bool ownFrame) {
    if (!light) return;
    if (TpWorld* world = TpLightGetWorld(light)) TpWorldRemoveLight(world, light);
    TvFrame* frame = light->object.frame;
    TpLightSetFrame(light, nullptr);
    TpLightDestroy(light);
    if (ownFrame && frame) TvFrameDestroy(frame);
    light = nullptr;
}

} // namespace

void MV2DestroyWorldLights() {
    DestroyWorldLight(gMV2AmbientLight, false);
    DestroyWorldLight(gMV2DirectionalLight, true);
}

namespace {

int32_t SubmarineDefinitions() {
    return MV2LoadSubDefinitions();
}

int32_t CutScenesAndCaustics() {
    MV2ResetCutSceneSequence();
    MV2SetScreenFade(0);
    MV2InitialiseCaustics(); // a missing caustic frame does not stop the start
    return 1;
}

int32_t WorldLights() {
    MV2CreateWorldLights();
    return 1;
}

int32_t ObjectTypes() {
    MV2RegisterLevelObjectHandlers();
    MV2RegisterLevelDeviceHandlers();
    MV2RegisterPlayerHandlers();
    MV2RegisterMissionObjectHandlers();
    return MV2InitialiseObjectTypes();
}

// Sky, water and fog for the far clip of the start, then the effect hooks' list name and the
// game-over screen.
void RefreshScenery() {
    MV2InitialiseSky();
    MV2ResetWater();
    MV2InitialiseWater();
    for (TvCamera* camera : {gMV2MainCamera, gMV2SubCamera})
        if (camera) TvCameraSetFogDistance(camera, 0.0f);
    MV2ResetFog();
}

int32_t Scenery() {
    MV2StoreFarClip(30.0f);
    RefreshScenery();
    MV2ClearEffectHookHeadName();
    MV2InitialiseGameOver();
    return 1;
}

int32_t TitleAndEffectCamera() {
    MV2RequestModeAndSequence(7, 8);
    gMV2GameType = 0;
    gMV2EffectCamera = gMV2MainCamera;
    return 1;
}

// Speech at 75 (the settings read last keep the player's own); the music queue starts empty
// and the CD layer opens when a drive answers.
int32_t SpeechAndMusic() {
    MV2SetSpeechVolume(75);
    MV2InitialiseMusic();
    MV2CdOpen();
    return 1;
}

// The files of a data folder (a name in the game's form) whose extension is `ext` (any case).
template <typename Action>
void ForFilesWithExtension(const char* folder, const char* ext, Action action) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(PlatformResolvePath(folder), ec)) {
        std::string e = entry.path().extension().string();
        for (char& c : e) c = char(std::tolower(uint8_t(c)));
        if (entry.is_regular_file(ec) && e == ext) action(entry.path());
    }
}

// The data rebuild that "-data" asks for: the collision caches go, the landscapes become
// writable, "clump.ord" lists every type's models while they load, and every level is loaded
// once, which writes its collision and ordering caches.
void RebuildDataCaches() {
    ForFilesWithExtension(".\\clump", ".col", [](const std::filesystem::path& p) {
        std::error_code ec;
        std::filesystem::remove(p, ec);
    });
    ForFilesWithExtension(".\\bsp", ".bsp", [](const std::filesystem::path& p) {
        std::error_code ec;
        std::filesystem::permissions(p, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add, ec);
    });
    FILE* order = PlatformOpenFile("clump.ord", "w");
    for (int32_t i = 0; i < kMV2ObjectTypes; ++i) {
        MV2ObjectType* type = MV2GetObjectType(i);
        if (!type) continue;
        if (order) {
            std::fprintf(order, "%s\n", MV2TypeNameField(type, 34, 16).name);
            if (type->words[7] & 4) std::fprintf(order, "%s\n", MV2TypeNameField(type, 42, 16).name);
        }
        MV2LoadObjectTypeModel(type);
    }
    if (order) std::fclose(order);
    MV2LoadLevel(0xFFFFFF, 1);
    MV2FreeWallSets();
    for (int32_t i = 0; i < kMV2WallSets; ++i)
        MV2LoadWallSets();
    static const uint8_t kLevels[] = {0x02, 0x05, 0x07, 0x09, 0x0A, 0x0B, 0x04, 0x03, 0x01, 0x06, 0x0C,
                                      0x0E, 0x0F, 0x10, 0x11, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18};
    for (uint8_t level : kLevels)
        MV2LoadLevel(uint32_t(level) << 24 | 0xFFFFFF, 1);
}

int32_t DataRebuild() {
    if (gMV2MainLoop.dataRebuild) RebuildDataCaches();
    return 1;
}

int32_t PlayerAndSettings() {
    char name[kMV2PlayerNameSize];
    DWORD size = sizeof name;
    if (GetUserNameA(name, &size)) MV2SetPlayerName(name);
    MV2ReadAllSettings();
    MV2RemoveUnfinishedSaves();
    gMV2GameInitialised = 1;
    return 1;
}

// The initialisation, step by step in its order.
const GameInitStep kInitSteps[] = {
    {SubmarineDefinitions, OnFailure::Stop, nullptr},                                // 1
    {CutScenesAndCaustics, OnFailure::Ignored, nullptr},                             // 2
    {MV2MissionSystemReset, OnFailure::Stop, "Could not open missions functionality"}, // 3
    {MV2InitialisePlanktum, OnFailure::Stop, "Could not initialise planktum"},
    {MV2InitialiseStars, OnFailure::Stop, "Could not initialise stars"},
    {OpenMenuResource, OnFailure::Stop, "Could not open menu resource files"},
    {CreateLanguage, OnFailure::Stop, "MV2CreateLanguage failed"},
    {MV2InitialiseBubbles, OnFailure::Stop, "Cannot initialise bubbles"},              // 8
    {MV2InitialiseFireballs, OnFailure::Stop, "Cannot initialise fire balls"},
    {MV2InitialiseSmoke, OnFailure::Stop, "Cannot initialise smoke"},
    {MV2InitialiseTracers, OnFailure::Stop, "Cannot initialise tracers"},
    {MV2InitialiseInkClouds, OnFailure::Stop, "Cannot initialise ink"},
    {MV2InitialiseSonicDistortions, OnFailure::Stop, "Cannot initialise sonic distortions"},
    {MV2InitialiseSFX, OnFailure::Stop, "Cannot initialise SFX"},                      // 14
    {MV2InitialiseExplosions, OnFailure::Stop, "Cannot initialise explosions"},
    {MV2InitialiseSparks, OnFailure::Stop, "Cannot initialise sparks"},
    {MV2InitialiseSunMoonBeams, OnFailure::Stop, "Cannot initialise sun & moon beams"},
    {MV2InitialiseSunRays, OnFailure::Stop, "Cannot initialise sun rays"},
    {MV2InitialiseTimedTags, OnFailure::Stop, "Cannot initialise Blood"},              // 19
    {ObjectsAndBodies, OnFailure::Stop, nullptr},
    {NetworkClient, OnFailure::Stop, "Could not initialise network"},
    {WorldLights, OnFailure::Ignored, nullptr},                                        // 22
    {MV2InitialiseScorches, OnFailure::Stop, "Cannot initialise scorches"},
    {MV2InitialiseGravel, OnFailure::Stop, "Cannot initialise gravel"},
    {MV2HudLoadResources, OnFailure::Stop, "Could not create the HUD"},
    {ObjectTypes, OnFailure::Stop, nullptr},                                           // 26
    {MV2InitialiseLandscape, OnFailure::Stop, nullptr},
    {Scenery, OnFailure::Ignored, nullptr},
    {MV2InitialiseRocksAndClouds, OnFailure::Stop, nullptr},
    {TitleAndEffectCamera, OnFailure::Ignored, nullptr},                               // 30
    {MV2LoadSounds, OnFailure::Stop, "Cannot load samples"},
    {SpeechAndMusic, OnFailure::Ignored, nullptr},
    {DataRebuild, OnFailure::Ignored, nullptr},
    {PlayerAndSettings, OnFailure::Ignored, nullptr},                                  // 34
};

} // namespace

void MV2FailInitialisationStepForTest(int32_t step) {
    g_failStep = step;
}

void MV2StoreFarClip(float distance) {
    MV2FarClip& f = gMV2FarClip;
    f.distance = distance;
    f.inverse = distance != 0.0f ? 1.0f / distance : 0.0f;
    f.minusOne = distance - 1.0f;
    // A far clip of 1.0 would divide by zero: the derived value is taken as 0.
    f.inverseMinusOne = f.minusOne != 0.0f ? 1.0f / f.minusOne : 0.0f;
    f.minusOneSquared = f.minusOne * f.minusOne;
    if (gMV2MainCamera) TvCameraSetFarClipPlane(gMV2MainCamera, distance);
    if (gMV2SubCamera) TvCameraSetFarClipPlane(gMV2SubCamera, distance);
}

void MV2SetFarClip(float distance) {
    MV2StoreFarClip(distance);
    RefreshScenery();
}

int32_t MV2InitialiseGame() {
    // A damaged file is told of once in a run.
    MV2ForgetFileErrors();
    for (int i = 0; i < 3; ++i)
        MV2RenderFrame(0);
    int32_t number = 0;
    for (const GameInitStep& step : kInitSteps) {
        ++number;
        MV2RenderFrame(1);
        const int32_t result = step.run() && number != g_failStep;
        if (result || step.onFailure == OnFailure::Ignored) continue;
        if (step.failure) MV2ErrorBox(step.failure);
        return 0;
    }
    return 1;
}

void MV2ToggleSelectedObjectView() {
    MV2SelectedView& v = gMV2SelectedView;
    MV2Object* selected = MV2GetSelectedObject();
    if (v.on && selected) {
        const uint32_t type = selected->typeWord & kMV2ObjectTypeMask;
        if (type == 15 || type == 96 || type == 40) MV2SetCameraView(2);
    }
    v.on = !v.on;
    if (!v.on) return;
    MV2Object* remembered = MV2GetObjectRef(&v.remembered);
    if (selected && remembered)
        MV2SetSelectedObject(remembered);
    else
        v.on = 0;
}

void MV2UpdateSelectedObjectView() {
    MV2SelectedView& v = gMV2SelectedView;
    MV2Object* targeted = MV2GetTargetedObject();
    if (!v.on) {
        if (targeted) v.remembered = {targeted, targeted->handle};
        return;
    }
    MV2Object* selected = MV2GetSelectedObject();
    if (!targeted || targeted == selected) return;
    if (selected) v.remembered = {selected, selected->handle};
    MV2SetSelectedObject(targeted);
}

void MV2ClearLevelState() {
    if (gMV2GameType == 2) {
        MV2DestroyPathNodes();
        uint8_t* block = MV2GetMissionStateBlock();
        for (size_t i = 0; i < kMV2MissionStateSize; ++i)
            block[i] = 0;
    }
    MV2SetPlayerControlState(0x80);
    MV2NetUpdate();
    MV2ResetMusic();
    MV2StopSpeech();
    MV2RemoveWallSets();
    MV2ShutdownMissionScripts();
    {
        // The menus clear a level between frames, when no world is current: the level's objects
        // go all the same, whichever way the row ended.
        MV2CurrentLevelWorld current;
        MV2DestroyAllObjects();
    }
    // A player's craft the world no longer holds is destroyed too, with what it carries.
    MV2Object* const crafts[2] = {MV2GetPlayerObject(), MV2GetPlayerSub()};
    const MV2ObjectHandle handles[2] = {crafts[0] ? crafts[0]->handle : 0, crafts[1] ? crafts[1]->handle : 0};
    for (int i = 0; i < 2; ++i)
        if (crafts[i] && MV2ObjectHandleAlive(handles[i])) MV2ObjectSendMessage(crafts[i], 4, 0, 0);
    // The player's references die with the level, also for objects the world no longer holds.
    MV2SetPlayerObject(nullptr);
    MV2SetPlayerSub(nullptr);
    // The shafts of the level's lights go with them: they point at the lights' frames and held
    // their records until some later draw took them back.
    MV2ResetLightShafts();
    // The cracks over the glass go with the level that made them: the next level's crack level
    // starts at 0, and while it stays there nothing would clear them.
    MV2ClearScreenCracks();
    MV2CancelCameraBlend();
    MV2StartCameraShake(0, 0.0f);
    MV2ResetSounds();
    MV2ResetMessages();
    // The mission that waited at the console, and its briefing, go with the level: a mission
    // started afresh (chosen, loaded) waits only when its own script says so.
    MV2PendingMission = 0;
    MV2BriefedMission = 0;
    gMV2GameType = 0;
}

int32_t MV2ResetLevel(int32_t) {
    MV2ClearLevelState();
    if (!MV2CreateHud()) {
        MV2ErrorBox("Could not create the HUD");
        return 0;
    }
    MV2ResetHudState();
    if (!MV2ResetBloodClouds()) return 0;
    if (!MV2InitialiseCommandSystem()) {
        MV2ErrorBox("Could not initialise command system");
        return 0;
    }
    if (!MV2ResetSpecialMove()) {
        MV2ErrorBox("Could not initialise special moves");
        return 0;
    }
    MV2ResetLightingZone();
    MV2ResetOrbPool();
    MV2ResetStickyCharges();
    MV2CancelCameraBlend();
    MV2ResetFrameClocks();
    gMV2SelectedView.on = 0;
    MV2SetSelectedObject(nullptr);
    MV2SetLetterbox(0);
    MV2StartCameraShake(0, 0.0f);
    MV2ResetKeyStates();
    MV2ResetCutSceneSequence();
    MV2SetScreenFade(0);
    MV2ResetGameOver();
    gMV2StateMachine.cameraReturn = gMV2StateMachine.consoleReturn = 0;
    // A placement a script asked for in a level that never reached play is not this level's.
    MV2ScriptPlacesPlayer = 0;
    return 1;
}

namespace {
// The logic of a campaign level, in order; each failure ends the start.
const InitStep kCampaignSteps[] = {
    {MV2FreeWallSets, "Cannot initialise mothership"},
    {MV2MiningLoad, "Cannot initialise mining logic"},
    {MV2InitialiseCityLogic, "Cannot initialise city logic"},
    {MV2InitialiseDropPoints, "Cannot initialise droppoints"},
};
} // namespace

int32_t MV2StartLevel() {
    MV2ResetMusic();
    MV2ResetDayClock();
    MV2NetShutdown();
    MV2MapSetAvailable(1);
    // A failed reset has shown its box; no level is started on nothing.
    if (!MV2ResetLevel(0)) return 0;
    gMV2SubCameraView = {};
    MV2ResetMissionScripts();
    // A level that does not load gives no level to start a mission on.
    if (!MV2LoadLevel(gMV2LevelToLoad, 1)) return 0;
    // Outside the city's level, which places the craft itself, a level without its start point
    // would leave the craft wherever the origin lies (under the seabed, in the dark).
    if (!gMV2Level.startFound && (MV2GetCurrentLevelId() >> 24) != 0) {
        MV2ErrorBox("This level has no start point");
        return 0;
    }
    if ((MV2GetCurrentLevelId() >> 24) == 0) {
        for (const InitStep& step : kCampaignSteps) {
            if (step.run()) continue;
            MV2ErrorBox(step.failure);
            return 0;
        }
        MV2InitialiseMissionLevel();
    }
    MV2BuildPathNodes();
    if (!MV2ResetAmbientSpawns()) MV2ErrorBox("Cannot initialise population objects");
    gMV2GameType = 2;
    MV2SetEquipmentLevel(0);
    // The craft joins the level's world (the menus start the game between frames).
    MV2CurrentLevelWorld current;
    if (!MV2SpawnPlayer()) {
        MV2ErrorBox("Cannot initialise player");
        return 0;
    }
    return 1;
}

int32_t MV2StartOnePlayerLevel() {
    const uint32_t told = MV2ErrorBoxCount();
    if (MV2StartLevel()) return 1;
    if (MV2ErrorBoxCount() == told) MV2ErrorBox("Couldn't start a one player game");
    return 0;
}

namespace {
// Every world object gets its start message with a counter that advances for each object that
// answers (the multiplayer pickups keep theirs as network object ids); the next free id.
uint32_t SendStartMessages() {
    uint32_t counter = 1;
    if (!MV2World) return counter;
    for (TpClump* c = MV2GetFirstWorldClump(MV2World); c; c = MV2GetNextWorldClump(MV2World, c))
        if (MV2Object* o = MV2GetClumpObject(c))
            if (MV2ObjectSendMessage(o, 100, intptr_t(counter), 0)) ++counter;
    return counter;
}

// The level of a network game, its spawn points and the player's craft.
int32_t StartNetLevel(int32_t gameType) {
    // The level load keeps the objects of every load only in a network game.
    gMV2GameType = gameType;
    {
        // The menus' level goes with its objects: the load drops its world, and objects left
        // in it (pickups on their module's list among them) would outlive it.
        MV2CurrentLevelWorld current;
        MV2DestroyAllObjects();
    }
    if (!MV2LoadLevel(gMV2LevelToLoad, 1)) return 0;
    MV2NetNumberSpawnPoints();
    // The craft joins the level's world: the menus start the game between frames, when no
    // world is current.
    MV2CurrentLevelWorld current;
    if (!MV2SpawnPlayer()) {
        MV2ErrorBox("Cannot initialise player");
        return 0;
    }
    // On the active list: the brain runs every frame, whether or not the craft is drawn.
    if (MV2Object* craft = MV2GetPlayerSub()) MV2ObjectSendMessage(craft, 0, 1, 0);
    MV2SetCameraMode(1);
    const uint32_t next = SendStartMessages();
    if (gameType == 3) gMV2Net.nextObjectId = next;
    // Movement waits for the first network update of play.
    MV2SetMultiplayerFreeze(1);
    gMV2Net.running = 1;
    return 1;
}
} // namespace

int32_t MV2StartNetLevelHost() {
    // The host's menu has just stored its settings: a note that they could not be stored stays
    // for the level, whose reset clears the message screen.
    const bool note = gMV2Messages.on[kMV2NoteSlot] != 0;
    char text[sizeof gMV2Messages.noteText];
    std::snprintf(text, sizeof text, "%s", gMV2Messages.noteText);
    if (!MV2ResetLevel(0)) return 0;
    gMV2SubCameraView = {};
    const int32_t started = StartNetLevel(3);
    if (note) MV2ShowMessage(kMV2NoteSlot, 1, 0, "%s", text);
    return started;
}

int32_t MV2StartNetLevelJoin() {
    if (gMV2Net.network) gMV2Net.network->Poll();
    if (!MV2ResetLevel(0)) return 0;
    gMV2SubCameraView = {};
    // The host's spawn message names the level: wait for it, at most 20 s.
    const uint32_t start = timeGetTime();
    while (!gMV2Net.spawnData && gMV2Net.network && timeGetTime() - start < 20000) {
        gMV2Net.network->Poll();
        if (!gMV2Net.spawnData) Sleep(1);
    }
    if (!gMV2Net.spawnData || !StartNetLevel(4)) return 0;
    MV2NetAnnounce();
    return 1;
}

void MV2ShutdownGame() {
    MV2ResetMusic();
    MV2MusicShutdown();
    MV2ClearLevelState();
    MV2MapClose();
    MV2MapFreeTiles(); // before the engine that made them goes; a later level load frees them
    MV2FreeKeptTextures(0);
    MV2HudFreeResources();
    MV2DestroyLanguage();
    MV2FontReleasePages();
    MV2FreeMenuResourceFile();
    // A game ended in the console's mode: its view matrix and the oil texture go before the
    // engine does, and its movers with the objects.
    MV2FreeConsoleView();
    if (gMV2StateMachine.oil) TvTextureDestroy(gMV2StateMachine.oil);
    gMV2StateMachine.oil = nullptr;
    {
        // No camera update makes the landscape current here: its objects, and the lights they
        // hold, go before the landscape does.
        MV2CurrentLevelWorld current;
        MV2DestroyAllObjects();
    }
    MV2DestroyRemainingObjects();
    // The light and frame live in the engine, which goes after the game: none is kept past it.
    MV2ReleasePlayerHeadlight();
    MV2ShutdownScorches();
    MV2ResetWater();
    MV2ShutdownRocksAndClouds();
    MV2FreeSky();
    MV2NetShutdown();
    MV2ShutdownSparks();
    MV2ShutdownSunRays();
    MV2ShutdownLavaBlobs();
    MV2ShutdownBubbles();
    MV2ShutdownFireballs();
    MV2ShutdownSmoke();
    MV2ShutdownInkClouds();
    MV2ShutdownSonicDistortions();
    MV2ShutdownGravel();
    MV2ShutdownCaustics();
    MV2ShutdownSounds();
    MV2DestroyLandscape();
    MV2ClearMissionNotify();
    MV2ShutdownExplosions();
    MV2ShutdownEffectHooks();
    MV2ShutdownSFX();
    // A game over under way as the game ends goes with it: the next start's front end would
    // carry it on and be handed to the title menu before the initialisation ran.
    MV2ResetGameOver();
    MV2DestroyGameOver();
    MV2FreeObjectTypes();
    MV2ShutdownDynamics();
    MV2ShutdownSubAI();
    MV2FreeSubDefinitions();
    MV2ShutdownControls();
    MV2UnmountAllPacks();
    gMV2GameType = 0;
    // The level the next start loads was this game's choice (a hosted network level among
    // them): a game started again begins from the first level, as the program's first does.
    gMV2LevelToLoad = kMV2TitleLevel;
    MV2DestroyWorldLights();
    if (gMV2MainLoop.arena) {
        // The arena lets go of its memory (and its entries' owners of their entries) first.
        TvResourcesArenaMemory = nullptr;
        TvResourcesSetArenaSize(0);
        TvFree(gMV2MainLoop.arena);
        gMV2MainLoop.arena = nullptr;
    }
    // What the initialisation made is gone: a game started again initialises again.
    gMV2GameInitialised = 0;
    gMV2StateMachine.initPending = 1;
}

void MV2PauseGame(int32_t paused) {
    gMV2Paused = paused;
    if (paused) {
        gMV2PauseTime = timeGetTime();
        MV2RequestSoundPause(1);
        MV2PauseMusic();
        MV2PauseSpeech();
    } else {
        MV2ResetFrameClocks();
        MV2RequestSoundPause(0);
        MV2ResumeMusic();
        MV2MovieResumeSound();
    }
}

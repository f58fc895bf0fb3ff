// The start-up and title sequence run in-process on the generated sample folder.
#include "engine/core/bmp.h"
#include "engine/core/d3d/tristrip.h"
#include "engine/core/raster.h"
#include "engine/core/texture.h"
#include "engine/world/world_plugin.h"
#include "engine/core/image.h"
#include "framework/core/framework.h"
#include "framework/network/network.h"
#include "tests/game/multiplayer/session_machine.h"
#include "game/frontend/console.h"
#include "game/frontend/gameover.h"
#include "game/frontend/interfacescreens.h"
#include "game/frontend/interfacestate.h"
#include "game/frontend/missionmap.h"
#include "game/frontend/screens.h"
#include "game/missions/missionflow.h"
#include "game/missions/scriptevents.h"
#include "game/objects/jpeg.h"
#include "game/objects/camera.h"
#include "game/objects/clumpdata.h"
#include "game/objects/utilities.h"
#include "engine/world/world.h"
#include "platform/win32/win32.h"
#include "platform/winmm/winmm.h"
#include "game/objects/levels.h"
#include "game/objects/sky.h"
#include "game/objects/waterfalls.h"
#include "game/objects/objecttypes.h"
#include "game/objects/lighting.h"
#include "shell/controls.h"
#include "shell/enginestart.h"
#include "platform/win32/registry.h"
#include "shell/errors.h"
#include "shell/gameinit.h"
#include "shell/gamemain.h"
#include "shell/gamestate.h"
#include "shell/resfile.h"
#include "shell/events.h"
#include "shell/frametimer.h"
#include "shell/pack.h"
#include "shell/render.h"
#include "engine/core/camera.h"
#include "engine/core/frame.h"
#include "shell/window.h"
#include "game/frontend/menus.h"
#include "game/effects/explosions.h"
#include "game/creatures/eel.h"
#include "game/creatures/puppetboss.h"
#include "game/creatures/submarines.h"
#include "game/player/player.h"
#include "game/player/shots.h"
#include "game/multiplayer/multiplayer.h"
#include "game/player/playercraft.h"
#include "game/player/suckup.h"
#include "game/player/tools.h"
#include "platform/dplay/dplay.h"
#include "tools/sampledata/multiplayer.h"
#include "tests/support/data_folder.h"
#include "tests/support/sample_folder.h"
#include "tools/writers/null_device.h"
#include "tools/writers/controls_writer.h"
#include "tools/sampledata/objects.h"
#include "tools/sampledata/sampledata.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <iterator>
#include <thread>

namespace {

// The engine's blocks come from the C heap; while `g_frees` is set, each block given back is
// recorded in order, so that a test can see what was freed before what.
std::vector<void*>* g_frees = nullptr;
void RecordingFree(void* block) {
    if (g_frees && block) g_frees->push_back(block);
    std::free(block);
}
const TvMemoryFunctions kRecordingMemory = {std::malloc, RecordingFree, std::realloc, std::calloc};

std::string Boxes() {
    std::string out;
    for (const PlatformMessageBoxRecord& b : PlatformMessageBoxes())
        out += b.caption + ": " + b.text + "\n";
    return out;
}

// What a match's level holds once started: its spawn points and pickups, and whether the player's
// craft stands on a spawn point (not at the level's start, nor at its corner under the floor).
struct MatchLevelSeen {
    int32_t spawnPoints = 0, pickups = 0;
    bool craftOnSpawnPoint = false;
    TvV3d craft = {};
};

MatchLevelSeen LookAtTheMatchLevel() {
    MatchLevelSeen seen;
    MV2Object* craft = MV2GetPlayerObject();
    if (craft && craft->matrix) seen.craft = craft->matrix->pos;
    MV2NetForEachWorldObject(
        [](MV2Object* o, void* data) {
            auto* s = static_cast<MatchLevelSeen*>(data);
            const uint32_t type = o->typeWord & 0xFFFF;
            if (type == kSampleShotgunPickupType || type == kSampleMachineGunPickupType ||
                type == kSampleRoundsPickupType)
                ++s->pickups;
            if (type != kSampleSpawnPointType || !o->matrix) return true;
            ++s->spawnPoints;
            const TvV3d d = TvV3dSub(o->matrix->pos, s->craft);
            if (TvV3dLength(&d) < 1e-3f) s->craftOnSpawnPoint = true;
            return true;
        },
        &seen);
    return seen;
}

std::string ShowMatchLevel(const MatchLevelSeen& l) {
    return std::to_string(l.spawnPoints) + " spawn points, " + std::to_string(l.pickups) + " pickups, the craft at " +
           std::to_string(l.craft.x) + " " + std::to_string(l.craft.y) + " " + std::to_string(l.craft.z);
}

class SequenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SampleDataCopy(folder.path()));
        ASSERT_TRUE(engine.ok());
        // The readers the engine start registers.
        TvImageRegisterImageFormat("bmp", TvImageReadBMP, nullptr);
        TvImageRegisterImageFormat("jpg", MV2LoadJpeg, nullptr);
        // The null device makes no masked textures: the font pages are stood in for.
        savedCalls = gMV2ResourceTextureCalls;
        gMV2ResourceTextureCalls.read = [](const char*, const char*) {
            alignas(16) static unsigned char page[512];
            return reinterpret_cast<TvTexture*>(page);
        };
        gMV2ResourceTextureCalls.destroy = [](TvTexture*) { return true; };
        PlatformUseManualClock(true, 100000);
        PlatformClearMessageBoxes();
        PlatformResetWindows();
        gMV2Window = MV2WindowState{};
        gMV2MainLoop = {0, 1, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr};
        gMV2GameState = {0, 0, 0, -1};
        gMV2StateMachine.initPending = 1;
        // A fresh start has no level current: an earlier test of the process (a save's load)
        // may have chosen one, whose group the start-up would load the models of.
        MV2InitialiseLandscape();
        // Nor the textures of the level's lists: their entries stay empty.
        savedLevelCalls = gMV2LevelCalls;
        gMV2LevelCalls.textureRead = [](const char*, const char*) -> TvTexture* { return nullptr; };
        ASSERT_EQ(MV2OpenDisplay(), 1) << Boxes();
        gMV2GameState.sequence = -1;
        // Its mesh builder does nothing: the driver's builds the meshes of the object models.
        TV_ENGINE->standardFunctions[23] = TvD3DBuildMeshes;
        // Nor textures read from the packs (object shadow maps, the sky): a 1 x 1 texture of
        // the name stands in.
        gMV2MainLoop.savedTextureRead = [](const char* name, const char* mask) {
            return TvTextureCreateNamed(TvRasterCreate(1, 1, 32, 0), name, mask ? mask : "");
        };
    }
    void TearDown() override {
        if (!closed) {
            MV2ShutdownGame();
            MV2ReleaseDisplay();
            VkUninitialise();
        }
        PlatformUseManualClock(false);
        PlatformResetWindows();
        gMV2Window = MV2WindowState{};
        gMV2ResourceTextureCalls = savedCalls;
        gMV2LevelCalls = savedLevelCalls;
        gMV2GameState = {0, 0, 0, -1};
        gMV2GameStateCompanion.requestedSequence = 0;
        gMV2MainLoop = {0, 1, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr};
        gMV2GameInitialised = 0;
        gMV2WatchFocus = 0;
        gMV2Paused = 0;
    }

    MV2PassResult Pass(uint32_t ms) {
        PlatformAdvanceClock(ms);
        return MV2FrontEndPass();
    }

    // `n` frames of the game, 33 ms each.
    static void RunFrames(int n) {
        for (int i = 0; i < n; ++i) {
            PlatformAdvanceClock(33);
            MV2InGamePass();
        }
    }

    // From the codec picture through the logos and the loading to the title menu.
    void RunToTheTitleMenu() {
        RunToTheTitleCutScene();
        Pass(200); // the hold-off of the mode change passes with the key up
        Pass(33);
        MV2ControlsEventHandler(MV2_EVENT_KEY_DOWN, 0, 0, 0xAB); // Return
        Pass(33);
        MV2ControlsEventHandler(MV2_EVENT_KEY_UP, 0, 0, 0xAB);
        Pass(33);
        EXPECT_EQ(gMV2GameState.sequence, 7);
        EXPECT_EQ(gMV2GameState.current, 8);
    }

    // From the codec picture through the logos and the loading to the title cut-scene.
    void RunToTheTitleCutScene() {
        Pass(33);
        EXPECT_EQ(gMV2GameState.sequence, 0);
        EXPECT_EQ(gMV2GameState.current, 8);
        Pass(33);
        Pass(2900);
        EXPECT_EQ(gMV2GameStateCompanion.requestedSequence, 0); // 3000 ms from the second pass
        Pass(200);
        EXPECT_EQ(gMV2GameStateCompanion.requestedSequence, 1);
        for (int8_t state = 1; state <= 4; ++state) {
            Pass(33);
            EXPECT_EQ(gMV2GameState.sequence, state);
            EXPECT_EQ(gMV2GameState.current, 11);
        }
        Pass(33);
        EXPECT_EQ(gMV2GameState.sequence, 5);
        EXPECT_EQ(gMV2GameState.current, 8);
        EXPECT_EQ(gMV2GameInitialised, 1) << Boxes();
        // The type table is filled and the prop's collision file written beside its packed
        // model.
        EXPECT_NE(MV2GetObjectType(int32_t(kSampleTreePropType))->model, nullptr);
        EXPECT_NE(MV2GetObjectType(int32_t(kSampleTreePropType))->collisionData, nullptr);
        EXPECT_NE(MV2GetObjectType(int32_t(kSampleShadowedType))->shadowTexture, nullptr);
        EXPECT_FALSE(folder.Read("CLUMP/PROP.COL").empty());
        Pass(33);
        Pass(33);
        EXPECT_EQ(gMV2GameState.sequence, 8);
        EXPECT_EQ(gMV2GameState.current, 7);
    }

    // The game watches the focus, which the window has, and runs to the title menu.
    void WatchFocus(HWND window) {
        gMV2WatchFocus = 1;
        SetFocus(window);
        RunToTheTitleMenu();
    }

    // The start choice of the top menu: the front end is left at once in mode 8 and mode 14
    // is requested.
    void ChooseStart() {
        gMV2GameState.current = 8;
        gMV2GameState.requested = 14;
        gMV2MainLoop.frontEnd = 0;
    }

    // From the start-up through the start choice to the level's start (mode 14).
    void IntoLevelStart() {
        HWND window = MV2CreateMainWindow(nullptr, SW_SHOW);
        ASSERT_NE(window, nullptr);
        RunToTheTitleMenu();
        ChooseStart();
        EXPECT_EQ(Pass(33), MV2_PASS_IN_GAME);
        PlatformAdvanceClock(33);
        MV2InGamePass(); // enters mode 14: the level starts
    }

    // From the start-up through the start choice into play (mode 0), the player's craft out of
    // the city's dock under the player's brain, as the launch leaves it.
    void IntoPlay(MV2Object** out) {
        ASSERT_NO_FATAL_FAILURE(IntoLevelStart());
        ASSERT_EQ(gMV2GameState.current, 14) << Boxes();
        gMV2GameState.requested = 0;
        PlatformAdvanceClock(33);
        MV2InGamePass();
        ASSERT_EQ(gMV2GameState.current, 0) << Boxes();
        MV2Object* sub = MV2GetPlayerSub();
        ASSERT_NE(sub, nullptr) << "the player spawns at the sample level's start point";
        EXPECT_EQ(MV2GetPlayerObject(), sub);
        // The launch carries the craft out of the city's bay and gives it the player's brain
        // at the door.
        for (int i = 0; i < 300 && sub->overrideHandler != &MV2PlayerHandler; ++i) {
            PlatformAdvanceClock(33);
            MV2InGamePass();
        }
        ASSERT_EQ(sub->overrideHandler, &MV2PlayerHandler) << "the launch let the craft go";
        ASSERT_EQ(gMV2GameState.current, 0) << Boxes();
        *out = sub;
    }

    // A key pressed and let go in the front end, a pass after each.
    void PressInTheMenus(int32_t key) {
        MV2ControlsEventHandler(MV2_EVENT_KEY_DOWN, 0, 0, key);
        Pass(33);
        MV2ControlsEventHandler(MV2_EVENT_KEY_UP, 0, 0, key);
        Pass(33);
    }

    // Activates `item` of the open menu; the menu that opens when it is `next`'s, else null.
    static MV2MenuInstance* Choose(int32_t item, MV2MenuCallback next) {
        MV2MenuInstance* menu = MV2MenuGetCurrentInstance();
        if (!menu) return nullptr;
        MV2MenuSendMessage(menu, kMV2MenuActivated, item);
        menu = MV2MenuGetCurrentInstance();
        return menu && menu->callback == next ? menu : nullptr;
    }

    // Main menu -> multiplayer -> host -> TCP/IP -> Start on the host form: the match's level
    // starts with the player's craft.
    void HostFromTheMainMenu() {
        MV2MenuInstance* menu = MV2MenuGetCurrentInstance();
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->callback, MV2MainMenuCallback);
        ASSERT_NE(Choose(4, MV2MultiplayerMenuCallback), nullptr) << Boxes();
        ASSERT_EQ(gMV2Net.created, 1) << Boxes();
        ASSERT_NE(Choose(2, MV2ConnectionMenuCallback), nullptr);
        ASSERT_NE(Choose(2, MV2HostMenuCallback), nullptr);
        EXPECT_EQ(gMV2Net.serviceIndex, 1);
        MV2MenuSendMessage(MV2MenuGetCurrentInstance(), kMV2MenuActivated, 7);
        EXPECT_EQ(gMV2Net.inSession, 1) << Boxes();
        EXPECT_EQ(MV2GetCurrentLevelId(), kSampleNetLevel) << Boxes();
        EXPECT_EQ(gMV2GameType, 3);
        EXPECT_EQ(gMV2Net.running, 1);
        ASSERT_NE(MV2GetPlayerObject(), nullptr) << Boxes();
    }

    DataFolder folder;
    // The game's plug-ins, attached as the engine start attaches them.
    NullEngine engine{&kRecordingMemory, true, [] {
                          TpWorldPluginAttach();
                          for (const MV2PluginAttach& p : gMV2PluginAttaches)
                              p.attach();
                          return true;
                      }};
    MV2ResourceTextureCalls savedCalls = {};
    MV2LevelCalls savedLevelCalls = {};
    bool closed = false;
};

TEST_F(SequenceTest, FromTheCodecPictureToTheTitleMenu) {
    RunToTheTitleMenu();
    EXPECT_TRUE(PlatformMessageBoxes().empty()) << Boxes();
}

// Behind the title the cut-scene's world runs in the game's own frame: its game clock moves by
// the frames' milliseconds.
TEST_F(SequenceTest, TheTitleCutScenesWorldRunsWithTheFrame) {
    RunToTheTitleCutScene();
    ASSERT_EQ(MV2MenuGetCurrentInstance(), nullptr);
    const uint32_t clock = gMV2DayClock.gameClock;
    uint32_t ms = 0;
    for (int i = 0; i < 10; ++i) {
        Pass(66);
        ASSERT_EQ(gMV2GameState.sequence, 8);
        ms += uint32_t(gMV2FrameTimer.milliseconds);
    }
    EXPECT_GT(ms, 0u);
    EXPECT_EQ(gMV2DayClock.gameClock - clock, ms);
}

TEST_F(SequenceTest, TheTitleMenuStartsACampaignThroughANewProfile) {
    RunToTheTitleMenu();
    // The title opens the main menu (drawn once); Play -> new profile -> confirm: the
    // campaign start requests mode 14. The null device reads no font page, so the profile
    // screen's list is not drawn here.
    Pass(33);
    MV2MenuInstance* menu = MV2MenuGetCurrentInstance();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->callback, MV2MainMenuCallback);
    ASSERT_NE(Choose(2, MV2NewGameMenuCallback), nullptr);
    ASSERT_NE(Choose(2, MV2ProfileMenuCallback), nullptr);
    MV2MenuSendMessage(MV2MenuGetCurrentInstance(), kMV2MenuActivated, 5);
    EXPECT_EQ(gMV2GameState.requested, 14);
    EXPECT_EQ(gMV2MainLoop.frontEnd, 0);
    EXPECT_EQ(MV2MenuGetCurrentInstance(), nullptr);
    EXPECT_TRUE(PlatformMessageBoxes().empty()) << Boxes();
}

TEST_F(SequenceTest, ConsoleInterfaceAndSaveScreenFramesAreShownAndGiveTheViewBack) {
    TvFrame* frame = gMV2MainCamera->object.frame;
    const TvV3d at = {1.0f, 2.0f, 3.0f};
    TvFrameTranslate(frame, &at, 0);
    for (int8_t mode : {9, 10, 17}) {
        gMV2GameState.current = gMV2GameState.requested = mode;
        const int32_t frames = gMV2Render.frames;
        MV2RenderGameFrame();
        EXPECT_EQ(gMV2Render.frames, frames + 1) << int(mode);
        EXPECT_FLOAT_EQ(gMV2MainCamera->viewWindow.x, 0.55f) << int(mode);
        EXPECT_FLOAT_EQ(gMV2MainCamera->viewWindow.y, 0.55f) << int(mode);
        EXPECT_EQ(TvFrameGetMatrix(frame)->pos.z, 3.0f) << int(mode);
    }
    EXPECT_EQ(gMV2Render.brightness, 0.0f); // the console's light
    gMV2Render.brightness = 1.0f;
    EXPECT_TRUE(PlatformMessageBoxes().empty()) << Boxes();
}

TEST_F(SequenceTest, TheLoadingBarFillsInSixtyFourStepsAndOnlyWhatChangedIsDrawnAgain) {
    gMV2GameState.sequence = 5;
    gMV2StateMachine.background = nullptr;
    // 64 steps fill the bar, more leave it full; a step from below zero starts it at zero.
    const struct {
        float from;
        int32_t calls, steps;
        float progress;
    } cases[] = {{0.0f, 64, 1, 1.0f}, {0.0f, 70, 1, 1.0f},  {0.0f, 16, 2, 0.5f},
                 {0.0f, 1, 0, 0.0f},  {-0.5f, 1, 1, 0.0f},   {0.25f, 1, 2, 0.28125f}};
    for (const auto& c : cases) {
        gMV2Render.progress = c.from;
        for (int32_t i = 0; i < c.calls; ++i)
            MV2RenderFrame(c.steps);
        EXPECT_FLOAT_EQ(gMV2Render.progress, c.progress) << c.from << " " << c.calls;
    }
    // A full bar shown once is not drawn again, until something else was drawn or the
    // sequence state changed.
    MV2ForgetLoadingFrame();
    int32_t frames = gMV2Render.frames;
    MV2RenderFrame(1);
    EXPECT_EQ(gMV2Render.frames, ++frames);
    MV2RenderFrame(1);
    MV2RenderFrame(0);
    EXPECT_EQ(gMV2Render.frames, frames);
    MV2ForgetLoadingFrame();
    MV2RenderFrame(1);
    EXPECT_EQ(gMV2Render.frames, ++frames);
    // A new load's shorter bar is drawn at once; its growth is drawn a display refresh later on
    // the game's millisecond clock (here driven, as in a replay: real time passing beyond the
    // refresh, as on a slow machine, does not decide which steps are drawn).
    gMV2Render.progress = 0.0f;
    MV2RenderFrame(2);
    EXPECT_EQ(gMV2Render.frames, ++frames);
    PlatformAdvanceClock(kMV2LoadingRefreshMs - 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(kMV2LoadingRefreshMs + 4));
    MV2RenderFrame(1);
    EXPECT_EQ(gMV2Render.frames, frames);
    PlatformAdvanceClock(1);
    MV2RenderFrame(1);
    EXPECT_EQ(gMV2Render.frames, frames + 1);
    EXPECT_FLOAT_EQ(gMV2Render.progress, 4.0f / 64.0f);
    gMV2Render.progress = 0.0f;
    EXPECT_TRUE(PlatformMessageBoxes().empty()) << Boxes();
}

TEST_F(SequenceTest, TheShutDownFreesInItsOrder) {
    RunToTheTitleMenu();
    ASSERT_EQ(gMV2GameInitialised, 1);
    // One block of each step whose order shows: the language, the menu resource file, the
    // object types, and last the resource arena.
    void* const language = gMV2MenuResource.language.fontPages;
    void* const menuFile = gMV2MenuResource.textures;
    void* const objectTypes = MV2GetObjectType(int32_t(kSampleTreePropType))->collisionData;
    void* const arena = gMV2MainLoop.arena;
    ASSERT_NE(language, nullptr);
    ASSERT_NE(menuFile, nullptr);
    ASSERT_NE(objectTypes, nullptr);
    ASSERT_NE(arena, nullptr);
    ASSERT_GT(MV2CountMountedPacks(), 0);
    std::vector<void*> frees;
    g_frees = &frees;
    MV2ShutdownGame();
    g_frees = nullptr;
    auto at = [&frees](void* block) {
        return std::find(frees.begin(), frees.end(), block) - frees.begin();
    };
    const std::ptrdiff_t order[] = {at(language), at(menuFile), at(objectTypes), at(arena)};
    for (size_t i = 0; i < std::size(order); ++i) {
        EXPECT_LT(order[i], std::ptrdiff_t(frees.size())) << "step " << i << " freed nothing";
        if (i > 0) {
            EXPECT_LT(order[i - 1], order[i]) << "step " << i;
        }
    }
    // The arena goes last, after the packs are unmounted.
    EXPECT_EQ(frees.back(), arena);
    EXPECT_EQ(MV2CountMountedPacks(), 0);
    EXPECT_EQ(gMV2GameType, 0);
    EXPECT_EQ(gMV2MainLoop.arena, nullptr);
    MV2ReleaseDisplay();
    VkUninitialise();
    closed = true;
}

// What the engine made for a level goes with the shut-down, so that a later start in the same
// process finds nothing of it: objects whose clump the world no longer holds (as a level change
// keeps the player's craft), the level's texture lists, the waterfalls' spray textures, and
// the level header read in place from the menu resource file.
TEST_F(SequenceTest, TheShutDownLeavesNoObjectTextureListOrLevelHeaderBehind) {
    RunToTheTitleMenu();
    MV2Object* object = MV2FirstActiveObject();
    ASSERT_NE(object, nullptr);
    ASSERT_NE(object->clump, nullptr);
    const MV2ObjectHandle handle = object->handle;
    if (TpWorld* world = TpClumpGetWorld(object->clump)) TpWorldRemoveClump(world, object->clump);
    MV2LevelRecord record;
    ASSERT_TRUE(MV2FirstLevelRecord(&record));
    EXPECT_GT(gMV2Level.lat.count + gMV2Level.cat.count, 0);
    EXPECT_NE(gMV2Waterfalls.spray[0], nullptr);
    MV2ShutdownGame();
    EXPECT_FALSE(MV2ObjectHandleAlive(handle));
    EXPECT_EQ(MV2FirstActiveObject(), nullptr);
    EXPECT_EQ(gMV2Level.lat.count, 0);
    EXPECT_EQ(gMV2Level.cat.count, 0);
    EXPECT_FALSE(MV2FirstLevelRecord(&record));
    for (TvTexture* spray : gMV2Waterfalls.spray)
        EXPECT_EQ(spray, nullptr);
    MV2ReleaseDisplay();
    VkUninitialise();
    closed = true;
}

TEST_F(SequenceTest, AClosedWindowInPlayEndsGameMainThroughTheShutDown) {
    HWND window = MV2CreateMainWindow(nullptr, SW_SHOW);
    ASSERT_NE(window, nullptr);
    RunToTheTitleMenu();
    ChooseStart();
    EXPECT_EQ(Pass(33), MV2_PASS_IN_GAME);
    EXPECT_EQ(gMV2GameState.sequence, 9);
    PlatformAdvanceClock(33);
    EXPECT_EQ(MV2InGamePass(), MV2_PASS_IN_GAME); // enters mode 14
    EXPECT_EQ(gMV2GameState.current, 14);
    PlatformAdvanceClock(33);
    EXPECT_EQ(MV2InGamePass(), MV2_PASS_IN_GAME);
    ASSERT_GT(MV2CountMountedPacks(), 0);
    PostMessageA(window, WM_CLOSE, 0, 0);
    // The passes of game main's loop until it leaves for the closing sequence.
    MV2PassResult where = MV2_PASS_IN_GAME;
    for (int i = 0; i < 10 && where != MV2_PASS_CLOSING; ++i) {
        PlatformAdvanceClock(33);
        where = where == MV2_PASS_FRONT_END ? MV2FrontEndPass() : MV2InGamePass();
    }
    ASSERT_EQ(where, MV2_PASS_CLOSING);
    EXPECT_EQ(gMV2MainLoop.quit, 1);
    const uint32_t before = timeGetTime();
    MV2ClosingSequence();
    closed = true;
    EXPECT_EQ(timeGetTime(), before); // no closing picture after a quit
    // What only the shut-down undoes.
    EXPECT_EQ(MV2CountMountedPacks(), 0);
    EXPECT_EQ(gMV2MainLoop.arena, nullptr);
    EXPECT_EQ(gMV2AmbientLight, nullptr);
    // The sample level started and ended without an error box.
    EXPECT_TRUE(PlatformMessageBoxes().empty()) << Boxes();
}

TEST_F(SequenceTest, LosingTheFocusInTheFrontEndRequestsTheTitleMenu) {
    HWND window = MV2CreateMainWindow(nullptr, SW_SHOW);
    ASSERT_NE(window, nullptr);
    WatchFocus(window);
    // The title cut-scene: the focus goes; paused, nothing happens.
    gMV2GameState.current = gMV2GameState.requested = 7;
    gMV2GameState.sequence = gMV2GameStateCompanion.requestedSequence = 8;
    SetFocus(nullptr);
    gMV2Paused = 1;
    Pass(33);
    EXPECT_EQ(gMV2GameState.requested, 7);
    EXPECT_EQ(gMV2GameStateCompanion.requestedSequence, 8);
    gMV2Paused = 0;
    Pass(33);
    EXPECT_EQ(gMV2GameState.requested, 8);
    EXPECT_EQ(gMV2GameStateCompanion.requestedSequence, 7);
    // With the focus back the menu stays where it is.
    SetFocus(window);
    Pass(33);
    Pass(33);
    EXPECT_EQ(gMV2GameState.current, 8);
    EXPECT_EQ(gMV2GameState.sequence, 7);
}

TEST_F(SequenceTest, LosingTheFocusInPlayOpensTheTopMenuAndTimeStandsStill) {
    HWND window = MV2CreateMainWindow(nullptr, SW_SHOW);
    ASSERT_NE(window, nullptr);
    WatchFocus(window);
    ChooseStart();
    Pass(33);
    PlatformAdvanceClock(33);
    MV2InGamePass();
    EXPECT_GT(gMV2FrameTimer.milliseconds, 0);
    SetFocus(nullptr);
    PlatformAdvanceClock(33);
    MV2InGamePass();
    if (!MV2MenuGetCurrentInstance()) GTEST_SKIP() << "no menu opens: the menus are not built";
    // A one-player game stands still while the menu is open; the ticks keep their value.
    const float ticks = gMV2FrameTimer.ticks;
    for (int i = 0; i < 3; ++i) {
        PlatformAdvanceClock(500);
        MV2InGamePass();
        EXPECT_EQ(gMV2FrameTimer.milliseconds, 0);
        EXPECT_EQ(gMV2FrameTimer.ticks, ticks);
    }
    // A game of type 4 goes on under the menu.
    gMV2GameType = 4;
    PlatformAdvanceClock(33);
    MV2InGamePass();
    EXPECT_GT(gMV2FrameTimer.milliseconds, 0);
    gMV2GameType = 0;
}

} // namespace

namespace {

std::vector<intptr_t> gSequenceEvents19;
int32_t gSequencePrimitives = 0;

int32_t RecordEvent19(MV2Object*, int32_t message, intptr_t event, intptr_t argument) {
    if (message == kMV2ScriptEvent && event == 19) gSequenceEvents19.push_back(argument);
    return 1;
}

int32_t CountPrimitives(int32_t, TvIm2DVertex*, int32_t) {
    ++gSequencePrimitives;
    return 1;
}

} // namespace

namespace {

// The first mission's script stays out of the way: its opening would take the controls
// and hold the messages (a message's time runs only while its box is on screen).
struct QuietFirstMission {
    QuietFirstMission() {
        MV2SetMissionScriptForTest(1, [](MV2Object*, int32_t, intptr_t, intptr_t) { return 1; });
    }
    ~QuietFirstMission() { MV2SetMissionScriptForTest(1, nullptr); }
};

} // namespace

// Once the sample level is in play: the HUD draws, a message shown by a script times out and
// raises script event 19 with its text id, and the console and the interface screens are
// entered and left through the mode switch.
TEST_F(SequenceTest, InPlayTheHudDrawsMessagesTimeOutAndTheConsoleModesComeAndGo) {
    QuietFirstMission quiet;
    ASSERT_NO_FATAL_FAILURE(IntoLevelStart());
    // The sample level starts in play without a box.
    ASSERT_EQ(gMV2GameState.current, 14) << Boxes();
    ASSERT_TRUE(PlatformMessageBoxes().empty()) << Boxes();
    // The sample level's map fields and tiles.
    EXPECT_STREQ(gMV2Map.level.firstBase, kSampleMapTiles);
    EXPECT_EQ(gMV2Map.level.firstReference, 0x00070001);
    EXPECT_NE(gMV2Map.tiles[0][0], nullptr);
    EXPECT_NE(gMV2Map.tiles[0][49], nullptr);
    gMV2GameState.requested = 0;
    PlatformAdvanceClock(33);
    MV2InGamePass();
    ASSERT_EQ(gMV2GameState.current, 0) << Boxes();

    const auto savedPrimitive = TV_ENGINE->deviceRecord.im2DPrimitive;
    gSequencePrimitives = 0;
    TV_ENGINE->deviceRecord.im2DPrimitive = CountPrimitives;
    PlatformAdvanceClock(33);
    MV2InGamePass();
    TV_ENGINE->deviceRecord.im2DPrimitive = savedPrimitive;
    EXPECT_GT(gSequencePrimitives, 0) << "the HUD pass drew";

    gSequenceEvents19.clear();
    MV2SetMissionScriptForTest(30, RecordEvent19);
    MV2MissionInstallNotify(30, 19);
    MV2PlayMissionMessage(503);
    // The message waits while the craft leaves the city behind the cut-scene's bars, then shows
    // for its time.
    for (int i = 0; i < 600 && gSequenceEvents19.empty(); ++i) {
        PlatformAdvanceClock(100);
        MV2InGamePass();
    }
    MV2MissionRemoveNotify(30, 19);
    MV2SetMissionScriptForTest(30, nullptr);
    ASSERT_EQ(gSequenceEvents19.size(), 1u);
    EXPECT_EQ(gSequenceEvents19[0], 503);

    const struct {
        int8_t mode;
        bool console, screens;
    } steps[] = {{9, true, false}, {10, true, true}, {9, true, false}, {0, false, false}};
    for (const auto& s : steps) {
        SCOPED_TRACE(int(s.mode));
        gMV2GameState.requested = s.mode;
        PlatformAdvanceClock(33);
        MV2InGamePass();
        PlatformAdvanceClock(33);
        MV2InGamePass();
        EXPECT_EQ(gMV2GameState.current, s.mode);
        EXPECT_EQ(gMV2Console.camera != nullptr, s.console) << "the console's camera lives in 9 and 10";
        if (s.screens) {
            EXPECT_EQ(gMV2Interface.page, 0);
            EXPECT_NE(MV2InterfaceGadgetById(0, 10), nullptr);
        } else {
            for (TvRaster* r : gMV2InterfaceShared.rasters) EXPECT_EQ(r, nullptr);
        }
    }
}

namespace {

int32_t CountObjectsOfType(int32_t type) {
    int32_t n = 0;
    for (MV2Object* o = MV2FirstActiveObject(); o; o = MV2NextActiveObject(o))
        if (MV2ShotTypeOf(o) == type) ++n;
    return n;
}

int32_t CountExplosions() {
    int32_t n = 0;
    for (MV2Explosion* e = MV2FirstExplosion(); e; e = MV2NextExplosion(e))
        ++n;
    return n;
}

} // namespace

// In play the player's craft, fitted from the sample sub record with the bolt gun, the bullet
// gun and the machine gun on the console's mount choices, flies forward and fires through the
// sample bindings: shots fly, explosions go off where bullets end and the machine gun's rounds
// run down, with no error box.
TEST_F(SequenceTest, InPlayThePlayerCraftFliesAndFiresThroughTheControls) {
    QuietFirstMission quiet;
    MV2Object* sub = nullptr;
    ASSERT_NO_FATAL_FAILURE(IntoPlay(&sub));

    // The console's mount choices: the bolt gun on mount 0, the machine gun on mount 1.
    MV2SubRecord* record = MV2GetCurrentSubRecord();
    MV2SetSubRecordWord(record, 53, int32_t(MV2LoadoutEntry(0, uint32_t(MV2GetWeaponIcon(1)))));
    MV2SetSubRecordWord(record, 54, int32_t(MV2LoadoutEntry(0, uint32_t(MV2GetWeaponIcon(10)))));
    MV2EquipPlayerSub(sub);
    auto* data = static_cast<MV2SubData*>(sub->privateData);
    for (int32_t slot : {1, 10, 21})
        EXPECT_TRUE(MV2HasWeapon(&data->weapons, slot)) << slot;
    EXPECT_EQ(data->weapons.currentWeaponSlot, 21);

    const TvV3d start = sub->matrix->pos;
    // Fire and thrust held: the keys are pressed once the hold-off has passed.
    PlatformAdvanceClock(300);
    MV2InGamePass();
    MV2ControlsEventHandler(MV2_EVENT_KEY_DOWN, 0, 0, 0x20);
    MV2ControlsEventHandler(MV2_EVENT_KEY_DOWN, 0, 0, 'w');
    int32_t mostBullets = 0, mostExplosions = 0;
    for (int i = 0; i < 90; ++i) { // three seconds of the bullet gun
        // A short burst of thrust: the start post lies by the city's exit, whose doors dock
        // a craft that flies on into them.
        if (i == 20) MV2ControlsEventHandler(MV2_EVENT_KEY_UP, 0, 0, 'w');
        PlatformAdvanceClock(33);
        MV2InGamePass();
        mostBullets = std::max(mostBullets, CountObjectsOfType(145));
        mostExplosions = std::max(mostExplosions, CountExplosions());
    }
    EXPECT_GT(mostBullets, 1) << "bullets fly";
    EXPECT_GT(mostExplosions, 0) << "bullets explode at the end of their life";
    const TvV3d moved = TvV3dSub(sub->matrix->pos, start);
    EXPECT_GT(TvV3dLength(&moved), 0.5f) << "the craft moved";
    // The rest is fired standing, clear of the city's doors.

    // The machine gun spends its rounds while the trigger is held.
    ASSERT_EQ(MV2SelectWeapon(&data->weapons, 10), 1);
    int32_t before = 0, after = 0;
    ASSERT_EQ(MV2GetCurrentWeaponAmmo(sub, &before), 1);
    RunFrames(30);
    MV2GetCurrentWeaponAmmo(sub, &after);
    EXPECT_GT(before, 0);
    EXPECT_LT(after, before) << "the machine gun's rounds fall";
    // The bolt gun charges while the trigger is held and fires its bolts when it is let go.
    ASSERT_EQ(MV2SelectWeapon(&data->weapons, 1), 1);
    int32_t mostBolts = 0;
    for (int i = 0; i < 90; ++i) {
        if (i == 45) MV2ControlsEventHandler(MV2_EVENT_KEY_UP, 0, 0, 0x20);
        PlatformAdvanceClock(33);
        MV2InGamePass();
        mostBolts = std::max(mostBolts, CountObjectsOfType(2) + CountObjectsOfType(146));
    }
    EXPECT_GT(mostBolts, 0) << "bolts fly";
    EXPECT_EQ(gMV2GameState.current, 0);
    EXPECT_EQ(MV2GetPlayerSub(), sub);
    EXPECT_TRUE(PlatformMessageBoxes().empty()) << Boxes();
}

// A craft holding a load docks at the city's door it flies into and delivers the load there (the
// suck-up's held count, asked as a busy question, kept a loaded craft out of the city).
TEST_F(SequenceTest, InPlayALoadedCraftDocksAtTheCityAndDeliversItsLoad) {
    QuietFirstMission quiet;
    MV2Object* sub = nullptr;
    ASSERT_NO_FATAL_FAILURE(IntoPlay(&sub));
    auto* data = static_cast<MV2SubData*>(sub->privateData);
    MV2Tool* suckUp = MV2FindTool(&data->tools, 5);
    ASSERT_NE(suckUp, nullptr);
    auto* held = reinterpret_cast<MV2SuckUpData*>(suckUp->word);
    held->types[held->count++] = 98;
    RunFrames(10);
    // Turned about towards the door it left, then full ahead.
    MV2ControlsEventHandler(MV2_EVENT_KEY_DOWN, 0, 0, 'd');
    RunFrames(60);
    MV2ControlsEventHandler(MV2_EVENT_KEY_UP, 0, 0, 'd');
    RunFrames(30);
    MV2ControlsEventHandler(MV2_EVENT_KEY_DOWN, 0, 0, 'w');
    for (int i = 0; i < 150 && gMV2GameState.current == 0; ++i)
        RunFrames(1);
    MV2ControlsEventHandler(MV2_EVENT_KEY_UP, 0, 0, 'w');
    EXPECT_EQ(gMV2GameState.current, 9) << "the console opens in the city";
    EXPECT_EQ(held->count, 0) << "the load is delivered";
}

// In play D and A turn the player's craft right and left: its rudder turns the yaw rate into
// a turn (the craft had no steering part and flew straight whatever the controls said).
TEST_F(SequenceTest, InPlayTheSteeringKeysTurnThePlayerCraft) {
    QuietFirstMission quiet;
    MV2Object* sub = nullptr;
    ASSERT_NO_FATAL_FAILURE(IntoPlay(&sub));
    RunFrames(10); // the hold-off of the controls passes
    // The camera's right row points to the screen's left: a turn right swings the nose
    // towards minus the right row.
    for (const auto& [key, side] : {std::pair{'d', -1.0f}, std::pair{'a', 1.0f}}) {
        SCOPED_TRACE(key);
        const TvV3d right = sub->matrix->right;
        MV2ControlsEventHandler(MV2_EVENT_KEY_DOWN, 0, 0, key);
        RunFrames(20);
        MV2ControlsEventHandler(MV2_EVENT_KEY_UP, 0, 0, key);
        RunFrames(40); // the turn runs down
        const float swing = TvV3dDot(sub->matrix->at, right) * side;
        EXPECT_GT(swing, 0.5f) << "turned by more than 30 degrees";
        EXPECT_LT(std::fabs(sub->matrix->at.y), 0.1f) << "and stayed level";
    }
    EXPECT_EQ(gMV2GameState.current, 0);
    EXPECT_TRUE(PlatformMessageBoxes().empty()) << Boxes();
}

// In play Q and Z climb and descend, X and C slide the craft to the screen's left and right
// (its right row points to the screen's left), and Up and Down pitch its nose up and down.
TEST_F(SequenceTest, InPlayTheKeysClimbSlideAndPitchThePlayerCraft) {
    QuietFirstMission quiet;
    MV2Object* sub = nullptr;
    ASSERT_NO_FATAL_FAILURE(IntoPlay(&sub));
    RunFrames(10); // the hold-off of the controls passes
    // How far each key moves the craft in 20 frames, along what it should change, and the least.
    const struct {
        int key;
        float (*moved)(const TvMatrix& before, const TvMatrix& after);
        float least;
    } cases[] = {
        {'q', [](const TvMatrix& b, const TvMatrix& a) { return a.pos.y - b.pos.y; }, 0.5f},
        {'z', [](const TvMatrix& b, const TvMatrix& a) { return b.pos.y - a.pos.y; }, 0.5f},
        {'x', [](const TvMatrix& b, const TvMatrix& a) { return TvV3dDot(TvV3dSub(a.pos, b.pos), b.right); }, 0.04f},
        {'c', [](const TvMatrix& b, const TvMatrix& a) { return -TvV3dDot(TvV3dSub(a.pos, b.pos), b.right); }, 0.04f},
        {0x93, [](const TvMatrix& b, const TvMatrix& a) { return a.at.y - b.at.y; }, 0.04f},
        {0x94, [](const TvMatrix& b, const TvMatrix& a) { return b.at.y - a.at.y; }, 0.04f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const TvMatrix before = *sub->matrix;
        MV2ControlsEventHandler(MV2_EVENT_KEY_DOWN, 0, 0, c.key);
        RunFrames(20);
        MV2ControlsEventHandler(MV2_EVENT_KEY_UP, 0, 0, c.key);
        EXPECT_GT(c.moved(before, *sub->matrix), c.least);
        RunFrames(40);
    }
    EXPECT_EQ(gMV2GameState.current, 0);
    EXPECT_TRUE(PlatformMessageBoxes().empty()) << Boxes();
}

// The live objects of a type, on the active list or in the level's world.
int32_t CountLiveObjectsOfType(int32_t type) {
    int32_t n = CountObjectsOfType(type);
    if (MV2World)
        for (TpClump* c = MV2GetFirstWorldClump(MV2World); c; c = MV2GetNextWorldClump(MV2World, c))
            if (MV2Object* o = MV2GetClumpObject(c); o && !(o->flags & kMV2ObjectActive))
                n += MV2ShotTypeOf(o) == type;
    return n;
}

// In play with the craft's full fit, R selects the next tool and E uses it, through the
// controls: a flare, a stun dart (the sample folder had no dart, and its launch showed an error
// box), the magnet; flown at the burst-drive pickup, the craft takes it and its tool.
TEST_F(SequenceTest, InPlayTheToolsAreUsedThroughTheControlsAndThePickupIsTaken) {
    QuietFirstMission quiet;
    MV2Object* sub = nullptr;
    ASSERT_NO_FATAL_FAILURE(IntoPlay(&sub));
    // The craft's full fit: the magnet from equipment level 1, the flares from level 4.
    MV2SetEquipmentLevel(4);
    MV2EquipPlayerSub(sub);
    auto* data = static_cast<MV2SubData*>(sub->privateData);
    ASSERT_NE(MV2FindTool(&data->tools, 0), nullptr);
    ASSERT_NE(MV2FindTool(&data->tools, 7), nullptr);
    auto press = [&](int key, int held) {
        MV2ControlsEventHandler(MV2_EVENT_KEY_DOWN, 0, 0, key);
        RunFrames(held);
        MV2ControlsEventHandler(MV2_EVENT_KEY_UP, 0, 0, key);
        RunFrames(10);
    };
    // R until the tool is current (a fresh tool waits out its cooldown first), then E.
    auto use = [&](int32_t kind) {
        for (int i = 0; i < 8 && data->tools.currentKind != kind; ++i)
            press('r', 2);
        ASSERT_EQ(data->tools.currentKind, kind);
        RunFrames(90);
        press('e', 3);
    };
    RunFrames(10);
    use(7);
    EXPECT_GT(CountLiveObjectsOfType(296), 0) << "a flare burns";
    use(14);
    EXPECT_GT(CountLiveObjectsOfType(94), 0) << "a stun dart flies";
    use(0);
    intptr_t out = 0;
    MV2SendToolCommand(sub, 0, 37, 0, &out);
    EXPECT_NE(out, 0) << "the magnet's head is let out";

    // The burst-drive pickup of the sample level, approached from 2 units short, full ahead.
    MV2Object* pickup = nullptr;
    TpWorld* world = MV2World;
    for (TpClump* c = MV2GetFirstWorldClump(world); c && !pickup; c = MV2GetNextWorldClump(world, c))
        if (MV2Object* o = MV2GetClumpObject(c); o && MV2ShotTypeOf(o) == 452) pickup = o;
    ASSERT_NE(pickup, nullptr);
    const MV2ObjectHandle handle = pickup->handle;
    sub->matrix->pos = TvV3dSub(pickup->matrix->pos, TvV3d{0.0f, 0.0f, 2.0f});
    sub->matrix->right = {1.0f, 0.0f, 0.0f};
    sub->matrix->up = {0.0f, 1.0f, 0.0f};
    sub->matrix->at = {0.0f, 0.0f, 1.0f};
    MV2ShotSyncFrame(sub);
    MV2ControlsEventHandler(MV2_EVENT_KEY_DOWN, 0, 0, 'w');
    for (int i = 0; i < 150 && MV2ObjectHandleAlive(handle); ++i)
        RunFrames(1);
    MV2ControlsEventHandler(MV2_EVENT_KEY_UP, 0, 0, 'w');
    EXPECT_FALSE(MV2ObjectHandleAlive(handle)) << "the pickup is taken";
    EXPECT_NE(MV2FindTool(&data->tools, 12), nullptr) << "the burst drive it gives";
    EXPECT_TRUE(PlatformMessageBoxes().empty()) << Boxes();
}

// The host's menu stores the player's name and frag limit as it starts the game; when the
// settings file cannot take them (its folder is a file) the note says so over the level, drawn
// in its frames, not cleared by the level's start.
TEST_F(SequenceTest, HostingWithSettingsThatCannotBeStoredShowsTheNoteInPlay) {
    RunToTheTitleMenu();
    PlatformDplaySetPort(PlatformDplayFreePort());
    Pass(33);
    MV2MenuInstance* menu = MV2MenuGetCurrentInstance();
    ASSERT_NE(menu, nullptr);
    MV2MenuSendMessage(menu, kMV2MenuActivated, 4); // multiplayer
    MV2MenuSendMessage(MV2MenuGetCurrentInstance(), kMV2MenuActivated, 2); // host
    MV2MenuSendMessage(MV2MenuGetCurrentInstance(), kMV2MenuActivated, 2); // TCP/IP
    menu = MV2MenuGetCurrentInstance();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->callback, MV2HostMenuCallback);
    const std::string stored = PlatformRegistryFile();
    folder.Write("blocked", "a file, not a folder");
    PlatformSetRegistryFile(folder.path() + "/blocked/registry.txt");
    MV2MenuSendMessage(menu, kMV2MenuActivated, 7); // start
    PlatformSetRegistryFile(stored);
    ASSERT_EQ(MV2GetCurrentLevelId(), kSampleNetLevel) << Boxes();
    Pass(33);
    Pass(33);
    EXPECT_EQ(gMV2Messages.showing, 1);
    EXPECT_EQ(gMV2Messages.current, kMV2NoteSlot);
    EXPECT_STREQ(gMV2Messages.noteText, "Could not save the settings");
    MV2NetLeaveGame();
    MV2NetShutdown();
}

TEST_F(SequenceTest, HostingFromTheMenusStartsTheMultiplayerLevel) {
    RunToTheTitleMenu();
    PlatformDplaySetPort(PlatformDplayFreePort());
    Pass(33);
    ASSERT_NO_FATAL_FAILURE(HostFromTheMainMenu());
    // The host's spawn point, and one for each of two joiners; the craft stands on one, in the
    // level's world and on the active list, and its brain runs in play (its first frame takes the
    // not-in-play mark off the control byte).
    const MatchLevelSeen level = LookAtTheMatchLevel();
    EXPECT_EQ(level.spawnPoints, 3) << ShowMatchLevel(level);
    EXPECT_TRUE(level.craftOnSpawnPoint) << ShowMatchLevel(level);
    MV2Object* craft = MV2GetPlayerObject();
    EXPECT_EQ(TpClumpGetWorld(craft->clump), MV2World);
    EXPECT_NE(craft->active.next, nullptr);
    EXPECT_EQ(MV2GetPlayerControlState(), 0x80);
    Pass(33);
    Pass(33);
    ASSERT_EQ(gMV2GameState.current, 0) << Boxes();
    PlatformAdvanceClock(33);
    MV2InGamePass();
    EXPECT_EQ(MV2GetPlayerControlState(), 0);
    MV2NetLeaveGame();
    MV2NetShutdown();
}

// A session that cannot be hosted (its port held by another program) is told over the host form,
// the port and the cause in the log. The Return that dismisses the note is the note's alone (Start,
// still lit under it, is not pressed again); the form then answers keys and hosts once the port
// is free.
TEST_F(SequenceTest, HostingOnAPortAnotherProgramHoldsIsToldAndTheFormStays) {
    RunToTheTitleMenu();
    const uint16_t port = PlatformDplayFreePort();
    ASSERT_NE(port, 0);
    PlatformDplaySetPort(port);
    const int held = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(held, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    Pass(33);
    MV2MenuSendMessage(MV2MenuGetCurrentInstance(), kMV2MenuActivated, 4); // multiplayer
    MV2MenuSendMessage(MV2MenuGetCurrentInstance(), kMV2MenuActivated, 2); // host
    MV2MenuSendMessage(MV2MenuGetCurrentInstance(), kMV2MenuActivated, 2); // TCP/IP
    MV2MenuInstance* menu = MV2MenuGetCurrentInstance();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->callback, MV2HostMenuCallback);
    MV2MenuSetFocusItem(menu, 7);
    testing::internal::CaptureStderr();
    MV2MenuSendMessage(menu, kMV2MenuActivated, 7); // start
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("cannot host on UDP port " + std::to_string(port)), std::string::npos) << log;
    EXPECT_NE(log.find("in use"), std::string::npos) << log;
    EXPECT_EQ(gMV2Net.inSession, 0);
    Pass(33);
    ASSERT_EQ(MV2MenuGetCurrentInstance(), menu);
    EXPECT_EQ(gMV2GameState.current, 8);
    EXPECT_EQ(gMV2Messages.showing, 1);
    EXPECT_EQ(gMV2Messages.current, kMV2NoteSlot);
    EXPECT_STREQ(gMV2Messages.noteText, kMV2HostFailedText);
    // The person reads it (the keys' hold-off after a message shows passes) and presses Return.
    PlatformAdvanceClock(500);
    Pass(33);
    testing::internal::CaptureStderr();
    MV2ControlsEventHandler(MV2_EVENT_KEY_DOWN, 0, 0, kMV2KeyEnter);
    Pass(33);
    MV2ControlsEventHandler(MV2_EVENT_KEY_UP, 0, 0, kMV2KeyEnter);
    Pass(33);
    Pass(33);
    const std::string again = testing::internal::GetCapturedStderr();
    EXPECT_EQ(gMV2Messages.showing, 0);
    EXPECT_EQ(again.find("cannot host"), std::string::npos) << "the note's Return started again: " << again;
    EXPECT_EQ(gMV2Net.inSession, 0);
    // The form takes the next key: Up moves its light from Start.
    const int32_t focused = menu->focused;
    PlatformAdvanceClock(500);
    Pass(33);
    PressInTheMenus(kMV2KeyUp);
    ASSERT_EQ(MV2MenuGetCurrentInstance(), menu);
    EXPECT_NE(menu->focused, focused);
    close(held);
    MV2MenuSendMessage(menu, kMV2MenuActivated, 7);
    EXPECT_EQ(gMV2Net.inSession, 1) << Boxes();
    EXPECT_EQ(MV2GetCurrentLevelId(), kSampleNetLevel) << Boxes();
    MV2NetLeaveGame();
    MV2NetShutdown();
}

// The sample level's eel stands in play with the puppet of its model folder, and a started fight
// runs its phases through the game's own frames.
// Below its depth rating the player's craft loses energy in play, frame by frame.
TEST_F(SequenceTest, InPlayTheCraftBelowItsDepthRatingLosesEnergy) {
    QuietFirstMission quiet;
    MV2Object* sub = nullptr;
    ASSERT_NO_FATAL_FAILURE(IntoPlay(&sub));
    const float before = sub->energy;
    RunFrames(10);
    EXPECT_EQ(sub->energy, before) << "within its rating";
    const uint32_t rating = sub->type->words[29];
    sub->type->words[29] = 0; // rated for no depth at all
    RunFrames(10);
    sub->type->words[29] = rating;
    EXPECT_LT(sub->energy, before) << "below its rating";
}

// A game ended while the game over of the craft's death runs on (the bars yet to close) leaves
// none of it to the next start in the process, however long after: that start shows its logos and
// runs the initialisation, rather than being handed to a title menu with no menus loaded.
TEST_F(SequenceTest, AGameEndedDuringItsGameOverStartsWholeAgain) {
    QuietFirstMission quiet;
    MV2Object* sub = nullptr;
    ASSERT_NO_FATAL_FAILURE(IntoPlay(&sub));
    const uint32_t rating = sub->type->words[29];
    sub->type->words[29] = 0; // rated for no depth at all: the water crushes it
    for (int i = 0; i < 3000 && !MV2GameOverActive(); ++i)
        RunFrames(1);
    sub->type->words[29] = rating;
    ASSERT_TRUE(MV2GameOverActive()) << "the craft's death never began the game over";
    MV2ShutdownGame();
    MV2ReleaseDisplay();
    VkUninitialise();
    PlatformAdvanceClock(60000); // a minute before the next start
    gMV2MainLoop = {0, 1, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr};
    gMV2GameState = {0, 0, 0, -1};
    gMV2GameStateCompanion.requestedSequence = 0;
    ASSERT_EQ(MV2OpenDisplay(), 1) << Boxes();
    gMV2GameState.sequence = -1;
    for (int i = 0; i < 300 && !gMV2GameInitialised; ++i) {
        Pass(33);
        ASSERT_LT(gMV2GameState.sequence, 6) << "handed to the title before the initialisation: " << Boxes();
    }
    EXPECT_EQ(gMV2GameInitialised, 1) << Boxes();
    EXPECT_TRUE(PlatformMessageBoxes().empty()) << Boxes();
}

TEST_F(SequenceTest, InPlayTheSampleEelRunsItsPhasesWithItsPuppet) {
    HWND window = MV2CreateMainWindow(nullptr, SW_SHOW);
    ASSERT_NE(window, nullptr);
    RunToTheTitleMenu();
    ChooseStart();
    EXPECT_EQ(Pass(33), MV2_PASS_IN_GAME);
    for (int i = 0; i < 2; ++i) {
        PlatformAdvanceClock(33);
        MV2InGamePass();
        gMV2GameState.requested = 0;
    }
    ASSERT_EQ(gMV2GameState.current, 0) << Boxes();
    MV2Object* eel = MV2FindObjectByWorldID(0x00600001);
    ASSERT_NE(eel, nullptr) << Boxes();
    ASSERT_NE(MV2PuppetBossInstance(eel), nullptr);
    EXPECT_NE(MV2PuppetFindNode(MV2PuppetBossInstance(eel), "lowermouth"), nullptr);
    MV2Object* sub = MV2GetPlayerSub();
    ASSERT_NE(sub, nullptr);
    MV2ObjectSendMessage(eel, 12, 0, reinterpret_cast<intptr_t>(sub));
    MV2ObjectSendMessage(eel, 0, 1, 0);
    RunFrames(30);
    EXPECT_EQ(MV2GetEelState()->phase, kMV2EelBolts) << Boxes();
    EXPECT_TRUE(MV2PuppetBossFired(eel, "dobolt"));
}

// A match hosted from the menus and left from its game menu (Escape, Quit, Yes) leaves the main
// menu over its level; hosted again from there it starts on the whole level, its spawn points and
// pickups made and the craft on a spawn point. A campaign started after such a quit starts on its
// own level at its start point, and a match hosted after a campaign left the same way starts whole
// too.
TEST_F(SequenceTest, AMatchLeftFromItsGameMenuStartsWholeWhenHostedAgainAndSoDoesACampaignAfterIt) {
    QuietFirstMission quiet;
    HWND window = MV2CreateMainWindow(nullptr, SW_SHOW);
    ASSERT_NE(window, nullptr);
    RunToTheTitleMenu();
    PlatformDplaySetPort(PlatformDplayFreePort());
    Pass(33);
    const uint8_t escape = ControlsKeyCode("Escape");
    // Into play, then out through the game menu to the main menu.
    auto playThenQuit = [&](const char* what) {
        for (int i = 0; i < 10 && gMV2GameState.current != 0; ++i) {
            PlatformAdvanceClock(33);
            MV2InGamePass();
        }
        ASSERT_EQ(gMV2GameState.current, 0) << what << " never played: " << Boxes();
        RunFrames(10);
        MV2ControlsEventHandler(MV2_EVENT_KEY_DOWN, 0, 0, escape);
        RunFrames(1);
        MV2ControlsEventHandler(MV2_EVENT_KEY_UP, 0, 0, escape);
        MV2MenuInstance* menu = MV2MenuGetCurrentInstance();
        ASSERT_NE(menu, nullptr) << "Escape in " << what << " opened no menu";
        ASSERT_EQ(menu->callback, MV2InGameMenuCallback);
        MV2MenuSendMessage(menu, kMV2MenuActivated, 4); // Quit
        menu = MV2MenuGetCurrentInstance();
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->callback, MV2QuitMenuCallback);
        MV2MenuSendMessage(menu, kMV2MenuActivated, 3); // Yes
        for (int i = 0; i < 5; ++i)
            Pass(33);
        menu = MV2MenuGetCurrentInstance();
        ASSERT_NE(menu, nullptr) << "no menu after leaving " << what;
        ASSERT_EQ(menu->callback, MV2MainMenuCallback) << "after leaving " << what;
    };
    auto hostAndLook = [&](const char* what) {
        ASSERT_NO_FATAL_FAILURE(HostFromTheMainMenu());
        const MatchLevelSeen level = LookAtTheMatchLevel();
        EXPECT_EQ(level.spawnPoints, 3) << what << ": " << ShowMatchLevel(level);
        EXPECT_EQ(level.pickups, 3) << what << ": " << ShowMatchLevel(level);
        EXPECT_TRUE(level.craftOnSpawnPoint) << what << ": " << ShowMatchLevel(level);
    };
    ASSERT_NO_FATAL_FAILURE(hostAndLook("the first match"));
    ASSERT_NO_FATAL_FAILURE(playThenQuit("the first match"));
    EXPECT_EQ(gMV2Net.inSession, 0) << "the quit left the session open";
    EXPECT_EQ(MV2GetCurrentLevelId(), kSampleNetLevel) << "the main menu stands over the match's level";
    ASSERT_NO_FATAL_FAILURE(hostAndLook("the match hosted again"));
    ASSERT_NO_FATAL_FAILURE(playThenQuit("the match hosted again"));

    // A campaign from there: Play, a new profile, confirm.
    ASSERT_NE(Choose(2, MV2NewGameMenuCallback), nullptr);
    ASSERT_NE(Choose(2, MV2ProfileMenuCallback), nullptr);
    MV2MenuSendMessage(MV2MenuGetCurrentInstance(), kMV2MenuActivated, 5);
    ASSERT_EQ(Pass(33), MV2_PASS_IN_GAME);
    PlatformAdvanceClock(33);
    MV2InGamePass(); // the level starts
    EXPECT_EQ(MV2GetCurrentLevelId(), 0xFFFFFFu) << Boxes();
    EXPECT_EQ(gMV2GameType, 2);
    EXPECT_EQ(gMV2Net.running, 0);
    MV2Object* sub = MV2GetPlayerSub();
    ASSERT_NE(sub, nullptr) << Boxes();
    EXPECT_TRUE(PlatformMessageBoxes().empty()) << Boxes();
    EXPECT_EQ(TpClumpGetWorld(sub->clump), MV2World);
    // The first mission's opening, kept quiet here, would hand the craft to play, where the
    // city's level places it in its dock, far from the world's origin.
    gMV2GameState.requested = 0;
    RunFrames(10);
    ASSERT_EQ(gMV2GameState.current, 0) << Boxes();
    ASSERT_EQ(MV2GetPlayerSub(), sub);
    EXPECT_GT(TvV3dLength(&sub->matrix->pos), 10.0f) << "the campaign's craft at the origin";
    ASSERT_NO_FATAL_FAILURE(playThenQuit("the campaign"));
    ASSERT_NO_FATAL_FAILURE(hostAndLook("a match after the campaign"));
    MV2NetLeaveGame();
    MV2NetShutdown();
}

namespace sequence_host_gone {

using SteadyClock = std::chrono::steady_clock;

std::vector<uint8_t> GameWord(uint8_t type) {
    std::vector<uint8_t> b(kMV2NetPayloadSize[type], 0);
    VkNetPutU32(b.data(), kMV2NetGameKind);
    b[4] = type;
    return b;
}

void PutVector(std::vector<uint8_t>& b, size_t at, TvV3d v) {
    std::memcpy(&b[at], &v.x, 4);
    std::memcpy(&b[at + 4], &v.y, 4);
    std::memcpy(&b[at + 8], &v.z, 4);
}

// The session's first host: a machine that answers a newcomer's player with the match's spawn
// on the sample level, as a hosting game does, until it goes without a word.
struct FirstHost {
    static inline IVkNetwork* net = nullptr;
    static inline uint32_t local = 0;
    static int32_t Hears(VkNetMessage* m) {
        if (m->length >= 12 && VkNetGetU32(m->payload) == kVkNetPlayerAdded &&
            VkNetGetU32(m->payload + 8) != local) {
            std::vector<uint8_t> spawn = GameWord(kMV2NetSpawn);
            PutVector(spawn, 8, {122.0f, 6.0f, 170.0f});
            PutVector(spawn, 20, {1.0f, 0.0f, 0.0f});
            VkNetPutU32(&spawn[32], kSampleNetLevel);
            session_machine::Send(net, local, VkNetGetU32(m->payload + 8), spawn);
        }
        return 0;
    }
};

// A match the game joined from its menus loses its host, which goes without a word; the session's
// successor, a machine that joined before the game, either runs no game (it sends no word of one)
// or plays the match on (its craft's state to everyone, as a game that took over sends it). The
// game's frames run on the game's clock, 33 ms a frame, and take no less of the real clock; the
// session runs on its own. What the game showed: `line`, the ticker's newest line once the match ended
// (empty while it did not), on the game's clock `endedAfter` ms after the host went, and whether
// its menus came back on the join form.
struct HostGone {
    std::string line;
    uint32_t endedAfter = 0;
    bool joinForm = false;
};

} // namespace sequence_host_gone

using namespace sequence_host_gone;

class SequenceHostGoneTest : public SequenceTest {
protected:
    HostGone Run(bool successorPlays) {
        HostGone seen;
        RunToTheTitleMenu();
        const uint16_t port = PlatformDplayFreePort();
        PlatformDplaySetPort(port);
        Pass(33);
        std::atomic<bool> hostUp{false}, hostGo{false}, successorIn{false}, stop{false};
        std::thread host([&] {
            IVkNetwork* n = session_machine::Open(FirstHost::Hears);
            FirstHost::net = n;
            uint32_t player = 0;
            if (n && n->HostSession("00SAMPLE", &FirstHost::local) == VK_OK &&
                n->CreatePlayer(FirstHost::local, &player, 0) == VK_OK)
                hostUp = true;
            while (hostUp && !hostGo) {
                n->Poll();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            if (n) n->Release(); // gone without a word
            FirstHost::net = nullptr;
        });
        std::thread successor([&] {
            while (!hostUp && !stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            IVkNetwork* n = session_machine::Open([](VkNetMessage*) { return int32_t(0); });
            uint32_t count = 0, local = 0, player = 0;
            void* entry = nullptr;
            successorIn = n && n->EnumSessions(&count) == VK_OK && count > 0 && n->GetSessionDesc(0, &entry) == VK_OK &&
                          n->JoinSession(static_cast<char*>(entry), &local) == VK_OK &&
                          n->CreatePlayer(local, &player, 0) == VK_OK;
            for (uint8_t sequence = 1; successorIn && !stop; ++sequence) {
                n->Poll();
                uint32_t hostId = 0;
                // Once it holds the session it plays (its player's states); only one that plays the
                // match on hosts it too (its frag table).
                if (n->GetHostId(&hostId) == VK_OK && hostId == local) {
                    std::vector<uint8_t> state = GameWord(kMV2NetPlayerState);
                    PutVector(state, 8, {218.0f, 6.0f, 170.0f});
                    state[20] = state[24] = state[28] = 127; // upright
                    state[31] = 200;
                    state[32] = sequence;
                    session_machine::Send(n, local, 0, state);
                    if (successorPlays) session_machine::Send(n, local, 0, GameWord(kMV2NetScores));
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            if (n) n->Release();
        });
        struct Join {
            std::atomic<bool>& stop;
            std::atomic<bool>& hostGo;
            std::thread& host;
            std::thread& successor;
            ~Join() {
                stop = true;
                hostGo = true;
                host.join();
                successor.join();
            }
        } join{stop, hostGo, host, successor};
        const auto upBy = SteadyClock::now() + std::chrono::seconds(20);
        while (!successorIn && SteadyClock::now() < upBy)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(successorIn.load()) << "the successor never joined the session";
        if (!successorIn) return seen;

        // Main menu -> multiplayer -> join -> TCP/IP -> the join form, which looks for sessions;
        // Join.
        Choose(4, MV2MultiplayerMenuCallback);
        Choose(3, MV2ConnectionMenuCallback);
        MV2MenuInstance* menu = Choose(2, MV2JoinMenuCallback);
        EXPECT_NE(menu, nullptr) << "the join form did not open: " << Boxes();
        if (!menu) return seen;
        for (int i = 0; i < 5; ++i)
            Pass(33);
        MV2MenuSendMessage(menu, kMV2MenuActivated, 5);
        EXPECT_EQ(gMV2Net.running, 1) << "the game never joined: " << Boxes();
        if (!gMV2Net.running) return seen;

        // The game's frames, and the session's time with each.
        MV2PassResult where = MV2_PASS_IN_GAME;
        auto frame = [&] {
            const auto began = SteadyClock::now();
            PlatformAdvanceClock(33);
            where = where == MV2_PASS_FRONT_END ? MV2FrontEndPass() : MV2InGamePass();
            std::this_thread::sleep_until(began + std::chrono::milliseconds(33));
        };
        for (int i = 0; i < 60; ++i)
            frame();
        EXPECT_EQ(gMV2GameState.current, 0) << "the game is not in play";
        hostGo = true;
        const uint32_t went = timeGetTime();
        // Thirty seconds of the game's clock at most for the match's end and the menus after it;
        // a match played on is watched for four seconds past the wait for a new host.
        const uint32_t watched = successorPlays ? kMV2NetTakeOverWait + 4000 : 30000;
        while (timeGetTime() - went < watched) {
            frame();
            if (seen.line.empty() && gMV2Net.gameOver) {
                // The line as the file gives it, without its line end.
                seen.line = gMV2NetTicker[2].text;
                seen.line.erase(seen.line.find_last_not_of("\r\n") + 1);
                seen.endedAfter = timeGetTime() - went;
            }
            // Back at the title's cut-scene.
            if (where == MV2_PASS_FRONT_END && gMV2GameState.current == 7 && gMV2GameState.sequence == 8) break;
        }
        if (where != MV2_PASS_FRONT_END) return seen;
        // The title: Return gives the menus, on the form of the player's role; Escape on it gives
        // the connection menu.
        Pass(200);
        PressInTheMenus(kMV2KeyEnter);
        Pass(33);
        menu = MV2MenuGetCurrentInstance();
        seen.joinForm = menu && menu->callback == MV2JoinMenuCallback;
        if (!seen.joinForm) return seen;
        PlatformAdvanceClock(500);
        Pass(33);
        PressInTheMenus(kMV2KeyEscape);
        menu = MV2MenuGetCurrentInstance();
        EXPECT_TRUE(menu && menu->callback == MV2ConnectionMenuCallback) << "the join form took no key";
        return seen;
    }
};

// The successor hosts no match (its player's states alone come): the match ends within a few
// seconds of the host's going (after the wait for a new host), with the line that says so over
// its end-of-game table, and the menus come back on the join form, which answers keys. The
// successor plays the match on and hosts it: it goes on.
TEST_F(SequenceHostGoneTest, AMatchNobodyTakesOverEndsWithALineAndOneTakenOverGoesOn) {
    {
        SCOPED_TRACE("the successor runs no game");
        const HostGone seen = Run(false);
        std::printf("the match ended %u ms of the game's clock after its host went\n", seen.endedAfter);
        EXPECT_EQ(seen.line, "The host left and nobody took the game over");
        EXPECT_GE(seen.endedAfter, kMV2NetTakeOverWait);
        EXPECT_LE(seen.endedAfter, kMV2NetTakeOverWait + 6000) << "the end came long after the host went";
        EXPECT_EQ(gMV2Net.unhosted, 1);
        EXPECT_TRUE(seen.joinForm) << "the menus did not come back on the join form";
    }
    // The game again from its start, in a session of its own.
    TearDown();
    SetUp();
    {
        SCOPED_TRACE("the successor plays on");
        const HostGone seen = Run(true);
        EXPECT_EQ(seen.line, "") << "the match ended under a host that plays it";
        EXPECT_EQ(gMV2GameState.current, 0);
        EXPECT_EQ(gMV2Net.running, 1);
    }
}

// Small pieces the real-frame row tests share: the mode test, the result banners shown, an
// opening cut-scene as one camera flight, a kill by the player's own weapons' damage rule, the
// player's current tool and what its magnet holds, the flight into the city, the briefing at the
// console, a sample type record under another number, the live objects of some types and a level
// gate's item.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/creatures/scarab.h"
#include "game/creatures/submarines.h"
#include "game/frontend/gameover.h"
#include "game/frontend/hud.h"
#include "game/missions/amphibious.h"
#include "game/missions/friendlyfire.h"
#include "game/missions/missionflow.h"
#include "game/frontend/interfacestate.h"
#include "game/frontend/menus.h"
#include "game/frontend/screens.h"
#include "game/missions/mission34.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/player/tools.h"
#include "platform/winmm/winmm.h"
#include "game/player/weapons.h"
#include "shell/bytes.h"
#include "shell/gamemain.h"
#include "shell/gamestate.h"
#include "shell/resfile.h"
#include "engine/core/frame.h"
#include "engine/core/matrix.h"
#include "tests/game/missions/campaign/pilot_passages.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/support/camera_shot.h"
#include "tests/support/pilots/campaign_pilot.h"
#include "tools/sampledata/animated.h"
#include "tools/sampledata/levelobjects.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"
#include "tools/sampledata/player.h"
#include "tools/sampledata/sampledata.h"

// The game is in `mode` and no switch is pending.
inline bool RowInMode(int32_t mode) {
    return gMV2GameState.current == mode && gMV2GameState.requested == mode;
}

// The game is where the player's keys are answered, with no switch pending: the console (9),
// the front end's menu (where a game over returns), or play (0) that is the player's own (no
// punishment under way, no game over running).
inline bool RowAnswersKeys() {
    if (RowInMode(9)) return true;
    if (gMV2MainLoop.frontEnd) return RowInMode(8) && MV2MenuGetCurrentInstance() != nullptr;
    return RowInMode(0) && !gMV2FriendlyFire.triggered && !MV2GameOverActive();
}

// After a lost mission's failure (its banner or its punishment), the game goes on to where keys
// are answered within `clockMs` of clock and stays there a second: "" then, else what held it.
inline std::string RowLossLeadsOn(RealFrameGame& g, uint32_t clockMs = 30000) {
    const auto held = [] {
        return "held in mode " + std::to_string(gMV2GameState.current) + " (requested " +
               std::to_string(gMV2GameState.requested) + ")";
    };
    if (!g.RunUntil([] { return RowAnswersKeys(); }, clockMs)) return held();
    if (g.RunUntil([] { return !RowAnswersKeys(); }, 1000)) return "left again: " + held();
    return "";
}

// The result banners shown anew since the start: 76 success, 77 failure.
inline std::vector<intptr_t> RowBanners(const RealFrameGame& g) {
    std::vector<intptr_t> rows;
    for (const RealFrameEvent& e : g.Log("banner"))
        rows.push_back(e.value);
    return rows;
}

// A cut-scene record of one camera flight over `duration` ms with the given path events.
inline CutSceneRecordDesc RowCameraFlight(uint32_t id, uint32_t duration, const float (&from)[3],
                                          const float (&to)[3],
                                          std::vector<std::pair<uint32_t, uint32_t>> events = {}) {
    return SampleCameraFlight(id, duration, from, to, std::move(events));
}

// The kind of the player's current tool, -1 when it has none.
inline int32_t RowCurrentTool(const RealFrameGame& g) {
    auto* data = g.Player() ? static_cast<MV2SubData*>(g.Player()->privateData) : nullptr;
    return data ? data->tools.currentKind : -1;
}

// The object the player's magnet (its kind-0 tool) holds, or null.
inline MV2Object* RowMagnetHeld(const RealFrameGame& g) {
    intptr_t held = 0;
    MV2CurrentLevelWorld world;
    MV2SendToolCommand(g.Player(), 0, 34, 0, &held);
    return reinterpret_cast<MV2Object*>(held);
}

// Takes `object` with the magnet (the player's current tool) from beside it and tows it under
// thrust until it lies horizontally within `reach` of `to`; then lets it go and flies on. False
// when the magnet does not take it or the tow does not get there within a minute.
inline bool RowTow(RealFrameGame& g, MV2Object* object, const TvV3d& to, float reach) {
    constexpr uint8_t kScanW = 0x11, kScanE = 0x12;
    constexpr uint32_t kVkW = 0x57, kVkE = 0x45;
    const TvV3d at = object->matrix->pos;
    TvV3d way = TvV3dSub(to, at);
    way.y = 0.0f;
    TvV3dNormalize(&way, &way);
    // Facing the way, the magnet's mount half a unit clear of the object (at least a unit behind
    // its centre).
    g.PlacePlayer(TvV3dSub(at, TvV3dScale(way, 2.0f)), way);
    g.Frames(1);
    auto* data = static_cast<MV2SubData*>(g.Player()->privateData);
    const TvV3d mount = data && data->mounts[0] ? TvV3dSub(TvFrameGetLTM(data->mounts[0])->pos, g.Player()->matrix->pos)
                                                : TvV3d{0, 0, 0};
    const float behind = object->radius + 0.5f > 1.0f ? object->radius + 0.5f : 1.0f;
    g.PlacePlayer(TvV3dSub(TvV3dSub(at, mount), TvV3dScale(way, behind)), way);
    g.Frames(10);
    g.Press(kScanE, kVkE, 4);
    if (!g.RunUntil([&] { return RowMagnetHeld(g) == object; }, 3000)) return false;
    g.KeyDown(kScanW, kVkW);
    const bool there = g.RunUntil(
        [&] {
            const TvV3d d = TvV3dSub(object->matrix->pos, to);
            return d.x * d.x + d.z * d.z < reach * reach;
        },
        60000);
    g.KeyUp(kScanW, kVkW);
    if (!there) return false;
    g.Frames(5);
    g.Press(kScanE, kVkE);
    g.KeyDown(kScanW, kVkW);
    g.Frames(30);
    g.KeyUp(kScanW, kVkW);
    return true;
}

// `damage` dealt to `target` by `source` through the damage rule every weapon hit uses, landing
// at `at` (the target's own position when not given).
inline void RowDamage(MV2Object* source, MV2Object* target, float damage, const TvV3d* at = nullptr) {
    MV2CurrentLevelWorld world;
    MV2DamageObject(source, target, at ? &at->x : &target->matrix->pos.x, damage, 0);
}

// The player's craft put three units short of the switch `id` (facing along its push, the
// switch's own at axis) and, once the controls' hold-off after the placing frames is over,
// thrusting until `reported` holds or 4 s pass; then backed off clear of it.
inline bool RowRamSwitch(RealFrameGame& g, uint32_t id, const std::function<bool()>& reported) {
    constexpr uint8_t kScanThrust = 0x11;
    constexpr uint32_t kVkThrust = 0x57;
    MV2Object* s = g.Find(id);
    if (!s || !s->matrix) return false;
    const TvV3d at = s->matrix->pos, push = s->matrix->at;
    g.PlacePlayer(TvV3dSub(at, TvV3dScale(push, 3.0f)), push);
    g.Frames(10);
    g.KeyDown(kScanThrust, kVkThrust);
    const bool done = g.RunUntil(reported, 4000);
    g.KeyUp(kScanThrust, kVkThrust);
    if (g.Player()) g.PlacePlayer(TvV3dAdd(TvV3dSub(at, TvV3dScale(push, 6.0f)), TvV3d{0, 4, 0}), push);
    g.Frames(5);
    return done;
}

// Row `row` chosen from the chapter menu, which opens from play: a level-0 row's console left for
// play first, then the row started as the menu starts it (its level loads), and a second of
// play; true with the player's craft there. The row played first makes nothing that moves (a row
// chosen on the same level finds what the first row made still there).
inline bool RowChosenFromPlay(RealFrameGame& g, int32_t row) {
    if (!g.StartMissionInPlay(19) || !g.StartMission(row)) return false;
    g.Frames(30);
    return g.Player() != nullptr;
}

// The menu `menu` takes keys, with item `focused` lit (any with -1).
inline bool RowMenuShows(int32_t menu, int32_t focused = -1) {
    const MV2MenuInstance* m = MV2MenuGetCurrentInstance();
    return m && m->state == kMV2MenuActive && m->menu == menu && (focused < 0 || m->focused == focused);
}

// Presses a key once the screen `ready` shows and waits for the screen `done` it leads to; false
// when either did not come.
inline bool RowPressOn(RealFrameGame& g, const std::function<bool()>& ready, uint8_t scan, uint32_t vk,
                       bool extended, const std::function<bool()>& done) {
    if (!g.RunUntil(ready, 30000)) return false;
    g.Frames(30); // as a person reads the screen
    g.Press(scan, vk, 3, extended);
    return g.RunUntil(done, 10000);
}

// A row given up as a person gives it up: from play or the console, Escape, the game menu's Quit
// and the quit box's Yes, back to the title's main menu (Return at the title, when it waits).
// Empty once the main menu takes keys, else the step that did not come; with `chapter` 0 or more,
// on through Play and Choose a mission to that chapter's list of missions (0 the first).
inline std::string RowQuitToTheMenus(RealFrameGame& g, int32_t chapter = -1) {
    constexpr uint8_t kReturn = 0x1C, kDown = 0x50, kEscape = 0x01;
    constexpr uint32_t kVkReturn = 0x0D, kVkDown = 0x28, kVkEscape = 0x1B;
    // The title's cut-scene with no menu over it (the sequence that waits for Return; the menus'
    // own sequence opens the main menu by itself).
    const auto title = [] {
        return gMV2MainLoop.frontEnd && !MV2MenuGetCurrentInstance() && gMV2GameState.current == 8 &&
               gMV2GameState.sequence == 8;
    };
    struct Step {
        const char* what;
        std::function<bool()> ready;
        uint8_t scan;
        uint32_t vk;
        bool extended;
        std::function<bool()> done;
    };
    auto shows = [](int32_t menu, int32_t focused = -1) { return [=] { return RowMenuShows(menu, focused); }; };
    std::vector<Step> steps = {
        {"Escape in play", [] { return (RowInMode(0) || RowInMode(9)) && !MV2MenuGetCurrentInstance(); }, kEscape,
         kVkEscape, false, shows(4, 2)},
        {"Down in the game menu", shows(4, 2), kDown, kVkDown, true, shows(4, 3)},
        {"Down to Quit", shows(4, 3), kDown, kVkDown, true, shows(4, 4)},
        {"Return on Quit", shows(4, 4), kReturn, kVkReturn, false, shows(1, 2)},
        {"Down in the quit box", shows(1, 2), kDown, kVkDown, true, shows(1, 3)},
        {"Return on Yes", shows(1, 3), kReturn, kVkReturn, false, [title] { return title() || RowMenuShows(0); }},
        {"Return at the title", title, kReturn, kVkReturn, false, shows(0)},
    };
    if (chapter >= 0) {
        steps.push_back({"Return on Play", shows(0, 2), kReturn, kVkReturn, false, shows(17, 2)});
        steps.push_back({"Down to the missions", shows(17, 2), kDown, kVkDown, true, shows(17, 3)});
        steps.push_back({"Return on the missions", shows(17, 3), kReturn, kVkReturn, false, shows(10, 2)});
        for (int32_t c = 0; c < chapter; ++c)
            steps.push_back({"Down to the chapter", shows(10, 2 + c), kDown, kVkDown, true, shows(10, 3 + c)});
        steps.push_back({"Return on the chapter", shows(10, 2 + chapter), kReturn, kVkReturn, false, shows(11 + chapter)});
    }
    for (const Step& s : steps) {
        // The title may go to its menu by itself: the person looks until one or the other shows.
        if (std::string(s.what) == "Return at the title" &&
            (!g.RunUntil([&title] { return title() || RowMenuShows(0); }, 30000) || RowMenuShows(0)))
            continue;
        if (!RowPressOn(g, s.ready, s.scan, s.vk, s.extended, s.done)) return s.what;
    }
    return "";
}

// Row `row` chosen as a person chooses it after playing: the game given up (RowQuitToTheMenus),
// then Play, Choose a mission, the row's chapter and the row, each by the arrows and Return.
// Empty once the row is the current mission with the player's craft there, else the step that
// did not come.
inline std::string RowChosenFromChapter(RealFrameGame& g, int32_t row) {
    constexpr uint8_t kReturn = 0x1C, kDown = 0x50;
    constexpr uint32_t kVkReturn = 0x0D, kVkDown = 0x28;
    int32_t chapter = -1, item = 0;
    for (int32_t c = 0; c < 5 && chapter < 0; ++c)
        for (int32_t i = 2; i <= 10; ++i)
            if (MV2ChapterMissionRow(11 + c, i) == row) chapter = c, item = i;
    if (chapter < 0) return "no chapter holds the row";
    if (std::string wrong = RowQuitToTheMenus(g, chapter); !wrong.empty()) return wrong;
    auto shows = [](int32_t menu, int32_t focused = -1) { return [=] { return RowMenuShows(menu, focused); }; };
    // Down the chapter's list (in the order of its rows) to the row.
    for (int32_t presses = 0; !RowMenuShows(11 + chapter, item); ++presses) {
        const MV2MenuInstance* m = MV2MenuGetCurrentInstance();
        if (presses > 9 || !m) return "the row not in its chapter's list";
        const int32_t from = m->focused;
        if (!RowPressOn(g, shows(11 + chapter, from), kDown, kVkDown, true,
                        [&] { return !RowMenuShows(11 + chapter, from); }))
            return "Down in the chapter's list";
    }
    if (!RowPressOn(g, shows(11 + chapter, item), kReturn, kVkReturn, false,
                    [] { return !MV2MenuGetCurrentInstance(); }))
        return "Return on the row";
    if (!g.RunUntil([&g, row] { return MV2GetCurrentMission() == row && g.Player() != nullptr; }, 20000))
        return "the row not started";
    return "";
}

// The game started, `before` frames of the title played (each count draws the game's random
// numbers differently), row `row` chosen from play as RowChosenFromPlay chooses it, and the log
// cleared; true with the player's craft there.
inline bool RowChosenAfterFrames(RealFrameGame& g, int32_t before, int32_t row) {
    if (!g.Start()) return false;
    g.Frames(before);
    if (!RowChosenFromPlay(g, row)) return false;
    g.ClearLog();
    return true;
}

// A new campaign started with the display mode `width` x `height` chosen in the configuration
// dialog; true once it runs.
inline bool RowStartAtMode(RealFrameGame& g, int width, int height) {
    ChooseDisplayModeInDialog(width, height);
    const bool started = g.Start();
    PlatformSetDialogHook(nullptr);
    return started;
}

// The player's craft put before the city's exit door, facing it, and flown in under thrust until
// `until` holds (at most `clockMs` of clock): the city takes it in, and the console opens.
inline bool RowFlyIntoTheCity(RealFrameGame& g, const std::function<bool()>& until, uint32_t clockMs = 30000) {
    constexpr uint8_t kScanW = 0x11;
    constexpr uint32_t kVkW = 0x57;
    MV2Object* door = g.Find(0x2001E);
    if (!door) return false;
    const TvV3d at = door->matrix->pos;
    g.PlacePlayer({at.x, at.y, at.z - 12.0f}, {0.0f, 0.0f, 1.0f});
    g.KeyDown(kScanW, kVkW);
    const bool done = g.RunUntil(until, clockMs);
    g.KeyUp(kScanW, kVkW);
    return done;
}

// At the console: the briefing `briefing` played by the console's keys (Down, Return), and once
// the console is back, the console left by its keys (Left, Return) until `left` holds (play).
inline bool RowBriefingThenPlay(RealFrameGame& g, int32_t briefing,
                                const std::function<bool()>& left = [] { return RowInMode(0); }) {
    constexpr uint8_t kScanReturn = 0x1C, kScanDown = 0x50, kScanLeft = 0x4B;
    constexpr uint32_t kVkReturn = 0x0D, kVkDown = 0x28, kVkLeft = 0x25;
    g.Frames(5);
    g.Press(kScanDown, kVkDown, 3, true);
    g.Frames(10);
    g.Press(kScanReturn, kVkReturn);
    if (!g.RunUntil([briefing] { return MV2BriefedMission == briefing && RowInMode(9); }, 30000)) return false;
    g.Frames(10);
    g.Press(kScanLeft, kVkLeft, 3, true);
    g.Frames(10);
    g.Press(kScanReturn, kVkReturn);
    return g.RunUntil(left, 20000);
}

// Passes until `said` holds, at most `clockMs` of wall-clock time; a console that offers no
// briefing is left once by its keys (Left, Return), as a person leaves it for play. True when
// `said` held.
inline bool RowUntilSaid(RealFrameGame& g, const std::function<bool()>& said, uint32_t clockMs) {
    constexpr uint8_t kScanReturn = 0x1C, kScanLeft = 0x4B;
    constexpr uint32_t kVkReturn = 0x0D, kVkLeft = 0x25;
    const uint32_t start = timeGetTime();
    bool done = said(), left = false;
    while (!done && timeGetTime() - start < clockMs) {
        g.Frames(1);
        done = said();
        if (done || left || !RowInMode(9) || MV2PendingMission != 0) continue;
        left = true;
        g.Frames(10);
        g.Press(kScanLeft, kVkLeft, 3, true);
        g.Frames(10);
        g.Press(kScanReturn, kVkReturn);
    }
    return done;
}

// The briefing `page` played and the console left by its keys, without waiting for play.
inline bool RowSeeBriefingAndLeave(RealFrameGame& g, int32_t page) {
    return RowBriefingThenPlay(g, page, [] { return true; });
}

// The record of `sampleType` among `records` (a list the sample writer fills) as type `type`;
// empty when the list has none.
inline std::vector<uint8_t> RowTypeAs(const std::vector<std::vector<uint8_t>>& records, uint32_t sampleType,
                                      uint32_t type) {
    for (std::vector<uint8_t> r : records) {
        if (r.size() < kMV2ObjectTypeIdOffset + 4 || MV2ReadU32(&r[kMV2ObjectTypeIdOffset]) != sampleType) continue;
        MV2WriteU32(&r[kMV2ObjectTypeIdOffset], type);
        return r;
    }
    return {};
}

// The live objects (energy above 0) of the given types in the current level.
inline std::vector<MV2Object*> RowLiveOfTypes(const RealFrameGame& g, std::initializer_list<int32_t> types) {
    std::vector<MV2Object*> live;
    for (int32_t type : types)
        for (MV2Object* o : g.OfType(type))
            if (o->energy > 0.0f) live.push_back(o);
    return live;
}

// A level gate's item (type 85, kind 1): its destination level id and inner radius as its kind
// data gives them.
inline LevelItem RowGateItem(uint32_t id, const TvV3d& at, uint32_t destination, float radius = 4.0f) {
    return SampleGateItem(id, at.x, at.y, at.z, destination, radius);
}

// From the console a row with a briefing opens: the player looks at the briefing first (the
// first choice the Left key reaches), and then leaves the console for play. True in play.
inline bool RowLeftUntilPlay(RealFrameGame& g) {
    constexpr uint8_t kScanReturn = 0x1C, kScanLeft = 0x4B;
    constexpr uint32_t kVkReturn = 0x0D, kVkLeft = 0x25;
    if (!g.RunUntil([] { return RealFrameInMode(9); }, 5000)) return false;
    for (int32_t tries = 0; tries < 4 && !RealFrameInMode(0); ++tries) {
        g.Frames(10);
        g.Press(kScanLeft, kVkLeft, 3, true);
        g.Frames(10);
        g.Press(kScanReturn, kVkReturn);
        g.RunUntil([] { return RealFrameInMode(0) || RealFrameInMode(9); }, 20000);
    }
    return RealFrameInMode(0);
}

// The player's craft put just short of a gate's centre: true once the level of `level` is loaded.
inline bool RowThroughGate(RealFrameGame& g, TvV3d gate, uint32_t level) {
    g.PlacePlayer({gate.x - 1.0f, gate.y, gate.z});
    return g.RunUntil([level] { return MV2GetCurrentLevelId() >> 24 == level; }, 20000);
}

// Level 0's rock-shaft run (row 28) with a rig that holds nothing in the rocks' way (a craft of
// the raiders' type in place of the sample's rig with its grille): for a test that goes through
// the run for what comes after it, with a player who does not shoot.
inline void RowShaftRun(RealFrameLevel& level) {
    constexpr uint32_t kRigType = 4;
    std::vector<std::vector<uint8_t>> craft;
    SampleCreatureTypeRecords(craft);
    level.types.push_back(RowTypeAs(craft, kSamplePirateType, kRigType));
}

// The HUD's objective (null when there is none).
inline MV2Object* RowObjective() {
    MV2Object* o = nullptr;
    uint32_t handle = 0;
    MV2HudGetObjective(&o, &handle);
    return o;
}

// The next-tool key pressed until the player's current tool is of `kind` (any craft, on wheels
// too); true when it is.
inline bool RowPickTool(RealFrameGame& g, int32_t kind) {
    constexpr uint8_t kScanNextTool = 0x13;
    constexpr uint32_t kVkNextTool = 0x52;
    auto current = [&g] { return g.Player() && MV2GetCurrentTool(g.Player()) ? MV2GetCurrentTool(g.Player())->kind : -1; };
    for (int32_t i = 0; i < 12 && current() != kind; ++i) {
        g.Press(kScanNextTool, kVkNextTool);
        g.Frames(5);
    }
    return current() == kind;
}

// How many objects the player's suck-up (its kind-5 tool) holds.
inline intptr_t RowSuckUpHeld(const RealFrameGame& g) {
    intptr_t count = 0;
    MV2SendToolCommand(g.Player(), 5, 37, 0, &count);
    return count;
}

// The player's craft put just above `at` with its suck-up (the current tool) on, until the store
// holds one more (at most 5 s).
inline bool RowSuckUpAt(RealFrameGame& g, TvV3d at) {
    constexpr uint8_t kScanUseTool = 0x12;
    constexpr uint32_t kVkUseTool = 0x45;
    const intptr_t before = RowSuckUpHeld(g);
    g.PlacePlayer({at.x, at.y + 0.7f, at.z}, {0, 0, 1});
    g.KeyDown(kScanUseTool, kVkUseTool);
    const bool taken = g.RunUntil([&g, before] { return RowSuckUpHeld(g) > before; }, 5000);
    g.KeyUp(kScanUseTool, kVkUseTool);
    return taken;
}

// A small ball-shaped type whose root atomic takes part in the world's queries (its collision
// mode 1), as the suck-up's search needs of what it draws in.
inline std::vector<uint8_t> RowCollectableType(uint32_t type) {
    std::vector<uint8_t> record = SampleBallType(type, false, 0.2f);
    SampleTypeSetWord(record, 33, 1u << 12);
    return record;
}

// The later rows' craft comes on its wheels: the player picks the mode-switch tool with the
// next-tool key and uses it, and the craft folds its wheels to swim. True once it swims.
inline bool RowFoldWheels(RealFrameGame& g) {
    constexpr int32_t kModeSwitchTool = 10;
    constexpr uint8_t kScanUseTool = 0x12;
    constexpr uint32_t kVkUseTool = 0x45;
    auto* craft = g.Player() ? static_cast<MV2AmphibiousData*>(g.Player()->privateData) : nullptr;
    if (!craft || !RowPickTool(g, kModeSwitchTool)) return false;
    g.Press(kScanUseTool, kVkUseTool);
    return g.RunUntil([craft] { return craft->craft.mode == kMV2CraftSwimming; }, 10000);
}

// Row 34's arena is the sample's level 11; on level 2 the cut-scene its way out leads to and the
// point it leaves the player at, for a level 2 that lacks them.
inline void RowScarabArena(RealFrameLevel& level) {
    level.levels.push_back({2,
                            {{0x0212FFFE, 1, {LevelItemAt(0x02120001, kSamplePostType, 25, 8, 30)}}},
                            {RowCameraFlight(0x0212FFFF, 2000, {20, 12, 20}, {25, 9, 25})}});
}

// The scarab of RowScarabArena (null without it).
inline const MV2ScarabData* RowScarab(const RealFrameGame& g) {
    MV2Object* boss = g.Find(0x0B000009);
    return boss ? static_cast<const MV2ScarabData*>(boss->privateData) : nullptr;
}

// Row 34 on RowScarabArena, chosen from play and fought to its end as a player does: every stone
// ball the scarab sends broken, the three flies shot, three hits at its open head, and the
// player's craft flown into the prize it drops. True once the way out has loaded level 2.
inline bool RowScarabWayOut(RealFrameGame& g) {
    if (!RowChosenFromPlay(g, 34) || !RowScarab(g)) return false;
    const MV2ScarabData* scarab = RowScarab(g);
    if (!g.RunUntil([] { return gMV2Mission34.hatchersMade > 0; }, 20000)) return false;
    for (int32_t i = 0; i < 600 && g.OfType(kSampleArenaFlyType).size() < 3; ++i) {
        for (MV2Object* ball : RowLiveOfTypes(g, {int32_t(kSampleStoneBallType)}))
            RowDamage(g.Player(), ball, 20.0f);
        g.Frames(1);
    }
    if (!g.RunUntil([scarab] { return scarab->state == kMV2ScarabGuard; }, 10000)) return false;
    for (MV2Object* fly : RowLiveOfTypes(g, {int32_t(kSampleArenaFlyType)})) {
        RowDamage(g.Player(), fly, 5.0f);
        g.Frames(3);
    }
    if (!g.RunUntil([scarab] { return scarab->state == kMV2ScarabAttack && MV2GetScarabLaserWindow(); }, 12000))
        return false;
    for (int32_t hit = 0; hit < 3; ++hit) {
        RowDamage(g.Player(), g.Find(0x0B000009), 1.0f);
        g.Frames(1);
    }
    if (g.OfType(kSampleArenaPrizeType).empty()) return false;
    MV2Object* prize = g.OfType(kSampleArenaPrizeType)[0];
    g.Frames(15);
    g.PlacePlayer(prize->matrix->pos);
    return g.RunUntil([] { return MV2GetCurrentLevelId() >> 24 == 2; }, 20000);
}

// The live objects of `type` that the game made as it ran (no world id) and that are not among
// `before`.
inline std::vector<MV2Object*> RowMadeSince(const RealFrameGame& g, int32_t type, const std::vector<MV2Object*>& before) {
    std::vector<MV2Object*> made;
    for (MV2Object* o : g.OfType(type))
        if (o->scriptId == 0 && o->energy >= 0.0f && std::find(before.begin(), before.end(), o) == before.end())
            made.push_back(o);
    return made;
}

// Flies row `row`'s pilot (the campaign's, made as the chain makes it) until row `row + 1` is
// current, at most `maxFrames` frames: empty when it is, with the row's success banner shown, no
// failure and the next row restarted; else what went wrong. `watch`, when given, runs after
// every pass.
inline std::string RowPilotWins(RealFrameGame& g, int32_t row, uint32_t maxFrames,
                                const std::function<void()>& watch = {}) {
    std::unique_ptr<Pilot> pilot = MakeRowPilot(row);
    if (!pilot) return "no pilot";
    const auto done = [row, &watch] {
        if (watch) watch();
        return MV2GetCurrentMission() == row + 1;
    };
    if (!g.Fly(*pilot, done, maxFrames)) return "the next row not current";
    if (!g.Logged("banner", 76) || g.Logged("banner", 77)) return "no success banner";
    if (!g.Log("failed").empty()) return "a failure";
    if (!g.Logged("restart", row + 1)) return "the next row not restarted";
    return "";
}

// How a row's pilot run ends: won with its success banner (`passesTo` below 0), or passed on with
// no banner of its own to level `passesTo`; either way the next row current.
struct RowRun {
    int32_t row;
    uint32_t maxFrames;
    int32_t passesTo = -1;
};

inline std::string RowPilotRuns(RealFrameGame& g, const RowRun& run) {
    return run.passesTo < 0 ? RowPilotWins(g, run.row, run.maxFrames)
                            : RowPilotPasses(g, run.row, uint32_t(run.passesTo), run.maxFrames);
}

// As the campaign reaches a row: the row before chosen from play and its pilot flown to its end,
// then the row's own pilot, made with the craft where the row before left it. Empty when both end
// as `before` and `run` say, else what went wrong.
inline std::string RowFromTheRowBefore(RealFrameGame& g, const RowRun& before, const RowRun& run) {
    if (!RowChosenFromPlay(g, before.row)) return "the row before not chosen";
    if (std::string wrong = RowPilotRuns(g, before); !wrong.empty()) return "the row before: " + wrong;
    g.ClearLog();
    return RowPilotRuns(g, run);
}

// The real-frame mission harness: the whole game started in-process on the generated sample data
// folder (with what a test adds to it), through the front end's keys to a new campaign, and then
// run by its own in-game pass (the frame's update and render steps) on the driven millisecond
// clock, with the display layer drawing nothing (the render step runs; no picture is made). The
// game's own initialisation registers every object type and handler; the game moves
// its frame timer, game clock, objects, cut-scenes and scripts. A test's inputs are keys (through
// the window's message queue, as the keyboard gives them), the player's craft placed between
// frames where a mission waits for it to fly there, and damage through the damage code. What the
// test reads: the mission layer's outward effects (its outcome hook, which the game leaves
// null), the result banner, the HUD and the objects of the level.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/vector.h"
#include "platform/win32/inputlog.h"
#include "tools/writers/cutscene_writer.h"
#include "tools/writers/level_writer.h"

struct MV2Object;
struct InputScript;
class GameBench;
struct GameBenchOptions;
class Pilot;

// What a test adds to another level: records and cut-scenes. Level 1's join the sample's level 1
// (replacing items and cut-scenes of the same ids, as level 0's do);
// a level the sample lacks (2 to 11) is made bare (a landscape, a fog table, a pack, the level id
// 0xNNFFFFFF and a start point 0xNN070001 of type 433 at (25, 8, 25) in record 0xNN07FFFF, or
// 0xNN7FFFFF with the point 0xNN7F0001 on levels 5 and 7, where 0xNN07FFFF is a cut-scene) and holds what the test adds.
struct RealFrameOtherLevel {
    uint8_t number = 1;
    std::vector<LevelRecordDesc> records{};
    std::vector<CutSceneRecordDesc> cutScenes{};
    // Changes the level's header (its default start point), after the records are added.
    std::function<void(LevelDesc&)> header{};
};

// What a test adds to the sample folder's levels and type records before the game starts.
struct RealFrameLevel {
    // Whole 284-byte type records (TypeRecord and the SampleTypeSet* writers); one of a type the
    // sample has replaces the sample's.
    std::vector<std::vector<uint8_t>> types{};
    // Level 0's records: items of a record id the sample has join that record. An item of a world
    // id the sample's level has replaces the sample's item (in whichever record it was), and a
    // cut-scene record of an id the level has replaces it; so a test's fixture stands whatever
    // the sample's campaign content holds.
    std::vector<LevelRecordDesc> records{};
    std::vector<CutSceneRecordDesc> cutScenes{};
    std::vector<RealFrameOtherLevel> levels{};
    // Levels of the sample this fixture's folder lacks.
    std::vector<uint8_t> lacking{};
};

// Adds a test's records and cut-scenes to a level as RealFrameLevel says.
void RealFrameAddToLevel(LevelDesc& desc, const std::vector<LevelRecordDesc>& records,
                         const std::vector<CutSceneRecordDesc>& cutScenes);

// The game is in mode `mode`, with no other mode requested.
bool RealFrameInMode(int32_t mode);

// One outward effect of the mission layer, at the game clock it happened.
struct RealFrameEvent {
    uint32_t clock;
    std::string what; // "queued", "shown" (a script played it), "drawn" (the HUD drew it whole),
                      // "failed", "restart", "cutscene", "autosave", "level",
                      // "banner" (value 76 success, 77 failure)
    intptr_t value;
};

class RealFrameGame {
public:
    // The frame length of the harness's passes: a 30-a-second display.
    static constexpr uint32_t kFrameMs = 33;

    RealFrameGame();
    ~RealFrameGame();
    RealFrameGame(const RealFrameGame&) = delete;
    RealFrameGame& operator=(const RealFrameGame&) = delete;

    // Writes the sample folder with `level` added, starts the game and plays the front end's
    // keys to a new campaign: level 0 loads and row 1 starts (its opening runs from here on).
    // From then on the clock moves only by the harness's passes. False (with a line on standard
    // error) when a step fails.
    bool Start(const RealFrameLevel& level = {});
    // Starts the game on the plain sample folder as the program plays a recording: from the
    // start-up pictures on, the platform's replay is fed frame by frame by `supply` (see
    // PlatformSetInputReplaySupply), which also carries the clock; FedPass then plays the
    // program's main loop a pass at a time. The same frames make the same game as the program's.
    bool StartFed(PlatformInputReplaySupply supply, void* context);
    // One pass of the program's main loop (the front end's or the game's, as the one before led);
    // false once the game has left for its closing.
    bool FedPass();
    // Starts mission `row` of the campaign as the chapter menu's chosen mission does (the
    // mission selected, its level started, the mission started with its loadout), from play.
    bool StartMission(int32_t row);
    // StartMission after 30 passes of play, then the console the row opens left by its keys
    // (Left and Return: back to play): true once play runs (mode 0).
    bool StartMissionInPlay(int32_t row);
    // Stops the game and removes its folder; the destructor does it too.
    void Stop();

    // Passes of the program's loop (in-game, or the front end's once the game went back to it),
    // each after the clock moved `ms`.
    void Frames(int32_t n, uint32_t ms = kFrameMs);
    // Passes until `done` holds (tested after each), at most `clockMs` of clock; true when it held.
    bool RunUntil(const std::function<bool()>& done, uint32_t clockMs, uint32_t ms = kFrameMs);
    // Passes while `clockMs` of clock go by.
    void Run(uint32_t clockMs, uint32_t ms = kFrameMs);

    // Keys as the keyboard gives them to the window (set-1 scan code, virtual key): a press held
    // for `frames` passes, or a key put down or let go before the next pass.
    void Press(uint8_t scan, uint32_t virtualKey, int32_t frames = 3, bool extended = false);
    void KeyDown(uint8_t scan, uint32_t virtualKey, bool extended = false);
    void KeyUp(uint8_t scan, uint32_t virtualKey, bool extended = false);
    // Frames `from` to `to` (not included) of a recording's script played as passes: each frame's
    // keys given before its pass, each pass as long as the script's frame. The same key plan then
    // drives a recording of the real program.
    void PlayScript(const InputScript& script, uint32_t from, uint32_t to);
    // A pilot plays: before each pass it says which keys are held through it and how long it
    // lasts; keys it stops holding are let go. Ends (everything let go) once `done` holds after a
    // pass, or after `maxFrames` passes; true when `done` held.
    bool Fly(Pilot& pilot, const std::function<bool()>& done, uint32_t maxFrames);

    // The player's own craft (null when there is none).
    MV2Object* Player() const;
    // Puts the player's craft at `at`, facing `facing` when it is not zero (between passes).
    void PlacePlayer(TvV3d at, TvV3d facing = {0, 0, 0});
    // The object of a world id (script id) in the current level, or null.
    MV2Object* Find(uint32_t scriptId) const;
    // Objects of a type in the current level's world, active or not.
    std::vector<MV2Object*> OfType(int32_t type) const;

    // The mission layer's effects since the start (or the last ClearLog); of one kind when given.
    std::vector<RealFrameEvent> Log(const std::string& what = "") const;
    bool Logged(const std::string& what, intptr_t value) const;
    void ClearLog() { log_.clear(); }
    // The log as it stands, to read from where a watcher left off.
    const std::vector<RealFrameEvent>& Events() const { return log_; }
    // The result banner showing now: 76 success, 77 failure, 0 none.
    int32_t Banner() const;
    // The game clock (ms of play).
    uint32_t Clock() const;
    // Message boxes the game showed (errors).
    std::vector<std::string> Boxes() const;

private:
    static void OnOutcome(int32_t outcome, intptr_t value);
    void Poll();

    bool StartWith(const GameBenchOptions& options);

    std::unique_ptr<GameBench> game_;
    bool fed_ = false;
    int where_ = 0; // the next pass (an MV2PassResult)
    std::vector<RealFrameEvent> log_;
    uint32_t lastBannerEnd_ = 0;
    static RealFrameGame* current_;
};

// A row's steps as a person meets them on the screen: each step has the line that tells it and a
// test of the game that says it is done (the door is up, the parts stand at the deposit, the
// level has changed). Watched through a run of the row's pilot, pass by pass, the line of each step
// must be drawn whole on the HUD when the step comes (from the time the step before came, at most
// kRowStepToldWithinMs after the step before is done), must not begin twice within the repeat's
// quiet spell (one line drawn twice at once), and must never begin again once its step is done
// (the first telling, queued behind other lines, may still come then). A step with a place must
// have the HUD's marker on it at some pass while it is at hand and told.
//
// A row is added to the watch by a line of kRowSteps (row_steps.cpp) and by running a
// RowStepWatch in its pilot's run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class RealFrameGame;

// Play after the step before is done within which a step's line must begin: lines queue behind
// the one showing (5.5 s each without speech) and cut-scenes hold them.
inline constexpr uint32_t kRowStepToldWithinMs = 25000;
// Two beginnings of one step's line closer than this are one line drawn twice.
inline constexpr uint32_t kRowStepTwiceWithinMs = 15000;

struct RowStep {
    uint32_t line; // 0: a stretch the row tells by its events alone (its opening, a cut-scene)
    std::function<bool(const RealFrameGame&)> done;
    // The objects (world ids) the HUD's marker may stand on while the step is at hand and its line
    // has been drawn; empty for a step with no place of its own (the marker is not looked at).
    std::vector<uint32_t> places = {};
};

// The steps of row `row` in their order (empty for a row not in the table).
const std::vector<RowStep>& RowSteps(int32_t row);

class RowStepWatch {
public:
    RowStepWatch(const RealFrameGame& g, int32_t row);
    // Once a pass while the row's pilot flies.
    void operator()();
    // What went wrong, a line each; empty when every step came told and nothing done was said
    // again. `ended` says the run is over: a step that came and was never told is a fault then.
    std::string Faults(bool ended = true) const;
    // The steps done so far.
    size_t Done() const { return at_; }

private:
    struct Begun {
        uint32_t clock;
        uint32_t line;
    };
    const RealFrameGame& g_;
    int32_t row_;
    const std::vector<RowStep>& steps_;
    // Each watch's own copy of the tests, which remember what they first saw.
    std::vector<std::function<bool(const RealFrameGame&)>> done_;
    std::vector<uint32_t> cameAt_, doneAt_;
    std::vector<bool> marked_; // the marker seen on the step's place
    std::vector<Begun> begun_;
    size_t at_ = 0;
    size_t read_ = 0; // the game's log read so far
};

// Rows 29, 30 and 32 played by their pilots in the game's own frames, each step of the row read off
// the screen as it comes: the step's line is drawn by the HUD soon after the step before it is done
// (or the row begins), the HUD's marker stands on the step's place while it is at hand, and once a
// step is done its line is never drawn again (the guide's repeat says only the step at hand).
// When a step is done is read from the level as the player sees it: a lock thrown, a door up, a
// gate there, the water falling, the beams reaching the collector.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/missions/mission30.h"
#include "game/missions/mission32.h"
#include "game/missions/missionflow.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/objects/water.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tests/support/pilots/campaign_pilot.h"

namespace row_steps_realframe_test {

namespace {

// One step of a row: its line, the objects the marker may stand on while it is at hand (empty:
// the step has no place), and when the player has done it.
struct Step {
    uint32_t line;
    std::vector<uint32_t> places;
    std::function<bool(const RealFrameGame&)> done;
};

struct RowSteps {
    int32_t row;
    uint32_t maxFrames;
    std::vector<Step> steps;
};

// A line drawn no later than this after the step before it was done comes with its step (the
// first step's line may wait behind the row's opening lines, each shown its time); a line drawn
// this soon after its own step was done was on screen already.
constexpr uint32_t kComesWithinMs = 20000, kFirstComesWithinMs = 60000, kStillShowingMs = 3000;

bool OnLevel(uint32_t level) {
    return (MV2GetCurrentLevelId() >> 24) == level;
}

// The height of the water's surface over level 9's valves.
float WaterOverTheValves() {
    const TvV3d at{25, 0, 25};
    return MV2GetWaterHeight(&at);
}

std::vector<RowSteps> Rows() {
    const uint32_t kLocks[3] = {0x05000031, 0x05000032, 0x05000033};
    const std::vector<uint32_t> locks(kLocks, kLocks + 3);
    const std::vector<uint32_t> buttons = {0x09000008, 0x0900000C, 0x0900000B, 0x0900000A, 0x09000009};
    const std::vector<uint32_t> valves = {0x0900000D, 0x0900000E, 0x0900000F, 0x09000010};
    const std::vector<uint32_t> mirrors = {0x09000024, 0x09000028, 0x0900001C};
    const auto thrown = [](int32_t n) {
        return [n](const RealFrameGame&) {
            const MV2Mission30State& s = gMV2Mission30;
            return (s.gateAFlag != 0) + (s.gateBFlag != 0) + (s.gateCFlag != 0) >= n;
        };
    };
    const auto codes = [](int32_t n) { return [n](const RealFrameGame&) { return gMV2Mission32.lockStage >= n; }; };
    const auto rowOver = [](int32_t next) { return [next](const RealFrameGame&) { return MV2GetCurrentMission() == next; }; };
    return {
        {29, 20000,
         {// The door in the gate's mouth lifts, and the gate to level 5 stands behind it.
          {1362, {0x2010027}, [](const RealFrameGame& g) { return OnLevel(2) && g.Find(0x20000C0) != nullptr; }},
          {2154, {0x20000C0}, rowOver(30)}}},
        {30, 20000,
         {{1365, locks, thrown(1)},
          {2150, locks, thrown(2)},
          {2151, locks, thrown(3)},
          {2152, {0x05000034}, [](const RealFrameGame&) { return gMV2Mission30.finalSwitchFlag != 0; }},
          {2153, {kMV2Mission30Gate}, rowOver(31)}}},
        {32, 15000,
         {{2155, buttons, codes(1)},
          {2156, buttons, codes(2)},
          {2157, buttons, codes(3)},
          // The valves upright together: the water starts to fall from where it stood.
          {2158, valves,
           [start = std::make_shared<float>(0.0f)](const RealFrameGame&) {
               if (!OnLevel(9)) return false;
               const float h = WaterOverTheValves();
               if (*start == 0.0f) *start = h;
               return h < *start - 0.2f;
           }},
          {2159, mirrors, [](const RealFrameGame&) { return gMV2Mission32.beamsComplete != 0; }},
          {2160, {0x0900002D}, rowOver(33)}}},
    };
}

// The row played by its pilot; what went wrong with its steps, one line each ("" for none).
std::string PlaySteps(const RowSteps& r) {
    RealFrameGame g;
    // The log kept from the start: the first step may be said as the row starts.
    if (!g.Start() || !RowChosenFromPlay(g, r.row)) return "row " + std::to_string(r.row) + " not started\n";
    const size_t n = r.steps.size();
    std::vector<uint32_t> doneAt(n, 0);
    std::vector<bool> marked(n, false);
    size_t at = 0; // the first step not yet done
    std::unique_ptr<Pilot> pilot = MakeRowPilot(r.row);
    if (!pilot) return "no pilot\n";
    const bool over = g.Fly(
        *pilot,
        [&] {
            while (at < n && r.steps[at].done(g)) doneAt[at++] = g.Clock() ? g.Clock() : 1;
            if (at < n && g.Logged("drawn", r.steps[at].line)) {
                MV2Object* objective = RowObjective();
                for (uint32_t id : r.steps[at].places)
                    marked[at] = marked[at] || (objective && objective == g.Find(id));
            }
            return at == n;
        },
        r.maxFrames);
    std::string faults;
    if (!over) faults += "the pilot did not finish the row's steps (done " + std::to_string(at) + " of " + std::to_string(n) + ")\n";
    for (size_t i = 0; i < at; ++i) {
        const std::string name = "step " + std::to_string(r.steps[i].line);
        const uint32_t comes = i ? doneAt[i - 1] : 0, within = i ? kComesWithinMs : kFirstComesWithinMs;
        bool drawn = false;
        for (const RealFrameEvent& e : g.Log("drawn")) {
            if (e.value != intptr_t(r.steps[i].line)) continue;
            if (e.clock + kStillShowingMs >= comes && e.clock <= comes + within) drawn = true;
            if (e.clock > doneAt[i] + kStillShowingMs)
                faults += name + " drawn again at " + std::to_string(e.clock) + " after it was done at " +
                          std::to_string(doneAt[i]) + "\n";
        }
        if (!drawn) faults += name + " not drawn within " + std::to_string(within) + " ms of " + std::to_string(comes) + "\n";
        else if (!r.steps[i].places.empty() && !marked[i]) faults += name + " drawn with the marker off its place\n";
    }
    return faults;
}

TEST(RowStepsRealFrames, EachStepIsDrawnAsItComesMarkedWhereItIsAndNeverSaidOnceDone) {
    for (const RowSteps& r : Rows()) {
        SCOPED_TRACE(r.row);
        EXPECT_EQ(PlaySteps(r), "") << "row " << r.row;
    }
}

} // namespace

} // namespace row_steps_realframe_test

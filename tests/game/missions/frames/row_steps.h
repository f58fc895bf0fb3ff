// A row's steps as a person meets them on the screen: each step has the line that tells it and a
// test of the game that says it is done (the door is up, the parts stand at the deposit, the
// level has changed). Watched through a run of the row's pilot, pass by pass, the line of each step
// must be drawn whole on the HUD when the step comes: from the time the step before came, first
// within kRowStepToldWithinMs of the message line's time after the step came (the time the line
// is on screen: cut-scenes, the console and the menus hold every line) and before the step is
// done. A step done sooner than that, before its line could be drawn, needs only to have been
// said by the row. The line must not begin twice within the repeat's quiet spell (one line drawn
// twice at once), must never begin again once its step is done, and must be off the HUD once its
// step is done. The row learns of what was done by its own checks, some once a second: what it
// does on a step done may come kRowStepGoneWithinMs after the watch saw it done. A step with a
// place has the HUD's marker on it as its line is first drawn.
//
// A row is added to the watch by a line of kRowSteps (below) and by running a
// RowStepWatch in its pilot's run.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/matrix.h"
#include "game/creatures/mummy.h"
#include "game/creatures/repairdrone.h"
#include "game/frontend/hud.h"
#include "game/frontend/hudmessages.h"
#include "game/missions/levers.h"
#include "game/missions/mission30.h"
#include "game/missions/mission32.h"
#include "game/missions/mission36.h"
#include "game/missions/missionflow.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/objects/objecttypes.h"
#include "game/objects/water.h"
#include "game/player/tools.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/support/pilots/campaign_pilot.h"


// The message line's time after a step came within which its line must be first drawn whole: a
// step's line goes ahead of the lines waiting, behind only those the row said with it (5.5 s each
// without speech), and is revealed at 25 ms a character.
inline constexpr uint32_t kRowStepToldWithinMs = 15000;
// Play after a step is done within which the row has seen it done: its line off the HUD.
inline constexpr uint32_t kRowStepGoneWithinMs = 1500;
// Two beginnings of one step's line closer than this are one line drawn twice.
inline constexpr uint32_t kRowStepTwiceWithinMs = 15000;

struct RowStep {
    uint32_t line; // 0: a stretch the row tells by its events alone (its opening, a cut-scene)
    std::function<bool(const RealFrameGame&)> done;
    // The object (by script id) the HUD's marker points at as the line is first drawn; 0 for a
    // step with no one place.
    uint32_t place = 0;
};


class RowStepWatch {
public:
    RowStepWatch(const RealFrameGame& g, int32_t row);
    // Once a pass while the row's pilot flies.
    void operator()();
    // What went wrong, a line each; empty when every step was told in time and nothing done was
    // said again. `ended` says the run is over: a step that came and was never told is a fault
    // then.
    std::string Faults(bool ended = true) const;
    // The steps done so far.
    size_t Done() const { return at_; }

private:
    // Line `line` drawn now: when it first tells a step to come or at hand, its place marked.
    void Marked(uint32_t line);
    // Line `line` shown on the HUD now: a fault once its step has been done a while.
    void Showing(uint32_t line);
    struct Begun {
        uint32_t clock;
        uint32_t line;
        uint32_t lineClock; // the message line's clock then
    };
    const RealFrameGame& g_;
    int32_t row_;
    const std::vector<RowStep>& steps_;
    // Each watch's own copy of the tests, which remember what they first saw.
    std::vector<std::function<bool(const RealFrameGame&)>> done_;
    std::vector<uint32_t> cameAt_, doneAt_;
    std::vector<uint32_t> cameLine_; // the message line's clock as each step came
    std::vector<Begun> begun_;       // the lines drawn whole
    size_t at_ = 0;
    size_t read_ = 0; // the game's log read so far
    std::string unmarked_; // steps whose line was first drawn without the marker on their place
    std::string lingered_; // steps whose line was on the HUD after they were done
    std::vector<bool> lingeredSeen_;
};

namespace row_steps {

inline uint32_t Level() {
    return MV2GetCurrentLevelId() >> 24;
}

inline float DistanceSquared(const MV2Object* a, const MV2Object* b) {
    if (!a || !b || !a->matrix || !b->matrix) return 1e30f;
    const TvV3d d = TvV3dSub(a->matrix->pos, b->matrix->pos);
    return TvV3dDot(d, d);
}

// An object of `id` risen `by` above where it was first seen (false while it is not there).
inline std::function<bool(const RealFrameGame&)> Risen(uint32_t id, float by) {
    return [id, by, rest = 0.0f, seen = false](const RealFrameGame& g) mutable {
        MV2Object* o = g.Find(id);
        if (!o || !o->matrix) return false;
        if (!seen) seen = true, rest = o->matrix->pos.y;
        return o->matrix->pos.y > rest + by;
    };
}

// Row 31: level 7's hall.
namespace row31 {
constexpr uint32_t kSwitch = 0x7000046, kDoor = 0x7000013, kGrab = 0x7000064, kMummy = 0x7030000,
                   kDeposit = 0x700003D, kDropPoint = 0x700003F, kLever = 0x700003E, kValve = 0x7000079,
                   kGateToNine = 0x70E0001;
constexpr int32_t kFirstPart = 315, kSuckUp = 5;
constexpr uint32_t kPartPosts[7] = {0x0700003C, 0x0700003B, 0x0700002A, 0x07000029,
                                    0x07000028, 0x07000027, 0x07000026};

inline int32_t PartsAt(const RealFrameGame& g, uint32_t post, int32_t firstType, int32_t types) {
    int32_t at = 0;
    for (int32_t type = firstType; type < firstType + types; ++type)
        for (MV2Object* o : g.OfType(type)) at += DistanceSquared(o, g.Find(post)) < 4.0f;
    return at;
}

inline bool Reassembled(const RealFrameGame& g) {
    for (int32_t i = 0; i < 7; ++i)
        if (PartsAt(g, kPartPosts[i], kFirstPart + i, 1) != 1) return false;
    return true;
}

inline bool Stored(const RealFrameGame& g) {
    intptr_t count = 0;
    if (MV2Object* craft = g.Player()) MV2SendToolCommand(craft, kSuckUp, 37, 0, &count);
    return count > 0;
}

inline bool LeverThrown(const RealFrameGame& g) {
    MV2Object* lever = g.Find(kLever);
    if (!lever || !lever->privateData || !lever->type ||
        lever->type->privateDataSize < sizeof(MV2LeverSwitchData))
        return false;
    return static_cast<const MV2LeverSwitchData*>(lever->privateData)->state == 1;
}

inline const std::vector<RowStep> kSteps = {
    {2031, Risen(kDoor, 4.0f), kSwitch},                               // ram the switch
    {2100, [](const RealFrameGame& g) { return g.Find(kMummy) != nullptr; }, kGrab}, // into the hall
    {2101, [](const RealFrameGame&) {                                   // its arms
         const MV2MummyState& s = MV2GetMummyState();
         return !s.leftArmOn && !s.rightArmOn;
     }, kMummy},
    {2102, [](const RealFrameGame&) { return MV2GetMummyState().dead != 0; }, kMummy}, // its chest
    {2103, Stored},                                                     // the suck-up
    {2105, [](const RealFrameGame& g) { return PartsAt(g, kDropPoint, kFirstPart, 7) == 7; }, kDeposit},
    {1450, Reassembled, kLever},                                        // the lever's grip
    {1451, LeverThrown, kLever},                                        // the climb
    {2116, [](const RealFrameGame& g) { return g.Find(kGateToNine) != nullptr; }, kValve},
    {2117, [](const RealFrameGame&) { return Level() == 9 || MV2GetCurrentMission() == 32; }, kGateToNine},
};
} // namespace row31

// Row 36: the raid on the locks of level 1.
namespace row36 {
constexpr uint32_t kBoundary = 0x01000006, kGateOut = 0x00040222, kGateSwitch = 0x01060002;
// The lock switches in the order the pilot rams them (west to east), each marked in turn.
constexpr uint32_t kLocks[3] = {0x01070001, 0x01070002, 0x01070004};

inline int32_t Locks() {
    const MV2Mission36State& s = gMV2Mission36;
    return int32_t(s.lockSwitch1 != 0) + int32_t(s.lockSwitch2 != 0) + int32_t(s.lockSwitch3 != 0);
}

inline const std::vector<RowStep> kSteps = {
    {1313, [](const RealFrameGame&) { return Level() == 1; }, kGateOut}, // the gate out
    {2121, [](const RealFrameGame& g) {                                 // to the border
         return Level() == 1 && DistanceSquared(pilot::Craft(), g.Find(kBoundary)) < 10000.0f;
     }, kBoundary},
    {1320, [](const RealFrameGame& g) {                                 // across it
         MV2Object* b = g.Find(kBoundary);
         return b && pilot::Craft() && pilot::Position().x > b->matrix->pos.x;
     }, kBoundary},
    {1326, [](const RealFrameGame&) { return Locks() >= 1; }, kLocks[0]},
    {2122, [](const RealFrameGame&) { return Locks() >= 2; }, kLocks[1]},
    {2123, [](const RealFrameGame&) { return Locks() >= 3; }, kLocks[2]},
    {1325, [](const RealFrameGame&) { return gMV2Mission36.gateSwitchA != 0; }, kGateSwitch},
    {1331, [](const RealFrameGame&) { return gMV2Mission36.escapeStarted != 0; }}, // the raider
    {1333, [](const RealFrameGame&) { return Level() == 0; }},           // out
};
} // namespace row36

// Row 10: the three stranded craft, as the HUD's panel shows each (1 still waiting).
namespace row10 {
inline std::function<bool(const RealFrameGame&)> NoLongerWaiting(int32_t entry) {
    return [entry](const RealFrameGame&) {
        return gMV2RepairDronePanel.shown && gMV2RepairDronePanel.entries[entry].status != 1;
    };
}
inline const std::vector<RowStep> kSteps = {
    {2164, NoLongerWaiting(0), 0x60000},
    {2165, NoLongerWaiting(2), 0x60002},
    {2166, NoLongerWaiting(1), 0x60001}, // the pilot waits by it: its time runs out
};
} // namespace row10

// Row 26: level 4's switches, the gravel, the way home.
namespace row26 {
constexpr uint32_t kFirstSwitch = 0x4010002, kDoorSwitch = 0x4010023, kGuardDoor = 0x4010006,
                   kFinalSwitch = 0x401002A, kChamber = 0x408000E, kGateToThree = 0x4000030;
constexpr int32_t kGravel = 343, kSuckUp = 5;

// A push switch seen pressed home once.
inline std::function<bool(const RealFrameGame&)> Pressed(uint32_t id) {
    return [id, rest = TvV3d{}, seen = false, pressed = false](const RealFrameGame& g) mutable {
        MV2Object* o = g.Find(id);
        if (pressed || !o || !o->matrix) return pressed;
        if (!seen) seen = true, rest = o->matrix->pos;
        const TvV3d d = TvV3dSub(o->matrix->pos, rest);
        return pressed = TvV3dDot(d, d) > 0.5f;
    };
}

inline const std::vector<RowStep> kSteps = {
    {2026, Pressed(kFirstSwitch), kFirstSwitch},
    {2169, Risen(kGuardDoor, 4.0f), kDoorSwitch},
    {2170, [](const RealFrameGame& g) { return !g.OfType(kGravel).empty(); }, kFinalSwitch}, // the chamber falls
    {2171, [](const RealFrameGame& g) {                                 // gravel in the store
         intptr_t count = 0;
         if (MV2Object* craft = g.Player()) MV2SendToolCommand(craft, kSuckUp, 37, 0, &count);
         return count > 0;
     }, kChamber},
    {2172, [](const RealFrameGame&) { return MV2GetCurrentMission() == 27; }, kGateToThree},
};
} // namespace row26

// Row 27: the escort out of the city, the spores, home.
namespace row27 {
constexpr int32_t kLargeSpore = 353;
constexpr uint32_t kHive = 0x2A0000;
inline const std::vector<RowStep> kSteps = {
    // The approach and the eruption, told by their own lines: over once the hive stands.
    {0, [](const RealFrameGame& g) { return g.Find(kHive) != nullptr; }},
    {257, [](const RealFrameGame& g) { return !g.OfType(kLargeSpore).empty(); }, kHive}, // at the goal
    {1285, [](const RealFrameGame& g) { return g.Logged("shown", 1289); }},   // the last spore down
    // The win told by its lines, until the banner names the way home.
    {0, [](const RealFrameGame& g) { return g.Logged("shown", 1292); }},
    {1292, [](const RealFrameGame&) { return MV2GetCurrentMission() == 28; }}, // by the door shown
};
} // namespace row27

// Row 29, the first visit: the door in the gate's mouth, then the gate behind it.
namespace row29 {
inline const std::vector<RowStep> kSteps = {
    // The arrival's flights and the lines they queue, read in their turn before the first step.
    {0, [](const RealFrameGame& g) {
         for (uint32_t line : {1356u, 1358u, 1360u, 1357u})
             if (!g.Logged("drawn", line)) return false;
         return true;
     }},
    {1362, [](const RealFrameGame& g) { return Level() == 2 && g.Find(0x20000C0) != nullptr; }, 0x2010027},
    {2154, [](const RealFrameGame&) { return MV2GetCurrentMission() == 30; }, 0x20000C0},
};
} // namespace row29

// Row 30: the three locks (the pilot rams them A, B, C: each marked in turn), the final switch
// behind the final gate, the gate to level 7.
namespace row30 {
inline std::function<bool(const RealFrameGame&)> Thrown(int32_t n) {
    return [n](const RealFrameGame&) {
        const MV2Mission30State& s = gMV2Mission30;
        return int32_t(s.gateAFlag != 0) + int32_t(s.gateBFlag != 0) + int32_t(s.gateCFlag != 0) >= n;
    };
}
inline const std::vector<RowStep> kSteps = {
    {1365, Thrown(1), 0x05000031},
    {2150, Thrown(2), 0x05000032},
    {2151, Thrown(3), 0x05000033},
    {2152, [](const RealFrameGame&) { return gMV2Mission30.finalSwitchFlag != 0; }, 0x05000034},
    {2153, [](const RealFrameGame&) { return MV2GetCurrentMission() == 31; }, kMV2Mission30Gate},
};
} // namespace row30

// Row 32: the code lock's three codes (each marked from its first button), the valves (the
// first marked), the mirrors (the first whose beam misses), the collector.
namespace row32 {
inline std::function<bool(const RealFrameGame&)> Codes(int32_t n) {
    return [n](const RealFrameGame&) { return gMV2Mission32.lockStage >= n; };
}
inline const std::vector<RowStep> kSteps = {
    {2155, Codes(1), 0x09000008},
    {2156, Codes(2), 0x09000009},
    {2157, Codes(3), 0x09000008},
    // The valves upright together: the water over them starts to fall from where it stood.
    {2158,
     [start = 0.0f](const RealFrameGame&) mutable {
         const TvV3d at{25, 0, 25};
         if (Level() != 9) return false;
         const float h = MV2GetWaterHeight(&at);
         if (start == 0.0f) start = h;
         return h < start - 0.2f;
     },
     0x0900000D},
    {2159, [](const RealFrameGame&) { return gMV2Mission32.beamsComplete != 0; }, 0x09000024},
    {2160, [](const RealFrameGame&) { return MV2GetCurrentMission() == 33; }, 0x0900002D},
};
} // namespace row32

inline const std::map<int32_t, const std::vector<RowStep>*> kRowSteps = {
    {10, &row10::kSteps}, {26, &row26::kSteps}, {27, &row27::kSteps}, {29, &row29::kSteps},
    {30, &row30::kSteps}, {31, &row31::kSteps}, {32, &row32::kSteps}, {36, &row36::kSteps},
};

} // namespace row_steps

// The steps of row `row` in their order (empty for a row not in the table).
inline const std::vector<RowStep>& RowSteps(int32_t row) {
    static const std::vector<RowStep> none;
    const auto it = row_steps::kRowSteps.find(row);
    return it == row_steps::kRowSteps.end() ? none : *it->second;
}

inline RowStepWatch::RowStepWatch(const RealFrameGame& g, int32_t row)
    : g_(g), row_(row), steps_(RowSteps(row)), lingeredSeen_(RowSteps(row).size(), false) {
    for (auto& s : steps_) done_.push_back(s.done);
    cameAt_.push_back(g.Clock());
    cameLine_.push_back(MV2HudMessageClock());
}

inline void RowStepWatch::operator()() {
    const uint32_t now = g_.Clock(), lineNow = MV2HudMessageClock();
    const std::vector<RealFrameEvent>& log = g_.Events();
    if (read_ > log.size()) read_ = 0; // the log was cleared
    for (; read_ < log.size(); ++read_)
        // Once the next row is current, the lines drawn are its own.
        if (MV2GetCurrentMission() == row_ && log[read_].what == "drawn") {
            const uint32_t line = uint32_t(log[read_].value);
            Marked(line);
            begun_.push_back({log[read_].clock, line, lineNow});
        }
    while (at_ < steps_.size() && done_[at_](g_)) {
        doneAt_.push_back(now);
        cameAt_.push_back(now);
        cameLine_.push_back(lineNow);
        ++at_;
    }
    const MV2HudMessage& m = gMV2HudMessages.slots[gMV2HudMessages.read];
    if (MV2GetCurrentMission() == row_ && (m.state == kMV2MessageShowing || m.state == kMV2MessageFinished) &&
        m.text.text && MV2HudMessageLineOnScreen() && MV2SubtitlesShown())
        Showing(m.text.id);
}

inline void RowStepWatch::Showing(uint32_t line) {
    for (size_t i = 0; i < at_ && i < doneAt_.size(); ++i) {
        if (steps_[i].line != line || lingeredSeen_[i] || g_.Clock() <= doneAt_[i] + kRowStepGoneWithinMs) continue;
        lingeredSeen_[i] = true;
        std::ostringstream out;
        out << "step " << i << " (" << line << ") still on the HUD at " << g_.Clock() << ", done at " << doneAt_[i]
            << "\n";
        lingered_ += out.str();
    }
}

inline void RowStepWatch::Marked(uint32_t line) {
    for (size_t i = at_; i < steps_.size(); ++i) {
        if (steps_[i].line != line) continue;
        for (const Begun& b : begun_)
            if (b.line == line) return; // drawn before
        MV2Object* marked = nullptr;
        MV2HudGetObjective(&marked, nullptr);
        if (steps_[i].place && (!marked || uint32_t(marked->scriptId) != steps_[i].place)) {
            std::ostringstream out;
            out << "step " << i << " (" << line << ") drawn with the marker on " << std::hex
                << (marked ? uint32_t(marked->scriptId) : 0u) << ", not on " << steps_[i].place << "\n";
            unmarked_ += out.str();
        }
        return;
    }
}

inline std::string RowStepWatch::Faults(bool ended) const {
    std::ostringstream out;
    out << unmarked_ << lingered_;
    const uint32_t lineNow = MV2HudMessageClock();
    for (size_t i = 0; i < steps_.size() && i < cameAt_.size(); ++i) {
        const uint32_t line = steps_[i].line;
        if (line == 0) continue;
        const uint32_t since = i == 0 ? cameAt_[0] : cameAt_[i - 1];
        const uint32_t came = cameAt_[i];
        const bool done = i < doneAt_.size();
        // The first telling: its game clock and its message line's clock.
        std::vector<uint32_t> at;
        uint32_t firstLine = 0;
        // The first step may have been drawn before the watch began (as the row started).
        if (i == 0)
            for (const RealFrameEvent& e : g_.Log("drawn"))
                if (e.value == intptr_t(line) && e.clock < cameAt_[0]) at.push_back(e.clock), firstLine = cameLine_[0];
        for (const Begun& b : begun_)
            if (b.line == line && b.clock >= since) {
                if (at.empty()) firstLine = b.lineClock;
                at.push_back(b.clock);
            }
        if (at.empty()) {
            // Done before its line could be drawn: the row said it as the step came.
            bool said = false;
            for (const RealFrameEvent& e : g_.Log("shown"))
                said = said || (e.value == intptr_t(line) && e.clock >= since && done && e.clock <= doneAt_[i] + kRowStepGoneWithinMs);
            if (done && !(said && cameLine_[i + 1] - cameLine_[i] <= kRowStepToldWithinMs))
                out << "step " << i << " (" << line << ") done at " << doneAt_[i] << ", never told since it came at "
                    << came << "\n";
            else if (!done && (ended || lineNow - cameLine_[i] > kRowStepToldWithinMs))
                out << "step " << i << " (" << line << ") not told since it came at " << came << "\n";
            continue;
        }
        if (done && at.front() > doneAt_[i] + kRowStepGoneWithinMs)
            out << "step " << i << " (" << line << ") first told at " << at.front() << ", after it was done at "
                << doneAt_[i] << "\n";
        else if (firstLine > cameLine_[i] && firstLine - cameLine_[i] > kRowStepToldWithinMs)
            out << "step " << i << " (" << line << ") first told " << firstLine - cameLine_[i]
                << " ms of the message line after it came at " << came << "\n";
        for (size_t k = 1; k < at.size(); ++k) {
            if (at[k] - at[k - 1] < kRowStepTwiceWithinMs)
                out << "step " << i << " (" << line << ") drawn twice at " << at[k - 1] << " and " << at[k] << "\n";
            if (done && at[k] > doneAt_[i] + kRowStepGoneWithinMs)
                out << "step " << i << " (" << line << ") said at " << at[k] << " after it was done at " << doneAt_[i]
                    << "\n";
        }
    }
    return out.str();
}

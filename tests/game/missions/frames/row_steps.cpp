#include "tests/game/missions/frames/row_steps.h"

#include <map>
#include <sstream>

#include "engine/core/matrix.h"
#include "game/creatures/mummy.h"
#include "game/creatures/repairdrone.h"
#include "game/frontend/hud.h"
#include "game/missions/levers.h"
#include "game/missions/mission30.h"
#include "game/missions/mission32.h"
#include "game/missions/mission36.h"
#include "game/missions/missionflow.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/objects/water.h"
#include "game/player/tools.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/support/pilots/campaign_pilot.h"

namespace row_steps {

namespace {

uint32_t Level() {
    return MV2GetCurrentLevelId() >> 24;
}

float DistanceSquared(const MV2Object* a, const MV2Object* b) {
    if (!a || !b || !a->matrix || !b->matrix) return 1e30f;
    const TvV3d d = TvV3dSub(a->matrix->pos, b->matrix->pos);
    return TvV3dDot(d, d);
}

// An object of `id` risen `by` above where it was first seen (false while it is not there).
std::function<bool(const RealFrameGame&)> Risen(uint32_t id, float by) {
    return [id, by, rest = 0.0f, seen = false](const RealFrameGame& g) mutable {
        MV2Object* o = g.Find(id);
        if (!o || !o->matrix) return false;
        if (!seen) seen = true, rest = o->matrix->pos.y;
        return o->matrix->pos.y > rest + by;
    };
}

// Row 31: level 7's hall.
namespace row31 {
constexpr uint32_t kDoor = 0x7000013, kMummy = 0x7030000, kDropPoint = 0x700003F, kLever = 0x700003E,
                   kGateToNine = 0x70E0001;
constexpr int32_t kFirstPart = 315, kSuckUp = 5;
constexpr uint32_t kPartPosts[7] = {0x0700003C, 0x0700003B, 0x0700002A, 0x07000029,
                                    0x07000028, 0x07000027, 0x07000026};

int32_t PartsAt(const RealFrameGame& g, uint32_t post, int32_t firstType, int32_t types) {
    int32_t at = 0;
    for (int32_t type = firstType; type < firstType + types; ++type)
        for (MV2Object* o : g.OfType(type)) at += DistanceSquared(o, g.Find(post)) < 4.0f;
    return at;
}

bool Reassembled(const RealFrameGame& g) {
    for (int32_t i = 0; i < 7; ++i)
        if (PartsAt(g, kPartPosts[i], kFirstPart + i, 1) != 1) return false;
    return true;
}

bool Stored(const RealFrameGame& g) {
    intptr_t count = 0;
    if (MV2Object* craft = g.Player()) MV2SendToolCommand(craft, kSuckUp, 37, 0, &count);
    return count > 0;
}

bool LeverThrown(const RealFrameGame& g) {
    MV2Object* lever = g.Find(kLever);
    if (!lever || !lever->privateData || !lever->type ||
        lever->type->privateDataSize < sizeof(MV2LeverSwitchData))
        return false;
    return static_cast<const MV2LeverSwitchData*>(lever->privateData)->state == 1;
}

const std::vector<RowStep> kSteps = {
    {2031, Risen(kDoor, 4.0f)},                                         // ram the switch
    {2100, [](const RealFrameGame& g) { return g.Find(kMummy) != nullptr; }}, // into the hall
    {2101, [](const RealFrameGame&) {                                   // its arms
         const MV2MummyState& s = MV2GetMummyState();
         return !s.leftArmOn && !s.rightArmOn;
     }},
    {2102, [](const RealFrameGame&) { return MV2GetMummyState().dead != 0; }}, // its chest
    {2103, Stored},                                                     // the suck-up
    {2105, [](const RealFrameGame& g) { return PartsAt(g, kDropPoint, kFirstPart, 7) == 7; }},
    {1450, Reassembled},                                                // the lever's grip
    {1451, LeverThrown},                                                // the climb
    {2116, [](const RealFrameGame& g) { return g.Find(kGateToNine) != nullptr; }}, // the valve
    {2117, [](const RealFrameGame&) { return Level() == 9 || MV2GetCurrentMission() == 32; }},
};
} // namespace row31

// Row 36: the raid on the locks of level 1.
namespace row36 {
constexpr uint32_t kBoundary = 0x01000006;

int32_t Locks() {
    const MV2Mission36State& s = gMV2Mission36;
    return int32_t(s.lockSwitch1 != 0) + int32_t(s.lockSwitch2 != 0) + int32_t(s.lockSwitch3 != 0);
}

const std::vector<RowStep> kSteps = {
    {1313, [](const RealFrameGame&) { return Level() == 1; }},           // the gate out
    {2121, [](const RealFrameGame& g) {                                 // to the border
         return Level() == 1 && DistanceSquared(pilot::Craft(), g.Find(kBoundary)) < 10000.0f;
     }},
    {1320, [](const RealFrameGame& g) {                                 // across it
         MV2Object* b = g.Find(kBoundary);
         return b && pilot::Craft() && pilot::Position().x > b->matrix->pos.x;
     }},
    {1326, [](const RealFrameGame&) { return Locks() >= 1; }},
    {2122, [](const RealFrameGame&) { return Locks() >= 2; }},
    {2123, [](const RealFrameGame&) { return Locks() >= 3; }},
    {1325, [](const RealFrameGame&) { return gMV2Mission36.gateSwitchA != 0; }},
    {1331, [](const RealFrameGame&) { return gMV2Mission36.escapeStarted != 0; }}, // the raider
    {1333, [](const RealFrameGame&) { return Level() == 0; }},           // out
};
} // namespace row36

// Row 10: the three stranded craft, as the HUD's panel shows each (1 still waiting).
namespace row10 {
std::function<bool(const RealFrameGame&)> NoLongerWaiting(int32_t entry) {
    return [entry](const RealFrameGame&) {
        return gMV2RepairDronePanel.shown && gMV2RepairDronePanel.entries[entry].status != 1;
    };
}
const std::vector<RowStep> kSteps = {
    {2164, NoLongerWaiting(0), {0x60000}},
    {2165, NoLongerWaiting(2), {0x60002}},
    {2166, NoLongerWaiting(1), {0x60001}}, // the pilot waits by it: its time runs out
};
} // namespace row10

// Row 26: level 4's switches, the gravel, the way home.
namespace row26 {
constexpr uint32_t kFirstSwitch = 0x4010002, kGuardDoor = 0x4010006, kFinalSwitch = 0x401002A;
constexpr int32_t kGravel = 343, kSuckUp = 5;

// A push switch seen pressed home once.
std::function<bool(const RealFrameGame&)> Pressed(uint32_t id) {
    return [id, rest = TvV3d{}, seen = false, pressed = false](const RealFrameGame& g) mutable {
        MV2Object* o = g.Find(id);
        if (pressed || !o || !o->matrix) return pressed;
        if (!seen) seen = true, rest = o->matrix->pos;
        const TvV3d d = TvV3dSub(o->matrix->pos, rest);
        return pressed = TvV3dDot(d, d) > 0.5f;
    };
}

const std::vector<RowStep> kSteps = {
    {2026, Pressed(kFirstSwitch), {kFirstSwitch}},
    {2169, Risen(kGuardDoor, 4.0f), {0x4010023}},
    {2170, [](const RealFrameGame& g) { return !g.OfType(kGravel).empty(); }, {kFinalSwitch}}, // the chamber falls
    {2171, [](const RealFrameGame& g) {                                 // gravel in the store
         intptr_t count = 0;
         if (MV2Object* craft = g.Player()) MV2SendToolCommand(craft, kSuckUp, 37, 0, &count);
         return count > 0;
     }},
    {2172, [](const RealFrameGame&) { return MV2GetCurrentMission() == 27; }, {0x4000030}},
};
} // namespace row26

// Row 27: the escort out of the city, the spores, home.
namespace row27 {
constexpr int32_t kLargeSpore = 353;
constexpr uint32_t kHive = 0x2A0000;
const std::vector<RowStep> kSteps = {
    // The approach and the eruption, told by their own lines: over once the hive stands.
    {0, [](const RealFrameGame& g) { return g.Find(kHive) != nullptr; }},
    {257, [](const RealFrameGame& g) { return !g.OfType(kLargeSpore).empty(); }, {kHive}}, // at the goal
    {1285, [](const RealFrameGame& g) { return g.Logged("shown", 1289); }},   // the last spore down
    {1292, [](const RealFrameGame&) { return MV2GetCurrentMission() == 28; }},
};
} // namespace row27

// Row 29, the first visit: the door in the gate's mouth, then the gate behind it.
namespace row29 {
const std::vector<RowStep> kSteps = {
    // The arrival's flights and the lines they queue, read in their turn before the first step.
    {0, [](const RealFrameGame& g) {
         for (uint32_t line : {1356u, 1358u, 1360u, 1357u})
             if (!g.Logged("drawn", line)) return false;
         return true;
     }},
    {1362, [](const RealFrameGame& g) { return Level() == 2 && g.Find(0x20000C0) != nullptr; }, {0x2010027}},
    {2154, [](const RealFrameGame&) { return MV2GetCurrentMission() == 30; }, {0x20000C0}},
};
} // namespace row29

// Row 30: the three locks, the final switch behind the final gate, the gate to level 7.
namespace row30 {
std::function<bool(const RealFrameGame&)> Thrown(int32_t n) {
    return [n](const RealFrameGame&) {
        const MV2Mission30State& s = gMV2Mission30;
        return int32_t(s.gateAFlag != 0) + int32_t(s.gateBFlag != 0) + int32_t(s.gateCFlag != 0) >= n;
    };
}
const std::vector<uint32_t> kLocks = {0x05000031, 0x05000032, 0x05000033};
const std::vector<RowStep> kSteps = {
    {1365, Thrown(1), kLocks},
    {2150, Thrown(2), kLocks},
    {2151, Thrown(3), kLocks},
    {2152, [](const RealFrameGame&) { return gMV2Mission30.finalSwitchFlag != 0; }, {0x05000034}},
    {2153, [](const RealFrameGame&) { return MV2GetCurrentMission() == 31; }, {kMV2Mission30Gate}},
};
} // namespace row30

// Row 32: the code lock's three codes, the valves, the mirrors, the collector.
namespace row32 {
std::function<bool(const RealFrameGame&)> Codes(int32_t n) {
    return [n](const RealFrameGame&) { return gMV2Mission32.lockStage >= n; };
}
const std::vector<uint32_t> kButtons = {0x09000008, 0x0900000C, 0x0900000B, 0x0900000A, 0x09000009};
const std::vector<RowStep> kSteps = {
    {2155, Codes(1), kButtons},
    {2156, Codes(2), kButtons},
    {2157, Codes(3), kButtons},
    // The valves upright together: the water over them starts to fall from where it stood.
    {2158,
     [start = 0.0f](const RealFrameGame&) mutable {
         const TvV3d at{25, 0, 25};
         if (Level() != 9) return false;
         const float h = MV2GetWaterHeight(&at);
         if (start == 0.0f) start = h;
         return h < start - 0.2f;
     },
     {0x0900000D, 0x0900000E, 0x0900000F, 0x09000010}},
    {2159, [](const RealFrameGame&) { return gMV2Mission32.beamsComplete != 0; }, {0x09000024, 0x09000028, 0x0900001C}},
    {2160, [](const RealFrameGame&) { return MV2GetCurrentMission() == 33; }, {0x0900002D}},
};
} // namespace row32

const std::map<int32_t, const std::vector<RowStep>*> kRowSteps = {
    {10, &row10::kSteps}, {26, &row26::kSteps}, {27, &row27::kSteps}, {29, &row29::kSteps},
    {30, &row30::kSteps}, {31, &row31::kSteps}, {32, &row32::kSteps}, {36, &row36::kSteps},
};

} // namespace

} // namespace row_steps

const std::vector<RowStep>& RowSteps(int32_t row) {
    static const std::vector<RowStep> none;
    const auto it = row_steps::kRowSteps.find(row);
    return it == row_steps::kRowSteps.end() ? none : *it->second;
}

RowStepWatch::RowStepWatch(const RealFrameGame& g, int32_t row) : g_(g), row_(row), steps_(RowSteps(row)) {
    for (auto& s : steps_) done_.push_back(s.done);
    marked_.assign(steps_.size(), false);
    cameAt_.push_back(g.Clock());
}

void RowStepWatch::operator()() {
    const uint32_t now = g_.Clock();
    const std::vector<RealFrameEvent>& log = g_.Events();
    if (read_ > log.size()) read_ = 0; // the log was cleared
    for (; read_ < log.size(); ++read_)
        // Once the next row is current, the lines drawn are its own.
        if (log[read_].what == "drawn" && MV2GetCurrentMission() == row_)
            begun_.push_back({log[read_].clock, uint32_t(log[read_].value)});
    while (at_ < steps_.size() && done_[at_](g_)) {
        doneAt_.push_back(now);
        cameAt_.push_back(now);
        ++at_;
    }
    if (at_ < steps_.size() && !marked_[at_] && g_.Logged("drawn", steps_[at_].line)) {
        MV2Object* objective = nullptr;
        MV2HudGetObjective(&objective, nullptr);
        for (uint32_t id : steps_[at_].places)
            marked_[at_] = marked_[at_] || (objective && objective == g_.Find(id));
    }
}

std::string RowStepWatch::Faults(bool ended) const {
    std::ostringstream out;
    const uint32_t now = g_.Clock();
    for (size_t i = 0; i < steps_.size() && i < cameAt_.size(); ++i) {
        const uint32_t line = steps_[i].line;
        if (line == 0) continue;
        const uint32_t since = i == 0 ? cameAt_[0] : cameAt_[i - 1];
        const uint32_t came = cameAt_[i];
        std::vector<uint32_t> at;
        // The first step may have been drawn before the watch began (as the row started).
        if (i == 0)
            for (const RealFrameEvent& e : g_.Log("drawn"))
                if (e.value == intptr_t(line) && e.clock < cameAt_[0]) at.push_back(e.clock);
        for (const Begun& b : begun_)
            if (b.line == line && b.clock >= since) at.push_back(b.clock);
        if (at.empty() || at.front() > came + kRowStepToldWithinMs) {
            if (ended || now > came + kRowStepToldWithinMs)
                out << "step " << i << " (" << line << ") not told when it came at " << came << "\n";
            continue;
        }
        if (!steps_[i].places.empty() && !marked_[i] && (i < doneAt_.size() || ended))
            out << "step " << i << " (" << line << ") told with the marker off its place\n";
        for (size_t k = 1; k < at.size(); ++k) {
            if (at[k] - at[k - 1] < kRowStepTwiceWithinMs)
                out << "step " << i << " (" << line << ") drawn twice at " << at[k - 1] << " and " << at[k] << "\n";
            if (i < doneAt_.size() && at[k] > doneAt_[i])
                out << "step " << i << " (" << line << ") said at " << at[k] << " after it was done at " << doneAt_[i]
                    << "\n";
        }
    }
    return out.str();
}

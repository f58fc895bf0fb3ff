#include "tests/game/missions/frames/row_steps.h"

#include <map>
#include <sstream>

#include "engine/core/matrix.h"
#include "game/creatures/mummy.h"
#include "game/missions/levers.h"
#include "game/missions/mission36.h"
#include "game/missions/missionflow.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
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

const std::map<int32_t, const std::vector<RowStep>*> kRowSteps = {
    {31, &row31::kSteps},
    {36, &row36::kSteps},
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
}

std::string RowStepWatch::Faults(bool ended) const {
    std::ostringstream out;
    const uint32_t now = g_.Clock();
    for (size_t i = 0; i < steps_.size() && i < cameAt_.size(); ++i) {
        const uint32_t line = steps_[i].line;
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

// Row 21: out of the city's console (the briefing first), the craft goes over to the way-point
// the map marks and down past it, near the sea bed, and keeps low until the row says it has gone
// down far enough; then up into the gate the HUD points at. The passage takes it to level 3,
// where the row hands over to row 22.
#include <cmath>

#include "game/frontend/hudmessages.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/player/tools.h"
#include "tests/support/pilots/pilot_rows21.h"

namespace {

constexpr uint32_t kWayPointA = 0x40246, kGate = 0x40264;
constexpr uint32_t kGoneDown = 1115;
// How far below the way-point's height plus 15 the craft keeps.
constexpr float kBelow = 1.3f;

class Row21Pilot : public Pilot {
public:
    void Fly(uint32_t, PilotFrame& next) override {
        if (!round_.Fly(next, 0)) return;
        if (!round_.words.Seen(kGoneDown)) {
            MV2Object* a = pilot::Find(kWayPointA);
            if (!a) return;
            const TvV3d at = pilot::PositionOf(a);
            const TvV3d low{at.x, at.y + 15.0f - kBelow, at.z};
            if (pilot::FlatDistanceTo(low) > 3.0f) {
                // Over there at cruising height, then straight down.
                pilot::FlyTo(next, {low.x, pilot::Position().y, low.z}, 2.5f);
                if (pilot::Position().y > low.y + 4.0f && pilot::FlatDistanceTo(low) < 12.0f) pilot::HoldHeight(next, low.y);
                return;
            }
            pilot::HoldHeight(next, low.y, 0.3f);
            return;
        }
        if (MV2Object* gate = pilot::Find(kGate)) pilot::FlyTo(next, pilot::PositionOf(gate), 0.3f);
    }

private:
    pilot::LevelRound round_;
};

} // namespace

std::unique_ptr<Pilot> MakeRow21Pilot() {
    return std::make_unique<Row21Pilot>();
}

namespace pilot {

void MessageWatch::Note() {
    for (const MV2HudMessage& m : gMV2HudMessages.slots)
        if (m.state == kMV2MessageShowing && !Seen(m.text.id)) {
            seen_[count_ % 8] = m.text.id;
            ++count_;
        }
}

bool MessageWatch::Seen(uint32_t id) const {
    for (uint32_t s : seen_)
        if (s == id && id) return true;
    return false;
}

intptr_t SuckUpStored() {
    constexpr int32_t kSuckUp = 5, kCountItems = 37;
    intptr_t count = 0;
    if (MV2Object* craft = Craft()) MV2SendToolCommand(craft, kSuckUp, kCountItems, 0, &count);
    return count;
}

void SuckUpNearest(PilotFrame& next, Tapper& taps, Helm& helm, const Motion& motion,
                   const std::vector<MV2Object*>& pieces, float approach, bool mayTake) {
    constexpr int32_t kSuckUp = 5;
    if (CurrentTool() != kSuckUp) {
        if (taps.Idle()) taps.Tap(kPilotR);
        return;
    }
    MV2Object* nearest = pieces.front();
    for (MV2Object* p : pieces)
        if (DistanceTo(PositionOf(p)) < DistanceTo(PositionOf(nearest))) nearest = p;
    const TvV3d at = PositionOf(nearest);
    if (FlatDistanceTo(at) > 5.0f) {
        helm.FlyTo(next, {at.x, approach, at.z}, 2.0f);
        return;
    }
    // Mounting over a piece comes at it nose first: one beside or behind the craft (as it lies
    // when the craft came to a stop among several) is turned to first, else the craft would hover
    // beside it for ever.
    if (FlatDistanceTo(at) > 1.0f && std::fabs(BearingTo(at)) > 30.0f) {
        HoldHeight(next, at.y + 2.5f, 0.3f);
        TurnTowards(next, at, 10.0f);
        return;
    }
    motion.MountOver(next, at, FlatDistanceTo(at) > 1.0f ? at.y + 2.5f : at.y + 0.7f);
    if (DistanceTo(at) < 4.0f && mayTake) next.Hold(kPilotE);
}

bool LevelRound::Fly(PilotFrame& next, uint32_t level) {
    taps.Fly(next);
    words.Note();
    if (Mode() == 9) {
        LeaveConsole(taps);
        return false;
    }
    return Mode() == 0 && Craft() && InControl() && MV2GetCurrentLevelId() >> 24 == level;
}

} // namespace pilot

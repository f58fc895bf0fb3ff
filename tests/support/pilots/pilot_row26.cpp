// Row 26: level 4 from the passage's arrival. The craft rams the switches on its way, each from
// three units in front of it along its push: the first switch, the one that shows the door that
// guards the final switch, the one that lifts that door; once the door is up, the final switch.
// The chamber collapses; the craft takes its suck-up in hand and hovers over the gravel with the
// suck-up on until the store holds some. Then home: over the level to the gate to level 3, over
// level 3 to the gate to level 0, and into the city, where row 27 takes over.
#include "tests/support/pilots/pilot_row26.h"

#include <iterator>

#include "engine/core/matrix.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/player/tools.h"
#include "tests/support/pilots/pilot_ram.h"
#include "tests/support/pilots/pilot_rows21.h"

namespace {

constexpr uint32_t kSwitches[] = {0x4010002, 0x4010023, 0x401000A, 0x401002A};
constexpr uint32_t kGuardDoor = 0x4010006, kFinalSwitch = 0x401002A;
constexpr uint32_t kGateToThree = 0x4000030, kGateToZero = 0x300000E;
constexpr int32_t kGravel = 343, kChamberPiece = 342;
// The height the craft crosses a level at, clear of what stands on its seabed.
constexpr float kCrossing = 14.0f;

class Row26Pilot : public Pilot {
public:
    // `take`: what the craft sucks up, gravel (the row's win) or something else, taken away from
    // the gravel (a store without gravel, the row's loss).
    explicit Row26Pilot(int32_t take) : take_(take), avoid_(take == kGravel ? kChamberPiece : kGravel) {}

    void Fly(uint32_t, PilotFrame& next) override {
        const uint32_t level = MV2GetCurrentLevelId() >> 24;
        Steer(next, level);
        motion_.Note();
    }

private:
    void Steer(PilotFrame& next, uint32_t level) {
        if (!round_.Fly(next, level)) return;
        if (level == 0) {
            city_.IntoTheCity(next);
            return;
        }
        if (level == 3) {
            Cross(next, kGateToZero);
            return;
        }
        if (level != 4) return;
        if (sw_ < std::size(kSwitches)) {
            Ram(next);
            return;
        }
        if (pilot::SuckUpStored() > 0) {
            Cross(next, kGateToThree);
            return;
        }
        TakeIn(next);
    }

    // Rams the current switch; the final one waits behind its door until the door is up.
    void Ram(PilotFrame& next) {
        if (kSwitches[sw_] == kFinalSwitch && pilot::WaitForDoor(next, ram_, kGuardDoor, kFinalSwitch)) return;
        if (ram_.Fly(next, kSwitches[sw_], kCrossing, helm_)) ++sw_;
    }

    // The suck-up in hand; over the nearest of what it takes, a little above it, with the suck-up
    // on (not near what it leaves: the chamber's broken pieces, which the row does not want, or
    // the gravel when it takes something else).
    void TakeIn(PilotFrame& next) {
        const std::vector<MV2Object*> pieces = pilot::OfType(take_);
        if (pieces.empty()) {
            next.ms = 133;
            return;
        }
        pilot::SuckUpNearest(next, round_.taps, helm_, motion_, pieces, kCrossing - 6.0f, !Near(avoid_, 3.0f));
    }

    // Whether something of `type` lies within `reach` of the craft (the suck-up would take it too).
    static bool Near(int32_t type, float reach) {
        for (MV2Object* o : pilot::OfType(type))
            if (pilot::DistanceTo(pilot::PositionOf(o)) < reach) return true;
        return false;
    }

    void Cross(PilotFrame& next, uint32_t gateId) { pilot::CrossInto(next, helm_, gateId, kCrossing); }

    int32_t take_, avoid_;
    pilot::LevelRound round_;
    pilot::Helm helm_;
    pilot::Helm city_;
    pilot::Motion motion_;
    pilot::SwitchRam ram_;
    size_t sw_ = 0;
};

} // namespace

std::unique_ptr<Pilot> MakeRow26Pilot() {
    return std::make_unique<Row26Pilot>(kGravel);
}

std::unique_ptr<Pilot> MakeRow26TakingPilot(int32_t type) {
    return std::make_unique<Row26Pilot>(type);
}

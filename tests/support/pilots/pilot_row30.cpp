// Row 30: level 5 from the arrival. The craft rams the three lock switches along the south, each
// from in front of it along its push; once all three are in, the final gate in the east lifts,
// and the craft rams the final switch behind it. Then over the level into the gate to level 7,
// where row 31 takes over.
#include "tests/support/pilots/pilot_row30.h"

#include <iterator>

#include "game/objects/objects.h"
#include "tests/support/pilots/pilot_ram.h"
#include "tests/support/pilots/pilot_row32.h"
#include "tests/support/pilots/pilot_rows21.h"

namespace {

constexpr uint32_t kSwitches[] = {0x05000031, 0x05000032, 0x05000033, 0x05000034};
constexpr uint32_t kFinalGate = 0x05000036, kFinalSwitch = 0x05000034, kGateToSeven = 0x50000C0;
// The height the craft crosses the level at, clear of what stands on its seabed.
constexpr float kCrossing = 14.0f;

class Row30Pilot : public Pilot {
public:
    void Fly(uint32_t, PilotFrame& next) override {
        // A craft that came through the gate from level 2 may stand on its wheels.
        if (!round_.Fly(next, 5) || !pilot::FoldWheels(round_.taps)) return;
        if (sw_ == std::size(kSwitches)) {
            pilot::CrossInto(next, helm_, kGateToSeven, kCrossing);
            return;
        }
        // The final switch waits behind its gate until the gate is up.
        if (kSwitches[sw_] == kFinalSwitch &&
            pilot::WaitForDoor(next, ram_, kFinalGate, kFinalSwitch))
            return;
        if (ram_.Fly(next, kSwitches[sw_], kCrossing, helm_)) ++sw_;
    }

private:
    pilot::LevelRound round_;
    pilot::Helm helm_;
    pilot::SwitchRam ram_;
    size_t sw_ = 0;
};

} // namespace

std::unique_ptr<Pilot> MakeRow30Pilot() {
    return std::make_unique<Row30Pilot>();
}

// Row 37: out of the city's console (the briefing first), the craft dives as the row tells it to,
// down by the gate to level 3 that the HUD points at, and waits there, low and facing the gate,
// until the row says the spores are after it; then into the gate. On level 3 it goes east along
// the level, past the firefly that waits ahead of the arrival, to the gate at the far end on to
// level 6, where row 38 takes over.
#include "tests/support/pilots/pilot_row37.h"

#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "tests/support/pilots/pilot_ram.h"
#include "tests/support/pilots/pilot_rows21.h"

namespace {

constexpr uint32_t kGateToThree = 0x40264, kGateToSix = 0x3000002;
constexpr uint32_t kChased = 1348;
constexpr int32_t kLargeSpore = 353, kSmallSpore = 354;
// Where the craft waits on level 0: this far in front of the gate and this far below it (under
// the height the row counts as a dive).
constexpr float kWaitOff = 8.0f, kWaitBelow = 4.0f;
// The height the craft crosses level 3 at.
constexpr float kCrossing = 9.0f;

class Row37Pilot : public Pilot {
public:
    void Fly(uint32_t, PilotFrame& next) override {
        const uint32_t level = MV2GetCurrentLevelId() >> 24;
        if (level == 3) {
            if (round_.Fly(next, 3)) pilot::CrossInto(next, helm_, kGateToSix, kCrossing);
            return;
        }
        if (!round_.Fly(next, 0)) return;
        MV2Object* gate = pilot::Find(kGateToThree);
        if (!gate) return;
        const TvV3d g = pilot::PositionOf(gate);
        chased_ = chased_ || round_.words.Seen(kChased) || !pilot::LiveOfType(kLargeSpore).empty() ||
                  !pilot::LiveOfType(kSmallSpore).empty();
        if (chased_) {
            pilot::CrossInto(next, helm_, kGateToThree, g.y);
            return;
        }
        const TvV3d wait{g.x - kWaitOff, g.y - kWaitBelow, g.z + kWaitOff};
        // There, facing the gate: the spores come from it.
        if (!helm_.FlyTo(next, wait, 1.5f)) return;
        pilot::HoldHeight(next, wait.y, 0.5f);
        helm_.Turn(next, g, 10.0f);
    }

private:
    pilot::LevelRound round_;
    pilot::Helm helm_;
    bool chased_ = false;
};

} // namespace

std::unique_ptr<Pilot> MakeRow37Pilot() {
    return std::make_unique<Row37Pilot>();
}

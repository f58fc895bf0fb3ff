// Ramming a push switch as a person does: over the level to the line in front of it, down to
// its height, turned along its push, and thrust until it has gone in; then backed off. And the
// way into a gate: over the level, then down into it.
#pragma once

#include <cstdint>

#include "engine/core/vector.h"
#include "tests/support/pilots/campaign_pilot.h"

namespace pilot {

class SwitchRam {
public:
    // With `slideOntoLine`, a craft off the push's line while it thrusts slides back onto it.
    explicit SwitchRam(bool slideOntoLine = false) : slide_(slideOntoLine) {}
    // Rams the switch `id` from `crossing` height, steering with `helm`; true once it has been
    // pressed in and the craft has backed off from it. A new switch starts afresh.
    bool Fly(PilotFrame& next, uint32_t id, float crossing, Helm& helm);
    // True while the craft has not lined up in front of the switch yet (it may still wait).
    bool LiningUp() const { return stage_ == 0; }

private:
    struct Rest {
        TvV3d pos{0, 0, 0}, push{0, 0, 1};
        bool noted = false;
    };
    uint32_t id_ = 0;
    Rest rest_;
    uint32_t backing_ = 0;
    int32_t stage_ = 0;
    bool slide_;
};

// Before the craft lines up at the switch `sw` behind the door `door`, it waits (long frames)
// while the door has not lifted 4 units above the switch: true while it waits.
bool WaitForDoor(PilotFrame& next, const SwitchRam& ram, uint32_t door, uint32_t sw);

// Over the level at `crossing` height to above the object `id` (a gate), then down into it.
void CrossInto(PilotFrame& next, Helm& helm, uint32_t id, float crossing);

// The nearest live object of `type` within `within` of the craft, or null.
MV2Object* NearestLive(int32_t type, float within);

// Flies that chase the craft (type 77) sting it as they touch: while one is within `within` the
// craft fights the nearest. True while it does (the keys are held for that).
bool ShootChasers(PilotFrame& next, float within);

} // namespace pilot

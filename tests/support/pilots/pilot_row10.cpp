// Row 10: the rescue. From the console the pilot watches the briefing and leaves; after the
// opening flight the city lets the craft go at its door. Two of the three stranded craft lie
// pinned under wreckage: the pilot shoots the wreckage off each, the highest piece first, and
// the freed craft makes its own way home. The third cannot move; the pilot stays by it (a craft
// left alone too long fails the rescue) until the HUD's panel shows every craft decided and the
// row's success has shown.
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "engine/core/matrix.h"
#include "game/creatures/repairdrone.h"
#include "game/objects/objects.h"
#include "tests/support/pilots/campaign_pilot.h"
#include "tests/support/pilots/pilot_moves_rows10.h"

namespace {

// The panel's entries (0..2) and the states they show: 1 waiting, 2 freed.
constexpr int32_t kWaiting = 1;
constexpr uint32_t kTarget[3] = {0x60000, 0x60001, 0x60002};
// The wreckage that pins targets 0 and 2.
constexpr uint32_t kWreckage[3][2] = {{0x60010, 0x60007}, {0, 0}, {0x60009, 0x6000C}};
// How far off target 1 the craft waits: well within the distance at which it counts as near.
constexpr float kBeside = 6.0f;
// How far from the wreckage the craft shoots it.
constexpr float kStandOff = 5.0f;

int32_t Shown(int32_t i) {
    return gMV2RepairDronePanel.shown ? gMV2RepairDronePanel.entries[i].status : 0;
}

// The highest live piece of wreckage on target `i`, or null.
MV2Object* TopWreckage(int32_t i) {
    MV2Object* top = nullptr;
    for (uint32_t id : kWreckage[i]) {
        MV2Object* rock = id ? pilot::Find(id) : nullptr;
        if (!rock || rock->energy < 0.0f || !rock->matrix) continue;
        if (!top || rock->matrix->pos.y > top->matrix->pos.y) top = rock;
    }
    return top;
}

class Row10Pilot : public Pilot {
public:
    void Fly(uint32_t, PilotFrame& next) override {
        if (pilot::TapOutOfConsole(taps_, next)) return;
        if (pilot::Mode() != 0 || !pilot::InControl()) return;
        // Target 0, then target 2, while they wait under their wreckage.
        for (int32_t i : {0, 2}) {
            if (Shown(i) != kWaiting) continue;
            if (MV2Object* rock = TopWreckage(i)) {
                Shoot(next, rock);
                return;
            }
        }
        // Then by target 1 until everything is decided.
        MV2Object* waiting = pilot::Find(kTarget[1]);
        if (!waiting || !waiting->matrix) {
            next.ms = 133;
            return;
        }
        const TvV3d at = pilot::PositionOf(waiting);
        const TvV3d beside{at.x, at.y + 3.0f, at.z + kBeside};
        if (pilot::DistanceTo(beside) > 2.0f && !parked_) {
            pilot::FlyTo(next, beside, 1.5f);
            return;
        }
        parked_ = pilot::DistanceTo(beside) < 8.0f;
        next.ms = 133;
    }

private:
    // From the city's side of the wreckage, some units off at its height, nose on it; fires
    // while the nose is on it.
    void Shoot(PilotFrame& next, const MV2Object* rock) {
        const TvV3d q = pilot::PositionOf(rock);
        const TvV3d stand{q.x, q.y, q.z + kStandOff};
        if (pilot::FlatDistanceTo(stand) > 2.5f && pilot::FlatDistanceTo(q) > kStandOff + 1.5f) {
            pilot::FlyTo(next, stand, 2.0f);
            return;
        }
        const float distance = pilot::DistanceTo(q);
        const float rise = std::clamp((q.y - pilot::Position().y) / std::max(distance, 0.1f), -0.7f, 0.7f);
        pilot::TurnTowards(next, q, 3.0f);
        pitch_.Toward(next, rise);
        pilot::HoldHeight(next, q.y, 0.5f);
        // The wreckage is some units off and a unit or so across: the nose need only be near it.
        if (std::fabs(pilot::BearingTo(q)) < 7.0f && std::fabs(pilot::Facing().y - rise) < 0.1f) next.Hold(kPilotSpace);
    }

    pilot::NosePitch pitch_;
    pilot::Tapper taps_;
    bool parked_ = false;
};

} // namespace

std::unique_ptr<Pilot> MakeRow10Pilot() {
    return std::make_unique<Row10Pilot>();
}

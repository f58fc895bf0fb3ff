// Row 9: raiders gather at the defended object, four at a time and fifteen in all. The craft
// goes to the defence, turns on the nearest raider, closes in and fires while its nose is on it,
// raider after raider; once the last is down it flies back into the city, and the campaign goes
// on with row 10.
#include <algorithm>
#include <cmath>

#include "engine/core/matrix.h"
#include "game/missions/missionflow.h"
#include "game/objects/objects.h"
#include "tests/support/pilots/pilot_rows18.h"

namespace {

constexpr uint32_t kDefended = 0x40069;
// The raiders' craft; the level's own pirate of the type (it has a world id) is not one of them.
constexpr int32_t kRaiderType = 56;
// The distance the craft keeps from the raider it fights, and how far off its nose a raider may
// lie for a shot to go in.
constexpr float kFightRange = 7.0f, kOnTarget = 2.5f;

class Row9Pilot : public Pilot {
public:
    void Fly(uint32_t, PilotFrame& next) override {
        if (!round_.Fly(next)) return;
        // One raider at a time, until it is down.
        MV2Object* raider = MV2GetObjectRef(&target_);
        if (!raider || raider->energy < 0.0f) {
            raider = pilot::NearestMade(kRaiderType);
            if (raider) MV2SetObjectRef(&target_, raider);
            else MV2ClearObjectRef(&target_);
        }
        if (!raider) {
            // None out yet: to the defended object, and wait there.
            if (MV2Object* defended = pilot::Find(kDefended)) {
                const TvV3d at = pilot::PositionOf(defended);
                if (pilot::FlatDistanceTo(at) > 12.0f) pilot::FlyTo(next, at, 12.0f);
            }
            return;
        }
        // Nose on it (turned and pitched), at its height, kept some units off; fire while on it.
        const TvV3d q = pilot::PositionOf(raider), p = pilot::Position();
        const float distance = pilot::DistanceTo(q), bearing = pilot::BearingTo(q), flat = pilot::FlatDistanceTo(q);
        const float rise = std::clamp((q.y - p.y) / std::max(distance, 0.1f), -0.7f, 0.7f);
        const bool facing = pilot::TurnTowards(next, q, kOnTarget);
        pitch_.Toward(next, rise);
        pilot::HoldHeight(next, q.y, 1.0f);
        if (std::fabs(bearing) < 20.0f && flat > kFightRange) next.Hold(kPilotW);
        if (std::fabs(bearing) < 12.0f && flat < kFightRange * 0.5f) next.Hold(kPilotS);
        if (facing && std::fabs(pilot::Facing().y - rise) < 0.12f && distance < 30.0f) next.Hold(kPilotSpace);
    }

private:
    pilot::RowRound round_;
    MV2ObjectRef target_{};
    pilot::NosePitch pitch_;
};

} // namespace

std::unique_ptr<Pilot> MakeRow9Pilot() {
    return std::make_unique<Row9Pilot>();
}

// Row 29 on level 2, both visits. The first: once the arrival's flights are over, the craft rams
// the right three of the eight switches in the middle of the level (the second, third and fifth
// from the west), each from in front of it along its push, keeping over the mines; the door in
// the mouth of the gate to level 5 lifts, and the craft flies down into the gate. The return: the
// ship waits at its berth; the craft waits for the pirates the ship's approach brings, shoots
// them one by one by aim while the ship holds, and then flies to the ship, which takes it home.
#include "tests/support/pilots/pilot_row29.h"

#include <cmath>
#include <iterator>

#include "engine/core/matrix.h"
#include "game/objects/objects.h"
#include "game/objects/water.h"
#include "tests/support/pilots/pilot_ram.h"
#include "tests/support/pilots/pilot_row32.h"
#include "tests/support/pilots/pilot_rows21.h"
#include "tools/sampledata/sampledata.h"

namespace {

// The switch that lets the green beam line's crystal go (the other two lines light as the row
// begins), then the right three of the middle row.
constexpr uint32_t kRightSwitches[] = {0x2010011, 0x2010017, 0x2010018, 0x201001A};
constexpr uint32_t kGateDoor = 0x2010027, kGateToFive = 0x20000C0;
constexpr uint32_t kShip = 0x20D000F;
constexpr uint32_t kControlsBack = 1366;
// The height the craft crosses the level at, over the mines.
constexpr float kCrossing = 14.0f;
// The ship's energy below which the craft leaves the pirates and takes the ship home.
constexpr float kShipLow = 0.5f;
// How near the ship the craft comes while it fights (the ship takes it home within 8).
constexpr float kClearOfShip = 12.0f;
// How far under the surface the craft fights (as every pilot's attack does), and how much further
// it dives away from a pirate above that.
constexpr float kUnderSurface = 3.0f, kDiveUnder = 6.0f;
// Frames the craft waits for the pirates before it goes to the ship all the same.
constexpr uint32_t kPirateWait = 900;

class Row29Pilot : public Pilot {
public:
    void Fly(uint32_t, PilotFrame& next) override {
        if (!round_.Fly(next, 2) || !pilot::FoldWheels(round_.taps)) return;
        if (MV2Object* ship = pilot::Find(kShip)) {
            ReturnVisit(next, ship);
            return;
        }
        if (sw_ < std::size(kRightSwitches)) {
            if (ram_.Fly(next, kRightSwitches[sw_], kCrossing, helm_)) ++sw_;
            return;
        }
        // The door stands in the gate's mouth: the craft waits over the gate until it is up.
        MV2Object* door = pilot::Find(kGateDoor);
        MV2Object* gate = pilot::Find(kGateToFive);
        if (!gate) return;
        const TvV3d g = pilot::PositionOf(gate);
        if (door && pilot::PositionOf(door).y < g.y + 4.0f) {
            helm_.FlyTo(next, {g.x - 6.0f, kCrossing, g.z - 6.0f}, 2.0f);
            return;
        }
        pilot::CrossInto(next, helm_, kGateToFive, kCrossing);
    }

private:
    void ReturnVisit(PilotFrame& next, MV2Object* ship) {
        if (!startEnergy_) startEnergy_ = ship->energy;
        ++waited_;
        const std::vector<MV2Object*> pirates = pilot::LiveOfType(int32_t(kSamplePirateType));
        seenPirates_ = seenPirates_ || !pirates.empty();
        const bool shipHolds = ship->energy > kShipLow * startEnergy_;
        if (!pirates.empty() && shipHolds && round_.words.Seen(kControlsBack)) {
            const MV2Object* nearest = nullptr;
            for (const MV2Object* p : pirates)
                if (!nearest || pilot::DistanceTo(pilot::PositionOf(p)) < pilot::DistanceTo(pilot::PositionOf(nearest)))
                    nearest = p;
            // The ship takes the craft home once it comes near: the fight keeps clear of it, and
            // a pirate away beyond the ship is reached round it, on the pirate's side.
            const TvV3d at = pilot::PositionOf(ship), p = pilot::Position();
            TvV3d away{p.x - at.x, 0.0f, p.z - at.z};
            const float d = std::sqrt(away.x * away.x + away.z * away.z);
            if (d < kClearOfShip && d > 0.0f) {
                away = TvV3dScale(away, 1.0f / d);
                const TvV3d to = TvV3dSub(pilot::PositionOf(nearest), at);
                TvV3d out = away;
                if (std::sqrt(to.x * to.x + to.z * to.z) > kClearOfShip && to.x * away.x + to.z * away.z < 0.0f) {
                    TvV3d round{-away.z, 0.0f, away.x};
                    if (round.x * to.x + round.z * to.z < 0.0f) round = TvV3dScale(round, -1.0f);
                    out = TvV3dScale(TvV3dAdd(TvV3dScale(away, 0.5f), round), 1.0f / std::sqrt(1.25f));
                }
                out = TvV3dScale(out, kClearOfShip + 5.0f);
                helm_.FlyTo(next, {at.x + out.x, p.y, at.z + out.z}, 1.0f);
                return;
            }
            // A pirate that keeps higher than the craft goes (it stays some units under the
            // surface, where it still turns and drives) circles there out of its sights: the craft
            // dives away under it, and the pirate follows it down into reach.
            const TvV3d pirate = pilot::PositionOf(nearest);
            if (pirate.y > MV2GetWaterHeight(&p) - kUnderSurface + 1.0f) {
                pilot::TurnTowards(next, pirate, 4.0f);
                pilot::HoldHeight(next, MV2GetWaterHeight(&p) - kUnderSurface - kDiveUnder, 0.5f);
                return;
            }
            pilot::Attack(next, nearest);
            return;
        }
        if (!seenPirates_ && waited_ < kPirateWait) {
            next.ms = 133;
            return;
        }
        // Over the ship: its hull and boom keep a craft coming in low from the side too far off.
        const TvV3d at = pilot::PositionOf(ship);
        helm_.FlyTo(next, {at.x, at.y + 5.0f, at.z}, 2.0f);
    }

    pilot::LevelRound round_;
    pilot::Helm helm_;
    pilot::SwitchRam ram_{true};
    size_t sw_ = 0;
    float startEnergy_ = 0.0f;
    uint32_t waited_ = 0;
    bool seenPirates_ = false;
};

} // namespace

std::unique_ptr<Pilot> MakeRow29Pilot() {
    return std::make_unique<Row29Pilot>();
}

// Row 35: while the opening plays the pilot watches. Then it flies the craft the row hands it:
// first the craft in front of the city, which carries no gun, and goes at the drone nearest the
// ship so that the drones come after it and not the ship while the city craft shoots them; once
// the ship is home, the player's own new craft, whose gun brings the final wave down. Once the
// success banner shows, home into the city by the door the HUD points to (the new craft is a
// fast one), where row 36 takes over.
#include "tests/support/pilots/pilot_row35.h"

#include "engine/core/matrix.h"
#include "game/objects/objects.h"
#include "tests/support/pilots/pilot_rows18.h"

namespace {

constexpr int32_t kShipType = 4, kDroneType = 330;

class Row35Pilot : public Pilot {
public:
    Row35Pilot() { round_.byShownDoor = true; }

    void Fly(uint32_t, PilotFrame& next) override {
        if (!round_.Fly(next)) return;
        if (!pilot::InControl()) return;
        const std::vector<MV2Object*> ships = pilot::LiveOfType(kShipType);
        MV2Object* drone = Nearest(ships.empty() ? pilot::Position() : pilot::PositionOf(ships[0]));
        if (drone)
            pilot::Attack(next, drone);
        else
            next.ms = 133;
    }

private:
    // The live drone nearest `to`, or null.
    static MV2Object* Nearest(TvV3d to) {
        MV2Object* best = nullptr;
        float bestDistance = 0.0f;
        for (MV2Object* drone : pilot::LiveOfType(kDroneType)) {
            const TvV3d d = TvV3dSub(pilot::PositionOf(drone), to);
            const float distance = TvV3dLength(&d);
            if (!best || distance < bestDistance) best = drone, bestDistance = distance;
        }
        return best;
    }

    pilot::RowRound round_;
};

} // namespace

std::unique_ptr<Pilot> MakeRow35Pilot() {
    return std::make_unique<Row35Pilot>();
}

// Row 11: the way to level 1. The radio sends the player into the city: once the HUD points at
// the city's doors the pilot flies in, leaves the console again (the city has fitted the craft),
// and then follows the HUD's objective, the beacon, which stands in the gate to level 1: the
// passage takes the craft to level 1, where row 12 begins.
#include "engine/core/matrix.h"
#include "game/objects/objects.h"
#include "tests/support/pilots/campaign_pilot.h"
#include "tests/support/pilots/pilot_moves_rows10.h"

namespace {

class Row11Pilot : public Pilot {
public:
    void Fly(uint32_t, PilotFrame& next) override {
        homeCalled_ = homeCalled_ || pilot::PointedHome();
        if (pilot::TapOutOfConsole(taps_, next)) {
            // In the city: the visit the radio asked for, once it has asked.
            visited_ = visited_ || homeCalled_;
            return;
        }
        if (pilot::Mode() != 0 || !pilot::InControl()) return;
        if (!visited_) {
            city_.Fly(next);
            return;
        }
        // The beacon, as the HUD points at it; the craft goes on to where it was last pointed
        // (the marker goes as the craft comes near).
        if (MV2Object* beacon = pilot::Objective(); beacon && !pilot::PointedHome()) {
            goal_ = pilot::PositionOf(beacon);
            known_ = true;
        }
        if (!known_) {
            next.ms = 133;
            return;
        }
        helm_.FlyTo(next, goal_, 0.5f);
    }

private:
    pilot::Tapper taps_;
    pilot::CityEntry city_;
    pilot::Helm helm_;
    bool homeCalled_ = false, visited_ = false, known_ = false;
    TvV3d goal_{0, 0, 0};
};

} // namespace

std::unique_ptr<Pilot> MakeRow11Pilot() {
    return std::make_unique<Row11Pilot>();
}

// Row 14: the drone (a plant the row wants brought in) is taken with the magnet and towed to the
// city's drone station, whose claws take it in; then the cargo is taken from where the row put it
// and towed back to its first place, where it is let go and settles. With both done the row is
// won, and the craft flies back into the city, where the next row begins.
#include <cmath>

#include "game/objects/objects.h"
#include "tests/support/pilots/campaign_pilot.h"
#include "tests/support/pilots/pilot_moves_rows14.h"

namespace {

constexpr uint32_t kCargo = 0x40281, kCityStation = 0xF10000;
constexpr int32_t kDroneType = 351, kReceiverType = 42, kMagnet = 0;
// The cargo's first place, where the row makes the receiver (an object nobody sees).
constexpr TvV3d kFirstPlace{62.0f, 3.0f, 46.0f};

class Row14Pilot : public Pilot {
public:
    void Fly(uint32_t, PilotFrame& next) override {
        ++since_;
        if (!pilot::Craft() || pilot::Mode() != 0) {
            if (pilot::Mode() == 9) pilot::LeaveConsole(consoleFrames_++, next);
            motion_.Note();
            return;
        }
        consoleFrames_ = 0;
        if (!pilot::InControl()) {
            motion_.Note();
            return;
        }
        won_ = won_ || pilot::Banner() == 76;
        if (won_) phase_ = Phase::Home;
        switch (phase_) {
        case Phase::Magnet:
            if (pilot::CurrentTool() == kMagnet) Go(Phase::Drone);
            else if (since_ % 12 < 3) next.Hold(kPilotR);
            break;
        case Phase::Drone: Drone(next); break;
        case Phase::DroneIn:
            // Let go over the station: its claws close on the drone and take it in.
            if (!MV2GetObjectRef(&drone_)) Go(Phase::Cargo);
            else if (since_ > 600) Go(Phase::Drone);
            else next.ms = 133;
            break;
        case Phase::Cargo: Cargo(next); break;
        case Phase::Home: city_.Fly(next); break;
        }
        motion_.Note();
    }

private:
    enum class Phase { Magnet, Drone, DroneIn, Cargo, Home };
    void Go(Phase p) {
        phase_ = p;
        since_ = 0;
        delivery_.Reset();
    }

    // The nearest drone, kept once chosen.
    void Drone(PilotFrame& next) {
        MV2Object* drone = MV2GetObjectRef(&drone_);
        if (!drone) {
            float best = 0.0f;
            for (MV2Object* o : pilot::OfType(kDroneType))
                if (!drone || pilot::DistanceTo(pilot::PositionOf(o)) < best)
                    drone = o, best = pilot::DistanceTo(pilot::PositionOf(o));
            if (!drone) {
                next.ms = 133; // one grows again where the last was
                return;
            }
            MV2SetObjectRef(&drone_, drone);
        }
        MV2Object* station = pilot::Find(kCityStation);
        if (!station) return;
        // In towards the station behind the doors along a lane between two doors' ways in.
        const TvV3d s = pilot::PositionOf(station);
        delivery_.Fly(next, motion_, drone, s, 3.0f, {s.x + 0.7f, s.y + 3.0f, s.z - 22.0f});
        if (delivery_.Done()) Go(Phase::DroneIn);
    }

    void Cargo(PilotFrame& next) {
        MV2Object* cargo = pilot::Find(kCargo);
        if (!cargo) return;
        TvV3d place = kFirstPlace;
        for (MV2Object* o : pilot::OfType(kReceiverType))
            if (std::hypot(pilot::PositionOf(o).x - place.x, pilot::PositionOf(o).z - place.z) < 1.0f)
                place = pilot::PositionOf(o);
        delivery_.Fly(next, motion_, cargo, place, 3.0f);
        // Let go, it settles; not taken (it lies off the place): again.
        if (delivery_.Done()) {
            if (++waited_ > 300) waited_ = 0, delivery_.Reset();
            next.ms = 133;
        }
    }

    Phase phase_ = Phase::Magnet;
    uint32_t since_ = 0, consoleFrames_ = 0, waited_ = 0;
    bool won_ = false;
    MV2ObjectRef drone_{};
    pilot::Motion motion_;
    pilot::MagnetDelivery delivery_;
    pilot::CityEntry city_;
};

} // namespace

std::unique_ptr<Pilot> MakeRow14Pilot() {
    return std::make_unique<Row14Pilot>();
}

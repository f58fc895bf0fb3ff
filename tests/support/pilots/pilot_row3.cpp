// Row 3's pilot: the cargo escort as a person plays it from wherever row 2 left the craft. The
// craft lacks the magnet until the city's console fits it, so the pilot first flies into the
// city and straight out again; then it picks the magnet, waits by the cargo the sick drone lets
// fall, takes it with the magnet as soon as the magnet's sight shows it, tows it to the city's
// drone station and lets it go over the station's claws. Once the row's success has shown and
// the HUD points home, it flies into the city, where the next row starts.
#include "tests/support/pilots/campaign_pilot.h"
#include "tests/support/pilots/pilot_moves_rows14.h"

#include <algorithm>
#include <cmath>

#include "engine/core/vector.h"
#include "game/objects/objects.h"

namespace {

constexpr int32_t kCargoType = 45, kMagnet = 0;
constexpr uint32_t kCityStation = 0xF10000;

TvV3d Flat(TvV3d v) {
    v.y = 0.0f;
    const float n = std::hypot(v.x, v.z);
    return n > 0.0f ? TvV3d{v.x / n, 0.0f, v.z / n} : TvV3d{0.0f, 0.0f, 0.0f};
}

class Row3Pilot final : public Pilot {
public:
    void Fly(uint32_t frame, PilotFrame& next) override;

private:
    enum class Phase { Settle, Console, Outfit, PickMagnet, Approach, Tow, Release, Home };
    void Go(Phase p) {
        phase_ = p;
        since_ = 0;
        step_ = 0;
    }
    bool Approach(PilotFrame& next, MV2Object* cargo);
    bool Tow(PilotFrame& next, MV2Object* cargo, MV2Object* station);
    bool StandOff(PilotFrame& next, MV2Object* cargo);

    Phase phase_ = Phase::Settle;
    uint32_t since_ = 0;
    int32_t step_ = 0;
    pilot::Motion motion_;
    uint32_t door_ = 0;
    uint32_t outFor_ = 0;
    uint32_t tries_ = 0;
    float releasedAt_ = 0.0f;
    uint32_t lastBannerEnd_ = 0;
    bool begun_ = false;
    bool told_ = false;     // the row's outcome has shown
    bool homeward_ = false; // the HUD has pointed home
};

// Brings the cargo's middle to a point a little ahead of the magnet's mount and stops there; true
// once the craft rests there.
bool Row3Pilot::Approach(PilotFrame& next, MV2Object* cargo) {
    return pilot::ApproachForMagnet(next, motion_, cargo);
}

// Flies to a point some way off the cargo on another side than the last approach came from (the
// first away from the station, whose lift raises a craft over it); true once there.
bool Row3Pilot::StandOff(PilotFrame& next, MV2Object* cargo) {
    const TvV3d c = pilot::PositionOf(cargo);
    const TvV3d s = pilot::PositionOf(pilot::Find(kCityStation));
    TvV3d away = Flat(TvV3dSub(c, s));
    if (away.x == 0.0f && away.z == 0.0f) away = {1.0f, 0.0f, 0.0f};
    for (uint32_t i = 1; i < tries_; ++i)
        away = {-away.z, 0.0f, away.x};
    const TvV3d point = TvV3dAdd(c, TvV3dScale(away, 4.0f));
    if (pilot::FlatDistanceTo(point) < 1.0f || since_ > 300) return true;
    pilot::HoldHeight(next, c.y + 1.0f, 0.3f);
    const float bearing = pilot::BearingTo(point);
    if (motion_.Turn(next, bearing, 4.0f) || std::fabs(bearing) < 20.0f) next.Hold(kPilotW);
    return false;
}

// Tows the cargo towards the station: first to a point out from the city's front, then in along
// a lane between two doors' approaches (their dock points lie 3 units in behind the doors) until
// the magnet's mount, under which the cargo hangs, is over the station. True once the craft
// rests there with the cargo hanging over the station.
bool Row3Pilot::Tow(PilotFrame& next, MV2Object* cargo, MV2Object* station) {
    const TvV3d s = pilot::PositionOf(station), c = pilot::PositionOf(cargo);
    const float height = s.y + 3.0f;
    const TvV3d lane{s.x + 0.7f, height, s.z - 22.0f};
    if (step_ == 0 && pilot::FlatDistanceTo(lane) < 1.5f) step_ = 1;
    if (step_ == 0) {
        pilot::HoldHeight(next, height, 0.3f);
        const float bearing = pilot::BearingTo(lane);
        if (motion_.Turn(next, bearing, 3.0f) || std::fabs(bearing) < 15.0f) next.Hold(kPilotW);
        return false;
    }
    return motion_.MountOver(next, s, height) && std::hypot(c.x - s.x, c.z - s.z) < 1.0f;
}

void Row3Pilot::Fly(uint32_t, PilotFrame& next) {
    ++since_;
    const int32_t mode = pilot::Mode();
    MV2Object* cargo = pilot::FirstOfType(kCargoType);
    // The banner the last row's success left may still show as this row begins: the row's own
    // outcome is the next banner.
    if (!begun_) lastBannerEnd_ = pilot::BannerEnd(), begun_ = true;
    told_ = told_ || (pilot::Banner() != 0 && pilot::BannerEnd() != lastBannerEnd_);
    // Won or lost, the row ends by pointing the HUD at the nearest city door: home.
    if (phase_ != Phase::Home && told_ && pilot::PointedHome()) Go(Phase::Home);
    switch (phase_) {
    case Phase::Settle:
        // The craft answers its controls a moment after the row begins.
        if (mode == 9)
            Go(Phase::Console);
        else if (mode == 0 && since_ > 30)
            Go(pilot::HasTool(kMagnet) ? Phase::PickMagnet : Phase::Outfit);
        break;
    case Phase::Console:
        if (mode == 0) {
            Go(Phase::Settle);
            break;
        }
        if (mode == 9) pilot::LeaveConsole(next, since_);
        break;
    case Phase::Outfit:
        if (mode == 9) {
            door_ = 0;
            Go(Phase::Console);
            break;
        }
        pilot::EnterCity(next, motion_, door_);
        break;
    case Phase::PickMagnet:
        if (pilot::CurrentTool() == kMagnet) {
            Go(Phase::Approach);
            break;
        }
        if (since_ % 12 < 3) next.Hold(kPilotR);
        break;
    case Phase::Approach:
        if (pilot::MagnetHeld() && pilot::MagnetHeld() == cargo) {
            Go(Phase::Tow);
            break;
        }
        if (!cargo) {
            next.ms = 133; // the drone has yet to bring it
            break;
        }
        if (pilot::MagnetOut()) {
            // The head is out: it takes the cargo, or, having missed it, is called back.
            if (++outFor_ > 45 && outFor_ < 49) next.Hold(kPilotE);
            break;
        }
        outFor_ = 0;
        if (step_ == 1) {
            // Stood off: the cargo approached afresh from another side.
            if (StandOff(next, cargo)) step_ = 0, since_ = 0;
            break;
        }
        if (Approach(next, cargo) && pilot::MagnetSighted()) {
            next = PilotFrame{};
            next.Hold(kPilotE);
        } else if (since_ > 450) {
            step_ = 1, since_ = 0, ++tries_;
        }
        break;
    case Phase::Tow: {
        MV2Object* station = pilot::Find(kCityStation);
        if (!cargo || pilot::MagnetHeld() != cargo) {
            Go(Phase::Approach);
            break;
        }
        if (station && Tow(next, cargo, station)) Go(Phase::Release);
        break;
    }
    case Phase::Release:
        // Over the station, the cargo let go and the head reeled in; then straight up and clear
        // of the cargo as it sinks onto the station's lift, whose claws take it in once nothing
        // else lies there.
        if (since_ == 1) releasedAt_ = pilot::Position().y;
        if (since_ < 4)
            next.Hold(kPilotE);
        else if (step_ == 0 && !pilot::MagnetOut())
            step_ = 1;
        else if (step_ == 1 && (pilot::HoldHeight(next, releasedAt_ + 3.0f) || since_ > 150))
            step_ = 2;
        else if (step_ == 2)
            next.ms = 133;
        if (told_)
            Go(Phase::Home);
        else if (since_ > 300)
            Go(Phase::Approach); // not taken in: fetch it again
        break;
    case Phase::Home:
        // The way home opens once the outcome has been told: the HUD then points at the nearest
        // city door (until the craft comes near it). Until then the craft waits where it is.
        if (mode == 9) {
            pilot::LeaveConsole(next, since_); // in, but the next row has not begun: again
        } else if (homeward_ || pilot::PointedHome()) {
            homeward_ = true;
            pilot::EnterCity(next, motion_, door_);
        } else {
            next.ms = 133;
        }
        break;
    default: break;
    }
    motion_.Note();
}

} // namespace

std::unique_ptr<Pilot> MakeRow3Pilot() {
    return std::make_unique<Row3Pilot>();
}

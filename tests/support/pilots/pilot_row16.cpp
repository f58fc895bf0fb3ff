// Row 16: two swarms of jellyfish chase their lures over the zones before the city, and any that
// comes within reach of the craft turns on it. The craft takes them one at a time, keeping some
// units off (backing away from one that comes close: the craft outruns it, and backing in at the
// city's door the city takes it in a while; backed up to the level's edge, it runs for open water
// first) and firing while its nose lies on it; it makes sure it has been in a zone before the
// row's time runs out. With the swarms gone the row is won: the HUD leads to the second zone,
// where the pirates of the ambush come out on the craft. It fights those that come close; once
// they have had enough they make off, and the craft, rather than chase them, waits off in front of
// the city, out of their way, until the row lets them go. Once the HUD points home again the craft
// flies into the city, where the next row begins.
#include <algorithm>

#include "game/creatures/creaturemath.h"
#include "game/objects/objects.h"
#include "tests/support/pilots/campaign_pilot.h"
#include "tests/support/pilots/pilot_rows18.h"
#include "tests/support/pilots/pilot_rows21.h"

namespace {

constexpr uint32_t kZoneA = 0x40292, kZoneB = 0x40291;
// Within the 30 units at which the row counts a zone reached (it looks every two seconds), the
// frames the craft has to stay there, and the frame (some three minutes in) by which it goes there.
constexpr float kInTheZone = 28.0f;
constexpr uint32_t kZoneHold = 90, kLate = 5000;
constexpr int32_t kJellyType = 59, kPirateType = 56;
// Within `kEdge` of the level's edge a jelly closer than `kClose` sends the craft off towards the
// open water `kOpenWater` in from every edge.
constexpr float kEdge = 6.0f, kClose = 5.0f, kOpenWater = 20.0f;
constexpr TvV3d kMiddle{50.0f, 9.0f, 40.0f};
// After the ambush: a pirate within `kEngage` is fought; with none that near the craft waits at
// `kWaiting`, off the city's doors and well away from the second zone, which the pirates that make
// off end up guarding.
constexpr float kEngage = 25.0f;
constexpr TvV3d kWaiting{62.0f, 10.0f, 44.0f};

class Row16Pilot : public Pilot {
public:
    void Fly(uint32_t frame, PilotFrame& next) override {
        if (!round_.Fly(next, 0)) return;
        // The banner of the row before may still show as this row begins: a win shows one anew.
        if (!seen_) seen_ = true, bannerBefore_ = pilot::BannerEnd();
        won_ = won_ || (pilot::Banner() == 76 && pilot::BannerEnd() != bannerBefore_);
        if (!won_) {
            // The row's clock runs until the craft has been in a zone: the fight keeps near them,
            // and a craft that has not been in one late in the time goes there.
            MV2Object* zone = pilot::Find(kZoneA);
            const float away = zone ? pilot::DistanceTo(pilot::PositionOf(zone)) : 0.0f;
            if (away < kInTheZone) ++zoneFrames_;
            if (zone && zoneFrames_ < kZoneHold && frame > kLate) {
                const TvV3d at = pilot::PositionOf(zone);
                pilot::FlyTo(next, {at.x, at.y + 4.0f, at.z}, kInTheZone - 4.0f);
                return;
            }
            MV2Object* jelly = Kept(kJellyType);
            if (!jelly) {
                next.ms = 133;
                return;
            }
            // Backed up to the level's edge with the swarm close, the craft has no room left to
            // keep them off: it runs for open water and turns on them again there.
            const TvV3d p = pilot::Position();
            if (!pilot::Inside(p, kEdge) && pilot::DistanceTo(pilot::PositionOf(jelly)) < kClose) running_ = true;
            if (running_ && pilot::Inside(p, kOpenWater)) running_ = false;
            if (running_) pilot::FlyTo(next, kMiddle, 2.0f);
            else pilot::Attack(next, jelly);
            return;
        }
        // After the win the HUD points to the second zone, the pirates come, and once they are
        // gone it points home again. For a moment after the win it may point at one of the city's
        // doors (the nearest target locked): a craft that followed it then came home before the
        // ambush, and the row was lost.
        if (MV2Object* pirate = pilot::NearestMade(kPirateType)) {
            ambushed_ = true;
            if (pilot::DistanceTo(pilot::PositionOf(pirate)) < kEngage) {
                pilot::Attack(next, pirate);
                return;
            }
        }
        ledAway_ = ledAway_ || !pilot::PointedHome();
        if (!city_.called && !(ledAway_ && pilot::PointedHome())) {
            if (ambushed_) {
                if (!pilot::FlyTo(next, kWaiting, 4.0f)) return;
                next.ms = 133;
            } else if (MV2Object* zone = pilot::Find(kZoneB)) {
                const TvV3d at = pilot::PositionOf(zone);
                if (pilot::FlatDistanceTo(at) > 8.0f) pilot::FlyTo(next, {at.x, at.y + 4.0f, at.z}, 8.0f);
                else next.ms = 133;
            }
            return;
        }
        city_.Fly(next);
    }

private:
    // The nearest made object of `type`, kept until it is down.
    MV2Object* Kept(int32_t type) {
        MV2Object* o = MV2GetObjectRef(&target_);
        if (!o || o->energy < 0.0f || MV2TypeOf(o) != type) {
            o = pilot::NearestMade(type);
            if (o) MV2SetObjectRef(&target_, o);
            else MV2ClearObjectRef(&target_);
        }
        return o;
    }

    pilot::LevelRound round_;
    bool won_ = false, seen_ = false, ledAway_ = false, running_ = false, ambushed_ = false;
    uint32_t zoneFrames_ = 0;
    uint32_t bannerBefore_ = 0;
    MV2ObjectRef target_{};
    pilot::CityEntry city_;
};

} // namespace

std::unique_ptr<Pilot> MakeRow16Pilot() {
    return std::make_unique<Row16Pilot>();
}

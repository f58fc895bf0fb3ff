// Row 18: the beam carrier goes from stage to stage with four guards about it. The craft leaves
// the city, goes for the carrier first (a guard sunk while the carrier lives is replaced), fires
// at it until it sinks, then at each guard left; once the last is down it flies back into the
// city, and the campaign goes on with row 19.
#include "game/objects/objects.h"
#include "tests/support/pilots/pilot_rows18.h"

namespace {

constexpr int32_t kCarrierType = 70, kGuardType = 56;
// Where the carrier sets out: the craft makes for it while nothing is out yet.
constexpr uint32_t kCarrierStart = 0x110000;

class Row18Pilot : public Pilot {
public:
    Row18Pilot() { round_.byShownDoor = true; }
    void Fly(uint32_t, PilotFrame& next) override {
        if (!round_.Fly(next) || !pilot::InControl()) return;
        MV2Object* target = pilot::NearestMade(kCarrierType);
        if (!target) target = pilot::NearestMade(kGuardType);
        if (target) {
            pilot::Attack(next, target);
            return;
        }
        if (MV2Object* start = pilot::Find(kCarrierStart)) {
            const TvV3d at = pilot::PositionOf(start);
            if (pilot::FlatDistanceTo(at) > 10.0f) pilot::FlyTo(next, at, 10.0f);
        }
    }

private:
    pilot::RowRound round_;
};

} // namespace

std::unique_ptr<Pilot> MakeRow18Pilot() {
    return std::make_unique<Row18Pilot>();
}

// Row 20: the row hands the player the borrowed craft by mining site 2. The craft keeps by the
// site and fights the craft that come hunting it; once the time is up and the site has held, it
// flies back into the city (in the player's own craft, which the row gives back), and the
// campaign goes on with row 21.
#include "game/objects/objects.h"
#include "tests/support/pilot_rows18.h"

namespace {

constexpr int32_t kPursuerType = 397;
// Mining site 2's main part: the craft keeps near it.
constexpr uint32_t kSiteTwo = 0x2001B;

class Row20Pilot : public Pilot {
public:
    Row20Pilot() { round_.byShownDoor = true; }
    void Fly(uint32_t, PilotFrame& next) override {
        if (!round_.Fly(next) || !pilot::InControl()) return;
        if (MV2Object* pursuer = pilot::NearestMade(kPursuerType)) {
            pilot::Attack(next, pursuer);
            return;
        }
        if (MV2Object* site = pilot::Find(kSiteTwo)) {
            const TvV3d at = pilot::PositionOf(site);
            if (pilot::FlatDistanceTo(at) > 12.0f) pilot::FlyTo(next, {at.x, at.y + 6.0f, at.z}, 12.0f);
        }
    }

private:
    pilot::RowRound round_;
};

} // namespace

std::unique_ptr<Pilot> MakeRow20Pilot() {
    return std::make_unique<Row20Pilot>();
}

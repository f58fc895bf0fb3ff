// Row 15: the briefing is watched at the console and the console left; the craft flies out to the
// jelly mother by the site and shoots at her until she dies (she is hurt only once her opening has
// laid her open), which bursts her opening and wins the row; then it goes to the site, where the
// next row begins.
#include "game/objects/objects.h"
#include "tests/support/pilots/campaign_pilot.h"
#include "tests/support/pilots/pilot_moves_rows14.h"
#include "tests/support/pilots/pilot_rows21.h"

namespace {

constexpr uint32_t kMother = 8, kSite = 35;

class Row15Pilot : public Pilot {
public:
    void Fly(uint32_t frame, PilotFrame& next) override {
        if (!round_.Fly(next, 0)) return;
        won_ = won_ || pilot::Banner() == 76;
        MV2Object* mother = pilot::Find(kMother);
        if (!won_ && mother && mother->energy > 0.0f) {
            pilot::ShootStill(next, motion_, mother, 5.0f, frame);
            motion_.Note();
            return;
        }
        motion_.Note();
        if (MV2Object* site = pilot::Find(kSite)) {
            if (pilot::DistanceTo(pilot::PositionOf(site)) > 4.0f) pilot::FlyTo(next, pilot::PositionOf(site), 4.0f);
            else next.ms = 133;
        }
    }

private:
    pilot::LevelRound round_;
    bool won_ = false;
    pilot::Motion motion_;
};

} // namespace

std::unique_ptr<Pilot> MakeRow15Pilot() {
    return std::make_unique<Row15Pilot>();
}

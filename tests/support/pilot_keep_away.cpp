#include "tests/support/pilot_keep_away.h"

namespace {

class KeepAwayPilot : public Pilot {
public:
    explicit KeepAwayPilot(TvV3d spot) : spot_(spot) {}
    void Fly(uint32_t, PilotFrame& next) override {
        if (pilot::Mode() == 9) {
            pilot::LeaveConsole(consoleFrames_++, next);
            return;
        }
        consoleFrames_ = 0;
        if (pilot::Mode() != 0 || !pilot::Craft() || !pilot::InControl()) return;
        // Back to the spot whenever the craft drifts or is pushed off it.
        if (pilot::FlatDistanceTo(spot_) > 3.0f) pilot::FlyTo(next, spot_, 1.5f);
    }

private:
    TvV3d spot_;
    uint32_t consoleFrames_ = 0;
};

} // namespace

std::unique_ptr<Pilot> MakeKeepAwayPilot(TvV3d spot) {
    return std::make_unique<KeepAwayPilot>(spot);
}

// Row 7 as a person plays it: from the city's console (as row 6's end leaves it) or from play,
// out to the first goal that the map marks, and there the craft waits: the escorts' cut-scene,
// the burst of the wreck and the closing cut-scene follow by themselves, and the closing
// cut-scene leaves the craft where row 8 begins.
#include "tests/support/pilots/campaign_pilot.h"

namespace {

constexpr uint32_t kFirstGoal = 0x40247;
// Close enough for the goal's reach (7 units) to report it.
constexpr float kAtGoal = 4.0f;
constexpr uint32_t kWaitMs = 133;

class Row7Pilot : public Pilot {
public:
    void Fly(uint32_t, PilotFrame& next) override {
        taps_.Fly(next);
        const int32_t mode = pilot::Mode();
        if (mode == 9) {
            pilot::LeaveConsole(taps_);
            return;
        }
        if (mode != 0 || !taps_.Idle()) {
            helm_.Reset();
            return;
        }
        MV2Object* goal = pilot::Find(kFirstGoal);
        if (!reached_ && goal) {
            // The goal reached once stays reached: the craft then waits where it is.
            reached_ = helm_.FlyTo(next, pilot::PositionOf(goal), kAtGoal);
            return;
        }
        next.ms = kWaitMs;
    }

private:
    pilot::Tapper taps_;
    pilot::Helm helm_;
    bool reached_ = false;
};

} // namespace

std::unique_ptr<Pilot> MakeRow7Pilot() {
    return std::make_unique<Row7Pilot>();
}

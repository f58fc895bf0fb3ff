// Row 12: the ambush on level 1. The pilot flies to the site the radio warns of and into its
// watched sensor; the waiting craft come out, and the pilot turns to look at them (once seen, the
// row opens the gates); then it flies to the gate back to level 0, whose passage ends the row and
// row 13 begins on level 0.
#include <cmath>

#include "engine/core/matrix.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "tests/support/pilots/campaign_pilot.h"
#include "tests/support/pilots/pilot_rows21.h"

namespace {

constexpr uint32_t kSensor = 0x104003D, kGateHome = 0x100000A;
constexpr int32_t kCraftType = 56;
// Frames the craft keeps its nose on the ambushers before it leaves for the gate.
constexpr uint32_t kLookFrames = 60;

class Row12Pilot : public Pilot {
public:
    void Fly(uint32_t, PilotFrame& next) override {
        if (!round_.Fly(next, 1)) {
            if (pilot::Mode() == 0) next.ms = 133;
            return;
        }
        MV2Object* sensor = pilot::Find(kSensor);
        if (!touched_ && sensor) {
            const TvV3d at = pilot::PositionOf(sensor);
            touched_ = pilot::DistanceTo(at) < sensor->radius + 1.5f;
            helm_.FlyTo(next, at, 0.0f);
            return;
        }
        // The craft that came out: the nose on the nearest a while.
        if (looked_ < kLookFrames) {
            if (MV2Object* craft = pilot::NearestMade(kCraftType)) {
                if (helm_.Turn(next, pilot::PositionOf(craft), 10.0f) || std::fabs(pilot::BearingTo(pilot::PositionOf(craft))) < 20.0f)
                    ++looked_;
            } else {
                next.ms = 133;
            }
            return;
        }
        if (MV2Object* gate = pilot::Find(kGateHome)) helm_.FlyTo(next, pilot::PositionOf(gate), 0.0f);
    }

private:
    pilot::LevelRound round_;
    pilot::Helm helm_;
    bool touched_ = false;
    uint32_t looked_ = 0;
};

} // namespace

std::unique_ptr<Pilot> MakeRow12Pilot() {
    return std::make_unique<Row12Pilot>();
}

// Row 17: the race. The craft goes into the city, where the console shows the race's briefing;
// the briefing is watched and the console left; the row then
// puts the craft on its start line and holds it there through the countdown. Once let go, the
// craft flies at the checkpoint the HUD marks (turning to face it, climbing or diving to its
// height, thrusting while it lies ahead), and at the next as soon as the mark moves on, until
// the finish; the campaign then goes on with row 18.
#include "tests/support/pilots/pilot_row17.h"

#include "game/objects/objects.h"
#include "tests/support/pilots/pilot_rows21.h"

namespace {

class Row17Pilot : public Pilot {
public:
    void Fly(uint32_t, PilotFrame& next) override {
        briefed_ = briefed_ || pilot::Mode() == 9;
        const bool steering = round_.Fly(next, 0);
        MV2Object* checkpoint = pilot::Objective();
        if (!steering || !checkpoint) {
            helm_.Reset();
            // The race waits for its briefing, which the city's console gives.
            if (!briefed_) {
                if (steering) pilot::EnterCity(next);
                return;
            }
            // Held on the start line, or the race over: nothing to steer.
            if (pilot::Mode() == 0 && pilot::Craft()) next.ms = 133;
            return;
        }
        // Straight for the mark's middle: the row passes the craft within a few units of it.
        helm_.FlyTo(next, pilot::PositionOf(checkpoint), 0.5f);
    }

private:
    pilot::LevelRound round_;
    bool briefed_ = false;
    pilot::Helm helm_;
};

} // namespace

std::unique_ptr<Pilot> MakeRow17Pilot() {
    return std::make_unique<Row17Pilot>();
}

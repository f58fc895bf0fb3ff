// Row 17: the race. The craft goes into the city, where the console shows the race's briefing;
// the briefing is watched and the console left; the row then
// puts the craft on its start line and holds it there through the countdown. Once let go, the
// craft flies at the checkpoint the HUD marks (turning to face it, climbing or diving to its
// height, thrusting while it lies ahead), and at the next as soon as the mark moves on, until
// the finish; the campaign then goes on with row 18.
#include "tests/support/pilot_row17.h"

#include "game/objects/objects.h"

namespace {

class Row17Pilot : public Pilot {
public:
    void Fly(uint32_t, PilotFrame& next) override {
        if (!pilot::Craft() || pilot::Mode() != 0) {
            if (pilot::Mode() == 9) {
                pilot::LeaveConsole(consoleFrames_++, next);
                briefed_ = true;
            }
            helm_.Reset();
            return;
        }
        consoleFrames_ = 0;
        MV2Object* checkpoint = pilot::Objective();
        if (!checkpoint && !briefed_) {
            // The race waits for its briefing, which the city's console gives.
            if (pilot::InControl()) pilot::EnterCity(next);
            return;
        }
        if (!pilot::InControl() || !checkpoint) {
            // Held on the start line, or the race over: nothing to steer.
            helm_.Reset();
            next.ms = 133;
            return;
        }
        // Straight for the mark's middle: the row passes the craft within a few units of it.
        helm_.FlyTo(next, pilot::PositionOf(checkpoint), 0.5f);
    }

private:
    uint32_t consoleFrames_ = 0;
    bool briefed_ = false;
    pilot::Helm helm_;
};

} // namespace

std::unique_ptr<Pilot> MakeRow17Pilot() {
    return std::make_unique<Row17Pilot>();
}

#include "tests/support/pilots/campaign_pilot.h"

#include "game/frontend/hud.h"
#include "game/frontend/hudmessages.h"
#include "game/missions/missions.h"
#include "game/objects/objects.h"

namespace {

// The trail's goal, deep by the level's far corner.
constexpr uint32_t kGoal = 0xB0005;

// Row 5: down the jellyfish trail to its goal near the craft's depth limit; once the success
// banner shows, home to the city's door, and in through it once the next row waits for the
// player there.
class Row5Pilot : public Pilot {
public:
    void Fly(uint32_t frame, PilotFrame& next) override {
        // The banner the row before left showing is not this row's.
        if (frame == 0) oldBanner_ = gMV2Hud.bannerEnd;
        const int32_t mode = pilot::Mode();
        if (mode == 9) {
            // Only the console the row's chapter start opens: the one the city opens on the way
            // home belongs to the next row.
            if (!won_) pilot::LeaveConsole(console_++, next);
            return;
        }
        console_ = 0;
        if (mode != 0 || !pilot::InControl()) {
            next.ms = 133;
            return;
        }
        if (gMV2Hud.bannerRow == 76 && gMV2Hud.bannerEnd != oldBanner_ &&
            int32_t(gMV2Hud.bannerEnd - MV2GetGameTime()) > 0)
            won_ = true;
        if (won_ || MV2GetCurrentMission() > 5) {
            // The next row waits for the player to come into the city only once it is current.
            pilot::EnterCity(next, MV2GetCurrentMission() > 5);
            if (next.held.empty()) next.ms = 133; // waiting in front of the door
            return;
        }
        MV2Object* goal = pilot::Find(kGoal);
        if (!goal) {
            next.ms = 133;
            return;
        }
        const TvV3d at = pilot::PositionOf(goal);
        // Beside the goal, a unit above it: then the craft waits there for the row to see it.
        if (pilot::FlyTo(next, {at.x - 2.0f, at.y + 1.0f, at.z + 2.0f}, 2.0f)) next.ms = 133;
    }

private:
    uint32_t console_ = 0, oldBanner_ = 0;
    bool won_ = false;
};

} // namespace

std::unique_ptr<Pilot> MakeRow5Pilot() {
    return std::make_unique<Row5Pilot>();
}

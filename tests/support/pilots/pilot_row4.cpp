#include "tests/support/pilots/campaign_pilot.h"

#include "game/missions/missions.h"
#include "game/objects/objects.h"

namespace {

constexpr int32_t kRaiderType = 56;
// The city's exit door, which EnterCity flies in at: its dock point lies 3 units in behind it.
constexpr uint32_t kExitDoor = 0x2001E;
// Frames the craft may rest at the dock point untaken before it backs off, and how far out in
// front of the door it backs off to: further than the 15 units at which the craft forgets an
// approach to the drop point beside the door, which holds it while remembered.
constexpr uint32_t kUntakenFrames = 60;
constexpr float kBackOff = 20.0f;

// Row 4: into the city when the craft is still out at sea, the console left (the briefing first),
// the night opening watched while the craft is flown out, then the three raiders about the base
// fought one at a time, the nearest first.
class Row4Pilot : public Pilot {
public:
    void Fly(uint32_t frame, PilotFrame& next) override {
        (void)frame;
        const int32_t mode = pilot::Mode();
        if (mode == 9) {
            pilot::LeaveConsole(console_++, next);
            return;
        }
        console_ = 0;
        if (mode != 0 || !pilot::InControl()) {
            next.ms = 133;
            return;
        }
        std::vector<MV2Object*> raiders = pilot::LiveOfType(kRaiderType);
        // Not begun yet, out at sea (row 3 won and the craft left outside): the row starts at
        // the console, which the city opens when the craft comes in.
        if (MV2GetBegunMission() != 4 && raiders.empty()) {
            GoIn(next);
            return;
        }
        // All three down: the closing messages play before row 5 follows.
        if (raiders.empty()) {
            next.ms = 133;
            return;
        }
        // The raider fought stays the target while it lives and is not much further than the
        // nearest one.
        MV2Object* nearest = nullptr;
        MV2Object* kept = nullptr;
        float best = 1e9f;
        for (MV2Object* r : raiders) {
            const float d = pilot::DistanceTo(pilot::PositionOf(r));
            if (r->handle == target_) kept = r;
            if (d < best) {
                best = d;
                nearest = r;
            }
        }
        MV2Object* target = kept && pilot::DistanceTo(pilot::PositionOf(kept)) < best * 1.5f + 2.0f ? kept : nearest;
        target_ = target->handle;
        pilot::Attack(next, target);
    }

private:
    // In at the city's door; a craft resting at the dock point that the city does not take in
    // (it passed the drop point on its way and is bound to that approach) backs off and comes
    // again.
    void GoIn(PilotFrame& next) {
        const MV2Object* door = pilot::Find(kExitDoor);
        if (!door || !door->matrix) return;
        const TvV3d d = door->matrix->pos, out = door->matrix->at;
        if (backingOff_) {
            backingOff_ = !pilot::FlyTo(next, {d.x + out.x * kBackOff, d.y + 3.0f, d.z + out.z * kBackOff}, 2.0f);
            return;
        }
        const TvV3d dock{d.x - out.x * 3.0f, d.y, d.z - out.z * 3.0f};
        untaken_ = pilot::DistanceTo(dock) < 1.5f ? untaken_ + 1 : 0;
        if (untaken_ > kUntakenFrames) {
            untaken_ = 0;
            backingOff_ = true;
            return;
        }
        pilot::EnterCity(next);
    }

    uint32_t console_ = 0;
    uint32_t untaken_ = 0;
    bool backingOff_ = false;
    MV2ObjectHandle target_ = 0;
};

} // namespace

std::unique_ptr<Pilot> MakeRow4Pilot() {
    return std::make_unique<Row4Pilot>();
}

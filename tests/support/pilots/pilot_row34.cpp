// Row 34: level 11 from the row's start (or from level 10's way out). The craft folds its wheels
// and fights: every stone ball the scarab stamps out is shot as it rolls in, every fly that
// comes out of one is shot, and once the scarab turns its back and attacks with its laser, the
// craft shoots at the laser's emitter while sliding along its circle out of the beam. The scarab falls and drops its prize; the craft flies into it, which leads back to
// level 2.
#include "tests/support/pilots/pilot_row34.h"

#include <algorithm>
#include <cmath>

#include "engine/core/frame.h"
#include "engine/core/matrix.h"
#include "game/creatures/scarab.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/objects/utilities.h"
#include "game/objects/water.h"
#include "game/player/playercraft.h"
#include "tests/support/pilots/pilot_ram.h"
#include "tests/support/pilots/pilot_row32.h"
#include "tests/support/pilots/pilot_rows21.h"

namespace {

constexpr int32_t kStoneBall = 386, kFly = 375, kPrize = 389;
constexpr uint32_t kScarab = 0x0B000009;
// The part the scarab's laser leaves from; while the laser burns, hits within 3 units of it count.
constexpr uint32_t kEmitterTag = 300;
constexpr float kEmitterReach = 3.0f;

// At the scarab the craft is held on a circle about it, out of reach of the range the pilots
// close to: it fights from where it is, turning to the target, climbing or sinking to the height
// from which its nose meets it (with Q and Z; while the craft's thrust is turned over to climbing
// and sinking, as the HUD says, with W and S), and firing while the nose's line passes within the
// target.
void FireFromTheCircle(PilotFrame& next, TvV3d at, float radius) {
    const TvV3d p = pilot::Position(), f = pilot::Facing();
    pilot::TurnTowards(next, at, 1.5f);
    const float distance = pilot::FlatDistanceTo(at);
    const float flat = std::hypot(f.x, f.z), slope = flat > 0.1f ? f.y / flat : 0.0f;
    const float y = std::min(at.y - slope * distance, MV2GetWaterHeight(&p) - 3.0f);
    const bool thrustClimbs = MV2GetAltThrustControl() != 0;
    if (p.y < y - 0.3f)
        next.Hold(thrustClimbs ? kPilotW : kPilotQ);
    else if (p.y > y + 0.3f)
        next.Hold(thrustClimbs ? kPilotS : kPilotZ);
    const TvV3d rel = TvV3dSub(at, p);
    const float along = TvV3dDot(rel, f);
    const TvV3d miss = TvV3dSub(rel, TvV3dScale(f, along));
    if (along > 0.0f && along < 40.0f && std::sqrt(TvV3dDot(miss, miss)) < radius * 0.7f) next.Hold(kPilotSpace);
}

void Fight(PilotFrame& next, TvV3d at, float radius) {
    if (MV2GetAltThrustControl())
        FireFromTheCircle(next, at, radius);
    else
        pilot::Attack(next, at, radius);
}

class Row34Pilot : public Pilot {
public:
    void Fly(uint32_t, PilotFrame& next) override {
        if (!round_.Fly(next, 11) || !pilot::FoldWheels(round_.taps)) return;
        if (MV2Object* prize = pilot::FirstOfType(kPrize)) {
            helm_.FlyTo(next, pilot::PositionOf(prize), 0.2f);
            return;
        }
        for (int32_t type : {kStoneBall, kFly})
            if (MV2Object* target = pilot::NearestLive(type, 1.0e9f)) {
                Fight(next, pilot::PositionOf(target), target->radius);
                return;
            }
        MV2Object* scarab = pilot::Find(kScarab);
        if (!scarab || !scarab->matrix || !scarab->clump) return;
        // The emitter, burning or not: the craft keeps it in its sights and fires while it burns.
        TvV3d emitter = scarab->matrix->pos;
        if (TvFrame* f = MV2FindFrameByTag(scarab->clump, kEmitterTag)) emitter = TvFrameGetLTM(f)->pos;
        const auto* d = static_cast<const MV2ScarabData*>(scarab->privateData);
        const bool open = d && d->state == kMV2ScarabAttack && MV2GetScarabLaserWindow();
        PilotFrame aim;
        FireFromTheCircle(aim, emitter, kEmitterReach);
        for (const PilotKey& k : aim.held)
            if (open || !(k == kPilotSpace)) next.Hold(k);
        // The laser follows the craft slowly: sliding along the circle keeps it off.
        if (open) next.Hold(kPilotC);
    }

private:
    pilot::LevelRound round_;
    pilot::Helm helm_;
};

} // namespace

std::unique_ptr<Pilot> MakeRow34Pilot() {
    return std::make_unique<Row34Pilot>();
}

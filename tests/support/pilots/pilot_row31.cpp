// Row 31: level 7 from the passage's arrival (or from the chapter menu, on its wheels: it folds
// them first). The craft rams the switch that lifts the door into the hall and flies into the grab
// trigger behind it. The mummy comes and holds the craft on its plane; the craft shoots off its
// arms, one after the other, and then its chest protector, aiming at each as it shows, gets out
// of the mummy's eye beams and thrown charge along the plane, and fetches a repair from the plane
// when its energy runs low. Once the struggle is over the machine parts lie on the hall's floor:
// the craft takes its suck-up in hand, hovers over each part until the store holds it (four at
// most on this level), and takes them to the deposit, where it stays until the store is empty,
// until all seven stand at the deposit. Then it takes its magnet in hand and launches the head at
// the lever beside the deposit: the grip taken sets the parts up at the machine's posts and lets
// out flies. Held, the lever is pulled over as the craft climbs above it; let go, the head reeled
// in, the craft shoots the flies that chase it (first, whenever the magnet is in), and then rams
// the valve the pulled lever shows; the water rises and the gate to level 9 appears: into it.
#include "tests/support/pilots/pilot_row31.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/frame.h"
#include "engine/core/matrix.h"
#include "game/creatures/mummy.h"
#include "game/missions/amphibious.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/objects/utilities.h"
#include "game/player/tools.h"
#include "tests/support/pilots/pilot_moves_rows14.h"
#include "tests/support/pilots/pilot_ram.h"
#include "tests/support/pilots/pilot_row32.h"
#include "tests/support/pilots/pilot_rows21.h"
#include "tools/sampledata/animated.h"

namespace {

constexpr uint32_t kDoorSwitch = 0x7000046, kDoor = 0x7000013, kGrabTrigger = 0x7000064;
constexpr uint32_t kMummy = 0x7030000;
constexpr uint32_t kDeposit = 0x700003D, kDropPoint = 0x700003F, kLever = 0x700003E,
                   kValve = 0x7000079, kGateToNine = 0x70E0001;
constexpr int32_t kFirstPart = 315, kLastPart = 321;
constexpr int32_t kSuckUp = 5, kMagnet = 0;
// How far above the lever the craft climbs to pull it over.
constexpr float kPull = 4.0f;
constexpr uint32_t kGunTag = 200;
constexpr float kCrossing = 14.0f;
// The repairs of the mummy's hall, fetched below this much energy (of 200).
constexpr int32_t kRepairType = 440;
constexpr float kLowEnergy = 110.0f;
constexpr float kChaserReach = 20.0f;

intptr_t Stored() {
    intptr_t count = 0;
    if (MV2Object* craft = pilot::Craft()) MV2SendToolCommand(craft, kSuckUp, 37, 0, &count);
    return count;
}

// The machine parts lying in the hall (shown once the struggle is over).
std::vector<MV2Object*> Parts() {
    std::vector<MV2Object*> parts;
    for (int32_t type = kFirstPart; type <= kLastPart; ++type)
        for (MV2Object* o : pilot::OfType(type))
            parts.push_back(o);
    return parts;
}

// A point on the hit shape of the mummy's part at `centre` (in its model's frame), in the world.
TvV3d HitPoint(const MV2Object* mummy, const float (&centre)[3]) {
    const TvMatrix& m = *mummy->matrix;
    return TvV3dAdd(m.pos,
                    TvV3dAdd(TvV3dScale(m.right, centre[0]),
                             TvV3dAdd(TvV3dScale(m.up, centre[1]), TvV3dScale(m.at, centre[2]))));
}

class Row31Pilot : public Pilot {
public:
    void Fly(uint32_t, PilotFrame& next) override {
        if (!round_.Fly(next, 7)) return;
        Steer(next);
        motion_.Note();
    }

private:
    void Steer(PilotFrame& next) {
        // On its wheels (as the row begins from the chapter menu) the craft folds them first.
        if (!pilot::FoldWheels(round_.taps)) return;
        if (!doorOpen_) {
            doorOpen_ = ram_.Fly(next, kDoorSwitch, kCrossing, helm_);
            return;
        }
        if (!grabbed_) {
            MV2Object* trigger = pilot::Find(kGrabTrigger);
            if (pilot::Find(kMummy) || !trigger) {
                grabbed_ = true;
            } else {
                if (pilot::WaitForDoor(next, ram_, kDoor, kDoorSwitch)) return;
                helm_.FlyTo(next, pilot::PositionOf(trigger), 0.3f);
                return;
            }
        }
        if (MV2Object* mummy = pilot::Find(kMummy); mummy && !MV2GetMummyState().dead) {
            Fight(next, mummy);
            return;
        }
        // Flies that chase the craft come with the machine's reassembly: shot first, unless the
        // magnet is out (on the lever).
        if (!pilot::MagnetOut() && pilot::ShootChasers(next, kChaserReach)) return;
        if (MV2Object* gate = pilot::Find(kGateToNine)) {
            pilot::CrossInto(next, helm_, gate->scriptId, kCrossing);
            return;
        }
        // The parts still lying about, and those the deposit has set down at its drop point.
        std::vector<MV2Object*> lying;
        int32_t set = 0;
        const MV2Object* drop = pilot::Find(kDropPoint);
        for (MV2Object* part : Parts()) {
            const TvV3d d =
                drop ? TvV3dSub(pilot::PositionOf(part), pilot::PositionOf(drop)) : TvV3d{9, 9, 9};
            if (TvV3dDot(d, d) < 4.0f)
                ++set;
            else
                lying.push_back(part);
        }
        // Once all seven are in, the lever's grip sets them up elsewhere: that is no loss.
        partsIn_ = partsIn_ || set == 7;
        if (!partsIn_) {
            if (Stored() > 0 && (Stored() >= 4 || lying.empty())) {
                if (MV2Object* deposit = pilot::Find(kDeposit))
                    helm_.FlyTo(next, pilot::PositionOf(deposit), 0.5f);
                return;
            }
            if (!lying.empty())
                TakeIn(next, lying);
            else
                next.ms = 133;
            return;
        }
        if (!lever_.Done()) {
            MV2Object* lever = pilot::Find(kLever);
            if (!lever) return;
            if (pilot::CurrentTool() != kMagnet) {
                if (round_.taps.Idle()) round_.taps.Tap(kPilotR);
                return;
            }
            lever_.Fly(next, motion_, lever, pilot::PositionOf(lever), kPull);
            return;
        }
        // The valve the pulled lever shows, rammed.
        ram_.Fly(next, kValve, kCrossing, helm_);
    }

    // Held on the mummy's plane, the craft shoots at the part from a little to one side of it, its
    // nose turned half across the plane onto the part, so that its thrust (forward or reverse)
    // takes it along the plane at once: it climbs or dives until the line from its gun under the
    // bow passes through the part, and fires while it does. The mummy's eyes sweep a beam after
    // the craft and its thrown charge burns the spot the craft was at; both are drawn, and the
    // craft thrusts on across the part's front (still shooting) to shoot from its other side.
    // Low on energy, it fetches the nearest repair on the plane.
    void Fight(PilotFrame& next, MV2Object* mummy) {
        MV2Object* craft = pilot::Craft();
        if (!craft || !craft->matrix) return;
        const TvMatrix& m = *craft->matrix;
        pitch_.Toward(next, 0.0f);
        if (std::fabs(m.at.y) > 0.3f) return;
        const MV2MummyState& s = MV2GetMummyState();
        const float(*part)[3] = s.leftArmOn    ? &kSampleMummyLeftHit
                                : s.rightArmOn ? &kSampleMummyRightHit
                                               : &kSampleMummyProtector;
        const bool beam = s.eyeBeams[0] || s.eyeBeams[1];
        const TvV3d hazard = beam ? s.beamTarget : s.thrownTarget;
        const float hz = m.pos.z - hazard.z, hy = m.pos.y - hazard.y;
        const bool dodge = beam || (s.thrownCharge && hz * hz + hy * hy < 3.0f * 3.0f);
        MV2Object* repair = nullptr;
        if (craft->energy < kLowEnergy && !dodge)
            for (MV2Object* r : pilot::OfType(kRepairType))
                if (!repair || std::fabs(r->matrix->pos.z - m.pos.z) <
                                   std::fabs(repair->matrix->pos.z - m.pos.z))
                    repair = r;
        if (repair) {
            FetchRepair(next, m, repair->matrix->pos);
            return;
        }
        const TvV3d goal = HitPoint(mummy, *part);
        TvFrame* gun = craft->clump ? MV2FindFrameByTag(craft->clump, kGunTag) : nullptr;
        const TvV3d rel = TvV3dSub(goal, gun ? TvFrameGetLTM(gun)->pos : m.pos);
        const float along = TvV3dDot(rel, m.at);
        const TvV3d miss = TvV3dSub(rel, TvV3dScale(m.at, along));
        // Where it shoots from: on the side of the part it is on, as far along the plane from the
        // part as the plane lies east of it.
        const float side = m.pos.z > goal.z ? 1.0f : -1.0f;
        const float dz = goal.z + side * std::max(2.0f, m.pos.x - goal.x) - m.pos.z - 6.0f * motion_.Moved().z;
        if (dodge && std::fabs(m.at.z) > 0.3f) {
            // Forward across the part's front to the other side, the nose turned further along
            // the plane the way it points: the craft moves fastest so, and arrives where it
            // shoots from.
            helm_.Turn(next, TvV3dAdd(m.pos, TvV3d{-2.0f, 0.0f, m.at.z > 0.0f ? 5.0f : -5.0f}), 5.0f);
            next.Hold(kPilotW);
        } else if (std::fabs(m.at.z) < 0.25f) {
            // Nose along the plane's normal: half across it, towards the part.
            helm_.Turn(next, TvV3dAdd(m.pos, TvV3d{-5.0f, 0.0f, goal.z > m.pos.z ? 5.0f : -5.0f}), 5.0f);
        } else {
            motion_.Turn(next, pilot::BearingTo(goal), 0.5f);
            // Thrust takes the craft along the plane the way its nose points across it.
            if (std::fabs(dz) > 0.3f) next.Hold((dz > 0.0f) == (m.at.z > 0.0f) ? kPilotW : kPilotS);
        }
        Climb(next, miss.y);
        if (along > 0.0f && TvV3dDot(miss, miss) < 0.45f * 0.45f) next.Hold(kPilotSpace);
    }

    // Along the plane to a repair: the nose half across the plane towards it, thrusting.
    void FetchRepair(PilotFrame& next, const TvMatrix& m, const TvV3d& at) {
        const TvV3d rel = TvV3dSub(at, m.pos);
        if (std::fabs(rel.z) > 1.0f) {
            helm_.Turn(next, TvV3dAdd(m.pos, TvV3d{-5.0f, 0.0f, rel.z > 0.0f ? 20.0f : -20.0f}), 5.0f);
            if (m.at.z * rel.z > 0.0f && std::fabs(m.at.z) > 0.3f) next.Hold(kPilotW);
        } else {
            motion_.Turn(next, pilot::BearingTo(at), 0.5f);
        }
        Climb(next, rel.y);
    }

    // Climbs (Q) or dives (Z) by `dy`, easing off by the way it is already moving.
    void Climb(PilotFrame& next, float dy) {
        const float up = dy - 6.0f * motion_.Moved().y;
        if (up > 0.1f)
            next.Hold(kPilotQ);
        else if (up < -0.1f)
            next.Hold(kPilotZ);
    }

    // The suck-up in hand; over the nearest part, a little above it, with the suck-up on.
    void TakeIn(PilotFrame& next, const std::vector<MV2Object*>& parts) {
        if (pilot::CurrentTool() != kSuckUp) {
            if (round_.taps.Idle()) round_.taps.Tap(kPilotR);
            return;
        }
        MV2Object* nearest = parts.front();
        for (MV2Object* p : parts)
            if (pilot::DistanceTo(pilot::PositionOf(p)) <
                pilot::DistanceTo(pilot::PositionOf(nearest)))
                nearest = p;
        const TvV3d at = pilot::PositionOf(nearest);
        if (pilot::FlatDistanceTo(at) > 2.0f) {
            helm_.FlyTo(next, {at.x, at.y + 2.5f, at.z}, 1.0f);
            return;
        }
        motion_.MountOver(next, at, pilot::FlatDistanceTo(at) > 1.0f ? at.y + 2.5f : at.y + 0.7f);
        if (pilot::DistanceTo(at) < 4.0f) next.Hold(kPilotE);
    }

    pilot::LevelRound round_;
    pilot::Helm helm_;
    pilot::Motion motion_;
    pilot::SwitchRam ram_;
    pilot::NosePitch pitch_;
    pilot::MagnetDelivery lever_;
    bool doorOpen_ = false, grabbed_ = false, partsIn_ = false;
};

} // namespace

std::unique_ptr<Pilot> MakeRow31Pilot() {
    return std::make_unique<Row31Pilot>();
}

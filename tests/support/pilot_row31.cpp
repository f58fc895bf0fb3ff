// Row 31: level 7 from the passage's arrival (or from the chapter menu, on its wheels: it folds
// them first). The craft rams the switch that lifts the door into the hall and flies into the grab
// trigger behind it. The mummy comes and holds the craft on its plane; the craft shoots off its
// arms, one after the other, and then its chest protector, aiming at each as it shows, and
// fetches a repair from the plane when its energy runs low. Once the struggle is over the machine
// parts lie on the hall's floor: the craft takes its suck-up in hand, hovers over each part until
// the store holds it (four at most on this level), and takes them to the deposit, where it stays
// until the store is empty, until all seven stand at the deposit. Then it rams the lever beside
// the deposit and, while the way on has not opened, the valve the lever shows; the water rises and
// the gate to level 9 appears: into it.
#include "tests/support/pilot_row31.h"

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
#include "tests/support/pilot_ram.h"
#include "tests/support/pilot_row32.h"
#include "tests/support/pilot_rows21.h"
#include "tools/sampledata/animated.h"

namespace {

constexpr uint32_t kDoorSwitch = 0x7000046, kDoor = 0x7000013, kGrabTrigger = 0x7000064;
constexpr uint32_t kMummy = 0x7030000;
constexpr uint32_t kDeposit = 0x700003D, kDropPoint = 0x700003F, kLever = 0x700003E,
                   kValve = 0x7000079, kGateToNine = 0x70E0001;
constexpr int32_t kFirstPart = 315, kLastPart = 321;
constexpr int32_t kSuckUp = 5;
constexpr uint32_t kGunTag = 200;
constexpr float kCrossing = 14.0f;
// The repairs of the mummy's hall, fetched below this much energy (of 200).
constexpr int32_t kRepairType = 440;
constexpr float kLowEnergy = 110.0f;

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
        if (set < 7) {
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
        if (!leverIn_) {
            leverIn_ = ram_.Fly(next, kLever, kCrossing, helm_);
            return;
        }
        // The lever pushes the valve; while the way on stays closed, the craft pushes it too.
        if (waited_++ < 60) return;
        ram_.Fly(next, kValve, kCrossing, helm_);
    }

    // Held on the mummy's plane, the craft comes along it to the part it shoots at (its nose
    // turned half across the plane, it thrusts along it), faces the part with its nose level,
    // climbs or dives until the line from its gun under the bow passes through the part, and
    // fires while it does. Low on energy, it fetches the nearest repair on the plane the same way.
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
        TvV3d goal = HitPoint(mummy, *part);
        MV2Object* repair = nullptr;
        if (craft->energy < kLowEnergy)
            for (MV2Object* r : pilot::OfType(kRepairType))
                if (!repair || std::fabs(r->matrix->pos.z - m.pos.z) <
                                   std::fabs(repair->matrix->pos.z - m.pos.z))
                    repair = r;
        if (repair) goal = repair->matrix->pos;
        TvFrame* gun = craft->clump ? MV2FindFrameByTag(craft->clump, kGunTag) : nullptr;
        const TvV3d rel = TvV3dSub(goal, gun && !repair ? TvFrameGetLTM(gun)->pos : m.pos);
        const float along = TvV3dDot(rel, m.at);
        const TvV3d miss = TvV3dSub(rel, TvV3dScale(m.at, along));
        const float across = rel.z;
        if (std::fabs(across) > 1.0f) {
            // Half across the plane towards the goal, and along it.
            helm_.Turn(next, TvV3dAdd(m.pos, TvV3d{-5.0f, 0.0f, across > 0.0f ? 20.0f : -20.0f}),
                       5.0f);
            if (m.at.z * across > 0.0f && std::fabs(m.at.z) > 0.3f) next.Hold(kPilotW);
        } else {
            motion_.Turn(next, pilot::BearingTo(goal), 0.5f);
        }
        const float up = (repair ? rel.y : miss.y) - 6.0f * motion_.Moved().y;
        if (up > 0.1f)
            next.Hold(kPilotQ);
        else if (up < -0.1f)
            next.Hold(kPilotZ);
        if (!repair && along > 0.0f && TvV3dDot(miss, miss) < 0.45f * 0.45f) next.Hold(kPilotSpace);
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
    bool doorOpen_ = false, grabbed_ = false, leverIn_ = false;
    uint32_t waited_ = 0;
};

} // namespace

std::unique_ptr<Pilot> MakeRow31Pilot() {
    return std::make_unique<Row31Pilot>();
}

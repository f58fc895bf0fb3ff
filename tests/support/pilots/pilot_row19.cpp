// Row 19: through the passage gate into level 1, where the friendly craft waits. The craft takes
// the burst drive in hand, lines up under the leap ramp's slope, comes up to the surface and runs
// up it at full thrust with the burst drive on: the ramp throws it on towards the pond. At the
// pond's site the target wakes; the craft takes its gun in hand (T) and shoots off its two sacks, then its body once it has
// taken off, until it flies away. Then home through level 1's gate; back on level 0 the row ends
// and the campaign goes on with row 20.
#include <algorithm>
#include <cmath>

#include "engine/core/matrix.h"
#include "game/creatures/pond.h"
#include "game/creatures/puppetboss.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/objects/puppets.h"
#include "game/player/weapons.h"
#include "tests/support/pilots/pilot_rows18.h"
#include "tools/sampledata/expedition.h"

namespace {

constexpr uint32_t kGateOut = 0x40222, kGateHome = 0x100000A;
// The site by the pond that wakes the target.
constexpr uint32_t kPondSite = 0x10D0005;
constexpr int32_t kCutSceneMode = 12;
constexpr int32_t kPondType = 243, kBurstDrive = 12;

// The point of a sack of the pond creature, as its pose puts it.
TvV3d SackAt(MV2Object* creature, const char* node, const float (&centre)[3]) {
    MV2PuppetNodeInstance* n = MV2PuppetFindNode(MV2PuppetBossInstance(creature), node);
    if (!n) return pilot::PositionOf(creature);
    const TvV3d model{centre[0], centre[1], centre[2]};
    TvV3d posed, at;
    TvV3dTransformPoints(&posed, &model, 1, &n->world);
    TvV3dTransformPoints(&at, &posed, 1, creature->matrix);
    return at;
}

constexpr PilotKey kPilotT{0x14, 'T'};
constexpr int32_t kBulletGun = 21;
// The gun's two mounts sit this far to either side of the craft's centre line; the creature's
// body reaches about this far from its centre.
constexpr float kMountAside = 0.7f, kBodyReach = 1.5f;

// The weapon in hand, as the HUD's weapon icon shows it (-1 for none).
int32_t WeaponSlot() {
    const MV2WeaponRecord* w = pilot::Craft() ? MV2GetCurrentWeapon(pilot::Craft()) : nullptr;
    return w ? w->slot : -1;
}

class Row19Pilot : public Pilot {
public:
    void Fly(uint32_t, PilotFrame& next) override {
        taps_.Fly(next);
        if (!pilot::Craft() || pilot::Mode() != 0) {
            if (pilot::Mode() == 9) pilot::LeaveConsole(consoleFrames_++, next);
            // A cut-scene after the run up the ramp: the ramp has sent the row on to the pond.
            if (pilot::Mode() == kCutSceneMode && ramp_ == 2) pastRamp_ = true;
            return;
        }
        consoleFrames_ = 0;
        if (!pilot::InControl()) return;
        if (MV2GetCurrentLevelId() >> 24 == 0) {
            // Out through the passage gate; once back from level 1, nothing more.
            if (MV2Object* gate = pilot::Find(kGateOut); gate && !wasAway_) pilot::FlyTo(next, pilot::PositionOf(gate), 0.3f);
            return;
        }
        wasAway_ = true;
        const std::vector<MV2Object*> creatures = pilot::OfType(kPondType);
        if (!creatures.empty()) {
            sawTarget_ = true;
            // The gun in hand first: the mine launcher's charges float at the surface by the craft.
            if (WeaponSlot() != kBulletGun) {
                if (taps_.Idle()) taps_.Tap(kPilotT);
                return;
            }
            Fight(next, creatures[0]);
            return;
        }
        if (sawTarget_) {
            if (MV2Object* gate = pilot::Find(kGateHome)) pilot::FlyTo(next, pilot::PositionOf(gate), 0.3f);
            return;
        }
        if (pastRamp_) {
            if (MV2Object* site = pilot::Find(kPondSite)) pilot::FlyTo(next, pilot::PositionOf(site), 1.0f);
            return;
        }
        RunUpTheRamp(next);
    }

private:
    // The burst drive in hand; under the slope, 16 units out from the ramp and facing it; up at
    // the surface; then full thrust, and the burst drive on.
    void RunUpTheRamp(PilotFrame& next) {
        MV2Object* ramp = pilot::Find(kSampleLevelOneRampId);
        if (!ramp) return;
        if (pilot::CurrentTool() != kBurstDrive) {
            if (taps_.Idle()) taps_.Tap(kPilotR);
            return;
        }
        const TvV3d r = pilot::PositionOf(ramp), p = pilot::Position();
        const TvV3d line{r.x, r.y - 2.5f, r.z + 16.0f}, ahead{r.x, p.y, r.z - 20.0f};
        const float top = r.y - 0.6f;
        switch (ramp_) {
        case 0:
            if (pilot::FlyTo(next, line, 1.5f)) ramp_ = 1;
            return;
        case 1: {
            const bool facing = pilot::TurnTowards(next, ahead, 1.5f);
            if (pilot::HoldHeight(next, top, 0.15f) && facing) ramp_ = 2, runFrames_ = 0;
            return;
        }
        default:
            pilot::TurnTowards(next, ahead, 1.0f);
            pilot::HoldHeight(next, top, 0.15f);
            next.Hold(kPilotW);
            if (++runFrames_ == 20) taps_.Tap(kPilotE);
            if (runFrames_ > 300 || p.z < r.z - 12.0f) ramp_ = 0;
            return;
        }
    }

    // Nose on a sack while it is on (left, then right), then on the body; fire while the line of
    // the nose passes close enough to the point that one of the gun's mounts may strike it.
    void Fight(PilotFrame& next, MV2Object* creature) {
        const MV2PondState& pond = MV2GetPondState();
        TvV3d q = pilot::PositionOf(creature);
        float reach = kBodyReach + kMountAside;
        if (pond.leftSack > 0.0f) q = SackAt(creature, "LeftSack", kSamplePondLeftSack), reach = kSamplePondSackReach + kMountAside;
        else if (pond.rightSack > 0.0f) q = SackAt(creature, "RightSack", kSamplePondRightSack), reach = kSamplePondSackReach + kMountAside;
        const TvV3d p = pilot::Position(), f = pilot::Facing();
        const float distance = std::max(pilot::DistanceTo(q), 0.1f);
        pilot::TurnTowards(next, q, 1.0f);
        pitch_.Toward(next, std::clamp((q.y - p.y) / distance, -0.7f, 0.7f));
        const TvV3d rel = TvV3dSub(q, p);
        const float along = TvV3dDot(rel, f);
        const TvV3d miss = TvV3dSub(rel, TvV3dScale(f, along));
        if (along > 0.0f && along < 40.0f && TvV3dDot(miss, miss) < reach * reach) next.Hold(kPilotSpace);
    }

    pilot::Tapper taps_;
    pilot::NosePitch pitch_;
    uint32_t consoleFrames_ = 0, runFrames_ = 0;
    int32_t ramp_ = 0;
    bool wasAway_ = false, sawTarget_ = false, pastRamp_ = false;
};

} // namespace

std::unique_ptr<Pilot> MakeRow19Pilot() {
    return std::make_unique<Row19Pilot>();
}

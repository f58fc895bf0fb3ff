// Row 33: level 10 from the row's start (or from level 9's way out). The craft folds its wheels,
// takes its suck-up in hand and hovers over each piece lying on the level with the suck-up on
// until the store holds it. With both pieces it rams the two switches in the north one after the
// other; each lets out three flies, which come chasing and are shot (six down open the door
// there); worn, it takes the repairs between them first. Then it rams the switch that starts the lift
// in the north-east and waits until the lift is up and its gate open again; then it flies into
// the deposit and stays there while the deposit takes them, one and, some seconds later, the
// other. Then it rams the exit switch (pushed in eastwards), which leads into level 11. Flies
// that chase it it shoots first.
#include "tests/support/pilots/pilot_row33.h"

#include <optional>

#include "engine/core/matrix.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/player/tools.h"
#include "tests/support/pilots/pilot_ram.h"
#include "tests/support/pilots/pilot_row32.h"
#include "tests/support/pilots/pilot_rows21.h"

namespace {

constexpr int32_t kPiece = 133;
constexpr uint32_t kDeposit = 0x0A000005, kExitSwitch = 0x0A00001B;
constexpr uint32_t kLiftSwitch = 0x0A000010, kLiftGate = 0x0A000008;
constexpr uint32_t kFlySwitches[2] = {0x0A000009, 0x0A00000A};
// The repairs on the level (each gives back half the craft's energy), taken below this much
// energy (of 200).
constexpr int32_t kRepairType = 440;
constexpr float kLowEnergy = 150.0f;
// How long the craft waits by the lift's switch for its gate to stir.
constexpr uint32_t kLiftPatienceMs = 10000;

class Row33Pilot : public Pilot {
public:
    void Fly(uint32_t, PilotFrame& next) override {
        Steer(next);
        motion_.Note();
    }

private:
    void Steer(PilotFrame& next) {
        if (!round_.Fly(next, 10) || !pilot::FoldWheels(round_.taps)) return;
        // Flies that chase the craft are shot first.
        if (pilot::ShootChasers(next, 30.0f)) return;
        const intptr_t stored = pilot::SuckUpStored();
        // Each time the store shrinks in the deposit, the deposit has taken one.
        if (stored < stored_) delivered_ += int32_t(stored_ - stored);
        stored_ = stored;
        if (delivered_ >= 2) {
            rammer_.Ram(next, pilot::Find(kExitSwitch));
            return;
        }
        const std::vector<MV2Object*> pieces = pilot::OfType(kPiece);
        if (!pieces.empty()) {
            // Over the pieces a few units above the seabed they lie on.
            pilot::SuckUpNearest(next, round_.taps, helm_, motion_, pieces, 9.0f, true);
            return;
        }
        // Stung by the flies (or come from level 9 worn), the craft takes the repairs between
        // the flies' switches.
        if (MV2Object* craft = pilot::Craft(); craft && craft->energy < kLowEnergy)
            if (MV2Object* repair = pilot::NearestLive(kRepairType, 1.0e9f)) {
                helm_.FlyTo(next, pilot::PositionOf(repair), 0.2f);
                return;
            }
        // The flies' switches in the north, one after the other.
        if (flySwitches_ < 2) {
            if (rammer_.Ram(next, pilot::Find(kFlySwitches[flySwitches_]))) ++flySwitches_, rammer_.Forget();
            return;
        }
        if (!LiftUp(next)) return;
        // Into the deposit from above, and held in it.
        MV2Object* deposit = pilot::Find(kDeposit);
        if (!deposit || !deposit->matrix) return;
        const TvV3d at = deposit->matrix->pos;
        if (pilot::FlatDistanceTo(at) > 2.0f)
            helm_.FlyTo(next, {at.x, at.y + 4.0f, at.z}, 1.0f);
        else
            helm_.FlyTo(next, at, 0.2f);
    }

    // The lift started by its switch, and waited for until its gate has lifted again; true then.
    bool LiftUp(PilotFrame& next) {
        if (liftUp_) return true;
        MV2Object* gate = pilot::Find(kLiftGate);
        if (!gate || !gate->matrix) return true;
        if (!gateHome_) gateHome_ = gate->matrix->pos.y;
        // The gate seen lifted ends the wait, whether or not the craft saw its blow take.
        liftUp_ = gate->matrix->pos.y > *gateHome_ + 4.0f;
        if (liftUp_) return true;
        if (!liftRammed_) {
            if (rammer_.Ram(next, pilot::Find(kLiftSwitch))) liftRammed_ = true, waitedMs_ = 0, rammer_.Forget();
            return false;
        }
        // A gate that has not stirred after a while: the switch did not take the blow, and the
        // craft rams it again.
        next.ms = 133;
        if (gate->matrix->pos.y < *gateHome_ + 0.5f && (waitedMs_ += next.ms) > kLiftPatienceMs) liftRammed_ = false;
        return false;
    }

    pilot::LevelRound round_;
    pilot::Helm helm_;
    pilot::Motion motion_;
    pilot::Rammer rammer_;
    bool liftRammed_ = false, liftUp_ = false;
    std::optional<float> gateHome_;
    intptr_t stored_ = 0;
    int32_t delivered_ = 0, flySwitches_ = 0;
    uint32_t waitedMs_ = 0; // ms waited for the lift since the switch was rammed
};

} // namespace

std::unique_ptr<Pilot> MakeRow33Pilot() {
    return std::make_unique<Row33Pilot>();
}

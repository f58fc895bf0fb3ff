// Row 33: level 10 from the row's start (or from level 9's way out). The craft folds its wheels,
// takes its suck-up in hand and hovers over each piece lying on the level with the suck-up on
// until the store holds it; with both pieces it flies into the deposit and stays there while the
// deposit takes them, one and, some seconds later, the other. Then it rams the exit switch
// (pushed in eastwards), which leads into level 11.
#include "tests/support/pilot_row33.h"

#include "engine/core/matrix.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/player/tools.h"
#include "tests/support/pilot_row32.h"
#include "tests/support/pilot_rows21.h"

namespace {

constexpr int32_t kPiece = 133;
constexpr uint32_t kDeposit = 0x0A000005, kExitSwitch = 0x0A00001B;

class Row33Pilot : public Pilot {
public:
    void Fly(uint32_t, PilotFrame& next) override {
        Steer(next);
        motion_.Note();
    }

private:
    void Steer(PilotFrame& next) {
        if (!round_.Fly(next, 10) || !pilot::FoldWheels(round_.taps)) return;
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
        // Into the deposit from above, and held in it.
        MV2Object* deposit = pilot::Find(kDeposit);
        if (!deposit || !deposit->matrix) return;
        const TvV3d at = deposit->matrix->pos;
        if (pilot::FlatDistanceTo(at) > 2.0f)
            helm_.FlyTo(next, {at.x, at.y + 4.0f, at.z}, 1.0f);
        else
            helm_.FlyTo(next, at, 0.2f);
    }

    pilot::LevelRound round_;
    pilot::Helm helm_;
    pilot::Motion motion_;
    pilot::Rammer rammer_;
    intptr_t stored_ = 0;
    int32_t delivered_ = 0;
};

} // namespace

std::unique_ptr<Pilot> MakeRow33Pilot() {
    return std::make_unique<Row33Pilot>();
}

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

constexpr int32_t kPiece = 133, kSuckUp = 5;
constexpr uint32_t kDeposit = 0x0A000005, kExitSwitch = 0x0A00001B;

// What the suck-up's gauge shows: how many things the store holds.
intptr_t Stored() {
    intptr_t count = 0;
    if (MV2Object* craft = pilot::Craft()) MV2SendToolCommand(craft, kSuckUp, 37, 0, &count);
    return count;
}

class Row33Pilot : public Pilot {
public:
    void Fly(uint32_t, PilotFrame& next) override {
        Steer(next);
        motion_.Note();
    }

private:
    void Steer(PilotFrame& next) {
        if (!round_.Fly(next, 10) || !pilot::FoldWheels(round_.taps)) return;
        const intptr_t stored = Stored();
        // Each time the store shrinks in the deposit, the deposit has taken one.
        if (stored < stored_) delivered_ += int32_t(stored_ - stored);
        stored_ = stored;
        if (delivered_ >= 2) {
            rammer_.Ram(next, pilot::Find(kExitSwitch));
            return;
        }
        const std::vector<MV2Object*> pieces = pilot::OfType(kPiece);
        if (!pieces.empty()) {
            TakeIn(next, pieces);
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

    // The suck-up in hand; over the nearest piece from above, a little above it, with the
    // suck-up on.
    void TakeIn(PilotFrame& next, const std::vector<MV2Object*>& pieces) {
        if (pilot::CurrentTool() != kSuckUp) {
            if (round_.taps.Idle()) round_.taps.Tap(kPilotR);
            return;
        }
        MV2Object* nearest = pieces.front();
        for (MV2Object* p : pieces)
            if (pilot::DistanceTo(pilot::PositionOf(p)) < pilot::DistanceTo(pilot::PositionOf(nearest))) nearest = p;
        const TvV3d at = pilot::PositionOf(nearest);
        if (pilot::FlatDistanceTo(at) > 5.0f) {
            helm_.FlyTo(next, {at.x, at.y + 4.0f, at.z}, 2.0f);
            return;
        }
        motion_.MountOver(next, at, pilot::FlatDistanceTo(at) > 1.0f ? at.y + 2.5f : at.y + 0.7f);
        if (pilot::DistanceTo(at) < 4.0f) next.Hold(kPilotE);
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

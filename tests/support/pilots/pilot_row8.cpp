// Row 8: six pieces of salvage lie in a line by two sites; each is taken up with the magnet and
// set down at the drop point the row names for it (the HUD's objective while it is carried). Once
// all six are down the craft flies into the city and leaves the console: the
// campaign goes on with row 9.
#include <algorithm>
#include <cmath>

#include "engine/core/matrix.h"
#include "game/missions/missionflow.h"
#include "game/objects/objects.h"
#include "game/player/turret.h"
#include "tests/support/pilots/campaign_pilot.h"

namespace {

constexpr uint32_t kSalvage = 0x3F0000, kFirstDrop = 0x3F0006, kLastDrop = 0x3F000B;
constexpr int32_t kPieces = 6, kMagnet = 0;
// The magnet hangs 0.7 to the left of the craft's centre line: the craft comes up on a piece with
// it that far to its left.
constexpr float kMountLeft = 0.7f;
// Where the craft waits before it creeps up on a piece, behind it along the line of approach.
constexpr float kStandOff = 4.5f;
// How far ahead of the craft's centre a piece is taken.
constexpr float kTakeAhead = 1.2f;
// Frames the craft is left to steady before the magnet goes out.
constexpr uint32_t kSteadyFrames = 2;

class Row8Pilot : public Pilot {
public:
    void Fly(uint32_t frame, PilotFrame& next) override {
        frame_ = frame;
        if (!pilot::Craft() || pilot::Mode() != 0) {
            if (pilot::Mode() == 9) pilot::LeaveConsole(consoleFrames_++, next);
            return;
        }
        consoleFrames_ = 0;
        const Phase before = phase_;
        switch (phase_) {
        case Phase::Magnet: Magnet(next); break;
        case Phase::Choose: Choose(); break;
        case Phase::Stage: Stage(next); break;
        case Phase::Creep: Creep(next); break;
        case Phase::Steady: Steady(); break;
        case Phase::Take: Take(next); break;
        case Phase::Tow: Tow(next); break;
        case Phase::Settle: Settle(); break;
        case Phase::BackOff: BackOff(next); break;
        case Phase::Home: city_.Fly(next); break;
        }
        if (phase_ != before) since_ = frame;
    }

private:
    uint32_t consoleFrames_ = 0;
    enum class Phase { Magnet, Choose, Stage, Creep, Steady, Take, Tow, Settle, BackOff, Home };

    uint32_t Since() const { return frame_ - since_; }

    // R until the magnet is the current tool (a tap, then a look at the HUD).
    void Magnet(PilotFrame& next) {
        if (pilot::CurrentTool() == kMagnet) {
            phase_ = Phase::Choose;
            return;
        }
        if (Since() % 12 < 3) next.Hold(kPilotR);
    }

    static MV2Object* Piece(int32_t i) { return pilot::Find(kSalvage + uint32_t(i)); }

    // A piece still folded lies where it was found; set down at its drop point, it unfolds.
    static bool Waiting(const MV2Object* piece) {
        const MV2DeployableTurretData* t = piece ? MV2GetTurretData(const_cast<MV2Object*>(piece)) : nullptr;
        return t && t->state == kMV2TurretFolded;
    }

    // The first piece along the line still waiting.
    void Choose() {
        for (int32_t i = 0; i < kPieces; ++i)
            if (Waiting(Piece(i))) {
                piece_ = i;
                phase_ = Phase::Stage;
                return;
            }
        phase_ = Phase::Home;
    }

    // The craft's centre line passes the piece 0.7 to its right, so that the magnet's aim runs
    // through it: `back` units behind the piece along +x.
    TvV3d Behind(const MV2Object* piece, float back) const {
        const TvV3d q = pilot::PositionOf(piece);
        return {q.x - back, q.y, q.z - kMountLeft};
    }

    // Behind the piece on the line of approach (its height is matched as the craft creeps up).
    void Stage(PilotFrame& next) {
        MV2Object* piece = Piece(piece_);
        if (!Waiting(piece)) {
            phase_ = Phase::Choose;
            return;
        }
        const TvV3d at = Behind(piece, kStandOff);
        if (pilot::FlatDistanceTo(at) < 1.0f) {
            phase_ = Phase::Creep;
            return;
        }
        pilot::TurnTowards(next, at, 3.0f);
        pilot::HoldHeight(next, at.y + 0.5f, 0.3f);
        pitch_.Toward(next, 0.0f);
        if (std::fabs(pilot::BearingTo(at)) < 25.0f) next.Hold(kPilotW);
    }

    // Up on the piece with the magnet's aim on it: the heading through the point beside it, the
    // craft at its height where it can be, and the nose pitched at it where it cannot; forward in
    // short pushes until the aim lights up.
    void Creep(PilotFrame& next) {
        MV2Object* piece = Piece(piece_);
        if (!Waiting(piece)) {
            phase_ = Phase::Choose;
            return;
        }
        const TvV3d q = pilot::PositionOf(piece), p = pilot::Position();
        const float ahead = q.x - p.x;
        // The cable reaches about a unit from its mount: the magnet goes out once its aim is on
        // the piece that close.
        if (pilot::MagnetSighted() && ahead < kTakeAhead) {
            phase_ = Phase::Steady;
            return;
        }
        if (ahead < 0.9f || Since() > 600) {
            phase_ = Phase::BackOff;
            return;
        }
        // A piece at rest lies on the seabed, too low for the craft to come level with it: the
        // craft keeps clear of the seabed above it and pitches its nose down at it.
        const bool resting = std::fabs(q.y - pieceY_) < 0.01f;
        pieceY_ = q.y;
        const bool facing = pilot::TurnTowards(next, Behind(piece, 0.0f), 1.0f);
        pilot::HoldHeight(next, resting ? q.y + 1.1f : q.y, 0.15f);
        const float reach = std::max(ahead - 0.5f, 0.8f);
        pitch_.Toward(next, std::clamp((q.y - p.y) / std::hypot(reach, q.y - p.y), -0.6f, 0.6f));
        const uint32_t every = ahead > 3.0f ? 1 : ahead > 2.0f ? 2 : 4;
        if ((facing || std::fabs(pilot::BearingTo(Behind(piece, 0.0f))) < 5.0f) && ahead > kTakeAhead - 0.1f &&
            frame_ % every == 0)
            next.Hold(kPilotW);
    }

    // A moment with the keys let go, for the craft to steady; the magnet goes out if its aim is
    // still on the piece.
    void Steady() {
        if (Since() < kSteadyFrames) return;
        phase_ = pilot::MagnetSighted() ? Phase::Take : Phase::Creep;
    }

    void Take(PilotFrame& next) {
        MV2Object* piece = Piece(piece_);
        if (pilot::MagnetHeld() == piece && piece) {
            phase_ = Phase::Tow;
            return;
        }
        if (Since() < 3) next.Hold(kPilotE);
        else if (!pilot::MagnetOut() && Since() > 10) phase_ = Phase::BackOff;
        else if (Since() > 120) phase_ = Phase::BackOff;
    }

    // Carried: over the drop point the HUD points at, the piece is let go.
    void Tow(PilotFrame& next) {
        MV2Object* piece = Piece(piece_);
        if (!piece || pilot::MagnetHeld() != piece) {
            phase_ = Phase::Settle;
            return;
        }
        MV2Object* drop = pilot::Objective();
        if (!drop || drop->scriptId < int32_t(kFirstDrop) || drop->scriptId > int32_t(kLastDrop)) {
            if (Since() > 60) release_ = true;
        } else {
            const TvV3d d = pilot::PositionOf(drop), q = pilot::PositionOf(piece), p = pilot::Position();
            if (std::hypot(d.x - q.x, d.z - q.z) < 1.2f) release_ = true;
            else pilot::FlyTo(next, {p.x + d.x - q.x, p.y, p.z + d.z - q.z}, 0.4f);
        }
        if (release_) {
            // Let go (a tap of E, again while the magnet still holds it).
            next.held.clear();
            if (releaseFrames_++ % 30 < 3) next.Hold(kPilotE);
        }
    }

    void Settle() {
        release_ = false;
        releaseFrames_ = 0;
        if (pilot::MagnetOut() && Since() < 90) return;
        phase_ = Phase::Choose;
        if (Waiting(Piece(piece_))) phase_ = Phase::BackOff;
    }

    void BackOff(PilotFrame& next) {
        if (pilot::MagnetOut() && pilot::MagnetHeld() == nullptr && Since() < 3) next.Hold(kPilotE);
        if (Since() < 25) next.Hold(kPilotS);
        else phase_ = Phase::Choose;
    }

    Phase phase_ = Phase::Magnet;
    uint32_t frame_ = 0, since_ = 0;
    int32_t piece_ = 0;
    bool release_ = false;
    int32_t releaseFrames_ = 0;
    float pieceY_ = 0.0f;
    pilot::NosePitch pitch_;
    pilot::CityEntry city_;
};

} // namespace

std::unique_ptr<Pilot> MakeRow8Pilot() {
    return std::make_unique<Row8Pilot>();
}

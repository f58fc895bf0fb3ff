// Row 34: level 11 from the row's start (or from level 10's way out), played as its words say:
// no key is pressed before a line drawn whole on the HUD has named it. The craft folds its
// wheels once the words say how, and fights: every stone ball the scarab stamps out is shot as it
// rolls in, every fly that comes out of one is shot, and once the scarab turns its back and
// attacks with its laser, the craft shoots at the laser's emitter while sliding along its circle
// out of the beam. The scarab falls and drops its prize; once the line that says so has been
// drawn whole, the craft flies into it, which leads back to level 2.
#include "tests/support/pilots/pilot_row34.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/frame.h"
#include "engine/core/matrix.h"
#include "game/creatures/scarab.h"
#include "game/frontend/hudmessages.h"
#include "shell/bytes.h"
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

// The keys the HUD's lines name, learnt as each line is drawn whole: a person presses none before.
class NamedKeys {
public:
    void Note() {
        const MV2HudMessage& m = gMV2HudMessages.slots[gMV2HudMessages.read];
        if (m.state != kMV2MessageShowing || !m.text.text) {
            foldShown_ = 0;
            return;
        }
        const int32_t characters = int32_t(MV2ReadU32(m.text.text) & 0xFFFF);
        if (m.text.revealCount >= 0 && m.text.revealCount < characters) return;
        for (const Line& line : kLines)
            if (line.id == m.text.id)
                for (const PilotKey& k : line.keys)
                    if (k.scan && !Named(k)) named_.push_back(k);
        if (m.text.id == kDownLine) downRead = true;
        // A folding line: "E folds the wheels." or "R, then E, ...", up to "R four times, then E".
        const bool folding = m.text.id >= kFoldFirst && m.text.id <= kFoldLast;
        if (folding && m.text.id != foldShown_) foldPresses = int32_t(m.text.id - kFoldFirst);
        foldShown_ = folding ? m.text.id : 0;
    }
    // The presses of R the folding line last read named, counted down as they are made.
    int32_t foldPresses = -1;
    // Whether the line that tells of the scarab's fall and its prize has been drawn whole.
    bool downRead = false;
    bool Named(const PilotKey& key) const {
        for (const PilotKey& k : named_)
            if (k == key) return true;
        return false;
    }
    // Only the named keys of `next` stay held.
    void Keep(PilotFrame& next) const {
        std::vector<PilotKey> kept;
        for (const PilotKey& k : next.held)
            if (Named(k)) kept.push_back(k);
        next.held = kept;
    }

private:
    struct Line {
        uint32_t id;
        PilotKey keys[4];
    };
    // The lines that name keys: the craft's drive, its wheels (driving, folding, folded), and
    // the row's own (the ring, the balls, the flies and the nose's keys, the laser, the prize).
    static constexpr Line kLines[] = {
        {1072, {kPilotW, kPilotS}},         {1073, {kPilotW, kPilotS}},
        {1074, {kPilotW}},                  {1075, {kPilotE}},
        {1076, {kPilotR, kPilotE}},         {1077, {kPilotR, kPilotE}},
        {1078, {kPilotR, kPilotE}},         {1079, {kPilotR, kPilotE}},
        {1080, {kPilotW, kPilotQ}},         {1441, {kPilotA, kPilotD}},
        {1442, {kPilotSpace}},              {1443, {kPilotQ, kPilotZ}},
        {1444, {kPilotC}},                  {1445, {kPilotW}},
        {2301, {kPilotUp, kPilotDown}},
    };
    static constexpr uint32_t kFoldFirst = 1075, kFoldLast = 1079, kDownLine = 1445;
    std::vector<PilotKey> named_;
    uint32_t foldShown_ = 0; // the folding line showing at the last look
};

class Row34Pilot : public Pilot {
public:
    void Fly(uint32_t, PilotFrame& next) override {
        named_.Note();
        Play(next);
        named_.Keep(next);
    }

private:
    void Play(PilotFrame& next) {
        if (!round_.Fly(next, 11)) return;
        // The wheels folded as the words say, once they have said how.
        if (!pilot::FoldWheelsAsTold(round_.taps, named_.foldPresses)) return;
        if (MV2Object* prize = pilot::FirstOfType(kPrize)) {
            // The craft goes for the prize once its line has been drawn whole: a person reads it first.
            if (named_.downRead) helm_.FlyTo(next, pilot::PositionOf(prize), 0.2f);
            return;
        }
        for (int32_t type : {kStoneBall, kFly})
            if (MV2Object* target = pilot::NearestLive(type, 1.0e9f)) {
                FireFromTheCircle(next, pilot::PositionOf(target), target->radius);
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

    NamedKeys named_;
    pilot::LevelRound round_;
    pilot::Helm helm_;
};

} // namespace

std::unique_ptr<Pilot> MakeRow34Pilot() {
    return std::make_unique<Row34Pilot>();
}

// Row 38: level 6 from the row's start (or from row 37's arrival, where the craft first lets go
// of the keys the chase held through the gate). The step that lights up is flown across, through
// its middle, from a point east of it to one west of it and back, until it goes dark: a step
// counts only when left on its own side, which the craft finds by crossing it both ways. Between
// the steps come the fights: the craft shoots the held craft as they leave their holders, the
// spores as they come, and the eggs.
#include "tests/support/pilots/pilot_row38.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "game/missions/mission38.h"
#include "game/objects/objects.h"
#include "shell/controls.h"
#include "tests/support/pilots/pilot_rows21.h"

namespace {

constexpr int32_t kHeldCraft = 330, kLargeSpore = 353, kSmallSpore = 354, kEgg = 393, kRepair = 440;
// The craft's energy (of 200 when whole) below which it tops up at a repair before it fights on:
// row 37's chase may bring it here hurt, and the spores' escorts take much in a few frames.
constexpr float kLowEnergy = 120.0f;
// The first holder: the craft waits facing the holders while none has left yet.
constexpr uint32_t kFirstHolder = 0x06070022;
// How far east and west of a step the craft turns to cross it again.
constexpr float kCrossOff = 8.0f;
// A held craft more than this far from where it was first seen has left its holder.
constexpr float kLeft = 1.0f;

// The objects of a type still there: one whose energy has run down to nothing stays until it
// goes below it, and is shot again.
std::vector<MV2Object*> Standing(int32_t type) {
    std::vector<MV2Object*> standing = pilot::OfType(type);
    std::erase_if(standing, [](const MV2Object* o) { return o->energy < 0.0f || !o->matrix; });
    return standing;
}

MV2Object* Nearest(const std::vector<MV2Object*>& objects) {
    MV2Object* best = nullptr;
    for (MV2Object* o : objects)
        if (!best || pilot::DistanceTo(pilot::PositionOf(o)) < pilot::DistanceTo(pilot::PositionOf(best))) best = o;
    return best;
}

class Row38Pilot : public Pilot {
public:
    void Fly(uint32_t, PilotFrame& next) override {
        if (!round_.Fly(next, 6)) {
            upMs_ = 0;
            helm_.Reset();
            return;
        }
        if (!KeysLetGo(next)) {
            helm_.Reset();
            return;
        }
        NoteHomes();
        // What the screen shows: the step lit up, or the fight that is on between two steps.
        const MV2Mission38State& m = gMV2Mission38;
        // Hurt (the HUD's energy gauge under three fifths): to the nearest repair first.
        MV2Object* craft = pilot::Craft();
        if (craft && craft->energy < kLowEnergy)
            if (MV2Object* repair = Nearest(Standing(kRepair))) {
                helm_.FlyTo(next, pilot::PositionOf(repair), 0.3f);
                return;
            }
        if (MV2Object* foe = Foe(m.phase)) {
            pilot::Attack(next, foe);
            return;
        }
        MV2Object* step = m.phase == m.currentStep ? pilot::Find(uint32_t(kMV2Mission38StepIds[m.currentStep])) : nullptr;
        if (!step) {
            if (MV2Object* holder = pilot::Find(kFirstHolder)) helm_.Turn(next, pilot::PositionOf(holder));
            return;
        }
        Cross(next, m.currentStep, pilot::PositionOf(step));
    }

private:
    // Row 37's chase comes through its gate onto level 6 with keys down, and the game takes no key
    // that is down as its screen changes, nor one pressed before its hold-off has passed, until
    // that key is let go: a turn key held on from there would turn nothing, and the craft would
    // wait for ever for the turn. So the keys stay up for the hold-off, and a frame more, once
    // the craft is in play.
    bool KeysLetGo(const PilotFrame& next) {
        if (upMs_ > kMV2ControlsHoldOffMs + next.ms) return true;
        upMs_ += next.ms;
        return false;
    }

    // Across the step: to the nearer of its two crossing points first, then to the other, and
    // so on while it stays lit.
    void Cross(PilotFrame& next, int32_t step, TvV3d at) {
        const TvV3d east{at.x + kCrossOff, at.y, at.z}, west{at.x - kCrossOff, at.y, at.z};
        if (step != crossing_) {
            crossing_ = step;
            westward_ = pilot::DistanceTo(east) > pilot::DistanceTo(west);
        }
        if (helm_.FlyTo(next, westward_ ? west : east, 1.5f)) westward_ = !westward_;
    }

    // Where each held craft was first seen: one that has moved off it has been let go.
    void NoteHomes() {
        for (MV2Object* craft : Standing(kHeldCraft))
            if (std::none_of(homes_.begin(), homes_.end(), [craft](const auto& h) { return h.first == craft; }))
                homes_.push_back({craft, pilot::PositionOf(craft)});
    }

    bool Released(MV2Object* craft) const {
        for (const auto& [o, home] : homes_)
            if (o == craft) {
                const TvV3d p = pilot::PositionOf(craft);
                const TvV3d d{p.x - home.x, p.y - home.y, p.z - home.z};
                return d.x * d.x + d.y * d.y + d.z * d.z > kLeft * kLeft;
            }
        return false;
    }

    // The nearest of the fight's foes: the craft let go, the spores, the eggs.
    MV2Object* Foe(int32_t phase) const {
        std::vector<MV2Object*> foes;
        if (phase == 3)
            for (MV2Object* craft : Standing(kHeldCraft))
                if (Released(craft)) foes.push_back(craft);
        if (phase == 5)
            for (int32_t type : {kLargeSpore, kSmallSpore})
                for (MV2Object* spore : Standing(type)) foes.push_back(spore);
        if (phase == 7) foes = Standing(kEgg);
        return Nearest(foes);
    }

    pilot::LevelRound round_;
    pilot::Helm helm_;
    std::vector<std::pair<MV2Object*, TvV3d>> homes_;
    int32_t crossing_ = -1;
    bool westward_ = true;
    uint32_t upMs_ = 0; // ms in play with the keys up
};

} // namespace

std::unique_ptr<Pilot> MakeRow38Pilot() {
    return std::make_unique<Row38Pilot>();
}

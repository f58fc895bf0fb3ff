// Row 36: the briefing watched and the console left, out of level 0 by the HUD's marker through
// the passage gate to level 1. There, past the border, the craft rams the three lock switches
// along the south from west to east and then the raid's gate switch in the north-east, fighting
// every raider that comes near on the way. Once the reinforced raider is in, the craft fights it
// down inside its countdown; the escape then takes the craft home to level 0, and once the success
// banner shows it goes into the city, where row 37 takes over.
#include "tests/support/pilots/pilot_row36.h"

#include <iterator>

#include "engine/core/matrix.h"
#include "game/missions/missiontimers.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "tests/support/pilots/pilot_ram.h"
#include "tests/support/pilots/pilot_rows18.h"
#include "tests/support/pilots/pilot_rows21.h"

namespace {

constexpr int32_t kRaiderType = 56;
// The lock switches west to east, then the raid's gate switch.
constexpr uint32_t kSwitches[] = {0x01070001, 0x01070002, 0x01070004, 0x01060002};
// A door each of the first two locks lifts.
constexpr uint32_t kLockDoors[] = {0x01070009, 0x01070007};
constexpr int32_t kCutSceneMode = 12;
// The height the craft crosses level 1 at, and how near a raider comes before it is fought.
constexpr float kCrossing = 12.0f, kFightWithin = 14.0f;

class Row36Pilot : public Pilot {
public:
    // Home at the end by the door the HUD points to.
    Row36Pilot() { round_.byShownDoor = true; }

    void Fly(uint32_t, PilotFrame& next) override {
        const uint32_t level = MV2GetCurrentLevelId() >> 24;
        if (level == 0 && away_) {
            // Home from the escape: into the city once the row's banner shows.
            if (round_.Fly(next)) next.ms = 133;
            return;
        }
        if (pilot::Mode() == kCutSceneMode) sceneSeen_ = true;
        if (!levelRound_.Fly(next, level)) return;
        if (level == 0) {
            // The gate out, as the HUD's marker shows it once the console is left.
            if (MV2Object* gate = pilot::Objective()) pilot::FlyTo(next, pilot::PositionOf(gate), 0.3f);
            return;
        }
        away_ = true;
        // Back in play after a cut-scene that came once the first two locks were in: the locks'.
        if (sw_ == 2 && sceneSeen_) locksScene_ = true;
        sceneSeen_ = false;
        MV2Object* raider = Nearest();
        while (sw_ < std::size(kSwitches) && Thrown(sw_))
            ++sw_, ram_ = pilot::SwitchRam();
        const bool switchesDone = sw_ == std::size(kSwitches);
        if (raider &&
            (switchesDone || pilot::DistanceTo(pilot::PositionOf(raider)) < kFightWithin)) {
            pilot::Attack(next, raider);
            return;
        }
        if (switchesDone) {
            next.ms = 133;
            return;
        }
        // A switch a raider's push or a glancing ram moved without throwing it is rammed again.
        if (ram_.Fly(next, kSwitches[sw_], kCrossing, helm_) && !Thrown(sw_))
            ram_ = pilot::SwitchRam();
    }

private:
    // Whether switch `i` has been thrown, as the screen shows it: the first two lift a door north
    // of them; the third, with the others in, brings the locks' cut-scene; the gate switch the
    // raid's cut-scene, and then the countdown on the HUD.
    bool Thrown(size_t i) {
        if (i < 2) {
            MV2Object* door = pilot::Find(kLockDoors[i]);
            if (!door) return false;
            float& rest = doorRest_[i];
            if (rest == 0.0f) rest = pilot::PositionOf(door).y;
            return pilot::PositionOf(door).y > rest + 2.0f;
        }
        return i == 2 ? locksScene_ : MV2GetMissionCountdown() != nullptr;
    }

    static MV2Object* Nearest() {
        MV2Object* best = nullptr;
        for (MV2Object* r : pilot::LiveOfType(kRaiderType))
            if (!best || pilot::DistanceTo(pilot::PositionOf(r)) <
                             pilot::DistanceTo(pilot::PositionOf(best)))
                best = r;
        return best;
    }

    bool away_ = false, sceneSeen_ = false, locksScene_ = false;
    float doorRest_[2] = {};
    size_t sw_ = 0;
    pilot::LevelRound levelRound_;
    pilot::RowRound round_;
    pilot::Helm helm_;
    pilot::SwitchRam ram_;
};

} // namespace

std::unique_ptr<Pilot> MakeRow36Pilot() {
    return std::make_unique<Row36Pilot>();
}

// Row 27: out of the city the craft waits in front of it while the site's messages and the
// eruption play. Once the hive stands, it takes up a place between the goal and the hive, facing
// the hive, and fights every spore that comes (the nearest first): it turns on it, keeps a few
// units off and fires while its nose is on it. Shots at a large spore first send its escorts home;
// once they are gone the shots hurt it and it splits into two small ones, which are shot down in
// turn. Once the success banner shows, home into the city, where row 28 takes over.
#include "tests/support/pilots/pilot_row27.h"

#include <algorithm>
#include <cmath>

#include "engine/core/matrix.h"
#include "game/creatures/creaturemath.h"
#include "game/objects/objects.h"
#include "game/player/weapons.h"
#include "tests/support/pilots/pilot_rows18.h"

namespace {

constexpr int32_t kLargeSpore = 353, kSmallSpore = 354;
constexpr uint32_t kHive = 0x2A0000, kGoal = 0x40224;
// Where the craft waits for spores: this far from the hive towards the goal, at the hive's
// height. It shoots at spores within reach, the one nearest its nose first, and strays no further
// than the leash from its place.
constexpr float kCampOff = 7.0f, kReach = 14.0f, kLeash = 6.0f, kNear = 3.0f;
// The energy below which the craft goes home for repairs, by the bay nearest the fight, and the
// energy it leaves the city with.
constexpr float kRepairBelow = 70.0f, kRepaired = 150.0f;
constexpr uint32_t kRepairDoor = 0x2001C;
// How long the craft waits at its place with spores out but none in sight before it goes after
// them (frames).
constexpr uint32_t kQuietFrames = 150;

class Row27Pilot : public Pilot {
public:
    // Home at the end by the door the HUD points to, the bay craft A came out of.
    Row27Pilot() { round_.byShownDoor = true; }

    void Fly(uint32_t, PilotFrame& next) override {
        if (!round_.Fly(next)) return;
        // Out of the city's door the game flies the craft; keys held through the hand-back stay
        // unseen until let go.
        if (!pilot::InControl()) return;
        // Badly hurt (the HUD's energy gauge low): into the city for repairs, then back out.
        MV2Object* craft = pilot::Craft();
        if (craft && craft->energy < kRepairBelow) repairing_ = true;
        if (craft && craft->energy > kRepaired) repairing_ = false;
        if (repairing_) {
            pilot::EnterCityAt(next, pilot::Find(kRepairDoor));
            return;
        }
        MV2Object* hive = pilot::Find(kHive);
        MV2Object* goal = pilot::Find(kGoal);
        MV2Object* spore = InSight();
        if (!hive || !goal) {
            // The approach and the eruption: nothing to do but watch (and shoot what comes).
            if (spore) Fight(next, spore);
            else next.ms = 133;
            return;
        }
        const TvV3d h = pilot::PositionOf(hive), g = pilot::PositionOf(goal);
        TvV3d way{g.x - h.x, 0.0f, g.z - h.z};
        const float length = std::hypot(way.x, way.z);
        if (length > 0.1f) way = {way.x / length, 0.0f, way.z / length};
        const TvV3d camp{h.x + way.x * kCampOff, h.y, h.z + way.z * kCampOff};
        if (spore && pilot::FlatDistanceTo(camp) < kLeash) {
            quiet_ = 0;
            Fight(next, spore);
            return;
        }
        // Nothing comes at the place a while, yet spores are out: after the nearest of them.
        MV2Object* stray = Nearest();
        quiet_ = stray ? quiet_ + 1 : 0;
        if (quiet_ > kQuietFrames) {
            if (pilot::DistanceTo(pilot::PositionOf(stray)) > kReach * 0.5f)
                helm_.FlyTo(next, pilot::PositionOf(stray), kReach * 0.4f);
            else
                Fight(next, stray);
            return;
        }
        // Back to the place by the hive, facing it: spores come out there and at the craft.
        if (pilot::FlatDistanceTo(camp) > 1.5f) {
            helm_.FlyTo(next, camp, 1.0f);
            return;
        }
        helm_.Turn(next, h, 4.0f);
        pilot::HoldHeight(next, h.y, 0.5f);
    }

private:
    // The nearest live spore, or null.
    static MV2Object* Nearest() {
        MV2Object* best = nullptr;
        for (int32_t type : {kLargeSpore, kSmallSpore})
            for (MV2Object* s : pilot::LiveOfType(type))
                if (!best || pilot::DistanceTo(pilot::PositionOf(s)) < pilot::DistanceTo(pilot::PositionOf(best)))
                    best = s;
        return best;
    }

    // The live spore within reach that lies nearest the craft's nose (by the turn to it, a unit
    // of distance counting as much as ten degrees), or null.
    static MV2Object* InSight() {
        MV2Object* best = nullptr;
        float score = 0.0f;
        for (int32_t type : {kLargeSpore, kSmallSpore})
            for (MV2Object* s : pilot::LiveOfType(type)) {
                const TvV3d at = pilot::PositionOf(s);
                const float d = pilot::DistanceTo(at);
                if (d > kReach) continue;
                const float value = std::fabs(pilot::BearingTo(at)) + 10.0f * d;
                if (!best || value < score) best = s, score = value;
            }
        return best;
    }

    // The gun's line on the spore (the craft turned and pitched so that the line from the muzzle
    // along its nose passes through it), a few units off; fire while it does.
    void Fight(PilotFrame& next, const MV2Object* spore) {
        const TvV3d q = pilot::PositionOf(spore), p = pilot::Position(), f = pilot::Facing(), m = Muzzle();
        // The muzzle sits off the craft's centre line: aim the centre line that far beside the spore.
        const TvV3d off{m.x - p.x, m.y - p.y, m.z - p.z};
        const float ahead = off.x * f.x + off.y * f.y + off.z * f.z;
        const TvV3d aim{q.x - (off.x - f.x * ahead), q.y, q.z - (off.z - f.z * ahead)};
        const float distance = pilot::DistanceTo(q), flat = pilot::FlatDistanceTo(q), bearing = pilot::BearingTo(q);
        const float rise = std::clamp((q.y - m.y) / std::max(distance, 0.1f), -0.7f, 0.7f);
        helm_.Turn(next, aim, 1.5f);
        pitch_.Toward(next, rise);
        if (std::fabs(bearing) < 60.0f && flat < kNear) next.Hold(kPilotS);
        float along = 0.0f;
        if (OnLine(m, q, spore->radius + 0.1f, &along) && along < kReach && !FriendInTheWay(m, along + 4.0f))
            next.Hold(kPilotSpace);
    }

    // Where the gun's shots leave the craft (the craft's centre without a gun).
    static TvV3d Muzzle() {
        TvV3d m = pilot::Position();
        if (MV2Object* craft = pilot::Craft()) MV2GetWeaponMuzzlePosition(craft, &m.x);
        return m;
    }

    // Whether the line from `from` along the craft's nose passes within `reach` of `at` ahead;
    // `along` takes how far ahead.
    static bool OnLine(TvV3d from, TvV3d at, float reach, float* along) {
        const TvV3d f = pilot::Facing();
        const TvV3d rel{at.x - from.x, at.y - from.y, at.z - from.z};
        *along = rel.x * f.x + rel.y * f.y + rel.z * f.z;
        const TvV3d miss{rel.x - f.x * *along, rel.y - f.y * *along, rel.z - f.z * *along};
        return *along > 0.0f && std::sqrt(miss.x * miss.x + miss.y * miss.y + miss.z * miss.z) < reach;
    }

    // A city craft (another of the craft's own kind) on the line of fire within `range`: shots
    // at it are shots at a friend.
    static bool FriendInTheWay(TvV3d from, float range) {
        MV2Object* craft = pilot::Craft();
        if (!craft) return false;
        for (MV2Object* other : pilot::OfType(MV2TypeOf(craft))) {
            float along = 0.0f;
            if (other != craft && OnLine(from, pilot::PositionOf(other), other->radius + 1.5f, &along) && along < range)
                return true;
        }
        return false;
    }

    pilot::RowRound round_;
    bool repairing_ = false;
    uint32_t quiet_ = 0;
    pilot::Helm helm_;
    pilot::NosePitch pitch_;
};

} // namespace

std::unique_ptr<Pilot> MakeRow27Pilot() {
    return std::make_unique<Row27Pilot>();
}

// Row 20: the row hands the player the borrowed craft by mining site 2 while rocks rain down on
// the site's guarded parts. The craft comes unarmed: the player first flies over the gun and the
// ammunition lying beside it (more whenever the rounds run low), then keeps east of where the
// rocks come down and shoots each large rock about to land on a part while it is still well above
// it, the one nearest to landing first, and stays on it until it is shot: what a large rock leaves
// where it lands grinds a part away, while the small rocks only scratch them. Between rocks it
// waits east of the site, halfway up. It keeps out from under the rocks and away from what hangs
// where a rock broke. Once the time is up, whether the site held or not, it flies back into the
// city (in the player's own craft, which the row gives back), and the campaign goes on with row 21.
#include <cmath>
#include <vector>

#include "engine/core/matrix.h"
#include "game/creatures/creaturemath.h"
#include "game/creatures/submarines.h"
#include "game/objects/objects.h"
#include "game/objects/objecttypes.h"
#include "game/player/weapons.h"
#include "tests/support/pilots/pilot_rows18.h"

namespace {

constexpr uint32_t kBorrowed = 0x4C0008;
// The gun's pickup and its ammunition's, beside the borrowed craft, and the gun's slot.
constexpr int32_t kGunPickup = 455, kAmmoPickup = 460, kPinGunSlot = 27;
// Ammunition is fetched when the rounds fall below the first figure, up to the second.
constexpr int32_t kFetchBelow = 12, kFetchUpTo = 75;
// The guarded parts; the large rocks, which break them where they land; the medium rocks, which
// hang where a large one broke and grind what touches them; the small rocks, which only scratch.
constexpr uint32_t kGuarded[5] = {0x20036, 0x20033, 0x20032, 0x20037, 0x2001B};
constexpr int32_t kLargeRock = 365, kHangingRock = 366, kSmallRock = 367;
// The room the craft keeps from a hanging rock's surface.
constexpr float kClearOfHanging = 2.5f;
// The craft keeps from under any rock up to this high above it, with this much room beside it.
constexpr float kFallingWatch = 5.0f, kFallingRoom = 0.8f;
// A rock that sinks within this of touching a part (horizontally) lands on it.
constexpr float kStrikeMargin = 0.6f;
// A rock is shot only this high above the parts: what it leaves then hangs clear of them, and a
// shot that misses flies over them.
constexpr float kShootAbove = 2.8f;
// A rock already met is still shot down to this over a part, short of landing on it.
constexpr float kStillShot = 2.0f;
// The height the craft waits at between rocks.
constexpr float kWatchY = 12.0f;
// The craft meets a rock level with it, at about this range, never higher than this (the rocks
// come down out of the air into the water below it).
constexpr float kRange = 4.0f, kHighest = 20.0f;
// East of where the rocks come down on the site (and west of the small rocks that keep falling
// further east), clear of them and of the jellyfish and the flies west of the site.
constexpr float kEastOfTheFall = 53.0f;
// Frames between two shots: the gun's reload.
constexpr uint32_t kShotGap = 6;
// How near the line of the shots passes the rock's centre for a shot, and how far below the
// craft's centre the gun's shots fly.
constexpr float kAimed = 0.45f, kShotsBelow = 0.45f;
// Frames of the craft's climb or fall it keeps going after the key is let go, and the height error
// let stand.
constexpr float kHeightLead = 8.0f, kHeightTolerance = 0.15f;

class Row20Pilot : public Pilot {
public:
    Row20Pilot() {
        round_.byShownDoor = true;
        round_.homeAfterLoss = true;
    }
    void Fly(uint32_t, PilotFrame& next) override {
        if (!round_.Fly(next)) return;
        MV2Object* borrowed = pilot::Find(kBorrowed);
        // Until the row hands the borrowed craft over, there is nothing to do but watch.
        if (!borrowed || pilot::Craft() != borrowed || !pilot::InControl()) {
            next.ms = 133;
            return;
        }
        Steer(next);
        motion_.Note();
        lastY_ = pilot::Position().y;
    }

private:
    void Steer(PilotFrame& next) {
        if (shotWait_ > 0) --shotWait_;
        // A shot's key is held two frames, as a person's tap is.
        if (shotWait_ + 2 > kShotGap) next.Hold(kPilotSpace);
        if (const MV2Object* pickup = NextPickup()) {
            helm_.FlyTo(next, pilot::PositionOf(pickup), 0.4f);
            return;
        }
        if (ClearOfHanging(next) || ClearOfFalling(next)) return;
        // A rock met stays the target until it is shot or down: let go, it lands for sure.
        if (!Live(target_) || !Threatens(target_, kStillShot)) target_ = Lowest();
        if (target_) {
            watchZ_ = target_->matrix->pos.z;
            Meet(next, target_);
        } else if (pilot::FlatDistanceTo({kEastOfTheFall, kWatchY, watchZ_}) > 1.5f ||
                   std::fabs(pilot::Position().y - kWatchY) > 1.5f) {
            // Between rocks, back to watch east of the site, halfway up, where the last came down.
            helm_.FlyTo(next, {kEastOfTheFall, kWatchY, watchZ_}, 1.0f);
        }
    }

    // The gun's rounds as the HUD shows them (-1 without the gun).
    static int32_t Rounds() {
        const MV2Object* craft = pilot::Craft();
        if (!craft || !craft->type || craft->type->privateDataSize < sizeof(MV2SubData) ||
            !craft->privateData)
            return -1;
        for (const MV2WeaponRecord* w =
                 static_cast<const MV2SubData*>(craft->privateData)->weapons.first;
             w; w = w->next)
            if (w->slot == kPinGunSlot) return int32_t(w->ammunition);
        return -1;
    }

    // The gun first; then ammunition while the rounds run low (the gun holds only so many), the
    // nearest each time; null when there is nothing to fetch.
    const MV2Object* NextPickup() {
        if (const MV2Object* gun = pilot::FirstOfType(kGunPickup)) return gun;
        const int32_t rounds = Rounds();
        if (rounds >= 0 && rounds < kFetchBelow) fetching_ = true;
        if (rounds >= kFetchUpTo) fetching_ = false;
        if (!fetching_) return nullptr;
        const MV2Object* nearest = nullptr;
        for (const MV2Object* o : pilot::OfType(kAmmoPickup))
            if (!nearest || pilot::DistanceTo(pilot::PositionOf(o)) <
                                pilot::DistanceTo(pilot::PositionOf(nearest)))
                nearest = o;
        return nearest;
    }

    static bool Live(const MV2Object* rock) {
        for (MV2Object* o : pilot::LiveOfType(kLargeRock))
            if (o == rock) return true;
        return false;
    }

    // A large rock over a part, within its reach and more than `above` over it.
    static bool Threatens(const MV2Object* rock, float above = kShootAbove) {
        const TvV3d r = pilot::PositionOf(rock);
        if (r.y > kHighest + 1.0f) return false;
        for (uint32_t id : kGuarded) {
            const MV2Object* part = pilot::Find(id);
            if (!part || !part->matrix) continue;
            const TvV3d p = pilot::PositionOf(part);
            if (std::hypot(r.x - p.x, r.z - p.z) < rock->radius + part->radius + kStrikeMargin &&
                r.y > p.y + above)
                return true;
        }
        return false;
    }

    // The threatening rock nearest to landing.
    static MV2Object* Lowest() {
        MV2Object* lowest = nullptr;
        for (MV2Object* rock : pilot::LiveOfType(kLargeRock))
            if (Threatens(rock) && (!lowest || rock->matrix->pos.y < lowest->matrix->pos.y))
                lowest = rock;
        return lowest;
    }

    // Off a medium rock hanging close by (it never sinks, and grinds what touches it): straight
    // away from it, up or down and back; true while the craft draws away.
    static bool ClearOfHanging(PilotFrame& next) {
        const MV2Object* nearest = nullptr;
        float best = kClearOfHanging;
        for (MV2Object* o : pilot::LiveOfType(kHangingRock)) {
            const float d = pilot::DistanceTo(pilot::PositionOf(o)) - o->radius;
            if (d < best) best = d, nearest = o;
        }
        if (!nearest) return false;
        const TvV3d h = pilot::PositionOf(nearest);
        next.Hold(h.y > pilot::Position().y ? kPilotZ : kPilotQ);
        const float bearing = pilot::BearingTo(h);
        if (std::fabs(bearing) < 70.0f)
            next.Hold(kPilotS);
        else if (std::fabs(bearing) > 110.0f)
            next.Hold(kPilotW);
        return true;
    }

    // From under a rock coming down on the craft, large or small: away from it along the nose;
    // true while it does.
    static bool ClearOfFalling(PilotFrame& next) {
        const MV2Object* craft = pilot::Craft();
        const TvV3d p = pilot::Position();
        for (int32_t type : {kLargeRock, kSmallRock})
            for (MV2Object* o : pilot::LiveOfType(type)) {
                const TvV3d r = pilot::PositionOf(o);
                if (r.y < p.y - 1.0f || r.y > p.y + kFallingWatch ||
                    std::hypot(r.x - p.x, r.z - p.z) > craft->radius + o->radius + kFallingRoom)
                    continue;
                next.Hold(std::fabs(pilot::BearingTo(r)) < 90.0f ? kPilotS : kPilotW);
                return true;
            }
        return false;
    }

    // Climbs or descends to `y`, letting go early by the climb or fall still in the craft.
    void Level(PilotFrame& next, float y) const {
        const float rise = pilot::Position().y - lastY_;
        const float ahead = y - pilot::Position().y - rise * kHeightLead;
        if (ahead > kHeightTolerance)
            next.Hold(kPilotQ);
        else if (ahead < -kHeightTolerance)
            next.Hold(kPilotZ);
    }

    // East of the rock, out of where the rocks come down, the shots' line level with it and the
    // nose on it; fires while the rock lies on the line the shots fly along.
    void Meet(PilotFrame& next, const MV2Object* rock) {
        const TvV3d r = rock->matrix->pos;
        // Whenever the rock lies on the shots' line, it is shot, on the way to the post too.
        Fire(next, r);
        const float height = r.y < kHighest ? r.y : kHighest;
        TvV3d post{r.x + kRange > kEastOfTheFall ? r.x + kRange : kEastOfTheFall, height, r.z};
        KeepPostClear(post, rock);
        if (pilot::FlatDistanceTo(post) > 1.5f) {
            helm_.FlyTo(next, post, 1.0f);
            return;
        }
        helm_.Reset();
        Level(next, height + kShotsBelow);
        const float bearing = pilot::BearingTo(r);
        motion_.Turn(next, bearing, 2.0f);
        if (std::fabs(bearing) < 30.0f && pilot::FlatDistanceTo(r) < kRange - 0.7f)
            next.Hold(kPilotS);
    }

    // Moves `post` east, along the shots' line, out of the room the craft keeps from the other
    // rocks: from another large rock coming down east of the target near the line, and from a
    // rock hanging beside the line at the height the craft waits at. Either would drive the
    // craft off its post again and again, and between a rock hanging above and one hanging
    // below it, it would only climb and dive, never facing the target.
    static void KeepPostClear(TvV3d& post, const MV2Object* rock) {
        const TvV3d r = rock->matrix->pos;
        const float craft = pilot::Craft()->radius;
        // A push past one rock may bring the post near another: a few passes settle it.
        for (int32_t pass = 0; pass < 4; ++pass) {
            bool moved = false;
            for (MV2Object* o : pilot::LiveOfType(kLargeRock)) {
                const TvV3d q = pilot::PositionOf(o);
                const float room = craft + o->radius + kFallingRoom + 0.3f;
                if (o != rock && q.y > post.y - 1.0f && std::fabs(q.z - r.z) < room && q.x > r.x &&
                    q.x + room > post.x)
                    post.x = q.x + room, moved = true;
            }
            for (MV2Object* o : pilot::LiveOfType(kHangingRock)) {
                const TvV3d q = pilot::PositionOf(o);
                const float room = o->radius + kClearOfHanging + 0.5f;
                const float dy = q.y - (post.y + kShotsBelow), dz = q.z - post.z;
                const float across = room * room - dy * dy - dz * dz;
                if (across <= 0.0f) continue;
                const float half = std::sqrt(across);
                if (std::fabs(post.x - q.x) < half) post.x = q.x + half, moved = true;
            }
            if (!moved) return;
        }
    }

    // Fires while `r` lies on the line the shots fly along (they leave below the nose).
    void Fire(PilotFrame& next, const TvV3d& r) {
        const TvV3d p = pilot::Position(), f = pilot::Facing();
        const TvV3d up = pilot::Craft()->matrix->up;
        const TvV3d rel{r.x - p.x + up.x * kShotsBelow, r.y - p.y + up.y * kShotsBelow,
                        r.z - p.z + up.z * kShotsBelow};
        const float along = rel.x * f.x + rel.y * f.y + rel.z * f.z;
        const TvV3d miss{rel.x - f.x * along, rel.y - f.y * along, rel.z - f.z * along};
        if (shotWait_ == 0 && along > 0.0f && along < 12.0f &&
            std::sqrt(miss.x * miss.x + miss.y * miss.y + miss.z * miss.z) < kAimed) {
            next.Hold(kPilotSpace);
            shotWait_ = kShotGap;
        }
    }

    pilot::RowRound round_;
    pilot::Helm helm_;
    pilot::Motion motion_;
    const MV2Object* target_ = nullptr;
    uint32_t shotWait_ = 0;
    float lastY_ = 0.0f, watchZ_ = 16.0f;
    bool fetching_ = true;
};

} // namespace

std::unique_ptr<Pilot> MakeRow20Pilot() {
    return std::make_unique<Row20Pilot>();
}

// Row 20: the row hands the player the borrowed craft by mining site 2 while large rocks rain
// down on the site's guarded parts. The craft comes unarmed: the player first flies over the gun
// and the ammunition lying beside it, then keeps west of the site's line of parts, clear of where
// the rocks fall, and shoots each rock that strikes what it lands on (the large and the small;
// the medium ones hang at the surface) as it sinks past the craft's nose, the one nearest to
// landing on a part first. Once the time is up and the site has held, it flies back into the city (in the
// player's own craft, which the row gives back), and the campaign goes on with row 21.
#include <cmath>
#include <vector>

#include "engine/core/matrix.h"
#include "game/objects/objects.h"
#include "tests/support/pilot_rows18.h"

namespace {

constexpr uint32_t kBorrowed = 0x4C0008;
// The gun's pickup and its ammunition's, beside the borrowed craft, taken in this order.
constexpr uint32_t kPickups[5] = {0x9000A, 0x9000B, 0x9000C, 0x9000D, 0x9000E};
// The guarded parts, and the rocks that wear them down where they land.
constexpr uint32_t kGuarded[5] = {0x20036, 0x20033, 0x20032, 0x20037, 0x2001B};
constexpr int32_t kStrikingRocks[2] = {365, 367};
// A rock that sinks within this of a part (horizontally) lands on it.
constexpr float kStrikeReach = 2.2f;
// The craft keeps a few units west of the rock it watches, and never east of this line, west of
// every column the rocks fall in.
constexpr float kWatchRange = 3.0f, kWatchX = 41.5f;
// The height the craft watches from (the rocks sink past its nose there, above the parts), and
// the heading error it lets stand.
constexpr float kWatchY = 8.0f, kSteadyDegrees = 1.5f;
// Never lower than this, above the seabed and the parts.
constexpr float kLowest = 3.5f;
// Frames between two shots: a round is enough for a rock.
constexpr uint32_t kShotGap = 10;

class Row20Pilot : public Pilot {
public:
    Row20Pilot() { round_.byShownDoor = true; }
    void Fly(uint32_t, PilotFrame& next) override {
        if (!round_.Fly(next)) return;
        MV2Object* borrowed = pilot::Find(kBorrowed);
        // Until the row hands the borrowed craft over, there is nothing to do but watch.
        if (!borrowed || pilot::Craft() != borrowed || !pilot::InControl()) {
            next.ms = 133;
            return;
        }
        if (shotWait_ > 0) --shotWait_;
        // A shot's key is held two frames, as a person's tap is.
        if (shotWait_ + 2 > kShotGap) next.Hold(kPilotSpace);
        for (uint32_t id : kPickups)
            if (MV2Object* pickup = pilot::Find(id)) {
                helm_.FlyTo(next, pilot::PositionOf(pickup), 0.4f);
                return;
            }
        if (!Live(target_) || !Threatens(target_)) target_ = Lowest();
        if (target_) Guard(next, target_);
    }

private:
    static std::vector<MV2Object*> Rocks() {
        std::vector<MV2Object*> rocks;
        for (int32_t type : kStrikingRocks)
            for (MV2Object* o : pilot::LiveOfType(type))
                rocks.push_back(o);
        return rocks;
    }

    static bool Live(const MV2Object* rock) {
        for (MV2Object* o : Rocks())
            if (o == rock) return true;
        return false;
    }

    // A rock above a part and within its reach, not yet down on it.
    static bool Threatens(const MV2Object* rock) {
        const TvV3d r = pilot::PositionOf(rock);
        for (uint32_t id : kGuarded) {
            const MV2Object* part = pilot::Find(id);
            if (!part || !part->matrix) continue;
            const TvV3d p = pilot::PositionOf(part);
            if (std::hypot(r.x - p.x, r.z - p.z) < kStrikeReach && r.y > p.y + 0.5f) return true;
        }
        return false;
    }

    // The threatening rock nearest to landing.
    static MV2Object* Lowest() {
        MV2Object* lowest = nullptr;
        for (MV2Object* rock : Rocks())
            if (Threatens(rock) && (!lowest || rock->matrix->pos.y < lowest->matrix->pos.y)) lowest = rock;
        return lowest;
    }

    // West of the rock, the nose on its column, a few units off; fires as the rock sinks into the
    // line of the nose.
    void Guard(PilotFrame& next, const MV2Object* rock) {
        const TvV3d r = rock->matrix->pos, p = pilot::Position(), f = pilot::Facing();
        const float westmost = r.x - kWatchRange < kWatchX ? r.x - kWatchRange : kWatchX;
        // Off the watch side (east of it, or far along the line): back round to it first.
        if (p.x > westmost + 1.5f || std::fabs(p.z - r.z) > kWatchRange) {
            helm_.FlyTo(next, {westmost, kWatchY, r.z}, 1.0f);
            return;
        }
        const float bearing = pilot::BearingTo(r), range = pilot::FlatDistanceTo(r);
        // The heading held on the column while the rock sinks through the line of the nose at the
        // watch height.
        // Short taps, one frame in four, so that the craft never swings past the column.
        if (std::fabs(bearing) > kSteadyDegrees && ++turnFrames_ % 4 == 0) next.Hold(bearing > 0.0f ? kPilotA : kPilotD);
        helm_.Reset();
        // A rock come down below the watch height (resting on a part, grinding it) is met level.
        const float height = r.y < kWatchY ? (r.y > kLowest ? r.y : kLowest) : kWatchY;
        pilot::HoldHeight(next, height, 0.6f);
        // In towards a far rock only up to the watch line: east of it the rocks fall on the craft.
        if (range > kWatchRange + 2.0f && std::fabs(bearing) < 20.0f && p.x < westmost - 1.0f) next.Hold(kPilotW);
        else if (range < kWatchRange - 1.0f && std::fabs(bearing) < 60.0f) next.Hold(kPilotS);
        const TvV3d rel{r.x - p.x, r.y - p.y, r.z - p.z};
        const float along = rel.x * f.x + rel.y * f.y + rel.z * f.z;
        const TvV3d miss{rel.x - f.x * along, rel.y - f.y * along, rel.z - f.z * along};
        if (shotWait_ == 0 && along > 0.0f && along < 14.0f &&
            std::sqrt(miss.x * miss.x + miss.y * miss.y + miss.z * miss.z) < rock->radius + 0.1f) {
            next.Hold(kPilotSpace);
            shotWait_ = kShotGap;
        }
    }

    pilot::RowRound round_;
    pilot::Helm helm_;
    const MV2Object* target_ = nullptr;
    uint32_t shotWait_ = 0, turnFrames_ = 0;
};

} // namespace

std::unique_ptr<Pilot> MakeRow20Pilot() {
    return std::make_unique<Row20Pilot>();
}

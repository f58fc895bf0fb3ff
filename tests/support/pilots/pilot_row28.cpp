// Row 28: the briefing watched and the console left; the cut-scene watched; then the rock-shaft
// run. The craft sits on its base at the shaft's mouth behind the rig's grille while rocks come
// up the shaft at it: the pilot picks the nearest rock coming up the shaft, turns and pitches the
// gun onto it (letting go early by the turn still in the craft, which swings on after a key) and
// fires while the rock lies in the sights. After 75 s the run ends by itself and level 2 loads.
#include "tests/support/pilots/pilot_row28.h"

#include <cmath>

#include "engine/core/matrix.h"
#include "game/objects/objects.h"

namespace {

constexpr int32_t kRunMode = 15;
constexpr int32_t kRockTypes[] = {5, 6, 7, 377};
constexpr float kDegrees = 57.29578f;
// The shaft runs along +z from the craft; a rock coming up it lies within this many degrees of
// that line, and no nearer than the grille.
constexpr float kShaftCone = 25.0f, kNearest = 4.0f;
// Frames of the present swing by which a key is let go early; degrees within which the aim holds.
constexpr float kLeadFrames = 5.0f, kSteady = 0.5f;
// The gun's line passes 0.55 above the craft's centre; the pilot fires while it passes within the
// rock's own size of the rock's centre.
constexpr float kMuzzleHeight = 0.55f;

struct Aim {
    float bearing = 0.0f, elevation = 0.0f;
};

class Row28Pilot : public Pilot {
public:
    explicit Row28Pilot(bool fires) : fires_(fires) {}

    void Fly(uint32_t, PilotFrame& next) override {
        taps_.Fly(next);
        if (pilot::Mode() == 9) {
            pilot::LeaveConsole(taps_);
            return;
        }
        if (pilot::Mode() != kRunMode || !fires_) return;
        MV2Object* craft = pilot::Craft();
        if (!craft || !craft->matrix) return;
        const MV2Object* rock = Nearest(craft);
        if (!rock) {
            target_ = nullptr;
            return;
        }
        const TvMatrix& m = *craft->matrix;
        const TvV3d to = TvV3dSub(pilot::PositionOf(rock), TvV3dAdd(m.pos, TvV3dScale(m.up, kMuzzleHeight)));
        const float across = TvV3dDot(to, m.right), up = TvV3dDot(to, m.up), ahead = TvV3dDot(to, m.at);
        const Aim now{std::atan2(across, ahead) * kDegrees, std::atan2(up, ahead) * kDegrees};
        const Aim swing = rock == target_ ? Aim{now.bearing - last_.bearing, now.elevation - last_.elevation} : Aim{};
        target_ = rock, last_ = now;
        // Where the rock will lie once the craft's present swing has run out.
        const float bearing = now.bearing + kLeadFrames * swing.bearing;
        const float elevation = now.elevation + kLeadFrames * swing.elevation;
        if (bearing > kSteady) next.Hold(kPilotD);
        if (bearing < -kSteady) next.Hold(kPilotA);
        if (elevation > kSteady) next.Hold(kPilotUp);
        if (elevation < -kSteady) next.Hold(kPilotDown);
        const float distance = std::sqrt(TvV3dDot(to, to));
        const float sights = std::atan2(rock->radius, distance) * kDegrees;
        if (std::fabs(now.bearing) < sights && std::fabs(now.elevation) < sights) next.Hold(kPilotSpace);
    }

private:
    // The nearest rock that comes up the shaft at the craft.
    static const MV2Object* Nearest(const MV2Object* craft) {
        const MV2Object* best = nullptr;
        float bestDistance = 0.0f;
        const float cone = std::cos(kShaftCone / kDegrees);
        for (int32_t type : kRockTypes)
            for (MV2Object* rock : pilot::LiveOfType(type)) {
                const TvV3d to = TvV3dSub(pilot::PositionOf(rock), craft->matrix->pos);
                const float d = std::sqrt(TvV3dDot(to, to));
                if (d < kNearest || to.z < cone * d) continue;
                if (!best || d < bestDistance) best = rock, bestDistance = d;
            }
        return best;
    }

    pilot::Tapper taps_;
    bool fires_;
    const MV2Object* target_ = nullptr;
    Aim last_;
};

} // namespace

std::unique_ptr<Pilot> MakeRow28Pilot() {
    return std::make_unique<Row28Pilot>(true);
}

std::unique_ptr<Pilot> MakeRow28IdlePilot() {
    return std::make_unique<Row28Pilot>(false);
}

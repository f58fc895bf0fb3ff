#include "tests/support/pilots/pilot_keep_away.h"

#include <algorithm>
#include <cmath>

namespace {

// How far beyond the distance kept the craft goes, and how far in from the level's edges: the
// seabed spans x 0 to 100, and z from 0 to the city's doors at 60.
constexpr float kBeyond = 5.0f, kInside = 8.0f;
constexpr float kLevelX = 100.0f, kShortOfTheCity = 50.0f;

class KeepAwayPilot : public Pilot {
public:
    explicit KeepAwayPilot(TvV3d spot, uint32_t id = 0, float distance = 0.0f)
        : spot_(spot), id_(id), distance_(distance) {}
    void Fly(uint32_t, PilotFrame& next) override {
        if (pilot::Mode() == 9) {
            pilot::LeaveConsole(consoleFrames_++, next);
            return;
        }
        consoleFrames_ = 0;
        if (pilot::Mode() != 0 || !pilot::Craft() || !pilot::InControl()) return;
        if (id_ && !placed_) spot_ = pilot::Position();
        placed_ = true;
        if (MV2Object* o = id_ ? pilot::Find(id_) : nullptr) {
            const TvV3d at = pilot::PositionOf(o);
            if (pilot::DistanceTo(at) < distance_) spot_ = Beyond(at);
        }
        // Back to the spot whenever the craft drifts or is pushed off it.
        if (pilot::FlatDistanceTo(spot_) > 3.0f) pilot::FlyTo(next, spot_, 1.5f);
    }

private:
    // Out from `at` along the line through the craft, well past the distance kept.
    TvV3d Beyond(TvV3d at) const {
        const TvV3d p = pilot::Position();
        float dx = p.x - at.x, dz = p.z - at.z;
        const float flat = std::hypot(dx, dz);
        if (flat < 0.1f) dx = 0.0f, dz = 1.0f;
        else dx /= flat, dz /= flat;
        const float out = distance_ + kBeyond;
        return {std::clamp(at.x + dx * out, kInside, kLevelX - kInside), p.y,
                std::clamp(at.z + dz * out, kInside, kShortOfTheCity)};
    }

    TvV3d spot_;
    uint32_t id_;
    float distance_;
    uint32_t consoleFrames_ = 0;
    bool placed_ = false;
};

} // namespace

std::unique_ptr<Pilot> MakeKeepAwayPilot(TvV3d spot) {
    return std::make_unique<KeepAwayPilot>(spot);
}

std::unique_ptr<Pilot> MakeKeepOffPilot(uint32_t id, float distance) {
    return std::make_unique<KeepAwayPilot>(TvV3d{}, id, distance);
}

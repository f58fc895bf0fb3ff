// Every gun the player's craft can carry, fired as a person fires it (Space, the gun taken with
// the next-weapon key T), and its shot looked for in the drawn frames: a person tells a miss from
// a hit only by the shot seen in flight. No one craft of the sample carries all six, so each is
// fitted to the craft of a row in play as the load-out fits a gun (the craft's add-weapon
// message), with the rounds the sample's craft carry for it. In the view from the cockpit, the
// frame drawn just before Space goes down is compared with the frames drawn while the shot flies,
// pixel by pixel, near the line the shot takes on the screen (from the gun's muzzle along its
// aim, and where the shot objects are): the shot must change enough of them, well beyond what two
// frames drawn without a shot change there. The frames are kept as screenshots/shot-<gun>-*.ppm
// under the working folder. (The machine gun's tracer and flash and the shotgun's bubbles once
// left from a muzzle beside the eye, out of its view, and the homing launcher had no rounds. A
// gun whose shot is an effect is judged on the stretch of its line between the muzzle's flash and
// the sparks where it strikes: on those alone, a tracer that drew nothing passed.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/frame.h"
#include "engine/core/matrix.h"
#include "engine/world/world.h"
#include "game/creatures/submarines.h"
#include "game/effects/tracers.h"
#include "game/objects/objects.h"
#include "game/objects/utilities.h"
#include "game/player/weapons.h"
#include "platform/ddraw/ddraw_gl.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tests/game/missions/frames/row_message_shot.h"
#include "tests/support/camera_shot.h"

namespace shots_in_flight_realframe_test {

namespace {

constexpr uint8_t kScanSpace = 0x39, kScanT = 0x14;
constexpr uint32_t kVkSpace = 0x20, kVkT = 0x54;
// Pixels within kNear of the line of fire, or kNearShot of a shot object, are looked at; a shot
// seen changes kSeen of them at least (a shot a person can miss, a few bubbles far off, changes
// fewer).
constexpr int kNear = 4, kNearShot = 8, kSeen = 80;

// What a gun's shot is on the screen: its shot objects, its tracers along the line they run, or
// an effect along its line of fire.
enum class Shot { Objects, Tracers, Effect };

struct Gun {
    const char* name;
    int32_t slot;     // the weapon table's row
    Shot shot;
    int32_t shotType; // the shot objects' type
    int near;         // how far from the line (or the shot object) its pixels are looked at
};

// The shotgun's bubbles spread about the line of fire, rings some 10 pixels across.
const Gun kGuns[] = {
    {"bolt", 1, Shot::Objects, 2, kNearShot},     {"bullet", 21, Shot::Objects, 145, kNearShot},
    {"homing", 26, Shot::Objects, 394, kNearShot}, {"laser", 11, Shot::Effect, 0, kNear},
    {"machinegun", 10, Shot::Tracers, 0, kNear},   {"shotgun", 9, Shot::Effect, 0, 4 * kNear},
};

int32_t CurrentSlot(RealFrameGame& g) {
    MV2Object* craft = g.Player();
    auto* data = craft ? static_cast<MV2SubData*>(craft->privateData) : nullptr;
    return data ? data->weapons.currentWeaponSlot : -1;
}

Screenshot Drawn(RealFrameGame& g) {
    DDrawGlSetDrawing(true);
    g.Frames(1);
    Screenshot shot;
    CameraShot(&shot);
    DDrawGlSetDrawing(false);
    return shot;
}

// How far a gun's aim runs from its muzzle before the scene (the craft left out) stops it: where
// its shot strikes and sparks; `reach` when nothing does.
float StruckAt(MV2Object* craft, const TvV3d& from, const TvV3d& along, float reach) {
    TpWorld* world = TpWorldGetCurrent();
    const TvV3d to = TvV3dAdd(from, TvV3dScale(along, reach));
    TvV3d point{}, normal{};
    float distance = reach;
    TpAtomic* atomic = nullptr;
    if (world && MV2TraceLine(world, &from, &to, &point, &normal, &distance, &atomic, craft) && distance >= 0.0f &&
        distance <= reach)
        return distance;
    return reach;
}

// The points of the screen a shot crosses now: where its shot objects are; along the lines its
// tracers run; or for an effect, its line of fire (to `reach` units along the craft's aim). Of a
// line only the shot's own stretch: short of where it strikes (kShortOfStrike units; for a tracer
// kClearOfStrike pixels of a 640-wide view) and past the muzzle's flash (for an effect kPastFlash
// units; for a tracer kClearOfFlash pixels), whose flash and sparks a gun that drew no shot would
// make too.
constexpr float kPastFlash = 1.0f, kShortOfStrike = 0.5f;
constexpr int kClearOfStrike = 40, kClearOfFlash = 48;
constexpr int32_t kMuzzleFlashType = 331;
std::vector<std::pair<int, int>> PathOnScreen(RealFrameGame& g, int width, int height, float reach, const Gun& gun) {
    std::vector<std::pair<int, int>> points;
    MV2Object* craft = g.Player();
    auto* data = craft ? static_cast<MV2SubData*>(craft->privateData) : nullptr;
    if (!data) return points;
    int x = 0, y = 0;
    if (gun.shot == Shot::Objects) {
        for (MV2Object* o : g.OfType(gun.shotType))
            if (RowOnScreen(o->matrix->pos, width, height, &x, &y)) points.push_back({x, y});
        return points;
    }
    if (gun.shot == Shot::Tracers) {
        // Each live tracer's line, clear of the muzzle flashes over its start and of the sparks
        // where it strikes.
        const float k = float(width) / 640.0f;
        std::vector<std::pair<int, int>> flashes;
        for (MV2Object* o : g.OfType(kMuzzleFlashType))
            if (RowOnScreen(o->matrix->pos, width, height, &x, &y) || x || y) flashes.push_back({x, y});
        const auto within = [](int px, int py, int cx, int cy, float r) {
            return std::hypot(float(px - cx), float(py - cy)) <= r;
        };
        MV2Tracer* t = MV2FirstTracer();
        for (int32_t n = MV2CountTracers(); t && n > 0; --n, t = t->next) {
            int sx = 0, sy = 0;
            const bool struck = RowOnScreen(TvV3dAdd(t->start, TvV3dScale(t->direction, t->length)), width, height, &sx, &sy);
            for (float at = 0.0f; at <= t->length; at += 0.02f) {
                if (!RowOnScreen(TvV3dAdd(t->start, TvV3dScale(t->direction, at)), width, height, &x, &y)) continue;
                if (struck && within(x, y, sx, sy, float(kClearOfStrike) * k)) continue;
                bool flashed = false;
                for (const auto& [fx, fy] : flashes) flashed = flashed || within(x, y, fx, fy, float(kClearOfFlash) * k);
                if (!flashed) points.push_back({x, y});
            }
        }
        return points;
    }
    // The guns that flash fire from the cockpit's muzzles in the view from it, at the point the
    // craft aims at (`reach` units along its aim from its middle).
    for (TvFrame* frame : {data->mounts[0], data->secondMounts[0]}) {
        if (!frame) continue;
        const TvMatrix* mount = TvFrameGetLTM(frame);
        const TvV3d aimed = TvV3dSub(TvV3dAdd(craft->matrix->pos, TvV3dScale(mount->at, reach)), mount->pos);
        const float length = std::sqrt(TvV3dDot(aimed, aimed));
        if (!(length > 0.0f)) continue;
        const TvV3d along = TvV3dScale(aimed, 1.0f / length);
        const float end = StruckAt(craft, mount->pos, along, length) - kShortOfStrike;
        for (float t = kPastFlash; t <= end; t += 0.05f)
            if (RowOnScreen(TvV3dAdd(mount->pos, TvV3dScale(along, t)), width, height, &x, &y))
                points.push_back({x, y});
    }
    return points;
}

// Pixels within `radius` of the points that differ between the two pictures by more than a
// person notices (a sum of 90 over the three colours).
int Changed(const Screenshot& a, const Screenshot& b, const std::vector<std::pair<int, int>>& points, int radius) {
    std::vector<uint8_t> seen(size_t(a.width) * size_t(a.height), 0);
    int changed = 0;
    for (const auto& [px, py] : points)
        for (int y = std::max(0, py - radius); y <= std::min(a.height - 1, py + radius); ++y)
            for (int x = std::max(0, px - radius); x <= std::min(a.width - 1, px + radius); ++x) {
                uint8_t& s = seen[size_t(y) * size_t(a.width) + size_t(x)];
                if (s) continue;
                s = 1;
                const uint8_t *p = a.At(x, y), *q = b.At(x, y);
                if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 90) ++changed;
            }
    return changed;
}

TEST(ShotsInFlightRealFrames, EveryGunsShotIsSeenInFlight) {
    const std::filesystem::path kept = RowShotFolder();
    RealFrameGame g;
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(g.StartMissionInPlay(19));
    g.Frames(30);
    for (const Gun& gun : kGuns) {
        SCOPED_TRACE(gun.name);
        MV2Object* craft = g.Player();
        ASSERT_NE(craft, nullptr);
        MV2ObjectSendMessage(craft, 21, gun.slot, 0); // fitted on mount 0
        for (int i = 0; i < 12 && CurrentSlot(g) != gun.slot; ++i) {
            g.Press(kScanT, kVkT);
            g.Frames(3);
        }
        ASSERT_EQ(CurrentSlot(g), gun.slot) << "T never took the gun";
        // Past the gun's first reload (the homing launcher's is 1.5 s).
        g.Frames(60);
        const Screenshot still = Drawn(g);
        const Screenshot before = Drawn(g);
        const std::vector<std::pair<int, int>> quiet =
            PathOnScreen(g, before.width, before.height, 40.0f, {gun.name, gun.slot, Shot::Effect, 0, gun.near});
        const int noise = Changed(still, before, quiet, gun.near);
        g.KeyDown(kScanSpace, kVkSpace);
        int best = 0;
        for (int frame = 0; frame < 8; ++frame) {
            const Screenshot after = Drawn(g);
            const int changed =
                Changed(before, after, PathOnScreen(g, after.width, after.height, 40.0f, gun), gun.near);
            WritePpm((kept / ("shot-" + std::string(gun.name) + "-" + std::to_string(frame) + ".ppm")).string(), after);
            best = std::max(best, changed);
        }
        g.KeyUp(kScanSpace, kVkSpace);
        std::printf("%s: %d pixels changed along the shot's path at most, %d without a shot\n", gun.name, best, noise);
        WritePpm((kept / ("shot-" + std::string(gun.name) + "-before.ppm")).string(), before);
        g.Frames(60);
        EXPECT_GE(best, std::max(kSeen, 4 * noise)) << "no shot seen along its path (noise " << noise << ")";
    }
}

} // namespace

} // namespace shots_in_flight_realframe_test

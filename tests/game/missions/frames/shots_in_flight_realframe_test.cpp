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
// left from a muzzle beside the eye, out of its view, and the homing launcher had no rounds.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/frame.h"
#include "engine/core/matrix.h"
#include "game/creatures/submarines.h"
#include "game/objects/objects.h"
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

struct Gun {
    const char* name;
    int32_t slot;     // the weapon table's row
    int32_t shotType; // the shot object it makes, 0 for a gun whose shot is an effect alone
};

const Gun kGuns[] = {
    {"bolt", 1, 2},      {"bullet", 21, 145}, {"homing", 26, 394},
    {"laser", 11, 0},    {"machinegun", 10, 0}, {"shotgun", 9, 0},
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

// The points of the screen a shot crosses now: where the shot objects of `type` are, or for a gun
// whose shot is an effect alone (0), the line of fire from the gun's muzzle to `reach` units along
// its aim.
std::vector<std::pair<int, int>> PathOnScreen(RealFrameGame& g, int width, int height, float reach, int32_t type) {
    std::vector<std::pair<int, int>> points;
    MV2Object* craft = g.Player();
    auto* data = craft ? static_cast<MV2SubData*>(craft->privateData) : nullptr;
    if (!data) return points;
    int x = 0, y = 0;
    if (type) {
        for (MV2Object* o : g.OfType(type))
            if (RowOnScreen(o->matrix->pos, width, height, &x, &y)) points.push_back({x, y});
        return points;
    }
    // The guns that flash fire from the cockpit's muzzles in the view from it.
    for (TvFrame* frame : {data->mounts[0], data->secondMounts[0]}) {
        if (!frame) continue;
        const TvMatrix* mount = TvFrameGetLTM(frame);
        for (float t = 0.0f; t <= reach; t += 0.05f)
            if (RowOnScreen(TvV3dAdd(mount->pos, TvV3dScale(mount->at, t)), width, height, &x, &y))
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
        const std::vector<std::pair<int, int>> quiet = PathOnScreen(g, before.width, before.height, 40.0f, 0);
        const int noise = Changed(still, before, quiet, kNear);
        g.KeyDown(kScanSpace, kVkSpace);
        int best = 0;
        for (int frame = 0; frame < 8; ++frame) {
            const Screenshot after = Drawn(g);
            const int changed =
                Changed(before, after, PathOnScreen(g, after.width, after.height, 40.0f, gun.shotType),
                        gun.shotType ? kNearShot : kNear);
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

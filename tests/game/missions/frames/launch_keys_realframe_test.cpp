// W put down while the console's Launch takes the player back to the craft, and held on, drives
// the craft once play comes as far as W pressed in play: a key held through the change of screen
// acts once the player has the craft. Row 27 waits at the console for its Launch.
#include <gtest/gtest.h>

#include "engine/core/matrix.h"
#include "game/objects/objects.h"
#include "tests/game/missions/frames/realframe_game.h"

#include <cmath>
#include <cstdio>

namespace launch_keys_realframe_test {

namespace {

constexpr uint8_t kScanW = 0x11, kScanReturn = 0x1C, kScanLeft = 0x4B;
constexpr uint32_t kVkW = 'W', kVkReturn = 0x0D, kVkLeft = 0x25;
constexpr uint32_t kHoldMs = 3000, kLookMs = 500;

enum class W { kNone, kInPlay, kThroughTheLaunch };

// How far row 27's craft moves in three seconds from half a second into play, W held through
// them: put down then, or during the Launch before play came; or with no key. -1 when play is
// not reached.
float Moved(W w) {
    const bool downBeforePlay = w == W::kThroughTheLaunch;
    RealFrameGame g;
    if (!g.Start()) return -1.0f;
    g.Frames(30);
    if (!g.StartMission(27) || !g.RunUntil([] { return RealFrameInMode(9); }, 5000)) return -1.0f;
    g.Frames(10);
    g.Press(kScanLeft, kVkLeft, 3, true);
    g.Frames(10);
    g.Press(kScanReturn, kVkReturn); // Launch
    if (downBeforePlay) g.KeyDown(kScanW, kVkW);
    if (!g.RunUntil([&g] { return RealFrameInMode(0) && g.Player() && g.Player()->matrix; }, 10000)) return -1.0f;
    // A moment of play, as a person takes to see it, before W goes down in play.
    g.Run(kLookMs);
    if (w == W::kInPlay) g.KeyDown(kScanW, kVkW);
    const TvV3d from = g.Player()->matrix->pos;
    g.Run(kHoldMs);
    if (!g.Player() || !g.Player()->matrix) return -1.0f;
    const TvV3d to = g.Player()->matrix->pos;
    if (w != W::kNone) g.KeyUp(kScanW, kVkW);
    return std::hypot(to.x - from.x, to.y - from.y, to.z - from.z);
}

TEST(LaunchKeysRealFrames, WHeldThroughTheLaunchDrivesTheCraftAsWPressedInPlay) {
    const float none = Moved(W::kNone), after = Moved(W::kInPlay), through = Moved(W::kThroughTheLaunch);
    std::printf("3 s of play: %.2f units with no key, %.2f with W pressed in play, %.2f with W "
                "held through the Launch\n",
                double(none), double(after), double(through));
    ASSERT_GE(none, 0.0f) << "play never came";
    ASSERT_GE(after - none, 3.0f) << "W pressed in play drove the craft " << after - none << " units further";
    EXPECT_GE(through - none, 0.8f * (after - none))
        << "W held through the Launch drove the craft " << through - none << " units further, against "
        << after - none << " when pressed in play";
}

} // namespace

} // namespace launch_keys_realframe_test

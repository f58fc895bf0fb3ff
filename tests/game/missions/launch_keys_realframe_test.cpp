// W put down while the console's Launch takes the player back to the craft, and held on, drives
// the craft once play comes as far as W pressed in play: a key held through the change of screen
// acts once the player has the craft. Row 27 waits at the console for its Launch.
#include <gtest/gtest.h>

#include "game/objects/objects.h"
#include "tests/game/missions/realframe_game.h"

#include <cmath>

namespace {

constexpr uint8_t kScanW = 0x11, kScanReturn = 0x1C, kScanLeft = 0x4B;
constexpr uint32_t kVkW = 'W', kVkReturn = 0x0D, kVkLeft = 0x25;
constexpr uint32_t kHoldMs = 3000;

// How far W held for three seconds of play moves row 27's craft, put down before or after the
// Launch gives way to play; -1 when play is not reached.
float Moved(bool downBeforePlay) {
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
    if (!downBeforePlay) g.KeyDown(kScanW, kVkW);
    const TvV3d from = g.Player()->matrix->pos;
    g.Run(kHoldMs);
    if (!g.Player() || !g.Player()->matrix) return -1.0f;
    const TvV3d to = g.Player()->matrix->pos;
    g.KeyUp(kScanW, kVkW);
    return std::hypot(to.x - from.x, to.y - from.y, to.z - from.z);
}

TEST(LaunchKeysRealFrames, WHeldThroughTheLaunchDrivesTheCraftAsWPressedInPlay) {
    const float after = Moved(false);
    ASSERT_GE(after, 3.0f) << "W pressed in play moved the craft " << after << " units in 3 s";
    const float through = Moved(true);
    EXPECT_GE(through, 0.8f * after) << "W held through the Launch moved the craft " << through
                                     << " units in the first 3 s of play, against " << after
                                     << " when pressed in play";
}

} // namespace

// The wheeled craft that rows 29 to 34 hand over, in the game's own frames on the sample folder:
// each row chosen from its chapter; where the craft comes on its wheels, the row's words name the
// keys of the wheels and are drawn whole on the HUD; and W held for 3 s, as a person holds it,
// drives the craft (on its wheels along the seabed, or swimming) at least 3 units. (Row 34's
// scarab holds the craft on a circle about it: the craft arrives turned along the circle, where W
// moves it; straight at the scarab it would not move.)
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/missions/amphibious.h"
#include "game/missions/handover.h"
#include "tests/game/missions/realframe_game.h"
#include "tests/game/missions/realframe_rows.h"

namespace {

constexpr uint8_t kScanW = 0x11;
constexpr uint32_t kVkW = 0x57;
constexpr uint32_t kHeldMs = 3000;
constexpr float kSeenDistance = 3.0f;

const MV2AmphibiousCraft* Wheels(RealFrameGame& g) {
    MV2Object* craft = g.Player();
    if (!craft || craft->typeHandler != MV2AmphibiousCraftHandler) return nullptr;
    return &static_cast<const MV2AmphibiousData*>(craft->privateData)->craft;
}

TEST(WheeledCraftRealFrames, EveryRowsCraftDrivesOnItsWheelsUnderW) {
    for (int32_t row = 29; row <= 34; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        RealFrameGame g;
        ASSERT_TRUE(RowChosenAfterFrames(g, 0, row));
        // Play under the player's control; a craft on its wheels there has had the words that
        // hand it over drawn whole (after the row's own first words), and is on the seabed.
        const auto onWheels = [&g] {
            const MV2AmphibiousCraft* c = Wheels(g);
            return c && c->mode == kMV2CraftOnLand;
        };
        const bool ready = g.RunUntil(
            [&] {
                const MV2AmphibiousCraft* c = Wheels(g);
                if (!RowInMode(0) || !pilot::InControl() || !c) return false;
                return !onWheels() || (c->onGround && g.Logged("drawn", kMV2WheelsDriveMessage) &&
                                       g.Logged("drawn", kMV2WheelsFoldMessage));
            },
            90000);
        const MV2AmphibiousCraft* c = Wheels(g);
        ASSERT_TRUE(ready) << "the words drawn: " << g.Logged("drawn", kMV2WheelsDriveMessage)
                           << g.Logged("drawn", kMV2WheelsFoldMessage) << ", mode " << int32_t(gMV2GameState.current)
                           << ", in control " << pilot::InControl() << ", the craft's mode "
                           << (c ? int32_t(c->mode) : -1) << ", wheels down 0x" << std::hex
                           << (c ? c->onGround : 0u);
        const bool wheeled = onWheels();
        g.Frames(15);
        const TvV3d from = g.Player()->matrix->pos;
        g.KeyDown(kScanW, kVkW);
        g.Run(kHeldMs);
        g.KeyUp(kScanW, kVkW);
        g.Frames(1);
        ASSERT_NE(g.Player(), nullptr);
        const TvV3d to = g.Player()->matrix->pos;
        const float moved = std::hypot(to.x - from.x, to.z - from.z);
        EXPECT_GE(moved, kSeenDistance) << "from (" << from.x << ", " << from.z << ") to (" << to.x << ", " << to.z << ")";
        c = Wheels(g);
        ASSERT_NE(c, nullptr);
        if (wheeled) {
            EXPECT_EQ(c->mode, kMV2CraftOnLand) << "it drove on its wheels";
        }
    }
}

} // namespace

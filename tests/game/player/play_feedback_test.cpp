// Firing and tool use in play as a person sees them: in the frames the game draws, under keys
// pressed as the keyboard gives them.
#include <gtest/gtest.h>

#include "bench/game_level.h"
#include "engine/core/frame.h"
#include "engine/core/raster.h"
#include "game/objects/levels.h"
#include "tools/sampledata/player.h"
#include "shell/controls.h"
#include "shell/events.h"
#include "tools/writers/controls_writer.h"
#include "tests/support/fresh_start.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

// Pixels of the last drawn frame, away from its top and bottom eighths (the water surface, the
// seabed), that `want` takes (8-bit red, green, blue).
int CountPixels(const std::function<bool(int, int, int)>& want) {
    TvRaster* raster = TvCameraGetRaster(gMV2MainCamera);
    const uint8_t* p = raster ? TvRasterLock(raster, 1) : nullptr;
    if (!p) return -1;
    int n = 0;
    for (int y = raster->height / 8; y < raster->height * 7 / 8; ++y)
        for (int x = 0; x < raster->width; ++x) {
            uint16_t v;
            std::memcpy(&v, p + size_t(y) * size_t(raster->stride) + size_t(x) * 2, 2);
            n += want((v >> 11) << 3, ((v >> 5) & 63) << 2, (v & 31) << 3);
        }
    TvRasterUnlock(raster);
    return n;
}

void Key(const char* name, bool down) {
    MV2ControlsEventHandler(down ? MV2_EVENT_KEY_DOWN : MV2_EVENT_KEY_UP, 0, 0,
                            int32_t(ControlsKeyCode(name)));
}

// The bullet's glow (the sample's pale violet plasma, added over the water) is brighter than the
// deep blue water, and has red as much as green, unlike the HUD's blue and the sand.
bool Glow(int r, int g, int b) {
    return r >= 0x60 && g >= 0x60 && b >= 0xe0 && std::abs(r - g) < 0x30;
}

// The basic gun's bullets carry their glow along their flight: with the nose raised to open
// water, the glow shows in the frames while the shot flies, over whatever glowed before.
TEST(PlayFeedback, AFiredBulletsGlowShowsAlongItsFlight) {
    StartAsANewProcess();
    GameBench game;
    ASSERT_TRUE(game.Start());
    Key("Up", true);
    game.Passes(12);
    Key("Up", false);
    game.Passes(20);
    // What already glows in view (the level's lit lamps and beacons) is the floor; a shot adds
    // to it.
    const int before = CountPixels(Glow);
    Key("Space", true);
    int seen = 0;
    for (int frame = 0; frame < 10; ++frame) {
        game.Passes(1);
        seen += CountPixels(Glow) > before + 4;
    }
    Key("Space", false);
    EXPECT_GE(seen, 2) << "the bullet's glow is not drawn where the bullet flies";
    game.Stop();
}

// The indicator of a target group: with the mission weapon current and a group ahead, an arrow
// figure in the socket's state colour (blue while free) stands on the socket on the group's near
// side, facing the player.
TEST(PlayFeedback, TheTargetGroupsArrowsShowOnTheSocketFacingThePlayer) {
    StartAsANewProcess();
    GameBench game;
    ASSERT_TRUE(game.Start());
    MV2Object* player = MV2GetPlayerObject();
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(MV2ObjectSendMessage(player, 21, 23, 0), 1);
    MV2ObjectSendMessage(player, 46, 23, 0);
    const TvMatrix eye = *TvFrameGetLTM(gMV2MainCamera->object.frame);
    auto ahead = [&](float d, float* at) {
        for (int k = 0; k < 3; ++k) at[k] = (&eye.pos.x)[k] + (&eye.at.x)[k] * d;
    };
    MV2Object* group = nullptr;
    MV2Object* socket = nullptr;
    {
        MV2CurrentLevelWorld level;
        float at[3];
        ahead(7.0f, at);
        group = MV2CreateObject(int32_t(kSampleTargetGroupType), at, nullptr);
        ahead(3.0f, at);
        socket = MV2CreateObject(int32_t(kSampleSocketType), at, nullptr);
    }
    ASSERT_TRUE(group && socket);
    game.Passes(1);
    // A group of no level row of its own is enabled by its mission; the socket joins it where it
    // stands, clear of the group's surface, facing the player as a socket on the group's near
    // side faces out of it.
    MV2ObjectSendMessage(group, 12, 1, 0);
    MV2ObjectSendMessage(group, 33, 0, reinterpret_cast<intptr_t>(socket));
    socket->matrix->at = TvV3dScale(eye.at, -1.0f);
    socket->matrix->up = eye.up;
    socket->matrix->right = TvV3dCross(socket->matrix->up, socket->matrix->at);
    // The arrows close in over the first second.
    game.Passes(40);
    const int arrows = CountPixels([](int r, int g, int b) { return r < 24 && g < 24 && b > 230; });
    EXPECT_GT(arrows, 100) << "the indicator's arrows are not drawn";
    game.Stop();
}

// The geiger counter's icon under the radar (640 x 480: about 64, 170) is drawn in the HUD's blue
// while nothing radioactive is near; flown towards the radiation source by the city, the reading
// turns it yellow in the drawn frames.
TEST(PlayFeedback, TheGeigerIconTurnsYellowFlyingTowardsTheRadiationSource) {
    StartAsANewProcess();
    GameBench game;
    ASSERT_TRUE(game.Start());
    auto icon = [](const std::function<bool(int, int, int)>& want) {
        TvRaster* raster = TvCameraGetRaster(gMV2MainCamera);
        const uint8_t* p = raster ? TvRasterLock(raster, 1) : nullptr;
        if (!p) return -1;
        int n = 0;
        for (int y = 140; y < 200; ++y)
            for (int x = 34; x < 94; ++x) {
                uint16_t v;
                std::memcpy(&v, p + size_t(y) * size_t(raster->stride) + size_t(x) * 2, 2);
                n += want((v >> 11) << 3, ((v >> 5) & 63) << 2, (v & 31) << 3);
            }
        TvRasterUnlock(raster);
        return n;
    };
    auto yellow = [](int r, int g, int b) { return r > 200 && g > 150 && b < 80; };
    auto blue = [](int r, int g, int b) { return b > 200 && r < 120 && g > 150; };
    EXPECT_GT(icon(blue), 100) << "the icon is not drawn in the HUD colour";
    EXPECT_EQ(icon(yellow), 0);
    Key("w", true);
    int most = 0;
    for (int step = 0; step < 40 && most <= 100; ++step) {
        game.Passes(5);
        most = std::max(most, icon(yellow));
    }
    Key("w", false);
    EXPECT_GT(most, 100) << "the geiger's reading does not show on its icon";
    game.Stop();
}

} // namespace

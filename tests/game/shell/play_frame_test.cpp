// Frames of play in the first sample level, run by the in-game pass on the driven clock: what
// the per-frame update owes every frame (the game clock, the heat, the drag, the water, the
// underwater loop) must happen in the game's own frame.
#include <gtest/gtest.h>

#include "bench/game_level.h"
#include "game/creatures/heat.h"
#include "game/objects/dynamics.h"
#include "game/objects/sky.h"
#include "game/objects/water.h"
#include "engine/core/raster.h"
#include "game/player/targetgroups.h"
#include "shell/controls.h"
#include "shell/events.h"
#include "shell/frametimer.h"
#include "shell/gameinit.h"
#include "shell/render.h"
#include "shell/sounds.h"
#include "shell/voices.h"
#include "tools/writers/controls_writer.h"
#include "tests/support/fresh_start.h"

#include <cmath>
#include <cstring>

namespace play_frame_test {

namespace {

constexpr uint32_t kFrameMs = 66;
constexpr int32_t kHeatSourceType = int32_t(kSampleHeatSourceType);
constexpr MV2SoundId kUnderwaterLoop = 27;

// Runs n in-game passes of kFrameMs each; the frame milliseconds they gave, summed.
uint32_t Passes(int n) {
    uint32_t ms = 0;
    for (int i = 0; i < n; ++i) {
        PlatformAdvanceClock(kFrameMs);
        MV2InGamePass();
        ms += uint32_t(gMV2FrameTimer.milliseconds);
    }
    return ms;
}

// A channel of the sound's slot plays with the low-pass filter on.
bool LoopPlaysMuffled(MV2SoundId id) {
    const MV2SoundSlot* slot = MV2GetSoundSlotRecord(MV2GetSoundSlot(id));
    if (!slot) return false;
    for (int32_t c = 0; c < slot->channels && c < kMV2SoundChannels; ++c) {
        const MV2SoundChannel& channel = slot->channel[c];
        if (channel.voice && MV2IsVoiceBusy(channel.voice) && channel.lowPass) return true;
    }
    return false;
}

TEST(PlayFrame, TheClockHeatDragWaterAndUnderwaterLoopRunInTheGamesOwnFrame) {
    StartAsANewProcess();
    GameBench game;
    ASSERT_TRUE(game.Start());
    ASSERT_EQ(gMV2GameState.current, 0);
    MV2Object* player = MV2GetPlayerObject();
    ASSERT_TRUE(player && player->matrix);

    // The initialisation made the sky model and the water surface; the level kept them.
    EXPECT_NE(MV2GetSkyModel(), nullptr);
    EXPECT_NE(gMV2Water.material, nullptr);
    for (TvTexture* t : gMV2Water.textures)
        EXPECT_NE(t, nullptr);

    // The game clock moves by the frames' milliseconds, and the water animates with them.
    const uint32_t clock = gMV2DayClock.gameClock;
    const int32_t waterFrame = gMV2Water.frame;
    const uint32_t ms = Passes(20);
    EXPECT_GT(ms, 0u);
    EXPECT_EQ(gMV2DayClock.gameClock - clock, ms);
    EXPECT_NE(gMV2Water.frame, waterFrame);

    // The drag of a medium is its base to the power of the frame's ticks (66 ms frames are about
    // two ticks, so a frame-rate-free drag differs from the base).
    EXPECT_GT(gMV2FrameTimer.ticks, 1.5f);
    EXPECT_NEAR(MV2GetMediumDrag(8), std::pow(0.9f, gMV2FrameTimer.ticks), 1e-5f);

    // Under the surface the underwater loop plays, muffled.
    const TvV3d eye = TvFrameGetLTM(gMV2MainCamera->object.frame)->pos;
    ASSERT_LT(eye.y, MV2GetWaterHeight(&eye)) << "the sample level's camera is under water";
    EXPECT_TRUE(LoopPlaysMuffled(kUnderwaterLoop));

    // Heat added outside the frame is gone at the next frame and hurts no one.
    const float energy = player->energy;
    MV2AddHeat(5.0f);
    Passes(1);
    EXPECT_FLOAT_EQ(MV2GetHeat(), 0.0f);
    EXPECT_FLOAT_EQ(player->energy, energy);

    // A heat source of strength 2 and reach 5 at the craft heats it by nearly 2 each frame, which
    // costs the craft the frame's seconds times the heat.
    MV2Object* source = nullptr;
    {
        MV2CurrentLevelWorld level;
        const float at[3] = {player->matrix->pos.x, player->matrix->pos.y, player->matrix->pos.z};
        source = MV2CreateObject(kHeatSourceType, at, nullptr);
    }
    ASSERT_NE(source, nullptr);
    const MV2ObjectHandle handle = source->handle;
    for (int frame = 0; frame < 3; ++frame) {
        const float before = player->energy;
        Passes(1);
        const float heat = MV2GetHeat();
        EXPECT_GT(heat, 1.5f) << frame;
        EXPECT_LE(heat, 2.0f) << frame;
        EXPECT_NEAR(before - player->energy, gMV2FrameTimer.seconds * heat, 1e-3f) << frame;
    }
    {
        MV2CurrentLevelWorld level;
        if (MV2ObjectHandleAlive(handle)) MV2ObjectSendMessage(source, 4, 0, 0);
    }
    Passes(1);
    EXPECT_FLOAT_EQ(MV2GetHeat(), 0.0f);
    game.Stop();
}

// The selected-object view is a key action of play: in the game's frame, a key bound to it turns
// the view on, which selects the object the sights last rested on (the frame's render remembers
// it), and the next press turns it off again.
TEST(PlayFrame, TheSelectedObjectViewKeyExchangesTheSelection) {
    StartAsANewProcess();
    GameBench game;
    ASSERT_TRUE(game.Start());
    MV2Object* player = MV2GetPlayerObject();
    ASSERT_TRUE(player && player->matrix);
    const uint32_t key = ControlsKeyCode("k");
    MV2AddBindingItem(MV2AddBinding(0, 49, 1.0f), key, 1, 1);
    auto press = [key] {
        MV2ControlsEventHandler(MV2_EVENT_KEY_DOWN, 0, 0, int32_t(key));
        Passes(1);
        MV2ControlsEventHandler(MV2_EVENT_KEY_UP, 0, 0, int32_t(key));
        Passes(1);
    };

    // Far below the craft, out of the sights' way: a selected object and a targeted one.
    MV2Object* selected = nullptr;
    MV2Object* targeted = nullptr;
    {
        MV2CurrentLevelWorld level;
        const TvV3d& p = player->matrix->pos;
        const float a[3] = {p.x, p.y - 200.0f, p.z}, b[3] = {p.x + 5.0f, p.y - 200.0f, p.z};
        selected = MV2CreateObject(kHeatSourceType, a, nullptr);
        targeted = MV2CreateObject(kHeatSourceType, b, nullptr);
    }
    ASSERT_TRUE(selected && targeted);
    MV2SetSelectedObject(selected);
    MV2SetTargetedObject(targeted);
    Passes(2);
    ASSERT_EQ(gMV2SelectedView.on, 0);
    // The targeted object, or whatever the sights found since.
    MV2Object* remembered = MV2GetObjectRef(&gMV2SelectedView.remembered);
    ASSERT_NE(remembered, nullptr);
    ASSERT_NE(remembered, selected);

    press();
    EXPECT_EQ(gMV2SelectedView.on, 1);
    EXPECT_EQ(MV2GetSelectedObject(), remembered);
    press();
    EXPECT_EQ(gMV2SelectedView.on, 0);
    game.Stop();
}

// The world frame from a camera at `height` over the middle of the sample landscape, looking
// up steeply; the picture's middle half read back as RGB.
struct Shot {
    std::vector<uint8_t> rgb; // 3 bytes a pixel
    int pixels = 0;
};
Shot LookUpFrom(float height) {
    TvFrame* eye = gMV2MainCamera->object.frame;
    TvMatrix* m = TvFrameGetMatrix(eye);
    m->right = {1.0f, 0.0f, 0.0f};
    m->up = {0.0f, 0.6f, -0.8f};
    m->at = {0.0f, 0.8f, 0.6f};
    m->pos = {25.0f, height, 25.0f};
    TvFrameUpdateObjects(eye);
    MV2RenderWorld();
    Shot shot;
    TvRaster* raster = TvCameraGetRaster(gMV2MainCamera);
    const uint8_t* p = raster ? TvRasterLock(raster, 1) : nullptr;
    if (!p) return shot;
    for (int y = raster->height / 4; y < raster->height * 3 / 4; ++y)
        for (int x = raster->width / 4; x < raster->width * 3 / 4; ++x) {
            uint16_t v;
            std::memcpy(&v, p + size_t(y) * size_t(raster->stride) + size_t(x) * 2, 2);
            shot.rgb.push_back(uint8_t((v >> 11) << 3));
            shot.rgb.push_back(uint8_t(((v >> 5) & 63) << 2));
            shot.rgb.push_back(uint8_t((v & 31) << 3));
            ++shot.pixels;
        }
    TvRasterUnlock(raster);
    return shot;
}

// Pixels within the colour range of a sample texture: each channel between its bounds.
int InRange(const Shot& shot, const uint8_t low[3], const uint8_t high[3]) {
    int n = 0;
    for (size_t i = 0; i + 3 <= shot.rgb.size(); i += 3) {
        bool in = true;
        for (int c = 0; c < 3; ++c)
            in = in && shot.rgb[i + size_t(c)] >= low[c] && shot.rgb[i + size_t(c)] <= high[c];
        n += in;
    }
    return n;
}

// Under the water the camera sees the water's surface over it, in the colours of its sample
// frames (the fog of the short distance shifts them a little towards blue), with the pale clouds
// of the sky over the surface showing through them.
TEST(PlayFrame, TheWaterSurfaceShowsInItsColoursFromBelow) {
    StartAsANewProcess();
    GameBench game;
    ASSERT_TRUE(game.Start());
    const TvV3d middle = {25.0f, 0.0f, 25.0f};
    const Shot water = LookUpFrom(MV2GetWaterHeight(&middle) - 4.0f);
    ASSERT_GT(water.pixels, 0);
    // The frames are (20..60, 80..140, 140..200), the clouds (90..250, 130..250, 210..255), seen
    // through the frames' masks (130..210 of 255).
    const uint8_t waterLow[3] = {8, 64, 120}, waterHigh[3] = {168, 208, 240};
    EXPECT_GT(InRange(water, waterLow, waterHigh), water.pixels * 3 / 4);
    game.Stop();
}

} // namespace

} // namespace play_frame_test

// The HUD in play in the first sample level, in HUD mode 1 (the view while the player has no
// control: the first mission's opening, the player's death): the HUD's draws are recorded.
#include <gtest/gtest.h>

#include "bench/game_level.h"
#include "game/frontend/hud.h"
#include "game/frontend/hudmessages.h"
#include "tests/game/frontend/hud_fixture.h"
#include "tests/support/fresh_start.h"

namespace hud_play_test {

namespace {

// The HUD's draws for the player's craft in the current camera and HUD mode, at 640 x 480: of the
// message text, of the talking face (at 3, 413), and of anything else outside the message box
// (70..570 across, its bottom at 450). The player's hurt flash, which fills the screen while the
// craft is hit, is no part of the layout and is left out.
struct HudDraws {
    size_t text = 0, face = 0, outside = 0;
};

HudDraws RecordHud(intptr_t fontRaster) {
    HudSink sink;
    sink.SetUp();
    MV2RenderHud(MV2GetPlayerObject());
    sink.TearDown();
    HudDraws d;
    for (const Sink2DCall& c : sink.recorded) {
        if (c.vertices.empty()) continue;
        const TvIm2DVertex& first = c.vertices.front();
        const TvIm2DVertex& last = c.vertices.back();
        if (first.x == 0.0f && first.y == 0.0f && last.x == 640.0f && last.y == 480.0f) continue;
        d.text += c.raster == fontRaster;
        if (c.raster && first.x == 3.0f && first.y == 413.0f) {
            ++d.face;
            continue;
        }
        bool inside = true;
        for (const TvIm2DVertex& v : c.vertices)
            inside = inside && v.x >= 69.0f && v.x <= 571.0f && v.y <= 451.0f;
        d.outside += !inside;
    }
    return d;
}

// HUD mode 1 draws the message being said and none of the instruments, in the cockpit and in the
// chase view (where mode 0 would draw them); the death view is in mode 1 and has its layout.
TEST(HudPlay, ModeOneShowsTheMessageAndNoInstruments) {
    StartAsANewProcess();
    GameBench game;
    ASSERT_TRUE(game.Start());
    ASSERT_EQ(MV2HudScreenWidth(), 640);
    MV2Object* player = MV2GetPlayerObject();
    ASSERT_NE(player, nullptr);
    const intptr_t font = intptr_t(TvTextureGetRaster(gMV2MenuResource.language.fontPages[0]));
    MV2SetSubtitles(1);

    // In mode 0 the instruments are drawn.
    EXPECT_GT(RecordHud(font).outside, 0u) << "the instruments are not drawn in mode 0";

    // The first mission's opening sets mode 1; a message is said (the sample's texts name
    // speaker 0, whose face shows).
    MV2HudSetMode(1);
    ASSERT_GT(MV2AddHudMessage(3000), 0u);
    game.Passes(15);
    for (const int32_t camera : {kMV2CameraCockpit, kMV2CameraChase}) {
        SCOPED_TRACE(camera);
        MV2SetCameraMode(camera);
        const HudDraws d = RecordHud(font);
        EXPECT_GT(d.text, 0u) << "the message is not drawn";
        EXPECT_EQ(d.face, 1u) << "the talking face is not drawn";
        EXPECT_EQ(d.outside, 0u) << "mode 1 draws outside the message box";
    }

    // The player's death: the chase view in HUD mode 1, with a layout for it.
    player->energy = 0.0f;
    game.Passes(3);
    EXPECT_EQ(MV2HudGetMode(), 1u);
    EXPECT_EQ(MV2GetCameraMode(), kMV2CameraChase);
    MV2HudLayout layout;
    EXPECT_EQ(MV2HudFindLayout(MV2HudObjectType(player), 640, 1, &layout), 1);
    EXPECT_EQ(RecordHud(font).outside, 0u);
    game.Stop();
}

} // namespace

} // namespace hud_play_test

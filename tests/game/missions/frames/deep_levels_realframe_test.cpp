// Levels 9, 10 and 11 in play at 1024 x 768 (the mode chosen in the configuration dialog): each
// row chosen from play and flown by its pilot for a few seconds once its opening is over (on
// level 9 until its beams are lit), then the screen shot. The shots are kept as screenshots/level<N>-play-1024x768.ppm under the working
// folder, for a person to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "game/effects/primitives.h"
#include "game/missions/mission32.h"
#include "game/objects/levels.h"
#include "platform/ddraw/ddraw_gl.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tests/game/missions/frames/row_message_shot.h"
#include "tests/support/camera_shot.h"
#include "tests/support/pilots/campaign_pilot.h"

namespace deep_levels_realframe_test {

namespace {

TEST(DeepLevelShots, EachLevelInPlayAt1024x768) {
    const std::filesystem::path kept = RowShotFolder();
    for (const auto& [row, level] : {std::pair{32, 9u}, std::pair{33, 10u}, std::pair{34, 11u}}) {
        SCOPED_TRACE(row);
        KeepDisplayChoice keep;
        RealFrameGame g;
        ASSERT_TRUE(RowStartAtMode(g, 1024, 768));
        ASSERT_TRUE(RowChosenFromPlay(g, row));
        ASSERT_EQ(MV2GetCurrentLevelId() >> 24, level);
        // Flown until the player has had the craft for three seconds with no cut-scene's bars (on
        // level 9, with the beams lit, as the craft makes for the collector).
        std::unique_ptr<Pilot> pilot = MakeRowPilot(row);
        uint32_t inPlay = 0;
        ASSERT_TRUE(g.Fly(
            *pilot,
            [&inPlay, row] {
                const bool ready = row != 32 || gMV2Mission32.beamsComplete;
                inPlay = ready && RowInMode(0) && pilot::InControl() && !MV2IsLetterboxShown() ? inPlay + 1 : 0;
                return inPlay > (row == 32 ? 10u : 90u);
            },
            15000));
        DDrawGlSetDrawing(true);
        g.Frames(2);
        Screenshot shot;
        const bool taken = CameraShot(&shot);
        DDrawGlSetDrawing(false);
        ASSERT_TRUE(taken);
        EXPECT_EQ(shot.width, 1024);
        EXPECT_EQ(shot.height, 768);
        ASSERT_TRUE(WritePpm((kept / ("level" + std::to_string(level) + "-play-1024x768.ppm")).string(), shot));
        // Something is drawn: the seabed, the level's things and the HUD in their colours.
        std::set<uint32_t> colours;
        for (size_t i = 0; i + 2 < shot.rgb.size() && colours.size() < 64; i += 3 * 97)
            colours.insert(uint32_t(shot.rgb[i]) << 16 | uint32_t(shot.rgb[i + 1]) << 8 | shot.rgb[i + 2]);
        EXPECT_GE(colours.size(), 64u);
    }
}

} // namespace

} // namespace deep_levels_realframe_test

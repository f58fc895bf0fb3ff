// The one-player game over in the game's own frames on the sample folder: the player's craft
// destroyed in play, the bars close and, behind them, the game goes back to the front end once,
// after which the front end's passes run on through the rest of the closed bars. And the craft
// destroyed at the launch, before the player has it: the game over comes all the same.
#include <gtest/gtest.h>


#include "game/creatures/subai.h"
#include "game/frontend/gameover.h"
#include "game/frontend/menus.h"
#include "game/player/playercraft.h"
#include "platform/ddraw/ddraw_gl.h"
#include "shell/gameinit.h"
#include "shell/gamestate.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tests/game/missions/frames/row_message_shot.h"
#include "tests/game/ocr_words.h"
#include "tests/support/camera_shot.h"

namespace gameover_realframe_test {

namespace {

TEST(GameOverRealFrames, TheCraftLostInPlayHandsTheGameBackToTheMenusOnce) {
    RealFrameGame g;
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(g.StartMissionInPlay(27));
    ASSERT_NE(g.Player(), nullptr);
    // The craft out of the city's hands, under the player's.
    ASSERT_TRUE(g.RunUntil([&g] { return g.Player() && g.Player()->overrideHandler == MV2PlayerHandler; }, 10000));
    RowDamage(nullptr, g.Player(), g.Player()->energy + 1.0f);
    ASSERT_TRUE(g.RunUntil([] { return MV2GetGameOverState() == kMV2GameOverClosed; }, 20000))
        << "no game over's bars closed; game over " << MV2GetGameOverState();
    // The hand-back starts the front end's count of passes; another restarts it (and clears the
    // level's state and asks for the menus again while they are open): while the bars stay closed
    // it must count on from the first.
    int32_t restarts = 0, before = gMV2StateMachine.passes;
    bool frontEnd = false;
    ASSERT_TRUE(g.RunUntil(
        [&] {
            const int32_t now = gMV2StateMachine.passes;
            const bool front = gMV2GameState.current == 8;
            if (front && now <= before) ++restarts;
            frontEnd = frontEnd || front;
            before = now;
            return MV2GetGameOverState() != kMV2GameOverClosed;
        },
        5000));
    EXPECT_TRUE(frontEnd) << "the game never went back to the front end; mode " << int(gMV2GameState.current);
    EXPECT_EQ(restarts, 0) << "the front end's passes restarted " << restarts << " times behind the closed bars";
}

// The menu taking keys now, or null.
const MV2MenuInstance* MenuTakingKeys() {
    const MV2MenuInstance* m = MV2MenuGetCurrentInstance();
    return m && m->state == kMV2MenuActive ? m : nullptr;
}

// Destroyed while the city's autopilot still takes it out through the door, before it is under
// the player's handler: the craft's loss is the player's all the same. The closed bars say the
// mission is lost, as a person reads them, and the menus that come after answer the keys.
TEST(GameOverRealFrames, TheCraftLostAtTheLaunchBringsTheGameOverAndTheMenus) {
    const std::filesystem::path kept = RowShotFolder(); // before the game makes its folder current
    RealFrameGame g;
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(g.StartMissionInPlay(27));
    MV2Object* craft = g.Player();
    ASSERT_NE(craft, nullptr);
    ASSERT_EQ(craft->overrideHandler, MV2SubAIBrain) << "the craft is out of the autopilot's hands before it is hit";
    RowDamage(nullptr, craft, craft->energy + 1.0f);
    ASSERT_TRUE(g.RunUntil([] { return MV2GetGameOverState() == kMV2GameOverClosed; }, 20000))
        << "no game over's bars closed; game over " << MV2GetGameOverState() << ", mode "
        << int(gMV2GameState.current) << ", craft " << (g.Player() ? "kept" : "gone");

    ASSERT_TRUE(ocr::HaveTesseract()) << "tesseract is needed to read the shot";
    Screenshot shot;
    ExpectRowShotKept(g, 640, kept, "gameover-launch", &shot);
    if (HasFatalFailure()) return;
    // The words in light letters on the upper bar's dark red, just above the seam.
    const std::string words =
        ocr::ReadPart(shot, 0, shot.height * 28 / 100, shot.width, shot.height * 46 / 100,
                      kept / "gameover-launch-read.ppm", [](const uint8_t* p) { return p[0] > 180 && p[1] > 150; });
    EXPECT_TRUE(ocr::ReadsAs(words, "Mission lost")) << "the closed bars do not say the mission is lost: " << words;

    ASSERT_TRUE(g.RunUntil([] { return MV2GetGameOverState() == kMV2GameOverIdle && MenuTakingKeys(); }, 20000))
        << "no menu takes keys after the game over; game over " << MV2GetGameOverState() << ", mode "
        << int(gMV2GameState.current);
    const int32_t menu = MenuTakingKeys()->menu, focused = MenuTakingKeys()->focused;
    g.Press(0x50, 0x28, 3, true); // Down
    EXPECT_TRUE(g.RunUntil(
        [&] {
            const MV2MenuInstance* m = MenuTakingKeys();
            return m && m->menu == menu && m->focused != focused;
        },
        2000))
        << "Down did not move the menu's light from item " << focused;
}

} // namespace

} // namespace gameover_realframe_test

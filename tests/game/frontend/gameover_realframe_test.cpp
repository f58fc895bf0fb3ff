// The one-player game over in the game's own frames on the sample folder: the player's craft
// destroyed in play, the bars close and, behind them, the game goes back to the front end once,
// after which the front end's passes run on through the rest of the closed bars.
#include <gtest/gtest.h>


#include "game/frontend/gameover.h"
#include "game/player/playercraft.h"
#include "shell/gameinit.h"
#include "shell/gamestate.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"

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

} // namespace

} // namespace gameover_realframe_test

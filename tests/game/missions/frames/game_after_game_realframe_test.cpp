// What the player's craft holds lasts no longer than the game it was made in: a game played and
// ended in this process, then a new engine and objects, as the next game (or a test after a
// played game) has. A craft given the player's brain there and then ended touches only what it
// made itself.
#include <gtest/gtest.h>

#include "game/player/playercraft.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/objects/object_fixture.h"

namespace game_after_game_realframe_test {

namespace {

class AfterAPlayedGame : public ObjectTest {
protected:
    // Runs before the objects' engine is made: the played game has its own engine, which it
    // stops when it ends.
    static void SetUpTestSuite() {
        RealFrameGame g;
        played_ = g.Start() && g.StartMissionInPlay(27);
    }
    static bool played_;
};
bool AfterAPlayedGame::played_ = false;

TEST_F(AfterAPlayedGame, ACraftGivenThePlayersBrainAndEndedTouchesNothingOfTheEndedGame) {
    ASSERT_TRUE(played_) << "the first game did not reach play";
    ModelType(1);
    const float at[3] = {0, 5, 0};
    MV2Object* craft = MV2CreateObject(1, at, nullptr);
    ASSERT_NE(craft, nullptr);
    MV2ObjectSendMessage(craft, 29, 0, reinterpret_cast<intptr_t>(&MV2PlayerHandler));
    MV2ObjectSendMessage(craft, 4, 0, 0);
    EXPECT_TRUE(Boxes().empty());
}

} // namespace

} // namespace game_after_game_realframe_test

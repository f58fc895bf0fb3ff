// Row 35 in the game's own frames on the sample's level 0, flown by keys: the opening cut-scene,
// the ship following its path to the city while drones attack and a city craft fights them, the
// craft the row hands the player meanwhile, the hand-over to the player's new craft once the ship
// is home, and the last drone of the final wave shot down for the win; the player's return to
// the city goes on with row 36. Flown after 0, 101 and 160 frames of title, so that the game's
// random numbers are drawn differently. And the row's loss: a player who waits by the city's
// door and lets the drones at the ship sees it sink and the game end.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <vector>

#include "game/frontend/gameover.h"
#include "game/missions/missionflow.h"
#include "game/objects/objects.h"
#include "tests/game/missions/realframe_game.h"
#include "tests/game/missions/realframe_rows.h"
#include "tests/game/missions/row_message_shot.h"
#include "tests/support/campaign_pilot.h"
#include "tests/support/pilot_keep_away.h"

namespace {

constexpr int32_t kShipType = 4, kDroneType = 330;

TEST(Row35RealFrames, TheShipDefendedByKeysWinsAndTheCityGoesOnWithRow36) {
    for (int32_t before : {0, 101, 160}) {
        SCOPED_TRACE(before);
        RealFrameGame g;
        ASSERT_TRUE(RowChosenAfterFrames(g, before, 35));
        std::set<MV2ObjectHandle> drones, craft;
        bool opening = false, ship = false;
        std::unique_ptr<Pilot> pilot = MakeRowPilot(35);
        const bool on = g.Fly(
            *pilot,
            [&] {
                opening = opening || RealFrameInMode(12);
                ship = ship || !RowLiveOfTypes(g, {kShipType}).empty();
                for (MV2Object* d : g.OfType(kDroneType))
                    drones.insert(d->handle);
                if (MV2Object* c = pilot::Craft()) craft.insert(c->handle);
                return g.Logged("restart", 36);
            },
            30000);
        ASSERT_TRUE(on) << "row 36 current; row " << MV2GetCurrentMission() << " mode "
                        << pilot::Mode() << " banner " << g.Banner() << " at "
                        << pilot::Position().x << " " << pilot::Position().y << " "
                        << pilot::Position().z << ", drones "
                        << RowLiveOfTypes(g, {kDroneType}).size() << " of " << drones.size()
                        << ", ships " << RowLiveOfTypes(g, {kShipType}).size() << " clock "
                        << g.Clock();
        EXPECT_TRUE(opening) << "the opening";
        EXPECT_TRUE(ship) << "the ship on its way";
        EXPECT_GT(drones.size(), 3u) << "waves after the opening's three";
        EXPECT_GE(craft.size(), 2u) << "a craft of the row's flown, then the player's new one";
        // The first wave, the ship home with drones still about, and the last drone down.
        for (uint32_t id : {1295u, 1296u, 1297u, 1298u, 1299u})
            EXPECT_TRUE(g.Logged("shown", id) || g.Logged("queued", id)) << id;
        EXPECT_EQ(RowBanners(g), std::vector<intptr_t>{76});
        EXPECT_EQ(MV2GameOverActive(), 0);
    }
}

// The player flies the craft the row hands over to the city's door, where the ship's path ends,
// and waits there without a shot: the drones that come after the craft fire through the ship on
// its way. The ship sinks before it is home, the camera shows the wreck, the game is over and
// the menu it leads to answers keys. After 0, 101 and 160 frames of title, as the win.
TEST(Row35RealFrames, DronesLeftAloneSinkTheShipAndEndTheGame) {
    for (int32_t before : {0, 101, 160}) {
        SCOPED_TRACE(before);
        RealFrameGame g;
        ASSERT_TRUE(RowChosenAfterFrames(g, before, 35));
        std::unique_ptr<Pilot> waiting = MakeKeepAwayPilot({53, 8, 46});
        bool sailed = false;
        ASSERT_TRUE(g.Fly(
            *waiting,
            [&] {
                sailed = sailed || !RowLiveOfTypes(g, {kShipType}).empty();
                return MV2GameOverActive() != 0;
            },
            5000))
            << "the game lost; row " << MV2GetCurrentMission() << " ships "
            << RowLiveOfTypes(g, {kShipType}).size() << " clock " << g.Clock();
        EXPECT_TRUE(sailed) << "the ship on its way";
        EXPECT_FALSE(g.Logged("shown", 1297)) << "the ship never came home";
        EXPECT_TRUE(g.Boxes().empty()) << "the drones' shots made";
        EXPECT_TRUE(g.Log("banner").empty());
        EXPECT_EQ(RowLossLeadsOn(g), "");
        EXPECT_TRUE(gMV2MainLoop.frontEnd) << "the game over leads to the menu";
    }
}

// At 1024 x 768 (the mode chosen in the configuration dialog): the order of the first wave read
// on screen by tesseract, kept as screenshots/row35-message-1024x768.ppm; then the escort in play
// as the player sees it from the craft the row hands over, with the ship and drones about, kept
// as screenshots/row35-escort-1024x768.ppm.
TEST(Row35Words, TheFirstWaveReadsOnScreenAt1024x768) {
    const std::filesystem::path kept = RowShotFolder();
    KeepDisplayChoice keep;
    RealFrameGame g;
    ASSERT_TRUE(RowStartAtMode(g, 1024, 768));
    ASSERT_TRUE(RowChosenFromPlay(g, 35));
    std::unique_ptr<Pilot> pilot = MakeRowPilot(35);
    ASSERT_TRUE(g.Fly(
        *pilot, [&] { return g.Logged("shown", 1296); }, 3000))
        << "the first wave";
    ExpectRowMessageRead(g, 1296, 1024, kept, "row35-message-1024x768");
    ASSERT_TRUE(g.Fly(
        *pilot,
        [&] {
            const std::vector<MV2Object*> ships = RowLiveOfTypes(g, {kShipType});
            return !ships.empty() && pilot::DistanceTo(pilot::PositionOf(ships[0])) < 14.0f &&
                   std::fabs(pilot::BearingTo(pilot::PositionOf(ships[0]))) < 30.0f && RowInMode(0);
        },
        3000))
        << "the ship in sight";
    ExpectRowShotKept(g, 1024, kept, "row35-escort-1024x768");
}

} // namespace

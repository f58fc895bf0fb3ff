// Row 35 in the game's own frames on the sample's level 0, flown by keys: the opening cut-scene,
// the ship following its path to the city while drones attack and a city craft fights them, the
// craft the row hands the player meanwhile, the hand-over to the player's new craft once the ship
// is home, and the last drone of the final wave shot down for the win; the player's return to
// the city goes on with row 36. Flown after 0, 101 and 160 frames of title, so that the game's
// random numbers are drawn differently. A player who never touches the keys sees the ship home,
// however long the game's passes. And the row's loss: a player who waits in the ship's way sees
// it sink and the game end. And the craft the row hands over flown at the city's door: the player
// stays in play with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <vector>

#include "game/frontend/gameover.h"
#include "game/missions/missionflow.h"
#include "game/objects/objects.h"
#include "game/player/playercraft.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tests/game/missions/frames/row_message_shot.h"
#include "tests/support/pilots/campaign_pilot.h"
#include "tests/support/pilots/pilot_keep_away.h"
#include "tests/support/pilots/pilot_rows18.h"
#include "tests/support/pilots/pilot_rows21.h"

namespace row35_realframe_test {

namespace {

constexpr int32_t kShipType = 4, kDroneType = 330, kChargeType = 169;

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

// A player who never touches the keys, with the game's passes as long as a loaded machine makes
// them (the ship's course strays more the longer they are): the ship comes home, never once
// pressing on the craft the row parked for the player, which stays where it was put, nor setting
// off row 18's charges on the seabed. (Parked beside the ship's path, the craft was pushed about
// on slow passes, and what the player's craft presses on loses energy undamped, as the ship does
// in a charge's burst, which has no owner: the ship sank, and the row was lost with no key
// pressed.)
TEST(Row35RealFrames, AShipLeftAloneComesHomeHoweverLongThePasses) {
    for (uint32_t ms : {17u, 33u, 50u}) {
        SCOPED_TRACE(ms);
        RealFrameGame g;
        ASSERT_TRUE(RowChosenAfterFrames(g, 0, 35));
        MV2Object* parked = MV2GetPlayerObject();
        ASSERT_NE(parked, nullptr);
        const MV2ObjectHandle handle = parked->handle;
        const TvV3d at = parked->matrix->pos;
        const size_t charges = RowLiveOfTypes(g, {kChargeType}).size();
        float strayed = 0.0f;
        const bool home = g.RunUntil(
            [&] {
                if (MV2ObjectHandleAlive(handle)) {
                    const TvV3d moved = TvV3dSub(parked->matrix->pos, at);
                    strayed = std::max(strayed, TvV3dLength(&moved));
                }
                return g.Logged("shown", 1297) || MV2GameOverActive() != 0;
            },
            90000, ms);
        EXPECT_TRUE(home && g.Logged("shown", 1297)) << "the ship not home; game over " << MV2GameOverActive();
        EXPECT_LT(strayed, 0.5f) << "the parked craft was pushed " << strayed << " units";
        EXPECT_EQ(RowLiveOfTypes(g, {kChargeType}).size(), charges) << "a charge burst";
    }
}

// The player flies the craft the row hands over into the ship's way, where its path turns towards
// the city, and waits there without a shot: the ship presses on the craft, and what the player's
// craft presses on loses energy by it, past what the ship's damping of hits spares. The ship sinks
// before it is home, the camera shows the wreck, the game is over and the menu it leads to answers
// keys. After 0, 101 and 160 frames of title, as the win.
TEST(Row35RealFrames, ACraftLeftInTheShipsWaySinksItAndEndsTheGame) {
    for (int32_t before : {0, 101, 160}) {
        SCOPED_TRACE(before);
        RealFrameGame g;
        ASSERT_TRUE(RowChosenAfterFrames(g, before, 35));
        std::unique_ptr<Pilot> waiting = MakeKeepAwayPilot({30, 10, 46});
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

// The row is the player's to win. A player who takes the craft it hands over far to the east and
// waits there, never firing, draws the drones off the ship: the ship comes home, and the city's
// craft shoots the drones about. But with the last drone downed by the city's craft the row is not
// won: another comes for the player to finish. (It once showed "Mission complete" with no play.)
TEST(Row35RealFrames, NotWonWithoutThePlayer) {
    for (int32_t before : {0, 101}) {
        SCOPED_TRACE(before);
        RealFrameGame g;
        ASSERT_TRUE(RowChosenAfterFrames(g, before, 35));
        std::unique_ptr<Pilot> away = MakeKeepAwayPilot({85, 10, 12});
        uint32_t home = 0;
        g.Fly(
            *away,
            [&] {
                if (!home && g.Logged("shown", 1297)) home = g.Clock();
                return MV2GameOverActive() != 0 || g.Logged("restart", 36) ||
                       (home && g.Clock() - home > 120000);
            },
            12000);
        ASSERT_NE(home, 0u) << "the ship never came home: row " << MV2GetCurrentMission()
                            << " game over " << MV2GameOverActive() << " clock " << g.Clock();
        EXPECT_FALSE(g.Logged("banner", 76)) << "won by a player who did nothing";
        EXPECT_FALSE(g.Logged("restart", 36));
        EXPECT_EQ(MV2GetCurrentMission(), 35);
    }
}

// A person who flies the craft the row hands over straight at the city's nearest door and keeps
// pushing in there a while (leaving the console by its keys whenever it shows), then turns and
// flies out to open water in front of the door.
class HandedCraftHome : public Pilot {
public:
    void Fly(uint32_t, PilotFrame& next) override {
        console_ = console_ || (flown_ && pilot::Mode() == 9);
        if (!round_.Fly(next, 0)) return;
        if (pushed_ < kPushFrames) {
            flown_ = true;
            helm_.IntoTheCity(next);
            for (uint32_t id : {0x20020u, 0x2001Fu, 0x2001Eu, 0x2001Du, 0x2001Cu})
                if (MV2Object* door = pilot::Find(id);
                    door && pilot::DistanceTo(pilot::PositionOf(door)) < 4.0f) {
                    if (!pushed_) away_ = TvV3dAdd(pilot::PositionOf(door), TvV3dScale(door->matrix->at, 15.0f));
                    ++pushed_;
                }
            return;
        }
        out_ = out_ || helm_.FlyTo(next, away_, 2.0f);
    }
    // Whether the craft came to a door, whether the city's console came up once it was flown at
    // the city, and whether the craft was flown back out.
    bool AtTheDoor() const { return pushed_ > 0; }
    bool Console() const { return console_; }
    bool Out() const { return out_; }

private:
    static constexpr uint32_t kPushFrames = 150;
    pilot::LevelRound round_;
    pilot::Helm helm_;
    TvV3d away_{0, 0, 0};
    uint32_t pushed_ = 0;
    bool flown_ = false, console_ = false, out_ = false;
};

// The craft the row hands over is not the player's own: the city does not take it in, and after
// pushing at its door the player flies on with it, row 35 still to be won. (A city that took it
// in opened the console, and its way back to play sent out the player's own parked craft while
// the handed one stayed at the door and was taken in again: the console came back for good.)
TEST(Row35RealFrames, TheHandedCraftFlownAtTheCityStaysInPlay) {
    for (int32_t before : {0, 101, 160}) {
        SCOPED_TRACE(before);
        RealFrameGame g;
        ASSERT_TRUE(RowChosenAfterFrames(g, before, 35));
        HandedCraftHome player;
        const bool out = g.Fly(player, [&player] { return player.Out(); }, 2400);
        ASSERT_TRUE(player.AtTheDoor()) << "the craft never came to a door";
        EXPECT_FALSE(player.Console()) << "the city took in a craft that is not the player's";
        EXPECT_TRUE(out) << "not back out in play: mode " << int32_t(gMV2GameState.current) << " requested "
                         << int32_t(gMV2GameState.requested);
        EXPECT_TRUE(RowAnswersKeys());
        EXPECT_EQ(MV2GetCurrentMission(), 35);
        EXPECT_FALSE(g.Logged("restart", 36)) << "handed over without the row's task";
    }
}

// A player who flies the craft the row hands over towards the ship, to a few lengths of it.
class TowardsTheShip : public Pilot {
public:
    void Fly(uint32_t, PilotFrame& next) override {
        if (!round_.Fly(next) || !pilot::InControl()) return;
        const std::vector<MV2Object*> ships = pilot::LiveOfType(kShipType);
        if (!ships.empty()) helm_.FlyTo(next, pilot::PositionOf(ships[0]), 10.0f);
    }

private:
    pilot::RowRound round_;
    pilot::Helm helm_;
};

// At 1024 x 768 (the mode chosen in the configuration dialog): the order of the first wave read
// on screen by tesseract, kept as screenshots/row35-message-1024x768.ppm; then the escort in play
// as the player sees it from the craft the row hands over, flown towards the ship (parked clear of
// its way), with the ship and drones about, kept as screenshots/row35-escort-1024x768.ppm.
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
    TowardsTheShip towards;
    ASSERT_TRUE(g.Fly(
        towards,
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

} // namespace row35_realframe_test

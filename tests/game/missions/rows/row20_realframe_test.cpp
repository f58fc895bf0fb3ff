// Row 20 in the game's own frames on the sample level: the borrowed craft destroyed for one loss;
// the site left to the rocks that drop on mining site 2 until the time runs out for the other.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/matrix.h"
#include "game/frontend/interfacestate.h"
#include "game/missions/mining.h"
#include "game/missions/mission20.h"
#include "game/missions/missionflow.h"
#include "game/objects/camera.h"
#include "game/objects/objects.h"
#include "game/player/playercraft.h"
#include "game/player/weapons.h"
#include "shell/gamestate.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tests/game/missions/frames/row_message_shot.h"
#include "tests/support/camera_shot.h"

namespace row20_realframe_test {

namespace {

constexpr uint32_t kLongFrameMs = 133;
constexpr uint32_t kBorrowed = 0x4C0008;

// A player flying home into the city by keys.
class HomeByKeys : public Pilot {
public:
    void Fly(uint32_t, PilotFrame& next) override {
        if (pilot::Mode() == 0 && pilot::InControl()) pilot::EnterCity(next);
    }
};

class Row20RealFrames : public ::testing::Test {
protected:
    // Row 20 chosen, its opening cut-scene run, and the borrowed craft in the
    // player's hands.
    void SetUp() override {
        ASSERT_TRUE(g.Start());
        ASSERT_TRUE(g.StartMission(20));
        ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 1244); }, 60000)) << "the defence begins";
        ASSERT_TRUE(g.RunUntil(
            [this] {
                MV2Object* craft = g.Find(kBorrowed);
                return craft && MV2GetPlayerObject() == craft;
            },
            60000))
            << "the player takes the borrowed craft";
    }
    RealFrameGame g;
};

TEST_F(Row20RealFrames, LostWhenTheBorrowedCraftIsDestroyed) {
    g.Run(5000);
    MV2Object* craft = g.Find(kBorrowed);
    ASSERT_NE(craft, nullptr);
    RowDamage(MV2GetPlayerSub(), craft, 10000.0f);
    ASSERT_TRUE(g.RunUntil([&g = g] { return !g.Log("banner").empty(); }, 5000)) << "the loss's banner";
    EXPECT_EQ(RowBanners(g), std::vector<intptr_t>{77});
    EXPECT_EQ(MV2GetCameraMode(), 5) << "the camera looks down on the wreck";
    g.Run(4000);
    EXPECT_TRUE(g.Logged("shown", 797));
    EXPECT_EQ(MV2GetPlayerObject(), MV2GetPlayerSub());
    EXPECT_EQ(RowLossLeadsOn(g), "");
    g.Run(300000, kLongFrameMs);
    EXPECT_EQ(RowBanners(g), std::vector<intptr_t>{77}) << "the clock ends nothing after the loss";
}

// A player who never touches the keys leaves the site to the rocks: the large ones that land on
// its parts break them (passes of play before the row is chosen draw the rocks differently). When
// the time is up the row is decided by what is left of the site: below half it fails, control
// comes back to the player's own craft in play, sent home, and flown into the city by keys the
// campaign goes on with row 21; at half or more the row is won all the same. The draws below
// leave the site below half at least once.
TEST(Row20RealFramesByKeys, SiteLeftToTheRocksLoses) {
    int32_t losses = 0;
    for (int32_t before : {0, 101, 160}) {
        SCOPED_TRACE(before);
        RealFrameGame g;
        ASSERT_TRUE(RowChosenAfterFrames(g, before, 20));
        ASSERT_TRUE(g.RunUntil([&g] { return !g.Log("banner").empty(); }, 400000, kLongFrameMs))
            << "the time runs out";
        float efficiency = 1.0f;
        MV2MiningGetSiteStatus(2, &efficiency, nullptr, nullptr, nullptr);
        if (efficiency >= 0.5f) {
            EXPECT_EQ(RowBanners(g), std::vector<intptr_t>{76}) << "the site held at " << efficiency;
            EXPECT_TRUE(g.Boxes().empty());
            continue;
        }
        ++losses;
        EXPECT_EQ(RowBanners(g), std::vector<intptr_t>{77});
        EXPECT_FALSE(g.Logged("shown", 1248)) << "the win's message";
        EXPECT_EQ(RowLossLeadsOn(g), "");
        EXPECT_TRUE(RowInMode(0)) << "play";
        EXPECT_TRUE(g.Logged("shown", 797)) << "the player is sent home";
        EXPECT_EQ(MV2GetPlayerObject(), MV2GetPlayerSub()) << "control is back on the player's own craft";
        HomeByKeys home;
        EXPECT_TRUE(g.Fly(home, [] { return MV2GetCurrentMission() == 21; }, 6000)) << "row 21 current";
        EXPECT_TRUE(g.Logged("restart", 21));
        EXPECT_EQ(RowBanners(g), std::vector<intptr_t>{77});
        EXPECT_TRUE(g.Boxes().empty());
    }
    EXPECT_GT(losses, 0) << "no draw left the site below half";
}

} // namespace

namespace {

// At 1024 x 768, with the borrowed craft in hand: the status display names each value it shows
// (the site's guarded parts and the site itself), and the HUD's clock above it counts down the
// time to hold out, a second less a second later. Kept as screenshots/row20-status-1024x768.ppm.
// (It once showed six bare "100"s and no clock.)
TEST(Row20Words, TheStatusDisplayIsLabelledAndTheClockCountsDownAt1024x768) {
    const std::filesystem::path kept = RowShotFolder();
    KeepDisplayChoice keep;
    RealFrameGame g;
    ASSERT_TRUE(RowStartAtMode(g, 1024, 768));
    ASSERT_TRUE(RowChosenFromPlay(g, 20));
    ASSERT_TRUE(g.RunUntil([] { return MV2Mission20StatusShown() != 0; }, 90000))
        << "the borrowed craft";
    DDrawGlSetDrawing(true);
    g.Frames(3);
    Screenshot first, later;
    ASSERT_TRUE(CameraShot(&first));
    g.Run(3000);
    ASSERT_TRUE(CameraShot(&later));
    DDrawGlSetDrawing(false);
    ASSERT_TRUE(WritePpm((kept / "row20-status-1024x768.ppm").string(), later));
    const std::string status =
        ocr::ReadPart(later, 640, 80, 1024, 320, kept / "row20-status-read.ppm", ocr::HudTextInk);
    for (const char* label : {"Station", "Output", "Middle", "Base", "Main", "Site"})
        EXPECT_TRUE(ocr::ReadsAs(status, label)) << "\"" << label << "\" not read in: " << status;
    // The clock: minutes and seconds, fewer three seconds on.
    auto seconds = [](const std::string& read) {
        const size_t colon = read.find(':');
        if (colon == std::string::npos || colon == 0 || colon + 2 >= read.size()) return -1;
        const std::string m = read.substr(colon - 1, 1), s = read.substr(colon + 1, 2);
        if (!std::isdigit(uint8_t(m[0])) || !std::isdigit(uint8_t(s[0])) ||
            !std::isdigit(uint8_t(s[1])))
            return -1;
        return std::stoi(m) * 60 + std::stoi(s);
    };
    const std::string clockFirst =
        ocr::ReadPart(first, 840, 40, 1024, 80, kept / "row20-clock-first.ppm", ocr::HudTextInk);
    const std::string clockLater =
        ocr::ReadPart(later, 840, 40, 1024, 80, kept / "row20-clock-later.ppm", ocr::HudTextInk);
    const int a = seconds(clockFirst), b = seconds(clockLater);
    EXPECT_GT(a, 0) << "no clock read in: " << clockFirst;
    EXPECT_GT(b, 0) << "no clock read in: " << clockLater;
    EXPECT_LT(b, a) << clockFirst << " then " << clockLater;
}

} // namespace

} // namespace row20_realframe_test

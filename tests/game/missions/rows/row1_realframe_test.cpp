// Row 1 in the game's own frames on the sample level: the opening into the console, the briefing
// and the race's start by the console's keys, then the race flown with the craft's controls and
// its suck-up, and the tally by the race's clock.
#include <cstdio>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "game/frontend/hud.h"
#include "game/frontend/interfacestate.h"
#include "game/missions/missionflow.h"
#include "game/missions/missiontimers.h"
#include "engine/core/matrix.h"
#include "game/objects/objects.h"
#include "shell/gamestate.h"
#include "game/objects/levels.h"
#include "game/objects/objecttypes.h"
#include "game/player/suckup.h"
#include "game/player/tools.h"
#include "game/player/weapons.h"
#include "platform/ddraw/ddraw_gl.h"
#include "shell/gamemain.h"
#include "shell/render.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tests/game/ocr_words.h"
#include "tests/support/camera_shot.h"
#include "tools/sampledata/briefings.h"

namespace row1_realframe_test {

namespace {

// Keys of the sample controls and the console (set-1 scan codes, virtual keys).
constexpr uint8_t kScanW = 0x11, kScanE = 0x12, kScanReturn = 0x1C, kScanDown = 0x50,
                  kScanLeft = 0x4B;
constexpr uint32_t kVkW = 0x57, kVkE = 0x45, kVkReturn = 0x0D, kVkDown = 0x28, kVkLeft = 0x25;

// The race's closing: 540 s from its start, in frames of the frame timer's longest step.
constexpr uint32_t kLongFrameMs = 133;

// From the campaign's start to the race: the opening ends in the console with the mission
// pending; Down and Return show the briefing, Left and Return go back to play; the race's set-up
// launches the rivals and pilots the player's craft out of the city, and play starts.
void RunToRace(RealFrameGame& g) {
    ASSERT_TRUE(g.RunUntil([] { return RealFrameInMode(9); }, 60000)) << "the opening ends in the console";
    EXPECT_EQ(MV2PendingMission, 1);
    g.Frames(5);
    g.Press(kScanDown, kVkDown, 3, true);
    g.Frames(10);
    g.Press(kScanReturn, kVkReturn);
    ASSERT_TRUE(g.RunUntil([] { return MV2BriefedMission == 1 && RealFrameInMode(9); }, 30000))
        << "the briefing plays and the console comes back";
    g.Frames(10);
    g.Press(kScanLeft, kVkLeft, 3, true);
    g.Frames(10);
    g.Press(kScanReturn, kVkReturn);
    ASSERT_TRUE(g.RunUntil([] { return RealFrameInMode(0) && MV2GetMissionCountdown() != nullptr; }, 30000))
        << "the race starts in play";
    EXPECT_EQ(MV2PendingMission, 0);
    ASSERT_NE(g.Player(), nullptr);
}

std::vector<intptr_t> Banners(const RealFrameGame& g) {
    std::vector<intptr_t> rows;
    for (const RealFrameEvent& e : g.Log("banner"))
        rows.push_back(e.value);
    return rows;
}

// The race's clock runs out: the last half-minute's warning, the tally's banner, the closing
// messages, and the campaign goes on with row 2.
void RunToTally(RealFrameGame& g) {
    ASSERT_TRUE(g.RunUntil([&g] { return g.Banner() != 0; }, 600000, kLongFrameMs))
        << "the race ends by its clock";
    EXPECT_TRUE(g.Logged("shown", 908));
    EXPECT_EQ(MV2GetMissionCountdown(), nullptr);
    EXPECT_TRUE(g.RunUntil([&g] { return g.Logged("restart", 2); }, 60000, kLongFrameMs))
        << "the campaign goes on with row 2";
    EXPECT_TRUE(g.Logged("shown", 305));
}

// Each test from a new campaign's start to the race in play.
class Row1RealFrames : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(g.Start());
        RunToRace(g);
    }
    RealFrameGame g;
};

TEST_F(Row1RealFrames, CollectedAndDeliveredWins) {
    // Out over the line of collectables with the suck-up on, then from the line's far end back
    // into the city through its exit door: the city takes the craft and its load, and the
    // console opens.
    g.KeyDown(kScanE, kVkE);
    g.KeyDown(kScanW, kVkW);
    g.Frames(200);
    g.KeyUp(kScanW, kVkW);
    g.Frames(5);
    MV2Object* door = g.Find(0x2001E);
    ASSERT_NE(door, nullptr);
    const TvV3d at = door->matrix->pos;
    g.PlacePlayer({at.x, at.y, at.z - 12.0f}, {0.0f, 0.0f, 1.0f});
    g.KeyDown(kScanW, kVkW);
    const bool delivered = g.RunUntil([] { return RealFrameInMode(9); }, 30000);
    g.KeyUp(kScanW, kVkW);
    g.KeyUp(kScanE, kVkE);
    ASSERT_TRUE(delivered) << "the city takes the craft in";
    g.Frames(60);
    g.Press(kScanLeft, kVkLeft, 3, true);
    g.Frames(10);
    g.Press(kScanReturn, kVkReturn);
    ASSERT_TRUE(g.RunUntil([] { return RealFrameInMode(0); }, 10000));
    EXPECT_EQ(gMV2Hud.rows[0].textId, 739);
    EXPECT_EQ(gMV2Hud.rows[0].score, 50) << "the player's row: five collectables delivered";
    RunToTally(g);
    EXPECT_EQ(Banners(g), std::vector<intptr_t>{76}) << "success: the player delivered";
    EXPECT_FALSE(g.Logged("shown", 621));
}

// Hovering a unit above a collectable with the suck-up on takes it: the nozzle sits under the
// craft's bow, within reach of what lies below (centred on the craft, it stayed out of reach).
TEST_F(Row1RealFrames, TheSuckUpTakesACollectableBelowTheHoveringCraft) {
    MV2Object* piece = g.Find(0x004B0005);
    ASSERT_NE(piece, nullptr);
    const TvV3d at = piece->matrix->pos;
    g.PlacePlayer({at.x, at.y + 1.0f, at.z}, {0.0f, 0.0f, -1.0f});
    g.KeyDown(kScanE, kVkE);
    g.Frames(60);
    g.KeyUp(kScanE, kVkE);
    EXPECT_EQ(g.Find(0x004B0005), nullptr) << "the collectable is taken";
    EXPECT_EQ(gMV2Hud.rows[0].textId, 739);
    EXPECT_EQ(gMV2Hud.rows[0].value, 10) << "the player's row: one collectable carried";
}

TEST_F(Row1RealFrames, NothingDeliveredLosesByTheClock) {
    RunToTally(g);
    EXPECT_EQ(Banners(g), std::vector<intptr_t>{77}) << "failure: the player delivered nothing";
    EXPECT_TRUE(g.Logged("shown", 621));
    // The rivals broke both wrecks meanwhile: everything a wreck leaves can be made.
    EXPECT_TRUE(g.Boxes().empty()) << g.Boxes().front();
}

// A rival's row of the score table: what it carries and what it has delivered.
struct ScoreRow {
    int32_t carried = -1, delivered = -1;
};

ScoreRow RowOf(int32_t text) {
    for (int32_t r = 0; r < gMV2Hud.rowCount; ++r)
        if (gMV2Hud.rows[r].textId == text) return {gMV2Hud.rows[r].value, gMV2Hud.rows[r].score};
    return {};
}

// On the level as shipped, left to themselves, the rivals break their wrecks (the one in the
// player's sight with its weapons, the other out of sight at once), suck the pieces up (their
// holds fill), fly to the drone station nearest their fetch target, are picked up over it and
// unload there: each delivers what it carried, and each first unload speaks (914 for slot 3,
// 624 for slot 4).
TEST(Row1RivalsRealFrames, RivalsFillTheirHoldsUnloadAtTheDroneStationsAndSpeak) {
    RealFrameGame g;
    ASSERT_TRUE(g.Start());
    RunToRace(g);
    for (uint32_t id : {0x10020u, 0x10021u})
        ASSERT_NE(g.Find(id), nullptr) << "the race's wreck " << std::hex << id;
    for (uint32_t id : {0x10080u, 0x10081u})
        ASSERT_NE(g.Find(id), nullptr) << "the race's drone station " << std::hex << id;
    g.ClearLog();
    int32_t mostCarried3 = 0, mostCarried4 = 0;
    const bool unloaded = g.RunUntil(
        [&] {
            mostCarried3 = std::max(mostCarried3, RowOf(733).carried);
            mostCarried4 = std::max(mostCarried4, RowOf(732).carried);
            return RowOf(733).delivered > 0 && RowOf(732).delivered > 0;
        },
        180000);
    EXPECT_GE(mostCarried3, 30) << "slot 3 (in the player's sight) filled its hold with its wreck's pieces";
    EXPECT_GE(mostCarried4, 30) << "slot 4 (out of sight) filled its hold with its wreck's pieces";
    ASSERT_TRUE(unloaded) << "both rivals unload";
    EXPECT_EQ(RowOf(733).carried, 0) << "slot 3 carries nothing after its unload";
    EXPECT_EQ(RowOf(732).carried, 0) << "slot 4 carries nothing after its unload";
    std::vector<intptr_t> spoken;
    for (const RealFrameEvent& e : g.Log("shown"))
        if (e.value == 914 || e.value == 624 || e.value == 897 || e.value == 913) spoken.push_back(e.value);
    std::sort(spoken.begin(), spoken.end());
    EXPECT_EQ(spoken, (std::vector<intptr_t>{624, 914})) << "each rival's first unload speaks, once";
    EXPECT_TRUE(g.Boxes().empty()) << g.Boxes().front();
}

} // namespace

namespace {
namespace fs = std::filesystem;

// The pixels of the tool icon's square beside the energy gauge (640 x 480: from 38, 376, 32
// pixels wide) in the last drawn frame that `want` takes.
int ToolIconPixels(const std::function<bool(const uint8_t*)>& want, Screenshot* shot) {
    if (!CameraShot(shot)) return -1;
    int n = 0;
    for (int y = 376; y < 408 && y < shot->height; ++y)
        for (int x = 38; x < 70 && x < shot->width; ++x)
            n += want(shot->At(x, y));
    return n;
}

// The suck-up made the current tool with its key (R) and used (E) while the craft flies out
// over the race's line of collectables (W): in the drawn frames the tool's icon is lit yellow
// while a piece is being drawn in, and back in the HUD's blue once it is taken.
TEST_F(Row1RealFrames, TheSuckUpsIconLightsInTheDrawnFramesWhileAPieceIsDrawnIn) {
    constexpr uint8_t kScanR = 0x13;
    constexpr uint32_t kVkR = 0x52;
    MV2Object* player = g.Player();
    auto current = [player] {
        MV2Tool* t = MV2GetCurrentTool(player);
        return t ? t->kind : -1;
    };
    for (int i = 0; i < 10 && current() != 5; ++i) {
        g.Press(kScanR, kVkR);
        g.Frames(8);
    }
    ASSERT_EQ(current(), 5) << "R never made the suck-up current";
    MV2Tool* tool = nullptr;
    MV2SendToolCommand(player, 5, 88, 0, &tool);
    ASSERT_NE(tool, nullptr);
    const auto* suckUp = reinterpret_cast<const MV2SuckUpData*>(tool->word);
    ASSERT_NE(suckUp, nullptr);
    auto yellow = [](const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] < 90; };
    auto blue = [](const uint8_t* p) { return p[2] > 200 && p[0] < 130 && p[1] > 150; };
    DDrawGlSetDrawing(true);
    g.Frames(2);
    Screenshot shot;
    EXPECT_GT(ToolIconPixels(blue, &shot), 40) << "the suck-up's icon is not drawn in the HUD's blue";
    EXPECT_EQ(ToolIconPixels(yellow, &shot), 0);
    const fs::path kept = fs::current_path() / "screenshots";
    fs::create_directories(kept);
    g.KeyDown(kScanE, kVkE);
    g.KeyDown(kScanW, kVkW);
    int litWhileDrawing = 0, drawingFrames = 0, litAfter = -1;
    for (int f = 0; f < 200 && litAfter < 0; ++f) {
        const int32_t held = suckUp->count;
        g.Frames(1);
        if (suckUp->sucking && suckUp->count == held) {
            ++drawingFrames;
            const bool lit = ToolIconPixels(yellow, &shot) > 40;
            if (lit && !litWhileDrawing) WritePpm((kept / "suckup_drawing_in.ppm").string(), shot);
            litWhileDrawing += lit;
        } else if (suckUp->count > 0 && !suckUp->sucking) {
            g.Frames(1);
            litAfter = ToolIconPixels(yellow, &shot);
        }
    }
    g.KeyUp(kScanW, kVkW);
    g.KeyUp(kScanE, kVkE);
    ASSERT_GT(drawingFrames, 3) << "no piece was drawn in";
    EXPECT_EQ(litWhileDrawing, drawingFrames) << "the icon is not lit in every frame a piece is drawn in";
    EXPECT_EQ(litAfter, 0) << "the icon stays lit once the piece is taken";
    EXPECT_EQ(gMV2Hud.rows[0].value, 10) << "the player's row: one collectable carried";
}

// A rectangle of pixels, its corners included; empty until a pixel is added.
struct PixelBox {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    void Add(int x, int y) { x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y); }
    bool Empty() const { return x1 < x0; }
    bool Holds(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
    // Shares a pixel with `o` or lies right beside it.
    bool Meets(const PixelBox& o) const { return x0 <= o.x1 + 1 && o.x0 <= x1 + 1 && y0 <= o.y1 + 1 && o.y0 <= y1 + 1; }
    std::string Text() const {
        char text[64];
        std::snprintf(text, sizeof text, "(%d, %d)-(%d, %d)", x0, y0, x1, y1);
        return text;
    }
};

// The sample's talking face as the HUD draws it, an opaque square, through a 16-bit texture
// tinted with the HUD colour: its skin, shoulders, hair and features, and the dark ground round
// them (which dark models in the scene share).
constexpr uint8_t kFaceInks[][3] = {{90, 134, 148}, {16, 97, 140}, {33, 44, 41}, {8, 16, 33}};
constexpr uint8_t kFaceGround[3] = {0, 4, 8};
// The energy gauge's full bars.
constexpr uint8_t kGaugeFill[3] = {16, 66, 165};

bool Near(const uint8_t* p, const uint8_t (&c)[3], int tolerance) {
    return std::abs(p[0] - c[0]) <= tolerance && std::abs(p[1] - c[1]) <= tolerance && std::abs(p[2] - c[2]) <= tolerance;
}
bool FaceInk(const uint8_t* p) {
    return std::any_of(std::begin(kFaceInks), std::end(kFaceInks), [p](const uint8_t(&c)[3]) { return Near(p, c, 6); });
}

// The talking face and the energy gauge in the lower left quarter of a drawn frame, measured on
// its pixels: the face is the square of the face's inks and its ground beside them; the gauge is
// what the layout drew over the world (the frame against the same world drawn again without the
// layout, `world`) in the column of its full bars, outside the face.
void ExpectFaceClearOfGauge(const Screenshot& frame, const Screenshot& world) {
    const int w = frame.width, h = frame.height;
    PixelBox inks, bars;
    int faceInk = 0;
    for (int y = h / 2; y < h; ++y)
        for (int x = 0; x < w / 4; ++x) {
            if (FaceInk(frame.At(x, y))) inks.Add(x, y), ++faceInk;
            if (Near(frame.At(x, y), kGaugeFill, 8)) bars.Add(x, y);
        }
    ASSERT_GE(faceInk, 32 * 32 / 2) << "no talking face bottom left";
    PixelBox face = inks;
    for (int y = std::max(inks.y0 - 6, 0); y <= std::min(inks.y1 + 6, h - 1); ++y)
        for (int x = std::max(inks.x0 - 6, 0); x <= std::min(inks.x1 + 6, w - 1); ++x)
            if (Near(frame.At(x, y), kFaceGround, 6)) face.Add(x, y);
    EXPECT_EQ(face.x1 - face.x0 + 1, 32) << face.Text();
    EXPECT_EQ(face.y1 - face.y0 + 1, 32) << face.Text();
    ASSERT_FALSE(bars.Empty()) << "no energy gauge bottom left";
    PixelBox gauge;
    for (int y = h / 2; y < h; ++y)
        for (int x = std::max(bars.x0 - 2, 0); x <= std::min(bars.x1 + 2, w - 1); ++x) {
            const uint8_t *a = frame.At(x, y), *b = world.At(x, y);
            const int change = std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
            if (change > 24 && !face.Holds(x, y)) gauge.Add(x, y);
        }
    EXPECT_FALSE(face.Meets(gauge)) << "the talking face " << face.Text() << " lies on the energy gauge "
                                    << gauge.Text();
}

// The HUD of the race in play, shot from the game's own frames at 640 x 480, 800 x 600 and
// 1024 x 768 (the mode chosen in the configuration dialog): the score table under the clock
// heads its columns and names the player's row and the rivals', and the message line across the
// bottom says what to do, where a person reads them; the talking face of the message stands clear
// of the energy gauge. The shots are kept as screenshots/race-hud-<mode>.ppm under the test's
// working folder; where tesseract is installed the table is read back.
TEST(Row1HudShots, TheRacesScoreTableReadsAtEveryMode) {
    const fs::path kept = fs::current_path() / "screenshots";
    fs::create_directories(kept);
    const bool read = ocr::HaveTesseract();
    KeepDisplayChoice keep;
    for (const auto& [width, height] : {std::pair{640, 480}, std::pair{800, 600}, std::pair{1024, 768}}) {
        const std::string mode = std::to_string(width) + "x" + std::to_string(height);
        SCOPED_TRACE(mode);
        RealFrameGame g;
        ASSERT_TRUE(RowStartAtMode(g, width, height));
        RunToRace(g);
        if (HasFatalFailure()) return;
        DDrawGlSetDrawing(true);
        g.Frames(60);
        Screenshot shot;
        ASSERT_TRUE(CameraShot(&shot));
        EXPECT_EQ(shot.width, width);
        ASSERT_TRUE(WritePpm((kept / ("race-hud-" + mode + ".ppm")).string(), shot));
        // The same world drawn again with the HUD showing its message history in place of the
        // layout (the history stands at the top): below the middle, what differs is the layout's.
        const uint32_t hudMode = MV2HudGetMode();
        MV2HudSetMode(3);
        MV2RenderWorld();
        MV2HudSetMode(hudMode);
        Screenshot world;
        ASSERT_TRUE(CameraShot(&world));
        ExpectFaceClearOfGauge(shot, world);
        g.Stop();
        if (!read) continue;
        const std::string table = ocr::ReadPart(shot, width * 2 / 3, height / 8, width, height * 3 / 10,
                                           kept / ("race-hud-" + mode + "-table.ppm"));
        // The table's small type leaves little room between words: a row read as one word
        // counts as read.
        // Its column headings over the table (once drawn nowhere), picked out by their colour.
        const std::string heads =
            ocr::ReadPart(shot, width * 2 / 3, 0, width, height / 8,
                          kept / ("race-hud-" + mode + "-heads.ppm"), ocr::HudTextInk);
        for (const char* heading : {"Carried", "Delivered"})
            EXPECT_TRUE(ocr::ReadsAs(heads, heading))
                << "the heading \"" << heading << "\" not read in: " << heads;
        for (std::string row : {"You", "Rival two", "Rival one"}) {
            std::string joined = row;
            joined.erase(std::remove(joined.begin(), joined.end(), ' '), joined.end());
            EXPECT_TRUE(ocr::ReadsAs(table, row) || ocr::ReadsAs(table, joined))
                << "the score table's row \"" << row << "\" not read in: " << table;
        }
        // One of the race's first two lines, whichever the HUD shows at the shot (each shows
        // whole for its time once the craft is out of the city).
        size_t count = 0;
        const SampleText* texts = SampleMissionTexts(&count);
        const std::string line = ocr::ReadPart(shot, width / 8, height * 85 / 100, width * 7 / 8, height * 95 / 100,
                                          kept / ("race-hud-" + mode + "-message.ppm"));
        bool lineRead = false;
        for (uint32_t id : {288u, 723u}) {
            const SampleText* message =
                std::find_if(texts, texts + count, [id](const SampleText& t) { return t.id == id; });
            ASSERT_NE(message, texts + count);
            lineRead = lineRead || ocr::ReadsAs(line, message->text);
        }
        EXPECT_TRUE(lineRead) << "the message line not read in: " << line;
    }
    if (!read) FAIL() << "tesseract missing: the shots were kept but not read";
}

} // namespace

} // namespace row1_realframe_test

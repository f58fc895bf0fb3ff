// The game on a real X display (Xvfb): the configuration dialog drawn in its window, dumped by
// the X server and answered with a key, then a recorded path through the logo movie, the title,
// the menus, the first mission's console and briefing into play, the in-game menu and the
// craft's death with the game-over screen, with the pictures the game window shows read back at
// known times and checked. Screenshots are kept under the test's working folder in screenshots/
// (build/tests/screenshots under CTest). Skipped when Xvfb or xdotool is missing or the
// server does not start. In-process on the offscreen display, from the game's own frames: the
// lit and textured world of play with the sky and the water surface, the failure banner, and the
// game-over sequence's wait, its closed bars and its opening on the front end.
#include <gtest/gtest.h>

#include "bench/game_level.h"
#include "game/frontend/gameover.h"
#include "game/frontend/hud.h"
#include "game/player/weapons.h"
#include "engine/core/camera.h"
#include "engine/core/raster.h"
#include "engine/core/frame.h"
#include "game/objects/water.h"
#include "shell/render.h"
#include "tests/game/ocr_words.h"
#include "tests/game/program_runner.h"
#include "tests/game/missions/campaign/campaign_player.h"
#include "tests/support/camera_shot.h"
#include "tests/support/campaign_keys.h"
#include "tests/support/fresh_start.h"
#include "tests/support/input_script.h"
#include "tests/support/screenshot.h"
#include "tests/support/xvfb.h"
#include "tools/sampledata/sampledata.h"
#include "tests/support/sample_folder.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace display_test {

namespace {
namespace fs = std::filesystem;
using namespace program_runner;

// The menu's text and the bar behind its highlighted item, as the sample font and menus draw them.
constexpr uint8_t kMenuText[3] = {217, 217, 217};
constexpr uint8_t kHighlightBar[3] = {4, 22, 50};
// The in-game menu's items over its shade: light grey, the highlighted one yellow.
constexpr uint8_t kInGameText[3] = {217, 217, 181};
constexpr uint8_t kInGameHighlight[3] = {247, 217, 0};
// The HUD's sprites are the sample pages' pictures tinted with the HUD colour (97, 189, 255)
// and shown through 16-bit textures: their white strokes (the radar scope's rings and cross)
// become kHudFrame, the fill of the energy gauge's bars (40, 90, 160) becomes kHudGaugeFill at
// full energy and alpha.
constexpr uint8_t kHudFrame[3] = {94, 180, 247};
constexpr uint8_t kHudGaugeFill[3] = {16, 66, 165};
// The sample "gameover" picture's halves and seam, through a 16-bit texture.
constexpr uint8_t kGameOverTop[3] = {99, 32, 33};
constexpr uint8_t kGameOverBottom[3] = {33, 97, 99};
constexpr uint8_t kGameOverSeam[3] = {255, 255, 255};

// Mean of the brightest channel over a rectangle, sampled every other pixel.
double MeanBrightness(const Screenshot& shot, int x0, int y0, int x1, int y1) {
    double sum = 0;
    int n = 0;
    for (int y = y0; y < y1; y += 2)
        for (int x = x0; x < x1; x += 2, ++n) {
            const uint8_t* p = shot.At(x, y);
            sum += std::max({p[0], p[1], p[2]});
        }
    return n ? sum / n : 0;
}

// The sample landscape's sand and rock, lit and seen through the near fog: warm greys and
// browns, red over green over blue. The sample ball's orange hull: red well over green.
bool Seabed(int r, int g, int b) {
    return r >= 48 && r - g < 28 && g >= b && r - b >= 24;
}
// The same sand and rock on level 3, whose floor lies higher under its surface: a craft at the
// same height there is lit some half as much, so the seabed is darker and less red over blue,
// but still warm, unlike the water, the fog, the HUD's blue, the posts' grey and a black frame.
bool DimSeabed(int r, int g, int b) {
    return r >= 36 && r - g < 28 && g >= b && r - b >= 12;
}
bool OrangeHull(int r, int g, int b) {
    return r >= 48 && r - g >= 28 && g >= b;
}
// The chaser flies' teal bodies and the collectables' green: green well over red and over blue,
// unlike the water, the fog, the HUD's blue and the sand.
bool GreenLook(int r, int g, int b) {
    return g >= 64 && g - r >= 48 && g > b;
}
// The sample's lit models in play: the orange of the balls and the city's posts, and the green
// of the collectables and the flies.
bool LitModel(int r, int g, int b) {
    return OrangeHull(r, g, b) || GreenLook(r, g, b);
}
// The sample water frames (deep to light blue), as a camera at the surface sees them; the fog
// colour is not one of them.
bool WaterFrames(int r, int g, int b) {
    return r <= 72 && g >= 64 && g <= 170 && b >= 150 && b <= 224 && g - r >= 40;
}

// The game-over bars closed over the whole picture: the picture's dark red half above, its teal
// half below and its white seam across the middle, the words that say the mission is lost just
// above the seam, read by tesseract (its read kept as `read`), and none of the title's menu
// (which opens behind them) showing.
void ExpectGameOverBarsClosed(const Screenshot& shot, const fs::path& read) {
    EXPECT_GT(LitShare(shot), 0.3) << "the game-over screen is dark";
    const int w = shot.width, h = shot.height;
    const int band = (h * 35 / 100) * w;
    EXPECT_GT(CountColour(shot, 0, h * 8 / 100, w, h * 43 / 100, kGameOverTop, 12), band * 9 / 10)
        << "the top bar does not carry the picture's upper half";
    EXPECT_GT(CountColour(shot, 0, h * 57 / 100, w, h * 92 / 100, kGameOverBottom, 12),
              band * 9 / 10)
        << "the bottom bar does not carry the picture's lower half";
    EXPECT_GT(CountColour(shot, 0, h * 47 / 100, w, h * 53 / 100, kGameOverSeam, 24), w * 2)
        << "no seam where the bars meet";
    EXPECT_LT(CountColour(shot, 0, 0, w, h * 45 / 100, kGameOverBottom, 12), w)
        << "the lower half shows in the top bar";
    EXPECT_LT(CountColour(shot, 0, 0, w, h, kInGameText, 16), 20) << "the menu shows over the bars";
    // The words in light letters on the dark red, picked out as a person's eye picks them out.
    const std::string words = ocr::ReadPart(shot, 0, h * 28 / 100, w, h * 46 / 100, read,
                                            [](const uint8_t* p) { return p[0] > 180 && p[1] > 150; });
    EXPECT_TRUE(ocr::ReadsAs(words, "Mission lost")) << "the game-over screen does not say the mission is lost: "
                                                     << words;
}

// The moments shot, by the frame of the recording whose clock they are taken at.
struct Moment {
    const char* name;
    uint32_t frame;
    // A look the test reads itself from the run's shots folder (shot-N.ppm, N its index): not
    // read here, nor kept, nor held to be lit.
    bool look = false;
};

// Play in a window shot: none of the in-game menu's colours; the HUD by the sample layout for
// 640 x 480 (the window shows it scaled): the energy gauge's eight bars at the left edge over
// the talking face's place (x 3 to 35, y 308 to 404), full (or some of them for a craft that has
// been in fights) and in the HUD colour, and that fill nowhere else; the radar's scope top left,
// round (80, 90), its rings and cross in the HUD colour (counts are in pixels of the 640 x 480
// picture); the current tool's and weapon's icons; and the seabed (as `seabed` takes its
// colours) lit behind it.
void ExpectPlayShown(const Screenshot& inPlay, bool fullEnergy = true, bool (*seabed)(int, int, int) = Seabed) {
    const int w = inPlay.width, h = inPlay.height;
    for (const uint8_t* colour : {kInGameText, kInGameHighlight})
        EXPECT_LT(CountColour(inPlay, 0, 0, w, h, colour, 8), 100);

    const double k = w / 640.0;
    auto hudCount = [&](int x0, int y0, int x1, int y1, const uint8_t* colour, int tolerance) {
        return CountColour(inPlay, int(x0 * k), int(y0 * k), int(x1 * k), int(y1 * k), colour,
                           tolerance) / (k * k);
    };
    const double gauge = hudCount(0, 300, 40, 412, kHudGaugeFill, 8);
    // A craft that has been in fights shows part of its gauge.
    EXPECT_GT(gauge, fullEnergy ? 1500 : 300) << "no energy gauge bottom left";
    EXPECT_LT(hudCount(0, 0, 640, 480, kHudGaugeFill, 8), gauge + 100);
    EXPECT_GT(hudCount(20, 50, 140, 130, kHudFrame, 10), 250) << "no radar scope top left";
    // The current tool's icon (the suck-up's funnel) beside the gauge and the current weapon's
    // (the gun) bottom right, in the HUD colour.
    EXPECT_GT(hudCount(38, 376, 70, 408, kHudFrame, 10), 60) << "no tool icon beside the gauge";
    EXPECT_GT(hudCount(584, 392, 616, 424, kHudFrame, 10), 60) << "no weapon icon bottom right";
    // The world behind the HUD: the seabed's sand and rock lit in a fifth of the lower half at
    // least (the level's things stand in front of the rest).
    EXPECT_GT(CountWhere(inPlay, 0, h / 2, w, h, seabed), w * h / 10)
        << "no sand or rock in the lower half of play";
}

// Plays `script` in the real program's window on the X display `display`, with the sample data
// in `dir`/data: the configuration dialog is dumped (into `dialog`) and answered with Return, and
// the window is shot at each moment into `shots` (each also kept under screenshots/ by name).
// Failures are the test's; the program's exit code and its standard error are checked here.
// With `drawFrom`, nothing is drawn before that frame (the pictures before it go unseen).
void PlayInTheRealWindow(const std::string& display, const fs::path& dir, const InputScript& script,
                         const std::vector<Moment>& moments, Screenshot* dialog,
                         std::vector<Screenshot>* shots, uint32_t drawFrom = 0) {
    const fs::path shotDir = dir / "shots";
    fs::create_directories(shotDir);
    ASSERT_TRUE(SampleDataCopy((dir / "data").string()));
    const fs::path kept = fs::current_path() / "screenshots";
    fs::create_directories(kept);
    // Each moment at its frame's clock, the frames' lengths summed (a script's waits run in
    // longer frames).
    auto clockAt = [&script](uint32_t frame) {
        uint32_t ms = script.startMs;
        for (uint32_t f = 0; f < frame; ++f)
            ms += script.FrameMs(f);
        return ms;
    };
    std::string times;
    for (const Moment& m : moments)
        times += (times.empty() ? "" : ",") + std::to_string(clockAt(m.frame));
    {
        const std::vector<uint8_t> bytes = WriteInputScript(script);
        std::ofstream(dir / "run.rec", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("MAROVANT_REPLAY_INPUT", (dir / "run.rec").c_str(), 1);
    setenv("MAROVANT_WINDOW_SHOTS", shotDir.c_str(), 1);
    setenv("MAROVANT_WINDOW_SHOT_TIMES", times.c_str(), 1);
    if (drawFrom) setenv("MAROVANT_NO_DRAWING_UNTIL", std::to_string(clockAt(drawFrom)).c_str(), 1);
    const std::string err = (dir / "run.err").string();
    const pid_t pid = Start(err, (dir / "data").string());
    for (const char* name : {"MAROVANT_REPLAY_INPUT", "MAROVANT_WINDOW_SHOTS",
                             "MAROVANT_WINDOW_SHOT_TIMES", "MAROVANT_NO_DRAWING_UNTIL", "DISPLAY"})
        unsetenv(name);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_GT(pid, 0);

    // The configuration dialog on the screen: dumped by the X server, then Play clicked.
    const std::string x = "DISPLAY=" + display + " xdotool ";
    const std::string window = WaitForConfigurationDialog(display);
    ASSERT_FALSE(window.empty()) << "the dialog never showed: " << ReadFile(err);
    // Dumped once it is drawn (lit), as a person sees it; the real clock's limit only guards
    // against a dialog that never draws, which the lit check after tells.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    ASSERT_TRUE(GrabScreen(display, window, dialog));
    while (LitShare(*dialog) <= 0.3 && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(GrabScreen(display, window, dialog));
    }
    WritePpm((kept / "config_dialog.ppm").string(), *dialog);
    ASSERT_FALSE(AnswerConfigurationDialog(display).empty()) << "the dialog never took Return: " << ReadFile(err);

    // Waited for as long as it works (a loaded machine slows it; the test's own limit bounds one
    // that spins); one that uses no CPU for a minute has hung and is killed.
    const int code = WaitWhileWorking(pid, 60);
    const std::string errors = ReadFile(err);
    EXPECT_EQ(code, 0) << errors;
    EXPECT_EQ(errors.find("Marovant Error"), std::string::npos) << errors;

    shots->assign(moments.size(), Screenshot{});
    for (size_t i = 0; i < moments.size(); ++i) {
        if (moments[i].look) continue;
        ASSERT_TRUE(ReadPpm((shotDir / ("shot-" + std::to_string(i) + ".ppm")).string(), &(*shots)[i]))
            << moments[i].name << " was not shot";
        WritePpm((kept / (std::string(moments[i].name) + ".ppm")).string(), (*shots)[i]);
        EXPECT_GT(LitShare((*shots)[i]), 0.3) << moments[i].name << " is dark";
    }
}

// An X server for a real window's test and a folder for its run; the test is skipped when Xvfb
// or xdotool is missing or the server does not start.
void StartXServer(std::unique_ptr<XvfbServer>* server, fs::path* dir) {
    if (std::system("{ command -v Xvfb && command -v xdotool; } >/dev/null 2>&1"))
        FAIL() << "Xvfb or xdotool missing";
    *server = std::make_unique<XvfbServer>("1024x768x24");
    if (!(*server)->Running()) FAIL() << "Xvfb did not start";
    char tmpl[] = "/tmp/marovant-display-XXXXXX";
    *dir = mkdtemp(tmpl);
}

TEST(Display, TheRealWindowFromTheDialogThroughTheMenusAndPlayToTheGameOver) {
    std::unique_ptr<XvfbServer> server;
    fs::path dir;
    StartXServer(&server, &dir);
    if (IsSkipped()) return;

    // From the start-up pictures to the title and the menus, the campaign start, the console's
    // briefing and back to play; Escape in play opens the in-game menu. Play is shot once the
    // screen has faded in from the launches, with the HUD drawn over the world.
    InputScript script;
    AddCampaignStartKeys(script);
    const uint32_t play = AddLaunchKeys(script, kScriptConsoleFrame);
    constexpr uint8_t kEscape = 0x01, kScanA = 0x1E, kScanW = 0x11;
    constexpr uint32_t kVkEscape = 0x1B, kVkA = 0x41, kVkW = 0x57;
    script.Press(play + 300, kEscape, kVkEscape);
    // Escape again for play, then the craft is flown from beside the city's exit door to the
    // sample level's rock off to the left (A turns it, W thrusts): it comes to rest inside
    // the rock and loses its energy there, dying by frame play + 700. Three seconds later the
    // game-over bars close over the view and stay closed for two seconds while the title loads
    // behind them: the shot is taken in the middle of that.
    script.Press(play + 340, kEscape, kVkEscape);
    script.Press(play + 360, kScanA, kVkA, 23);
    script.Press(play + 390, kScanW, kVkW, 235);
    script.frames = play + 980;
    const std::vector<Moment> moments = {{"logo_movie", 180},          {"title", 197},
                                         {"menu", 360},                {"play", play + 290},
                                         {"in_game_menu", play + 330}, {"game_over", play + 849}};
    Screenshot dialog;
    std::vector<Screenshot> shot;
    PlayInTheRealWindow(server->Display(), dir, script, moments, &dialog, &shot);
    if (HasFatalFailure()) return;
    EXPECT_GT(LitShare(dialog), 0.3) << "the dialog is dark";
    const Screenshot &title = shot[1], &menu = shot[2], &inPlay = shot[3], &inGameMenu = shot[4],
                     &gameOver = shot[5];
    // The title shows no menu; the menu's highlighted row is a dark bar across the middle of
    // the screen with its text on it.
    const int w = menu.width, h = menu.height;
    const int x0 = w / 4, y0 = h * 2 / 5, x1 = w * 3 / 4, y1 = h / 2;
    EXPECT_LT(CountColour(title, x0, y0, x1, y1, kMenuText, 6), 100);
    EXPECT_LT(CountColour(title, x0, y0, x1, y1, kHighlightBar, 8), 100);
    EXPECT_GT(CountColour(menu, x0, y0, x1, y1, kHighlightBar, 8), 8000);
    // The title's camera looks along under the water: its surface, with the clouds showing
    // through, fills the upper part of the view between the bars.
    EXPECT_GT(CountWhere(title, 0, h / 10, w, h * 2 / 5,
                         [](int r, int g, int b) { return g >= 110 && b >= 150 && b - r >= 60; }),
              w * h / 20)
        << "the title shows no water surface";
    EXPECT_GT(CountColour(menu, x0, y0, x1, y1, kMenuText, 6), 200);

    // The in-game menu: its title near the top, its first item highlighted (yellow) a third of
    // the way down, the other items grey below it, over a shade that darkens the world. Play
    // shows none of the menu's colours.
    const int hy0 = h * 34 / 100, hy1 = h * 41 / 100, ry0 = h * 43 / 100, ry1 = h * 58 / 100;
    EXPECT_GT(CountColour(inGameMenu, x0, hy0, x1, hy1, kInGameHighlight, 8), 120);
    EXPECT_LT(CountColour(inGameMenu, x0, hy0, x1, hy1, kInGameText, 8), 50);
    EXPECT_GT(CountColour(inGameMenu, x0, ry0, x1, ry1, kInGameText, 8), 180);
    EXPECT_LT(CountColour(inGameMenu, x0, ry0, x1, ry1, kInGameHighlight, 8), 50);
    EXPECT_GT(CountColour(inGameMenu, x0, h / 10, x1, h * 15 / 100, kInGameText, 8), 180);
    ExpectPlayShown(inPlay);
    // The sample's lit models: the balls, the city's posts, the collectables and the chaser
    // flies, which show their looks, smaller than the balls they were.
    EXPECT_GT(CountWhere(inPlay, 0, 0, w, h, LitModel), w * h / 200) << "no lit model in play";
    EXPECT_LT(MeanBrightness(inGameMenu, w / 8, h / 8, w * 7 / 8, h * 7 / 8),
              0.75 * MeanBrightness(inPlay, w / 8, h / 8, w * 7 / 8, h * 7 / 8))
        << "the in-game menu's shade does not darken the world";
    ExpectGameOverBarsClosed(gameOver, fs::current_path() / "screenshots" / "game_over-read.ppm");
    fs::remove_all(dir);
}

// The sample campaign's stored recording (the keys a person pressed from the title on) played in
// the real window: in row 22, on level 3, while the craft waits at the first way-point for the
// guide's word, the window shows play with its HUD, the level's seabed and the way-point's post
// lit before the craft.
TEST(Display, TheCampaignRecordingShowsPlayInItsLastRow) {
    std::unique_ptr<XvfbServer> server;
    fs::path dir;
    StartXServer(&server, &dir);
    if (IsSkipped()) return;
    InputScript script;
    std::map<int32_t, uint32_t> rowStarts;
    std::ifstream keys(fs::path(MAROVANT_REPLAY_DIR) / "campaign.keys", std::ios::binary);
    ASSERT_TRUE(ReadCampaignKeys(std::string(std::istreambuf_iterator<char>(keys), {}), script, rowStarts));
    // Frames into row 22 by which its pilot has brought the craft to the first way-point, where
    // it waits some 300 frames for the guide's word.
    constexpr int32_t kShotRow = 22;
    constexpr uint32_t kIntoRow = 360;
    const auto row = rowStarts.find(kShotRow);
    ASSERT_NE(row, rowStarts.end()) << "the recording does not reach row " << kShotRow;
    const uint32_t shotFrame = row->second + kIntoRow;
    ASSERT_LT(shotFrame, script.frames) << "the recording ends before the shot";
    script.frames = shotFrame + 10;
    Screenshot dialog;
    std::vector<Screenshot> shot;
    // Drawn for the last few hundred frames before the shot only: the frames before it go unseen,
    // and drawing never reaches the game.
    PlayInTheRealWindow(server->Display(), dir, script, {{"campaign_play", shotFrame}}, &dialog, &shot,
                        shotFrame - std::min<uint32_t>(shotFrame, 300));
    if (HasFatalFailure()) return;
    ExpectPlayShown(shot[0], false, DimSeabed);
    const int w = shot[0].width, h = shot[0].height;
    EXPECT_GT(CountWhere(shot[0], 0, 0, w, h, OrangeHull), w * h / 200) << "no way-point's post lit in play";
    fs::remove_all(dir);
}

// The credits reached from play, in the real window: from the title through the main menu, the
// new-game menu and the chapters to the last chapter's only row, the campaign's closing on level
// 6, watched; its end runs the credits once its last lines have been read, however long that
// takes. The window is looked at every second of the recording's clock from well before the
// credits can come; the first look whose lower half is the credits' dark page with the first
// names on it is read back. Space, pressed well inside the credits' run (some 8,000 passes,
// whatever the closing's length), skips them, and the title's main menu shows, its items read,
// the first highlighted.
TEST(Display, TheCreditsReachedFromPlayAndTheMenuAfterThem) {
    std::unique_ptr<XvfbServer> server;
    fs::path dir;
    StartXServer(&server, &dir);
    if (IsSkipped()) return;
    constexpr uint8_t kReturn = 0x1C, kSpace = 0x39;
    constexpr uint32_t kVkReturn = 0x0D, kVkSpace = 0x20;
    InputScript script;
    AddChapterKeys(script, 4); // the last chapter
    // Its row: the closing and its last lines, then the credits.
    script.Press(440, kReturn, kVkReturn);
    constexpr uint32_t kLookFrom = 1000, kLookEvery = 30, kSkip = 4000;
    script.Press(kSkip, kSpace, kVkSpace);
    script.frames = kSkip + 150;
    std::vector<Moment> moments;
    for (uint32_t f = kLookFrom; f + kLookEvery < kSkip; f += kLookEvery) moments.push_back({"look", f, true});
    moments.push_back({"menu_after_credits", kSkip + 120});
    Screenshot dialog;
    std::vector<Screenshot> shot;
    PlayInTheRealWindow(server->Display(), dir, script, moments, &dialog, &shot, kLookFrom - 60);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(ocr::HaveTesseract()) << "tesseract missing: the shots were kept but not read";
    const fs::path kept = fs::current_path() / "screenshots";
    // The credits' page: the lower half nearly all black, with light letters on it.
    auto creditsPage = [](const Screenshot& s) {
        const int w = s.width, h = s.height, half = w * (h - h / 2);
        const int black = CountWhere(s, 0, h / 2, w, h, [](int r, int g, int b) { return r < 16 && g < 16 && b < 16; });
        const int light = CountWhere(s, 0, h / 2, w, h, [](int r, int g, int) { return r > 150 && g > 150; });
        return black > half * 8 / 10 && light > w;
    };
    const std::vector<const char*> names = {"game design", "ilse dravenko", "tomas ferrand"};
    bool read = false;
    std::string pages;
    for (size_t i = 0; i + 1 < moments.size() && !read; ++i) {
        Screenshot look;
        if (!ReadPpm((dir / "shots" / ("shot-" + std::to_string(i) + ".ppm")).string(), &look) || !creditsPage(look))
            continue;
        pages = ocr::ReadPart(look, 0, look.height / 2, look.width, look.height, kept / "credits_from_play-pages.ppm",
                              [](const uint8_t* q) { return q[0] > 150 && q[1] > 150; });
        read = std::all_of(names.begin(), names.end(), [&](const char* n) { return ocr::ReadsAs(pages, n); });
        if (read) WritePpm((kept / "credits_from_play.ppm").string(), look);
    }
    EXPECT_TRUE(read) << "the credits' first names were never read before Space; the last page read:\n" << pages;
    // The main menu over the title's backdrop, its items read, Play highlighted yellow.
    const Screenshot& menu = shot.back();
    const std::string items = ocr::ReadPart(menu, menu.width / 4, 0, menu.width * 3 / 4, menu.height,
                                            kept / "menu_after_credits-items.ppm");
    for (const char* item : {"play", "load game", "options", "credits", "quit"})
        EXPECT_TRUE(ocr::ReadsAs(items, item)) << "\"" << item << "\" not read in the menu:\n" << items;
    EXPECT_GT(CountColour(menu, 0, 0, menu.width, menu.height, kInGameHighlight, 16), 150) << "no item highlighted";
    fs::remove_all(dir);
}

// Play on the sample level, in-process on the offscreen display: the game's own camera in the
// craft sees the seabed textured and lit in the lower half and the orange ball lit before it;
// raised to just over the water, the same world frame shows the clouds of the sky above and the
// water's surface below.
TEST(Display, PlayShowsTheLitTexturedLandscapeAModelTheSkyAndTheWater) {
    const fs::path kept = fs::current_path() / "screenshots";
    fs::create_directories(kept);
    StartAsANewProcess();
    GameBench game;
    ASSERT_TRUE(game.Start());
    game.Passes(10);
    Screenshot play;
    ASSERT_TRUE(CameraShot(&play));
    WritePpm((kept / "play_offscreen.ppm").string(), play);
    const int w = play.width, h = play.height, half = w * h / 2;
    EXPECT_GT(CountWhere(play, 0, h / 2, w, h, Seabed), half / 4)
        << "no sand or rock in the lower half";
    EXPECT_LT(CountWhere(play, 0, 0, w, h / 3, Seabed), half / 20) << "seabed in the sky";
    // The city's lit orange posts, the green collectables and the chaser flies' teal bodies.
    EXPECT_GT(CountWhere(play, 0, 0, w, h, LitModel), w * h / 2000) << "no lit model";

    // The camera just over the water, looking a little up: its world frame as the render step
    // draws it.
    TvFrame* eye = gMV2MainCamera->object.frame;
    const TvV3d at = TvFrameGetLTM(eye)->pos;
    TvMatrix* m = TvFrameGetMatrix(eye);
    m->right = {-1.0f, 0.0f, 0.0f};
    m->up = {0.0f, 0.98f, 0.2f};
    m->at = {0.0f, 0.2f, -0.98f};
    m->pos = {at.x, MV2GetWaterHeight(&at) + 1.0f, at.z};
    TvFrameUpdateObjects(eye);
    MV2RenderWorld();
    Screenshot surface;
    ASSERT_TRUE(CameraShot(&surface));
    WritePpm((kept / "surface_offscreen.ppm").string(), surface);
    EXPECT_GT(CountWhere(surface, 0, 0, w, h * 2 / 5, SampleClouds), w * h * 2 / 5 / 2)
        << "no clouds over the water";
    EXPECT_GT(CountWhere(surface, 0, h * 4 / 5, w, h, WaterFrames), w * h / 5 / 2)
        << "no water surface below the camera";
    EXPECT_LT(CountWhere(surface, 0, h * 4 / 5, w, h, SampleClouds), w * h / 5 / 20);
    game.Stop();
}

// The game-over sequence, in-process on the offscreen display (the process has one video driver,
// which the other in-process game tests share): first a lost mission's banner; then in play, a
// hit that takes all of the player craft's energy kills it; the view stays three seconds, then
// the two bars carrying the halves of the "gameover" picture close over it and the game goes back
// to the title behind them. The main camera's frame with the bars closed is checked as the real
// window's is; the bars then open on the front end.
TEST(Display, ThePlayersDeathClosesTheGameOverBarsOverTheWindow) {
    // The HUD's text as the sample font page draws it in the HUD colour.
    constexpr uint8_t kHudText[3] = {90, 182, 206};
    const fs::path kept = fs::current_path() / "screenshots";
    fs::create_directories(kept);

    StartAsANewProcess();
    GameBench game;
    ASSERT_TRUE(game.Start());
    MV2PassResult where = MV2_PASS_IN_GAME;
    MV2Object* sub = MV2GetPlayerSub();
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(MV2GetGameOverState(), kMV2GameOverIdle);
    // A lost mission's banner first: its text in the HUD colour, centred near the top.
    auto pass = [&] {
        PlatformAdvanceClock(33);
        where = where == MV2_PASS_IN_GAME ? MV2InGamePass() : MV2FrontEndPass();
    };
    Screenshot before, banner;
    pass();
    ASSERT_TRUE(CameraShot(&before));
    MV2HudShowResultBanner(0);
    pass();
    ASSERT_TRUE(CameraShot(&banner));
    MV2HudHideResultBanner();
    {
        const int bw = banner.width, bh = banner.height;
        const int x0 = bw / 4, x1 = bw * 3 / 4, y0 = bh * 2 / 100, y1 = bh * 11 / 100;
        EXPECT_GT(CountColour(banner, x0, y0, x1, y1, kHudText, 24),
                  CountColour(before, x0, y0, x1, y1, kHudText, 24) + 150)
            << "no failure banner at the top";
        EXPECT_LT(CountColour(banner, 0, bh / 5, bw, bh, kHudText, 24),
                  CountColour(before, 0, bh / 5, bw, bh, kHudText, 24) + 50);
        WritePpm((kept / "mission_failed.ppm").string(), banner);
    }
    MV2DamageObject(nullptr, sub, &sub->matrix->pos.x, sub->energy + 1.0f, 0);
    const uint32_t death = timeGetTime();

    // The frames run on the driven clock, in play and then in the front end, until the bars
    // have closed and the game has gone back to the title behind them.
    uint32_t waited = 0;
    for (int i = 0; i < 400 && MV2GetGameOverState() != kMV2GameOverWaiting; ++i) pass();
    ASSERT_EQ(MV2GetGameOverState(), kMV2GameOverWaiting) << "the craft's death started no game over";
    EXPECT_EQ(gMV2GameState.current, 0);
    for (int i = 0; i < 400 && !(MV2GetGameOverState() == kMV2GameOverClosed && where != MV2_PASS_IN_GAME); ++i) {
        if (MV2GetGameOverState() == kMV2GameOverWaiting) waited = timeGetTime() - death;
        pass();
    }
    ASSERT_EQ(MV2GetGameOverState(), kMV2GameOverClosed);
    ASSERT_NE(where, MV2_PASS_IN_GAME) << "the game did not go back to the front end";
    EXPECT_GE(waited, 2900u) << "the view stays three seconds before the bars close";

    // The next frame's picture, read back from the main camera's frame buffer.
    pass();
    Screenshot shot;
    ASSERT_TRUE(CameraShot(&shot));
    EXPECT_EQ(MV2GetGameOverState(), kMV2GameOverClosed);
    // The bars open on the front end and the sequence ends.
    for (int i = 0; i < 200 && MV2GetGameOverState() != kMV2GameOverIdle; ++i) pass();
    EXPECT_EQ(MV2GetGameOverState(), kMV2GameOverIdle);
    EXPECT_EQ(where, MV2_PASS_FRONT_END);
    EXPECT_TRUE(PlatformMessageBoxes().empty()) << PlatformMessageBoxes().front().text;
    game.Stop();
    WritePpm((kept / "game_over_offscreen.ppm").string(), shot);
    ExpectGameOverBarsClosed(shot, kept / "game_over_offscreen-read.ppm");
}

} // namespace

} // namespace display_test

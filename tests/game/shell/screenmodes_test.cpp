// Every screen mode the configuration dialog offers draws the game over the whole mode. In-process
// on the offscreen display: the game started through the dialog with each mode chosen in it,
// played into the first level; the whole back buffer is marked before a frame, and no mark may
// be left after it (the clears and the drawing cover the mode), and the 3-D view reaches the
// mode's four corners (the depth buffer is written there by objects set at the corners of the
// camera's view). On a real X display (Xvfb): the real program at 640 x 480, 800 x 600 and
// 1024 x 768 from the same recording, shot in the main menu, the profile menu, play and its HUD;
// every run shows the same picture over the whole window. The shots are kept under the test's working folder in
// screenshots/ (build/test/tests/screenshots under CTest).
#include <gtest/gtest.h>

#include "bench/game_level.h"
#include "engine/core/camera.h"
#include "engine/core/raster.h"
#include "platform/win32/dialog.h"
#include "platform/win32/registry.h"
#include "shell/enginestart.h"
#include "tests/game/program_runner.h"
#include "tests/support/camera_shot.h"
#include "tests/support/fresh_start.h"
#include "tests/support/input_script.h"
#include "tests/support/screenshot.h"
#include "tests/support/xvfb.h"
#include "tools/sampledata/objects.h"
#include "tools/sampledata/sampledata.h"
#include "tests/support/sample_folder.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace screenmodes_test {

namespace {
namespace fs = std::filesystem;

struct Mode {
    int32_t width, height;
    std::string Text() const {
        return std::to_string(width) + " x " + std::to_string(height) + " x 16";
    }
    std::string Name() const { return std::to_string(width) + "x" + std::to_string(height); }
};
constexpr Mode kModes[] = {{640, 480}, {800, 600}, {1024, 768}};

// A 565 pixel no frame of the game draws: full red and blue, no green.
constexpr uint16_t kMark = 0xF81F;

// A raster over the whole display mode: in a full-screen mode every camera and depth raster
// shares the display's back buffer and depth buffer, whatever its own size, so this one reaches
// all of the mode whatever the main camera's rasters cover.
class WholeMode {
public:
    WholeMode(const Mode& mode, uint32_t type) : raster_(TvRasterCreate(mode.width, mode.height, 0, type)) {}
    ~WholeMode() {
        if (raster_) TvRasterDestroy(raster_);
    }
    WholeMode(const WholeMode&) = delete;
    WholeMode& operator=(const WholeMode&) = delete;

    // Calls f(row pixels, row) for every row, the raster locked with `lockMode`.
    template <typename F> bool Rows(int32_t lockMode, F f) {
        uint8_t* p = raster_ ? TvRasterLock(raster_, lockMode) : nullptr;
        if (!p) return false;
        const bool ok = raster_->depth == 16;
        for (int32_t y = 0; ok && y < raster_->height; ++y)
            f(reinterpret_cast<uint16_t*>(p + size_t(y) * size_t(raster_->stride)), y);
        TvRasterUnlock(raster_);
        return ok;
    }
    TvRaster* raster() const { return raster_; }

private:
    TvRaster* raster_;
};

// Chooses the mode's item in the configuration dialog, as a user picks it from the list, and
// notes what the device list shows.
struct DialogChoice {
    std::string device;
    bool deviceEnabled = true;
};
void ChooseInDialog(const Mode& mode, DialogChoice* seen) {
    PlatformSetDialogHook([mode, seen](HWND dialog) {
        char text[128] = "";
        GetDlgItemTextA(dialog, kMV2DeviceList, text, sizeof text);
        seen->device = text;
        seen->deviceEnabled = IsWindowEnabled(GetDlgItem(dialog, kMV2DeviceList)) != 0;
        const std::string wanted = mode.Text();
        const LRESULT item = SendMessageA(GetDlgItem(dialog, kMV2ResolutionList), CB_FINDSTRINGEXACT,
                                          WPARAM(-1), reinterpret_cast<LPARAM>(wanted.c_str()));
        EXPECT_NE(item, CB_ERR) << wanted << " is not offered";
        if (item != CB_ERR) {
            EXPECT_TRUE(PlatformDialogChoose(dialog, kMV2ResolutionList, int(item)));
        }
    });
}

// Objects of the sample's solid prop type centred just inside the four corners of the main
// camera's view, `distance` ahead.
void PropsAtTheViewCorners(float distance) {
    const TvMatrix* eye = TvFrameGetLTM(gMV2MainCamera->object.frame);
    const TvV2d window = gMV2MainCamera->viewWindow;
    for (float sx : {-0.96f, 0.96f})
        for (float sy : {-0.96f, 0.96f}) {
            float at[3];
            for (int k = 0; k < 3; ++k)
                at[k] = (&eye->pos.x)[k] +
                        distance * ((&eye->at.x)[k] + sx * window.x * (&eye->right.x)[k] +
                                    sy * window.y * (&eye->up.x)[k]);
            MV2CurrentLevelWorld level;
            ASSERT_NE(MV2CreateObject(int32_t(kSampleShadowedType), at, nullptr), nullptr);
        }
}


TEST(ScreenModes, EveryModeDrawsTheFrameOverTheWholeModeAndItsViewReachesTheCorners) {
    KeepDisplayChoice keep;
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.Text());
        StartAsANewProcess();
        DialogChoice dialog;
        ChooseInDialog(mode, &dialog);
        GameBench game;
        const bool started = game.Start();
        PlatformSetDialogHook(nullptr);
        ASSERT_TRUE(started);
        // The dialog shows the display layer's one device, in a list that cannot be changed.
        EXPECT_FALSE(dialog.device.empty()) << "the device list shows no device";
        EXPECT_FALSE(dialog.deviceEnabled);
        ASSERT_EQ(gMV2DisplayRequest.width, mode.width);
        ASSERT_EQ(gMV2DisplayRequest.height, mode.height);
        TvRaster* frameBuffer = TvCameraGetRaster(gMV2MainCamera);
        ASSERT_NE(frameBuffer, nullptr);
        EXPECT_EQ(frameBuffer->width, mode.width);
        EXPECT_EQ(frameBuffer->height, mode.height);

        {
            // Marked all over, then one frame of play: nothing of the mark is left.
            WholeMode colour(mode, kTvRasterTypeCamera), depth(mode, kTvRasterTypeZBuffer);
            ASSERT_TRUE(colour.Rows(1, [&](uint16_t* row, int32_t) {
                std::fill(row, row + mode.width, kMark);
            }));
            game.Passes(1);
            int32_t marked = 0, rightmost = -1, lowest = -1;
            ASSERT_TRUE(colour.Rows(2, [&](uint16_t* row, int32_t y) {
                for (int32_t x = 0; x < mode.width; ++x)
                    if (row[x] == kMark) {
                        ++marked;
                        rightmost = std::max(rightmost, x);
                        lowest = std::max(lowest, y);
                    }
            }));
            EXPECT_EQ(marked, 0) << "left from before the frame, as far right as x " << rightmost
                                 << " and as low as y " << lowest;

            // The 3-D view: objects at its corners write the depth buffer at the mode's corners.
            // The depth buffer is set to the far value all over before the frame, so a corner
            // nearer than that was drawn by it.
            PropsAtTheViewCorners(3.0f);
            game.Passes(1);
            ASSERT_TRUE(depth.Rows(1, [&](uint16_t* row, int32_t) {
                std::fill(row, row + mode.width, uint16_t(0xFFFF));
            }));
            game.Passes(1);
            std::vector<uint16_t> corners;
            ASSERT_TRUE(depth.Rows(2, [&](uint16_t* row, int32_t y) {
                if (y == 0 || y == mode.height - 1)
                    for (int32_t x : {0, mode.width - 1}) corners.push_back(row[x]);
            }));
            ASSERT_EQ(corners.size(), 4u);
            const char* names[] = {"top left", "top right", "bottom left", "bottom right"};
            for (size_t i = 0; i < 4; ++i)
                EXPECT_LT(corners[i], 0xFFFF) << "nothing of the 3-D view at the " << names[i];
        }
        game.Stop();
    }
}

// ---- The real program on a real X display ----

// One run of the real program on a screen of its own, the mode stored as the player's last
// choice (the dialog preselects it) and the keys from a recording.
struct WindowRun {
    Mode mode;
    fs::path dir;
    XvfbServer server{"1024x768x24"};
    pid_t pid = -1;

    bool Begin(const std::string& recording, const std::string& times) {
        using namespace program_runner;
        if (!server.Running()) return false;
        char tmpl[] = "/tmp/marovant-modes-XXXXXX";
        dir = mkdtemp(tmpl);
        fs::create_directories(dir / "shots");
        if (!SampleDataCopy((dir / "data").string())) return false;
        std::ofstream(dir / "run.rec", std::ios::binary) << recording;
        // The settings folder of the run: the resolution as the dialog stored it last time.
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Halvern Studios\\Marovant", 0, nullptr,
                            0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
            return false;
        const std::string text = mode.Text();
        RegSetValueExA(key, "VideoResolution", 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(text.c_str()), DWORD(text.size() + 1));
        RegCloseKey(key);
        setenv("DISPLAY", server.Display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
        setenv("MAROVANT_REPLAY_INPUT", (dir / "run.rec").c_str(), 1);
        setenv("MAROVANT_WINDOW_SHOTS", (dir / "shots").c_str(), 1);
        setenv("MAROVANT_WINDOW_SHOT_TIMES", times.c_str(), 1);
        pid = Start((dir / "run.err").string(), (dir / "data").string());
        for (const char* name : {"MAROVANT_REPLAY_INPUT", "MAROVANT_WINDOW_SHOTS",
                                 "MAROVANT_WINDOW_SHOT_TIMES", "DISPLAY"})
            unsetenv(name);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        return pid > 0;
    }
    // Play pressed in the dialog once it shows.
    bool Play() {
        return !program_runner::AnswerConfigurationDialog(server.Display()).empty();
    }
    std::string Errors() const { return program_runner::ReadFile((dir / "run.err").string()); }
    ~WindowRun() {
        if (pid > 0) program_runner::WaitFor(pid, 0);
        if (!dir.empty()) fs::remove_all(dir);
    }
};

// Mean colour of a cell of a shot.
std::array<double, 3> Mean(const Screenshot& shot, int x0, int y0, int x1, int y1) {
    std::array<double, 3> sum = {0, 0, 0};
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c) sum[size_t(c)] += shot.At(x, y)[c];
    const double n = double(x1 - x0) * double(y1 - y0);
    for (double& v : sum) v /= n;
    return sum;
}

TEST(ScreenModes, TheRealWindowShowsTheSamePictureWholeInEveryMode) {
    if (std::system("{ command -v Xvfb && command -v xdotool; } >/dev/null 2>&1"))
        FAIL() << "Xvfb or xdotool missing";
    // The title's menus to a new campaign, its opening, the console and the launch into play.
    InputScript script;
    AddCampaignStartKeys(script);
    const uint32_t play = AddLaunchKeys(script, kScriptConsoleFrame);
    script.frames = play + 300;
    struct Moment {
        const char* name;
        uint32_t frame;
    } const moments[] = {{"main_menu", 236}, {"profile_menu", 316}, {"play", play + 150},
                         {"hud", play + 290}};
    std::string times;
    for (const Moment& m : moments)
        times += (times.empty() ? "" : ",") + std::to_string(script.startMs + m.frame * script.frameMs);
    const std::vector<uint8_t> bytes = WriteInputScript(script);
    const std::string recording(bytes.begin(), bytes.end());
    const fs::path kept = fs::current_path() / "screenshots";
    fs::create_directories(kept);

    // The runs side by side, each on a screen of its own.
    const char* config = getenv("XDG_CONFIG_HOME");
    const std::string savedConfig = config ? config : "";
    constexpr size_t kRuns = std::size(kModes);
    WindowRun runs[kRuns];
    bool begun = true;
    for (size_t r = 0; r < kRuns; ++r) {
        runs[r].mode = kModes[r];
        begun = begun && runs[r].Begin(recording, times);
    }
    setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    for (WindowRun& run : runs)
        if (!run.server.Running()) FAIL() << "Xvfb did not start";
    ASSERT_TRUE(begun);
    for (WindowRun& run : runs) ASSERT_TRUE(run.Play()) << "the dialog never showed: " << run.Errors();

    Screenshot shots[kRuns][std::size(moments)];
    for (size_t r = 0; r < kRuns; ++r) {
        WindowRun& run = runs[r];
        SCOPED_TRACE(run.mode.Text());
        const int code = program_runner::WaitFor(run.pid, 280);
        run.pid = -1;
        ASSERT_EQ(code, 0) << run.Errors();
        for (size_t i = 0; i < std::size(moments); ++i) {
            Screenshot& shot = shots[r][i];
            ASSERT_TRUE(ReadPpm((run.dir / "shots" / ("shot-" + std::to_string(i) + ".ppm")).string(),
                                &shot))
                << moments[i].name << " was not shot";
            WritePpm((kept / ("mode_" + run.mode.Name() + "_" + moments[i].name + ".ppm")).string(),
                     shot);
            // The picture fills the screen the window covers: every mode is 4:3 as it is.
            EXPECT_EQ(shot.width, 1024);
            EXPECT_EQ(shot.height, 768);
            EXPECT_GT(LitShare(shot), 0.3) << moments[i].name << " is dark";
        }
    }

    // The same frames of the same recording: the picture at 800 x 600 and at 1024 x 768 is the
    // one at 640 x 480 drawn finer, cell by cell over the whole window, its right and bottom
    // edges included. The HUD's gauge bars and icons keep their size in pixels in every mode, so
    // the bottom corners' cells, which hold them over the seabed, differ by up to some 25 at
    // 1024 x 768; a part of the mode the view or a clear leaves out differs by far more (a dark
    // or stale area against the lit world, 80 and over).
    constexpr int kColumns = 8, kRows = 6;
    for (size_t r = 1; r < kRuns; ++r) {
        for (size_t i = 0; i < std::size(moments); ++i) {
            SCOPED_TRACE(kModes[r].Text());
            const Screenshot &low = shots[0][i], &high = shots[r][i];
            if (low.width != high.width || low.height != high.height) continue;
            double worst = 0;
            int worstColumn = 0, worstRow = 0;
            for (int row = 0; row < kRows; ++row)
                for (int column = 0; column < kColumns; ++column) {
                    const int x0 = column * low.width / kColumns, x1 = (column + 1) * low.width / kColumns;
                    const int y0 = row * low.height / kRows, y1 = (row + 1) * low.height / kRows;
                    const auto a = Mean(low, x0, y0, x1, y1), b = Mean(high, x0, y0, x1, y1);
                    double d = 0;
                    for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(a[size_t(c)] - b[size_t(c)]));
                    if (d > worst) worst = d, worstColumn = column, worstRow = row;
                }
            std::printf("%s at %s: the cells differ by at most %.1f (column %d, row %d)\n",
                        moments[i].name, kModes[r].Name().c_str(), worst, worstColumn, worstRow);
            EXPECT_LT(worst, 32.0) << moments[i].name << ": the modes differ in the cell at column "
                                   << worstColumn << ", row " << worstRow << " of " << kColumns << " by "
                                   << kRows;
        }
    }
}

} // namespace

} // namespace screenmodes_test

// The configuration dialog as a person first meets it, in the real program's window on an X
// display of its own (a 640 x 480 screen): the resolution list, opened by a click on its arrow,
// shows each of its three modes whole, the last (1024 x 768) too, its letters clear of the
// list's lower edge. The dialog with its list open is kept as
// screenshots/config-dialog-list.ppm under the test's working folder.
#include <gtest/gtest.h>

#include "platform/win32/dialog.h"
#include "shell/enginestart.h"
#include "tests/game/program_runner.h"
#include "tests/game/realtime_person.h"
#include "tests/support/screenshot.h"
#include "tests/support/xvfb.h"
#include "tools/sampledata/sampledata.h"
#include "tests/support/sample_folder.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace realtime_dialog_test {

namespace {
namespace fs = std::filesystem;
using namespace program_runner;

TEST(RealTimeDialog, TheResolutionListShowsItsLastModeWhole) {
    if (std::system("{ command -v Xvfb && command -v xdotool; } >/dev/null 2>&1"))
        FAIL() << "Xvfb or xdotool missing";
    XvfbServer server("640x480x24");
    ASSERT_TRUE(server.Running());
    char tmpl[] = "/tmp/marovant-dialog-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    ASSERT_TRUE(SampleDataCopy((dir / "data").string()));
    setenv("DISPLAY", server.Display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    const std::string err = (dir / "run.err").string();
    const pid_t pid = Start(err, (dir / "data").string());
    unsetenv("DISPLAY");
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_GT(pid, 0);
    const std::string window = WaitForConfigurationDialog(server.Display());
    Screenshot shot;
    bool dumped = false;
    if (!window.empty()) {
        // The list's arrow, at the right end of its field, where the dialog's units place it.
        const RECT list = PlatformDialogUnitsToPixels(
            PlatformDialogTemplate{"", "MS Sans Serif", 8, 280, 143, {}}, {64, 84, 155, 80});
        const std::string x = "DISPLAY=" + server.Display() + " xdotool ";
        // The person waits for the dialog to stand still on the screen, clicks, and waits on the
        // screen again: until the window has changed and two looks a moment apart agree (a
        // loaded machine draws the dropped list late).
        // (A caret's blink is not a change.) True once a look was had.
        const auto still = [&](Screenshot* now, const Screenshot* unlike) {
            Screenshot before;
            bool had = false;
            for (int looks = 0; looks < 150; ++looks) {
                usleep(200000);
                if (!GrabScreen(server.Display(), window, now)) continue;
                had = true;
                if ((!unlike || realtime::ShareChanged(*unlike, *now) > 0.002) &&
                    realtime::ShareChanged(before, *now) < 0.001)
                    break;
                before = *now;
            }
            return had;
        };
        Screenshot closed;
        still(&closed, nullptr);
        std::system((x + "mousemove --window " + window + " " + std::to_string(list.left + list.right - 6) + " " +
                     std::to_string(list.top + 8) + " click 1").c_str());
        dumped = still(&shot, &closed);
    }
    kill(pid, SIGKILL);
    WaitFor(pid, 10);
    fs::remove_all(dir);
    ASSERT_FALSE(window.empty()) << "the dialog never showed";
    ASSERT_TRUE(dumped);
    const fs::path kept = fs::current_path() / "screenshots";
    fs::create_directories(kept);
    WritePpm((kept / "config-dialog-list.ppm").string(), shot);
    // In the field and the dropped list under it, lines of dark letters: the field's mode, then
    // the list's three. The list's lower edge (a grey line, seen at its right end, clear of the
    // letters) lies under the last line with a clear row between.
    const RECT list = PlatformDialogUnitsToPixels(
        PlatformDialogTemplate{"", "MS Sans Serif", 8, 280, 143, {}}, {64, 84, 155, 80});
    const int x0 = list.left + 2, x1 = std::min<int>(list.left + list.right - 2, shot.width);
    const int xr = x1 - 24, y1 = std::min<int>(list.top + list.bottom, shot.height);
    auto ink = [&](int y) {
        int n = 0;
        for (int x = x0; x < x1; ++x) n += std::max({shot.At(x, y)[0], shot.At(x, y)[1], shot.At(x, y)[2]}) < 110;
        return n >= 3;
    };
    auto edge = [&](int y) {
        const uint8_t* p = shot.At(xr, y);
        return p[0] >= 120 && p[0] < 215 && p[0] == p[1] && p[1] == p[2];
    };
    std::vector<std::pair<int, int>> lines; // first and last row of each line of letters
    for (int y = list.top + 4; y < y1; ++y)
        if (ink(y)) {
            if (!ink(y - 1)) lines.push_back({y, y});
            lines.back().second = y;
        }
    ASSERT_GE(lines.size(), 4u) << "the open list does not show three modes under the field";
    int lower = -1;
    for (int y = lines[3].first; y < y1 && lower < 0; ++y)
        if (edge(y)) lower = y;
    ASSERT_GT(lower, 0) << "no lower edge of the open list";
    EXPECT_GT(lower, lines[3].second + 1) << "the last mode's letters run into the list's lower edge";
}

} // namespace

} // namespace realtime_dialog_test

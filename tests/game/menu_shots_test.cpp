// The screens a person reads to set the game up, shot from the game's own frames at 640 x 480
// and at 1024 x 768 (the mode chosen in the configuration dialog), over play: the controls and
// sound menus, a chapter's mission list and the help picture. Each
// shot is kept as screenshots/<screen>-<mode>.ppm under the test's working folder
// (build/test/tests/screenshots under CTest). Where tesseract is installed, each shot is read
// back as text and must show what the screen is for; otherwise that reading is skipped.
#include <gtest/gtest.h>

#include "bench/game_level.h"
#include "engine/core/camera.h"
#include "engine/core/raster.h"
#include "game/frontend/menus.h"
#include "game/frontend/screens.h"
#include "platform/win32/dialog.h"
#include "shell/controlsmenu.h"
#include "shell/enginestart.h"
#include "shell/gamemain.h"
#include "shell/soundmenu.h"
#include "tests/support/fresh_start.h"
#include "tests/support/screenshot.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {
namespace fs = std::filesystem;

// The main camera's frame buffer (16-bit 565) as RGB.
bool FrameShot(Screenshot* out) {
    TvRaster* raster = TvCameraGetRaster(gMV2MainCamera);
    const uint8_t* p = raster ? TvRasterLock(raster, 2) : nullptr;
    if (!p) return false;
    out->width = raster->width;
    out->height = raster->height;
    out->rgb.assign(size_t(out->width) * size_t(out->height) * 3, 0);
    for (int y = 0; y < out->height; ++y)
        for (int x = 0; x < out->width; ++x) {
            const uint8_t* q = p + size_t(y) * size_t(raster->stride) + size_t(x) * 2;
            const uint16_t v = uint16_t(q[0] | q[1] << 8);
            uint8_t* o = &out->rgb[(size_t(y) * size_t(out->width) + size_t(x)) * 3];
            o[0] = uint8_t((v >> 11) << 3), o[1] = uint8_t(((v >> 5) & 63) << 2), o[2] = uint8_t((v & 31) << 3);
        }
    TvRasterUnlock(raster);
    return true;
}

bool HaveTesseract() {
    return std::system("command -v tesseract >/dev/null 2>&1") == 0;
}

// The words tesseract reads in a kept shot (lower case, one string). The reader is given the
// shot's pale and yellow ink (the menus' text colours) as black on white, twice the size.
std::string ReadText(const fs::path& ppm, const Screenshot& shot) {
    const fs::path ink = ppm.string() + ".ink.pgm";
    {
        std::ofstream out(ink, std::ios::binary);
        out << "P5\n" << shot.width * 2 << " " << shot.height * 2 << "\n255\n";
        std::string row(size_t(shot.width) * 2, '\0');
        for (int y = 0; y < shot.height; ++y) {
            for (int x = 0; x < shot.width; ++x) {
                const uint8_t* p = shot.At(x, y);
                row[size_t(x) * 2] = row[size_t(x) * 2 + 1] = (p[0] > 150 && p[1] > 150) ? '\0' : '\xff';
            }
            out << row << row;
        }
    }
    const fs::path out = ppm.string() + ".ocr";
    // One thread: on a loaded machine tesseract's threads wait on each other for minutes.
    const std::string command = "OMP_THREAD_LIMIT=1 timeout 120 tesseract '" + ink.string() + "' '" +
                                out.string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return "";
    std::ifstream in(out.string() + ".txt");
    std::string text(std::istreambuf_iterator<char>(in), {});
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

struct Screen {
    const char* name;
    std::function<void()> show;        // puts the screen up
    std::vector<const char*> words;    // what a person must be able to read on it
};

TEST(MenuShots, TheSetUpScreensReadAtBothModes) {
    const fs::path kept = fs::current_path() / "screenshots";
    fs::create_directories(kept);
    const bool ocr = HaveTesseract();
    const MV2ConfigDialogState dialogWas = gMV2ConfigDialog;
    const MV2DisplayRequest requestWas = gMV2DisplayRequest;
    for (const auto& [width, height] : {std::pair{640, 480}, std::pair{1024, 768}}) {
        const std::string mode = std::to_string(width) + "x" + std::to_string(height);
        SCOPED_TRACE(mode);
        StartAsANewProcess();
        // The mode chosen in the configuration dialog, as a person picks it from the list.
        PlatformSetDialogHook([width, height](HWND dialog) {
            const std::string wanted = std::to_string(width) + " x " + std::to_string(height) + " x 16";
            const LRESULT item = SendMessageA(GetDlgItem(dialog, kMV2ResolutionList), CB_FINDSTRINGEXACT,
                                              WPARAM(-1), reinterpret_cast<LPARAM>(wanted.c_str()));
            if (item != CB_ERR) PlatformDialogChoose(dialog, kMV2ResolutionList, int(item));
        });
        GameBench game;
        const bool started = game.Start();
        PlatformSetDialogHook(nullptr);
        ASSERT_TRUE(started);
        ASSERT_EQ(gMV2DisplayRequest.width, width);

        const Screen screens[] = {
            {"controls", [] { MV2MenuOpen(5, MV2ControlsMenuCallback, 0); },
             {"fire", "next tool", "forward", "climb", "steering", "sensitivity"}},
            {"sound", [] { MV2MenuOpen(19, MV2SoundMenuCallback, 0); },
             {"sound", "effects", "back"}},
            {"missions", [] { MV2MenuOpen(11, MV2MissionMenuCallback, 11); },
             {"chapter 1", "the race", "radiation hunt", "raiders"}},
        };
        for (const Screen& s : screens) {
            SCOPED_TRACE(s.name);
            s.show();
            game.Passes(4);
            Screenshot shot;
            ASSERT_TRUE(FrameShot(&shot));
            EXPECT_EQ(shot.width, width);
            const fs::path file = kept / (std::string(s.name) + "-" + mode + ".ppm");
            ASSERT_TRUE(WritePpm(file.string(), shot));
            MV2MenuClose();
            game.Passes(2);
            if (!ocr) continue;
            const std::string text = ReadText(file, shot);
            for (const char* word : s.words)
                EXPECT_NE(text.find(word), std::string::npos) << "\"" << word << "\" not read in " << file << ":\n" << text;
        }

        // The help picture as F1 in play shows it.
        TvRaster* help = MV2LoadScreenPicture("f1demo");
        ASSERT_NE(help, nullptr);
        MV2DrawScreenPicture(help);
        TvRasterDestroy(help);
        Screenshot shot;
        ASSERT_TRUE(FrameShot(&shot));
        const fs::path file = kept / ("help-" + mode + ".ppm");
        ASSERT_TRUE(WritePpm(file.string(), shot));
        if (ocr) {
            const std::string text = ReadText(file, shot);
            for (const char* word : {"controls", "forward", "fire", "next tool", "return to play"})
                EXPECT_NE(text.find(word), std::string::npos) << "\"" << word << "\" not read:\n" << text;
        }
        game.Stop();
    }
    gMV2ConfigDialog = dialogWas;
    gMV2DisplayRequest = requestWas;
    if (!ocr) GTEST_SKIP() << "tesseract missing: the shots were kept but not read";
}

} // namespace

// The screens a person reads to set the game up, shot from the game's own frames at 640 x 480
// and at 1024 x 768 (the mode chosen in the configuration dialog), over play: the controls,
// profile and sound menus, a chapter's mission list, the load-game screen with a save, the join page, the
// help picture, the closing picture and the equipment screen; the join and host forms say why
// their Start is dark. Each shot is kept as screenshots/<screen>-<mode>.ppm
// under the test's working folder (build/test/tests/screenshots under CTest). The sliders'
// fills are measured in the shots against their values. Where tesseract is installed, each shot
// is read back as text and must show, word by word, what the screen is for; otherwise that
// reading is skipped.
#include <gtest/gtest.h>

#include "bench/game_level.h"
#include "engine/core/camera.h"
#include "engine/core/raster.h"
#include "game/frontend/interfacescreens.h"
#include "game/frontend/menus.h"
#include "game/frontend/screens.h"
#include "platform/crt/crt.h"
#include "platform/win32/registry.h"
#include "shell/errors.h"
#include "shell/settings.h"
#include "platform/win32/dialog.h"
#include "shell/controlsmenu.h"
#include "shell/enginestart.h"
#include "shell/cdaudio.h"
#include "shell/gamemain.h"
#include "shell/savegame.h"
#include "shell/soundmenu.h"
#include "shell/voices.h"
#include "shell/window.h"
#include "tests/game/ocr_words.h"
#include "tests/support/camera_shot.h"
#include "tests/support/fresh_start.h"
#include "tests/support/screenshot.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace menu_shots_test {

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

struct Screen {
    const char* name;
    std::function<void()> show;        // puts the screen up
    std::vector<const char*> words;    // what a person must be able to read on it
    std::vector<int32_t> sliders{};    // items of the menu whose fills are measured
};

bool Fill(const uint8_t* p) {
    return p[2] >= 160 && p[0] < 120 && p[2] > p[0] + 80;
}

// The slider's fill as drawn: the run of the fill's blue along the slider's middle row, from the
// left of its groove; its width in pixels (0 when nothing of it shows).
int FillWidth(const Screenshot& shot, const MV2MenuItemHeader& item, float sx, float sy) {
    const float active = item.width * 0.75f * sx, left = item.x * sx - active / 2.0f;
    const int y = int(item.y * sy);
    int first = -1, last = -1;
    for (int x = std::max(0, int(left) - 4); x < std::min(shot.width, int(left + active) + 4); ++x)
        if (Fill(shot.At(x, y))) {
            if (first < 0) first = x;
            last = x;
        }
    return first < 0 ? 0 : last - first + 1;
}

// Each phrase as a person reads it in OCR's text of a shot.
void ExpectRead(const std::string& text, const std::vector<const char*>& phrases, const fs::path& file) {
    for (const char* phrase : phrases)
        EXPECT_TRUE(ocr::ReadsAs(text, phrase)) << "\"" << phrase << "\" not read in " << file << ":\n" << text;
}

// A picture of the texture folder drawn over the whole frame, as the help key in play and the
// quit show it, shot and read.
void ShootPicture(const char* picture, const std::string& name, const std::string& mode, const fs::path& kept,
                  bool read, const std::vector<const char*>& words) {
    TvRaster* raster = MV2LoadScreenPicture(picture);
    ASSERT_NE(raster, nullptr);
    MV2DrawScreenPicture(raster);
    TvRasterDestroy(raster);
    Screenshot shot;
    ASSERT_TRUE(FrameShot(&shot));
    const fs::path file = kept / (name + "-" + mode + ".ppm");
    ASSERT_TRUE(WritePpm(file.string(), shot));
    if (read) ExpectRead(ocr::ReadInk(file, shot), words, file);
}

// The game started afresh with the mode chosen in the configuration dialog, as a person picks it
// from the list; true once it runs in that mode.
bool StartAtMode(GameBench& game, int width, int height) {
    StartAsANewProcess();
    ChooseDisplayModeInDialog(width, height);
    const bool started = game.Start();
    PlatformSetDialogHook(nullptr);
    return started && gMV2DisplayRequest.width == width;
}

TEST(MenuShots, TheSetUpScreensReadAtBothModes) {
    const fs::path kept = fs::current_path() / "screenshots";
    fs::create_directories(kept);
    const bool read = ocr::HaveTesseract();
    const MV2ConfigDialogState dialogWas = gMV2ConfigDialog;
    const MV2DisplayRequest requestWas = gMV2DisplayRequest;
    for (const auto& [width, height] : {std::pair{640, 480}, std::pair{1024, 768}}) {
        const std::string mode = std::to_string(width) + "x" + std::to_string(height);
        SCOPED_TRACE(mode);
        GameBench game;
        ASSERT_TRUE(StartAtMode(game, width, height));

        // Volumes as a player left them, each at a level of its own; a save to load.
        MV2SetSfxVolume(25);
        MV2SetSpeechVolume(60);
        MV2SetCdVolume(100);
        MV2SaveRecord save{};
        std::snprintf(save.name, sizeof save.name, "Reef");
        save.missionRow = 5;
        save.counter0 = 3;
        save.counter2 = 7;
        ASSERT_EQ(MV2WriteSaveRecord(1, &save), 1);
        // A save cut short beside it, listed by its file.
        std::ofstream(PlatformResolvePath("MAROVANT.002"), std::ios::binary) << "cut";
        const Screen screens[] = {
            {"controls", [] { MV2MenuOpen(5, MV2ControlsMenuCallback, 0); },
             {"controls", "fire", "space", "next tool", "forward", "turn left", "nose up", "climb",
              "fold wheels: next tool, then use tool", "steering", "sensitivity"},
             {kMV2ControlsAxisModeItem, kMV2ControlsSensitivityItem}},
            {"profile", [] { MV2MenuOpen(7, MV2ProfileMenuCallback, 0); },
             {"new profile", "name", "type a name, then return"}},
            {"sound", [] { MV2MenuOpen(19, MV2SoundMenuCallback, 0); },
             {"sound", "effects", "speech", "music", "back"},
             {kMV2SoundEffectsItem, kMV2SoundSpeechItem, kMV2SoundCdItem}},
            {"missions", [] { MV2MenuOpen(11, MV2MissionMenuCallback, 11); },
             {"chapter 1", "the race", "radiation hunt", "raiders"}},
            {"load", [] { MV2MenuOpen(2, MV2LoadMenuCallback, 0); },
             {"load game", "reef", "marovant 002 unreadable", "rank", "sunk", "salvage",
              "campaign complete", "back"}},
            // No session found here: the join's dark Start says so.
            {"join", [] { MV2MenuOpen(21, MV2JoinMenuCallback, 0); },
             {"join", "player name", "sessions", "game type", "deathmatch", "refresh", "no session found"}},
            // A player who has not named itself: the host form's dark Start says what it needs.
            {"host-unnamed",
             [] {
                 gMV2Settings.playerName[0] = 0;
                 MV2MenuOpen(20, MV2HostMenuCallback, 0);
             },
             {"host", "player name", "session name", "needs a player name"}},
        };
        float sx = 1, sy = 1;
        MV2GetScreenScale(&sx, &sy);
        for (const Screen& s : screens) {
            SCOPED_TRACE(s.name);
            s.show();
            game.Passes(4);
            Screenshot shot;
            ASSERT_TRUE(FrameShot(&shot));
            EXPECT_EQ(shot.width, width);
            const fs::path file = kept / (std::string(s.name) + "-" + mode + ".ppm");
            ASSERT_TRUE(WritePpm(file.string(), shot));
            for (int32_t id : s.sliders) {
                MV2MenuInstance* m = MV2MenuGetCurrentInstance();
                ASSERT_NE(m, nullptr);
                const auto* slider = reinterpret_cast<const MV2MenuSlider*>(MV2MenuGetItem(m, id));
                ASSERT_NE(slider, nullptr);
                const float share = float(slider->value - slider->minimum) / float(slider->maximum - slider->minimum);
                EXPECT_NEAR(FillWidth(shot, slider->h, sx, sy), slider->h.width * 0.75f * sx * share, 3.0f * sx)
                    << "slider " << id << " at " << slider->value << " of " << slider->maximum;
            }
            MV2MenuClose();
            game.Passes(2);
            if (read) ExpectRead(ocr::ReadInk(file, shot), s.words, file);
        }

        // The note of a setting the settings file cannot take (its folder is a file), over the
        // sound menu: what went wrong and its one button, OK (a note asks nothing).
        {
            const std::string stored = PlatformRegistryFile();
            std::ofstream("blocked") << "a file, not a folder";
            PlatformSetRegistryFile((fs::current_path() / "blocked" / "registry.txt").string());
            MV2MenuOpen(19, MV2SoundMenuCallback, 0);
            MV2WriteSetting(MV2_SETTING_SFX_VOLUME);
            PlatformSetRegistryFile(stored);
            game.Passes(4);
            Screenshot shot;
            ASSERT_TRUE(FrameShot(&shot));
            const fs::path file = kept / ("settings-note-" + mode + ".ppm");
            ASSERT_TRUE(WritePpm(file.string(), shot));
            EXPECT_EQ(gMV2Messages.current, kMV2NoteSlot);
            MV2CloseMessage();
            MV2MenuClose();
            game.Passes(2);
            if (read) {
                const std::string text = ocr::ReadInk(file, shot);
                ExpectRead(text, {"could not save the settings", "ok"}, file);
                EXPECT_FALSE(ocr::ReadsAs(text, "yes")) << file << ":\n" << text;
            }
        }

        // The equipment screen as the console's choice opens it, once its craft's face has played:
        // its pictures fill the view (the background, the panels and, wider than 640, the
        // borders), and its panel names the craft and its ratings.
        {
            gMV2GameState.requested = 10;
            game.Passes(2);
            ASSERT_EQ(gMV2GameState.current, 10);
            for (int i = 0; i < 300 && gMV2Interface.videoPlaying; ++i) game.Passes(1);
            ASSERT_FALSE(gMV2Interface.videoPlaying) << "the craft's face never ended";
            game.Passes(2);
            Screenshot shot;
            ASSERT_TRUE(FrameShot(&shot));
            const fs::path file = kept / ("equipment-" + mode + ".ppm");
            ASSERT_TRUE(WritePpm(file.string(), shot));
            int64_t dark = 0;
            for (int y = 0; y < shot.height; ++y)
                for (int x = 0; x < shot.width; ++x) {
                    const uint8_t* p = shot.At(x, y);
                    dark += p[0] < 12 && p[1] < 12 && p[2] < 12;
                }
            EXPECT_LT(dark, int64_t(shot.width) * shot.height / 10)
                << "the equipment screen's pictures are missing: " << file;
            // The text panel below the craft's face, in the 640 x 480 picture centred in the view.
            const int mx = (width - 640) / 2, my = (height - 480) / 2;
            if (read)
                ExpectRead(ocr::ReadPart(shot, mx + 56, my + 315, mx + 400, my + 440,
                                         kept / ("equipment-panel-" + mode + ".ppm")),
                           {"scout", "speed", "armour", "firepower"}, file);
            gMV2GameState.requested = 0;
            game.Passes(2);
        }

        // The help picture as F1 in play shows it, and the closing picture.
        ShootPicture("f1demo", "help", mode, kept, read, ocr::kHelpPictureWords);
        ShootPicture("enddemo", "closing", mode, kept, read,
                     {"marovant", "thank you for playing", "press a key to leave"});
        game.Stop();
    }
    gMV2ConfigDialog = dialogWas;
    gMV2DisplayRequest = requestWas;
    if (!read) FAIL() << "tesseract missing: the shots were kept but not read";
}

// A key pressed and let go as the keyboard gives it to the window, and a few passes for the
// menus to take it (extended keys: the arrows).
void Press(GameBench& game, uint8_t scan, uint32_t virtualKey, bool extended = false) {
    const uint32_t lp = 1u | uint32_t(scan) << 16 | (extended ? 1u << 24 : 0u);
    PostMessageA(MV2GetWindow(), WM_KEYDOWN, WPARAM(virtualKey), LPARAM(lp));
    game.Passes(2);
    PostMessageA(MV2GetWindow(), WM_KEYUP, WPARAM(virtualKey), LPARAM(lp | 3u << 30));
    game.Passes(4);
}

// Menu `menu` takes keys, with item `focused` lit.
bool Shows(int32_t menu, int32_t focused) {
    const MV2MenuInstance* m = MV2MenuGetCurrentInstance();
    return m && m->state == kMV2MenuActive && m->menu == menu && m->focused == focused;
}

// Whether OCR read a word within a letter of `word`.
bool ReadsWord(const std::string& text, const std::string& word) {
    const std::vector<std::string> seen = ocr::Words(text);
    return std::any_of(seen.begin(), seen.end(),
                       [&](const std::string& s) { return ocr::EditDistance(s, word) <= 1; });
}

// The multiplayer forms walked by their keys from the main menu, as a person who named itself
// "Marlin" earlier: Return on the host form's name opens it with the name still shown and the form
// still content with it (no "Needs a player name"); "kestrel" typed over it; Back (Escape) to the
// multiplayer menu and on to the join form, which shows "kestrel". Shot and read at 640 x 480 and
// 1024 x 768 (screenshots/form-*.ppm).
TEST(MenuShots, TheFormsShowTheNameWhileItIsOpenedAndShareIt) {
    ASSERT_TRUE(ocr::HaveTesseract()) << "tesseract is needed to read the shots";
    const fs::path kept = fs::current_path() / "screenshots";
    fs::create_directories(kept);
    KeepDisplayChoice keep;
    constexpr uint8_t kReturn = 0x1C, kEscape = 0x01, kDown = 0x50;
    constexpr uint32_t kVkReturn = 0x0D, kVkEscape = 0x1B, kVkDown = 0x28;
    for (const auto& [width, height] : {std::pair{640, 480}, std::pair{1024, 768}}) {
        const std::string mode = std::to_string(width) + "x" + std::to_string(height);
        SCOPED_TRACE(mode);
        GameBench game;
        ASSERT_TRUE(StartAtMode(game, width, height));
        std::snprintf(gMV2Settings.playerName, sizeof gMV2Settings.playerName, "Marlin");
        const auto shoot = [&](const std::string& name) {
            Screenshot shot;
            EXPECT_TRUE(FrameShot(&shot));
            const fs::path file = kept / ("form-" + name + "-" + mode + ".ppm");
            EXPECT_TRUE(WritePpm(file.string(), shot));
            return ocr::ReadInk(file, shot);
        };
        struct Step {
            const char* what;
            uint8_t scan;
            uint32_t vk;
            bool extended;
            int32_t menu, focused; // the screen the press leads to
        };
        // Each press made once the screen before it is up; the first that does not lead on.
        const auto walk = [&](std::initializer_list<Step> steps) {
            for (const Step& st : steps) {
                Press(game, st.scan, st.vk, st.extended);
                game.Passes(4);
                if (!Shows(st.menu, st.focused)) return std::string(st.what);
            }
            return std::string();
        };
        MV2MenuOpen(0, MV2MainMenuCallback, 0);
        game.Passes(4);
        ASSERT_TRUE(Shows(0, 2));
        ASSERT_EQ(walk({{"Down to Load", kDown, kVkDown, true, 0, 3},
                        {"Down to Multiplayer", kDown, kVkDown, true, 0, 4},
                        {"Return on Multiplayer", kReturn, kVkReturn, false, 9, 2},
                        {"Return on Host", kReturn, kVkReturn, false, 8, 2},
                        {"Return on TCP/IP", kReturn, kVkReturn, false, 20, 2}}),
                  "");

        // Return on the name: the field opens on the name, and the form still has its name.
        Press(game, kReturn, kVkReturn);
        game.Passes(4);
        const std::string opened = shoot("host-opened");
        EXPECT_TRUE(ReadsWord(opened, "marlin")) << "the opened field does not show the name:\n"
                                                 << opened;
        EXPECT_FALSE(ReadsWord(opened, "needs")) << "the form asks for a name it has:\n" << opened;

        // A new name typed over it, and the form left by Back for the join form.
        constexpr std::pair<uint8_t, uint32_t> kKestrel[] = {{0x25, 'K'}, {0x12, 'E'}, {0x1F, 'S'},
                                                             {0x14, 'T'}, {0x13, 'R'}, {0x12, 'E'},
                                                             {0x26, 'L'}};
        for (const auto& [scan, vk] : kKestrel)
            Press(game, scan, vk);
        ASSERT_EQ(walk({{"Return after the name", kReturn, kVkReturn, false, 20, 2},
                        {"Back from the host form", kEscape, kVkEscape, false, 8, 2},
                        {"Back from the connection", kEscape, kVkEscape, false, 9, 2},
                        {"Down to Join", kDown, kVkDown, true, 9, 3},
                        {"Return on Join", kReturn, kVkReturn, false, 8, 2},
                        {"Return on TCP/IP", kReturn, kVkReturn, false, 21, 2}}),
                  "");
        const std::string joined = shoot("join");
        EXPECT_TRUE(ReadsWord(joined, "kestrel"))
            << "the join form does not offer the name typed:\n"
            << joined;
        EXPECT_FALSE(ReadsWord(joined, "marlin")) << joined;
        MV2MenuClose();
        game.Passes(2);
        game.Stop();
    }
}

} // namespace

} // namespace menu_shots_test

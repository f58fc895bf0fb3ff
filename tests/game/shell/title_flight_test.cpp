// The title's flight as a person first sees it, in real frames: the program's main loop played a
// pass at a time on the recording of the keys from the start-up pictures to a new campaign, fed
// frame by frame; the frames are drawn from the title's flight on, and one is shot while the
// flight shows (before Return leaves it), at 640 x 480 and at 1024 x 768. The shots are kept as
// screenshots/title-flight-<mode>.ppm under the test's working folder; the board's words must be
// pale on the dark plate and, where tesseract is installed, the middle of the view, where the
// flight's board rides ahead of the camera, is read back: it names the game and says which key
// starts.
#include <gtest/gtest.h>

#include "platform/ddraw/ddraw_gl.h"
#include "platform/win32/inputlog.h"
#include "game/frontend/menus.h"
#include "shell/gamemain.h"
#include "shell/gamestate.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/ocr_words.h"
#include "tests/support/camera_shot.h"
#include "platform/win32/dialog.h"
#include "tests/support/input_script.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace title_flight_test {

namespace {

// Feeds the script a frame at a time; some frames into the title's flight (mode 7, sequence
// state 8) the frame just drawn is shot.
struct TitleFeed {
    InputScript script;
    std::vector<std::vector<const ScriptKey*>> byFrame;
    uint32_t next = 0, now = 0;
    int flightFrames = 0;
    Screenshot shot;

    static void Supply(void* self) { static_cast<TitleFeed*>(self)->Feed(); }
    void Feed() {
        if (next >= script.frames) return;
        if (gMV2GameState.current == 7 && gMV2GameState.sequence == 8) {
            if (++flightFrames == 1) DDrawGlSetDrawing(true);
            if (flightFrames == 12) CameraShot(&shot);
        } else if (flightFrames) {
            DDrawGlSetDrawing(false);
        }
        std::vector<uint8_t> bytes;
        WriteInputScriptFrame(bytes, script, next, byFrame[next].data(), byFrame[next].size(), now);
        if (PlatformAppendInputReplay(bytes.data(), bytes.size())) ++next;
    }
};

// Pixels in the middle of the view (the board) bright enough for pale words: the letters of the
// board stand out as a person reads them, not as dark grey on black.
int PaleInk(const Screenshot& shot) {
    int n = 0;
    for (int y = shot.height / 4; y < shot.height * 3 / 4; ++y)
        for (int x = shot.width / 8; x < shot.width * 7 / 8; ++x) {
            const uint8_t* p = shot.At(x, y);
            n += p[0] > 170 && p[1] > 170 && p[2] > 150;
        }
    return n;
}

TEST(TitleFlight, TheFlightShowsTheGamesNameAndTheKeyThatStarts) {
    const std::filesystem::path kept = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(kept);
    const bool read = ocr::HaveTesseract();
    for (const auto& [width, height] : {std::pair{640, 480}, std::pair{1024, 768}}) {
        const std::string mode = std::to_string(width) + "x" + std::to_string(height);
        SCOPED_TRACE(mode);
        // The keys to a new campaign, each some seconds later than the recording has them: the
        // flight shows longer before Return leaves it.
        TitleFeed feed;
        InputScript keys;
        AddCampaignStartKeys(keys);
        for (ScriptKey k : keys.keys) {
            k.frame += 600;
            feed.script.keys.push_back(k);
        }
        feed.script.frames = 1020;
        feed.byFrame = InputScriptKeysByFrame(feed.script, feed.script.frames);
        feed.now = feed.script.startMs;
        // The mode chosen in the configuration dialog, as a person picks it from the list.
        ChooseDisplayModeInDialog(width, height);
        RealFrameGame game;
        const bool started = game.StartFed(&TitleFeed::Supply, &feed);
        PlatformSetDialogHook(nullptr);
        ASSERT_TRUE(started);
        game.Stop();
        ASSERT_GT(feed.flightFrames, 12) << "the title's flight did not show";
        ASSERT_EQ(feed.shot.width, width) << "the flight was not drawn in the chosen mode";
        const std::filesystem::path file = kept / ("title-flight-" + mode + ".ppm");
        ASSERT_TRUE(WritePpm(file.string(), feed.shot));
        const Screenshot& shot = feed.shot;
        EXPECT_GT(PaleInk(shot), shot.width * shot.height / 400) << "the board's words are not pale: " << file;
        if (!read) continue;
        // The board fills the middle of the view between the letterbox bars.
        const int w = shot.width, h = shot.height;
        const std::string text = ocr::ReadPart(shot, w / 8, h / 4, w - w / 8, h - h / 4,
                                               kept / ("title-flight-board-" + mode + ".ppm"));
        for (const char* phrase : {"marovant", "press return to start"})
            EXPECT_TRUE(ocr::ReadsAs(text, phrase)) << "\"" << phrase << "\" not read on the board in " << file << ":\n" << text;
    }
    if (!read) FAIL() << "tesseract missing: the shots were kept but not read";
}

// A person who waits at the title and presses nothing: the flight ends (in its fade to white)
// and the title's menus follow, as the flight's last path event asks. Fed a frame at a time
// with no keys; some frames into the menus the frame is shot, and the person closes the program.
struct WaitingFeed {
    InputScript script;
    uint32_t next = 0, now = 0;
    int flightFrames = 0, menuFrames = 0;
    Screenshot shot;

    static void Supply(void* self) { static_cast<WaitingFeed*>(self)->Feed(); }
    void Feed() {
        if (next >= script.frames) return;
        const bool flight = gMV2GameState.current == 7 && gMV2GameState.sequence == 8;
        flightFrames += flight;
        if (flightFrames && gMV2GameState.sequence == 7 && MV2MenuGetCurrentInstance()) {
            if (++menuFrames == 1) DDrawGlSetDrawing(true);
            if (menuFrames == 10) {
                CameraShot(&shot);
                gMV2MainLoop.quit = 1; // the person has seen the menus and closes the program
            }
        }
        std::vector<uint8_t> bytes;
        WriteInputScriptFrame(bytes, script, next, nullptr, 0, now);
        if (PlatformAppendInputReplay(bytes.data(), bytes.size())) ++next;
    }
};

TEST(TitleFlight, LeftAloneTheFlightEndsInTheTitlesMenus) {
    WaitingFeed feed;
    feed.script.frames = 1800;
    feed.now = feed.script.startMs;
    RealFrameGame game;
    game.StartFed(&WaitingFeed::Supply, &feed); // ends when the person closes the program
    game.Stop();
    ASSERT_GT(feed.flightFrames, 300) << "the title's flight did not show";
    ASSERT_GE(feed.menuFrames, 10) << "after the flight the title stayed (a flat screen) and no menu came";
    const std::filesystem::path kept = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(kept);
    ASSERT_TRUE(WritePpm((kept / "title-menus.ppm").string(), feed.shot));
    // The menus over the title's picture, not one flat colour.
    std::vector<uint32_t> colours;
    for (int y = 0; y < feed.shot.height; y += 7)
        for (int x = 0; x < feed.shot.width; x += 7) {
            const uint8_t* p = feed.shot.At(x, y);
            colours.push_back(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
        }
    std::sort(colours.begin(), colours.end());
    EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 20) << "the menus' frame is flat";
}

} // namespace

} // namespace title_flight_test

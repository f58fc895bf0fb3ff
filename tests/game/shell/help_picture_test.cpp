// The help picture in play, in real frames: the program's main loop played a pass at a time on a
// recording fed frame by frame (the keys from the start-up pictures to a new campaign and its
// first race), F1 in play puts the picture up, and F1 again takes it down and play goes on,
// answering keys (Escape opens the pause menu). Held, the frames are drawn from just before F1:
// the picture as the loop draws it is shot and read back (where tesseract is installed), and kept
// as screenshots/help-in-play.ppm under the test's working folder.
#include <gtest/gtest.h>

#include "shell/gamemain.h"
#include "shell/gamestate.h"
#include "shell/window.h"
#include "platform/ddraw/ddraw_gl.h"
#include "platform/win32/inputlog.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/ocr_words.h"
#include "tests/support/camera_shot.h"
#include "tests/support/input_script.h"

#include <filesystem>
#include <vector>

namespace help_picture_test {

namespace {

constexpr uint8_t kScanF1 = 0x3B;
constexpr uint32_t kVkF1 = 0x70;
constexpr uint8_t kScanEscape = 0x01;
constexpr uint32_t kVkEscape = 0x1B;

// Feeds the script a frame at a time and notes, for each frame fed, whether the picture was up.
struct HelpFeed {
    InputScript script;
    std::vector<std::vector<const ScriptKey*>> byFrame;
    std::vector<int> showing; // per frame fed: the picture-showing flag as the frame was asked for
    std::vector<int> menus;   // per frame fed: the menu depth
    uint32_t next = 0;
    uint32_t now = 0;
    // The frame at which the drawn picture is shot, while it shows (0: none), and the shot.
    uint32_t shootAt = 0;
    Screenshot shot;

    static void Supply(void* self) { static_cast<HelpFeed*>(self)->Feed(); }
    void Feed() {
        if (next >= script.frames) return;
        showing.push_back(gMV2MainLoop.pictureShowing);
        menus.push_back(gMV2GameState.menuDepth);
        // Asked for from inside the picture's loop: the frame just drawn is the picture.
        if (shootAt && next == shootAt && gMV2MainLoop.pictureShowing) CameraShot(&shot);
        std::vector<uint8_t> bytes;
        WriteInputScriptFrame(bytes, script, next, byFrame[next].data(), byFrame[next].size(), now);
        if (PlatformAppendInputReplay(bytes.data(), bytes.size())) ++next;
    }
};

TEST(HelpPicture, FOneInPlayShowsThePictureItsWordsReadAndFOneAgainReturnsToPlay) {
    // Held as a person holds a key (a few frames), and as a quick tap that comes and goes
    // between two frames.
    for (uint32_t held : {3u, 0u}) {
        SCOPED_TRACE(held ? "held" : "tapped");
        HelpFeed feed;
        AddCampaignStartKeys(feed.script);
        const uint32_t play = AddLaunchKeys(feed.script, kScriptConsoleFrame);
        const uint32_t open = play + 40, close = play + 100, escape = play + 150, end = play + 180;
        feed.script.Press(open, kScanF1, kVkF1, held);
        feed.script.Press(close, kScanF1, kVkF1, held);
        feed.script.Press(escape, kScanEscape, kVkEscape, 3);
        feed.script.frames = end;
        if (held) feed.shootAt = open + 10;
        feed.byFrame = InputScriptKeysByFrame(feed.script, end);
        feed.now = feed.script.startMs;

        RealFrameGame game;
        ASSERT_TRUE(game.StartFed(&HelpFeed::Supply, &feed));
        int inPlayAfter = 0;
        bool drawing = false;
        while (feed.next < end && game.FedPass()) {
            if (feed.next > close + 5 && RealFrameInMode(0) && !gMV2MainLoop.pictureShowing)
                ++inPlayAfter;
            if (feed.shootAt && !drawing && feed.next + 2 >= open) DDrawGlSetDrawing(drawing = true);
        }
        ASSERT_GE(feed.showing.size(), size_t(end)) << "the recording was not played to its end";
        EXPECT_EQ(feed.showing[open - 1], 0) << "the picture was up before F1";
        EXPECT_EQ(feed.showing[open + 10], 1) << "F1 in play did not put the picture up";
        EXPECT_EQ(feed.showing[close - 1], 1) << "the picture went before F1 again";
        EXPECT_EQ(feed.showing[close + 10], 0) << "F1 again did not take the picture down";
        EXPECT_GT(inPlayAfter, 30) << "play did not go on after the picture";
        EXPECT_EQ(feed.menus[escape - 1], 0) << "a menu was open before Escape";
        EXPECT_GT(feed.menus[escape + 10], 0) << "play did not answer Escape after the picture";
        EXPECT_FALSE(gMV2Window.quitSeen);
        game.Stop();
        if (!held) continue;
        ASSERT_GT(feed.shot.width, 0) << "the picture was not drawn while it showed";
        const std::filesystem::path kept = std::filesystem::current_path() / "screenshots";
        std::filesystem::create_directories(kept);
        const std::filesystem::path file = kept / "help-in-play.ppm";
        ASSERT_TRUE(WritePpm(file.string(), feed.shot));
        if (!ocr::HaveTesseract()) continue;
        const std::string text = ocr::ReadInk(file, feed.shot);
        for (const char* phrase : ocr::kHelpPictureWords)
            EXPECT_TRUE(ocr::ReadsAs(text, phrase)) << "\"" << phrase << "\" not read in " << file << ":\n" << text;
        // Up raises the nose in play, Down lowers it: the picture says so in that order.
        EXPECT_TRUE(ocr::ReadsInOrderOnALine(text, "up down nose up down"))
            << "the nose's keys not read in order in " << file << ":\n" << text;
    }
}

} // namespace

} // namespace help_picture_test

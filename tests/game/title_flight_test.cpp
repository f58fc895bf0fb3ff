// The title's flight as a person first sees it, in real frames: the program's main loop played a
// pass at a time on the recording of the keys from the start-up pictures to a new campaign, fed
// frame by frame; the frames are drawn from the title's flight on, and one is shot while the
// flight shows (before Return leaves it). The shot is kept as screenshots/title-flight.ppm under
// the test's working folder and, where tesseract is installed, the middle of the view, where the
// flight's board rides ahead of the camera, is read back: it names the game and says which key
// starts.
#include <gtest/gtest.h>

#include "platform/ddraw/ddraw_gl.h"
#include "platform/win32/inputlog.h"
#include "shell/gamemain.h"
#include "shell/gamestate.h"
#include "tests/game/missions/realframe_game.h"
#include "tests/game/ocr_words.h"
#include "tests/support/camera_shot.h"
#include "tests/support/input_script.h"

#include <filesystem>
#include <vector>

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

TEST(TitleFlight, TheFlightShowsTheGamesNameAndTheKeyThatStarts) {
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
    feed.byFrame.resize(feed.script.frames);
    for (const ScriptKey& k : feed.script.keys)
        if (k.frame < feed.script.frames) feed.byFrame[k.frame].push_back(&k);
    feed.now = feed.script.startMs;
    RealFrameGame game;
    ASSERT_TRUE(game.StartFed(&TitleFeed::Supply, &feed));
    game.Stop();
    ASSERT_GT(feed.flightFrames, 12) << "the title's flight did not show";
    ASSERT_GT(feed.shot.width, 0) << "the flight was not drawn";
    const std::filesystem::path kept = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(kept);
    const std::filesystem::path file = kept / "title-flight.ppm";
    ASSERT_TRUE(WritePpm(file.string(), feed.shot));
    if (!ocr::HaveTesseract()) FAIL() << "tesseract missing: the shot was kept but not read";
    // The board fills the middle of the view between the letterbox bars.
    const int w = feed.shot.width, h = feed.shot.height;
    const std::string text = ocr::ReadPart(feed.shot, w / 8, h / 4, w - w / 8, h - h / 4,
                                           kept / "title-flight-board.ppm");
    for (const char* phrase : {"marovant", "press return to start"})
        EXPECT_TRUE(ocr::ReadsAs(text, phrase)) << "\"" << phrase << "\" not read on the board in " << file << ":\n" << text;
}

} // namespace

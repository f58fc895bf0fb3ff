// The sign that the game saved, in real frames: the program's main loop played a pass at a time
// on the recording of the keys from the start-up pictures to a new campaign (a new profile, so
// the campaign's start and its first mission save), fed frame by frame. While the save's
// countdown runs a small disk blinks in the top right corner of the drawn frames; once it has
// run down (some three seconds of the game's clock) the corner is clear again. A frame with the
// disk is kept as screenshots/save-sign.ppm under the test's working folder.
#include <gtest/gtest.h>

#include "platform/ddraw/ddraw_gl.h"
#include "platform/win32/inputlog.h"
#include "platform/winmm/winmm.h"
#include "shell/gamemain.h"
#include "shell/savegame.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/support/camera_shot.h"
#include "tests/support/input_script.h"

#include <filesystem>
#include <vector>

namespace save_sign_realframe_test {

namespace {

// Pixels of the disk's grey body in the top right corner (placed in 640 x 480 and scaled to the
// frame).
int DiskPixels(const Screenshot& shot) {
    int n = 0;
    const int x0 = 596 * shot.width / 640, x1 = 624 * shot.width / 640;
    const int y0 = 16 * shot.height / 480, y1 = 44 * shot.height / 480;
    for (int y = y0; y < y1 && y < shot.height; ++y)
        for (int x = x0; x < x1 && x < shot.width; ++x) {
            const uint8_t* p = shot.At(x, y);
            n += p[0] >= 200 && p[0] <= 220 && p[1] >= 200 && p[1] <= 220 && p[2] >= 200 && p[2] <= 220;
        }
    return n;
}

struct SaveFeed {
    InputScript script;
    std::vector<std::vector<const ScriptKey*>> byFrame;
    uint32_t next = 0, now = 0;
    uint32_t signFrom = 0, signTo = 0; // the game's clock while the countdown ran
    int withDisk = 0, framesAfter = 0, diskAfter = 0;
    Screenshot shot, kept; // the last frame shot; the first with the disk

    static void Supply(void* self) { static_cast<SaveFeed*>(self)->Feed(); }
    void Feed() {
        if (next >= script.frames) return;
        const bool running = gMV2Save.indicatorCountdown > 0.0f;
        if (running && !signFrom) {
            signFrom = timeGetTime();
            DDrawGlSetDrawing(true);
        } else if (running) {
            // The frame just drawn, while the sign runs.
            CameraShot(&shot);
            if (DiskPixels(shot) > 300 * shot.width / 640 && !withDisk++) kept = shot;
        } else if (signFrom && !signTo) {
            signTo = timeGetTime();
        } else if (signTo && framesAfter < 30) {
            CameraShot(&shot);
            ++framesAfter;
            diskAfter += DiskPixels(shot) > 300 * shot.width / 640;
            if (framesAfter == 30) gMV2MainLoop.quit = 1; // the person has seen enough and closes
        }
        std::vector<uint8_t> bytes;
        WriteInputScriptFrame(bytes, script, next, byFrame[next].data(), byFrame[next].size(), now);
        if (PlatformAppendInputReplay(bytes.data(), bytes.size())) ++next;
    }
};

TEST(SaveSign, ADiskBlinksInTheCornerForThreeSecondsAfterASave) {
    SaveFeed feed;
    AddCampaignStartKeys(feed.script);
    feed.script.frames = 1500;
    feed.byFrame = InputScriptKeysByFrame(feed.script, feed.script.frames);
    feed.now = feed.script.startMs;
    RealFrameGame game;
    // The start runs the front end to the campaign's first in-game pass; the passes then go on
    // until the person closes the program.
    if (game.StartFed(&SaveFeed::Supply, &feed))
        while (feed.next < feed.script.frames && game.FedPass()) {
        }
    game.Stop();
    ASSERT_NE(feed.signFrom, 0u) << "no save set the sign going";
    ASSERT_NE(feed.signTo, 0u) << "the sign never ran down";
    EXPECT_NEAR(double(feed.signTo - feed.signFrom), 3000.0, 300.0) << "the sign's time on the game's clock";
    // Blinking: on for half of each second, so in about half of the frames drawn meanwhile.
    EXPECT_GT(feed.withDisk, 20) << "the disk was not drawn while the sign ran";
    EXPECT_EQ(feed.diskAfter, 0) << "the disk stayed after the sign ran down";
    if (feed.kept.width) {
        const std::filesystem::path dir = std::filesystem::current_path() / "screenshots";
        std::filesystem::create_directories(dir);
        WritePpm((dir / "save-sign.ppm").string(), feed.kept);
    }
}

} // namespace

} // namespace save_sign_realframe_test

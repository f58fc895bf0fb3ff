// The first frames of play after a campaign start, every frame drawn from the start-up pictures
// on: the program's main loop played a pass at a time on the recording of the keys to a new
// campaign. Building a drawing program (and the driver's code for its states) takes many times a
// frame; the level's load does it behind its loading picture, so that play starts without a
// stall.
#include <gtest/gtest.h>

#include "platform/ddraw/ddraw_gl.h"
#include "platform/win32/inputlog.h"
#include "shell/gamestate.h"
#include "tests/game/missions/realframe_game.h"
#include "tests/support/input_script.h"

#include <vector>

namespace {

constexpr int32_t kStartMode = 14;

// Feeds the recording a frame at a time with drawing on, and notes the programs built when the
// start's pass (the level's load) has ended and play's first pass comes.
struct DrawnStartFeed {
    InputScript script;
    std::vector<std::vector<const ScriptKey*>> byFrame;
    uint32_t next = 0, now = 0;
    bool started = false, playing = false;
    uint32_t playFrame = 0;
    uint64_t builtAtPlay = 0;

    static void Supply(void* self) { static_cast<DrawnStartFeed*>(self)->Feed(); }
    void Feed() {
        if (next >= script.frames) return;
        if (next == 0) DDrawGlSetDrawing(true);
        if (gMV2GameState.current == kStartMode) {
            started = true;
        } else if (started && !playing) {
            playing = true;
            playFrame = next;
            builtAtPlay = DDrawGlProgramsBuilt();
        }
        std::vector<uint8_t> bytes;
        WriteInputScriptFrame(bytes, script, next, byFrame[next].data(), byFrame[next].size(), now);
        if (PlatformAppendInputReplay(bytes.data(), bytes.size())) ++next;
    }
};

TEST(FirstPlayFrames, ACampaignStartBuildsNoDrawingProgramInItsFirstFramesOfPlay) {
    constexpr uint32_t kPlayFrames = 60;
    DrawnStartFeed feed;
    AddCampaignStartKeys(feed.script);
    feed.script.frames = 420 + kPlayFrames + 10;
    feed.byFrame = InputScriptKeysByFrame(feed.script, feed.script.frames);
    feed.now = feed.script.startMs;
    RealFrameGame game;
    ASSERT_TRUE(game.StartFed(&DrawnStartFeed::Supply, &feed));
    while (feed.playing && feed.next < feed.playFrame + kPlayFrames && game.FedPass()) {
    }
    const uint64_t built = DDrawGlProgramsBuilt();
    game.Stop();
    ASSERT_TRUE(feed.playing) << "the campaign's start was not seen";
    ASSERT_GT(feed.builtAtPlay, 0u) << "nothing was drawn before play";
    ASSERT_GE(feed.next, feed.playFrame + kPlayFrames) << "play ended early";
    EXPECT_EQ(built - feed.builtAtPlay, 0u) << "drawing programs were built in the first "
                                            << kPlayFrames << " frames of play";
}

} // namespace

// The first frames of play after a level's load, every frame drawn, with an empty shader cache (as
// on a new machine or after a new driver). Building a drawing program (and the driver's code for
// a kind of draw) takes many times a frame; the level's load does it behind its loading picture,
// so that play starts without a stall, on whichever level it starts.
#include <gtest/gtest.h>

#include "game/objects/levels.h"
#include "platform/ddraw/ddraw_gl.h"
#include "platform/win32/inputlog.h"
#include "shell/gamestate.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/support/empty_shader_cache.h"
#include "tests/support/input_script.h"

#include <string>
#include <vector>

namespace first_play_frames_realframe_test {

namespace {

constexpr int32_t kStartMode = 14;

// What the display layer has built or first met in a draw: drawing programs, and kinds of draw
// whose driver code was not readied ahead.
struct Built {
    uint64_t programs = DDrawGlProgramsBuilt();
    uint64_t kinds = DDrawGlKindsFirstDrawn();
};

// Feeds the recording a frame at a time with drawing on, and notes the programs built when the
// start's pass (the level's load) has ended and play's first pass comes.
struct DrawnStartFeed {
    InputScript script;
    std::vector<std::vector<const ScriptKey*>> byFrame;
    uint32_t next = 0, now = 0;
    bool started = false, playing = false;
    uint32_t playFrame = 0;
    Built atPlay;
    bool drawnFromTheStart = true; // else the one who feeds turns drawing on

    virtual ~DrawnStartFeed() = default;
    // What a test notes of the passes so far, before each frame is fed.
    virtual void Look() {}
    static void Supply(void* self) {
        auto& feed = *static_cast<DrawnStartFeed*>(self);
        feed.Look();
        feed.Feed();
    }
    void Feed() {
        if (next >= script.frames) return;
        if (next == 0 && drawnFromTheStart) DDrawGlSetDrawing(true);
        if (gMV2GameState.current == kStartMode) {
            started = true;
        } else if (started && !playing) {
            playing = true;
            playFrame = next;
            atPlay = Built();
        }
        std::vector<uint8_t> bytes;
        WriteInputScriptFrame(bytes, script, next, byFrame[next].data(), byFrame[next].size(), now);
        if (PlatformAppendInputReplay(bytes.data(), bytes.size())) ++next;
    }
};

constexpr uint32_t kPlayFrames = 60;

// The front end's keys to a new campaign fed to the program a frame at a time (by the feed's
// Supply), through the campaign's load to its first frames of play: what was built by then.
template <class Feed> Built StartTheCampaign(Feed& feed) {
    AddCampaignStartKeys(feed.script);
    feed.script.frames = 420 + kPlayFrames + 10;
    feed.byFrame = InputScriptKeysByFrame(feed.script, feed.script.frames);
    feed.now = feed.script.startMs;
    RealFrameGame game;
    if (!game.StartFed(&DrawnStartFeed::Supply, static_cast<DrawnStartFeed*>(&feed))) {
        ADD_FAILURE() << "the game did not start";
        return {};
    }
    while (feed.playing && feed.next < feed.playFrame + kPlayFrames && game.FedPass()) {
    }
    const Built now;
    game.Stop();
    return now;
}

TEST(FirstPlayFrames, ACampaignStartBuildsNoDrawingProgramInItsFirstFramesOfPlay) {
    EmptyShaderCache cache;
    DrawnStartFeed feed;
    const Built now = StartTheCampaign(feed);
    ASSERT_TRUE(feed.playing) << "the campaign's start was not seen";
    ASSERT_GT(feed.atPlay.programs, 0u) << "nothing was drawn before play";
    ASSERT_GE(feed.next, feed.playFrame + kPlayFrames) << "play ended early";
    EXPECT_EQ(now.programs - feed.atPlay.programs, 0u)
        << "drawing programs were built in the first " << kPlayFrames << " frames of play";
    EXPECT_EQ(now.kinds - feed.atPlay.kinds, 0u)
        << "kinds of draw not readied were drawn in the first " << kPlayFrames << " frames of play";
}

// The start-up picture's three seconds ready the drawing code of play, a share each pass: the
// loads behind the loading picture that comes next (the game's and the title's) build none of
// it, so that the title comes that much sooner after the start. Every frame is drawn, from an
// empty shader cache.
struct StartUpFeed : DrawnStartFeed {
    const Built before;
    bool pictureSeen = false, pictureEnded = false, titleSeen = false;
    Built atPictureEnd = before, atTitle = before; // by the picture's last pass, the title's first

    // What the passes so far have left.
    void Look() override {
        const int32_t sequence = gMV2GameState.sequence;
        if (sequence == 0 && !pictureEnded) {
            pictureSeen = true;
            atPictureEnd = Built();
        } else if (pictureSeen) {
            pictureEnded = true;
        }
        if (pictureEnded && !titleSeen && gMV2GameState.current == 7 && sequence == 8) {
            titleSeen = true;
            atTitle = Built();
        }
    }
};

TEST(FirstPlayFrames, TheStartUpPictureReadiesPlaysDrawingAheadOfTheLoads) {
    EmptyShaderCache cache;
    StartUpFeed feed;
    AddCampaignStartKeys(feed.script);
    feed.script.frames = 430;
    feed.byFrame = InputScriptKeysByFrame(feed.script, feed.script.frames);
    feed.now = feed.script.startMs;
    RealFrameGame game;
    ASSERT_TRUE(game.StartFed(&DrawnStartFeed::Supply, static_cast<DrawnStartFeed*>(&feed)));
    game.Stop();
    ASSERT_TRUE(feed.pictureEnded) << "the start-up picture was not seen to end";
    ASSERT_TRUE(feed.titleSeen) << "the title was not reached";
    EXPECT_GT(feed.atPictureEnd.programs - feed.before.programs, 10u)
        << "the start-up picture readied (almost) nothing";
    EXPECT_EQ(feed.atTitle.programs - feed.atPictureEnd.programs, 0u)
        << "drawing programs were built by the loads between the start-up picture and the title";
}

// A machine too slow to ready anything while the start-up picture stands (drawing starts as the
// picture ends, so that its readying finds no display to ready): the title's load readies the
// front end's kinds of draw and no more, so that the title comes without waiting for play's, and
// the title's frames and the menus that start the campaign then draw no kind not readied; play's
// kinds are left to the campaign's load, behind its loading picture, and its first frames of play
// draw none not readied either.
struct SlowStartFeed : DrawnStartFeed {
    bool titleSeen = false, campaignSeen = false;
    Built beforeTitle, atTitle, beforeCampaign, atCampaign; // around each load

    void Look() override {
        const int32_t mode = gMV2GameState.current;
        if (gMV2GameState.sequence != 0 && !DDrawGlDrawing()) DDrawGlSetDrawing(true);
        if (!titleSeen && mode == 7) {
            titleSeen = true;
            atTitle = Built();
        } else if (!titleSeen) {
            beforeTitle = Built();
        }
        if (titleSeen && !campaignSeen && mode == kStartMode) {
            campaignSeen = true;
            atCampaign = Built();
        } else if (titleSeen && !campaignSeen) {
            beforeCampaign = Built();
        }
    }
};

TEST(FirstPlayFrames, TheTitlesLoadReadiesTheFrontEndAndTheCampaignsLoadReadiesPlay) {
    EmptyShaderCache cache;
    SlowStartFeed feed;
    feed.drawnFromTheStart = false;
    const Built now = StartTheCampaign(feed);
    ASSERT_TRUE(feed.titleSeen && feed.campaignSeen)
        << "the title and the campaign's start were not both seen";
    ASSERT_TRUE(feed.playing && feed.next >= feed.playFrame + kPlayFrames)
        << "play was not reached or ended early";
    EXPECT_GT(feed.atTitle.programs - feed.beforeTitle.programs, 0u)
        << "the title's load readied nothing";
    EXPECT_EQ(feed.beforeCampaign.programs - feed.atTitle.programs, 0u)
        << "drawing programs were built by the title's frames and the menus";
    EXPECT_EQ(feed.beforeCampaign.kinds - feed.atTitle.kinds, 0u)
        << "the title's frames and the menus drew kinds of draw its load had not readied";
    EXPECT_GT(feed.atCampaign.programs - feed.beforeCampaign.programs, 0u)
        << "the campaign's load readied nothing: the title's load readied play's drawing too";
    EXPECT_EQ(now.programs - feed.atPlay.programs, 0u)
        << "drawing programs were built in the first " << kPlayFrames << " frames of play";
    EXPECT_EQ(now.kinds - feed.atPlay.kinds, 0u)
        << "kinds of draw not readied were drawn in the first " << kPlayFrames << " frames of play";
}

// The rows of levels 4 and 9 started as the chapter screens start them, from play on level 0
// (drawn from there on, so that each is the first level the display readies): nothing is built
// once the level's load has ended, through the row's opening and the first frames of play.
TEST(FirstPlayFrames, TheDeepLevelsBuildNoDrawingProgramAfterTheirLoad) {
    EmptyShaderCache cache;
    RealFrameGame game;
    ASSERT_TRUE(game.Start());
    DDrawGlSetDrawing(true);
    for (const auto& [row, level] : {std::pair{26, 4u}, std::pair{32, 9u}}) {
        SCOPED_TRACE("row " + std::to_string(row));
        ASSERT_TRUE(game.StartMission(row));
        ASSERT_EQ(MV2GetCurrentLevelId() >> 24, level);
        const Built loaded;
        ASSERT_GT(loaded.programs, 0u) << "the load readied nothing";
        game.Frames(int32_t(kPlayFrames) * 5);
        const Built now;
        EXPECT_EQ(now.programs - loaded.programs, 0u)
            << "drawing programs were built after level " << level << "'s load";
        EXPECT_EQ(now.kinds - loaded.kinds, 0u)
            << "kinds of draw not readied were drawn after level " << level << "'s load";
    }
}

} // namespace

} // namespace first_play_frames_realframe_test

#include "tests/game/frontend/hud_fixture.h"

#include "engine/world/random.h"
#include "game/effects/primitives.h"
#include "game/frontend/hudmessages.h"
#include "game/objects/camera.h"
#include "game/missions/missionflow.h"
#include "platform/winmm/winmm.h"
#include "tests/support/data_folder.h"
#include "tools/writers/sound_writer.h"

#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<int32_t, intptr_t>>* g_events = nullptr;

class HudMessagesTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        for (uint32_t id = 1; id <= 20; ++id) AddText(id, u"ab");
        AddText(30, u"spoken", 3, "nothing");  // speech whose sample does not exist
        AddText(31, u"spoken", 3, "tone");     // a one-second sample
        AddText(32, u"x", 24);                 // a speaker beyond the face table
        Install();
        g_events = &events;
        savedNotify = gMV2HudMessageNotify;
        gMV2HudMessageNotify = [](int32_t event, intptr_t p) { g_events->push_back({event, p}); };
        PlatformUseManualClock(true, 50000);
        // The talking face's next change is set from the game time at the reset: start both
        // from a known frame clock, not the one an earlier test left.
        gMV2FrameTimer.frameClock = 0;
        MV2ResetHudMessages();
        MV2ResetFrameClocks();
    }
    void TearDown() override {
        PlatformUseManualClock(false);
        gMV2HudMessageNotify = savedNotify;
        g_events = nullptr;
        MV2ResetHudMessages();
        HudTest::TearDown();
    }

    // One pass of the game's loop in play, `ms` after the last: the frame timer steps, then the
    // messages update.
    static void Frame(uint32_t ms = 0) {
        PlatformAdvanceClock(ms);
        MV2UpdateFrameTimer(0);
        MV2UpdateHudMessages();
    }

    // Updates until the message at the read index has been shown for its time.
    void ShowCurrent() {
        Frame(); // queued -> showing
        Frame(); // starts
        // One frame of a second in the subtitle box reveals the whole text.
        gMV2FrameTimer.milliseconds = 1000;
        const MV2HudTextBox box = {70, 390, 500, 60, 2, 0x40000000u};
        MV2DrawHudMessageText(&box);
        MV2DrawHudMessageText(&box);
        gMV2FrameTimer.milliseconds = 0;
        Frame(gMV2HudMessages.slots[gMV2HudMessages.read].displayTime); // times out
    }

    std::vector<std::pair<int32_t, intptr_t>> events;
    void (*savedNotify)(int32_t, intptr_t) = nullptr;
};

TEST_F(HudMessagesTest, SixteenAddsWithoutUpdateFillTheRing) {
    testing::internal::CaptureStderr();
    for (uint32_t id = 1; id <= 15; ++id) EXPECT_EQ(MV2AddHudMessage(id), 5500u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    EXPECT_EQ(MV2AddHudMessage(16), 5500u); // queued, but the ring is full
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Too many messages\n");
    EXPECT_EQ(gMV2HudMessages.write, 0); // on the oldest queued message
    EXPECT_EQ(gMV2HudMessages.slots[15].text.id, 16u);
    testing::internal::CaptureStderr();
    MV2AddHudMessage(17);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(gMV2HudMessages.slots[0].text.id, 17u);
    EXPECT_TRUE(events.empty());
}

TEST_F(HudMessagesTest, WrapOntoAShowingMessageCutsItAndTellsTheScriptsOnce) {
    MV2AddHudMessage(1);
    Frame();
    Frame();
    ASSERT_EQ(gMV2HudMessages.slots[0].state, kMV2MessageShowing);
    for (uint32_t id = 2; id <= 15; ++id) MV2AddHudMessage(id);
    testing::internal::CaptureStderr();
    MV2AddHudMessage(16);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Almost too many messages\n");
    const std::vector<std::pair<int32_t, intptr_t>> cut = {{19, 1}};
    EXPECT_EQ(events, cut);
    EXPECT_EQ(gMV2HudMessages.read, 1); // the next queued message shows
    EXPECT_EQ(gMV2HudMessages.slots[0].state, kMV2MessageFree);
    ShowCurrent();
    const std::vector<std::pair<int32_t, intptr_t>> both = {{19, 1}, {19, 2}};
    EXPECT_EQ(events, both);
}

// A script that queues its next message when one ends, while the ring is full enough to wrap
// onto the ending message: every message is shown and ended once, in order.
TEST_F(HudMessagesTest, AMessageQueuedFromTheEndNoticeWhileTheRingWrapsIsKept) {
    gMV2HudMessageNotify = [](int32_t event, intptr_t p) {
        g_events->push_back({event, p});
        if (event == 19 && p == 1) MV2AddHudMessage(16);
    };
    for (uint32_t id = 1; id <= 15; ++id) MV2AddHudMessage(id);
    testing::internal::CaptureStderr();
    for (int32_t i = 0; i < 16 && !MV2HudMessagesFinished(); ++i) ShowCurrent();
    testing::internal::GetCapturedStderr();
    std::vector<std::pair<int32_t, intptr_t>> all;
    for (intptr_t id = 1; id <= 16; ++id) all.push_back({19, id});
    EXPECT_EQ(events, all);
    EXPECT_EQ(MV2HudMessagesFinished(), 1u);
}

TEST_F(HudMessagesTest, FinishedFlagAndEventNineteen) {
    EXPECT_EQ(MV2HudMessagesFinished(), 1u);
    MV2AddHudMessage(4);
    EXPECT_EQ(MV2HudMessagesFinished(), 0u);
    Frame();
    Frame();
    Frame(5499);
    EXPECT_EQ(MV2HudMessagesFinished(), 0u);
    EXPECT_TRUE(events.empty());
    Frame(1);
    Frame();
    EXPECT_EQ(MV2HudMessagesFinished(), 1u);
    const std::vector<std::pair<int32_t, intptr_t>> once = {{19, 4}};
    EXPECT_EQ(events, once);
}

// While the message box is not on screen (a cut-scene's bars over play, a cut-scene's or the
// console's game mode), a message waits unbegun, and a begun one's time stands still: it ends only
// after its whole time on screen. The map shows the box.
TEST_F(HudMessagesTest, AMessageTimeRunsOnlyWhileItsBoxIsOnScreen) {
    const struct {
        const char* what;
        int8_t mode;
        uint32_t bars;
        int32_t camera;
        bool hidden;
    } cases[] = {{"a cut-scene's bars", 0, 1, 0, true}, {"a cut-scene's camera", 0, 0, 5, true},
                 {"a cut-scene", 7, 0, 0, true}, {"the console", 9, 0, 0, true},
                 {"the map", 1, 0, 0, false}};
    const int8_t mode = gMV2GameState.current;
    const int32_t camera = gMV2GameCamera.mode;
    const std::vector<std::pair<int32_t, intptr_t>> ended = {{19, 4}};
    const auto show = [](bool on, const auto& c) {
        gMV2GameState.current = on ? 0 : c.mode;
        gMV2Letterbox.mode = on ? 0 : c.bars;
        gMV2GameCamera.mode = on ? 0 : c.camera;
    };
    for (const auto& c : cases) {
        events.clear();
        MV2ResetHudMessages();
        show(false, c);
        MV2AddHudMessage(4);
        Frame();
        Frame(60000);
        if (!c.hidden) {
            Frame(5500);
            EXPECT_EQ(events, ended) << c.what;
            continue;
        }
        EXPECT_EQ(gMV2HudMessages.slots[gMV2HudMessages.read].start, 0u) << c.what << ": begun unseen";
        // On screen for half its time, out of sight for a minute, then on screen again.
        show(true, c);
        Frame(100);
        Frame(2750);
        show(false, c);
        Frame(60000);
        show(true, c);
        Frame(2700);
        EXPECT_TRUE(events.empty()) << c.what << ": ended before its time on screen";
        Frame(100);
        EXPECT_EQ(events, ended) << c.what;
    }
    gMV2GameState.current = mode;
    gMV2GameCamera.mode = camera;
}

// While a menu is open (Escape, a lost focus) or the game is paused, the game's loop goes on
// without the messages' update: a line on screen before keeps the rest of its time after, and
// the next one comes for its whole time.
TEST_F(HudMessagesTest, ALineKeepsItsTimeThroughPassesThatLeaveTheMessagesAlone) {
    const uint32_t passes[] = {33, 600}; // 20 s of menu frames, or a few slow ones
    for (const uint32_t ms : passes) {
        events.clear();
        MV2ResetHudMessages();
        MV2AddHudMessage(4);
        MV2AddHudMessage(5);
        Frame();
        Frame();
        Frame(2000);
        for (uint32_t t = 0; t < 20000; t += ms) {
            PlatformAdvanceClock(ms);
            MV2UpdateFrameTimer(0);
        }
        Frame(33);
        EXPECT_TRUE(events.empty()) << ms << " ms passes: the line ran out while the game stood still";
        Frame(3400); // 5433 ms shown
        EXPECT_TRUE(events.empty()) << ms << " ms passes";
        Frame(100);
        EXPECT_EQ(events, (std::vector<std::pair<int32_t, intptr_t>>{{19, 4}})) << ms << " ms passes";
        Frame();
        Frame();
        Frame(5499);
        EXPECT_EQ(events.size(), 1u) << ms << " ms passes: the next line was cut short";
        Frame(1);
        EXPECT_EQ(events, (std::vector<std::pair<int32_t, intptr_t>>{{19, 4}, {19, 5}})) << ms << " ms passes";
    }
}

// A line added first shows next: after only the lines queued since the last update (said with
// it), ahead of those waiting from before; a copy of it that waited goes. The line it cuts is
// shown again after it when it has not shown long enough to be read through ("ab": 1670 ms),
// and ends there (told at once) when it has. Added first while it shows, it goes on as it was.
TEST_F(HudMessagesTest, ALineAddedFirstShowsNextAheadOfTheLinesWaiting) {
    using Ended = std::vector<std::pair<int32_t, intptr_t>>;
    const struct {
        const char* what;
        uint32_t shownMs;  // of line 1, before line 6 is added first
        uint32_t first;    // the line added first
        Ended atOnce;      // ended as it is added
        Ended then;        // ended after, in their order
    } cases[] = {
        {"cut early", 100, 6, {}, {{19, 4}, {19, 6}, {19, 1}, {19, 2}, {19, 3}}},
        {"cut once read", 2000, 6, {{19, 1}}, {{19, 4}, {19, 6}, {19, 2}, {19, 3}}},
        {"showing already", 100, 1, {}, {{19, 1}, {19, 2}, {19, 6}, {19, 3}, {19, 4}}},
    };
    for (const auto& c : cases) {
        events.clear();
        MV2ResetHudMessages();
        MV2AddHudMessage(1);
        Frame();
        Frame();
        MV2AddHudMessage(2);
        MV2AddHudMessage(6);
        MV2AddHudMessage(3);
        Frame(c.shownMs);
        MV2AddHudMessage(4); // said in the same pass as the line added first
        const uint32_t start = gMV2HudMessages.slots[gMV2HudMessages.read].start;
        EXPECT_EQ(MV2AddHudMessageFirst(c.first), 5500u) << c.what;
        EXPECT_EQ(events, c.atOnce) << c.what;
        if (c.first == 1) EXPECT_EQ(gMV2HudMessages.slots[gMV2HudMessages.read].start, start) << c.what;
        events.clear();
        for (int32_t i = 0; i < 8 && !MV2HudMessagesFinished(); ++i) ShowCurrent();
        EXPECT_EQ(events, c.then) << c.what;
    }
}

// A ring full of waiting lines keeps the line added first, and as many of the others as it holds.
TEST_F(HudMessagesTest, ALineAddedFirstToAFullRingShowsNext) {
    for (uint32_t id = 1; id <= 15; ++id) MV2AddHudMessage(id);
    Frame();
    testing::internal::CaptureStderr();
    MV2AddHudMessageFirst(20);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Too many messages\n");
    for (int32_t i = 0; i < 20 && !MV2HudMessagesFinished(); ++i) ShowCurrent();
    ASSERT_EQ(events.size(), 15u);
    EXPECT_EQ(events.front(), (std::pair<int32_t, intptr_t>{19, 20}));
    EXPECT_EQ(events.back(), (std::pair<int32_t, intptr_t>{19, 14}));
    // The ring takes lines again.
    events.clear();
    MV2AddHudMessage(16);
    ShowCurrent();
    EXPECT_EQ(events, (std::vector<std::pair<int32_t, intptr_t>>{{19, 16}}));
}

// A line taken off: showing, it ends there (told to the scripts, kept in the history); waiting,
// it is never shown. The other lines keep their order; a line not on the HUD changes nothing.
TEST_F(HudMessagesTest, ALineTakenOffLeavesTheHud) {
    MV2AddHudMessage(1);
    Frame();
    Frame();
    MV2AddHudMessage(2);
    MV2AddHudMessage(1);
    MV2AddHudMessage(3);
    MV2TakeHudMessageOff(9);
    EXPECT_TRUE(events.empty());
    MV2TakeHudMessageOff(1);
    EXPECT_EQ(events, (std::vector<std::pair<int32_t, intptr_t>>{{19, 1}}));
    const int32_t shown = (gMV2HudMessages.read + kMV2HudMessageSlots - 1) % kMV2HudMessageSlots;
    EXPECT_EQ(gMV2HudMessages.slots[shown].state, kMV2MessageFinished);
    EXPECT_EQ(gMV2HudMessages.slots[shown].text.id, 1u);
    events.clear();
    for (int32_t i = 0; i < 8 && !MV2HudMessagesFinished(); ++i) ShowCurrent();
    EXPECT_EQ(events, (std::vector<std::pair<int32_t, intptr_t>>{{19, 2}, {19, 3}}));
    MV2TakeHudMessageOff(3);
    EXPECT_EQ(events.size(), 2u) << "a finished line is history";
}

TEST_F(HudMessagesTest, SameIdAfterItFinishedReusesItsSlot) {
    MV2AddHudMessage(5);
    ShowCurrent();
    EXPECT_EQ(gMV2HudMessages.read, 1);
    MV2AddHudMessage(5);
    EXPECT_EQ(gMV2HudMessages.read, 0);
    EXPECT_EQ(gMV2HudMessages.write, 1);
    EXPECT_EQ(gMV2HudMessages.slots[0].state, kMV2MessageQueued);
    EXPECT_EQ(gMV2HudMessages.slots[1].state, kMV2MessageFree);
    // Another id takes a slot of its own.
    MV2AddHudMessage(6);
    EXPECT_EQ(gMV2HudMessages.write, 2);
}

TEST_F(HudMessagesTest, DisplayTimeFollowsTheSpeechSample) {
    DataFolder folder;
    WavTone tone;
    tone.frames = 22050;
    folder.Write("Sound/tone.wav", WavToneBytes(tone));
    const struct {
        uint32_t id, ms;
    } cases[] = {{1, 5500}, {30, 5500}, {31, 2500}, {999, 5500}};
    for (const auto& c : cases) EXPECT_EQ(MV2AddHudMessage(c.id), c.ms) << c.id;
}

// A message too long to read in the usual time stays until it can be read (1500 ms, then 85 ms
// a character: its reveal and its reading), however short its speech; the next one waits.
TEST_F(HudMessagesTest, ALongMessageStaysUntilItCanBeRead) {
    DataFolder folder;
    WavTone tone;
    tone.frames = 22050;
    folder.Write("Sound/tone.wav", WavToneBytes(tone));
    const std::u16string longText(100, u'w');
    AddText(40, longText);
    AddText(41, longText, 3, "tone");
    AddText(42, std::u16string(47, u'w')); // still within the usual time
    Install();
    const struct {
        uint32_t id, ms;
    } cases[] = {{40, 10000}, {41, 10000}, {42, 5500}};
    for (const auto& c : cases) EXPECT_EQ(MV2AddHudMessage(c.id), c.ms) << c.id;
    MV2ResetHudMessages();
    MV2AddHudMessage(40);
    MV2AddHudMessage(1);
    Frame();
    Frame();
    Frame(9999);
    EXPECT_TRUE(events.empty()) << "the long message ended before it could be read";
    EXPECT_EQ(gMV2HudMessages.slots[gMV2HudMessages.read].text.id, 40u);
    Frame(1);
    const std::vector<std::pair<int32_t, intptr_t>> ended = {{19, 40}};
    EXPECT_EQ(events, ended);
    EXPECT_EQ(gMV2HudMessages.slots[gMV2HudMessages.read].text.id, 1u);
}

// On a slow machine the frame step lags the clock the message's time runs on: the text is still
// revealed as fast as that clock goes, so its last words show before its time is up.
TEST_F(HudMessagesTest, TheRevealKeepsPaceWithTheMessagesClock) {
    AddText(40, std::u16string(100, u'w'));
    Install();
    MV2AddHudMessage(40);
    Frame();
    Frame();
    const MV2HudTextBox box = {70, 390, 500, 60, 2, 0x40000000u};
    gMV2FrameTimer.milliseconds = 10; // the frame step of a stalled frame rate
    for (int32_t second = 1; second <= 3; ++second) {
        Frame(1000);
        MV2DrawHudMessageText(&box);
        const int32_t shown = gMV2HudMessages.slots[gMV2HudMessages.read].text.revealCount;
        EXPECT_TRUE(shown == -1 || shown >= 40 * second) << "after " << second << " s: " << shown << " characters";
    }
    gMV2FrameTimer.milliseconds = 0;
}

// The HUD measures the rows the line on show takes (to keep its other elements clear of it):
// frame by frame, the line's glyphs are drawn in the same places and shades, its reveal and the
// fading front of newly revealed characters alike, whether the line was measured before each
// draw or not.
TEST_F(HudMessagesTest, MeasuringTheLineChangesNothingDrawn) {
    AddText(42, std::u16string(60, u'w'));
    Install();
    const MV2HudTextBox box = {70, 390, 500, 60, 2, 0x40000000u};
    const auto reveal = [&](bool measured) {
        MV2ResetHudMessages();
        MV2AddHudMessage(42);
        Frame();
        Frame();
        std::vector<std::vector<uint32_t>> frames; // x, y and colour of each glyph vertex
        gMV2FrameTimer.milliseconds = 40;
        for (int32_t frame = 0; frame < 20; ++frame) {
            Frame(40);
            if (measured) {
                int32_t top = 0, bottom = 0;
                EXPECT_TRUE(MV2HudMessageRows(&box, &top, &bottom));
                EXPECT_TRUE(MV2HudMessageRows(&box, &top, &bottom));
            }
            Calls().clear();
            MV2DrawHudMessageText(&box);
            std::vector<uint32_t>& drawn = frames.emplace_back();
            for (const Sink2DCall& c : Calls())
                if (c.raster == intptr_t(&glyphRaster))
                    for (const TvIm2DVertex& v : c.vertices)
                        drawn.insert(drawn.end(), {uint32_t(v.x), uint32_t(v.y), v.colour});
        }
        gMV2FrameTimer.milliseconds = 0;
        return frames;
    };
    const auto plain = reveal(false);
    ASSERT_FALSE(plain.back().empty()) << "the line was drawn";
    EXPECT_NE(plain.front(), plain.back()) << "the line was revealed as the frames passed";
    const auto measured = reveal(true);
    for (size_t frame = 0; frame < plain.size(); ++frame)
        EXPECT_EQ(measured[frame], plain[frame]) << "frame " << frame;
}

// What the mission layer's watcher hears of the text box: a message is told drawn once, when a
// frame draws it with every character revealed, not while it is queued, being revealed or drawn
// again; a message without text is never told drawn.
std::vector<intptr_t>* g_drawn = nullptr;

TEST_F(HudMessagesTest, AMessageIsToldDrawnOnceWhenDrawnWhole) {
    AddText(41, std::u16string(40, u'w'));
    Install();
    std::vector<intptr_t> drawn;
    g_drawn = &drawn;
    void (*const saved)(int32_t, intptr_t) = gMV2MissionOutcomeHook;
    gMV2MissionOutcomeHook = [](int32_t outcome, intptr_t value) {
        if (outcome == kMV2OutcomeMessageDrawn) g_drawn->push_back(value);
    };
    const MV2HudTextBox box = {70, 390, 500, 60, 2, 0x40000000u};
    MV2AddHudMessage(999); // an id without text
    MV2AddHudMessage(41);
    MV2DrawHudMessageText(&box); // queued: nothing is drawn
    for (int32_t message = 0; message < 2; ++message) {
        Frame();
        Frame();
        for (int32_t frame = 0; frame < 4; ++frame) {
            Frame(250); // ten characters a frame
            MV2DrawHudMessageText(&box);
            if (frame < 3) {
                EXPECT_TRUE(drawn.empty()) << "told drawn while being revealed";
            }
        }
        MV2DrawHudMessageText(&box);
        Frame(gMV2HudMessages.slots[gMV2HudMessages.read].displayTime);
    }
    gMV2MissionOutcomeHook = saved;
    g_drawn = nullptr;
    EXPECT_EQ(drawn, std::vector<intptr_t>{41});
}

TEST_F(HudMessagesTest, TalkingFaceAnimatesWithTheSeededGenerator) {
    gMV2FrameTimer.frameClock = 1000;
    MV2AddHudMessage(31);
    Frame();
    Frame();
    ASSERT_EQ(gMV2TalkingFace.row, 3);
    TvRandomSeed(7);
    const int32_t r1 = TvRandom(), r2 = TvRandom();
    TvRandomSeed(7);
    gMV2FrameTimer.frameClock = 1001;
    Calls().clear();
    MV2DrawTalkingFace(3, 413, 255);
    const int32_t frame = (1 + r1 % 3) % 4;
    EXPECT_EQ(gMV2TalkingFace.frame, frame);
    EXPECT_EQ(gMV2TalkingFace.nextChange, 1001u + 120u + uint32_t(r2 & 127));
    ASSERT_EQ(Sprites(), 1u);
    // Row 3's sprites are 221-224: the drawn cell is that of sprite 221 + frame.
    const MV2SpriteCell cell = MV2GetSpriteCell(221 + frame);
    EXPECT_NEAR(Calls().back().vertices[0].u * 256.0f, float(cell.left), 0.6f);
    EXPECT_EQ(Calls().back().vertices[0].colour, 0xFF61BDFFu);
    // No change before the next change time.
    gMV2FrameTimer.frameClock = 1050;
    MV2DrawTalkingFace(3, 413, 255);
    EXPECT_EQ(gMV2TalkingFace.frame, frame);

    // A speaker number past the table shows no face.
    MV2ResetHudMessages();
    MV2AddHudMessage(32);
    Frame();
    Frame();
    EXPECT_EQ(gMV2TalkingFace.row, -1);
}

TEST_F(HudMessagesTest, HistoryListsTheShownMessagesWithAFooter) {
    for (uint32_t id : {1u, 2u, 3u}) {
        MV2AddHudMessage(id);
        ShowCurrent();
    }
    MV2AddHudMessage(4); // queued, not shown yet: not in the history
    Calls().clear();
    MV2DrawHudMessageHistory();
    EXPECT_EQ(Glyphs(), 6u); // three texts of two glyphs
    ASSERT_FALSE(Calls().empty());
    EXPECT_EQ(Calls().back().vertices[0].colour, 0xC061BDFFu); // the footer's bar
}

TEST_F(HudMessagesTest, SubtitlesSettingHoldsTwoFlags) {
    const struct {
        int32_t value, shown, briefing;
    } cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 1, 1}, {1, 1, 0}};
    for (const auto& c : cases) {
        MV2SetSubtitles(c.value);
        EXPECT_EQ(MV2SubtitlesShown(), c.shown);
        EXPECT_EQ(MV2BriefingSubtitles(), c.briefing);
        EXPECT_EQ(MV2GetSubtitles(), c.value);
    }
    // The box draws only while subtitles are shown.
    MV2AddHudMessage(1);
    Frame();
    const MV2HudTextBox box = {70, 390, 500, 60, 2, 0x40000000u};
    MV2SetSubtitles(0);
    Calls().clear();
    MV2DrawHudMessageText(&box);
    EXPECT_TRUE(Calls().empty());
    MV2SetSubtitles(1);
    MV2DrawHudMessageText(&box);
    EXPECT_FALSE(Calls().empty());
}

} // namespace

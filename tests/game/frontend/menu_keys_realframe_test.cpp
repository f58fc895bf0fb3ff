// Menu keys on a slow machine, in the program's own passes: the main loop played a pass at a time
// on a recording fed as it goes (as the program records a person at the keyboard), where a pass
// that takes 300 ms (a loaded machine's) holds a whole key press: the key went down and up again
// before the next pass read the queue. Each such press must still reach the menu: through the
// game menu to the quit box and its Yes, then from the title through the main menu to a chapter's
// list, every press checked by the screen it leads to before the next.
#include <gtest/gtest.h>

#include "game/frontend/menus.h"
#include "platform/win32/inputlog.h"
#include "shell/gamemain.h"
#include "shell/gamestate.h"
#include "shell/window.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/support/input_script.h"

#include <functional>
#include <string>
#include <vector>

namespace menu_keys_realframe_test {

namespace {

constexpr uint32_t kSlowPassMs = 300;
// Passes the person waits, once a screen is up, before the next press (as a person reads it).
constexpr uint32_t kSettle = 10;
// Passes a press has to show its screen.
constexpr uint32_t kAnswer = 60;

struct Key {
    uint8_t scan;
    uint32_t vk;
    bool extended;
};
constexpr Key kReturn{0x1C, 0x0D, false}, kEscape{0x01, 0x1B, false}, kDown{0x50, 0x28, true};

// The menu taking keys now, or null.
const MV2MenuInstance* Taking() {
    const MV2MenuInstance* m = MV2MenuGetCurrentInstance();
    return m && m->state == kMV2MenuActive ? m : nullptr;
}

// Menu `menu` takes keys, with item `focused` lit (any with -1).
bool Shows(int32_t menu, int32_t focused = -1) {
    const MV2MenuInstance* m = Taking();
    return m && m->menu == menu && (focused < 0 || m->focused == focused);
}

struct Step {
    std::string what;
    Key key;
    std::function<bool()> ready; // the screen the press is made on
    std::function<bool()> done;  // the screen it leads to
};

// Feeds the campaign's start keys, then waits for each step's screen, presses its key within one
// slow pass and waits for the screen it leads to.
struct SlowKeyFeed {
    InputScript start;
    std::vector<Step> steps;
    uint32_t next = 0, now = 0;
    size_t step = 0;
    bool pressed = false;
    uint32_t since = 0; // passes since the screen came up, or since the press
    std::string failure;

    static void Supply(void* self) { static_cast<SlowKeyFeed*>(self)->Feed(); }

    void Frame(const std::vector<ScriptKey>& keys, uint32_t ms) {
        InputScript frame;
        frame.frameMs = ms;
        std::vector<const ScriptKey*> refs;
        for (const ScriptKey& k : keys) refs.push_back(&k);
        std::vector<uint8_t> bytes;
        WriteInputScriptFrame(bytes, frame, next, refs.data(), refs.size(), now);
        if (PlatformAppendInputReplay(bytes.data(), bytes.size())) ++next;
    }

    void Feed() {
        if (next < start.frames) {
            std::vector<ScriptKey> keys;
            for (const ScriptKey& k : start.keys)
                if (k.frame == next) keys.push_back(k);
            Frame(keys, start.frameMs);
            return;
        }
        if (step >= steps.size() || !failure.empty()) return Frame({}, RealFrameGame::kFrameMs);
        Step& s = steps[step];
        ++since;
        if (pressed) {
            if (s.done()) {
                ++step, pressed = false, since = 0;
            } else if (since > kAnswer) {
                failure = s.what + ": the press was not taken";
            }
            return Frame({}, RealFrameGame::kFrameMs);
        }
        if (!s.ready()) {
            // A screen the game went past by itself (the title straight to its menu): no press.
            if (s.done()) ++step;
            since = 0;
            return Frame({}, RealFrameGame::kFrameMs);
        }
        if (since < kSettle) return Frame({}, RealFrameGame::kFrameMs);
        // The whole press within one pass of 300 ms: down, then up, before the next pass.
        const ScriptKey down{next, s.key.scan, s.key.extended, true, s.key.vk};
        ScriptKey up = down;
        up.down = false;
        Frame({down, up}, kSlowPassMs);
        pressed = true, since = 0;
    }
};

TEST(MenuKeys, APressWithinOneSlowPassIsTakenByEveryMenu) {
    SlowKeyFeed feed;
    AddCampaignStartKeys(feed.start);
    feed.start.frames = 400;
    feed.now = feed.start.startMs;
    const auto console = [] { return RealFrameInMode(9) && !MV2MenuGetCurrentInstance(); };
    const auto title = [] { return gMV2MainLoop.frontEnd && !Taking() && gMV2GameState.current == 8; };
    feed.steps = {
        {"Escape at the console", kEscape, console, [] { return Shows(4, 2); }},
        {"Down in the game menu", kDown, [] { return Shows(4, 2); }, [] { return Shows(4, 3); }},
        {"Down again", kDown, [] { return Shows(4, 3); }, [] { return Shows(4, 4); }},
        {"Return on Quit", kReturn, [] { return Shows(4, 4); }, [] { return Shows(1, 2); }},
        {"Down in the quit box", kDown, [] { return Shows(1, 2); }, [] { return Shows(1, 3); }},
        {"Return on Yes", kReturn, [] { return Shows(1, 3); }, [title] { return title() || Shows(0); }},
        {"Return at the title", kReturn, title, [] { return Shows(0, 2); }},
        {"Return on Play", kReturn, [] { return Shows(0, 2); }, [] { return Shows(17, 2); }},
        {"Down to the missions", kDown, [] { return Shows(17, 2); }, [] { return Shows(17, 3); }},
        {"Return on the missions", kReturn, [] { return Shows(17, 3); }, [] { return Shows(10, 2); }},
        {"Down to chapter 2", kDown, [] { return Shows(10, 2); }, [] { return Shows(10, 3); }},
        {"Return on chapter 2", kReturn, [] { return Shows(10, 3); }, [] { return Shows(12); }},
    };

    RealFrameGame game;
    ASSERT_TRUE(game.StartFed(&SlowKeyFeed::Supply, &feed));
    // The opening runs into the console; every step then has its screen and its answer.
    const uint32_t limit = 3000 + uint32_t(feed.steps.size()) * (kAnswer + 200);
    while (feed.step < feed.steps.size() && feed.failure.empty() && feed.next < limit && game.FedPass()) {
    }
    const std::string at = feed.step < feed.steps.size() ? feed.steps[feed.step].what : "";
    EXPECT_EQ(feed.failure, "");
    EXPECT_EQ(feed.step, feed.steps.size()) << "stopped at \"" << at << "\" after " << feed.next << " passes";
    EXPECT_FALSE(gMV2Window.quitSeen);
    game.Stop();
}

} // namespace

} // namespace menu_keys_realframe_test

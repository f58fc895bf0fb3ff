// The credits from the main menu, in real frames at 1024 x 768: the program's main loop played on a
// recording fed frame by frame, the title's Return, Down to the main menu's Credits and Return. The
// credits run in their own loop on the same recording; once the credit pages have scrolled up to
// the first names a drawn frame is shot (kept as screenshots/credits-1024x768.ppm under the test's
// working folder) and its lower half, where the pages scroll, is read back, as is the first picture
// above them. A key skips them (Space; Escape and Return in further runs), the main menu comes
// back and answers: Down to Quit, Return, Down to Yes and Return close the program.
#include <gtest/gtest.h>

#include "game/frontend/credits.h"
#include "game/frontend/menus.h"
#include "platform/ddraw/ddraw_gl.h"
#include "platform/win32/inputlog.h"
#include "shell/gamemain.h"
#include "shell/window.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/ocr_words.h"
#include "tests/support/camera_shot.h"
#include "tests/support/input_script.h"

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace credits_realframe_test {

namespace {

constexpr uint8_t kScanReturn = 0x1C, kScanDown = 0x50, kScanSpace = 0x39, kScanEscape = 0x01;
constexpr uint32_t kVkReturn = 0x0D, kVkDown = 0x28, kVkSpace = 0x20, kVkEscape = 0x1B;
// The main menu's items: Play is 2, Credits 6, Quit 7.
constexpr int32_t kCreditsItem = 6, kQuitItem = 7;
// The scroll at which the shot is taken: the pages' lines "Game design", "Ilse Dravenko" and
// "Tomas Ferrand" in the lower half of the view.
constexpr float kShotScroll = 3.5f;

// Feeds the recording a frame at a time, adding keys as the game shows what it waits for.
struct CreditsFeed {
    InputScript script;
    std::deque<ScriptKey> keys; // stable addresses for the frames' key lists
    uint32_t next = 0, now = 0;
    int32_t focusedBefore = -1; // the main menu's focus as Return chose
    int32_t creditsPasses = 0;  // the credits' passes seen
    Screenshot picture;         // the first picture above the pages, faded in whole
    Screenshot shot;            // the pages with the first names
    uint32_t skippedAt = 0;     // the frame the skip key went down
    uint32_t menuAgainAt = 0;   // the frame the main menu was back after the credits
    int32_t downs = 0;          // Down presses on it
    bool returned = false;      // Return pressed on its Quit
    int32_t quitMenuSeen = 0;
    uint8_t skipScan = kScanSpace; // the key that skips the credits
    uint32_t skipVk = kVkSpace;

    void Press(uint32_t frame, uint8_t scan, uint32_t vk, bool extended = false) {
        keys.push_back({frame, scan, extended, true, vk});
        keys.push_back({frame + 3, scan, extended, false, vk});
    }

    static void Supply(void* self) { static_cast<CreditsFeed*>(self)->Feed(); }
    void Feed() {
        if (next >= script.frames) {
            gMV2MainLoop.quit = 1; // the recording's end: the person closes the program
            return;
        }
        MV2MenuInstance* menu = MV2MenuGetCurrentInstance();
        if (next == 200) Press(next, kScanReturn, kVkReturn); // the title gives the main menu
        // Down from Play to Credits, then Return on it.
        if (next == 240 || next == 250 || next == 260 || next == 270) Press(next, kScanDown, kVkDown, true);
        if (next == 290) {
            focusedBefore = menu ? menu->focused : -1;
            Press(next, kScanReturn, kVkReturn);
        }
        // In the credits' loop (it counts its passes): drawn from a few passes before the shot.
        const MV2CreditsRun& run = gMV2CreditsRun;
        if (next > 290 && !skippedAt && run.passes > 0) {
            creditsPasses = run.passes;
            const bool firstPicture = !picture.width && run.picture == 0;
            DDrawGlSetDrawing((firstPicture && run.grey >= 200.0f) || run.scroll >= kShotScroll - 0.05f);
            if (firstPicture && run.grey >= 255.0f) CameraShot(&picture);
            if (run.scroll >= kShotScroll) {
                CameraShot(&shot);
                DDrawGlSetDrawing(false);
                skippedAt = next;
                Press(next, skipScan, skipVk);
            }
        }
        // The main menu back: Down until Quit shows focused, then Return; in the quit menu, Down
        // to Yes and Return.
        if (skippedAt && !menuAgainAt && next > skippedAt + 5 && menu && menu->menu == 0) menuAgainAt = next;
        if (menuAgainAt && !quitMenuSeen && menu && menu->menu == 0 && next >= menuAgainAt + 10 &&
            (next - menuAgainAt) % 10 == 0 && !returned) {
            if (menu->focused == kQuitItem) {
                returned = true;
                Press(next, kScanReturn, kVkReturn);
            } else if (downs++ < 8) {
                Press(next, kScanDown, kVkDown, true);
            }
        }
        if (menuAgainAt && !quitMenuSeen && menu && menu->menu == 1) {
            quitMenuSeen = int32_t(next);
            Press(next + 10, kScanDown, kVkDown, true);
            Press(next + 30, kScanReturn, kVkReturn);
        }
        std::vector<const ScriptKey*> due;
        for (const ScriptKey& k : keys)
            if (k.frame == next) due.push_back(&k);
        std::vector<uint8_t> bytes;
        WriteInputScriptFrame(bytes, script, next, due.data(), due.size(), now);
        if (PlatformAppendInputReplay(bytes.data(), bytes.size())) ++next;
    }
};

TEST(CreditsRealFrames, CreditsFromTheMainMenuReadSkipAndTheMenusAnswer) {
    const std::filesystem::path kept = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(kept);
    KeepDisplayChoice keep;
    // Space, the credits' skip key, Escape, the key a person tries first, and Return, their
    // confirm key, which skips them too: the main menu that comes back must not take that Return
    // (it started a game) or that Escape (it leaves a menu) as a press of its own.
    const struct {
        const char* key;
        uint8_t scan;
        uint32_t vk;
    } skips[] = {{"space", kScanSpace, kVkSpace},
                 {"escape", kScanEscape, kVkEscape},
                 {"return", kScanReturn, kVkReturn}};
    for (const auto& skip : skips) {
        SCOPED_TRACE(skip.key);
        CreditsFeed feed;
        feed.skipScan = skip.scan, feed.skipVk = skip.vk;
        feed.script.frames = 1600;
        feed.now = feed.script.startMs;
        gMV2CreditsRun = {};
        // The mode chosen in the configuration dialog, as a person picks it from the list.
        ChooseDisplayModeInDialog(1024, 768);
        RealFrameGame game;
        game.StartFed(&CreditsFeed::Supply, &feed); // ends as the person closes the program
        PlatformSetDialogHook(nullptr);
        game.Stop();
        EXPECT_EQ(feed.focusedBefore, kCreditsItem) << "Return was not on Credits";
        ASSERT_GT(feed.creditsPasses, 0) << "the credits did not run";
        ASSERT_TRUE(feed.skippedAt) << "the credits did not scroll to the first names (scroll "
                                    << gMV2CreditsRun.scroll << " after " << feed.creditsPasses << " passes)";
        EXPECT_LT(gMV2CreditsRun.passes, feed.creditsPasses + 3) << "the key did not skip the credits";
        EXPECT_TRUE(feed.menuAgainAt) << "the main menu did not come back after the credits";
        EXPECT_TRUE(feed.returned) << "Down on the main menu after the credits did not reach Quit";
        EXPECT_TRUE(feed.quitMenuSeen) << "the main menu did not answer Down and Return";
        EXPECT_TRUE(gMV2MainLoop.quit) << "the quit menu did not answer Down and Return";
        EXPECT_LT(feed.next, feed.script.frames) << "the program was not closed by its menus";
        if (skip.scan != kScanSpace) continue; // the pictures are the same: read once

        ASSERT_EQ(feed.shot.width, 1024) << "the credits were not drawn in the chosen mode";
        ASSERT_EQ(feed.picture.width, 1024) << "the first picture did not fade in";
        const std::filesystem::path file = kept / "credits-1024x768.ppm";
        ASSERT_TRUE(WritePpm(file.string(), feed.shot));
        const std::filesystem::path first = kept / "credits-picture-1024x768.ppm";
        ASSERT_TRUE(WritePpm(first.string(), feed.picture));
        ASSERT_TRUE(ocr::HaveTesseract()) << "tesseract missing: the shots were kept but not read";
        const auto pale = [](const uint8_t* q) { return q[0] > 150 && q[1] > 150; };
        const Screenshot& s = feed.shot;
        const std::string text =
            ocr::ReadPart(s, 0, s.height / 2, s.width, s.height, kept / "credits-pages-1024x768.ppm", pale);
        for (const char* phrase : {"game design", "ilse dravenko", "tomas ferrand"})
            EXPECT_TRUE(ocr::ReadsAs(text, phrase)) << "\"" << phrase << "\" not read in " << file << ":\n" << text;
        // The first picture, above the pages, names the game, the right way round.
        const Screenshot& p = feed.picture;
        const std::string name =
            ocr::ReadPart(p, 0, 0, p.width, p.height / 2, kept / "credits-name-1024x768.ppm", pale);
        EXPECT_TRUE(ocr::ReadsAs(name, "marovant")) << "the game's name not read in " << first << ":\n" << name;
    }
}

} // namespace

} // namespace credits_realframe_test

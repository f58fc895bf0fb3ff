// A save that cannot be written in play: the old save stays, the message screen tells the
// player and holds the game, and the confirm key dismisses it through the game's own frame.
#include "tests/game/player/player_fixture.h"

#include "game/frontend/menus.h"
#include "platform/winmm/winmm.h"
#include "shell/errors.h"
#include "shell/events.h"
#include "shell/frametimer.h"
#include "shell/savegame.h"
#include "tests/support/data_folder.h"
#include "tools/writers/controls_writer.h"

#include <filesystem>

namespace {

class SaveNoteTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        PlatformUseManualClock(true, 10000);
        MV2ResetMessages();
        savedSave = gMV2Save;
        gMV2Save.currentSlot = -1;
        gMV2Save.loading = gMV2Save.savingForbidden = 0;
    }
    void TearDown() override {
        MV2ResetMessages();
        gMV2Paused = 0;
        gMV2Save = savedSave;
        MV2ClearBindings();
        PlatformUseManualClock(false);
        PlayerTest::TearDown();
    }
    DataFolder folder;
    MV2SaveState savedSave{};
};

TEST_F(SaveNoteTest, AFailedSaveKeepsTheOldOneAndIsToldUntilDismissed) {
    ASSERT_NE(SpawnPlayer(), nullptr);
    ASSERT_EQ(MV2SaveGame(0, 4, "Reef"), 1);
    const std::vector<uint8_t> before = folder.Read("MAROVANT.004");
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(gMV2Messages.showing, 0);

    // The new file cannot be made beside the old one.
    std::filesystem::create_directory(folder.path() + "/MAROVANT.004.tmp");
    EXPECT_EQ(MV2SaveGame(0, 4, "Kelp"), 0);
    EXPECT_EQ(folder.Read("MAROVANT.004"), before);
    EXPECT_EQ(gMV2Messages.showing, 1);
    EXPECT_EQ(gMV2Messages.current, kMV2NoteSlot);
    EXPECT_STREQ(gMV2Messages.noteText, "Could not save the game");
    EXPECT_EQ(gMV2Paused, 1);

    // In play, Escape is the confirm key; it reaches the message through the frame, after the
    // hold-off the message set, and opens no menu of its own.
    MV2AddBindingItem(MV2AddBinding(0, 14, 1.0f), ControlsKeyCode("Escape"), 1, 1);
    const uint32_t escape = ControlsKeyCode("Escape");
    // Each frame: the controls, the update, and the draw of the shown message.
    auto frame = [] {
        MV2ProcessControls(0);
        MV2UpdateGameFrame();
        MV2DrawMessage();
    };
    frame();
    frame();
    EXPECT_EQ(gMV2Messages.showing, 1); // nothing pressed
    PlatformAdvanceClock(200);
    frame();
    MV2ControlsEventHandler(MV2_EVENT_KEY_DOWN, 0, 0, int32_t(escape));
    frame();
    EXPECT_EQ(gMV2Messages.showing, 0);
    EXPECT_EQ(gMV2Paused, 0);
    EXPECT_EQ(MV2MenuGetCurrentInstance(), nullptr);
    MV2ControlsEventHandler(MV2_EVENT_KEY_UP, 0, 0, int32_t(escape));
}

} // namespace

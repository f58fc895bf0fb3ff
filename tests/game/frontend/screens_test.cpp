// The front-end screens over the sample menu resource file: starting a campaign with and
// without a save, the profile screen and its overwrite question, the host session name, the
// session list's timing, the display options, the back key of every screen, the controls
// screens and the sound options.
#include "game/frontend/font.h"
#include "game/frontend/menuitems.h"
#include "shell/bytes.h"
#include "game/frontend/hudmessages.h"
#include "game/frontend/screens.h"
#include "game/multiplayer/netclient.h"

#include "game/effects/shadows.h"
#include "game/frontend/movies.h"
#include "platform/win32/registry.h"
#include "platform/win32/win32.h"
#include "platform/winmm/winmm.h"
#include "engine/core/raster.h"
#include "shell/errors.h"
#include "shell/events.h"
#include "shell/cdaudio.h"
#include "shell/controls.h"
#include "shell/controlsmenu.h"
#include "shell/gameinit.h"
#include "shell/gamemain.h"
#include "shell/gamestate.h"
#include "shell/resfile.h"
#include "shell/savegame.h"
#include "shell/settings.h"
#include "shell/soundmenu.h"
#include "shell/sounds.h"
#include "shell/voices.h"
#include "tools/writers/controls_writer.h"
#include "tests/support/data_folder.h"
#include "tests/support/sample_folder.h"
#include "tests/engine/d3d_fixture.h"
#include "tests/support/texture_pack.h"
#include "tools/sampledata/sampledata.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

// The engine on the driver, as the game loads its menus with the display open: the sample's
// menu textures are read from the texture pack.
class ScreensTest : public D3DTest {
protected:
    // A key pressed and let go through the menus' input, a pass of the controls each.
    static void Tap(int32_t key) {
        MV2KeyPressed(uint32_t(key));
        MV2ProcessControls(0);
        MV2KeyReleased(uint32_t(key));
        MV2ProcessControls(0);
    }
    void SetUp() override {
        D3DTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(SampleDataCopy(folder.path()));
        textures.emplace();
        ASSERT_TRUE(textures->ok());
        PlatformSetRegistryFile(folder.path() + "/registry.txt");
        PlatformClearMessageBoxes();
        ASSERT_EQ(MV2LoadMenuResourceFile(".\\DATA\\menu.mv2"), 1);
        savedLoop = gMV2MainLoop;
        savedState = gMV2GameState;
        savedSettings = gMV2Settings;
        savedScreens = gMV2Screens;
        gMV2MainLoop.frontEnd = 1;
        gMV2GameState = {7, 0, 0, 7};
        gMV2Save.currentSlot = -1;
    }
    void TearDown() override {
        MV2FreeMenuResourceFile();
        // The fonts' pages read by the frames drawn go with the engine, as at the game's end.
        MV2FontReleasePages();
        textures.reset();
        gMV2MainLoop = savedLoop;
        gMV2GameState = savedState;
        gMV2Settings = savedSettings;
        gMV2Screens = savedScreens;
        gMV2Save.currentSlot = -1;
        PlatformSetRegistryFile("");
        D3DTest::TearDown();
    }
    MV2MenuInstance* Current() { return MV2MenuGetCurrentInstance(); }
    void Activate(int32_t id) { MV2MenuSendMessage(Current(), kMV2MenuActivated, id); }
    std::string Field(int32_t id) {
        char text[40] = {};
        MV2MenuSendMessage(Current(), kMV2MenuGetValue, id, reinterpret_cast<intptr_t>(text), sizeof text);
        return text;
    }
    bool Disabled(int32_t id) { return MV2MenuGetItem(Current(), id)->flags & kMV2ItemDisabled; }
    void Save(int32_t slot, const char* name) {
        MV2SaveRecord record{};
        std::snprintf(record.name, sizeof record.name, "%s", name);
        ASSERT_EQ(MV2WriteSaveRecord(slot, &record), 1);
    }

    DataFolder folder;
    std::optional<TexturePackMounted> textures;
    MV2MainLoop savedLoop{};
    MV2GameStateWord savedState{};
    MV2Settings savedSettings{};
    MV2Screens savedScreens{};
};

// Play with the new-game choice off starts mission row 1 through game mode 14 with no save
// slot and writes no save file; with it on (as Play always has it), the choice opens.
TEST_F(ScreensTest, PlayWithoutSaveStartsTheCampaign) {
    ASSERT_EQ(MV2MenuOpen(0, MV2MainMenuCallback, 0), 1);
    gMV2Screens.newGameChoice = 0;
    Activate(2);
    EXPECT_EQ(gMV2GameState.requested, 14);
    EXPECT_EQ(gMV2Save.currentSlot, -1);
    EXPECT_EQ(gMV2MainLoop.frontEnd, 0);
    EXPECT_EQ(gMV2LevelToLoad, 0xFFFFFFu);
    EXPECT_EQ(Current(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder.path()) / "MAROVANT.000"));

    gMV2MainLoop.frontEnd = 1;
    gMV2Screens.newGameChoice = 1;
    ASSERT_EQ(MV2MenuOpen(0, MV2MainMenuCallback, 0), 1);
    Activate(2);
    EXPECT_EQ(Current()->callback, MV2NewGameMenuCallback);
    // The back key on the main menu does nothing of its own.
    ASSERT_EQ(MV2MenuOpen(0, MV2MainMenuCallback, 0), 1);
    MV2MenuInstance* main = Current();
    EXPECT_EQ(MV2MenuSendMessage(main, kMV2MenuKeyDown, kMV2MenuNoItem, kMV2KeyEscape), 0);
    EXPECT_EQ(Current(), main);
}

// The profile screen: entry 0 offers "marovant<first free + 1>", an existing save hides the
// name field and shows its name; a name like an existing save's asks before overwriting it.
TEST_F(ScreensTest, ProfileAndOverwrite) {
    Save(0, "Reef");
    Save(2, "Kelp");
    ASSERT_EQ(MV2MenuOpen(7, MV2ProfileMenuCallback, 0), 1);
    EXPECT_EQ(gMV2Screens.firstFreeSlot, 1);
    EXPECT_EQ(Field(3), "marovant2");
    EXPECT_EQ(reinterpret_cast<MV2MenuList*>(MV2MenuGetItem(Current(), 4))->count, 3);

    MV2MenuSendMessage(Current(), kMV2MenuSelection, 4, 2);
    EXPECT_TRUE(Disabled(2));
    EXPECT_TRUE(Disabled(3));
    EXPECT_EQ(Field(3), "Kelp");
    MV2MenuSendMessage(Current(), kMV2MenuSelection, 4, 0);
    EXPECT_FALSE(Disabled(3));
    EXPECT_EQ(Field(3), "marovant2");

    const char* reef = "Reef";
    MV2MenuSendMessage(Current(), kMV2MenuSetValue, 3, reinterpret_cast<intptr_t>(reef), 4);
    Activate(5);
    EXPECT_EQ(Current()->callback, MV2OverwriteMenuCallback);
    EXPECT_EQ(gMV2Save.currentSlot, 0);
    Activate(4);
    EXPECT_EQ(Current()->callback, MV2ProfileMenuCallback);

    // A new name saves into the first free slot.
    const char* fresh = "Vents";
    MV2MenuSendMessage(Current(), kMV2MenuSetValue, 3, reinterpret_cast<intptr_t>(fresh), 5);
    Activate(5);
    EXPECT_EQ(gMV2GameState.requested, 14);
    EXPECT_STREQ(gMV2Screens.profileName, "Vents");
    EXPECT_EQ(gMV2Save.currentSlot, 1);
}

// Every slot taken: the default name uses slot 0 and the campaign starts without saving.
TEST_F(ScreensTest, EverySlotTaken) {
    for (int32_t slot = 0; slot < 8; slot++) Save(slot, "full");
    ASSERT_EQ(MV2MenuOpen(7, MV2ProfileMenuCallback, 0), 1);
    EXPECT_EQ(gMV2Screens.firstFreeSlot, -1);
    EXPECT_EQ(Field(3), "marovant0");
    Activate(5);
    EXPECT_EQ(gMV2Save.currentSlot, -1);
    EXPECT_EQ(gMV2GameState.requested, 14);
}

// Save files that cannot be read (one cut short, one that is a folder) are listed as such on
// the profile screen and are not free: a new profile takes the first slot with no file, and an
// unreadable one is written over only when the player chooses it and answers the question.
TEST_F(ScreensTest, UnreadableSavesAreListedAndNotTakenAsFree) {
    folder.Write("MAROVANT.000", std::vector<uint8_t>{7, 0, 0});
    std::filesystem::create_directory(std::filesystem::path(folder.path()) / "MAROVANT.001");
    Save(2, "Kelp");
    const std::vector<uint8_t> cut = {7, 0, 0};
    ASSERT_EQ(MV2MenuOpen(7, MV2ProfileMenuCallback, 0), 1);
    EXPECT_EQ(reinterpret_cast<MV2MenuList*>(MV2MenuGetItem(Current(), 4))->count, 4);
    EXPECT_EQ(gMV2Screens.firstFreeSlot, 3);
    EXPECT_EQ(Field(3), "marovant4");
    // Choosing the unreadable slot shows no statistics of another save.
    MV2MenuSendMessage(Current(), kMV2MenuSelection, 4, 2);
    MV2MenuSendMessage(Current(), kMV2MenuSelection, 4, 1);
    EXPECT_EQ(gMV2Save.header.slot, 0);
    EXPECT_EQ(gMV2Save.header.missionRow, -1);
    Activate(5);
    EXPECT_EQ(Current()->callback, MV2OverwriteMenuCallback);
    EXPECT_EQ(gMV2Save.currentSlot, 0);
    Activate(4); // no: back to the profile, the file untouched
    EXPECT_EQ(Current()->callback, MV2ProfileMenuCallback);
    EXPECT_EQ(folder.Read("MAROVANT.000"), cut);

    // A new name goes to the free slot.
    const char* fresh = "Vents";
    MV2MenuSendMessage(Current(), kMV2MenuSelection, 4, 0);
    MV2MenuSendMessage(Current(), kMV2MenuSetValue, 3, reinterpret_cast<intptr_t>(fresh), 5);
    Activate(5);
    EXPECT_EQ(gMV2Save.currentSlot, 3);
    EXPECT_EQ(gMV2GameState.requested, 14);
    EXPECT_EQ(folder.Read("MAROVANT.000"), cut);
}

// A listed save that the game cannot use is refused with the game's message before anything of
// the game changes: the load screen stays, in the front end, and its Back still leads on.
TEST_F(ScreensTest, ASaveThatCannotBeLoadedIsRefusedAndTheLoadScreenStays) {
    MV2SaveRecord record{};
    std::snprintf(record.name, sizeof record.name, "Trench");
    record.missionRow = 45;
    ASSERT_EQ(MV2WriteSaveRecord(0, &record), 1);
    ASSERT_EQ(MV2MenuOpen(2, MV2LoadMenuCallback, 0), 1);
    MV2MenuInstance* load = Current();
    Activate(3);
    EXPECT_EQ(Current(), load);
    EXPECT_EQ(gMV2MainLoop.frontEnd, 1);
    EXPECT_EQ(gMV2GameState.sequence, 7);
    ASSERT_EQ(PlatformMessageBoxes().size(), 1u);
    EXPECT_EQ(PlatformMessageBoxes()[0].text,
              "The save MAROVANT.000 is damaged and cannot be loaded.\n"
              "Choose another save, or start a new game to write over it.");
    Activate(4);
    EXPECT_EQ(Current()->callback, MV2MainMenuCallback);
}

// Damaged save files (cut short, emptied, a length that lies) are listed on the load screen by
// their files, beside a good save; choosing one names its file in a box that says what to do,
// and the load screen stays and answers as before.
TEST_F(ScreensTest, DamagedSavesAreListedByFileAndChoosingOneSaysWhatToDo) {
    Save(6, "Reef");
    const std::vector<uint8_t> whole = folder.Read("MAROVANT.006");
    ASSERT_GT(whole.size(), 40u);
    auto cut = [&](size_t n) { return std::vector<uint8_t>(whole.begin(), whole.begin() + long(n)); };
    auto length = [&](uint32_t stored) {
        std::vector<uint8_t> bytes = whole;
        for (int i = 0; i < 4; i++) bytes[size_t(i)] = uint8_t(stored >> (8 * i));
        return bytes;
    };
    const std::vector<uint8_t> damaged[] = {cut(40), cut(whole.size() / 2), cut(4 + kMV2SaveNameSize),
                                            {}, length(0), length(0x7FFFFFFF)};
    for (size_t i = 0; i < std::size(damaged); i++)
        folder.Write("MAROVANT.00" + std::to_string(i), damaged[i]);

    ASSERT_EQ(MV2MenuOpen(2, MV2LoadMenuCallback, 0), 1);
    MV2MenuInstance* load = Current();
    const auto* list = reinterpret_cast<const MV2MenuList*>(MV2MenuGetItem(load, 2));
    ASSERT_EQ(list->count, 7);
    EXPECT_FALSE(Disabled(3));
    std::vector<std::string> shown;
    for (const MV2MenuListEntry* e = list->head; e; e = e->next)
        shown.push_back(e->text);
    for (size_t i = 0; i < std::size(damaged); i++)
        EXPECT_EQ(shown[i], "MAROVANT.00" + std::to_string(i) + " (unreadable)");
    EXPECT_EQ(shown[6], "Reef");

    for (int32_t e = 0; e < 6; e++) {
        SCOPED_TRACE(e);
        PlatformClearMessageBoxes();
        MV2MenuSendMessage(load, kMV2MenuSetValue, 2, e);
        Activate(3);
        EXPECT_EQ(Current(), load);
        EXPECT_EQ(gMV2MainLoop.frontEnd, 1);
        ASSERT_EQ(PlatformMessageBoxes().size(), 1u);
        EXPECT_EQ(PlatformMessageBoxes()[0].text,
                  "The save MAROVANT.00" + std::to_string(e) +
                      " is damaged and cannot be loaded.\nChoose another save, or start a new game "
                      "to write over it.");
    }
    Activate(4);
    EXPECT_EQ(Current()->callback, MV2MainMenuCallback);
}

// The load screen opens on its first save and reads that save's statistics at once, whatever
// save was read before, so the slot's rank and completion show from its first frame.
TEST_F(ScreensTest, TheLoadScreenShowsItsFirstSaveFromTheStart) {
    MV2SaveRecord record{};
    std::snprintf(record.name, sizeof record.name, "Reef");
    record.missionRow = 5;
    record.counter0 = 3;
    ASSERT_EQ(MV2WriteSaveRecord(1, &record), 1);
    Save(3, "Kelp");
    ASSERT_EQ(MV2ReadSaveHeader(3), 1);
    ASSERT_EQ(MV2MenuOpen(2, MV2LoadMenuCallback, 0), 1);
    EXPECT_EQ(gMV2Save.header.slot, 1);
    EXPECT_EQ(gMV2Save.header.missionRow, 5);
    EXPECT_EQ(gMV2Save.header.counter0, 3);
}

// Host session names carry the level row in two digits; a joining player reads them back,
// and records whose digits are not a row give no level name.
TEST(ScreenSessions, NamesAndLevelRows) {
    char name[32];
    MV2FormatSessionName(name, 3, "Reef");
    EXPECT_STREQ(name, "03Reef");
    MV2FormatSessionName(name, 10, "A name far longer than the session name buffer holds");
    EXPECT_EQ(std::strlen(name), 31u);
    EXPECT_EQ(std::string(name, 2), "10");
    struct { const char* record; int32_t row; } cases[] = {
        {"03Reef", 3}, {"10x", 10}, {"11x", -1}, {"99x", -1}, {"0", -1}, {"a3x", -1}, {"-1x", -1}, {"", -1}};
    for (auto c : cases) {
        uint8_t record[64] = {};
        std::memcpy(record, c.record, std::strlen(c.record));
        EXPECT_EQ(MV2SessionLevelRow(record), c.row) << c.record;
    }
    EXPECT_EQ(kMV2NetLevelTable[3].textId, 1140);
}

// The host and join forms typed as a person types, key by key through the menus' input: Return
// on the name opens it, the letters go in, and Return ends the typing with the name still lit.
// Down then lights the item just below, and on the host form the frag limit under the name takes
// what is typed there, the name kept.
TEST_F(ScreensTest, TheFormsReturnEndsTheTypingAndLeavesTheFieldLit) {
    MV2ResetKeyStates();
    const auto type = [](const char* text) {
        Tap(kMV2KeyEnter);
        for (const char* c = text; *c; ++c) Tap(*c);
        Tap(kMV2KeyEnter);
    };
    const struct {
        const char* form;
        int32_t menu;
        MV2MenuCallback callback;
    } forms[] = {{"host", 20, MV2HostMenuCallback}, {"join", 21, MV2JoinMenuCallback}};
    for (const auto& f : forms) {
        ASSERT_EQ(MV2MenuOpen(f.menu, f.callback, 0), 1) << f.form;
        MV2ProcessControls(0); // the menu's first pass takes no key
        MV2MenuSetFocusItem(Current(), 2);
        type("ann");
        EXPECT_EQ(Field(2), "ann") << f.form;
        EXPECT_EQ(Current()->focused, 2) << f.form << ": Return moved on from the name";
        const MV2MenuItemHeader* below = MV2MenuFindNextItem(Current(), 2, true);
        ASSERT_NE(below, nullptr) << f.form;
        Tap(kMV2KeyDown);
        EXPECT_EQ(Current()->focused, int32_t(below->id)) << f.form << ": Down went past the item below the name";
        if (f.menu == 20) {
            ASSERT_EQ(Current()->focused, 3);
            type("4");
            EXPECT_EQ(Field(3), "4");
            EXPECT_EQ(Field(2), "ann");
            EXPECT_EQ(Current()->focused, 3);
        }
        MV2MenuClose();
    }
    MV2ResetKeyStates();
}

// A name field that Return opens for typing shows its name until the first key that changes it
// replaces it (a character starts the new name, Backspace empties the field; a key that types
// nothing replaces nothing); the typing ended with nothing typed (Return) keeps the name, and
// whatever was typed is given up by Escape, which leaves the form up; what a key typed or took
// away stands.
TEST_F(ScreensTest, TheFormsNameOpenedAndLeftWithNothingTypedKeepsTheName) {
    MV2ResetKeyStates();
    const struct {
        const char* keys; // after the Return that opens the field; R Return, E Escape, B Backspace
        const char* name;
    } cases[] = {{"R", "ann"},   {"E", "ann"}, {"boR", "bo"}, {"boE", "ann"}, {"BR", ""},
                 {"BboR", "bo"}, {"bBR", ""},  {"!R", "ann"}, {"!boR", "bo"}};
    std::snprintf(gMV2Settings.playerName, sizeof gMV2Settings.playerName, "ann");
    const struct {
        int32_t menu;
        MV2MenuCallback callback;
    } forms[] = {{20, MV2HostMenuCallback}, {21, MV2JoinMenuCallback}};
    for (const auto& [menu, callback] : forms) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(menu) + ": Return, then " + c.keys);
            ASSERT_EQ(MV2MenuOpen(menu, callback, 0), 1);
            MV2ProcessControls(0); // the menu's first pass takes no key
            MV2MenuSetFocusItem(Current(), 2);
            ASSERT_EQ(Field(2), "ann");
            Tap(kMV2KeyEnter);
            EXPECT_EQ(Field(2), "ann") << "Return opened the field empty";
            for (const char* k = c.keys; *k; ++k)
                Tap(*k == 'R' ? kMV2KeyEnter : *k == 'E' ? kMV2KeyEscape : *k == 'B' ? kMV2KeyBackspace : *k);
            EXPECT_EQ(Field(2), c.name);
            ASSERT_NE(Current(), nullptr);
            EXPECT_EQ(Current()->menu, menu) << "the form left";
            EXPECT_EQ(MV2MenuGetItem(Current(), 2)->flags & kMV2ItemStateMask, 0u) << "still typing";
            MV2MenuClose();
        }
    }
    MV2ResetKeyStates();
}

// A name typed in one form and left there, by Escape or by the form's Back, is the name the other
// form opens on.
TEST_F(ScreensTest, ANameTypedInOneFormIsOfferedInTheOther) {
    MV2ResetKeyStates();
    const struct {
        int32_t menu;
        MV2MenuCallback callback;
        int32_t back; // the form's Back button
        int32_t other;
        MV2MenuCallback otherCallback;
    } forms[] = {{20, MV2HostMenuCallback, 8, 21, MV2JoinMenuCallback},
                 {21, MV2JoinMenuCallback, 7, 20, MV2HostMenuCallback}};
    for (const auto& f : forms) {
        for (const bool button : {false, true}) {
            SCOPED_TRACE(std::to_string(f.menu) + (button ? ": Back" : ": Escape"));
            std::snprintf(gMV2Settings.playerName, sizeof gMV2Settings.playerName, "ann");
            ASSERT_EQ(MV2MenuOpen(f.menu, f.callback, 0), 1);
            MV2ProcessControls(0); // the menu's first pass takes no key
            MV2MenuSetFocusItem(Current(), 2);
            for (const int32_t key :
                 {int32_t(kMV2KeyEnter), int32_t('b'), int32_t('o'), int32_t(kMV2KeyEnter)})
                Tap(key);
            ASSERT_EQ(Field(2), "bo");
            if (button)
                Activate(f.back);
            else
                Tap(kMV2KeyEscape);
            ASSERT_NE(Current(), nullptr);
            EXPECT_EQ(Current()->menu, 8) << "the form did not go back";
            ASSERT_EQ(MV2MenuOpen(f.other, f.otherCallback, 0), 1);
            EXPECT_EQ(Field(2), "bo");
            MV2MenuClose();
        }
    }
    MV2ResetKeyStates();
}

// A network game's end opens the menus on the form of the role the player chose in the
// multiplayer menu, whatever role the session gave the machine since: a joiner that became the
// host when the host left joins again.
TEST_F(ScreensTest, AfterANetworkGameTheMenusOpenOnTheFormOfTheChosenRole) {
    const int32_t savedHost = gMV2NetHost;
    const struct {
        int32_t choice; // the multiplayer menu's Host (2) or Join (3)
        int32_t hostAtTheEnd;
        MV2MenuCallback form;
    } cases[] = {{2, 1, MV2HostMenuCallback}, {3, 0, MV2JoinMenuCallback}, {3, 1, MV2JoinMenuCallback}};
    for (const auto& c : cases) {
        ASSERT_EQ(MV2MenuOpen(9, MV2MultiplayerMenuCallback, 0), 1);
        Activate(c.choice);
        MV2MenuClose();
        gMV2NetHost = c.hostAtTheEnd;
        gMV2NetBackFromGame = 1;
        MV2MenuOpenTop();
        ASSERT_NE(Current(), nullptr);
        EXPECT_EQ(Current()->callback, c.form) << "chose " << c.choice << ", host at the end " << c.hostAtTheEnd;
        EXPECT_EQ(gMV2NetHost, c.choice == 2 ? 1 : 0);
        EXPECT_EQ(gMV2NetBackFromGame, 0);
        MV2MenuClose();
    }
    gMV2NetHost = savedHost;
}

// The host form opens again after a match on the session name the player started it with: the
// level row the session is hosted under goes before the name on the network alone, never into
// the form, where the next Start would put it before the name a second time.
TEST_F(ScreensTest, TheHostFormAfterAMatchShowsTheSessionNameAsStarted) {
    const int32_t savedHost = gMV2NetHost;
    ASSERT_EQ(MV2MenuOpen(9, MV2MultiplayerMenuCallback, 0), 1);
    Activate(2); // Host
    Activate(2); // TCP/IP: the host form, its session name from the clock
    ASSERT_EQ(Current()->callback, MV2HostMenuCallback);
    const std::string name = Field(4);
    ASSERT_EQ(name.rfind("Marovant ", 0), 0u) << name;
    Activate(7); // Start: hosted under the first level's row (here no network takes it)
    EXPECT_EQ(std::string(gMV2Screens.hostedName), "00" + name);
    MV2MenuClose();
    gMV2NetBackFromGame = 1;
    MV2MenuOpenTop();
    ASSERT_EQ(Current()->callback, MV2HostMenuCallback);
    EXPECT_EQ(Field(4), name);
    MV2MenuClose();
    gMV2NetHost = savedHost;
}

// The session list searches for two ticks and enumerates on the third; with nothing found the
// list and the join button are disabled; refresh starts again.
TEST_F(ScreensTest, SessionListTiming) {
    ASSERT_EQ(MV2MenuOpen(21, MV2JoinMenuCallback, 0), 1);
    const int32_t counters[] = {1, 2, -1, -1};
    for (int32_t expected : counters) {
        MV2MenuUpdate();
        EXPECT_EQ(gMV2Screens.sessionCounter, expected);
    }
    EXPECT_TRUE(Disabled(3));
    EXPECT_TRUE(Disabled(5));
    Activate(6);
    EXPECT_EQ(gMV2Screens.sessionCounter, 0);
    MV2MenuUpdate();
    EXPECT_EQ(gMV2Screens.sessionCounter, 1);
    // Joining fails (no session): the failure screen, whose item 3 returns to the list.
    Activate(5);
    EXPECT_EQ(Current()->callback, MV2JoinFailedMenuCallback);
    Activate(3);
    EXPECT_EQ(Current()->callback, MV2JoinMenuCallback);
}

// Every text the console shows and every message, hint, label and score title the scripts of
// rows 1 to 9 play is in the sample's language chunk, with letters to draw.
TEST_F(ScreensTest, TheConsoleAndTheFirstRowsTextsAreInTheSample) {
    const struct {
        const char* who;
        std::vector<uint32_t> ids;
    } users[] = {
        {"console", {786, 787, 788}},
        {"every row", {283, 986, 1072, 1073, 980}},
        {"row 1", {288, 723, 724, 317, 296, 297, 299, 300, 303, 305, 621, 898, 899, 908, 913, 914,
                   897, 624, 323, 324, 325, 53, 394, 732, 733, 737, 738, 739}},
        {"row 2", {96, 97, 108, 112, 116, 117, 118, 119, 120, 121, 122, 123, 126, 127, 128, 130,
                   132, 134, 135, 136, 195, 702, 910}},
        {"row 3", {597, 598, 600, 606, 608, 619, 676, 915, 916, 917}},
        {"row 4", {232, 233, 234, 235, 272, 727, 742, 743, 745, 746, 911, 912, 941, 1279}},
        {"row 5", {149, 150, 151, 156, 159, 163, 164, 166, 168, 169, 644, 645, 646, 648, 796, 797,
                   917, 1330}},
        {"row 6", {56, 57, 60, 63, 64, 65, 67, 69, 71, 73, 79, 81, 84, 88, 94, 95, 136, 640, 653,
                   922, 923, 925, 926, 927, 929, 941, 1279, 1289}},
        {"row 7", {344, 345, 346, 347, 348, 349, 687, 688, 689, 690, 691, 692, 693, 694, 695, 696,
                   697, 698, 699, 700, 985}},
        {"row 8", {243, 244, 245, 246, 252, 253, 254, 256, 260, 261, 797}},
        {"row 9", {931, 932, 933, 934, 935, 937, 941, 943, 944, 946, 947, 948, 949, 952, 953}},
    };
    // The texts are read, not drawn: the font pages are stood in for.
    const MV2ResourceTextureCalls saved = gMV2ResourceTextureCalls;
    gMV2ResourceTextureCalls.read = [](const char*, const char*) {
        alignas(16) static unsigned char page[512];
        return reinterpret_cast<TvTexture*>(page);
    };
    gMV2ResourceTextureCalls.destroy = [](TvTexture*) { return true; };
    const bool created = MV2CreateLanguage(0x0809) == 1;
    EXPECT_TRUE(created);
    for (const auto& user : users)
        for (uint32_t id : user.ids) {
            if (!created) break;
            MV2TextDescriptor d{nullptr, id, 0, 0, 0, 0, 0};
            const MV2TextDescriptor* text = MV2GetText(&d);
            EXPECT_TRUE(text && text->text && text->width > 0) << user.who << ": text " << id;
        }
    MV2DestroyLanguage();
    gMV2ResourceTextureCalls = saved;
}

// Display options: subtitles cycle 0, 1, 2, 0; the arrows stop at the ends; cancelling restores
// what was changed live; keeping writes the settings.
TEST_F(ScreensTest, DisplayOptionsCycleCancelKeep) {
    MV2SetSubtitles(0);
    MV2SetShadows(1);
    gMV2Settings.worldCaustics = gMV2Settings.atomicCaustics = 1;
    ASSERT_EQ(MV2MenuOpen(23, MV2DisplayOptionsMenuCallback, 0), 1);
    int32_t seen[4];
    for (int32_t& s : seen) {
        Activate(2);
        s = MV2GetSubtitles();
    }
    EXPECT_EQ(seen[0], 1);
    EXPECT_EQ(seen[1], 2);
    EXPECT_EQ(seen[2], 0);
    EXPECT_EQ(seen[3], 1);
    MV2SetSubtitles(0);
    MV2MenuSendMessage(Current(), kMV2MenuKeyUp, 2, kMV2KeyLeft);
    EXPECT_EQ(MV2GetSubtitles(), 0);
    MV2SetSubtitles(2);
    MV2MenuSendMessage(Current(), kMV2MenuKeyUp, 2, kMV2KeyRight);
    EXPECT_EQ(MV2GetSubtitles(), 2);

    MV2MenuSendMessage(Current(), kMV2MenuKeyUp, 3, kMV2KeyLeft); // dappling off
    EXPECT_EQ(gMV2Settings.worldCaustics, 0);
    MV2MenuSendMessage(Current(), kMV2MenuValueChanged, 4, 2);
    EXPECT_EQ(MV2GetShadows(), 2);
    Activate(6); // cancel
    EXPECT_EQ(MV2GetSubtitles(), 0);
    EXPECT_EQ(MV2GetShadows(), 1);
    EXPECT_EQ(gMV2Settings.worldCaustics, 1);
    EXPECT_EQ(Current()->callback, MV2OptionsMenuCallback);

    Activate(3);
    Activate(2); // subtitles 1
    Activate(5); // keep
    EXPECT_EQ(Current()->callback, MV2OptionsMenuCallback);
    MV2SetSubtitles(0);
    EXPECT_EQ(MV2ReadSetting(MV2_SETTING_SUBTITLES), 1);
    EXPECT_EQ(MV2GetSubtitles(), 1);
}

// Leaving the save screen releases its picture and resumes the game, unless the fatal
// warning is up.
TEST_F(ScreensTest, SaveScreenCloses) {
    for (int32_t fatal : {0, 1}) {
        gMV2SaveScreenBackground = TvRasterCreate(8, 8, 16, 0);
        ASSERT_NE(gMV2SaveScreenBackground, nullptr);
        MV2PauseGame(1);
        gMV2Messages.on[kMV2FatalSlot] = fatal;
        MV2DrawSaveScreenBackground();
        MV2CloseSaveScreen();
        EXPECT_EQ(gMV2SaveScreenBackground, nullptr);
        EXPECT_EQ(gMV2Paused, fatal) << fatal;
        gMV2Messages.on[kMV2FatalSlot] = 0;
        MV2PauseGame(0);
    }
}

// The option screens over the sample controls too: the back key of every front-end screen,
// the bindings and controls-file screens, and the sound options.
class OptionsTest : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        MV2ClearBindings();
        ASSERT_EQ(MV2ReadControlFile(kMV2ControlsFile), 1);
        MV2ResetMessages();
    }
    void TearDown() override {
        MV2ClearBindings();
        MV2ResetMessages();
        gMV2Paused = 0;
        ScreensTest::TearDown();
    }
    MV2MenuCallback Shown() { return Current() ? Current()->callback : nullptr; }
    // Keys as the menu input delivers them: Escape to the menu, the others to the focused item.
    void Back() { MV2MenuSendMessage(Current(), kMV2MenuKeyDown, kMV2MenuNoItem, kMV2KeyEscape); }
    void KeyUp(int32_t key) { MV2MenuSendMessage(Current(), kMV2MenuKeyUp, kMV2MenuFocusedItem, key); }
    void Focus(int32_t id) { MV2MenuSetFocusItem(Current(), id); }
    // A key field takes a key: Enter starts waiting, the key comes as a raw key.
    int32_t Bind(int32_t item, int32_t code) {
        Focus(item);
        KeyUp(kMV2KeyEnter);
        return MV2MenuSendMessage(Current(), kMV2MenuRawKey, kMV2MenuFocusedItem, code);
    }
    int32_t Shows(int32_t item) { return MV2MenuSendMessage(Current(), kMV2MenuGetValue, item); }
    std::vector<std::string> Boxes() {
        std::vector<std::string> out;
        for (const auto& b : PlatformMessageBoxes()) out.push_back(b.text);
        return out;
    }
    // The first input code of the first binding of `action` in `section`.
    static int32_t FirstCode(int32_t section, int32_t action) {
        MV2ControlBinding* b = MV2FindBinding(&gMV2Controls.sections[section], action);
        return b && b->items ? b->items->code : -1;
    }
    static MV2ControlBinding* Axis(int32_t section, int32_t action) {
        for (MV2ControlBinding* b = MV2FindBinding(&gMV2Controls.sections[section], action); b;
             b = MV2FindNextBinding(b, action))
            if (b->axisFlag) return b;
        return nullptr;
    }
};

// Every screen's back key opens its parent: in the front end the top is the main menu, in a
// game the in-game menu, whose own back key closes the menus.
TEST_F(OptionsTest, EveryScreensBackKeyOpensItsParent) {
    struct Case {
        int32_t menu;
        MV2MenuCallback callback;
        MV2MenuCallback parent; // null: no menu is left open
        int32_t frontEnd = 1;
    } cases[] = {
        {0, MV2MainMenuCallback, MV2MainMenuCallback},
        {1, MV2QuitMenuCallback, MV2MainMenuCallback},
        {1, MV2QuitMenuCallback, MV2InGameMenuCallback, 0},
        {2, MV2LoadMenuCallback, MV2MainMenuCallback},
        {4, MV2InGameMenuCallback, nullptr, 0},
        {5, MV2ControlsMenuCallback, MV2OptionsMenuCallback},
        {6, MV2ControlsFileMenuCallback, MV2OptionsMenuCallback},
        {7, MV2ProfileMenuCallback, MV2MainMenuCallback},
        {8, MV2ConnectionMenuCallback, MV2MultiplayerMenuCallback},
        {9, MV2MultiplayerMenuCallback, MV2MainMenuCallback},
        {10, MV2ChapterMenuCallback, MV2NewGameMenuCallback},
        {11, MV2MissionMenuCallback, MV2ChapterMenuCallback},
        {12, MV2MissionMenuCallback, MV2ChapterMenuCallback},
        {13, MV2MissionMenuCallback, MV2ChapterMenuCallback},
        {14, MV2MissionMenuCallback, MV2ChapterMenuCallback},
        {15, MV2MissionMenuCallback, MV2ChapterMenuCallback},
        {17, MV2NewGameMenuCallback, MV2MainMenuCallback},
        {kMV2SoundMenu, MV2SoundMenuCallback, MV2OptionsMenuCallback},
        {20, MV2HostMenuCallback, MV2ConnectionMenuCallback},
        {21, MV2JoinMenuCallback, MV2ConnectionMenuCallback},
        {22, MV2OptionsMenuCallback, MV2MainMenuCallback},
        {22, MV2OptionsMenuCallback, MV2InGameMenuCallback, 0},
        {23, MV2DisplayOptionsMenuCallback, MV2OptionsMenuCallback},
        {24, MV2OverwriteMenuCallback, MV2ProfileMenuCallback},
        {26, MV2JoinFailedMenuCallback, MV2JoinMenuCallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menu);
        gMV2MainLoop.frontEnd = c.frontEnd;
        ASSERT_EQ(MV2MenuOpen(c.menu, c.callback, c.menu == 1 ? 503 : 0), 1);
        MV2MenuUpdate();
        Back();
        EXPECT_EQ(Shown(), c.parent);
        MV2MenuClose();
        MV2MenuUpdate();
    }
    // The options reach each controls screen and the sound options.
    const std::pair<int32_t, MV2MenuCallback> items[] = {{2, MV2ControlsMenuCallback},
                                                         {4, MV2ControlsFileMenuCallback},
                                                         {6, MV2SoundMenuCallback}};
    for (const auto& [item, callback] : items) {
        ASSERT_EQ(MV2MenuOpen(22, MV2OptionsMenuCallback, 0), 1);
        Activate(item);
        EXPECT_EQ(Shown(), callback) << item;
    }
}

// A key bound in the bindings screen takes the place of the key the action had, leaves the
// action that had it, is saved by the controls-file screen and is what a new start reads.
TEST_F(OptionsTest, ABindingChangedInTheMenuIsSavedAndReadBack) {
    const int32_t space = ControlsKeyCode("Space"), e = ControlsKeyCode("e"), w = ControlsKeyCode("w");
    ASSERT_EQ(FirstCode(0, 0), space);
    ASSERT_EQ(FirstCode(0, 1), e);
    ASSERT_EQ(MV2MenuOpen(22, MV2OptionsMenuCallback, 0), 1);
    Activate(2);
    ASSERT_EQ(Shown(), MV2ControlsMenuCallback);
    EXPECT_EQ(Shows(12), space); // fire
    EXPECT_EQ(Shows(13), e);     // the current tool
    EXPECT_EQ(Shows(16), w);     // thrust
    EXPECT_EQ(Shows(22), 0);     // steering by the mouse
    EXPECT_EQ(Shows(23), 4);     // at the middle sensitivity

    // A key the player may not bind is refused and changes nothing.
    EXPECT_EQ(Bind(12, kMV2KeyEscape), 0);
    EXPECT_EQ(FirstCode(0, 0), space);
    // Fire on E: the current tool loses E, in the field and in the bindings.
    EXPECT_EQ(Bind(12, e), 1);
    EXPECT_EQ(Shows(12), e);
    EXPECT_EQ(Shows(13), 0);
    EXPECT_EQ(FirstCode(0, 0), e);
    EXPECT_EQ(FirstCode(0, 1), 0);
    // Steering by a joystick at the highest sensitivity, in both play sections.
    MV2MenuSendMessage(Current(), kMV2MenuValueChanged, 22, 1);
    MV2MenuSendMessage(Current(), kMV2MenuValueChanged, 23, 8);
    ASSERT_NE(Axis(0, 6), nullptr);
    EXPECT_EQ(Axis(0, 6)->axisWords[1], 4);
    EXPECT_EQ(Axis(0, 3)->axisWords[1], 3);
    EXPECT_FLOAT_EQ(Axis(0, 6)->scale, 0.9f * 0.002f);

    Back();
    EXPECT_EQ(Shown(), MV2OptionsMenuCallback);
    Activate(4);
    ASSERT_EQ(Shown(), MV2ControlsFileMenuCallback);
    Activate(kMV2ControlsSaveItem);
    EXPECT_EQ(Shown(), MV2ControlsFileMenuCallback);
    EXPECT_TRUE(Boxes().empty());

    // A new start reads the file: the bindings as the menu left them.
    MV2ClearBindings();
    ASSERT_EQ(MV2ReadControlFile(kMV2ControlsFile), 1);
    EXPECT_EQ(FirstCode(0, 0), e);
    EXPECT_EQ(FirstCode(0, 1), 0);
    EXPECT_EQ(MV2ControlsAxisMode(), 1);
    EXPECT_EQ(MV2ControlsSensitivity(), 8);
    // The controls-file screen's load brings back what was saved after a change.
    MV2ControlsSetKeyItem(12, space);
    Activate(kMV2ControlsLoadItem);
    EXPECT_EQ(FirstCode(0, 0), e);
    Back();
    EXPECT_EQ(Shown(), MV2OptionsMenuCallback);
}

// Turning and the nose have key fields of their own beside the steering axes: each shows its
// key, takes a new one into the action's key binding (the axis binding stays as it was), and
// loses its key to another field that takes it.
TEST_F(OptionsTest, TurningAndTheNoseAreReboundBesideTheirAxes) {
    const int32_t a = ControlsKeyCode("a"), d = ControlsKeyCode("d"), j = ControlsKeyCode("j");
    ASSERT_EQ(MV2MenuOpen(22, MV2OptionsMenuCallback, 0), 1);
    Activate(2);
    ASSERT_EQ(Shown(), MV2ControlsMenuCallback);
    const struct {
        int32_t item;
        const char* key;
    } shown[] = {{24, "a"}, {25, "d"}, {26, "Up"}, {27, "Down"}};
    for (const auto& f : shown) EXPECT_EQ(Shows(f.item), ControlsKeyCode(f.key)) << f.item;
    auto keyBinding = [](int32_t action, int32_t n) -> MV2ControlBinding* {
        for (MV2ControlBinding* b = MV2FindBinding(&gMV2Controls.sections[0], action); b;
             b = MV2FindNextBinding(b, action))
            if (!b->axisFlag && n-- == 0) return b;
        return nullptr;
    };
    // Each field's label says what its key does: the nose's first binding (Up) pitches by a
    // positive step, which raises the nose in play; its second (Down) lowers it. The words are
    // read, not drawn: the font pages are stood in for.
    const MV2ResourceTextureCalls saved = gMV2ResourceTextureCalls;
    gMV2ResourceTextureCalls.read = [](const char*, const char*) {
        alignas(16) static unsigned char page[512];
        return reinterpret_cast<TvTexture*>(page);
    };
    gMV2ResourceTextureCalls.destroy = [](TvTexture*) { return true; };
    EXPECT_EQ(MV2CreateLanguage(0x0809), 1);
    auto label = [this](int32_t field) {
        MV2MenuItemHeader* item = MV2MenuGetItem(Current(), 30 + field);
        const MV2TextDescriptor* shown = item ? MV2MenuItemText(item) : nullptr;
        std::string words;
        MV2TextDescriptor d{nullptr, shown ? shown->id : 0u, 0, 0, 0, 0, 0};
        if (!shown || !MV2GetText(&d) || !d.text) return words;
        const uint32_t count = MV2ReadU32(d.text) & 0xFFFF;
        for (uint32_t i = 0; i < count; ++i) {
            const uint16_t unit = MV2ReadU16(d.text + kMV2TextRecordHeadSize + 2 * i);
            if (unit == kMV2UnitEnd) break;
            if (unit == kMV2UnitGap) words += ' ';
            else if (unit < 256) words += char(unit);
        }
        return words;
    };
    ASSERT_NE(keyBinding(6, 0), nullptr);
    ASSERT_NE(keyBinding(6, 1), nullptr);
    EXPECT_GT(keyBinding(6, 0)->scale, 0.0f);
    EXPECT_EQ(label(26), "Nose up");
    EXPECT_LT(keyBinding(6, 1)->scale, 0.0f);
    EXPECT_EQ(label(27), "Nose down");
    EXPECT_EQ(label(24), "Turn left");
    MV2DestroyLanguage();
    gMV2ResourceTextureCalls = saved;
    // Turning left on J: the key binding holds J, D still turns right, the mouse axis stays.
    EXPECT_EQ(Bind(24, j), 1);
    EXPECT_EQ(Shows(24), j);
    ASSERT_NE(keyBinding(3, 0), nullptr);
    EXPECT_EQ(keyBinding(3, 0)->items->code, j);
    EXPECT_EQ(keyBinding(3, 1)->items->code, d);
    ASSERT_NE(Axis(0, 3), nullptr);
    EXPECT_EQ(Axis(0, 3)->axisWords[1], 0);
    // Fire on D: turning right loses it.
    EXPECT_EQ(Bind(12, d), 1);
    EXPECT_EQ(Shows(25), 0);
    EXPECT_EQ(keyBinding(3, 1)->items->code, 0);
    EXPECT_EQ(FirstCode(0, 0), d);
    // A, left free, is bound again to the nose's first field.
    EXPECT_EQ(Bind(26, a), 1);
    EXPECT_EQ(keyBinding(6, 0)->items->code, a);
}

// A controls file that cannot be read or written is reported, the bindings stay, and the
// screen opens again.
TEST_F(OptionsTest, ControlsThatCannotBeLoadedOrSavedAreReported) {
    const std::filesystem::path file = std::filesystem::path(folder.path()) / "ctrls_pc.con";
    std::filesystem::permissions(file, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    std::filesystem::remove(file);
    std::filesystem::create_directory(file); // neither opens as a file
    ASSERT_EQ(MV2MenuOpen(6, MV2ControlsFileMenuCallback, 0), 1);
    Activate(kMV2ControlsLoadItem);
    Activate(kMV2ControlsSaveItem);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Could not load controls", "Could not save controls"}));
    EXPECT_EQ(Shown(), MV2ControlsFileMenuCallback);
    EXPECT_EQ(FirstCode(0, 0), ControlsKeyCode("Space"));
}

// The sound options: a slider sets its volume and sounds a test while it moves, the test stops
// when the slider is left, and leaving the screen writes the three volumes.
TEST_F(OptionsTest, SoundOptionsSetTestAndWriteTheVolumes) {
    ASSERT_EQ(MV2StartSounds(16, 0), 1);
    ASSERT_EQ(MV2LoadSounds(), 1);
    MV2SetSfxVolume(100);
    MV2SetSpeechVolume(100);
    MV2SetCdVolume(100);
    ASSERT_EQ(MV2MenuOpen(22, MV2OptionsMenuCallback, 0), 1);
    Activate(6);
    ASSERT_EQ(Shown(), MV2SoundMenuCallback);
    EXPECT_EQ(Shows(kMV2SoundEffectsItem), 20);

    Focus(kMV2SoundEffectsItem);
    KeyUp(kMV2KeyLeft);
    KeyUp(kMV2KeyLeft);
    EXPECT_EQ(MV2GetSfxVolume(), 90);
    const MV2SoundMenuState test = gMV2SoundMenu;
    ASSERT_NE(test.testChannel, 0);
    const MV2SoundVoice* voice = MV2GetSoundSlotRecord(test.testSlot)->channel[test.testChannel - 1].voice;
    EXPECT_TRUE(MV2IsVoiceBusy(voice));
    KeyUp(kMV2KeyDown); // to the speech slider: the test stops
    EXPECT_EQ(gMV2SoundMenu.testChannel, 0);
    EXPECT_FALSE(MV2IsVoiceBusy(voice));
    KeyUp(kMV2KeyLeft);
    EXPECT_EQ(MV2GetSpeechVolume(), 95);
    Focus(kMV2SoundCdItem);
    for (int i = 0; i < 10; i++) KeyUp(kMV2KeyLeft);
    EXPECT_EQ(MV2GetCdVolume(), 50);
    EXPECT_EQ(gMV2SoundMenu.musicTest, 1);

    Back();
    EXPECT_EQ(Shown(), MV2OptionsMenuCallback);
    EXPECT_EQ(gMV2SoundMenu.musicTest, 0);
    MV2SetSfxVolume(10);
    MV2SetSpeechVolume(10);
    MV2SetCdVolume(10);
    for (int32_t setting : {MV2_SETTING_SFX_VOLUME, MV2_SETTING_CD_VOLUME, MV2_SETTING_SPEECH_VOLUME})
        EXPECT_EQ(MV2ReadSetting(setting), 1) << setting;
    EXPECT_EQ(MV2GetSfxVolume(), 90);
    EXPECT_EQ(MV2GetSpeechVolume(), 95);
    EXPECT_EQ(MV2GetCdVolume(), 50);
    EXPECT_EQ(gMV2Messages.showing, 0);
    MV2ShutdownSounds();
}

// Volumes the settings file cannot take are told on the message screen over the menus; the
// click of the menus' controls dismisses it through the front end's state step.
TEST_F(OptionsTest, AVolumeThatCannotBeStoredIsToldOverTheMenus) {
    PlatformUseManualClock(true, 10000);
    folder.Write("blocked", std::string("a file, not a folder"));
    PlatformSetRegistryFile(folder.path() + "/blocked/registry.txt");
    ASSERT_EQ(MV2MenuOpen(kMV2SoundMenu, MV2SoundMenuCallback, 0), 1);
    Back();
    EXPECT_EQ(Shown(), MV2OptionsMenuCallback);
    EXPECT_EQ(gMV2Messages.current, kMV2NoteSlot);
    EXPECT_STREQ(gMV2Messages.noteText, "Could not save the settings");
    // Each pass: the menus' controls, the state step, the draw of the shown message.
    auto pass = [] {
        MV2ProcessControls(16);
        MV2UpdateGameState();
        MV2DrawMessage();
    };
    pass();
    PlatformAdvanceClock(200);
    pass();
    EXPECT_EQ(gMV2Messages.showing, 1);
    MV2ControlsEventHandler(MV2_EVENT_LBUTTON_DOWN, 0, 0, 0);
    pass();
    EXPECT_EQ(gMV2Messages.showing, 0);
    EXPECT_EQ(gMV2Paused, 0);
    MV2ControlsEventHandler(MV2_EVENT_LBUTTON_UP, 0, 0, 0);
    PlatformUseManualClock(false);
}

} // namespace

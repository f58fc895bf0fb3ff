// The front-end screens: what each item of each menu does, the back key, leaving the front end
// for a campaign, a chosen mission or a network game, and the top menu.
#include "game/frontend/screens.h"
#include "game/frontend/hudmessages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "engine/core/camera.h"
#include "engine/core/raster.h"
#include "game/effects/shadows.h"
#include "game/frontend/credits.h"
#include "game/frontend/font.h"
#include "game/frontend/movies.h"
#include "game/missions/missions.h"
#include "game/multiplayer/multiplayer.h"
#include "game/objects/camera.h"
#include "game/objects/caustics.h"
#include "game/objects/levelswitch.h"
#include "game/objects/objects.h"
#include "game/objects/world.h"
#include "game/player/player.h"
#include "platform/winmm/winmm.h"
#include "shell/controls.h"
#include "shell/controlsmenu.h"
#include "shell/cursor.h"
#include "shell/errors.h"
#include "shell/gameinit.h"
#include "shell/gamemain.h"
#include "shell/gamestate.h"
#include "shell/savegame.h"
#include "shell/settings.h"
#include "shell/soundmenu.h"
#include "shell/sounds.h"

// One record holds what the screens hand to each other: the slot and name chosen for a profile,
// the connection's role and transport, the session lists and the values a cancelled form puts
// back. It outlives each menu instance, so a callback can open the next screen and leave its
// results here. A newGameChoice of 1 makes the main menu open the new-game screen instead of
// starting the campaign at once, and a firstFreeSlot of -1 means that no free save slot has been
// found.
MV2Screens gMV2Screens = [] {
    MV2Screens s{};
    s.newGameChoice = 1;
    s.firstFreeSlot = -1;
    std::snprintf(s.sessionName, sizeof s.sessionName, "Marovant");
    s.transport = 1;
    return s;
}();
// StartCampaign puts this same value back, so a level chosen earlier in the host form is not
// carried into a campaign.
uint32_t gMV2LevelToLoad = 0xFFFFFF;

// The position in this table is the row that travels as two digits in front of a session's name,
// and the host form fills its level list in the same order. Reordering the rows therefore changes
// which level a joiner is shown for a given prefix.
const MV2NetLevel kMV2NetLevelTable[kMV2NetLevels] = {
    {1114, 0x0CFFFFFF}, {1129, 0x0EFFFFFF}, {1139, 0x0FFFFFFF}, {1140, 0x10FFFFFF},
    {1141, 0x11FFFFFF}, {1240, 0x13FFFFFF}, {1282, 0x14FFFFFF}, {1283, 0x15FFFFFF},
    {1284, 0x16FFFFFF}, {1383, 0x17FFFFFF}, {1384, 0x18FFFFFF},
};

namespace {

MV2Screens& S() {
    return gMV2Screens;
}

// The standard handling of a message. In their create branches the callbacks call it before they
// fill a field or a list, and return its answer afterwards.
int32_t Default(MV2MenuInstance* m, int32_t message, int32_t id, const intptr_t* args) {
    return MV2MenuItemDispatch(m, message, id, args);
}

// The message is tested first because args[0] is a key code only for key messages.
bool IsBack(int32_t message, const intptr_t* args) {
    return message == kMV2MenuKeyDown && args[0] == kMV2KeyEscape;
}

void Click() {
    MV2PlayInterfaceSound(MV2FindSoundByName("MENU"));
}

// The user value is kept by the instance as m->user: the quit screen reads the text id of its
// question from it, and a mission screen its own menu id.
int32_t Open(int32_t menu, MV2MenuCallback callback, intptr_t user = 0) {
    return MV2MenuOpen(menu, callback, user);
}

void OpenMain() {
    Open(0, MV2MainMenuCallback);
}

// The back key: the click, then the parent screen.
int32_t GoBack(int32_t menu, MV2MenuCallback callback) {
    Click();
    Open(menu, callback);
    return 0;
}

// The options and quit screens can be reached both from the title and from a running game, so they
// return through here and frontEnd decides which top menu is the parent.
void OpenTopOf() {
    if (gMV2MainLoop.frontEnd) OpenMain();
    else Open(4, MV2InGameMenuCallback);
}

// A missing item is ignored. The redraw flag is set even when the state stays the same, so a call
// from a tick marks the item each time.
void Enable(MV2MenuInstance* m, int32_t id, bool on) {
    if (MV2MenuItemHeader* item = MV2MenuGetItem(m, id)) {
        if (on) item->flags &= ~kMV2ItemDisabled;
        else item->flags |= kMV2ItemDisabled;
        item->flags |= kMV2ItemRedraw;
    }
}

// A missing item counts as disabled, so callers need no check of their own before they refuse an
// action.
bool Disabled(MV2MenuInstance* m, int32_t id) {
    MV2MenuItemHeader* item = MV2MenuGetItem(m, id);
    return !item || (item->flags & kMV2ItemDisabled);
}

void SetTextFlags(MV2MenuInstance* m, int32_t id) {
    if (MV2MenuItemHeader* item = MV2MenuGetItem(m, id)) item->alignment = 2;
}

// Text fields: set, and read into `size` bytes (terminated).
void SetField(MV2MenuInstance* m, int32_t id, const char* text) {
    MV2MenuSendMessage(m, kMV2MenuSetValue, id, reinterpret_cast<intptr_t>(text),
                       intptr_t(std::strlen(text)));
}
// The buffer is made an empty string first, so the caller can read it even when the item writes
// nothing.
void ReadField(MV2MenuInstance* m, int32_t id, char* out, int32_t size) {
    out[0] = 0;
    MV2MenuSendMessage(m, kMV2MenuGetValue, id, reinterpret_cast<intptr_t>(out), size);
}
// The host and join forms share the player's name: the form left (Start, Back or Escape) leaves
// the name in its field as the game's, which the other form opens on. It is written to the
// settings only by a Start.
void KeepFormName(MV2MenuInstance* m) {
    char name[33];
    ReadField(m, 2, name, 32);
    MV2SetPlayerName(name);
}
// Only the space character counts as blank: "   " and an empty string give false, while " a" gives
// true. The forms use this to decide whether a name may be submitted.
bool HasNonSpace(const char* text) {
    for (; *text; text++)
        if (*text != ' ') return true;
    return false;
}

// The kind is checked before the cast because only items of kind 3 are laid out as lists; another
// kind, or a missing item, has no entries.
int32_t ListCount(MV2MenuInstance* m, int32_t id) {
    MV2MenuItemHeader* item = MV2MenuGetItem(m, id);
    return item && item->kind == 3 ? reinterpret_cast<MV2MenuList*>(item)->count : 0;
}
// The list's own value is taken when it lies in 1 to 255, otherwise 8: 20 stays 20, while 0 and
// 300 both become 8. With the limit of 255, the profile list's extra first entry still leaves
// every entry index below 256.
int32_t ListCapacity(MV2MenuInstance* m, int32_t id) {
    MV2MenuItemHeader* item = MV2MenuGetItem(m, id);
    const int32_t value = item && item->kind == 3 ? reinterpret_cast<MV2MenuList*>(item)->fileValue : 0;
    return value > 0 && value <= 255 ? value : 8;
}
// The index of the selected entry. Callers check its range before they index a table with it.
int32_t Chosen(MV2MenuInstance* m, int32_t id) {
    return MV2MenuSendMessage(m, kMV2MenuGetValue, id);
}
void AddText(MV2MenuInstance* m, int32_t id, const char* text) {
    MV2MenuSendMessage(m, kMV2MenuAddEntry, id, reinterpret_cast<intptr_t>(text), 0);
}
// The same message as AddText, but with a null text and the language text's id as the last
// argument.
void AddTextId(MV2MenuInstance* m, int32_t id, int32_t textId) {
    MV2MenuSendMessage(m, kMV2MenuAddEntry, id, 0, textId);
}

// The descriptor is cleared before the lookup, so nothing of an earlier text remains in it.
void InitText(MV2TextDescriptor* d, int32_t id) {
    *d = {};
    d->id = uint32_t(id);
    MV2GetText(d);
}

// The item's box in screen pixels.
struct Box {
    // x and y are used as the item's middle, not its corner: the right edge is x + w / 2 and the
    // top is y - h / 2. An item at x 320 with a width of 100 ends at 370.
    float x, y, w, h;
};
// Menu coordinates are multiplied by the screen scale. A missing item gives an empty box at the
// origin, so the drawing helpers can go on without a null check.
Box ScreenBox(MV2MenuInstance* m, int32_t id) {
    float sx = 1, sy = 1;
    MV2GetScreenScale(&sx, &sy);
    MV2MenuItemHeader* i = MV2MenuGetItem(m, id);
    if (!i) return {0, 0, 0, 0};
    return {i->x * sx, i->y * sy, i->width * sx, i->height * sy};
}

// A form's dark Start says why, to its right: `why`, or nothing when it is lit or no reason is given.
void SayWhyDark(MV2MenuInstance* m, int32_t id, const char* why) {
    // The text begins 12 pixels past the item's right edge: a box at x 320 with a width of 100
    // puts it at 382.
    if (!why || !Disabled(m, id)) return;
    const Box b = ScreenBox(m, id);
    MV2FontDrawText(why, int32_t(b.x + b.w / 2) + 12, int32_t(b.y) - 10, kMV2MenuNormal, 0);
}

// The statistics go 10 pixels under the item's lower edge. They belong to the save whose header
// was read last, so a screen must call MV2ReadSaveHeader when its selection changes.
void DrawStats(MV2MenuInstance* m, int32_t id) {
    float sx = 1, sy = 1;
    MV2GetScreenScale(&sx, &sy);
    MV2MenuItemHeader* i = MV2MenuGetItem(m, id);
    if (i) MV2DrawSaveStats(int32_t(i->x * sx), int32_t((i->y + i->height / 2) * sy) + 10);
}

// A text by id word-wrapped into the item's box.
void DrawWrapped(MV2MenuInstance* m, int32_t id, int32_t textId) {
    // The static descriptor is filled again on every call, so one text can replace another without
    // a descriptor for each screen.
    static MV2TextDescriptor text;
    InitText(&text, textId);
    MV2TextDescriptor* list[2] = {&text, nullptr};
    const Box b = ScreenBox(m, id);
    MV2Set2DColourARGB(0xFFE0E0E0u);
    MV2DrawTextWrapped(int32_t(b.x), int32_t(b.y - b.h / 2), -int32_t(b.w / 2), list, 1, 8);
}

// Lets a keypad digit steer like the arrow key it is paired with in the four tests below.
bool KeyIs(const intptr_t* args, int32_t a, int32_t b) {
    return args[0] == a || args[0] == b;
}
bool Up(const intptr_t* a) { return KeyIs(a, kMV2KeyUp, kMV2KeyPad8); }
bool Down(const intptr_t* a) { return KeyIs(a, kMV2KeyDown, kMV2KeyPad2); }
bool Left(const intptr_t* a) { return KeyIs(a, kMV2KeyLeft, kMV2KeyPad4); }
bool Right(const intptr_t* a) { return KeyIs(a, kMV2KeyRight, kMV2KeyPad6); }

// ---- leaving the front end ----

void LeaveFrontEnd() {
    // The change to state 8 is completed here: it is requested, applied by MV2SetGameMode, then
    // recorded as current with the request cleared. A caller that wants a further state must
    // request it after this call, or the zero written here would erase it.
    gMV2GameState.requested = 8;
    MV2SetGameMode();
    gMV2GameState.current = 8;
    gMV2GameState.requested = 0;
    // From a running game only the state changes. From the title the sequence also becomes 9,
    // which the load screen later tests to tell whether a failed load had already left the menus.
    if (gMV2MainLoop.frontEnd) {
        gMV2GameStateCompanion.requestedSequence = 9;
        MV2ShowTitleScreen();
        gMV2MainLoop.frontEnd = 0;
        gMV2GameState.sequence = 9;
    }
}

// The game is given up and the title's menus come back (the current menu has been closed).
void BackToTheMenusClosed() {
    MV2ResetMouseCursor();
    MV2ClearLevelState();
    MV2ReturnToFrontEnd(8, 7);
}

// For callers whose menu is still open, such as the quit and load screens; the start of a chosen
// mission has closed its menu already and calls the inner function.
void BackToTheMenus() {
    MV2MenuClose();
    BackToTheMenusClosed();
}

void StartCampaign() {
    // The slot is written before anything of the front end is torn down. A slot of -1 means the
    // campaign starts without a save.
    if (gMV2Save.currentSlot >= 0) MV2SaveGame(0, gMV2Save.currentSlot, S().profileName);
    LeaveFrontEnd();
    MV2MenuClose();
    gMV2LevelToLoad = 0xFFFFFF;
    // Requested after LeaveFrontEnd, which resets the request to 0.
    gMV2GameState.requested = 14;
    MV2SelectSub(-1);
    MV2SetEquipmentLevel(0);
    MV2SelectSub(0);
    // An all-zero state puts the level switches back to their start, so nothing switched in an
    // earlier game carries over into the new campaign.
    const uint8_t cleared[kMV2LevelSwitchStateSize] = {};
    MV2SetLevelSwitchState(cleared);
    MV2ForgetTypeHistory();
}

void OpenTopBody() {
    // The cursor that was set before is kept in the shared state, and the pointer is shown
    // whichever menu opens below.
    S().savedCursor = MV2SetMouseCursor(-1);
    MV2ShowMouseCursor();
    if (gMV2MainLoop.frontEnd) {
        if (!gMV2NetBackFromGame) {
            // A fresh visit to the title drops the network client; the main menu's multiplayer
            // item creates one again. The other branch keeps the client because the form it opens
            // still needs it.
            MV2NetDestroyClient();
            OpenMain();
        } else {
            // Cleared at once, so that the next opening of the top menu leads to the main menu
            // again and not back to the form.
            gMV2NetBackFromGame = 0;
            // The form of the role the player chose: a joiner its host's leaving made the
            // session's host joins again.
            gMV2NetHost = S().hosting;
            if (gMV2NetHost) Open(20, MV2HostMenuCallback);
            else Open(21, MV2JoinMenuCallback);
        }
        return;
    }
    // Game types 3 and 4 go on running behind the in-game menu; the others are paused.
    if (gMV2GameType != 3 && gMV2GameType != 4) MV2PauseGame(1);
    MV2ResetControls(timeGetTime() + 150);
    Open(4, MV2InGameMenuCallback);
}

// Dappling is both the setting and the live switch; outside the console the caustics follow.
void SetDappling(int32_t on) {
    // Both values must stay equal: the display options read only worldCaustics to show the switch
    // and to decide whether it can be turned. In state 9 the settings change but the live caustics
    // are left as they are.
    gMV2Settings.worldCaustics = on;
    gMV2Settings.atomicCaustics = on;
    if (gMV2GameState.current != 9) {
        MV2SetWorldCaustics(on);
        MV2SetAtomicCaustics(on);
    }
}

// The display options take effect while the player changes them, so leaving without accepting has
// to put back the three values that were noted when the items were created.
void CancelDisplayOptions() {
    MV2SetSubtitles(S().savedSubtitles);
    MV2SetShadows(S().savedShadows);
    SetDappling(S().savedDappling);
    Open(22, MV2OptionsMenuCallback);
}

} // namespace

// Returns 1 only when the level is running and the mission has been started; each 0 leaves the
// menu closed. MV2StartOnePlayerLevel is given no row, so the mission has to be selected before it
// is called.
int32_t MV2StartChosenMission(int32_t row) {
    LeaveFrontEnd();
    MV2MenuClose();
    MV2ResetMouseCursor();
    MV2MissionSelect(row);
    // When a return to the menu is pending after the selection, the start stops before a level is
    // loaded, and without the clean-up that a failed level start needs.
    if (gMV2MainLoop.returnToMenu) return 0;
    if (!MV2StartOnePlayerLevel()) {
        // The box has told why; nothing is left in play without a level.
        BackToTheMenusClosed();
        return 0;
    }
    MV2MissionStart(row, 1);
    MV2SetCameraMode(1);
    return 1;
}

void MV2BackToTheMenusAfterAFailedStart() {
    BackToTheMenusClosed();
}

// GoBack lives in the unnamed namespace; this makes the same click and return available to screens
// in other source files.
int32_t MV2MenuGoBack(int32_t menu, MV2MenuCallback callback) {
    return GoBack(menu, callback);
}

// Reads the two digits that MV2FormatSessionName puts in front of the name. "07Reef" gives 7;
// "11Reef" gives -1, since the table's rows end at 10, and so does a name that does not start with
// two digits.
int32_t MV2SessionLevelRow(const uint8_t* record) {
    if (record[0] < '0' || record[0] > '9' || record[1] < '0' || record[1] > '9') return -1;
    const int32_t row = 10 * (record[0] - '0') + (record[1] - '0');
    return row < kMV2NetLevels ? row : -1;
}

// The 32 bytes are filled exactly at most: two digits, up to 29 characters of the name and the
// terminator. Row 3 and "Reef" give "03Reef". Rows stay below 100, so the prefix keeps its two
// digits.
void MV2FormatSessionName(char out[32], int32_t row, const char* name) {
    std::snprintf(out, 32, "%02d%.29s", row, name);
}

int32_t MV2MenuOpenTop() {
    S().savedCursor = 0;
    // The body below is also run by the credits' return.
    const int32_t before = gMV2GameState.menuDepth;
    OpenTopBody();
    // Success means that a menu is current and the depth has not fallen below what it was. A depth
    // equal to the earlier one is accepted too: with 1 before, both 1 and 2 pass.
    return MV2MenuGetCurrentInstance() && gMV2GameState.menuDepth > before - 1 ? 1 : 0;
}

// Only activations are handled here; Escape goes to the standard handling, because this screen has
// no parent to return to.
int32_t MV2MainMenuCallback(MV2MenuInstance* m, int32_t message, int32_t id, const intptr_t* args) {
    if (message != kMV2MenuActivated) return Default(m, message, id, args);
    switch (id) {
    case 2:
        if (S().newGameChoice) {
            Open(17, MV2NewGameMenuCallback);
        } else {
            // With no slot chosen, StartCampaign skips its save.
            gMV2Save.currentSlot = -1;
            StartCampaign();
        }
        return 0;
    case 3: Open(2, MV2LoadMenuCallback); return 0;
    case 4:
        // If the network client cannot be created, the player simply stays on the main menu.
        if (MV2NetCreateClient()) Open(9, MV2MultiplayerMenuCallback);
        return 0;
    case 5: Open(22, MV2OptionsMenuCallback); return 0;
    case 6:
        // The menu is closed before the credits run, so afterwards it has to be opened again
        // through OpenTopBody. When the credits answer 0, no menu is opened and only the pending
        // return is cleared.
        MV2MenuClose();
        MV2ResetMouseCursor();
        if (!MV2PlayCredits()) {
            gMV2MainLoop.returnToMenu = 0;
        } else {
            OpenTopBody();
            MV2MenuRetakeHeldKeys();
        }
        return 0;
    case 7: Open(1, MV2QuitMenuCallback, 503); return 0;
    default: return Default(m, message, id, args);
    }
}

int32_t MV2QuitMenuCallback(MV2MenuInstance* m, int32_t message, int32_t id, const intptr_t* args) {
    if (IsBack(message, args)) {
        Click();
        OpenTopOf();
        return 0;
    }
    // The question is set before the label is created, from the text id that the opener passed as
    // the user value, so one screen can ask different questions.
    if (message == kMV2MenuPreCreate && id == 1) {
        MV2MenuSetLabelText(m, 1, int32_t(m->user));
        return 0;
    }
    if (message != kMV2MenuActivated) return Default(m, message, id, args);
    if (id == 2) {
        OpenTopOf();
        return 0;
    }
    if (id == 3) {
        // The old value is kept because frontEnd is set to 1 before the two cases part: from the
        // title the program quits, while from a running game the title's menus return.
        const int32_t was = gMV2MainLoop.frontEnd;
        gMV2MainLoop.frontEnd = 1;
        if (was) {
            gMV2MainLoop.quit = 1;
            return Default(m, message, id, args);
        }
        // These are the steps of LeaveFrontEnd written out, because that function would end by
        // setting frontEnd to 0 and here it has to stay 1. BackToTheMenus then closes this menu
        // and clears the level.
        gMV2GameState.requested = 8;
        MV2SetGameMode();
        gMV2GameState.current = 8;
        gMV2GameState.requested = 0;
        gMV2GameStateCompanion.requestedSequence = 9;
        MV2ShowTitleScreen();
        gMV2GameState.sequence = 9;
        BackToTheMenus();
        return 0;
    }
    return Default(m, message, id, args);
}

int32_t MV2LoadMenuCallback(MV2MenuInstance* m, int32_t message, int32_t id, const intptr_t* args) {
    if (IsBack(message, args)) return GoBack(0, MV2MainMenuCallback);
    if (message == kMV2MenuCreate && id == 2) {
        // The list is created first, since entries can be added only to an existing one.
        const int32_t answer = Default(m, message, id, args);
        const int32_t capacity = ListCapacity(m, 2);
        int32_t entries = 0;
        char name[kMV2SaveNameSize + 1];
        for (int32_t slot = 0; slot < capacity; slot++) {
            // Cleared for each slot and one byte longer than a stored name, so a name that fills
            // its whole space still ends in a zero.
            std::memset(name, 0, sizeof name);
            // A save that is there but cannot be read is listed by its file, so the player
            // sees it and, choosing it, hears what is wrong with it.
            char shown[64];
            if (MV2ReadSaveName(slot, name)) {
                AddText(m, 2, name);
            } else if (MV2SaveSlotExists(slot)) {
                char file[32];
                std::snprintf(shown, sizeof shown, "%s %s", MV2SaveFileName(slot, file, sizeof file),
                              kMV2UnreadableSave);
                AddText(m, 2, shown);
            } else {
                continue;
            }
            // Empty slots are left out, so an entry's index is not its slot. With saves in slots 0
            // and 3 the table starts 0, 3, and choosing entry 1 loads slot 3.
            S().slotTable[entries++] = slot;
        }
        if (!entries) {
            // With nothing to load, both the list and the load button are disabled.
            Enable(m, 2, false);
            Enable(m, 3, false);
        } else {
            // The list opens on its first entry: its statistics show from the first frame.
            MV2ReadSaveHeader(S().slotTable[0]);
        }
        return answer;
    }
    if (message == kMV2MenuDraw && id == 2) {
        const int32_t answer = Default(m, message, id, args);
        if (ListCount(m, 2) > 0) DrawStats(m, 2);
        return answer;
    }
    if (message == kMV2MenuSelection && id == 2) {
        const int32_t answer = Default(m, message, id, args);
        const int32_t e = int32_t(args[0]);
        // The header is read on each change of selection because the statistics under the list are
        // drawn from it.
        if (ListCount(m, 2) > 0 && e >= 0 && e < ListCount(m, 2)) MV2ReadSaveHeader(S().slotTable[e]);
        return answer;
    }
    if (message == kMV2MenuActivated && id == 3) {
        const int32_t e = Chosen(m, 2);
        // An index outside the list becomes slot -1. The load then has no file to name if it is
        // refused, and the general message is shown instead.
        const int32_t slot = e >= 0 && e < ListCount(m, 2) ? S().slotTable[e] : -1;
        MV2ClearLevelState();
        if (MV2LoadGame(slot)) {
            // Once the game is loaded it counts as outside the front end, so the top menu will be
            // the in-game one from now on.
            gMV2MainLoop.frontEnd = 0;
            MV2MenuClose();
            MV2ResetMouseCursor();
        } else if (gMV2GameState.sequence != 9) {
            // Refused before the game left the menus (a save that cannot be read or used):
            // the player hears which file and what to do, and stays on this screen.
            char file[32], text[160];
            if (MV2SaveFileName(slot, file, sizeof file)) {
                std::snprintf(text, sizeof text,
                              "The save %s is damaged and cannot be loaded.\n"
                              "Choose another save, or start a new game to write over it.",
                              file);
                MV2ErrorBox(text);
            } else {
                MV2ErrorBox("Couldn't start a one player game");
            }
        } else {
            // The level did not start (its box has been shown): back to the title's menus.
            BackToTheMenus();
        }
        return 0;
    }
    if (message == kMV2MenuActivated && id == 4) {
        OpenMain();
        return 0;
    }
    return Default(m, message, id, args);
}

// Escape closes the menu as item 2 does, with the click added; item 2 also resets the controls.
// The options and quit screens opened from here find their way back through OpenTopOf.
int32_t MV2InGameMenuCallback(MV2MenuInstance* m, int32_t message, int32_t id, const intptr_t* args) {
    if (IsBack(message, args)) {
        Click();
        MV2MenuClose();
        MV2ResetMouseCursor();
        return 0;
    }
    if (message != kMV2MenuActivated) return Default(m, message, id, args);
    switch (id) {
    case 2:
        MV2MenuClose();
        MV2ResetMouseCursor();
        MV2ResetControls(timeGetTime() + 150);
        return 0;
    case 3: Open(22, MV2OptionsMenuCallback); return 0;
    case 4: Open(1, MV2QuitMenuCallback, 503); return 0;
    default: return Default(m, message, id, args);
    }
}

int32_t MV2NewGameMenuCallback(MV2MenuInstance* m, int32_t message, int32_t id, const intptr_t* args) {
    if (IsBack(message, args)) return GoBack(0, MV2MainMenuCallback);
    // The comma runs the opening and then answers 0. The same short form is used in the screens
    // below.
    if (message == kMV2MenuActivated && id == 2) return Open(7, MV2ProfileMenuCallback), 0;
    if (message == kMV2MenuActivated && id == 3) return Open(10, MV2ChapterMenuCallback), 0;
    return Default(m, message, id, args);
}

// Entry 0 of the list stands for a new profile and the other entries for saves already on disk.
// The name field can be edited only for entry 0. Start compares the name with the stored ones and
// goes through the overwrite question when a save would be replaced.
int32_t MV2ProfileMenuCallback(MV2MenuInstance* m, int32_t message, int32_t id, const intptr_t* args) {
    char name[33];
    if (IsBack(message, args)) return GoBack(0, MV2MainMenuCallback);
    switch (message) {
    case kMV2MenuCreate: {
        const int32_t answer = Default(m, message, id, args);
        if (id == 2) SetTextFlags(m, 2);
        // A first value; creating the list replaces it with the number of the first free slot.
        if (id == 3) SetField(m, 3, "marovant1");
        if (id == 4) {
            AddText(m, 4, " - - - - - - - -");
            // The first entry belongs to no save, so its slot is -1 and the real saves are counted
            // from 1.
            S().slotTable[0] = -1;
            S().firstFreeSlot = -1;
            int32_t entries = 1;
            char saveName[kMV2SaveNameSize + 1];
            for (int32_t slot = 0; slot < ListCapacity(m, 4); slot++) {
                std::memset(saveName, 0, sizeof saveName);
                // A slot whose file is there but cannot be read is listed as such: it is
                // not free, and only choosing it writes over it.
                const bool readable = MV2ReadSaveName(slot, saveName);
                if (readable || MV2SaveSlotExists(slot)) {
                    if (entries < 256) S().slotTable[entries] = slot;
                    const char* shown = readable ? saveName : kMV2UnreadableSave;
                    // An entry counts only when the list accepted it. If it was refused, the next
                    // save takes the same place in slotTable, and list and table stay in step.
                    if (MV2MenuSendMessage(m, kMV2MenuAddEntry, 4, reinterpret_cast<intptr_t>(shown), 0))
                        entries++;
                } else if (S().firstFreeSlot == -1) {
                    // Only the lowest free slot is kept. With slots 0 and 1 in use it is 2, and
                    // the name offered is "marovant3".
                    S().firstFreeSlot = slot;
                }
            }
            std::snprintf(name, sizeof name, "marovant%d", S().firstFreeSlot + 1);
            SetField(m, 3, name);
            // While this is 0, selections made during the building of the form leave the name
            // field alone; creating item 5 sets it to 1.
            S().profileReady = 0;
        }
        if (id == 5) S().profileReady = 1;
        return answer;
    }
    case kMV2MenuTick:
        if (id == 5) {
            ReadField(m, 3, name, 32);
            // Checked on every tick, so Start follows the typing and stays dark while the name is
            // blank.
            Enable(m, 5, HasNonSpace(name));
        }
        return Default(m, message, id, args);
    case kMV2MenuSelection:
        if (id == 4) {
            const int32_t answer = Default(m, message, id, args);
            const int32_t e = int32_t(args[0]);
            // Items 2 and 3 are for a new name only. When a save is chosen they are disabled, and
            // the draw branch then leaves them out.
            Enable(m, 2, e == 0);
            Enable(m, 3, e == 0);
            if (S().profileReady) {
                if (e == 0) {
                    std::snprintf(name, sizeof name, "marovant%d", S().firstFreeSlot + 1);
                    SetField(m, 3, name);
                } else if (e > 0 && e < 256) {
                    char saveName[kMV2SaveNameSize + 1] = {};
                    // A save that cannot be read leaves the field as it was; its slot is settled
                    // on Start by the chosen entry and not by the name.
                    if (MV2ReadSaveName(S().slotTable[e], saveName)) SetField(m, 3, saveName);
                }
            }
            if (ListCount(m, 4) > 0 && e > 0 && e < 256) MV2ReadSaveHeader(S().slotTable[e]);
            return answer;
        }
        break;
    case kMV2MenuDraw:
        if ((id == 2 || id == 3) && Disabled(m, id)) return 0;
        if (id == 4) {
            const int32_t answer = Default(m, message, id, args);
            // The name field being disabled means that an existing save is chosen, which is the
            // case in which there are statistics to show.
            if (Disabled(m, 3)) DrawStats(m, 4);
            return answer;
        }
        break;
    case kMV2MenuActivated:
        if (id == 5) {
            // The whole buffer is cleared because the comparison below covers all kMV2SaveNameSize
            // bytes, including those after the terminator. Left-over characters there would make
            // equal names differ.
            std::memset(S().profileName, 0, sizeof S().profileName);
            ReadField(m, 3, S().profileName, int32_t(kMV2SaveNameSize) + 1);
            // The free slot is assumed first and replaced below when the name or the chosen entry
            // points to an existing save.
            gMV2Save.currentSlot = S().firstFreeSlot;
            const int32_t entries = ListCount(m, 4);
            char saveName[kMV2SaveNameSize + 1];
            // The player chose an unreadable save: it is overwritten only after the question.
            const int32_t chosen = Chosen(m, 4);
            if (chosen > 0 && chosen < entries && chosen < 256 &&
                !MV2ReadSaveName(S().slotTable[chosen], saveName)) {
                gMV2Save.currentSlot = S().slotTable[chosen];
                Open(24, MV2OverwriteMenuCallback);
                return 0;
            }
            // Starts at 1 to pass over the entry for a new profile. If a typed "marovant2" equals
            // the name stored for entry 2, the slot of that entry is taken and the question is
            // asked before anything is written.
            for (int32_t e = 1; e < entries && e < 256; e++) {
                std::memset(saveName, 0, sizeof saveName);
                if (MV2ReadSaveName(S().slotTable[e], saveName) &&
                    std::memcmp(saveName, S().profileName, kMV2SaveNameSize) == 0) {
                    gMV2Save.currentSlot = S().slotTable[e];
                    Open(24, MV2OverwriteMenuCallback);
                    return 0;
                }
            }
            StartCampaign();
            return 0;
        }
        if (id == 6) {
            OpenMain();
            return 0;
        }
        break;
    default: break;
    }
    return Default(m, message, id, args);
}

// Relies on the profile screen having set both the slot and the profile name before opening it.
// Refusing returns there with nothing written.
int32_t MV2OverwriteMenuCallback(MV2MenuInstance* m, int32_t message, int32_t id, const intptr_t* args) {
    if (IsBack(message, args)) return GoBack(7, MV2ProfileMenuCallback);
    if (message == kMV2MenuDraw && id == 2) {
        DrawWrapped(m, 2, 905);
        return 0;
    }
    if (message == kMV2MenuKeyUp && (id == 3 || id == 4)) {
        // The two answers lie side by side: Left and Right move between them, and Up and Down are
        // taken here without effect.
        if (id == 3 && Right(args)) return MV2MenuMoveFocus(m, 3, 1), 0;
        if (id == 4 && Left(args)) return MV2MenuMoveFocus(m, 4, -1), 0;
        if (Up(args) || Down(args)) return 0;
    }
    if (message == kMV2MenuActivated && id == 3) {
        MV2SaveGame(0, gMV2Save.currentSlot, S().profileName);
        StartCampaign();
        return 0;
    }
    if (message == kMV2MenuActivated && id == 4) return Open(7, MV2ProfileMenuCallback), 0;
    return Default(m, message, id, args);
}

int32_t MV2MultiplayerMenuCallback(MV2MenuInstance* m, int32_t message, int32_t id,
                                   const intptr_t* args) {
    if (IsBack(message, args)) return GoBack(0, MV2MainMenuCallback);
    if (message == kMV2MenuActivated) {
        if (id == 2 || id == 3) {
            // The role is stored twice because gMV2NetHost can change during a session, while the
            // copy in hosting keeps what the player chose and decides which form opens after the
            // match.
            gMV2NetHost = S().hosting = id == 2;
            Open(8, MV2ConnectionMenuCallback);
            return 0;
        }
        if (id == 4) return OpenMain(), 0;
    }
    return Default(m, message, id, args);
}

int32_t MV2ConnectionMenuCallback(MV2MenuInstance* m, int32_t message, int32_t id,
                                  const intptr_t* args) {
    if (IsBack(message, args)) return GoBack(9, MV2MultiplayerMenuCallback);
    if (message == kMV2MenuCreate) {
        if (id == 2) {
            const int32_t answer = Default(m, message, id, args);
            // The services have to be listed before their availability is read for the two
            // buttons.
            MV2NetListServices();
            Enable(m, 2, gMV2Net.tcpAvailable);
            Enable(m, 7, gMV2Net.ipxAvailable);
            return answer;
        }
        // The creation of the last three address fields is put off. Item 3 creates them together
        // with itself, so that all four exist when the stored address is split over them.
        if (id >= 4 && id <= 6) return 1;
        if (id == 3) {
            for (int32_t other : {6, 5, 4}) Default(m, message, other, args);
            const int32_t answer = Default(m, message, id, args);
            const char* address = MV2NetGetAddress();
            if (address && *address) {
                char part[4];
                int32_t field = 3;
                const char* p = address;
                while (field <= 6) {
                    size_t n = std::strcspn(p, ".");
                    std::snprintf(part, sizeof part, "%.*s", int(n < 3 ? n : 3), p);
                    SetField(m, field++, part);
                    p += n;
                    if (*p != '.') break;
                    p++;
                }
            }
            return answer;
        }
    }
    if (message == kMV2MenuKeyUp && id >= 3 && id <= 6) {
        // Up and Down leave the address row as a whole: the field gives up the focus, then button
        // 2 above or button 7 below receives it. Left and Right stay within fields 3 to 6.
        if (Up(args)) return MV2MenuSendMessage(m, kMV2MenuFocus, id, 0), MV2MenuSendMessage(m, kMV2MenuFocus, 2, 1), 0;
        if (Down(args)) return MV2MenuSendMessage(m, kMV2MenuFocus, id, 0), MV2MenuSendMessage(m, kMV2MenuFocus, 7, 1), 0;
        if (Left(args) && id >= 4) return MV2MenuMoveFocus(m, id, -1), 0;
        if (Right(args) && id <= 5) return MV2MenuMoveFocus(m, id, 1), 0;
    }
    if (message == kMV2MenuActivated && (id == 2 || id == 7)) {
        if (id == 2) {
            S().transport = 1;
            gMV2Net.serviceIndex = 1;
            // Each part has room for four characters and a terminator, and the address for four
            // such parts, three dots and a terminator: 16 + 3 + 1 = 20.
            char parts[4][5];
            char address[20] = "";
            bool empty = false;
            for (int32_t i = 0; i < 4; i++) {
                ReadField(m, 3 + i, parts[i], 4);
                if (!parts[i][0]) empty = true;
            }
            // One empty field is enough to leave the address an empty string; a partly filled
            // address is not passed on.
            if (!empty) std::snprintf(address, sizeof address, "%s.%s.%s.%s", parts[0], parts[1], parts[2], parts[3]);
            MV2NetSetAddress(address);
        } else {
            S().transport = 2;
            gMV2Net.serviceIndex = 2;
        }
        if (!gMV2NetHost) {
            Open(21, MV2JoinMenuCallback);
        } else {
            const std::time_t now = std::time(nullptr);
            std::tm local{};
            localtime_r(&now, &local);
            // Each pass from here to the host form makes a new default from the local time, such
            // as "Marovant 14:05:09", and so replaces a session name typed earlier.
            std::snprintf(S().sessionName, sizeof S().sessionName, "Marovant %02d:%02d:%02d",
                          local.tm_hour, local.tm_min, local.tm_sec);
            Open(20, MV2HostMenuCallback);
        }
        return 0;
    }
    if (message == kMV2MenuActivated && id == 8) return Open(9, MV2MultiplayerMenuCallback), 0;
    return Default(m, message, id, args);
}

int32_t MV2HostMenuCallback(MV2MenuInstance* m, int32_t message, int32_t id, const intptr_t* args) {
    char text[33];
    // The typed name is kept before the form is left, since its field goes with it.
    if (IsBack(message, args)) return KeepFormName(m), GoBack(8, MV2ConnectionMenuCallback);
    if (message == kMV2MenuCreate) {
        const int32_t answer = Default(m, message, id, args);
        switch (id) {
        case 2: SetField(m, 2, gMV2Settings.playerName); break;
        case 3:
            std::snprintf(text, sizeof text, "%d", gMV2Settings.fragLimit);
            SetField(m, 3, text);
            break;
        case 4: SetField(m, 4, S().sessionName); break;
        case 5:
            // Entries follow the table's order, so the index chosen at Start is directly the row.
            for (const MV2NetLevel& l : kMV2NetLevelTable) AddTextId(m, 5, l.textId);
            break;
        case 6:
            // The game type is the index of the chosen entry, 0 to 2. The join form adds the same
            // three texts in the same order.
            for (int32_t t : {428, 429, 673}) AddTextId(m, 6, t);
            break;
        default:
            if (id >= 9 && id <= 13) SetTextFlags(m, id);
            break;
        }
        return answer;
    }
    if (message == kMV2MenuTick) {
        MV2MenuItemHeader* frag = MV2MenuGetItem(m, 3);
        // The limit is corrected only while none of the item's state bits is set, so the field may
        // be empty or 0 for a moment during typing. After that "0" or "abc", both read as 0, gives
        // way to the stored limit.
        if (id == 3 && frag && !(frag->flags & kMV2ItemStateMask)) {
            ReadField(m, 3, text, 10);
            if (std::atoi(text) < 1) {
                std::snprintf(text, sizeof text, "%d", gMV2Settings.fragLimit);
                SetField(m, 3, text);
            }
        }
        if (id == 7) {
            char session[33];
            ReadField(m, 2, text, 32);
            ReadField(m, 4, session, 32);
            Enable(m, 7, HasNonSpace(text) && HasNonSpace(session));
        }
        return Default(m, message, id, args);
    }
    if (message == kMV2MenuDraw && id == 7) {
        const int32_t answer = Default(m, message, id, args);
        char session[33];
        ReadField(m, 2, text, 32);
        ReadField(m, 4, session, 32);
        // One reason is shown at a time, the missing player name first.
        SayWhyDark(m, 7, !HasNonSpace(text) ? kMV2NeedsNameText : !HasNonSpace(session) ? kMV2NeedsSessionText : nullptr);
        return answer;
    }
    if (message == kMV2MenuKeyUp) {
        if (id == 7 && Down(args)) return MV2MenuMoveFocus(m, 7, 2), 0;
        if (id == 7 && Right(args)) return MV2MenuMoveFocus(m, 7, 1), 0;
        if (id == 8 && Up(args)) return MV2MenuMoveFocus(m, 8, -2), 0;
        if (id == 8 && Left(args)) return MV2MenuMoveFocus(m, 8, -1), 0;
    }
    if (message == kMV2MenuActivated && id == 7) {
        ReadField(m, 2, text, 32);
        MV2SetPlayerName(text);
        ReadField(m, 3, text, 10);
        gMV2Settings.fragLimit = std::atoi(text);
        // The name and the limit are written before the session is opened, so they are kept even
        // if that fails.
        MV2WriteSetting(MV2_SETTING_NETWORK_NAME);
        MV2WriteSetting(MV2_SETTING_FRAG_LIMIT);
        int32_t row = Chosen(m, 5);
        // Without a valid choice the first level is hosted.
        if (row < 0 || row >= kMV2NetLevels) row = 0;
        gMV2LevelToLoad = kMV2NetLevelTable[row].levelId;
        ReadField(m, 4, text, 32);
        // The form keeps the name as typed, and shows it again when the menus open on it after
        // the match; only the session carries the level's row before it (kept in the form, the
        // row would show there and go before the name once more at the next Start).
        std::snprintf(S().sessionName, sizeof S().sessionName, "%s", text);
        MV2FormatSessionName(S().hostedName, row, text);
        S().gameType = Chosen(m, 6);
        if (!MV2NetHostSession(S().hostedName)) {
            // The session could not be opened (the network's log says why): the player is told
            // over the host form, which stays for another Start or Back.
            MV2ShowMessage(kMV2NoteSlot, 1, 0, "%s", kMV2HostFailedText);
            return 0;
        }
        // The front end is left only once the session is open; until then a failure can still keep
        // the player on the form.
        LeaveFrontEnd();
        if (!MV2StartNetLevelHost()) MV2ErrorBox("Couldn't start a one player game");
        MV2MenuClose();
        MV2ResetMouseCursor();
        return 0;
    }
    if (message == kMV2MenuActivated && id == 8)
        return KeepFormName(m), Open(8, MV2ConnectionMenuCallback), 0;
    return Default(m, message, id, args);
}

// The search runs from the ticks of item 3: sessionCounter goes up from 0, the third tick asks for
// the sessions, and -1 then marks the search as finished. The list, the level label and the Start
// button all depend on that result.
int32_t MV2JoinMenuCallback(MV2MenuInstance* m, int32_t message, int32_t id, const intptr_t* args) {
    char text[33];
    if (IsBack(message, args)) return KeepFormName(m), GoBack(8, MV2ConnectionMenuCallback);
    switch (message) {
    case kMV2MenuCreate: {
        const int32_t answer = Default(m, message, id, args);
        if (id == 2) SetField(m, 2, gMV2Settings.playerName);
        if (id == 3) {
            InitText(&S().searching, 1424);
            // Creating the list resets the whole search, and the refresh button relies on this to
            // begin a new one.
            S().sessionCounter = 0;
            S().sessionFound = 0;
            std::memset(S().sessions, 0, sizeof S().sessions);
        }
        if (id == 4)
            for (int32_t t : {428, 429, 673}) AddTextId(m, 4, t);
        if (id >= 8 && id <= 11) SetTextFlags(m, id);
        return answer;
    }
    case kMV2MenuTick:
        if (id == 3 && S().sessionCounter >= 0) {
            S().sessionCounter++;
            // The first two ticks only count, which lets the searching text, drawn while the
            // counter is above 0, appear before the sessions are requested.
            if (S().sessionCounter > 2) {
                const int32_t found = MV2NetEnumSessions(reinterpret_cast<char*>(&S().sessions[0][0]), kMV2SessionRecords,
                                                       kMV2SessionRecordSize);
                // The count is held between 0 and the number of records: a failure reported as -1
                // becomes 0, and a larger count cannot lead past the array.
                S().sessionFound = found < 0 ? 0 : found > kMV2SessionRecords ? kMV2SessionRecords : found;
                for (int32_t i = 0; i < S().sessionFound; i++) {
                    char name[63];
                    // The shown name starts at byte 2, behind the two digits of the level's row.
                    std::snprintf(name, sizeof name, "%.62s", reinterpret_cast<const char*>(&S().sessions[i][2]));
                    AddText(m, 3, name);
                }
                Enable(m, 3, S().sessionFound > 0);
                Enable(m, 5, S().sessionFound > 0);
                S().sessionCounter = -1;
                // Selecting the first entry by message runs the selection branch below, which sets
                // the level label. With an empty list that branch changes nothing.
                MV2MenuSendMessage(m, kMV2MenuSelection, 3, 0);
            }
        }
        if (id == 5) {
            ReadField(m, 2, text, 32);
            // The list is enabled only when sessions were found, so its state serves here as the
            // second condition beside the name.
            Enable(m, 5, HasNonSpace(text) && !Disabled(m, 3));
        }
        return Default(m, message, id, args);
    case kMV2MenuDraw:
        if (id == 3 && S().sessionCounter > 0) {
            const Box b = ScreenBox(m, 3);
            MV2Set2DColourARGB(0xFFE0E0E0u);
            MV2DrawText({b.x, b.y}, {b.w, 20}, &S().searching, 0, 8);
        }
        if (id == 5) {
            const int32_t answer = Default(m, message, id, args);
            ReadField(m, 2, text, 32);
            // That no session exists can be said only after the search has ended; before that, a
            // dark Start with a valid name gives no reason.
            const bool searched = S().sessionCounter < 0;
            SayWhyDark(m, 5, !HasNonSpace(text)                        ? kMV2NeedsNameText
                             : searched && S().sessionFound == 0 ? kMV2NoSessionText
                                                                  : nullptr);
            return answer;
        }
        break;
    case kMV2MenuSelection:
        if (id == 3) {
            const int32_t answer = Default(m, message, id, args);
            const int32_t e = int32_t(args[0]);
            if (ListCount(m, 3) > 0 && e >= 0 && e < S().sessionFound) {
                // The level comes from the prefix of the session's name. A name without a valid
                // prefix passes -1 to the label instead of a text id.
                const int32_t row = MV2SessionLevelRow(S().sessions[e]);
                MV2MenuSetLabelText(m, 11, row >= 0 ? kMV2NetLevelTable[row].textId : -1);
            }
            return answer;
        }
        break;
    case kMV2MenuKeyUp:
        if (id == 5 && Down(args)) return MV2MenuMoveFocus(m, 5, 3), 0;
        if (id == 5 && Right(args)) return MV2MenuMoveFocus(m, 5, 1), 0;
        if (id == 6 && Down(args)) return MV2MenuMoveFocus(m, 6, 2), 0;
        if (id == 6 && Left(args)) {
            // The focus does not move to a disabled Start, but the key still counts as handled.
            if (!Disabled(m, 5)) MV2MenuMoveFocus(m, 6, -1);
            return 0;
        }
        if (id == 6 && Right(args)) return MV2MenuMoveFocus(m, 6, 1), 0;
        if (id == 7 && Up(args)) return MV2MenuMoveFocus(m, 7, -3), 0;
        if (id == 7 && Left(args)) return MV2MenuMoveFocus(m, 7, -1), 0;
        break;
    case kMV2MenuActivated:
        if (id == 5) {
            ReadField(m, 2, text, 32);
            MV2SetPlayerName(text);
            MV2WriteSetting(MV2_SETTING_NETWORK_NAME);
            S().gameType = Chosen(m, 4);
            S().chosenSession = Chosen(m, 3);
            // A choice outside the records falls back to the first session.
            if (S().chosenSession < 0 || S().chosenSession >= kMV2SessionRecords) S().chosenSession = 0;
            // The level is started only after the session was joined, and the front end is left
            // only when both succeed. Either failure opens the notice while the menus are still in
            // place.
            if (MV2NetJoinSession(S().chosenSession) && MV2StartNetLevelJoin()) {
                LeaveFrontEnd();
                MV2MenuClose();
                MV2ResetMouseCursor();
            } else {
                Open(26, MV2JoinFailedMenuCallback);
            }
            return 0;
        }
        if (id == 6) {
            // Destroying the list and creating it again empties it and sets the search back to its
            // start. The label is cleared too, as it described a session of the old list.
            MV2MenuSendMessage(m, kMV2MenuDestroy, 3);
            MV2MenuSendMessage(m, kMV2MenuCreate, 3);
            MV2MenuSetLabelText(m, 11, -1);
            return 0;
        }
        if (id == 7) return KeepFormName(m), Open(8, MV2ConnectionMenuCallback), 0;
        break;
    default: break;
    }
    return Default(m, message, id, args);
}

int32_t MV2JoinFailedMenuCallback(MV2MenuInstance* m, int32_t message, int32_t id, const intptr_t* args) {
    // Both ways out open the join form anew, so its list is created again and a new search starts.
    if (IsBack(message, args)) return GoBack(21, MV2JoinMenuCallback);
    if (message == kMV2MenuDraw && id == 2) return DrawWrapped(m, 2, 1440), 0;
    if (message == kMV2MenuActivated && id == 3) return Open(21, MV2JoinMenuCallback), 0;
    return Default(m, message, id, args);
}

int32_t MV2ChapterMenuCallback(MV2MenuInstance* m, int32_t message, int32_t id, const intptr_t* args) {
    if (IsBack(message, args)) return GoBack(17, MV2NewGameMenuCallback);
    // Items 2 to 6 lead to menus 11 to 15: item 4 opens menu 13. The menu id is passed a second
    // time as the user value, because the shared mission callback needs it to find the chapter.
    if (message == kMV2MenuActivated && id >= 2 && id <= 6)
        return Open(11 + (id - 2), MV2MissionMenuCallback, 11 + (id - 2)), 0;
    return Default(m, message, id, args);
}

namespace {
struct MissionPair {
    // The menu item's id and the mission row that it starts.
    int32_t item, row;
};
// Items are not numbered in the order of the missions: in menu 12 item 6 starts row 14 and item 2
// row 17. Rows 10 to 13 and 23 to 25 appear in none of the tables.
const MissionPair kChapter11[] = {{2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}, {7, 6}, {8, 7}, {9, 8}, {10, 9}};
const MissionPair kChapter12[] = {{6, 14}, {7, 15}, {8, 16}, {2, 17}, {3, 18}, {4, 19}, {5, 20}};
const MissionPair kChapter13[] = {{6, 21}, {7, 22}, {8, 26}, {2, 27}, {3, 28}, {4, 29}, {5, 30}};
const MissionPair kChapter14[] = {{6, 31}, {7, 32}, {8, 33}, {9, 34}, {2, 35}, {3, 36}, {4, 37}, {5, 38}};
const MissionPair kChapter15[] = {{6, 39}};
struct Chapter {
    const MissionPair* pairs;
    int32_t count;
};
// Indexed by the menu id minus 11. The counts are written by hand and have to match the arrays
// when a pair is added or removed.
const Chapter kChapters[5] = {{kChapter11, 9}, {kChapter12, 7}, {kChapter13, 7}, {kChapter14, 8}, {kChapter15, 1}};
} // namespace

// Returns 0 for an unknown menu or item, which can mean "no mission" because no table uses row 0.
// Menu 12 with item 6 gives 14; item 9 in the same menu gives 0.
int32_t MV2ChapterMissionRow(int32_t menu, int32_t item) {
    if (menu < 11 || menu > 15) return 0;
    const Chapter& c = kChapters[menu - 11];
    for (int32_t i = 0; i < c.count; i++)
        if (c.pairs[i].item == item) return c.pairs[i].row;
    return 0;
}

int32_t MV2MissionMenuCallback(MV2MenuInstance* m, int32_t message, int32_t id, const intptr_t* args) {
    if (IsBack(message, args)) return GoBack(10, MV2ChapterMenuCallback);
    if (message == kMV2MenuActivated) {
        // The chapter is the menu id, given as the user value.
        if (const int32_t row = MV2ChapterMissionRow(int32_t(m->user), id)) {
            // The start closes this menu whether it succeeds or not, so its result makes no
            // difference here. Items without a row go on to the standard handling.
            MV2StartChosenMission(row);
            return 0;
        }
    }
    return Default(m, message, id, args);
}

int32_t MV2OptionsMenuCallback(MV2MenuInstance* m, int32_t message, int32_t id, const intptr_t* args) {
    if (IsBack(message, args)) {
        Click();
        OpenTopOf();
        return 0;
    }
    if (message == kMV2MenuActivated) {
        switch (id) {
        case 2: Open(5, MV2ControlsMenuCallback); return 0;
        case 3: Open(23, MV2DisplayOptionsMenuCallback); return 0;
        case 4: Open(6, MV2ControlsFileMenuCallback); return 0;
        case 5: OpenTopOf(); return 0;
        case 6: Open(kMV2SoundMenu, MV2SoundMenuCallback); return 0;
        default: break;
        }
    }
    return Default(m, message, id, args);
}

// Changes take effect at once and are seen behind the menu. The values from before are noted as
// the items are created; item 5 writes the settings, while item 6 and Escape put the old values
// back.
int32_t MV2DisplayOptionsMenuCallback(MV2MenuInstance* m, int32_t message, int32_t id,
                                      const intptr_t* args) {
    if (IsBack(message, args)) {
        Click();
        CancelDisplayOptions();
        return 0;
    }
    switch (message) {
    case kMV2MenuCreate: {
        const int32_t answer = Default(m, message, id, args);
        if (id == 2) {
            // The order matters, as the draw branch indexes these texts by value: subtitles use
            // all three, dappling only the first when off and the third when on.
            const int32_t ids[3] = {326, 426, 322};
            for (int32_t i = 0; i < 3; i++) InitText(&S().settingTexts[i], ids[i]);
            S().savedSubtitles = MV2GetSubtitles();
        }
        if (id == 3) S().savedDappling = gMV2Settings.worldCaustics;
        if (id == 4) {
            for (int32_t i = 0; i < 4; i++) InitText(&S().shadowTexts[i], 663 + i);
            S().savedShadows = MV2GetShadows();
            // Places the control at the current mode when the screen opens.
            MV2MenuSendMessage(m, kMV2MenuSetValue, 4, S().savedShadows);
        }
        return answer;
    }
    case kMV2MenuDraw:
        if (id == 2 || id == 3) {
            MV2MenuItemHeader* item = MV2MenuGetItem(m, id);
            if (!item) return 0;
            float sx = 1, sy = 1;
            MV2GetScreenScale(&sx, &sy);
            // A focused or pressed line is drawn in the highlight colour, its label and its value
            // alike. These two items are drawn entirely here, without the standard drawing.
            const bool lit = item->flags & (kMV2ItemFocused | kMV2ItemPressed);
            MV2Set2DColourARGB(lit ? 0xFFFFE000u : 0xFFE0E0E0u);
            const MV2TextPoint at = {item->x * sx, item->y * sy}, size = {item->width * sx, item->height * sy};
            if (MV2TextDescriptor* label = MV2MenuItemText(item)) MV2DrawTextShadowed(at, size, label, 1, 8, lit);
            int32_t value;
            if (id == 2) value = MV2GetSubtitles() == 0 ? 0 : MV2GetSubtitles() == 1 ? 1 : 2;
            else value = gMV2Settings.worldCaustics ? 2 : 0;
            MV2DrawTextShadowed(at, size, &S().settingTexts[value], 2, 8, lit);
            return 0;
        }
        if (id == 4) {
            const int32_t answer = Default(m, message, id, args);
            MV2MenuItemHeader* item = MV2MenuGetItem(m, 4);
            float sx = 1, sy = 1;
            MV2GetScreenScale(&sx, &sy);
            int32_t mode = MV2GetShadows();
            // A mode outside 0 to 3 is shown as 0, which keeps the index within the four shadow
            // texts.
            if (mode < 0 || mode > 3) mode = 0;
            MV2Set2DColourARGB(0xFFE0E0E0u);
            MV2DrawText({item->x * sx, item->y * sy + (item->height + 20) / 2}, {item->width * sx, 20},
                        &S().shadowTexts[mode], 0, 8);
            return answer;
        }
        break;
    case kMV2MenuKeyUp:
        // The arrows stop at the ends of the range, 0 and 2, and click only when the value really
        // changes. Activating the line instead goes round: 0, 1, 2 and back to 0.
        if (id == 2 && Left(args) && MV2GetSubtitles() > 0) return Click(), MV2SetSubtitles(MV2GetSubtitles() - 1), 0;
        if (id == 2 && Right(args) && MV2GetSubtitles() < 2) return Click(), MV2SetSubtitles(MV2GetSubtitles() + 1), 0;
        if (id == 3 && Left(args) && gMV2Settings.worldCaustics) return Click(), SetDappling(0), 0;
        if (id == 3 && Right(args) && !gMV2Settings.worldCaustics) return Click(), SetDappling(1), 0;
        if (id == 5 && Down(args)) return MV2MenuMoveFocus(m, 5, 2), 0;
        if (id == 5 && Right(args)) return MV2MenuMoveFocus(m, 5, 1), 0;
        if (id == 6 && Up(args)) return MV2MenuMoveFocus(m, 6, -2), 0;
        if (id == 6 && Left(args)) return MV2MenuMoveFocus(m, 6, -1), 0;
        break;
    case kMV2MenuValueChanged:
        if (id == 4) return MV2SetShadows(int32_t(args[0])), 0;
        break;
    case kMV2MenuActivated:
        if (id == 2) return MV2SetSubtitles((MV2GetSubtitles() + 1) % 3), 0;
        if (id == 3) return SetDappling(!gMV2Settings.worldCaustics), 0;
        if (id == 5) {
            for (int32_t setting : {MV2_SETTING_SUBTITLES, MV2_SETTING_DAPPLING, MV2_SETTING_SHADOWS,
                                    MV2_SETTING_DETAIL})
                MV2WriteSetting(setting);
            Open(22, MV2OptionsMenuCallback);
            return 0;
        }
        if (id == 6) return CancelDisplayOptions(), 0;
        break;
    default: break;
    }
    return Default(m, message, id, args);
}

// Null while there is no background to draw. MV2CloseSaveScreen destroys the raster, so other code
// must not keep the pointer beyond that call.
TvRaster* gMV2SaveScreenBackground = nullptr;

void MV2CloseSaveScreen() {
    if (TvCamera* camera = gMV2MainCamera) {
        // Sets the main camera's view window back to 0.55 both ways; without a camera this step is
        // skipped.
        const TvV2d window = {0.55f, 0.55f};
        TvCameraSetViewWindow(camera, &window);
    }
    if (gMV2SaveScreenBackground) TvRasterDestroy(gMV2SaveScreenBackground);
    // Cleared after the raster is destroyed, so a second close does not destroy it again and the
    // drawing function below draws nothing.
    gMV2SaveScreenBackground = nullptr;
    // The game goes on only when no fatal message is showing; with one on the screen the pause is
    // left in place.
    if (!gMV2Messages.on[kMV2FatalSlot]) MV2PauseGame(0);
}

void MV2DrawSaveScreenBackground() {
    if (gMV2SaveScreenBackground) MV2DrawBackgroundRaster(gMV2SaveScreenBackground);
}

/*
 * Turns raw key, mouse and joystick input into a table of numbered actions, once per pass, and
 * lets the current section's handler act on it. The event handler stores button states and axis
 * values as they arrive; MV2ProcessControls then tests the section's bindings against them, fills
 * the action table, re-enables held-off inputs and calls the handler. Bindings and their items are
 * blocks of two free lists, chained per section, and come from the controls file or from the add
 * functions. All of it shares gMV2Controls, so the order of steps within a pass matters.
 */
#include "shell/controls.h"

#include "engine/core/memory.h"
#include "engine/core/stream.h"
#include "platform/crt/crt.h"
#include "game/frontend/menus.h"
#include "game/frontend/missionmap.h"
#include "game/player/player.h"
#include "platform/win32/files.h"
#include "platform/win32/win32.h"
#include "platform/winmm/winmm.h"
#include "shell/bytes.h"
#include "shell/cursor.h"
#include "shell/errors.h"
#include "shell/events.h"
#include "shell/gameinit.h"
#include "shell/gamestate.h"
#include "shell/input.h"
#include "shell/screendump.h"
#include "shell/sounds.h"
#include "shell/window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

MV2Controls gMV2Controls;

namespace {

constexpr int32_t kBindingsPerChunk = 512;
constexpr int32_t kItemsPerChunk = 768;
// Bounds the curve index on reading and sets the number of curves written. It must not exceed
// kMV2ControlAxes, the number of rows in the curve table.
constexpr int32_t kMaxCurves = 12;
// Bytes that stand between a curve's index and its values in the file: skipped on reading, written
// as zeros.
constexpr size_t kCurveSkip = 256;

constexpr int32_t kActionConfirm = 14;
constexpr int32_t kActionCursorButton0 = 28;
constexpr int32_t kActionCursorButton1 = 29;
constexpr int32_t kActionCursorX = 30;
constexpr int32_t kActionCursorY = 31;
constexpr int32_t kActionMapScrollOn = 37;
constexpr int32_t kActionMapScrollOff = 38;
constexpr int32_t kActionDisplayFlag = 40;
constexpr int32_t kActionOwnCraft = 41;
constexpr int32_t kActionSelectedView = 49;
constexpr int32_t kActionDump = 50;
constexpr int32_t kActionSkip = 51;

// Creates whichever list is missing, so reading a file or adding a binding also works before
// MV2InitialiseControls or after a shutdown. False means that at least one list could not be made.
bool EnsureLists() {
    MV2Controls& c = gMV2Controls;
    if (!c.bindingList) c.bindingList = TvFreeListCreate(sizeof(MV2ControlBinding), kBindingsPerChunk);
    if (!c.itemList) c.itemList = TvFreeListCreate(sizeof(MV2ControlItem), kItemsPerChunk);
    return c.bindingList && c.itemList;
}

// Gives a chain back to the lists, items before their binding. Each next pointer is read before
// its block is freed, as the block may not be touched afterwards. A null chain is fine, but the
// caller must reset or replace the section's head and count itself.
void FreeBindingChain(MV2ControlBinding* binding) {
    while (binding) {
        MV2ControlBinding* next = binding->next;
        for (MV2ControlItem* item = binding->items; item;) {
            MV2ControlItem* nextItem = item->next;
            TvFreeListFree(gMV2Controls.itemList, item);
            item = nextItem;
        }
        TvFreeListFree(gMV2Controls.bindingList, binding);
        binding = next;
    }
}

// A factor of one everywhere leaves a curved axis at plain value times scale.
void SetCurvesToOne(float (*curves)[kMV2CurveSize]) {
    for (int32_t a = 0; a < kMV2ControlAxes; ++a)
        for (int32_t i = 0; i < kMV2CurveSize; ++i)
            curves[a][i] = 1.0f;
}

// Little-endian fields of the controls file.
bool ReadU32(TvStream* s, uint32_t* out) {
    uint8_t b[4];
    if (TvStreamRead(s, b, 4) != 4) return false;
    *out = MV2ReadU32(b);
    return true;
}
bool ReadI32(TvStream* s, int32_t* out) {
    uint32_t v;
    if (!ReadU32(s, &v)) return false;
    *out = int32_t(v);
    return true;
}
// Copies the bits without judging them, so a file can bring in an infinity or a NaN; Pixels and
// the curve index guard against that later.
bool ReadF32(TvStream* s, float* out) {
    uint32_t v;
    if (!ReadU32(s, &v)) return false;
    std::memcpy(out, &v, 4);
    return true;
}
bool WriteU32(TvStream* s, uint32_t v) {
    uint8_t b[4];
    MV2WriteU32(b, v);
    return TvStreamWrite(s, b, 4) != nullptr;
}
bool WriteF32(TvStream* s, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return WriteU32(s, v);
}

// One binding and its items, appended to `tail`; false on a bad or cut record.
bool ReadBinding(TvStream* s, MV2ControlBinding*** tail) {
    int32_t action;
    float scale;
    uint32_t axisFlag;
    // Record order: action, scale, axis flag, three axis words only when the flag is set, item
    // count, then four words per item. WriteBody must keep the same order.
    if (!ReadI32(s, &action) || !ReadF32(s, &scale) || !ReadU32(s, &axisFlag)) return false;
    if (action < 0 || action >= kMV2Actions) return false;
    auto* b = static_cast<MV2ControlBinding*>(TvFreeListAlloc(gMV2Controls.bindingList));
    if (!b) return false;
    *b = {};
    // The binding is linked into the chain before the rest of its record is read. If the record
    // then turns out bad, the caller's FreeBindingChain still reaches it and the items read so
    // far.
    b->action = action;
    b->scale = scale;
    b->axisFlag = axisFlag;
    **tail = b;
    *tail = &b->next;
    if (axisFlag) {
        for (int32_t& w : b->axisWords)
            if (!ReadI32(s, &w)) return false;
        // The second axis word indexes both the axis values and the curves, so it is checked
        // before anything can use it.
        if (b->axisWords[1] < 0 || b->axisWords[1] >= kMV2ControlAxes) return false;
    }
    uint32_t count;
    if (!ReadU32(s, &count)) return false;
    MV2ControlItem** itemTail = &b->items;
    for (uint32_t i = 0; i < count; ++i) {
        int32_t words[4];
        for (int32_t& w : words)
            if (!ReadI32(s, &w)) return false;
        if (words[0] < 0 || words[0] >= kMV2InputCodes) return false;
        auto* item = static_cast<MV2ControlItem*>(TvFreeListAlloc(gMV2Controls.itemList));
        if (!item) return false;
        *item = {words[0], nullptr, words[1], words[2], words[3]};
        *itemTail = item;
        itemTail = &item->next;
        // Counted as items are linked, so the count matches the chain; WriteBody writes this count
        // ahead of the items.
        ++b->itemCount;
    }
    return true;
}

// The sections and curves of an open file, read into `sections` and `curves`.
bool ReadBody(TvStream* s, MV2ControlSection* sections, float (*curves)[kMV2CurveSize]) {
    uint32_t numSections;
    if (!ReadU32(s, &numSections)) return false;
    // A section may come back under several headers: each keeps the end of its chain.
    MV2ControlBinding** tails[kMV2ControlSections];
    for (int32_t id = 0; id < kMV2ControlSections; ++id)
        tails[id] = &sections[id].first;
    for (uint32_t i = 0; i < numSections; ++i) {
        uint32_t id, count;
        if (!ReadU32(s, &id) || !ReadU32(s, &count)) return false;
        // The unsigned comparison also turns away an id that would be negative as a signed number.
        if (id >= uint32_t(kMV2ControlSections)) return false;
        MV2ControlSection& section = sections[id];
        MV2ControlBinding**& tail = tails[id];
        for (uint32_t j = 0; j < count; ++j) {
            if (!ReadBinding(s, &tail)) return false;
            ++section.count;
        }
    }
    // Curves the file doesn't mention stay at one. An index that comes twice keeps the later
    // values.
    SetCurvesToOne(curves);
    uint32_t numCurves;
    if (!ReadU32(s, &numCurves)) return false;
    for (uint32_t i = 0; i < numCurves; ++i) {
        uint32_t index;
        if (!ReadU32(s, &index) || index >= uint32_t(kMaxCurves)) return false;
        if (TvStreamSkip(s, kCurveSkip) == nullptr) return false;
        for (float& v : curves[index])
            if (!ReadF32(s, &v)) return false;
    }
    return true;
}

// Writes what ReadBody reads, after the version. `numSections` must be the number of sections with
// a count above zero, because the others are passed over here and the reader trusts the number to
// find the curves.
bool WriteBody(TvStream* s, uint32_t numSections) {
    const MV2Controls& c = gMV2Controls;
    if (!WriteU32(s, kMV2ControlsVersion) || !WriteU32(s, numSections)) return false;
    for (int32_t id = 0; id < kMV2ControlSections; ++id) {
        const MV2ControlSection& section = c.sections[id];
        if (section.count <= 0) continue;
        if (!WriteU32(s, uint32_t(id)) || !WriteU32(s, uint32_t(section.count))) return false;
        for (const MV2ControlBinding* b = section.first; b; b = b->next) {
            if (!WriteU32(s, uint32_t(b->action)) || !WriteF32(s, b->scale) ||
                !WriteU32(s, b->axisFlag))
                return false;
            if (b->axisFlag)
                for (int32_t w : b->axisWords)
                    if (!WriteU32(s, uint32_t(w))) return false;
            if (!WriteU32(s, uint32_t(b->itemCount))) return false;
            // The four words go out in the order ReadBinding takes them in: code, wanted, edge
            // mode, word3.
            for (const MV2ControlItem* item = b->items; item; item = item->next)
                for (int32_t w : {item->code, item->wanted, item->edgeMode, item->word3})
                    if (!WriteU32(s, uint32_t(w))) return false;
        }
    }
    static const uint8_t zeros[kCurveSkip] = {};
    if (!WriteU32(s, kMaxCurves)) return false;
    for (int32_t i = 0; i < kMaxCurves; ++i) {
        if (!WriteU32(s, uint32_t(i)) || !TvStreamWrite(s, zeros, sizeof zeros)) return false;
        for (float v : c.curves[i])
            if (!WriteF32(s, v)) return false;
    }
    return true;
}

// The state of an input code now: keys from the key-state table, the rest as the event
// handler keeps them.
int32_t InputState(int32_t code) {
    if (code < 256) return gMV2KeyStates[code] & MV2_KEY_HELD;
    return gMV2Controls.state[code];
}

// Tells whether one item's condition is met, and notes changes of its input on the way. The first
// look at a changed input updates `previous`, but the edge bit stays until MV2ProcessControls
// clears it, so several bindings on one code see the same press within a pass.
bool ItemHolds(const MV2ControlItem& item) {
    MV2Controls& c = gMV2Controls;
    int32_t code = item.code;
    if (code < 0 || code >= kMV2InputCodes) return false;
    int32_t now = InputState(code);
    if (now != c.previous[code]) {
        // For example, a button going from 0 to 1 sets bit 0. On the next pass it equals
        // `previous`, no bit is set, and an edge item no longer holds while a level item still
        // does.
        c.edge[code] |= now ? 1 : 2;
        c.previous[code] = now;
    } else if (!now && code < 256 && (gMV2KeyStates[code] & MV2_KEY_PRESSED)) {
        // Pressed and let go again since the last evaluation (both in one message pump, as a
        // quick tap comes): the press and the release still count.
        c.edge[code] |= 3;
    }
    // Tested only after the edge is noted, so changes of a disabled input are still tracked and
    // don't turn up as a late press once it is enabled.
    if (!c.enabled[code]) return false;
    if (item.edgeMode) return (c.edge[code] & (item.wanted ? 1 : 2)) != 0;
    return now == item.wanted;
}

bool MenuOpen() {
    return MV2MenuGetCurrentInstance() != nullptr;
}

// An axis value as a whole number of pixels: a value from a controls file's scale can be huge
// or not a number, which no conversion to int may see.
int32_t Pixels(float v) {
    // Only a NaN differs from itself. The test has to come first, since std::clamp would hand a
    // NaN through unchanged.
    if (!(v == v)) return 0;
    return int32_t(std::clamp(v, -1.0e6f, 1.0e6f));
}

void MoveCursor() {
    const MV2Action* a = gMV2Controls.actions;
    // One active axis is enough: the other action was cleared at the start of the pass and adds a
    // movement of 0.
    if (a[kActionCursorX].active || a[kActionCursorY].active)
        MV2MouseMoved(Pixels(a[kActionCursorX].value), Pixels(a[kActionCursorY].value));
}

void GlobalCommands() {
    MV2Controls& c = gMV2Controls;
    const MV2Action* a = c.actions;
    if (a[kActionDump].active) MV2ScreenDump(nullptr);
    if (a[kActionDisplayFlag].active) c.displayFlag = !c.displayFlag;
    if (MenuOpen()) return;
    // A message on the screen takes the confirm key itself.
    if (a[kActionConfirm].active && !gMV2Messages.showing) MV2MenuOpenTop();
    if (a[kActionSelectedView].active) MV2ToggleSelectedObjectView();
    if (a[kActionOwnCraft].active && MV2GetPlayerObject() != MV2GetPlayerSub())
        MV2TakeControlOfCraft(MV2GetPlayerSub());
    // Slot i of the command table belongs to entry i here: slots 0 to 5 are actions 42 to 47, slot
    // 6 is action 52. A slot holding 0 is empty and is passed over. If several fire in one pass,
    // each runs and lastCommand keeps the last.
    static constexpr int32_t commandActions[7] = {42, 43, 44, 45, 46, 47, 52};
    for (int32_t i = 0; i < 7; ++i) {
        if (!a[commandActions[i]].active || !c.commands[i]) continue;
        MV2ExecuteCommand(c.commands[i]);
        c.lastCommand = c.commands[i];
    }
}

void HandlerGlobal() {
    GlobalCommands();
}

void HandlerGlobalAndCursor() {
    GlobalCommands();
    MoveCursor();
}

void HandlerMap() {
    const MV2Action* a = gMV2Controls.actions;
    GlobalCommands();
    MoveCursor();
    // Tested after GlobalCommands, which may have just opened a menu with the confirm action.
    if (!MenuOpen() && !MV2IsMouseCursorShown()) MV2ShowMouseCursor();
    // If both scroll actions are active in one pass, the second call wins and free scroll ends up
    // off.
    if (a[kActionMapScrollOn].active) MV2MapSetFreeScroll(1);
    if (a[kActionMapScrollOff].active) MV2MapSetFreeScroll(0);
    MV2SetMouseMode(a[kActionCursorButton0].active ? 0 : 1);
    MV2MouseButton(0, a[kActionCursorButton0].active);
    MV2MouseButton(1, a[kActionCursorButton1].active);
}

// Title pictures and cut-scenes: the prompt of state 6 and the cut-scene of state 8 give way
// to the title menu.
void HandlerSequence() {
    MV2Controls& c = gMV2Controls;
    const MV2Action* a = c.actions;
    // Worked out afresh on each pass, so the request drops back to 0 once neither action is
    // active. Either action sets it, while leaving takes action 51 in state 6 and action 14 in
    // state 8.
    c.skipRequest = a[kActionConfirm].active || a[kActionSkip].active;
    bool gameOver = MV2GetGameOverState() != 0;
    bool leave = false;
    if (gMV2GameState.sequence == 6 && !MenuOpen() && a[kActionSkip].active && !gameOver)
        leave = true;
    if (gMV2GameState.sequence == 8 && a[kActionConfirm].active && !gameOver) leave = true;
    if (leave) MV2RequestModeAndSequence(8, 7);
}

void HandlerMenu() {
    const MV2Action* a = gMV2Controls.actions;
    MoveCursor();
    MV2MouseButton(0, a[kActionCursorButton0].active);
    MV2MouseButton(1, a[kActionCursorButton1].active);
    // A message over the menus (a note with its OK) takes the keys itself: the Return that
    // dismisses it does not press the item lit under it.
    if (gMV2Messages.showing)
        MV2MenuPassInputBy();
    else
        MV2MenuHandleInput();
}

using SectionHandler = void (*)();
// Indexed by section number, so the order is fixed and each section needs an entry; a short list
// would leave null pointers to be called. MV2ProcessControls picks entry 16 whenever a menu is
// open.
constexpr SectionHandler kHandlers[kMV2ControlSections] = {
    HandlerGlobal,          HandlerMap,      HandlerGlobalAndCursor, HandlerGlobalAndCursor,
    HandlerGlobalAndCursor, HandlerGlobalAndCursor, HandlerGlobalAndCursor, HandlerSequence,
    HandlerSequence,        HandlerGlobalAndCursor, HandlerGlobalAndCursor, HandlerSequence,
    HandlerGlobal,          HandlerGlobal,   HandlerGlobal,          HandlerGlobal,
    HandlerMenu,            HandlerMenu};

// The signed difference keeps working when the 32-bit millisecond clock wraps. With a time of
// 0xFFFFFFF0 and a clock of 0x10 the difference is 32, so the time has passed. It holds for spans
// below 2^31 ms, about 24 days.
bool TimePassed(uint32_t time) {
    return int32_t(timeGetTime() - time) >= 0;
}

void SetInput(int32_t code, int32_t value) {
    if (code >= 0 && code < kMV2InputCodes) gMV2Controls.state[code] = value;
}

} // namespace

void MV2InitialiseControls() {
    MV2Controls& c = gMV2Controls;
    MV2SetEventCallback(MV2ControlsEventHandler);
    MV2PlatformRequest(10, 0, 0, 0);
    MV2PlatformRequest(1, 0, 0, 0);
    MV2PlatformRequest(20, 0, 0, 0);
    MV2PlatformRequest(30, 0, 0, 0);
    EnsureLists();
    for (int32_t i = 0; i < kMV2ControlSections; ++i)
        c.sections[i].id = i;
    SetCurvesToOne(c.curves);
    // `enabled` and `disabledCount` go together: the count is the number of zero entries, and the
    // enabling pass in MV2ProcessControls doesn't run when it is 0.
    std::memset(c.enabled, 1, sizeof c.enabled);
    c.disabledCount = 0;
    HKL layout = GetKeyboardLayout(0);
    // The low word of a keyboard layout handle is its language identifier. The result picks the
    // table in MV2IsKeyBindable.
    c.layout = MV2KeyboardLayoutForLanguage(uint16_t(uintptr_t(layout) & 0xFFFF));
    MV2PlatformRequest(172, 0, 0, c.layout);
}

void MV2ShutdownControls() {
    MV2Controls& c = gMV2Controls;
    MV2PlatformRequest(11, 0, 0, 0);
    MV2PlatformRequest(2, 0, 0, 0);
    MV2PlatformRequest(21, 0, 0, 0);
    MV2PlatformRequest(31, 0, 0, 0);
    // The blocks go with their lists.
    for (MV2ControlSection& s : c.sections)
        s.count = 0, s.first = nullptr;
    // Heads and counts are already cleared, so nothing points into the lists when they go. The
    // null pointers let EnsureLists build new ones later.
    if (c.bindingList) TvFreeListDestroy(c.bindingList);
    if (c.itemList) TvFreeListDestroy(c.itemList);
    c.bindingList = nullptr;
    c.itemList = nullptr;
}

// Only records input; no action runs from here. Buttons go to `state`, keys to the key-state
// table, axes to `axes` with their active mark, and MV2ProcessControls reads them on its next
// pass. Events that aren't input are handed to the platform.
int32_t MV2ControlsEventHandler(uint32_t event, intptr_t a, intptr_t b, int32_t c) {
    MV2Controls& ctl = gMV2Controls;
    switch (event) {
    case MV2_EVENT_LBUTTON_DOWN:
    case MV2_EVENT_LBUTTON_UP: SetInput(kMV2MouseButtonCode, event == MV2_EVENT_LBUTTON_DOWN); return 1;
    case MV2_EVENT_RBUTTON_DOWN:
    case MV2_EVENT_RBUTTON_UP:
        SetInput(kMV2MouseButtonCode + 1, event == MV2_EVENT_RBUTTON_DOWN);
        return 1;
    case MV2_EVENT_MBUTTON_DOWN:
    case MV2_EVENT_MBUTTON_UP:
        SetInput(kMV2MouseButtonCode + 2, event == MV2_EVENT_MBUTTON_DOWN);
        return 1;
    case MV2_EVENT_MOUSE_MOVE:
        if (b) {
            const auto* pair = reinterpret_cast<const POINT*>(b);
            // A second move before the next pass replaces the first instead of adding to it. The
            // active marks last until MV2ProcessControls clears them, so without a new move the
            // mouse axes drive nothing.
            ctl.axes[kMV2AxisMouseX] = float(pair->x);
            ctl.axes[kMV2AxisMouseX + 1] = float(pair->y);
            ctl.axisActive[kMV2AxisMouseX] = ctl.axisActive[kMV2AxisMouseX + 1] = 1;
        }
        return 1;
    case MV2_EVENT_KEY_DOWN:
        if (c != MV2_NO_KEY) MV2KeyPressed(uint32_t(c));
        return 1;
    case MV2_EVENT_KEY_UP:
        if (c != MV2_NO_KEY) MV2KeyReleased(uint32_t(c));
        return 1;
    case MV2_EVENT_JOYSTICK: {
        if (!b || c < 1 || c > kMV2Joysticks) return 1;
        const auto* s = reinterpret_cast<const MV2JoystickState*>(b);
        // Only joystick 1 drives axes, 3 to 10 in this order. The others give buttons alone.
        if (c == 1) {
            const float values[8] = {s->x, s->y, s->z, s->rx, s->ry, s->rz, s->sliders[0],
                                     s->sliders[1]};
            for (int32_t i = 0; i < 8; ++i) {
                ctl.axes[kMV2AxisJoystickX + i] = values[i];
                ctl.axisActive[kMV2AxisJoystickX + i] = 1;
            }
        }
        // Each joystick has its own run of 20 codes: button 3 of joystick 2 is 400 + 20 + 3 = 423,
        // and the highest code, button 19 of joystick 5, is 499, still inside the 512 input codes.
        int32_t first = kMV2JoystickButtonCode + kMV2JoystickButtons * (c - 1);
        for (int32_t i = 0; i < kMV2JoystickButtons; ++i)
            SetInput(first + i, (s->buttons >> i) & 1);
        return 1;
    }
    case MV2_EVENT_CENTRE_CURSOR:
    case MV2_EVENT_MOUSE_OFF:
    case MV2_EVENT_KEYBOARD_ON:
    case MV2_EVENT_KEYBOARD_OFF:
    case MV2_EVENT_OPEN_INPUT:
    case MV2_EVENT_CLOSE_INPUT:
    case MV2_EVENT_TIMER_ON:
    case MV2_EVENT_TIMER_OFF: return MV2PlatformEventHandler(event, a, b, c);
    default: return MV2PlatformRequest(event, a, b, c);
    }
}

int32_t MV2ReadControlStream(TvStream* s) {
    if (!s || !EnsureLists()) return 0;
    uint32_t version = 0;
    if (!ReadU32(s, &version) || version != kMV2ControlsVersion) {
        MV2ErrorBox("Control File out of date");
        return 0;
    }
    // Read into new lists; a bad file leaves the bindings as they were.
    MV2ControlSection sections[kMV2ControlSections] = {};
    // Static to keep 12 KB of floats off the stack, so two reads must not run at the same time.
    static float curves[kMV2ControlAxes][kMV2CurveSize];
    if (!ReadBody(s, sections, curves)) {
        for (MV2ControlSection& section : sections)
            FreeBindingChain(section.first);
        return 0;
    }
    MV2Controls& c = gMV2Controls;
    for (int32_t i = 0; i < kMV2ControlSections; ++i) {
        // The old chain is freed before its head is overwritten, and the new one then belongs to
        // the section. The id is set again because the local sections all carry 0.
        FreeBindingChain(c.sections[i].first);
        c.sections[i] = sections[i];
        c.sections[i].id = i;
    }
    std::memcpy(c.curves, curves, sizeof curves);
    return 1;
}

int32_t MV2ReadControlFile(const char* path) {
    TvStream* s = TvStreamOpen(TV_STREAM_FILENAME, TV_STREAM_READ, path);
    if (!s) return 0;
    int32_t result = MV2ReadControlStream(s);
    TvStreamClose(s, nullptr);
    return result;
}

int32_t MV2WriteControlFile(const char* path) {
    // Uses the same test as WriteBody, so the number in the header agrees with the sections that
    // follow.
    uint32_t numSections = 0;
    for (const MV2ControlSection& s : gMV2Controls.sections)
        if (s.count > 0) ++numSections;
    // Nothing to write: the user's file is kept.
    if (numSections == 0) return 0;
    // The new file is written beside the old one and takes its place only when whole: a write
    // that fails (a full disk) keeps the player's controls, which the next start needs.
    const std::string temporary = std::string(path) + ".tmp";
    TvStream* s = TvStreamOpen(TV_STREAM_FILENAME, TV_STREAM_WRITE, temporary.c_str());
    bool ok = s != nullptr;
    if (s) {
        ok = WriteBody(s, numSections);
        // The close stands first in the expression so that it runs even after a failed write, and
        // a failure on closing counts as a failed save.
        ok = TvStreamClose(s, nullptr) && ok;
        const std::string from = PlatformResolvePath(temporary.c_str());
        ok = ok && std::rename(from.c_str(), PlatformResolvePath(path).c_str()) == 0;
        if (!ok) std::remove(from.c_str());
    }
    SetFileAttributesA(path, FILE_ATTRIBUTE_READONLY);
    return ok ? 1 : 0;
}

// Marks all 512 inputs disabled and empties the action table, so code later in the same pass finds
// no action active. `spent` is left alone on purpose: it keeps a key whose press has just acted
// disabled until it is released. A time already past lets inputs return from the next pass.
void MV2ResetControls(uint32_t time) {
    MV2Controls& c = gMV2Controls;
    std::memset(c.enabled, 0, sizeof c.enabled);
    c.disabledCount = kMV2InputCodes;
    std::memset(c.actions, 0, sizeof c.actions);
    c.enableTime = time;
}

void MV2ResetControlsSoon() {
    MV2ResetControls(timeGetTime() + kMV2ControlsHoldOffMs);
}

// Runs one pass: clear the actions, choose the section, evaluate its bindings, enable inputs,
// clear the edges, call the handler. An open menu replaces the section asked for, and the console
// flag replaces both.
void MV2ProcessControls(int32_t section) {
    MV2Controls& c = gMV2Controls;
    std::memset(c.actions, 0, sizeof c.actions);
    if (MenuOpen()) section = 16;
    if (c.consoleFlag) {
        section = 3;
        c.consoleShown = 0;
    }
    if (section >= 0 && section < kMV2ControlSections) {
        for (MV2ControlBinding* b = c.sections[section].first; b; b = b->next) {
            if (b->action < 0 || b->action >= kMV2Actions) continue;
            // All items must hold, and a binding without items always does. The walk stops at the
            // first item that fails, so later ones aren't sampled by this binding and their edges
            // may only be noticed on a later pass.
            bool holds = true;
            for (MV2ControlItem* item = b->items; item && holds; item = item->next)
                holds = ItemHolds(*item);
            if (!holds) continue;
            // A separate walk, because only a binding that held as a whole uses up its presses.
            // Marking them during the test would also spend keys of bindings that did nothing.
            for (const MV2ControlItem* item = b->items; item; item = item->next)
                if (item->edgeMode && item->wanted && item->code >= 0 && item->code < kMV2InputCodes)
                    c.spent[item->code] = 1;
            // Several bindings may share an action; a later one in the chain that holds overwrites
            // the value of an earlier one.
            MV2Action& a = c.actions[b->action];
            if (!b->axisFlag) {
                a.active = 1;
                a.value = b->scale;
                continue;
            }
            int32_t axis = b->axisWords[1];
            if (axis < 0 || axis >= kMV2ControlAxes || !c.axisActive[axis]) continue;
            float v = c.axes[axis];
            a.active = 1;
            a.axis = 1;
            // Axes 0 to 2 are scaled straight, without a curve.
            if (axis <= 2) {
                a.value = v * b->scale;
            } else {
                // The size of the value picks the curve point and the sign returns with the last
                // factor. For v = -0.5, -127.5 is cut to -127 and gives point 127, and the result
                // is curve[127] * scale * -0.5. Sizes from 255 up and NaN use point 255, so the
                // index stays in the table.
                float index = std::fabs(std::trunc(v * 255.0f));
                int32_t i = index >= 255.0f || std::isnan(index) ? 255 : int32_t(index);
                a.value = c.curves[axis][i] * b->scale * v;
            }
        }
    }
    // After the hold-off an input comes back when it is up, or held without its press having
    // acted: a key held through the change (W put down during the launch) drives from then on.
    for (int32_t code = 0; code < kMV2InputCodes; ++code)
        if (c.spent[code] && !InputState(code)) c.spent[code] = 0;
    // Comes after the bindings, so an input enabled here acts on the next pass at the earliest,
    // and before the edges are cleared, because one that changed in this pass waits another.
    if (c.disabledCount > 0 && TimePassed(c.enableTime)) {
        for (int32_t code = 0; code < kMV2InputCodes; ++code) {
            if (!c.enabled[code] && !c.edge[code] && !c.spent[code]) {
                c.enabled[code] = 1;
                --c.disabledCount;
            }
        }
    }
    // Edges and axis marks count for one pass. The handlers work from the action table, so
    // clearing here takes nothing from them.
    std::memset(c.edge, 0, sizeof c.edge);
    std::memset(c.axisActive, 0, sizeof c.axisActive);
    if (c.consoleFlag) {
        MV2ClearKeyStateBits(MV2_KEY_PRESSED);
        return;
    }
    if (section < 0 || section >= kMV2ControlSections) {
        MV2DebugPrint("ControlSectionHandler does not exist\n");
    } else {
        kHandlers[section]();
    }
    // The press notes go only after the section's handler: the menus read a key that went down
    // and up again within one pass (a slow one) by its note, which is all that is left of it.
    MV2ClearKeyStateBits(MV2_KEY_PRESSED);
}

MV2ControlBinding* MV2FindBinding(MV2ControlSection* section, int32_t action) {
    if (!section) return nullptr;
    for (MV2ControlBinding* b = section->first; b; b = b->next)
        if (b->action == action) return b;
    return nullptr;
}

// Goes on after `binding`, so together with MV2FindBinding it visits all bindings of an action in
// chain order. A null binding gives null.
MV2ControlBinding* MV2FindNextBinding(MV2ControlBinding* binding, int32_t action) {
    for (MV2ControlBinding* b = binding ? binding->next : nullptr; b; b = b->next)
        if (b->action == action) return b;
    return nullptr;
}

// Tells whether a code may be bound: codes from 300 up, a fixed set, and a few more that depend on
// the keyboard layout. Code 108 is left out of its range and is in no table, so it is refused. A
// refusal also plays a sound, so don't call this as a silent query.
int32_t MV2IsKeyBindable(int32_t code) {
    if (code >= 300) return 1;
    if (code >= 97 && code <= 122 && code != 108) return 1;
    if ((code >= 141 && code <= 167) || (code >= 171 && code <= 173) || code == 175) return 1;
    static const int32_t layout1[] = {33, 36, 42, 44, 58, 59, 60, 94, 249};
    static const int32_t layout2[] = {35, 43, 44, 45, 46, 60, 228, 246, 252};
    static const int32_t layout3[] = {43, 44, 45, 46, 60, 224, 232, 242, 249};
    static const int32_t layout7[] = {39, 44, 46, 47, 59, 91, 93};
    static const int32_t other[] = {39, 44, 46, 47, 59, 91, 92, 93};
    auto in = [code](const auto& list) {
        for (int32_t v : list)
            if (v == code) return true;
        return false;
    };
    bool yes;
    switch (gMV2Controls.layout) {
    case 1: yes = in(layout1); break;
    case 2: yes = in(layout2); break;
    case 3: yes = in(layout3); break;
    case 7: yes = in(layout7); break;
    default: yes = in(other); break;
    }
    if (yes) return 1;
    MV2PlayInterfaceSound(181); // MAPNOTAVAILABLE
    return 0;
}

// Appends at the end, since chain order decides which value wins and which key binding is first or
// second. The axis flag stays 0, making this a key binding. The count must grow too, or WriteBody
// would pass the section over.
MV2ControlBinding* MV2AddBinding(int32_t section, int32_t action, float scale) {
    if (section < 0 || section >= kMV2ControlSections || !EnsureLists()) return nullptr;
    auto* b = static_cast<MV2ControlBinding*>(TvFreeListAlloc(gMV2Controls.bindingList));
    if (!b) return nullptr;
    *b = {};
    b->action = action;
    b->scale = scale;
    MV2ControlSection& s = gMV2Controls.sections[section];
    MV2ControlBinding** tail = &s.first;
    while (*tail)
        tail = &(*tail)->next;
    *tail = b;
    ++s.count;
    return b;
}

MV2ControlItem* MV2AddBindingItem(MV2ControlBinding* binding, int32_t code, int32_t wanted,
                                  int32_t edgeMode) {
    if (!binding || !EnsureLists()) return nullptr;
    auto* item = static_cast<MV2ControlItem*>(TvFreeListAlloc(gMV2Controls.itemList));
    if (!item) return nullptr;
    *item = {code, nullptr, wanted, edgeMode, 0};
    MV2ControlItem** tail = &binding->items;
    while (*tail)
        tail = &(*tail)->next;
    *tail = item;
    // Has to follow the chain, as the file stores this count and the reader relies on it.
    ++binding->itemCount;
    return item;
}

void MV2ClearBindings() {
    for (MV2ControlSection& s : gMV2Controls.sections) {
        FreeBindingChain(s.first);
        s.first = nullptr;
        s.count = 0;
    }
}

// Forgets button states, edges and spent marks, so a button whose release was missed no longer
// counts as down. Keys below 256 have their held bits in the key-state table, and `enabled` is not
// touched.
void MV2ClearInputTable() {
    MV2Controls& c = gMV2Controls;
    std::memset(c.state, 0, sizeof c.state);
    std::memset(c.previous, 0, sizeof c.previous);
    std::memset(c.edge, 0, sizeof c.edge);
    std::memset(c.spent, 0, sizeof c.spent);
}

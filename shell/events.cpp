/*
 * Passes events to one replaceable callback, does the platform work some of them ask for, and
 * tracks the keys. A request from the game sets its flag in gMV2Events and then goes out as an
 * event; the platform work follows when the callback hands that event to MV2PlatformEventHandler.
 * Raw key codes are translated there through the chosen layout table and sent back through the
 * callback as key events. Presses and releases update both a table of bits, for polling, and a
 * ring of edges, for reading in order. None of this state is locked.
 */
#include "shell/events.h"

#include "platform/win32/win32.h"
#include "platform/winmm/winmm.h"
#include "shell/input.h"
#include "shell/window.h"

#include <array>
#include <cstring>

namespace {
using KeyTable = std::array<uint8_t, 256>;

struct KeyDiff {
    uint8_t raw;
    uint8_t key;
};

// Indexed by raw key code. Codes that no step below fills keep MV2_NO_KEY, and the ranges filled
// do not overlap, so the order of the steps does not matter.
KeyTable BuildBaseTable() {
    KeyTable t;
    t.fill(MV2_NO_KEY);
    // The pairs hold the result first and the raw code second, the reverse of KeyDiff.
    static const struct {
        uint8_t code, raw;
    } special[] = {
        {0x80, 0x01}, {0x81, 0x3B}, {0x82, 0x3C}, {0x83, 0x3D}, {0x84, 0x3E}, {0x85, 0x3F},
        {0x86, 0x40}, {0x87, 0x41}, {0x88, 0x42}, {0x89, 0x43}, {0x8A, 0x44}, {0x8B, 0x57},
        {0x8C, 0x58}, {0x8D, 0xD2}, {0x8E, 0xD3}, {0x8F, 0xC7}, {0x90, 0xCF}, {0x91, 0xC9},
        {0x92, 0xD1}, {0x93, 0xC8}, {0x94, 0xD0}, {0x95, 0xCB}, {0x96, 0xCD}, {0x97, 0x52},
        {0x98, 0x53}, {0x99, 0x47}, {0x9A, 0x4F}, {0x9B, 0x49}, {0x9C, 0x51}, {0x9D, 0x48},
        {0x9E, 0x50}, {0x9F, 0x4B}, {0xA0, 0x4D}, {0xA1, 0xC5}, {0xA2, 0xB5}, {0xA3, 0x37},
        {0xA4, 0x4A}, {0xA5, 0x4E}, {0xA6, 0x9C}, {0xA7, 0x4C}, {0xA8, 0x0E}, {0xA9, 0x0F},
        {0xAA, 0x3A}, {0xAB, 0x1C}, {0xAC, 0x2A}, {0xAD, 0x36}, {0xAE, 0x1D}, {0xAF, 0x9D},
        {0xB0, 0x38}, {0xB1, 0xB8},
    };
    for (const auto& s : special) t[s.raw] = s.code;
    const char* digits = "1234567890-=";
    // The strings run along consecutive raw codes: 0x02 gives '1' and 0x0D, the twelfth, gives
    // '='.
    for (int i = 0; i < 12; ++i) t[0x02 + i] = static_cast<uint8_t>(digits[i]);
    const char* row1 = "qwertyuiop[]";
    for (int i = 0; i < 12; ++i) t[0x10 + i] = static_cast<uint8_t>(row1[i]);
    const char* row2 = "asdfghjkl;'`";
    for (int i = 0; i < 12; ++i) t[0x1E + i] = static_cast<uint8_t>(row2[i]);
    t[0x2B] = '#';
    const char* row3 = "zxcvbnm,./";
    for (int i = 0; i < 10; ++i) t[0x2C + i] = static_cast<uint8_t>(row3[i]);
    t[0x39] = ' ';
    t[0x56] = '\\';
    return t;
}

// Entries not listed keep the base value. In slot 1, for example, raw 0x10 changes from 'q' to
// 0x61 while raw 0x12 stays 'e'.
KeyTable WithDiffs(const KeyTable& base, std::initializer_list<KeyDiff> diffs) {
    KeyTable t = base;
    for (const KeyDiff& d : diffs) t[d.raw] = d.key;
    return t;
}

struct KeyTables {
    KeyTable slots[7];
    // These point into `slots` of the same object, so a copied KeyTables would still refer to the
    // original's tables.
    const uint8_t* bySlot[8];
    KeyTables() {
        const KeyTable base = BuildBaseTable();
        slots[0] = base;
        slots[1] = WithDiffs(base, {{0x0C, 0x29}, {0x10, 0x61}, {0x11, 0x7A}, {0x1A, 0x5E},
                                    {0x1B, 0x24}, {0x1E, 0x71}, {0x27, 0x6D}, {0x28, 0xF9},
                                    {0x29, 0xB2}, {0x2B, 0x2A}, {0x2C, 0x77}, {0x32, 0x2C},
                                    {0x33, 0x3B}, {0x34, 0x3A}, {0x35, 0x21}, {0x56, 0x3C}});
        slots[2] = WithDiffs(base, {{0x0C, 0xDF}, {0x0D, 0x27}, {0x15, 0x7A}, {0x1A, 0xFC},
                                    {0x1B, 0x2B}, {0x27, 0xF6}, {0x28, 0xE4}, {0x29, 0x5E},
                                    {0x2C, 0x79}, {0x35, 0x2D}, {0x56, 0x3C}});
        slots[3] = WithDiffs(base, {{0x0C, 0x27}, {0x0D, 0x7C}, {0x1A, 0xE8}, {0x1B, 0x2B},
                                    {0x27, 0xF2}, {0x28, 0xE0}, {0x29, 0x5C}, {0x2B, 0xF9},
                                    {0x35, 0x2D}, {0x56, 0x3C}});
        // Raw 0x56 gets 0xFF, which is MV2_NO_KEY: this layout removes a key that the base table
        // has.
        slots[4] = WithDiffs(base, {{0x0C, 0x27}, {0x0D, 0x7C}, {0x27, 0x6E}, {0x28, 0x7B},
                                    {0x29, 0x7D}, {0x2B, 0x3C}, {0x35, 0x2D}, {0x56, 0xFF}});
        slots[5] = WithDiffs(base, {{0x0D, 0x5E}, {0x1A, 0x40}, {0x1B, 0x5B}, {0x28, 0x3A},
                                    {0x29, 0x80}, {0x2B, 0x5D}});
        slots[6] = WithDiffs(base, {{0x2B, 0x5C}});
        // Slots 0 and 6 share the base table; slot 7 is the last distinct one.
        const int map[8] = {0, 1, 2, 3, 4, 5, 0, 6};
        for (int i = 0; i < 8; ++i) bySlot[i] = slots[map[i]].data();
    }
};

const KeyTables& Tables() {
    // Built on the first call and kept until the program ends, so the table pointers handed out
    // stay valid.
    static const KeyTables tables;
    return tables;
}
} // namespace

MV2EventState gMV2Events = {MV2IgnoreEvent, 0, 0, 0, 0, nullptr, 0, 0};
uint8_t gMV2KeyStates[256];

int32_t MV2IgnoreEvent(uint32_t, intptr_t, intptr_t, int32_t) { return 1; }

void MV2SetEventCallback(MV2EventCallback callback) {
    gMV2Events.callback = callback ? callback : MV2IgnoreEvent;
}

int32_t MV2SendEvent(uint32_t event, intptr_t a, intptr_t b, int32_t c) {
    // The callback is checked again here because gMV2Events is global and can be written without
    // MV2SetEventCallback.
    MV2EventCallback cb = gMV2Events.callback ? gMV2Events.callback : MV2IgnoreEvent;
    return cb(event, a, b, c);
}

const uint8_t* MV2GetKeyboardTable(int32_t slot) {
    if (slot < 0 || slot > 7) return nullptr;
    return Tables().bySlot[slot];
}

// The whole id is compared, sublanguage included: 1031 gives slot 2, but 2055, with the same
// primary language, gives slot 0.
int32_t MV2KeyboardLayoutForLanguage(uint16_t languageId) {
    switch (languageId) {
    case 1031: return 2;
    case 1033: return 7;
    case 1036: return 1;
    case 1040: return 3;
    default: return 0;
    }
}

// A request found in the table returns 1 whatever the callback answers. Any other number is taken
// as an event code and goes straight to MV2PlatformEventHandler, past the callback.
int32_t MV2PlatformRequest(uint32_t request, intptr_t a, intptr_t b, int32_t c) {
    // Each request sets or clears one enable flag (or none) and sends its platform event.
    struct Row {
        uint32_t request;
        int32_t MV2EventState::*flag;
        int32_t value;
        uint32_t event;
    };
    static const Row rows[] = {
        {1, &MV2EventState::mouseEvents, 1, MV2_EVENT_CENTRE_CURSOR},
        {2, &MV2EventState::mouseEvents, 0, MV2_EVENT_MOUSE_OFF},
        {10, &MV2EventState::keyboardEvents, 1, MV2_EVENT_KEYBOARD_ON},
        {11, &MV2EventState::keyboardEvents, 0, MV2_EVENT_KEYBOARD_OFF},
        {20, &MV2EventState::joystickFlag, 1, MV2_EVENT_OPEN_INPUT},
        {21, &MV2EventState::joystickFlag, 0, MV2_EVENT_CLOSE_INPUT},
        {30, &MV2EventState::timerQueries, 1, MV2_EVENT_TIMER_ON},
        {31, &MV2EventState::timerQueries, 0, MV2_EVENT_TIMER_OFF},
        {32, nullptr, 0, MV2_EVENT_TIME_QUERY},
    };
    for (const Row& row : rows) {
        if (row.request != request) continue;
        if (row.flag) gMV2Events.*row.flag = row.value;
        // Done before the event goes out, so that keys and edges from before the keyboard was
        // enabled are not read as new input.
        if (request == 10) MV2ResetKeyStates();
        MV2SendEvent(row.event, a, b, c);
        return 1;
    }
    return MV2PlatformEventHandler(request, a, b, c);
}

int32_t MV2PlatformEventHandler(uint32_t event, intptr_t a, intptr_t, int32_t c) {
    switch (event) {
    case MV2_EVENT_CENTRE_CURSOR: {
        RECT clip{};
        GetClipCursor(&clip);
        // The midpoint, rounded down: edges 100 and 741 give 420.
        gMV2Window.centre.x = (clip.left + clip.right) >> 1;
        gMV2Window.centre.y = (clip.top + clip.bottom) >> 1;
        SetCursorPos(gMV2Window.centre.x, gMV2Window.centre.y);
        return 1;
    }
    case MV2_EVENT_RAW_KEY_DOWN:
    case MV2_EVENT_RAW_KEY_UP: {
        // Until a layout event has chosen a table, slot 0 serves.
        const uint8_t* table = gMV2Events.keyboardTable ? gMV2Events.keyboardTable
                                                        : MV2GetKeyboardTable(0);
        // Raw keys are one byte; anything else has no key.
        uint8_t key = (c >= 0 && c <= 0xFF) ? table[c] : MV2_NO_KEY;
        // A raw code without a key is still sent, as MV2_NO_KEY, so the receiver has to tell it
        // apart.
        MV2SendEvent(event == MV2_EVENT_RAW_KEY_DOWN ? MV2_EVENT_KEY_DOWN : MV2_EVENT_KEY_UP, 0, 0,
                     key);
        return 1;
    }
    case MV2_EVENT_OPEN_INPUT:
        gMV2Window.joystickCount = MV2OpenInputDevices(gMV2Window.instance);
        return 1;
    case MV2_EVENT_CLOSE_INPUT:
        MV2CloseInputDevices();
        return 1;
    case MV2_EVENT_KEEP_ALIVE:
        gMV2Events.keepAliveCount = (gMV2Events.keepAliveCount + 1) % 16;
        // Every sixteenth event wraps the count to 0 and sends the message; SendMessageA returns
        // only after the window procedure has handled it.
        if (gMV2Events.keepAliveCount == 0) SendMessageA(gMV2Window.window, WM_KEYDOWN, 0, 1);
        return 1;
    case MV2_EVENT_TIMER_ON:
        // Windows wants each timeBeginPeriod matched by a timeEndPeriod with the same value, so
        // change both together.
        timeBeginPeriod(1);
        return 1;
    case MV2_EVENT_TIMER_OFF:
        timeEndPeriod(1);
        return 1;
    case MV2_EVENT_TIME_QUERY:
        // `a` is the address of a uint32_t for the milliseconds; on a 0 result nothing is written
        // to it.
        if (!gMV2Events.timerQueries || a == 0) return 0;
        *reinterpret_cast<uint32_t*>(a) = timeGetTime();
        return 1;
    case MV2_EVENT_KEYBOARD_LAYOUT:
        // Unsigned compare: a negative layout number is refused like one of 8 or more.
        if (static_cast<uint32_t>(c) >= 8) return 0;
        gMV2Events.layout = c;
        gMV2Events.keyboardTable = MV2GetKeyboardTable(c);
        return 1;
    default:
        return 1;
    }
}

namespace {

// A ring of the newest key edges: `first` is the oldest waiting, `count` how many wait.
struct KeyEdgeRing {
    MV2KeyEdge edges[kMV2KeyEdgeQueue];
    int32_t first;
    int32_t count;
};
KeyEdgeRing g_keyEdges;

void PushKeyEdge(uint32_t key, bool down) {
    KeyEdgeRing& q = g_keyEdges;
    if (q.count == kMV2KeyEdgeQueue) { // full: the oldest goes
        q.first = (q.first + 1) % kMV2KeyEdgeQueue;
        --q.count;
    }
    // When full with `first` at 5, the step above leaves `first` 6 and `count` 63, so the new edge
    // lands in (6 + 63) % 64 = 5, the place just freed.
    q.edges[(q.first + q.count) % kMV2KeyEdgeQueue] = {uint8_t(key & 0xFF), uint8_t(down ? 1 : 0)};
    ++q.count;
}

} // namespace

int32_t MV2TakeKeyEdge(MV2KeyEdge* edge) {
    KeyEdgeRing& q = g_keyEdges;
    if (q.count == 0 || !edge) return 0;
    *edge = q.edges[q.first];
    q.first = (q.first + 1) % kMV2KeyEdgeQueue;
    --q.count;
    return 1;
}

void MV2DropKeyEdges() {
    g_keyEdges.first = 0;
    g_keyEdges.count = 0;
}

int32_t MV2ResetKeyStates() {
    memset(gMV2KeyStates, 0, sizeof(gMV2KeyStates));
    MV2DropKeyEdges();
    return 1;
}

// Only the change from up to down sets MV2_KEY_PRESSED and queues an edge; auto-repeat finds the
// key held and adds neither.
void MV2KeyPressed(uint32_t key) {
    uint8_t& s = gMV2KeyStates[key & 0xFF];
    if (!(s & MV2_KEY_HELD)) {
        s |= MV2_KEY_PRESSED;
        PushKeyEdge(key, true);
    }
    s |= MV2_KEY_HELD;
}

// MV2_KEY_PRESSED stays set, so a key tapped between two polls is still noticed. A release of a
// key not held queues nothing.
void MV2KeyReleased(uint32_t key) {
    uint8_t& s = gMV2KeyStates[key & 0xFF];
    if (s & MV2_KEY_HELD) PushKeyEdge(key, false);
    s &= ~MV2_KEY_HELD;
}

// One matching bit is enough when the mask has several.
int32_t MV2TestKeyState(uint32_t key, uint8_t mask) {
    return (gMV2KeyStates[key & 0xFF] & mask) ? 1 : 0;
}

// Clearing MV2_KEY_HELD this way queues no release edge, and the next repeat of a key still down
// counts as a new press.
void MV2ClearKeyStateBits(uint8_t mask) {
    for (uint8_t& s : gMV2KeyStates) s &= static_cast<uint8_t>(~mask);
}

#include "tests/support/campaign_keys.h"

#include <algorithm>
#include <initializer_list>

#include "tests/support/input_script.h"

namespace {

constexpr uint8_t kScanReturn = 0x1C, kScanDown = 0x50, kScanLeft = 0x4B;
constexpr uint8_t kScanW = 0x11, kScanS = 0x1F, kScanD = 0x20, kScanZ = 0x2C, kScanE = 0x12, kScanR = 0x13;
constexpr uint32_t kVkReturn = 0x0D, kVkDown = 0x28, kVkLeft = 0x25;
constexpr uint32_t kVkW = 'W', kVkS = 'S', kVkD = 'D', kVkZ = 'Z', kVkE = 'E', kVkR = 'R';

// A key held for `frames` frames from `frame`.
struct Held {
    uint32_t frame;
    uint8_t scan;
    uint32_t virtualKey;
    uint32_t frames;
};

void Add(InputScript& script, uint32_t base, std::initializer_list<Held> keys) {
    for (const Held& k : keys)
        script.Press(base + k.frame, k.scan, k.virtualKey, k.frames);
}

uint32_t End(InputScript& script, uint32_t end) {
    script.frames = std::max(script.frames, end);
    return end;
}

// At the console: Down and Return for the mission's briefing, then Left and Return for back to
// play.
void BriefingThenPlay(InputScript& script, uint32_t from) {
    script.Press(from, kScanDown, kVkDown, 3, true);
    script.Press(from + 10, kScanReturn, kVkReturn);
    script.Press(from + 80, kScanLeft, kVkLeft, 3, true);
    script.Press(from + 90, kScanReturn, kVkReturn);
}

} // namespace

// From the console with row 6 pending: the briefing, back to play, the opening; the magnet
// chosen (two presses of R from the first tool). The carrier lets its three containers go ahead
// of the player's start, which faces along the line they sink on: each is taken with the magnet
// as it sinks past the craft's nose, the first drawn back and let go on the drop point behind,
// the second let go where it sinks (the drop point there), the third towed on to the drop point
// beyond. When the closing messages have run and the success banner has shown, the craft turns
// for the city's fifth door and flies in: the campaign goes on with row 7.
uint32_t AddMission6Keys(InputScript& script, uint32_t from) {
    BriefingThenPlay(script, from + 40);
    Add(script, from, {{250, kScanR, kVkR, 3}, {254, kScanR, kVkR, 3}});
    const uint32_t t = from + 258;
    Add(script, t,
        {{510, kScanE, kVkE, 4}, {560, kScanS, kVkS, 75}, {640, kScanE, kVkE, 4},
         {650, kScanW, kVkW, 57}, {700, kScanZ, kVkZ, 9}, {760, kScanE, kVkE, 4},
         {800, kScanE, kVkE, 4}, {810, kScanW, kVkW, 15}, {830, kScanZ, kVkZ, 4},
         {855, kScanE, kVkE, 4}, {890, kScanW, kVkW, 62}, {990, kScanE, kVkE, 4},
         {1800, kScanD, kVkD, 44}, {1880, kScanW, kVkW, 430}});
    return End(script, t + 2340);
}

// From the city's console, as row 6's end leaves it: back to play (the craft leaves by the
// city's third door), and straight out to the first goal ahead, by which the city post stands:
// the escorts' cut-scene. With no escort out on the sample level the second route is taken; the
// wreck bursts, the closing cut-scene plays and the campaign goes on with row 8.
uint32_t AddMission7Keys(InputScript& script, uint32_t from) {
    script.Press(from + 20, kScanLeft, kVkLeft, 3, true);
    script.Press(from + 30, kScanReturn, kVkReturn);
    script.Press(from + 70, kScanW, kVkW, 120);
    return End(script, from + 1960);
}

// From where row 7's closing cut-scene leaves the craft, between the salvage sites and facing
// along the line of salvage: the magnet chosen (two presses of R from the tool row 7 leaves
// current), then each piece of salvage taken as it sinks past the craft's nose and let go at once
// over the drop point the row names for it, the craft moving on (and a little down) to the next.
// After the last the success banner shows; the craft turns for the city's third door and flies
// in, and leaves the console for play: the campaign goes on with row 9.
uint32_t AddMission8Keys(InputScript& script, uint32_t from) {
    Add(script, from, {{5, kScanR, kVkR, 3}, {15, kScanR, kVkR, 3}});
    // Take (E), let go (E) and move on (W, Z), for the six in turn.
    const uint32_t take[6] = {110, 230, 350, 470, 590, 720};
    for (uint32_t i = 0; i < 6; ++i) {
        Add(script, from, {{take[i], kScanE, kVkE, 4}, {take[i] + 40, kScanE, kVkE, 4}});
        if (i == 5) break;
        const uint32_t move = i == 4 ? 27 : 33;
        Add(script, from, {{take[i] + 50, kScanW, kVkW, move}});
        if (i > 0) Add(script, from, {{take[i] + 60, kScanZ, kVkZ, 4}});
    }
    Add(script, from, {{800, kScanD, kVkD, 31}, {860, kScanW, kVkW, 520}});
    script.Press(from + 1420, kScanLeft, kVkLeft, 3, true);
    script.Press(from + 1430, kScanReturn, kVkReturn);
    return End(script, from + 1445);
}

uint32_t AddMission9Keys(InputScript& script, uint32_t from) {
    (void)script;
    return from;
}

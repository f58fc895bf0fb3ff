#include "tests/support/campaign_keys.h"

#include <algorithm>
#include <initializer_list>

#include "tests/support/input_script.h"

namespace {

constexpr uint8_t kScanReturn = 0x1C, kScanDown = 0x50, kScanUp = 0x48, kScanLeft = 0x4B;
constexpr uint8_t kScanW = 0x11, kScanS = 0x1F, kScanD = 0x20, kScanZ = 0x2C, kScanE = 0x12, kScanR = 0x13, kScanQ = 0x10;
constexpr uint32_t kVkReturn = 0x0D, kVkDown = 0x28, kVkUp = 0x26, kVkLeft = 0x25;
constexpr uint32_t kVkW = 'W', kVkS = 'S', kVkD = 'D', kVkZ = 'Z', kVkE = 'E', kVkR = 'R', kVkQ = 'Q';

// A key held for `frames` frames from `frame`.
struct Held {
    uint32_t frame;
    uint8_t scan;
    uint32_t virtualKey;
    uint32_t frames;
    bool extended = false;
};

void Add(InputScript& script, uint32_t base, std::initializer_list<Held> keys) {
    for (const Held& k : keys)
        script.Press(base + k.frame, k.scan, k.virtualKey, k.frames, k.extended);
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
// of the player's start, which faces along the line they sink on. The nearest is taken with the
// magnet as it sinks past the craft's nose, drawn back and let go on the drop point behind. The
// craft goes down to the seabed and moves up under the middle one, takes it as it sinks past, rises
// and tows it on to the drop point just beyond; backs off for the last, which has come to rest on
// the seabed, dips its nose to take it, levels off, rises and tows it on to the drop point beyond.
// The three delivered before the pirates come, the closing messages run and the success banner
// shows; the craft turns for the city's fifth door and flies in: the campaign goes on with row 7.
uint32_t AddMission6Keys(InputScript& script, uint32_t from) {
    BriefingThenPlay(script, from + 40);
    Add(script, from, {{250, kScanR, kVkR, 3}, {254, kScanR, kVkR, 3}});
    const uint32_t t = from + 330;
    Add(script, t,
        {{510, kScanE, kVkE, 4}, {560, kScanS, kVkS, 75}, {640, kScanE, kVkE, 4},
         {650, kScanZ, kVkZ, 34}, {690, kScanW, kVkW, 57}, {920, kScanE, kVkE, 4},
         {935, kScanQ, kVkQ, 10}, {950, kScanW, kVkW, 60}, {1012, kScanE, kVkE, 4},
         {1040, kScanS, kVkS, 91}, {1160, kScanZ, kVkZ, 20}, {1190, kScanDown, kVkDown, 80, true},
         {1250, kScanE, kVkE, 4}, {1280, kScanUp, kVkUp, 80, true}, {1290, kScanQ, kVkQ, 10},
         {1370, kScanW, kVkW, 100}, {1475, kScanE, kVkE, 4},
         {2150, kScanD, kVkD, 44}, {2210, kScanW, kVkW, 430}});
    return End(script, t + 2690);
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
    // Take (E), let go (E) and move on (W) a little lower (Z), for the six in turn: each piece
    // lies 0.6 higher than the one before and sinks about 1.1 in the 120 frames between takes.
    for (uint32_t i = 0; i < 6; ++i) {
        const uint32_t take = 114 + 120 * i;
        Add(script, from, {{take, kScanE, kVkE, 4}, {take + 40, kScanE, kVkE, 4}});
        if (i == 5) break;
        Add(script, from, {{take + 50, kScanW, kVkW, i == 4 ? 30u : 33u}, {take + 60, kScanZ, kVkZ, i == 0 ? 4u : 3u}});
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

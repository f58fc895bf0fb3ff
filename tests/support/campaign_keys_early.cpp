#include "tests/support/campaign_keys.h"

#include "tests/support/input_script.h"

namespace {

// The keys of play in the sample controls (held: W thrust, E the current tool, D turn right) and
// of the console, as set-1 scan codes and virtual keys.
constexpr uint8_t kScanW = 0x11, kScanE = 0x12, kScanD = 0x20, kScanLeft = 0x4B, kScanReturn = 0x1C,
                  kScanSpace = 0x39;
constexpr uint32_t kVkW = 0x57, kVkE = 0x45, kVkD = 0x44, kVkLeft = 0x25, kVkReturn = 0x0D, kVkSpace = 0x20;
// The frame timer's longest step, for waits where nothing is pressed, and the usual frame.
constexpr uint32_t kLongFrameMs = 133, kFrameMs = 33;
// From the source shot to row 3 current, in long frames.
constexpr uint32_t kMission2Wait = 100;
// From the console left to row 2 current, in long frames.
constexpr uint32_t kMission1Wait = 3950 + kMission1AfterBanner;

} // namespace

uint32_t AddMission1Keys(InputScript& script, uint32_t play) {
    script.Press(play + 10, kScanW, kVkW, 200);
    script.Press(play + 10, kScanE, kVkE, 200);
    script.Press(play + 230, kScanD, kVkD, 60);
    script.Press(play + 322, kScanW, kVkW, 260);
    // The console after the delivery: Left and Return for back to play, as after the briefing.
    const uint32_t console = play + 622;
    script.Press(console, kScanLeft, kVkLeft, 3, true);
    script.Press(console + 10, kScanReturn, kVkReturn);
    script.spans.push_back({console + 60, kLongFrameMs});
    // The clock runs out about 542 s into the race; the tally and its messages, then row 2.
    return console + 60 + kMission1Wait;
}

InputScript SampleCampaignScript(std::vector<uint32_t>* ends) {
    using Plan = uint32_t (*)(InputScript&, uint32_t);
    static constexpr Plan kPlans[] = {AddMission2Keys};
    InputScript script;
    AddCampaignStartKeys(script);
    uint32_t at = AddMission1Keys(script, AddLaunchKeys(script, kScriptConsoleFrame));
    if (ends) ends->assign(1, at);
    for (Plan plan : kPlans) {
        const uint32_t next = plan(script, at);
        if (next == at) break;
        at = next;
        if (ends) ends->push_back(at);
    }
    script.frames = at;
    return script;
}

uint32_t AddMission2Keys(InputScript& script, uint32_t from) {
    // Row 1's end leaves the craft at the city's exit door facing out, the site straight ahead.
    // The hunt waits for the craft to be away from the site before it sends it there: wait for
    // that, fly out to the site (W), and shoot the radiation source there (Space) until it goes.
    // The lure's fish fill the gauge, and the hunt is won 9 s later.
    script.spans.push_back({from, kFrameMs});
    const uint32_t fly = from + 90, shoot = fly + 280;
    script.Press(fly, kScanW, kVkW, 250);
    for (uint32_t i = 0; i < 4; ++i)
        script.Press(shoot + 15 * i, kScanSpace, kVkSpace);
    const uint32_t wait = shoot + 60;
    script.spans.push_back({wait, kLongFrameMs});
    return wait + kMission2Wait;
}

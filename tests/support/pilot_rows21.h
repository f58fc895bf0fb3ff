// The pilots of campaign rows 21 and 22: the descent to level 3 and level 3 on to the gate into
// level 4.
#pragma once

#include <cstdint>
#include <memory>

#include "tests/support/campaign_pilot.h"

std::unique_ptr<Pilot> MakeRow21Pilot();
std::unique_ptr<Pilot> MakeRow22Pilot();

namespace pilot {

// Reads the HUD's subtitle box as a person does: remembers the last few messages it has seen
// shown.
class MessageWatch {
public:
    void Note();
    bool Seen(uint32_t id) const;

private:
    uint32_t seen_[8] = {};
    int32_t count_ = 0;
};

// What a row's pilot does before its own moves each frame: its taps go on, the subtitle box is
// read, the console is left (its briefing watched first). True when the craft is in play under
// the player's control on level `level`, for the row's own moves.
struct LevelRound {
    Tapper taps;
    MessageWatch words;
    bool Fly(PilotFrame& next, uint32_t level);
};

} // namespace pilot

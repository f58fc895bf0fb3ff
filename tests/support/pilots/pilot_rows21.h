// The pilots of campaign rows 21 and 22: the descent to level 3 and level 3 on to the gate into
// level 4.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tests/support/pilots/campaign_pilot.h"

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

// What the suck-up's gauge shows: how many things its store holds (0 without a craft).
intptr_t SuckUpStored();

// The suck-up taken in hand (the next-tool key tapped through `taps` until it is); then over the
// nearest of `pieces` (not empty) at height `approach`, and down to hover a little above it (a
// craft that meets a piece at its own height pushes it about), with the suck-up on near it while
// `mayTake`.
void SuckUpNearest(PilotFrame& next, Tapper& taps, Helm& helm, const Motion& motion,
                   const std::vector<MV2Object*>& pieces, float approach, bool mayTake);

} // namespace pilot

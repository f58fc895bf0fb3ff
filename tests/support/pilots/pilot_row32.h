// The pilot of campaign row 32 (level 9's light beams and collector), and what the pilots of the
// deep levels share: the craft these rows give comes on its wheels, and the player folds them.
#pragma once

#include <memory>

#include "tests/support/pilots/campaign_pilot.h"

std::unique_ptr<Pilot> MakeRow32Pilot();

namespace pilot {

// Whether the craft is on its wheels or between wheels and swimming, as its look shows.
bool OnWheels();
// Folds the craft's wheels as a person does: the mode-switch tool picked with R, then used with
// E, tapped through `taps`. True once the craft swims (nothing held then).
bool FoldWheels(Tapper& taps);
// Folds them as the HUD's line told: R tapped `rPresses` times, then E, once the wheels hold the
// ground; `rPresses` counts down as the taps go and is -1 once E is tapped (a line read again sets
// it afresh). True once the craft swims.
bool FoldWheelsAsTold(Tapper& taps, int32_t& rPresses);

// Fires one shot at a time at `target` from `from` (a point off the lines the level's beams take):
// flies there at the height `crossing` (clear of the beams) and down to it, faces the target from
// there and taps Space, leaving time between shots for what a shot turns to settle. `frame`
// counts the frames the pilot has flown (to time the shots).
class Marksman {
public:
    void Shoot(PilotFrame& next, Tapper& taps, const MV2Object* target, TvV3d from, uint32_t frame, float crossing);
    // The parts of Shoot: the keys that bring the craft to `from` and its nose onto the target
    // (true once it is there and aimed), and a shot fired when `settle` frames have passed since
    // the last (true when fired).
    bool Aim(PilotFrame& next, const MV2Object* target, TvV3d from, float crossing);
    bool Fire(Tapper& taps, uint32_t frame, uint32_t settle);
    // Forgets the last shot's time (a new target).
    void Reset() { lastShot_ = 0, shots_ = 0, stationed_ = false; }
    uint32_t Shots() const { return shots_; }

private:
    Helm helm_;
    uint32_t lastShot_ = 0, shots_ = 0;
    bool stationed_ = false;
};

// Rams a push switch home as a person does: lines up a few units in front of it (over the level
// first, then down to it), faces along its push (its own at axis, read once at rest) and thrusts
// until it has gone in; then backs off. True once it has backed off; `Forget` readies it for the
// next switch.
class Rammer {
public:
    bool Ram(PilotFrame& next, const MV2Object* target);
    void Forget() { *this = Rammer{}; }

private:
    Helm helm_;
    TvV3d rest_{0, 0, 0}, push_{0, 0, 1};
    bool noted_ = false;
    int32_t stage_ = 0;
    uint32_t backing_ = 0;
};

} // namespace pilot

// Moves the pilots of rows 14 to 17 share: taking something with the magnet, towing it until it
// hangs over a place, and letting it go there.
#pragma once

#include <cstdint>

#include "engine/core/vector.h"
#include "tests/support/pilots/campaign_pilot.h"

struct MV2Object;

namespace pilot {

// Brings `object`'s middle to a point `reach` ahead of the magnet's mount, at its height and
// straight ahead of it, and stops there; true once the craft rests within 1.3 of it (the head
// launched then meets it).
bool ApproachForMagnet(PilotFrame& next, const Motion& motion, const MV2Object* object,
                       float reach = 1.1f);

// The gun fires as its key goes down: a Space held through the frame is let go every other few
// frames, so that the gun fires again and again while the pilot holds it.
void TapFire(PilotFrame& next, uint32_t frame);

// Shoots at a still target from close by: at its height, `range` off, nose on it, firing in taps
// while the nose lies on it. `frame` counts the pilot's frames.
void ShootStill(PilotFrame& next, const Motion& motion, const MV2Object* target, float range, uint32_t frame);

// Takes an object with the magnet (the current tool), tows it until it hangs over a place and lets
// it go there, by the keys: up to the object and the head launched once the sight shows it within
// the head's flight (after a miss, or with no way in, round over it to another side and in again);
// towed at a height over the place; let go, the head reeled in and the craft up and clear. Call
// once a frame; `Done` once let go and clear.
class MagnetDelivery {
public:
    // `height` is the craft's height above the place while it tows; `via` (when not zero) a
    // point the tow passes first, out in front of the place.
    void Fly(PilotFrame& next, const Motion& motion, MV2Object* object, TvV3d place, float height,
             TvV3d via = {0, 0, 0});
    bool Done() const { return step_ == Step::Clear; }
    // Starts over (the object gone back where it was, or a new one).
    void Reset() { *this = MagnetDelivery{}; }

private:
    enum class Step { Approach, StandOff, Tow, Release, Clear };
    // Tips the nose down at an object lying too low to come level with (true then), else levels
    // it.
    bool TipTowards(PilotFrame& next, const MV2Object* object);
    // Off to approach again from another side.
    void StandOff(const MV2Object* object);
    void Go(Step s) {
        step_ = s;
        since_ = 0;
    }
    Step step_ = Step::Approach;
    uint32_t since_ = 0, outFor_ = 0;
    bool viaPassed_ = false, launched_ = false;
    TvV3d side_{1.0f, 0.0f, 0.0f};
    float releasedAt_ = 0.0f;
    NosePitch pitch_;
};

} // namespace pilot

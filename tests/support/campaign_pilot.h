// A player at the keyboard who watches the game and answers what it shows. Before each frame the
// game plays, the row's pilot says which keys are held through that frame and how long the frame
// lasts; the keys it holds become the key messages a keyboard would give. Pilots read the game as
// a person reads the screen (where the craft is, what is in front of it, which screen shows) and
// never change it: everything they do goes through the keys.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/vector.h"

struct MV2Object;

struct PilotKey {
    uint8_t scan;        // set-1 scan code
    uint32_t virtualKey;
    bool extended = false;
    bool operator==(const PilotKey&) const = default;
};

// The sample controls' keys (tools/sampledata's controls file): in play Space fires, W thrusts,
// S thrusts in reverse, E uses the current tool, R picks the next tool, A and D turn, Q climbs,
// Z descends, X and C slide, Up and Down pitch the nose; in the console the arrows move between
// the choices and Return takes one.
inline constexpr PilotKey kPilotSpace{0x39, 0x20}, kPilotW{0x11, 'W'}, kPilotS{0x1F, 'S'},
    kPilotE{0x12, 'E'}, kPilotR{0x13, 'R'}, kPilotA{0x1E, 'A'}, kPilotD{0x20, 'D'},
    kPilotQ{0x10, 'Q'}, kPilotZ{0x2C, 'Z'}, kPilotX{0x2D, 'X'}, kPilotC{0x2E, 'C'},
    kPilotReturn{0x1C, 0x0D}, kPilotUp{0x48, 0x26, true}, kPilotDown{0x50, 0x28, true},
    kPilotLeft{0x4B, 0x25, true}, kPilotRight{0x4D, 0x27, true};

// What the pilot does in one frame: the keys held through it (a key held in one frame and not
// the next is let go between them) and the frame's length. A frame of 33 ms is the display's;
// where the player only waits, frames may be up to 133 ms (the frame timer's longest step).
struct PilotFrame {
    uint32_t ms = 33;
    std::vector<PilotKey> held;
    void Hold(PilotKey key) {
        for (const PilotKey& k : held)
            if (k == key) return;
        held.push_back(key);
    }
};

class Pilot {
public:
    virtual ~Pilot() = default;
    // Before each frame while its row is current: `frame` counts the frames since the row became
    // current (0 first). `next` comes in with no key held and a 33 ms frame: a key stays down
    // only while the pilot holds it in every frame.
    virtual void Fly(uint32_t frame, PilotFrame& next) = 0;
};

// The pilot of a campaign row, made as the row becomes current in the campaign's chain (the row
// before it won, its success banner showing, the craft wherever that row left it); null for a row
// no pilot plays.
std::unique_ptr<Pilot> MakeRowPilot(int32_t row);
std::unique_ptr<Pilot> MakeRow3Pilot();
std::unique_ptr<Pilot> MakeRow4Pilot();
std::unique_ptr<Pilot> MakeRow5Pilot();
std::unique_ptr<Pilot> MakeRow6Pilot();
std::unique_ptr<Pilot> MakeRow7Pilot();
std::unique_ptr<Pilot> MakeRow8Pilot();
std::unique_ptr<Pilot> MakeRow9Pilot();

// What a person sees and the pilots' shared moves.
namespace pilot {

// The game's mode (0 play, 9 the console, ...) once it has settled (current and requested agree),
// else -1.
int32_t Mode();
// The player's craft, its position and its heading (the unit vector it faces; zero with no craft).
MV2Object* Craft();
TvV3d Position();
TvV3d Facing();
// The object of a world id in the current level, or null.
MV2Object* Find(uint32_t worldId);
// An object's position.
TvV3d PositionOf(const MV2Object* object);
// Horizontal distance and full distance from the craft.
float FlatDistanceTo(TvV3d at);
float DistanceTo(TvV3d at);
// The signed horizontal angle in degrees from the craft's heading to `at`: positive when `at`
// lies to the craft's right.
float BearingTo(TvV3d at);

// Turns the craft (A turns it to its right, D to its left) towards `at` until it lies within `toleranceDegrees` of the heading;
// true once it does (nothing held then).
bool TurnTowards(PilotFrame& next, TvV3d at, float toleranceDegrees = 4.0f);
// Climbs (Q) or descends (Z) towards height `y`; true within `tolerance`.
bool HoldHeight(PilotFrame& next, float y, float tolerance = 0.4f);
// Turns towards `at`, matches its height and thrusts (W) while it lies ahead; true (nothing held)
// once the craft is within `arrive` of it.
bool FlyTo(PilotFrame& next, TvV3d at, float arrive = 1.5f);

} // namespace pilot

// ---- pilot45: moves rows 4 and 5 use ----
namespace pilot {

// The craft answers the player's controls (it is not flown by the game, as out of the city's door
// after a chapter start). The controls are reset as they come back, and a key held through a reset
// stays unseen until it is let go: a pilot holds nothing until then.
bool InControl();

// The live objects (energy above 0) of a type in the current level, as the screen shows them.
std::vector<MV2Object*> LiveOfType(int32_t type);

// The console's keys: a tap of Left to reach the way back to play (or, while it has not been
// seen, the briefing) and then a tap of Return, over and over while the console stays up.
// `frames` counts the frames the console has been up.
void LeaveConsole(uint32_t frames, PilotFrame& next);

// Whether a point lies on the level's seabed, at least `margin` in from its edges.
bool Inside(TvV3d at, float margin);

// Near the level's rock that hurts what touches it, the craft turns and draws away from it: true
// while it does (the keys are held for that).
bool KeepClear(PilotFrame& next);

// The craft fights `target`: it turns to face it, matches its height, keeps at a few units' range
// (thrusting in or backing off) and fires while it lies straight ahead; at the level's edge or by
// the rock that hurts it first gets clear.
void Attack(PilotFrame& next, const MV2Object* target);

// The craft flies home to the city's exit door from anywhere on the level, and then, with
// `goIn`, in at it until the city takes it in; without, it waits in front of the door, facing it.
void EnterCity(PilotFrame& next, bool goIn = true);

} // namespace pilot
// ---- end pilot45 ----

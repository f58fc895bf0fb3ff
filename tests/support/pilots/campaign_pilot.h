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
std::unique_ptr<Pilot> MakeRow10Pilot();
std::unique_ptr<Pilot> MakeRow11Pilot();
std::unique_ptr<Pilot> MakeRow12Pilot();
std::unique_ptr<Pilot> MakeRow14Pilot();
std::unique_ptr<Pilot> MakeRow15Pilot();
std::unique_ptr<Pilot> MakeRow16Pilot();

// What a person sees and the pilots' shared moves.
namespace pilot {

// The game's mode (0 play, 9 the console, ...) once it has settled (current and requested agree),
// else -1.
int32_t Mode();
// The craft the player drives (its own unless a row hands over another), its position and its
// heading (the unit vector it faces; zero with no craft).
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

// The turn in degrees from heading `from` to heading `to` (positive to the right; 0 when `from`
// is zero, no heading known).
float TurnBetween(TvV3d from, TvV3d to);
// Holds the turn towards something at `bearing` (A or D), given that the craft turned `turned`
// degrees in the frame before; true once it lies within `toleranceDegrees` (nothing held then).
bool TurnWithLead(PilotFrame& next, float bearing, float turned, float toleranceDegrees);
// TurnTowards remembers the heading it saw the frame before; a new pilot starts with none.
void ForgetMotion();
// Turns the craft (A turns it to its right, D to its left) towards `at` until it lies within `toleranceDegrees` of the heading;
// true once it does (nothing held then).
bool TurnTowards(PilotFrame& next, TvV3d at, float toleranceDegrees = 4.0f);
// Climbs (Q) or descends (Z) towards height `y`; true within `tolerance`.
bool HoldHeight(PilotFrame& next, float y, float tolerance = 0.4f);
// Turns towards `at`, matches its height and thrusts (W) while it lies ahead; true (nothing held)
// once the craft is within `arrive` of it.
bool FlyTo(PilotFrame& next, TvV3d at, float arrive = 1.5f);

} // namespace pilot

// ---- Added on branch pilot3: what a person reads off the HUD, and moves that keep what they
// need of the last frame in the pilot's own object. ----
namespace pilot {

// The craft's tools: whether it carries a tool of `kind`, and the kind in hand (-1 for none).
bool HasTool(int32_t kind);
int32_t CurrentTool();
// The magnet (tool kind 0) as its HUD icon shows it: the object it holds (null for none),
// whether its head is out, and whether its sight (head in) shows something to take.
MV2Object* MagnetHeld();
bool MagnetOut();
bool MagnetSighted();
// Where the magnet's cable leaves the craft (the craft's centre on a craft without a mount).
TvV3d MagnetMount();
// The result banner on the screen: 76 success, 77 failure, 0 none; and the game clock at which
// the last banner shown goes (a new banner moves it).
int32_t Banner();
uint32_t BannerEnd();
// The object the HUD's objective marker points at (null for none), and whether that is one of
// the city's doors, as it is once a row has ended and the way home is open.
MV2Object* Objective();
bool PointedHome();
// The first object of a type in the level's world, or null.
// The objects of a type in the current level's world (with a place), in the world's order.
std::vector<MV2Object*> OfType(int32_t type);
MV2Object* FirstOfType(int32_t type);

// The craft's motion as the pilot saw it: `Note` at the end of each frame, the rest during the
// next. A pilot keeps one in its object (never a static: a pilot may be made once per game).
class Motion {
public:
    void Note();
    // The craft's move since the noted frame (zero before the first note).
    TvV3d Moved() const;
    // Degrees the heading turned to the right since the noted frame.
    float Turned() const;
    // Turns the craft by `bearing` degrees (positive: to its right), letting the key go early by
    // the turn still in the craft; true once within `tolerance` (nothing held then).
    bool Turn(PilotFrame& next, float bearing, float tolerance) const;
    // Brings the magnet's mount over `goal` (horizontally) at craft height `height` and stops;
    // true once the craft rests there. The craft coasts a while after thrust is let go, so it
    // thrusts only while its coast falls short and reverses when it would overshoot.
    bool MountOver(PilotFrame& next, TvV3d goal, float height) const;

private:
    TvV3d facing_{0, 0, 0};
    TvV3d position_{0, 0, 0};
    bool noted_ = false;
};

// Flies to the city door `door` (a world id; 0 picks the nearest and keeps it there) and in
// through it to its dock point, where the city takes the craft in and its console opens.
void EnterCity(PilotFrame& next, const Motion& motion, uint32_t& door);
// Leaves the console for play (Left to "back to play", then Return), and again every 80 frames
// while it stays up; `frames` counts the frames since the console came up.
void LeaveConsole(PilotFrame& next, uint32_t frames);

} // namespace pilot
// ---- End of branch pilot3's additions. ----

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
// The same at a point of a target (a part of it) of that radius.
void Attack(PilotFrame& next, TvV3d at, float radius);

// The craft flies home to the city's exit door from anywhere on the level, and then, with
// `goIn`, in at it until the city takes it in; without, it waits in front of the door, facing it.
void EnterCity(PilotFrame& next, bool goIn = true);

} // namespace pilot
// ---- end pilot45 ----

// ---- pilot67: taps, the console, the tools, the magnet and steering with its own memory ----
namespace pilot {

// A key tapped as a person taps it: held three frames, then let go five before the next tap.
class Tapper {
public:
    // True while no tap is under way.
    bool Idle() const { return frames_ == 0; }
    // Starts a tap of `key` when none is under way.
    void Tap(PilotKey key);
    // Holds the key of the tap under way; call once every frame.
    void Fly(PilotFrame& next);

private:
    PilotKey key_{};
    uint32_t frames_ = 0;
};

// At the console (mode 9): an unseen briefing is watched first (its choice, Return), then the
// console is left for play (its choice, Return). Taps through `taps`.
void LeaveConsole(Tapper& taps);
// The kind of the craft's current tool (0 the magnet), -1 without one.
int32_t CurrentTool();
// What the magnet holds, and what its aim marks on the screen (null for none).
MV2Object* MagnetHeld();
MV2Object* MagnetTarget();
// True while the magnet's head is out (launched, holding or reeling in).
bool MagnetOut();
// The object the HUD points to as the objective, or null.
MV2Object* Objective();
// The success or failure banner showing now: 1 success, 0 failure, -1 none.
int32_t BannerShowing();

// Steering that remembers the heading of the frame before in its own object.
class Helm {
public:
    // As pilot::TurnTowards.
    bool Turn(PilotFrame& next, TvV3d at, float toleranceDegrees = 4.0f);
    // As pilot::FlyTo.
    bool FlyTo(PilotFrame& next, TvV3d at, float arrive = 1.5f);
    // Into the city through its nearest door (in front of it first, then in along the door's
    // way in).
    void IntoTheCity(PilotFrame& next);
    // Forgets the heading seen last (after a jump such as a cut-scene).
    void Reset() { last_ = {0, 0, 0}; }

private:
    TvV3d last_{0, 0, 0};
};

} // namespace pilot
// ---- end pilot67 ----

// ---- pilot89: what rows 8 and 9 use ----
namespace pilot {

// The nearest live object (energy not below 0) of `type` that the row has made (one without a
// world id), or null.
MV2Object* NearestMade(int32_t type);

// Pitches the nose (Up, Down) towards a heading that rises by `rise` (the sine of the pitch),
// letting go early by the pitching of the frames before.
struct NosePitch {
    float last = 0.0f;
    void Toward(PilotFrame& next, float rise);
};

// Back into the city at a row's end: once the HUD has pointed at one of the city's doors (it
// stops pointing as the craft comes near), in by a door: in front of it, then straight in. A door
// that stays shut (the city busy with another craft) stops the craft short of it: it backs off
// and tries the next. Waits in long frames until the HUD points at the city.
struct CityEntry {
    bool called = false, lined = false;
    uint32_t door = 0, stillFrames = 0, backOff = 0;
    TvV3d last{0, 0, 0};
    NosePitch pitch;
    void Fly(PilotFrame& next);
};

} // namespace pilot
// ---- end pilot89 ----

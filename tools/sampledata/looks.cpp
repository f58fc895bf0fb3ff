#include "tools/sampledata/looks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "tools/writers/chunk_writer.h"
#include "shell/resfile.h"
#include "tools/writers/resfile_writer.h"
#include "tools/sampledata/multiplayer.h"
#include "tools/sampledata/objects.h"
#include "tools/sampledata/sampledata.h"
#include "tools/sampledata/surfaces.h"

namespace {

using Colour = std::array<uint8_t, 4>;
using Parts = std::vector<SampleShapePart>;

SampleShapePart Lit(GeometryRecord g, Colour c) {
    return {std::move(g), c, false};
}
SampleShapePart Glow(GeometryRecord g, Colour c) {
    return {std::move(g), c, true};
}

constexpr Colour kBlack{25, 25, 30, 255};
constexpr Colour kDarkGrey{60, 60, 68, 255};
constexpr Colour kWhite{235, 235, 230, 255};

// A look: its model's name, the texture its lit parts are plated with, its parts, and whether
// its type is drawn full bright (it glows in the dark water).
struct Look {
    const char* model;
    const char* texture;
    Parts parts;
    bool bright = false;
};

// The raiders' craft: a flat dark-red wedge with swept wings, a tail fin, twin side pods, a nose
// spike and a red lamp; nothing like the player's round yellow submarine.
Look Raider() {
    const Colour red{240, 40, 40, 255};
    return {"RAIDER", kSampleHullTexture,
            {Lit(SampleEllipsoid({0, 0, 0}, {0.28f, 0.15f, 0.6f}, 10, 6), red),
             Lit(SampleFrustum({0, 0, 0.55f}, {0, 0, 0.88f}, 0.08f, 0.0f, 6), kBlack),
             Lit(SampleBox({0, 0, -0.12f}, {0.56f, 0.03f, 0.12f}), kDarkGrey),
             Lit(SampleBox({0, 0.2f, -0.4f}, {0.03f, 0.15f, 0.1f}), kDarkGrey),
             Lit(SampleFrustum({-0.34f, -0.04f, -0.32f}, {-0.34f, -0.04f, 0.18f}, 0.07f, 0.05f, 6), kBlack),
             Lit(SampleFrustum({0.34f, -0.04f, -0.32f}, {0.34f, -0.04f, 0.18f}, 0.07f, 0.05f, 6), kBlack),
             Glow(SampleEllipsoid({0, 0.09f, 0.4f}, {0.1f, 0.05f, 0.07f}, 6, 4), {255, 50, 30, 255})}};
}

// A drone: a blue-grey ball with a band of thrusters about it and a white lamp ahead.
Look Drone() {
    Parts p{Lit(SampleEllipsoid({0, 0, 0}, {0.42f, 0.36f, 0.42f}, 10, 6), {110, 130, 160, 255})};
    for (int i = 0; i < 4; i++) {
        const float x = i < 2 ? (i ? 0.45f : -0.45f) : 0.0f, z = i < 2 ? 0.0f : (i == 2 ? 0.45f : -0.45f);
        p.push_back(Lit(SampleBox({x, 0, z}, {0.08f, 0.06f, 0.08f}), kDarkGrey));
    }
    p.push_back(Glow(SampleEllipsoid({0, 0.05f, 0.42f}, {0.09f, 0.09f, 0.05f}, 6, 4), {255, 255, 210, 255}));
    return {"DRONE", kSampleHullTexture, std::move(p)};
}

// The repair drone: a white body with a red cross on each side and a green lamp.
Look RepairDrone() {
    const Colour red{210, 30, 30, 255};
    return {"MENDER", kSampleHullTexture,
            {Lit(SampleBox({0, 0, 0}, {0.3f, 0.25f, 0.35f}), kWhite),
             Lit(SampleBox({0, 0, 0}, {0.32f, 0.05f, 0.15f}), red),
             Lit(SampleBox({0, 0, 0}, {0.32f, 0.15f, 0.05f}), red),
             Glow(SampleEllipsoid({0, 0.32f, 0}, {0.07f, 0.07f, 0.07f}, 6, 4), {60, 255, 90, 255})}};
}

// The drone station: a low grey deck, two yellow and black claws and an amber beacon.
Look Station() {
    const Colour yellow{250, 200, 30, 255};
    return {"STATION", kSampleHullTexture,
            {Lit(SampleBox({0, -0.25f, 0}, {0.33f, 0.05f, 0.3f}), {170, 175, 180, 255}),
             Lit(SampleBox({-0.25f, 0, 0}, {0.04f, 0.18f, 0.25f}), yellow),
             Lit(SampleBox({0.25f, 0, 0}, {0.04f, 0.18f, 0.25f}), yellow),
             Lit(SampleBox({-0.25f, 0.2f, 0}, {0.05f, 0.03f, 0.25f}), kBlack),
             Lit(SampleBox({0.25f, 0.2f, 0}, {0.05f, 0.03f, 0.25f}), kBlack),
             Glow(SampleEllipsoid({0, 0.1f, -0.3f}, {0.08f, 0.08f, 0.08f}, 6, 4), {255, 170, 30, 255})}};
}

// A fish along +z: body, tail fin, back fin, side fins and two black eyes, in `colour`.
Look Fish(const char* model, Colour colour) {
    const Colour fin{uint8_t(colour[0] * 3 / 4), uint8_t(colour[1] * 3 / 4), uint8_t(colour[2] * 3 / 4), 255};
    return {model, kSampleSkinTexture,
            {Lit(SampleEllipsoid({0, 0, 0.05f}, {0.15f, 0.25f, 0.5f}, 10, 6), colour),
             Lit(SampleBox({0, 0, -0.56f}, {0.02f, 0.22f, 0.12f}), fin),
             Lit(SampleBox({0, 0.27f, 0.02f}, {0.02f, 0.08f, 0.16f}), fin),
             Lit(SampleBox({-0.17f, -0.06f, 0.12f}, {0.08f, 0.01f, 0.06f}), fin),
             Lit(SampleBox({0.17f, -0.06f, 0.12f}, {0.08f, 0.01f, 0.06f}), fin),
             Glow(SampleEllipsoid({-0.1f, 0.07f, 0.36f}, {0.04f, 0.04f, 0.04f}, 6, 4), kBlack),
             Glow(SampleEllipsoid({0.1f, 0.07f, 0.36f}, {0.04f, 0.04f, 0.04f}, 6, 4), kBlack)}};
}

// The jellyfish: a pale pink bell over six trailing tentacles.
Look Jellyfish() {
    const Colour pink{240, 130, 210, 255};
    Parts p{Lit(SampleEllipsoid({0, 0.25f, 0}, {0.4f, 0.25f, 0.4f}, 12, 6), pink)};
    for (int i = 0; i < 6; i++) {
        const float a = 1.047f * float(i), x = 0.22f * std::cos(a), z = 0.22f * std::sin(a);
        p.push_back(Lit(SampleFrustum({x, 0.1f, z}, {x, -0.55f, z}, 0.035f, 0.01f, 5), {250, 190, 235, 255}));
    }
    return {"JELLY", kSampleSkinTexture, std::move(p)};
}

// The eater: a round purple fish with a gaping red mouth, yellow eyes and fins.
Look Eater() {
    const Colour purple{120, 60, 160, 255};
    return {"EATER", kSampleSkinTexture,
            {Lit(SampleEllipsoid({0, 0, -0.05f}, {0.3f, 0.3f, 0.42f}, 10, 6), purple),
             Lit(SampleFrustum({0, -0.05f, 0.25f}, {0, -0.05f, 0.55f}, 0.18f, 0.26f, 10), {200, 30, 40, 255}),
             Lit(SampleBox({0, 0, -0.55f}, {0.02f, 0.2f, 0.1f}), purple),
             Lit(SampleBox({0, 0.33f, -0.05f}, {0.02f, 0.08f, 0.15f}), purple),
             Glow(SampleEllipsoid({-0.18f, 0.16f, 0.25f}, {0.05f, 0.05f, 0.05f}, 6, 4), {255, 230, 40, 255}),
             Glow(SampleEllipsoid({0.18f, 0.16f, 0.25f}, {0.05f, 0.05f, 0.05f}, 6, 4), {255, 230, 40, 255})}};
}

// The shell: a clam of two pink-tan halves a little apart, a pearl between them.
Look Shell() {
    const Colour shell{225, 170, 150, 255};
    return {"CLAM", kSampleSkinTexture,
            {Lit(SampleEllipsoid({0, -0.12f, 0}, {0.5f, 0.14f, 0.4f}, 12, 4), shell),
             Lit(SampleEllipsoid({0, 0.12f, -0.05f}, {0.5f, 0.14f, 0.4f}, 12, 4), shell),
             Glow(SampleEllipsoid({0, 0, 0.15f}, {0.09f, 0.09f, 0.09f}, 6, 4), kWhite)}};
}

// The rammer: a grey armoured fish with a bone-white horn, dark plates and red eyes.
Look Rammer() {
    const Colour grey{130, 135, 140, 255};
    return {"RAMMER", kSampleSkinTexture,
            {Lit(SampleEllipsoid({0, 0, 0}, {0.24f, 0.27f, 0.48f}, 10, 6), grey),
             Lit(SampleFrustum({0, 0, 0.42f}, {0, 0, 0.9f}, 0.09f, 0.0f, 8), kWhite),
             Lit(SampleBox({0, 0.24f, 0}, {0.1f, 0.06f, 0.3f}), kDarkGrey),
             Lit(SampleBox({0, 0, -0.55f}, {0.02f, 0.2f, 0.1f}), grey),
             Glow(SampleEllipsoid({-0.14f, 0.08f, 0.32f}, {0.04f, 0.04f, 0.04f}, 6, 4), {255, 40, 30, 255}),
             Glow(SampleEllipsoid({0.14f, 0.08f, 0.32f}, {0.04f, 0.04f, 0.04f}, 6, 4), {255, 40, 30, 255})}};
}

// A chaser fly: a teal body of head, thorax and tail, two pale wings spread and two red eyes.
Look Fly() {
    const Colour teal{30, 175, 150, 255}, wing{200, 225, 230, 255};
    return {"FLY", kSampleSkinTexture,
            {Lit(SampleEllipsoid({0, 0, 0.05f}, {0.16f, 0.14f, 0.22f}, 8, 5), teal),
             Lit(SampleEllipsoid({0, -0.02f, -0.35f}, {0.12f, 0.11f, 0.3f}, 8, 5), teal),
             Lit(SampleEllipsoid({0, 0.02f, 0.35f}, {0.12f, 0.11f, 0.12f}, 8, 5), teal),
             Lit(SampleBox({-0.35f, 0.14f, 0}, {0.25f, 0.01f, 0.1f}), wing),
             Lit(SampleBox({0.35f, 0.14f, 0}, {0.25f, 0.01f, 0.1f}), wing),
             Glow(SampleEllipsoid({-0.08f, 0.05f, 0.44f}, {0.05f, 0.05f, 0.05f}, 6, 4), {255, 40, 30, 255}),
             Glow(SampleEllipsoid({0.08f, 0.05f, 0.44f}, {0.05f, 0.05f, 0.05f}, 6, 4), {255, 40, 30, 255})}};
}

// A rock: three lumps of rock run together, few-faced, in `colour`; `glow` adds hot cracks.
Look Rock(const char* model, Colour colour, bool hot = false) {
    Parts p{Lit(SampleEllipsoid({0, 0, 0}, {0.55f, 0.42f, 0.5f}, 7, 4), colour),
            Lit(SampleEllipsoid({0.22f, 0.14f, 0.12f}, {0.26f, 0.22f, 0.25f}, 6, 4), colour),
            Lit(SampleEllipsoid({-0.2f, -0.1f, -0.15f}, {0.28f, 0.24f, 0.25f}, 6, 4), colour)};
    if (hot) {
        p.push_back(Glow(SampleBox({0, 0.05f, 0}, {0.57f, 0.03f, 0.05f}), {255, 110, 20, 255}));
        p.push_back(Glow(SampleBox({0, 0, 0.05f}, {0.04f, 0.44f, 0.05f}), {255, 150, 30, 255}));
    }
    return {model, kSampleRockTexture, std::move(p)};
}

// A collectable: a cluster of three green-gold crystals on a small glowing base; it shines.
Look Crystal() {
    const Colour crystal{150, 255, 90, 255};
    return {"CRYSTAL", kSampleHullTexture,
            {Glow(SampleFrustum({0, -0.3f, 0}, {0, 0.55f, 0}, 0.16f, 0.0f, 5), crystal),
             Glow(SampleFrustum({0.1f, -0.3f, 0.05f}, {0.35f, 0.2f, 0.1f}, 0.11f, 0.0f, 5), {210, 255, 120, 255}),
             Glow(SampleFrustum({-0.1f, -0.3f, -0.05f}, {-0.32f, 0.15f, -0.15f}, 0.11f, 0.0f, 5), {100, 230, 70, 255}),
             Glow(SampleEllipsoid({0, -0.33f, 0}, {0.25f, 0.06f, 0.25f}, 8, 3), {240, 220, 80, 255})},
            true};
}

// A piece of scrap the suck-up takes: a bent orange plate and a bolt through it; it shines.
Look Scrap() {
    return {"SCRAP", kSampleHullTexture,
            {Glow(SampleBox({0, 0, -0.15f}, {0.35f, 0.04f, 0.2f}), {255, 140, 30, 255}),
             Glow(SampleBox({0, 0.12f, 0.15f}, {0.35f, 0.15f, 0.04f}), {255, 170, 50, 255}),
             Glow(SampleFrustum({0, -0.3f, -0.1f}, {0, 0.3f, -0.1f}, 0.06f, 0.06f, 6), {255, 240, 200, 255})},
            true};
}

// The cargo: a yellow container with black bands and a green lamp on top.
Look Cargo() {
    return {"CARGO", kSampleHullTexture,
            {Lit(SampleBox({0, 0, 0}, {0.38f, 0.28f, 0.26f}), {240, 200, 40, 255}),
             Lit(SampleBox({0, 0, -0.15f}, {0.39f, 0.29f, 0.03f}), kBlack),
             Lit(SampleBox({0, 0, 0.15f}, {0.39f, 0.29f, 0.03f}), kBlack),
             Glow(SampleEllipsoid({0, 0.33f, 0}, {0.06f, 0.06f, 0.06f}, 6, 4), {60, 255, 90, 255})}};
}

// The crate: a brown box bound with dark straps; its pieces are loose brown planks.
Look Crate() {
    const Colour wood{160, 105, 55, 255}, strap{70, 45, 30, 255};
    return {"CRATE", kSampleHullTexture,
            {Lit(SampleBox({0, 0, 0}, {0.32f, 0.32f, 0.32f}), wood),
             Lit(SampleBox({0, 0.18f, 0}, {0.33f, 0.03f, 0.33f}), strap),
             Lit(SampleBox({0, -0.18f, 0}, {0.33f, 0.03f, 0.33f}), strap)}};
}
Look Plank() {
    return {"PLANK", kSampleHullTexture,
            {Lit(SampleBox({0, 0, 0}, {0.12f, 0.04f, 0.5f}), {160, 105, 55, 255}),
             Lit(SampleBox({0, 0.05f, 0.3f}, {0.13f, 0.01f, 0.03f}), {70, 45, 30, 255})}};
}

// A wreck: a broken hull grown green with weed lying on its side, its conning tower bent over, a
// torn plate and a blue marker lamp; the burnt wreck is blackened, its lamp an ember.
Look Wreck(const char* model, Colour hull, Colour lamp) {
    return {model, kSampleHullTexture,
            {Lit(SampleFrustum({-0.5f, -0.1f, 0}, {0.38f, -0.1f, 0}, 0.25f, 0.18f, 7), hull),
             Lit(SampleFrustum({0.38f, -0.1f, 0}, {0.55f, -0.1f, 0}, 0.18f, 0.1f, 7), kDarkGrey),
             Lit(SampleBox({-0.05f, 0.2f, 0.1f}, {0.2f, 0.06f, 0.07f}), hull),
             Lit(SampleBox({-0.2f, -0.1f, 0.27f}, {0.12f, 0.1f, 0.02f}), kBlack),
             Glow(SampleEllipsoid({0.15f, 0.3f, 0}, {0.07f, 0.07f, 0.07f}, 6, 4), lamp)}};
}

// The radiation source: a dark canister with glowing green bands and a yellow warning cap.
Look Source() {
    const Colour green{90, 255, 60, 255};
    return {"SOURCE", kSampleHullTexture,
            {Lit(SampleFrustum({0, -0.4f, 0}, {0, 0.35f, 0}, 0.28f, 0.28f, 10), kDarkGrey),
             Glow(SampleFrustum({0, -0.2f, 0}, {0, -0.12f, 0}, 0.3f, 0.3f, 10), green),
             Glow(SampleFrustum({0, 0.12f, 0}, {0, 0.2f, 0}, 0.3f, 0.3f, 10), green),
             Lit(SampleFrustum({0, 0.35f, 0}, {0, 0.45f, 0}, 0.2f, 0.1f, 10), {250, 210, 30, 255})}};
}

// A way-point: a cyan beacon, a bright ball over a ring of eight lights on a thin white mast; it
// shines.
Look WayPoint() {
    const Colour cyan{60, 230, 255, 255};
    Parts p{Glow(SampleFrustum({0, -0.6f, 0}, {0, 0.3f, 0}, 0.035f, 0.035f, 6), kWhite),
            Glow(SampleEllipsoid({0, 0.42f, 0}, {0.12f, 0.12f, 0.12f}, 8, 5), cyan)};
    for (int i = 0; i < 8; i++) {
        const float a = 0.785f * float(i);
        p.push_back(Glow(SampleBox({0.38f * std::cos(a), 0.1f, 0.38f * std::sin(a)}, {0.05f, 0.05f, 0.05f}), cyan));
    }
    return {"WAYPOINT", kSampleHullTexture, std::move(p), true};
}

// The city's posts, doors, drop points and camera points (one type): a short marker post on a
// round foot, striped orange and white under an amber lamp; it shines, so that the city's ways
// read from afar.
Look Post() {
    const Colour orange{255, 130, 20, 255};
    return {"POST", kSampleHullTexture,
            {Glow(SampleFrustum({0, -0.55f, 0}, {0, -0.45f, 0}, 0.3f, 0.3f, 10), {150, 150, 160, 255}),
             Glow(SampleFrustum({0, -0.45f, 0}, {0, -0.25f, 0}, 0.09f, 0.09f, 8), orange),
             Glow(SampleFrustum({0, -0.25f, 0}, {0, -0.05f, 0}, 0.09f, 0.09f, 8), kWhite),
             Glow(SampleFrustum({0, -0.05f, 0}, {0, 0.15f, 0}, 0.09f, 0.09f, 8), orange),
             Glow(SampleEllipsoid({0, 0.3f, 0}, {0.15f, 0.15f, 0.15f}, 8, 5), {255, 200, 60, 255})},
            true};
}

// The task objects: each says what a person does with it, and shines, so that it reads in the
// deep levels' dark.

// A push switch, rammed along its own at axis: a big red button facing the craft that comes to
// push it, on a yellow plate striped black behind it.
Look PushSwitch() {
    const Colour yellow{250, 200, 30, 255}, red{255, 40, 35, 255};
    Parts p{Lit(SampleBox({0, 0, 0.22f}, {0.36f, 0.36f, 0.05f}), yellow)};
    for (float y : {-0.24f, 0.0f, 0.24f})
        p.push_back(Lit(SampleBox({0, y, 0.24f}, {0.37f, 0.04f, 0.05f}), kBlack));
    p.push_back(Lit(SampleFrustum({0, 0, 0.17f}, {0, 0, 0.12f}, 0.28f, 0.28f, 12), kDarkGrey));
    p.push_back(Glow(SampleFrustum({0, 0, 0.12f}, {0, 0, -0.22f}, 0.22f, 0.2f, 12), red));
    p.push_back(Glow(SampleEllipsoid({0, 0, -0.22f}, {0.2f, 0.2f, 0.06f}, 12, 3), {255, 120, 100, 255}));
    return {"PUSHBTN", kSampleHullTexture, std::move(p), true};
}

// A door that lifts away: two steel shutters crossed, so that it shows a door's face from every
// side, each of slats with a yellow and black hazard band at its foot, and a red lamp on top
// while it stands shut.
Look Door() {
    const Colour steel{150, 160, 180, 255}, slat{80, 88, 104, 255}, yellow{250, 200, 30, 255};
    Parts p;
    for (int axis = 0; axis < 2; ++axis) {
        const auto flat = [axis](float across, float y, float a, float h, float t) {
            return axis ? SampleBox({0, y, across}, {t, h, a}) : SampleBox({across, y, 0}, {a, h, t});
        };
        p.push_back(Lit(flat(0, 0.05f, 0.5f, 0.38f, 0.06f), steel));
        for (float y : {-0.1f, 0.08f, 0.26f})
            p.push_back(Lit(flat(0, y, 0.48f, 0.025f, 0.08f), slat));
        p.push_back(Lit(flat(0, -0.3f, 0.5f, 0.07f, 0.08f), yellow));
        for (float x : {-0.36f, -0.12f, 0.12f, 0.36f})
            p.push_back(Lit(flat(x, -0.3f, 0.05f, 0.07f, 0.09f), kBlack));
    }
    p.push_back(Glow(SampleEllipsoid({0, 0.5f, 0}, {0.09f, 0.09f, 0.09f}, 8, 4), {255, 40, 30, 255}));
    return {"DOOR", kSampleHullTexture, std::move(p), true};
}

// The mark of a deposit: a flat magenta ring where a craft brings what it delivers, about a
// white arrow pointing down into it.
Look DepositMark() {
    const Colour magenta{255, 60, 220, 255};
    Parts p;
    constexpr int kSegments = 16;
    constexpr float kRadius = 0.6f;
    for (int i = 0; i < kSegments; ++i) {
        const float a0 = 6.2831853f * float(i) / kSegments, a1 = 6.2831853f * float(i + 1) / kSegments;
        p.push_back(Glow(SampleFrustum({kRadius * std::cos(a0), 0, kRadius * std::sin(a0)},
                                       {kRadius * std::cos(a1), 0, kRadius * std::sin(a1)}, 0.05f, 0.05f, 5),
                         magenta));
    }
    p.push_back(Glow(SampleFrustum({0, 0.72f, 0}, {0, 0.34f, 0}, 0.05f, 0.05f, 8), kWhite));
    p.push_back(Glow(SampleFrustum({0, 0.34f, 0}, {0, 0.08f, 0}, 0.16f, 0.0f, 10), kWhite));
    return {"DEPOSIT", kSampleHullTexture, std::move(p), true};
}

// A cog wheel about the z axis at `centre`, of `radius`, `teeth` teeth and half-thickness `t`.
void Cog(Parts& p, SampleV3 centre, float radius, int teeth, float t, Colour colour) {
    p.push_back(Lit(SampleFrustum({centre[0], centre[1], centre[2] - t}, {centre[0], centre[1], centre[2] + t},
                                  radius, radius, 2 * teeth),
                    colour));
    for (int i = 0; i < teeth; ++i) {
        const float a = 6.2831853f * float(i) / float(teeth);
        const float tooth = 0.25f * radius;
        p.push_back(Lit(SampleFrustum({centre[0] + radius * 0.9f * std::cos(a), centre[1] + radius * 0.9f * std::sin(a), centre[2]},
                                      {centre[0] + (radius + tooth) * std::cos(a),
                                       centre[1] + (radius + tooth) * std::sin(a), centre[2]},
                                      0.8f * t, 0.6f * t, 4),
                        colour));
    }
}

// The lift: a grey deck on two orange cog wheels, a rail at its back and a blue arrow over it
// pointing up, the way it goes.
Look Lift() {
    const Colour deck{165, 170, 180, 255}, cog{255, 160, 30, 255}, blue{60, 150, 255, 255};
    Parts p{Lit(SampleBox({0, -0.2f, 0}, {0.45f, 0.05f, 0.25f}), deck),
            Lit(SampleBox({0, -0.1f, -0.22f}, {0.44f, 0.05f, 0.03f}), kDarkGrey)};
    Cog(p, {-0.28f, -0.3f, 0.1f}, 0.11f, 8, 0.04f, cog);
    Cog(p, {0.28f, -0.3f, 0.1f}, 0.11f, 8, 0.04f, cog);
    p.push_back(Glow(SampleFrustum({0, -0.12f, 0}, {0, 0.25f, 0}, 0.08f, 0.08f, 8), blue));
    p.push_back(Glow(SampleFrustum({0, 0.25f, 0}, {0, 0.62f, 0}, 0.22f, 0.0f, 10), blue));
    return {"LIFT", kSampleHullTexture, std::move(p), true};
}

// A machine part a craft picks up and delivers: a brass cog wheel with a steel-blue hub.
Look Piece() {
    Parts p;
    Cog(p, {0, 0, 0}, 0.46f, 10, 0.1f, {255, 205, 90, 255});
    p.push_back(Glow(SampleFrustum({0, 0, -0.14f}, {0, 0, 0.14f}, 0.16f, 0.16f, 10), {40, 100, 255, 255}));
    return {"PIECE", kSampleHullTexture, std::move(p), true};
}

// A repair kit: a green case with a white cross on either side and a dark handle on top.
Look RepairKit() {
    const Colour green{20, 190, 70, 255};
    return {"REPAIR", kSampleHullTexture,
            {Glow(SampleBox({0, -0.05f, 0}, {0.42f, 0.3f, 0.16f}), green),
             Glow(SampleBox({0, -0.05f, 0}, {0.22f, 0.06f, 0.18f}), kWhite),
             Glow(SampleBox({0, -0.05f, 0}, {0.06f, 0.22f, 0.18f}), kWhite),
             Lit(SampleBox({-0.14f, 0.32f, 0}, {0.03f, 0.07f, 0.04f}), kBlack),
             Lit(SampleBox({0.14f, 0.32f, 0}, {0.03f, 0.07f, 0.04f}), kBlack),
             Lit(SampleBox({0, 0.4f, 0}, {0.17f, 0.03f, 0.04f}), kBlack)},
            true};
}

// A spore: a ball of `body` across bristling with spikes of `tips`; the large spore violet, the
// small one sky blue, and the seeds that swarm about a large spore yellow-green and small.
Look Spore(const char* model, float body, Colour colour, Colour tips) {
    Parts p{Glow(SampleEllipsoid({0, 0, 0}, {body, body, body}, 10, 6), colour)};
    const float dirs[][3] = {{1, 0, 0},  {-1, 0, 0},  {0, 1, 0},  {0, -1, 0},   {0, 0, 1},   {0, 0, -1},
                             {1, 1, 1},  {-1, 1, 1},  {1, -1, 1}, {-1, -1, 1},  {1, 1, -1},  {-1, 1, -1},
                             {1, -1, -1}, {-1, -1, -1}};
    for (const auto& d : dirs) {
        const float n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // A spike along d reaches out to twice the body, within the ball's edge in that direction.
        const float edge = 0.95f * n / (std::fabs(d[0]) + std::fabs(d[1]) + std::fabs(d[2]));
        const float r0 = 0.8f * body, r1 = std::fmin(edge, 2.2f * body);
        p.push_back(Glow(SampleFrustum({d[0] / n * r0, d[1] / n * r0, d[2] / n * r0},
                                       {d[0] / n * r1, d[1] / n * r1, d[2] / n * r1}, 0.3f * body, 0.0f, 5),
                         tips));
    }
    return {model, kSampleSkinTexture, std::move(p), true};
}

// A pulsating egg: a tall rose-red egg on a dark nest, blotched with glowing orange spots.
Look Egg() {
    const Colour shell{235, 140, 130, 255}, spot{255, 130, 30, 255};
    Parts p{Lit(SampleEllipsoid({0, 0.05f, 0}, {0.36f, 0.52f, 0.36f}, 12, 8), shell),
            Lit(SampleFrustum({0, -0.48f, 0}, {0, -0.36f, 0}, 0.25f, 0.35f, 10), {70, 45, 35, 255})};
    for (int i = 0; i < 6; ++i) {
        const float a = 1.047f * float(i) + (i % 2 ? 0.5f : 0.0f), y = i % 2 ? 0.22f : -0.08f;
        const float r = i % 2 ? 0.3f : 0.35f;
        p.push_back(Glow(SampleEllipsoid({r * std::cos(a), y, r * std::sin(a)}, {0.08f, 0.1f, 0.08f}, 6, 4), spot));
    }
    return {"EGG", kSampleSkinTexture, std::move(p), true};
}

// A step the craft flies through across its right axis: a pale ring facing along that axis, and
// through it a green arrow pointing to the side the craft must leave the step by (`toRight`:
// its right, else its left).
Look Step(const char* model, bool toRight) {
    const Colour ring{190, 230, 255, 255}, green{60, 255, 90, 255};
    Parts p;
    constexpr int kSegments = 14;
    constexpr float kRadius = 0.6f;
    for (int i = 0; i < kSegments; ++i) {
        const float a0 = 6.2831853f * float(i) / kSegments, a1 = 6.2831853f * float(i + 1) / kSegments;
        p.push_back(Glow(SampleFrustum({0, kRadius * std::cos(a0), kRadius * std::sin(a0)},
                                       {0, kRadius * std::cos(a1), kRadius * std::sin(a1)}, 0.045f, 0.045f, 5),
                         ring));
    }
    const float s = toRight ? 1.0f : -1.0f;
    p.push_back(Glow(SampleFrustum({-0.5f * s, 0, 0}, {0.12f * s, 0, 0}, 0.07f, 0.07f, 8), green));
    p.push_back(Glow(SampleFrustum({0.12f * s, 0, 0}, {0.56f * s, 0, 0}, 0.22f, 0.0f, 10), green));
    return {model, kSampleHullTexture, std::move(p), true};
}

// A mine to keep clear of: a black ball with stubby horns all round and a red lamp on top.
Look Mine() {
    Parts p{Lit(SampleEllipsoid({0, 0, 0}, {0.42f, 0.42f, 0.42f}, 10, 6), {45, 45, 50, 255})};
    const float dirs[][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {0, -1, 0},
                             {1, 1, 0}, {-1, 1, 0}, {0, 1, 1}, {0, 1, -1}};
    for (const auto& d : dirs) {
        const float n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        const float x = d[0] / n, y = d[1] / n, z = d[2] / n;
        p.push_back(Lit(SampleFrustum({0.38f * x, 0.38f * y, 0.38f * z}, {0.58f * x, 0.58f * y, 0.58f * z}, 0.06f,
                                      0.05f, 6),
                        {200, 200, 190, 255}));
    }
    p.push_back(Glow(SampleEllipsoid({0, 0.46f, 0}, {0.09f, 0.09f, 0.09f}, 6, 4), {255, 30, 20, 255}));
    return {"MINE", kSampleHullTexture, std::move(p), true};
}

// A floor switch: a flat square plate, striped yellow and black about a white pad, on which a
// heavy thing is set.
Look FloorPlate() {
    const Colour yellow{250, 200, 30, 255};
    Parts p{Lit(SampleBox({0, -0.05f, 0}, {0.5f, 0.05f, 0.38f}), yellow),
            Glow(SampleBox({0, 0.01f, 0}, {0.32f, 0.03f, 0.24f}), kWhite)};
    for (float x : {-0.42f, 0.42f})
        p.push_back(Lit(SampleBox({x, 0.01f, 0}, {0.04f, 0.02f, 0.36f}), kBlack));
    return {"FLOORPLT", kSampleHullTexture, std::move(p), true};
}

// A stone ball: round, pale grey, banded.
Look StoneBall() {
    const Colour stone{175, 170, 160, 255};
    return {"STONEBAL", kSampleRockTexture,
            {Lit(SampleEllipsoid({0, 0, 0}, {0.55f, 0.55f, 0.55f}, 14, 8), stone),
             Lit(SampleFrustum({0, -0.04f, 0}, {0, 0.04f, 0}, 0.57f, 0.57f, 14), {110, 105, 100, 255})},
            true};
}

// A receiver the beams must reach: a white dish on a short post, a green eye at its focus.
Look Receiver() {
    return {"RECEIVER", kSampleHullTexture,
            {Lit(SampleFrustum({0, -0.55f, 0}, {0, -0.15f, 0}, 0.08f, 0.08f, 6), kDarkGrey),
             Lit(SampleFrustum({0, -0.15f, 0}, {0, 0.1f, 0}, 0.08f, 0.52f, 12), kWhite),
             Glow(SampleEllipsoid({0, 0.28f, 0}, {0.08f, 0.08f, 0.08f}, 6, 4), {60, 255, 90, 255})},
            true};
}

// A valve wheel: a red wheel of four spokes on a grey pipe stub.
Look Valve() {
    const Colour red{220, 40, 35, 255};
    Parts p{Lit(SampleFrustum({0, 0, 0.45f}, {0, 0, 0.1f}, 0.12f, 0.12f, 8), kDarkGrey)};
    constexpr int kRim = 12;
    for (int i = 0; i < kRim; ++i) {
        const float a0 = 6.2831853f * float(i) / kRim, a1 = 6.2831853f * float(i + 1) / kRim;
        p.push_back(Lit(SampleFrustum({0.5f * std::cos(a0), 0.5f * std::sin(a0), 0},
                                      {0.5f * std::cos(a1), 0.5f * std::sin(a1), 0}, 0.06f, 0.06f, 5),
                        red));
    }
    p.push_back(Lit(SampleBox({0, 0, 0}, {0.48f, 0.04f, 0.04f}), red));
    p.push_back(Lit(SampleBox({0, 0, 0}, {0.04f, 0.48f, 0.04f}), red));
    return {"VALVE", kSampleHullTexture, std::move(p), true};
}

// The pickups of a match, each in a colour of its own and shining, so that a player tells at a
// glance what lies ahead. Each lies along x, the axis the pickup's baking turns it about, and
// spins about its up axis as it waits.

// The shotgun: two steel barrels side by side in a red stock and fore-end.
Look ShotgunPickup() {
    const Colour red{235, 45, 35, 255}, steel{150, 155, 165, 255};
    return {"MPSHOTGN", kSampleHullTexture,
            {Glow(SampleBox({-0.42f, -0.04f, 0}, {0.2f, 0.11f, 0.1f}), red),
             Glow(SampleBox({0.12f, -0.08f, 0}, {0.12f, 0.06f, 0.13f}), red),
             Lit(SampleFrustum({-0.25f, 0.05f, -0.055f}, {0.62f, 0.05f, -0.055f}, 0.05f, 0.05f, 8), steel),
             Lit(SampleFrustum({-0.25f, 0.05f, 0.055f}, {0.62f, 0.05f, 0.055f}, 0.05f, 0.05f, 8), steel)},
            true};
}

// The machine gun: a long barrel in a blue cooling jacket, a blue body and a round drum under it.
Look MachineGunPickup() {
    const Colour blue{40, 110, 255, 255}, dark{45, 50, 60, 255};
    return {"MPMGUN", kSampleHullTexture,
            {Glow(SampleBox({-0.3f, 0.02f, 0}, {0.28f, 0.1f, 0.08f}), blue),
             Glow(SampleFrustum({-0.02f, 0.04f, 0}, {0.45f, 0.04f, 0}, 0.07f, 0.07f, 10), blue),
             Lit(SampleFrustum({0.45f, 0.04f, 0}, {0.72f, 0.04f, 0}, 0.03f, 0.03f, 8), dark),
             Glow(SampleFrustum({-0.2f, -0.14f, -0.07f}, {-0.2f, -0.14f, 0.07f}, 0.14f, 0.14f, 12), {90, 170, 255, 255})},
            true};
}

// The machine gun's rounds: three brass cartridges in a bundle, their copper tips forward.
Look RoundsPickup() {
    const Colour brass{250, 205, 50, 255}, copper{210, 110, 40, 255};
    Parts p;
    for (int i = 0; i < 3; ++i) {
        const float a = 2.0944f * float(i), y = 0.13f * std::cos(a), z = 0.13f * std::sin(a);
        p.push_back(Glow(SampleFrustum({-0.4f, y, z}, {0.2f, y, z}, 0.07f, 0.07f, 10), brass));
        p.push_back(Glow(SampleFrustum({0.2f, y, z}, {0.4f, y, z}, 0.07f, 0.0f, 10), copper));
    }
    return {"MPROUNDS", kSampleHullTexture, std::move(p), true};
}

struct TypeLook {
    std::vector<uint32_t> types;
    Look look;
    // The look is drawn in the root atomic itself (for the craft, which break into a piece for
    // each other part of their model as they die), or else on an atomic of its own that only
    // draws (world queries never meet it), beside a root atomic that is the ball's alone.
    bool inRoot = false;
    // The root's shapes: a type that swims by its keys gets as many (the ball's, over again).
    int32_t rootShapes = 1;
};

// Which type shows which look. The sample's ambient fish, the lure's fish and the later
// creatures each keep their own colour.
std::vector<TypeLook> Table() {
    return {{{kSamplePirateType}, Raider(), true},
            {{44, 330}, Drone(), true},
            {{51}, RepairDrone(), true},
            {{65}, Station()},
            {{kSampleFishType, 11, 170, 171, 172}, Fish("FISH", {50, 160, 210, 255})},
            {{71, 72, 73}, Fish("FISHGOLD", {235, 175, 40, 255})},
            {{75}, Fish("FISHSILV", {205, 215, 225, 255})},
            {{59}, Jellyfish(), false, 4},
            {{68}, Eater()},
            {{125}, Shell()},
            {{137}, Rammer()},
            {{77}, Fly()},
            {{5, 6, 7, 128, 129, 130, 140, 141, 367, 343, 377}, Rock("ROCK", {240, 230, 215, 255})},
            {{139}, Rock("PUMICE", {255, 250, 225, 255})},
            {{366}, Rock("LAVAROCK", {150, 80, 60, 255}, true)},
            {{315, 316, 317, 318, 319, 320, 321, 229, 230, 231}, Crystal()},
            {{98, 90, 91, 342}, Scrap()},
            {{45}, Cargo()},
            {{272}, Crate()},
            {{288, 289, 290}, Plank()},
            {{88}, Wreck("WRECK", {120, 175, 110, 255}, {70, 150, 255, 255})},
            {{89}, Wreck("BURNT", {70, 60, 55, 255}, {255, 100, 30, 255})},
            {{99}, Source()},
            {{55}, WayPoint()},
            {{kSamplePostType}, Post()},
            {{kSamplePushSwitchType}, PushSwitch()},
            {{kSampleLiftingDoorType, kSampleExitDoorType}, Door()},
            {{kSampleDepositMarkType}, DepositMark()},
            {{kSampleLiftType}, Lift()},
            {{kSamplePieceType}, Piece()},
            {{kSampleRepairType}, RepairKit()},
            {{kSampleLargeSporeType}, Spore("SPORE", 0.4f, {170, 60, 255, 255}, {235, 190, 255, 255})},
            {{kSampleSmallSporeType}, Spore("SPORELET", 0.3f, {30, 200, 255, 255}, {40, 90, 255, 255})},
            {{kSampleSporeSeedType}, Spore("SEED", 0.16f, {190, 255, 40, 255}, {250, 255, 150, 255})},
            {{kSampleEggType}, Egg()},
            {{kSampleStepType}, Step("STEP", false)},
            {{kSampleRightStepType}, Step("STEPR", true)},
            {{271}, Mine()},
            {{285}, FloorPlate()},
            {{286}, StoneBall()},
            {{371}, Receiver()},
            {{143}, Valve()},
            {{kSampleShotgunPickupType}, ShotgunPickup()},
            {{kSampleMachineGunPickupType}, MachineGunPickup()},
            {{kSampleRoundsPickupType}, RoundsPickup()}};
}

// The ball's shape drawn clear, then (in the root) the look's parts: one lit geometry whose first
// six vertices and eight triangles are the ball's, with its bounding sphere of radius 1.
GeometryRecord Root(const TypeLook& t) {
    Parts parts{Lit(SampleDart(1.0f, 1.0f), {255, 255, 255, 0})};
    if (t.inRoot) parts.insert(parts.end(), t.look.parts.begin(), t.look.parts.end());
    GeometryRecord g = SampleShapes(parts, t.look.texture, 1.0f);
    for (int32_t i = 1; i < t.rootShapes && !g.morphs.empty(); i++)
        g.morphs.push_back(g.morphs[0]);
    return g;
}

// The look on an atomic of its own, or none.
GeometryRecord Beside(const TypeLook& t) {
    return t.inRoot ? GeometryRecord{} : SampleShapes(t.look.parts, t.look.texture, 1.0f);
}

uint32_t TypeId(const std::vector<uint8_t>& record) {
    uint32_t id = 0;
    for (size_t k = 0; k < 4; ++k)
        id |= uint32_t(record[kMV2ObjectTypeIdOffset + k]) << (8 * k);
    return id;
}

std::string TypeModelName(const std::vector<uint8_t>& record) {
    char name[17] = {};
    std::memcpy(name, &record[4 * 34], 16);
    return name;
}

std::vector<uint8_t> Tag(uint32_t tag) {
    return {uint8_t(tag), uint8_t(tag >> 8), uint8_t(tag >> 16), uint8_t(tag >> 24)};
}

} // namespace

void SampleLookTypes(std::vector<std::vector<uint8_t>>& types) {
    for (const TypeLook& t : Table())
        for (std::vector<uint8_t>& record : types) {
            if (std::find(t.types.begin(), t.types.end(), TypeId(record)) == t.types.end() ||
                TypeModelName(record) != "BALL")
                continue;
            std::fill(record.begin() + 4 * 34, record.begin() + 4 * 38, uint8_t(0));
            SampleTypeSetName(record, 34, t.look.model);
            if (t.look.bright) {
                uint32_t word = 0;
                for (int i = 0; i < 4; i++)
                    word |= uint32_t(record[size_t(4 * 33 + i)]) << (8 * i);
                SampleTypeSetWord(record, 33, word | 1u << 16);
            }
        }
}

std::vector<SampleTypeLook> SampleTypeLooks() {
    std::vector<SampleTypeLook> out;
    for (const TypeLook& t : Table())
        for (uint32_t type : t.types)
            out.push_back({type, t.look.model, Root(t), Beside(t)});
    return out;
}

void SampleLookModels(std::vector<PackWriterEntry>& clumpPack) {
    for (const TypeLook& t : Table()) {
        std::vector<FrameRecord> frames{FrameAt(0, 0, 0, -1)};
        std::vector<AtomicRecord> atomics;
        if (!t.inRoot) {
            // First in the file, on a frame of its own at the root's origin, drawn only.
            AtomicRecord look;
            look.frameIndex = 1;
            look.flags = 4;
            look.geometry = Beside(t);
            look.extension = {{kSamplePartTagPlugin, Tag(kSampleLookTag)}};
            frames.push_back(FrameAt(0, 0, 0, 0));
            atomics.push_back(std::move(look));
        }
        AtomicRecord root;
        root.geometry = Root(t);
        root.extension = {{kSamplePartTagPlugin, Tag(1)}};
        atomics.push_back(std::move(root));
        ChunkWriter w;
        WriteClump(w, frames, atomics);
        clumpPack.push_back({std::string(t.look.model) + ".DFF", std::string(w.data().begin(), w.data().end())});
    }
}

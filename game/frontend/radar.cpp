/*
 * Gathers the objects around a craft, charts them on a tilted radar and marks points of the scene
 * on the screen with brackets, arrows and distances. MV2RadarDrawElement drives the chart:
 * MV2RadarBegin refills the shared gMV2Radar through a world query, and the drawing functions then
 * read its lists, axes and tilt. The lock-on markers and the contact list read those same lists,
 * so they depend on the latest gathering. Screen markers go through MV2HudProject instead, and
 * place their numbers around the keep-out boxes and the marker floor set beforehand. Objects are
 * kept with their handles, which are tested before later use because an object may have died in
 * between.
 */
#include "game/frontend/radar.h"

#include "engine/core/camera.h"
#include "engine/core/engine.h"
#include "engine/core/frame.h"
#include "engine/core/im2d.h"
#include "engine/core/im3d.h"
#include "engine/core/matrix.h"
#include "engine/core/raster.h"
#include "engine/world/clump.h"
#include "engine/world/intersect.h"
#include "engine/world/world.h"
#include "engine/world/world_plugin.h"
#include "game/frontend/draw2d.h"
#include "game/frontend/font.h"
#include "game/frontend/hud.h"
#include "game/objects/clumpdata.h"
#include "game/objects/objects.h"
#include "game/objects/objecttypes.h"
#include "game/objects/scanner.h"
#include "game/objects/world.h"
#include "game/player/player.h"
#include "game/player/targetgroups.h"
#include "shell/gamemain.h"
#include "shell/resfile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

MV2RadarState gMV2Radar = {};
MV2Target gMV2Target = {kMV2NoTargetType, nullptr, 0, {0, 0}, -1};

namespace {

constexpr float kPi = 3.14159265358979323846f;
// The screen row markers stay above; 0 or less stands for the screen's height.
int32_t g_markerFloor = 0; // MV2SetMarkerFloor
MV2ScreenBox g_keepOuts[kMV2MarkerKeepOuts] = {}; // MV2AddMarkerKeepOut
int32_t g_keepOutCount = 0;
// Where the last indicator drew its distance (the top middle of the number) and how wide.
float g_numberX = 0.0f, g_numberY = 0.0f, g_numberWidth = 0.0f;
// The objective's label and a lock-on candidate's name, fetched again only when their text ids
// change: each points into the loaded texts, so every start of the HUD's systems forgets them.
MV2TextDescriptor g_objectiveLabelText = {};
MV2TextDescriptor g_label = {};
// The unit after a distance, and whether the texts were asked for it since the last start.
MV2TextDescriptor g_unitText = {};
bool g_unitAsked = false;
constexpr float kUnitGap = 4.0f;

// The text is asked for once per start even when it is missing, so a failed fetch is not repeated
// with every number. A null result makes distances appear without a unit and without the gap
// before it.
MV2TextDescriptor* UnitText() {
    if (!g_unitAsked) {
        g_unitAsked = true;
        g_unitText = {};
        g_unitText.id = kMV2DistanceUnitTextId;
        MV2GetText(&g_unitText);
        g_unitText.revealCount = -1;
    }
    return g_unitText.text ? &g_unitText : nullptr;
}

// The width of a distance as DrawDistance draws it: the number, then its unit.
float DistanceWidth(int32_t value) {
    const MV2TextDescriptor* unit = UnitText();
    return MV2HudNumberWidth(value) + (unit ? kUnitGap + float(unit->width) : 0.0f);
}

// The dark plate under a distance, a few pixels wider than it: the HUD's light blue reads on it
// over any scene, the white of a lamp or the orange of a glow as much as the water's blue.
constexpr float kPlateMargin = 3.0f;
// The rows the plate reaches over and under the number's 20.
constexpr float kPlateRim = 1.0f;
constexpr uint32_t kPlateColour = 0xB4000000u;

// A distance and its unit, 20 pixels high from `top`, centred on `x`, on its plate; noted for the
// objective's label, which stands beside it.
void DrawDistance(int32_t value, float x, float top, uint32_t colour) {
    const float width = DistanceWidth(value);
    // Cut to a whole pixel once, so that plate, number and unit all start from the same column.
    const int32_t left = int32_t(x - width * 0.5f);
    MV2Set2DColourARGB(kPlateColour);
    const int32_t rim = int32_t(kPlateRim);
    MV2Draw2DRect(left - int32_t(kPlateMargin), int32_t(top) - rim,
                  left + int32_t(width + kPlateMargin + 0.5f), int32_t(top) + 20 + rim, 0);
    MV2HudDrawNumber(value, left, int32_t(top), colour, 1);
    if (MV2TextDescriptor* unit = UnitText()) {
        MV2Set2DColourARGB(colour);
        const float at = float(left) + MV2HudNumberWidth(value) + kUnitGap;
        // The text box is 160 wide and centred 80 past `at`, which puts its left edge kUnitGap
        // after the number.
        MV2DrawText({at + 80.0f, float(int32_t(top)) + 10.0f}, {160.0f, 20.0f}, unit, 1, 8);
    }
    g_numberX = float(left) + width * 0.5f, g_numberY = float(int32_t(top)), g_numberWidth = width;
}

// Whether a distance's box (centred on x, its top at `top`) stands clear of the HUD's fixed
// items, within the screen and above `floor`.
bool NumberClear(float x, float top, float halfWidth, float floor) {
    // The box tested includes the plate: a number with its top at 100 covers rows 99 to 121. The
    // comparisons with the keep-outs are strict, so boxes that merely touch do not collide.
    const float l = x - halfWidth - kPlateMargin, r = x + halfWidth + kPlateMargin;
    const float t = top - kPlateRim, b = top + 20.0f + kPlateRim;
    if (l < 0.0f || t < 0.0f || r > float(MV2HudScreenWidth()) || b > floor) return false;
    for (int32_t i = 0; i < g_keepOutCount; ++i) {
        const MV2ScreenBox& k = g_keepOuts[i];
        if (l < k.right && r > k.left && t < k.bottom && b > k.top) return false;
    }
    return true;
}

// The first of `n` places (centre x, top) where a distance stands clear; none clear, the first
// kept within the screen and above the floor.
void ChooseNumberPlace(const float (*places)[2], int32_t n, float halfWidth, float floor, float* x,
                       float* top) {
    for (int32_t i = 0; i < n; ++i)
        if (NumberClear(places[i][0], places[i][1], halfWidth, floor)) {
            *x = places[i][0], *top = places[i][1];
            return;
        }
    // This fallback may cover a keep-out, but it stays on the screen. On a 640 wide screen with a
    // half width of 30 the centre is held within 33 to 607. The inner std::max keeps the lower
    // bound from exceeding the upper one, which std::clamp requires, when the number is wider than
    // the screen.
    const float w = float(MV2HudScreenWidth()), edge = halfWidth + kPlateMargin;
    *x = std::clamp(places[0][0], edge, std::max(edge, w - edge));
    *top = std::clamp(places[0][1], kPlateRim, std::max(kPlateRim, floor - 20.0f - kPlateRim));
}

// How far the off-screen arrow `sprite` reaches from its middle, however it is turned.
float ArrowReach(int32_t sprite) {
    // Half the cell's diagonal holds for any rotation: a 32 x 32 cell reaches about 22.6 pixels.
    // Small cells count as at least 16.
    const MV2SpriteCell c = MV2GetSpriteCell(sprite);
    return std::max(16.0f, 0.5f * std::hypot(float(c.right - c.left), float(c.bottom - c.top)));
}

float Dot(const TvV3d& a, const TvV3d& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

TvV3d Sub(const TvV3d& a, const TvV3d& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// A horizontal frame whose forward is `at` flattened and normalised.
void LevelFrame(TvV3d at, TvV3d* right, TvV3d* up, TvV3d* forward) {
    // Dropping y keeps the radar level while the craft pitches. A craft pointing straight up or
    // down has no horizontal part left, and the frame then faces +z instead of dividing by zero.
    at.y = 0.0f;
    const float len = std::sqrt(at.x * at.x + at.z * at.z);
    *forward = len > 0.0f ? TvV3d{at.x / len, 0.0f, at.z / len} : TvV3d{0.0f, 0.0f, 1.0f};
    *up = {0.0f, 1.0f, 0.0f};
    *right = {forward->z, 0.0f, -forward->x};
}

// The relative position of a world point in the radar frame: sub - point, z negated for a
// positive range.
TvV3d ToRadar(const TvV3d& point) {
    const MV2RadarState& r = gMV2Radar;
    // The subtraction runs from the point to the craft, so a point above gets a negative y, which
    // is upwards on the screen. The sign of z is changed in world space, before the axes are
    // applied. For a craft at the origin facing +z with a positive range, the point (10, 5, 30)
    // becomes (-10, -5, 30).
    TvV3d rel = Sub(r.position, point);
    if (r.range > 0.0f) rel.z = -rel.z;
    return {Dot(rel, r.right), Dot(rel, r.up), Dot(rel, r.forward)};
}

// Swaps the red and blue bytes and keeps alpha: the layout's words hold red lowest, the drawing
// calls take blue lowest. 0xFF112233 becomes 0xFF332211.
uint32_t Rgba(uint32_t word) {
    const uint8_t red = uint8_t(word), green = uint8_t(word >> 8), blue = uint8_t(word >> 16);
    return (word & 0xFF000000u) | uint32_t(red) << 16 | uint32_t(green) << 8 | blue;
}

// Corners come in strip order: top left, bottom left, top right, bottom right. A null zs puts the
// quad at depth 0, and a sprite number outside the table draws nothing.
void TexturedQuad(const float (&xs)[4], const float (&ys)[4], const float* zs, float rhw,
                  int32_t sprite, uint32_t colour, int32_t turn) {
    if (sprite < 0 || sprite >= kMV2Sprite2DRows) return;
    const MV2Sprite2D& s = gMV2Sprite2D[sprite];
    const float us[4] = {s.uLeft, s.uLeft, s.uRight, s.uRight};
    const float vs[4] = {s.vTop, s.vBottom, s.vTop, s.vBottom};
    // Corners in strip order; the texture corners taken `turn` steps round.
    static const int32_t ring[4] = {0, 1, 3, 2};
    TvIm2DVertex v[4];
    for (int32_t i = 0; i < 4; ++i) {
        // `ring` lists the corners in order round the quad, so a step along it is a quarter turn.
        // With turn 1, corner 0 takes the texture of corner 1, 1 that of 3, 3 that of 2 and 2 that
        // of 0.
        int32_t pos = 0;
        while (ring[pos] != i) ++pos;
        const int32_t t = ring[(pos + turn) & 3];
        v[i] = {xs[i], ys[i], zs ? zs[i] : 0.0f, rhw, colour, 0, us[t], vs[t]};
    }
    TvRenderStateSet(kTvRenderStateTextureRaster,
                     intptr_t(s.texture ? s.texture->raster : nullptr));
    TvIm2DRenderPrimitive(kTvPrimitiveTriangleStrip, v, 4);
}

// The w and h here are half sizes: 16 and 16 draw a 32 x 32 sprite.
void SpriteCentred(int32_t sprite, float x, float y, float w, float h, uint32_t colour) {
    const float xs[4] = {x - w, x - w, x + w, x + w}, ys[4] = {y - h, y + h, y - h, y + h};
    TexturedQuad(xs, ys, nullptr, 20.0f, sprite, colour, 0);
}

void Dot3(float x, float y, uint32_t colour) {
    MV2Set2DColourARGB(colour);
    MV2Draw2DRect(int32_t(x) - 1, int32_t(y) - 1, int32_t(x) + 2, int32_t(y) + 2, 0);
}

MV2ObjectType* TypeOf(const MV2Object* object) {
    return object ? MV2GetObjectType(MV2HudObjectType(object)) : nullptr;
}

// Leads from an atomic back to the game object through its clump. Scenery without a clump, or a
// clump without an object, is passed over, and the atomic is returned in either case.
TpAtomic* CollectAtomic(TpIntersection*, TpWorldSector*, TpAtomic* atomic, float distance, void*) {
    if (distance < 1.0f) {
        TpClump* clump = TpAtomicGetClump(atomic);
        MV2Object* object = clump ? MV2GetClumpObject(clump) : nullptr;
        if (object) MV2RadarConsider(object);
    }
    return atomic;
}

} // namespace

// Builds an opaque colour from the low byte of the intensity. Kind 8 halves the green, so 255
// gives 0xFFFF7F00, an orange; kinds without a case, 0 and 5 among them, come out white or grey.
uint32_t MV2RadarBlipColour(int32_t kind, int32_t intensity) {
    const uint32_t i = uint32_t(intensity & 255);
    switch (kind) {
    case 1: return 0xFF000000u | i << 16;
    case 2: return 0xFF000000u | i << 16 | i << 8;
    case 3: return 0xFF000000u | i << 8;
    case 4: return 0xFF000000u | i;
    case 6: return 0xFF000000u | i << 8 | i;
    case 7: return 0xFF000000u | i << 16 | i;
    case 8: return 0xFF000000u | i << 16 | (i / 2) << 8;
    default: return 0xFF000000u | i << 16 | i << 8 | i;
    }
}

// Zero counts make both blip lists and the contact list read as empty until the first frame is
// gathered. The map focus of an earlier start is dropped as well.
int32_t MV2InitialiseRadar() {
    MV2ResetTargetIndicator();
    g_objectiveLabelText = {};
    g_label = {};
    g_unitText = {};
    g_unitAsked = false;
    gMV2Radar.above = gMV2Radar.below = gMV2Radar.lockableCount = 0;
    gMV2Radar.mapFocusSet = 0;
    return 1;
}

// Sets the origin and axes that MV2RadarConsider measures with, so it comes before any object is
// considered. A craft without a position is taken to be at the world's origin, and one without a
// matrix to face +z.
void MV2RadarStartFrame(MV2Object* sub, float range) {
    MV2RadarState& r = gMV2Radar;
    r.above = r.below = r.lockableCount = 0;
    r.range = range;
    const TvV3d* p = MV2HudObjectPosition(sub);
    r.position = p ? *p : TvV3d{};
    LevelFrame(sub && sub->matrix ? sub->matrix->at : TvV3d{0, 0, 1}, &r.right, &r.up, &r.forward);
}

void MV2RadarConsider(MV2Object* object) {
    MV2RadarState& r = gMV2Radar;
    const TvV3d* p = MV2HudObjectPosition(object);
    if (!p) return;
    MV2ObjectSendMessage(object, 17, 0, 0);
    // Tested after the message, because handling it may end the object, and only a live one may
    // enter the lists.
    if (!MV2ObjectHandleAlive(object->handle)) return;
    const TvV3d d = Sub(*p, r.position);
    // Squares are compared, so a negative range works like a positive one. The negated form also
    // turns away a distance that is not a number.
    if (!(Dot(d, d) < r.range * r.range)) return;
    const MV2ObjectType* type = TypeOf(object);
    // Contacts are recorded before the blip test below, so an object that shows no blip can still
    // be offered as a contact.
    if (type && (type->words[33] & 0x8000u) && r.lockableCount < kMV2RadarBlips) {
        r.lockableHandles[r.lockableCount] = object->handle;
        r.lockable[r.lockableCount++] = object;
    }
    if (!(object->flags & 4u)) return;
    if (r.above + r.below >= kMV2RadarBlips) return; // a 257th blip is dropped
    const TvV3d rel = ToRadar(*p);
    // The top four bits of word 32 select the colour: 0x30000000 gives kind 3, green. An object
    // without a type record gets 0, white.
    const int32_t kind = type ? int32_t(type->words[32] >> 28) : 0;
    // Both lists share one array and grow towards each other: those level with the craft or higher
    // from index 0 up, the lower ones from the last index down. The total checked above keeps them
    // from meeting.
    MV2RadarBlip& b = p->y >= r.position.y ? r.blips[r.above++]
                                           : r.blips[kMV2RadarBlips - 1 - r.below++];
    b = {rel.x, rel.y, rel.z, object, kind, object->handle};
}

// Orders each list by rising z, the order in which its blips are later painted. It has to follow
// the last MV2RadarConsider, which adds entries unsorted; the lower list is the last `below`
// entries of the array.
void MV2RadarFinishFrame() {
    MV2RadarState& r = gMV2Radar;
    auto byZ = [](const MV2RadarBlip& a, const MV2RadarBlip& b) { return a.z < b.z; };
    std::sort(r.blips, r.blips + r.above, byZ);
    std::sort(r.blips + kMV2RadarBlips - r.below, r.blips + kMV2RadarBlips, byZ);
}

void MV2RadarBegin(MV2Object* sub, float range, float tilt, float centreX, float centreY,
                   float scale) {
    MV2RadarStartFrame(sub, range);
    TpWorld* world = TpWorldGetCurrent();
    if (world && sub && sub->matrix) {
        TpIntersection query = {};
        query.type = kTpIntersectSphere;
        // The sphere is centred on the position MV2RadarStartFrame has just stored. A negative
        // range only mirrors the chart, so the query takes its absolute value.
        query.t.sphere = {gMV2Radar.position, std::fabs(range)};
        TpWorldForAllAtomicIntersections(world, &query, CollectAtomic, nullptr);
    }
    MV2RadarFinishFrame();
    MV2RadarState& r = gMV2Radar;
    r.tilt = tilt, r.scale = scale, r.centreX = centreX, r.centreY = centreY;
    // The tilt is in degrees; its sine and cosine are kept so that each projected point need not
    // work them out again.
    r.tiltCos = std::cos(tilt * kPi / 180.0f);
    r.tiltSin = std::sin(tilt * kPi / 180.0f);
}

// Turns a radar-frame point into a screen position. Style 0 is a perspective view and fails for
// points behind the viewer, leaving x and y unwritten; the other styles are parallel and succeed
// for every point.
bool MV2RadarProject(const TvV3d& p, int32_t style, float* x, float* y) {
    const MV2RadarState& r = gMV2Radar;
    TvV3d q = p;
    if (style != 0) {
        // Scales the range to `scale` pixels: with scale 60 and range 300, a point 150 to the side
        // lands 30 pixels from the centre. A zero range collapses everything onto the centre.
        const float k = r.range != 0.0f ? r.scale / r.range : 0.0f;
        q = {q.x * k, q.y * k, q.z * k};
    }
    // Turns the point about the sideways axis. At a tilt of 0 the chart's plane is seen edge on;
    // at 90 a point's z becomes its height on the screen.
    const TvV3d t = {q.x, q.y * r.tiltCos - q.z * r.tiltSin, q.y * r.tiltSin + q.z * r.tiltCos};
    if (style != 0) {
        *x = r.centreX + t.x, *y = r.centreY + t.y;
        return true;
    }
    // The viewer stands three ranges back, so a point one range to the side in the centre's depth
    // appears a third of `scale` from the centre.
    const float z = t.z + 3.0f * r.range;
    if (!(z > 0.0f)) return false;
    *x = r.centreX + r.scale * t.x / z;
    *y = r.centreY + r.scale * t.y / z;
    return true;
}

void MV2RadarDrawBackground(int32_t sprite, uint32_t colour, int32_t style) {
    const float range = gMV2Radar.range;
    const TvV3d corners[4] = {{-range, 0, range}, {range, 0, range}, {range, 0, -range},
                              {-range, 0, -range}};
    // Strip order: corners 0, 3, 1, 2.
    static const int32_t order[4] = {0, 3, 1, 2};
    float xs[4], ys[4], zs[4];
    for (int32_t i = 0; i < 4; ++i) {
        // A single corner that cannot be projected drops the whole background.
        if (!MV2RadarProject(corners[order[i]], style, &xs[i], &ys[i])) return;
        zs[i] = style == 0 ? 0.0f : corners[order[i]].z;
    }
    // The picture is turned by the top byte of the level id: 1 or 2 give a quarter turn and 4 a
    // half turn. An id of 0x04000012 therefore uses turn 2.
    const uint32_t top = MV2GetCurrentLevelId() >> 24;
    const int32_t turn = top == 1 || top == 2 ? 1 : (top == 4 ? 2 : 0);
    TexturedQuad(xs, ys, style == 0 ? nullptr : zs, style == 0 ? 20.0f : 15.0f, sprite, colour,
                 turn);
}

// Part 0 draws the blips level with the craft or above it, any other part those below. Style 2
// flattens them onto the plane and leaves out their stems.
void MV2RadarDrawBlips(int32_t part, int32_t style) {
    const MV2RadarState& r = gMV2Radar;
    const MV2RadarBlip* first = part == 0 ? r.blips : r.blips + kMV2RadarBlips - r.below;
    const int32_t n = part == 0 ? r.above : r.below;
    // The stems go out in one batch, then the dots over them.
    static float dots[kMV2RadarBlips][2];
    static uint32_t dotColours[kMV2RadarBlips], stemColours[kMV2RadarBlips];
    static int32_t stems[kMV2RadarBlips][4];
    int32_t shown = 0, stemCount = 0;
    for (int32_t i = 0; i < n && i < kMV2RadarBlips; ++i) {
        const MV2RadarBlip& b = first[i];
        const uint32_t colour = MV2RadarBlipColour(b.kind, 255);
        TvV3d at = {b.x, style == 2 ? 0.0f : b.y, b.z};
        float x, y;
        if (!MV2RadarProject(at, style, &x, &y)) continue;
        float fx, fy;
        // A stem joins the blip to the spot on the plane directly under or over it. Stems have
        // their own count, because a blip can be shown without one.
        if (style != 2 && MV2RadarProject({b.x, 0.0f, b.z}, style, &fx, &fy)) {
            int32_t* s = stems[stemCount];
            s[0] = int32_t(fx), s[1] = int32_t(fy), s[2] = int32_t(x), s[3] = int32_t(y);
            stemColours[stemCount++] = colour;
        }
        dots[shown][0] = x, dots[shown][1] = y;
        dotColours[shown++] = colour;
    }
    MV2Draw2DLineList(&stems[0][0], stemColours, stemCount);
    for (int32_t i = 0; i < shown; ++i) Dot3(dots[i][0], dots[i][1], dotColours[i]);
}

namespace {

void DrawSign(const TvV3d& world, bool atSubHeight, int32_t i, const MV2HudLayout* layout,
              int32_t style) {
    const MV2RadarState& r = gMV2Radar;
    TvV3d rel = ToRadar(world);
    // A point known only by x and z has no height of its own, so its sign lies on the plane.
    if (atSubHeight) rel.y = 0.0f;
    int32_t sprite = int32_t(layout->signSprites[i]);
    // A sign beyond the range is pulled back along its direction to the rim and changes to its
    // edge sprite: with range 300, (600, 0, 0) becomes (300, 0, 0). The test for a length above
    // zero avoids a division by zero when the range is 0 too.
    const float len = std::sqrt(Dot(rel, rel)), range = std::fabs(r.range);
    if (len >= range && len > 0.0f) {
        rel = {rel.x / len * range, rel.y / len * range, rel.z / len * range};
        sprite = int32_t(layout->edgeSprites[i]);
    }
    // The size is in radar units, not pixels, because the corners go through the projection: a
    // sign shrinks as the range grows and tilts with the chart.
    const float s = float(layout->signSizes[i]);
    const TvV3d corners[4] = {{rel.x - s, rel.y, rel.z - s}, {rel.x - s, rel.y, rel.z + s},
                              {rel.x + s, rel.y, rel.z - s}, {rel.x + s, rel.y, rel.z + s}};
    float xs[4], ys[4];
    for (int32_t c = 0; c < 4; ++c)
        if (!MV2RadarProject(corners[c], style, &xs[c], &ys[c])) return;
    TexturedQuad(xs, ys, nullptr, 20.0f, sprite, Rgba(layout->signColours[i]), 0);
}

// The objective's label beside the distance its indicator drew (bracket or arrow), level with the
// number on its outer side (the arrow, on the circle's edge, points that way: the word stays off it).
void DrawObjectiveLabel(uint32_t colour) {
    const uint32_t id = MV2HudGetObjectiveLabel();
    // A width of 0 means that no distance was drawn for the objective, so there is nothing to
    // stand beside.
    if (!id || g_numberWidth <= 0.0f) return;
    MV2TextDescriptor& d = g_objectiveLabelText;
    if (d.id != id || !d.text) {
        d = {};
        d.id = id;
        MV2GetText(&d);
        d.revealCount = -1;
    }
    if (!d.text) return;
    constexpr float kGap = 6.0f, kBox = 160.0f;
    // The label goes to the side facing away from the screen's middle. On a 640 wide screen, a
    // number 40 wide centred at 100 gives an edge of 100 - 20 - 6 = 74, and the label's box ends
    // there.
    const bool left = g_numberX < float(MV2HudScreenWidth()) * 0.5f;
    const float edge = left ? g_numberX - g_numberWidth * 0.5f - kGap : g_numberX + g_numberWidth * 0.5f + kGap;
    MV2Set2DColourARGB(colour);
    MV2DrawText({left ? edge - kBox * 0.5f : edge + kBox * 0.5f, g_numberY + 10.0f}, {kBox, 20.0f}, &d,
                left ? 2 : 1, 8);
}

} // namespace

void MV2RadarDrawSigns(MV2Object* sub, MV2Object* objective, const MV2HudLayout* layout,
                       int32_t style) {
    (void)sub;
    if (const TvV3d* p = MV2HudObjectPosition(objective)) {
        DrawSign(*p, false, 0, layout, style);
        // Cleared just before the indicator, so that the label cannot attach itself to a distance
        // drawn for something else when this call draws none.
        g_numberWidth = 0.0f;
        MV2DrawObjectIndicator(p, MV2HudColour(), 94, 95, 0x100);
        // White: the word stands apart from the bracket and its distance in the HUD's blue.
        DrawObjectiveLabel(0xFFFFFFFFu);
    }
    MV2Object* target = MV2GetTarget();
    if (const TvV3d* p = MV2HudObjectPosition(target)) {
        const MV2ObjectType* type = TypeOf(target);
        const int32_t t = MV2HudObjectType(target);
        // Bit 11 of word 7 hides a target from both the radar and the screen. The reveal flag
        // lifts that for the three types listed and for no others.
        const bool hidden = type && (type->words[7] & (1u << 11)) &&
                            !(MV2PlayerRevealsHiddenTargets() && (t == 56 || t == 70 || t == 397));
        if (!hidden) {
            DrawSign(*p, false, 1, layout, style);
            float x, y;
            // The indicator returns 1 just for a bracket, so a target shown by an edge arrow gets
            // no energy bar.
            if (MV2DrawObjectIndicator(p, MV2HudColour(), 94, 95, 0x100, target, &x, &y))
                MV2DrawTargetEnergyBar(target, int32_t(x), int32_t(y), MV2HudColour(), 1.0f);
        }
    }
    // The focus has no height. The craft's own keeps the distance to it horizontal, so the rim
    // test is not thrown off.
    if (gMV2Radar.mapFocusSet)
        DrawSign({gMV2Radar.mapFocusX, gMV2Radar.position.y, gMV2Radar.mapFocusZ}, true, 2, layout,
                 style);
}

void MV2RadarDrawElement(MV2Object* sub, const MV2HudLayout* layout, const MV2HudElement* e) {
    const int32_t style = e->Int(0);
    float scale, tilt, range;
    // These three words hold the bit patterns of floats and are copied as bytes. Converting them
    // as integers would turn a stored 1.0 into 1065353216.
    const uint32_t words[3] = {e->Word(1), e->Word(2), e->Word(3)};
    std::memcpy(&scale, &words[0], 4);
    std::memcpy(&tilt, &words[1], 4);
    std::memcpy(&range, &words[2], 4);
    MV2RadarBegin(sub, range, tilt, float(e->Int(5)), float(e->Int(6)), scale);
    MV2Object* objective = nullptr;
    MV2HudGetObjective(&objective, nullptr);
    // Painted from the bottom up: blips under the plane are covered by the background, while signs
    // and the upper blips stay on top of it.
    MV2RadarDrawBlips(1, style);
    MV2RadarDrawBackground(e->Int(4), MV2HudColour(), style);
    MV2RadarDrawSigns(sub, objective, layout, style);
    MV2RadarDrawBlips(0, style);
}

// Stores the level frame that MV2RadarDrawLevelSign measures the craft against, so it has to run
// before that one, and again once the heading has changed. The heading's x is mirrored before the
// frame is built.
void MV2RadarPrepareObjective(MV2Object* sub) {
    MV2RadarState& r = gMV2Radar;
    TvV3d at = sub && sub->matrix ? sub->matrix->at : TvV3d{0, 0, 1};
    at.x = -at.x;
    LevelFrame(at, &r.levelRight, &r.levelUp, &r.levelForward);
}

void MV2RadarDrawLevelSign(MV2Object* sub, int32_t horizon, int32_t sprite, int32_t x, int32_t y,
                           uint32_t colour) {
    if (!sub || !sub->matrix) return;
    const MV2RadarState& r = gMV2Radar;
    const TvV3d& right = sub->matrix->right;
    // The craft's right vector measured in the level frame; its first two parts serve as the
    // sprite's cosine and sine. A value of (1, 0, 0) leaves the sprite unturned.
    const TvV3d rr = {Dot(right, r.levelRight), Dot(right, r.levelUp), Dot(right, r.levelForward)};
    MV2SpriteDraw q = {};
    q.sprite = sprite, q.colour0 = q.colour1 = colour, q.scaleX = q.scaleY = 1.0f;
    q.cosine = rr.x, q.sine = rr.y;
    q.x = x, q.y = y;
    if (horizon) {
        const TvV3d& up = sub->matrix->up;
        // Pitch shifts the horizon at right angles to its line, by up to 50 pixels. With no roll
        // and uz at 0.2 it moves 10 pixels up and not sideways.
        const float uz = Dot(up, r.levelForward);
        q.x = int32_t(float(x) - rr.y * uz * 50.0f);
        q.y = int32_t(float(y) - rr.x * uz * 50.0f);
    }
    MV2Draw2DSpriteRotated(&q);
}

void MV2RadarDrawHeadingTape(int32_t sprite, int32_t x, int32_t y, uint32_t colour) {
    const TvV3d& f = gMV2Radar.forward;
    // The end cases keep rounding slightly past 1 or -1 from reaching acos, which would return no
    // number. acos covers half the circle, and the sign of z picks the other half.
    float h = f.x >= 1.0f ? 0.0f : (f.x <= -1.0f ? 180.0f : std::acos(f.x) * 180.0f / kPi);
    if (f.z < 0.0f) h = -h;
    h -= 69.0f;
    // One step is enough, as the angle cannot be below -249 here. Facing +z gives 90 - 69 = 21;
    // facing +x gives -69, which becomes 291.
    if (h < 0.0f) h += 360.0f;
    if (sprite < 0 || sprite >= kMV2Sprite2DRows) return;
    const MV2SpriteCell cell = MV2GetSpriteCell(sprite);
    const float w = float(cell.right - cell.left) * 2.0f, ht = float(cell.bottom - cell.top);
    const MV2Sprite2D& s = gMV2Sprite2D[sprite];
    const uint32_t clear = colour & 0x00FFFFFFu;
    TvRenderStateSet(kTvRenderStateTextureRaster, intptr_t(s.texture ? s.texture->raster : nullptr));
    // Each half shows 64 degrees of the tape, the two meeting at h in the middle. The outer edges
    // use the colour with zero alpha, so the tape fades out on both sides.
    for (int32_t half = 0; half < 2; ++half) {
        const float u0 = (h - 64.0f + 64.0f * float(half)) / 360.0f, u1 = u0 + 64.0f / 360.0f;
        const float x0 = float(x) + w * 0.5f * float(half), x1 = x0 + w * 0.5f;
        const uint32_t c0 = half ? colour : clear, c1 = half ? clear : colour;
        TvIm2DVertex v[4] = {{x0, float(y), 0, 20, c0, 0, u0, s.vTop},
                             {x0, float(y) + ht, 0, 20, c0, 0, u0, s.vBottom},
                             {x1, float(y), 0, 20, c1, 0, u1, s.vTop},
                             {x1, float(y) + ht, 0, 20, c1, 0, u1, s.vBottom}};
        TvIm2DRenderPrimitive(kTvPrimitiveTriangleStrip, v, 4);
    }
}

namespace {

// Keeps the smallest distance met. The caller starts it at 1, the whole length of its line, so no
// hit leaves the full length.
TpCollisionTriangle* NearestHit(TpIntersection*, TpWorldSector*, TpCollisionTriangle* triangle,
                                float distance, void* data) {
    float* t = static_cast<float*>(data);
    if (distance < *t) *t = distance;
    return triangle;
}

} // namespace

// Draws up to two sprites in the scene ahead of the object, and pulls them in when geometry is
// closer so that they do not sink into it.
void MV2RadarDrawReticle(MV2Object* object, const MV2HudLayout* layout) {
    if (!object || !object->matrix) return;
    const TvMatrix& m = *object->matrix;
    float t = 1.0f;
    if (TpWorld* world = TpWorldGetCurrent()) {
        TpIntersection line = {};
        line.type = kTpIntersectLine;
        line.t.line = {m.pos, {m.pos.x + 4 * m.at.x, m.pos.y + 4 * m.at.y, m.pos.z + 4 * m.at.z}};
        TpWorldForAllTriangleIntersections(world, &line, NearestHit, &t);
    }
    const uint8_t alpha = uint8_t(layout->reticleWord >> 24);
    // Two triangles, each listed in both windings, so the sprite shows whichever way back faces
    // are culled.
    static uint16_t indices[12] = {0, 1, 2, 1, 2, 3, 0, 2, 1, 1, 3, 2};
    for (int32_t i = 0; i < 2; ++i) {
        const uint32_t sprite = layout->reticleSprites[i];
        // Sprite words beyond the table count as none, like 0 and 65535.
        if (sprite == 0 || sprite == 65535 || sprite >= uint32_t(kMV2Sprite2DRows)) continue;
        // The sprites belong 2 and 4 units ahead, with half sizes 0.1 and 0.2. A hit at t = 0.75
        // lies 3 units away: the first stays at 2 and the second moves in to 3.
        const float d = std::min(2.0f + 2.0f * float(i), 4.0f * t), s = 0.1f * float(1 << i);
        const TvV3d c = {m.pos.x + d * m.at.x, m.pos.y + d * m.at.y, m.pos.z + d * m.at.z};
        const MV2Sprite2D& sp = gMV2Sprite2D[sprite];
        TvIm3DVertex v[4];
        const float sr[4] = {-s, -s, s, s}, su[4] = {s, -s, s, -s};
        const float us[4] = {sp.uLeft, sp.uLeft, sp.uRight, sp.uRight};
        const float vs[4] = {sp.vTop, sp.vBottom, sp.vTop, sp.vBottom};
        for (int32_t k = 0; k < 4; ++k) {
            v[k].objVertex = {c.x + sr[k] * m.right.x + su[k] * m.up.x,
                              c.y + sr[k] * m.right.y + su[k] * m.up.y,
                              c.z + sr[k] * m.right.z + su[k] * m.up.z};
            v[k].u = us[k], v[k].v = vs[k];
            v[k].red = 97, v[k].green = 189, v[k].blue = 255, v[k].alpha = alpha;
        }
        TvRenderStateSet(kTvRenderStateTextureRaster,
                         intptr_t(sp.texture ? sp.texture->raster : nullptr));
        // The end call belongs to a successful transform, so a failed one skips both the drawing
        // and the end.
        if (TvIm3DTransform(v, 4, nullptr, kTvIm3DVertexUV)) {
            TvIm3DRenderIndexedPrimitive(kTvPrimitiveTriangleList, indices, 12);
            TvIm3DEnd();
        }
    }
}

// Takes a world point through the view matrix and divides by its depth. A point level with the
// camera or behind it returns false and leaves x and y alone. On a 640 wide screen with a window
// of 0.5, camera x 1 at depth 4 lands at 320 - 320 / 2 = 160.
bool MV2HudProject(const TvV3d& world, float* x, float* y) {
    const TvMatrix* view = MV2HudViewMatrix();
    const TvV3d& w = world;
    const TvV3d p = {w.x * view->right.x + w.y * view->up.x + w.z * view->at.x + view->pos.x,
                     w.x * view->right.y + w.y * view->up.y + w.z * view->at.y + view->pos.y,
                     w.x * view->right.z + w.y * view->up.z + w.z * view->at.z + view->pos.z};
    if (!(p.z > 0.0f)) return false;
    TvV2d window = {0.55f, 0.55f};
    if (gMV2MainCamera) window = gMV2MainCamera->viewWindow;
    // The camera's right vector runs to the screen's left, as the engine projects the scene.
    const float hw = float(MV2HudScreenWidth()) * 0.5f, hh = float(MV2HudScreenHeight()) * 0.5f;
    *x = hw - hw * p.x / (p.z * window.x);
    *y = hh - hh * p.y / (p.z * window.y);
    return true;
}

namespace {

TvV3d CameraPosition() {
    const TvMatrix* view = MV2HudViewMatrix();
    // The view is the inverse of an orthonormal frame: the camera sits at -R^T pos.
    const TvV3d& t = view->pos;
    return {-(view->right.x * t.x + view->right.y * t.y + view->right.z * t.z),
            -(view->up.x * t.x + view->up.y * t.y + view->up.z * t.z),
            -(view->at.x * t.x + view->at.y * t.y + view->at.z * t.z)};
}


void DrawLabel(MV2Object* object, float x, float y, uint32_t colour) {
    const int32_t type = MV2HudObjectType(object);
    uint32_t id = 213;
    if (MV2HudTypeInSet(0, type)) {
        const MV2ObjectType* record = TypeOf(object);
        id = MV2HudTypeInSet(1, type) ? 1237u : (record ? record->words[28] : 213u);
    } else {
        // Bracket size and turn both follow the scan time: at 2000 it is full size and unturned,
        // at 1000 half size and turned by 100 degrees.
        const float t = float(gMV2Hud.scanTime);
        MV2SpriteDraw q = {};
        q.x = int32_t(x), q.y = int32_t(y), q.sprite = 94, q.colour0 = q.colour1 = colour;
        q.scaleX = q.scaleY = t * 0.0005f;
        const float a = (2000.0f - t) * 0.1f * kPi / 180.0f;
        q.cosine = std::cos(a), q.sine = std::sin(a);
        MV2Draw2DSpriteRotated(&q);
    }
    // One cache serves every object labelled, so the text is fetched again when the id differs
    // from the last one drawn, or when that fetch found nothing.
    if (g_label.id != id || !g_label.text) {
        g_label = {};
        g_label.id = id;
        MV2GetText(&g_label);
    }
    MV2Set2DColourARGB(colour);
    MV2DrawText({x, y + 40.0f}, {160.0f, 20.0f}, &g_label, 0, 8);
}

} // namespace

void MV2SetMarkerFloor(int32_t y) {
    g_markerFloor = y;
}

void MV2ClearMarkerKeepOuts() {
    g_keepOutCount = 0;
}

// Empty or inverted boxes are ignored, and so are those beyond the array's capacity. Accepted ones
// stay in force until MV2ClearMarkerKeepOuts.
void MV2AddMarkerKeepOut(const MV2ScreenBox& box) {
    if (g_keepOutCount < kMV2MarkerKeepOuts && box.right > box.left && box.bottom > box.top)
        g_keepOuts[g_keepOutCount++] = box;
}

// Returns 1 when the bracket is drawn, with its centre in outX and outY; 0 means an arrow or
// nothing, and leaves both unwritten. Flag 0x100 adds the distance, 0x400 the label when an object
// is given, and 0x800 leaves out the arrow.
int32_t MV2DrawObjectIndicator(const TvV3d* position, uint32_t colour, int32_t sprite,
                               int32_t secondSprite, uint32_t flags, MV2Object* object, float* outX,
                               float* outY) {
    if (!position) return 0;
    const TvV3d cam = CameraPosition();
    const TvV3d d = Sub(*position, cam);
    // The number carries tenths of a world unit: 12.34 units away gives 123.
    const int32_t distance = int32_t(std::sqrt(Dot(d, d)) * 10.0f);
    const float cx = float(MV2HudScreenWidth()) * 0.5f, cy = float(MV2HudScreenHeight()) * 0.5f;
    // Brackets are used inside this circle and arrows sit on it. It grows with the screen: 200
    // pixels at a height of 480, 300 at 720.
    const float radius = 200.0f * float(MV2HudScreenHeight()) / 480.0f;
    const bool number = flags & 0x100;
    const float halfWidth = number ? DistanceWidth(distance) * 0.5f : 0.0f, halfHeight = 10.0f;
    float x, y;
    // A marker, its distance under it included (plate and all: the distance's first place stays
    // clear of the line), keeps above the message line.
    const float floor = float(g_markerFloor > 0 ? g_markerFloor : MV2HudScreenHeight()) - 2.0f;
    const float below = number ? 40.0f + kPlateRim : 16.0f;
    if (MV2HudProject(*position, &x, &y) &&
        (x - cx) * (x - cx) + (y - cy) * (y - cy) < radius * radius) {
        // With the marker floor at 480, the limit is 478 - 41 = 437. The number then starts at 457
        // and its plate ends at 478, which NumberClear still accepts. The raised y is also what
        // the caller gets back.
        y = std::min(y, floor - below);
        SpriteCentred(sprite, x, y, 16.0f, 16.0f, colour);
        if (number) {
            // Under the bracket; else over it (clear of a target's energy bar), right or left of it.
            const float side = 16.0f + kUnitGap + kPlateMargin + halfWidth;
            const float places[4][2] = {{x, float(int32_t(y) + 20)},
                                        {x, y - 48.0f},
                                        {x + side, y - halfHeight},
                                        {x - side, y - halfHeight}};
            float nx, top;
            ChooseNumberPlace(places, 4, halfWidth, floor, &nx, &top);
            DrawDistance(distance, nx, top, colour);
        }
        if ((flags & 0x400) && object) DrawLabel(object, x, y, colour);
        if (outX) *outX = x;
        if (outY) *outY = y;
        return 1;
    }
    if (flags & 0x800) return 0;
    const TvMatrix* view = MV2HudViewMatrix();
    // The direction in camera space without its forward part.
    float dx = d.x * view->right.x + d.y * view->up.x + d.z * view->at.x;
    float dy = d.x * view->right.y + d.y * view->up.y + d.z * view->at.y;
    // A point exactly on the camera's axis has no sideways direction, so no arrow can be aimed and
    // nothing is drawn.
    const float len = std::sqrt(dx * dx + dy * dy);
    if (!(len > 0.0f)) return 0;
    // On screen the camera's right runs left and its up runs up: the direction is (-dx, -dy).
    dx = -dx / len, dy = -dy / len;
    // The distance stands out along the direction, its box clear of the arrow however the arrow
    // is turned (20 pixels out from the arrow's middle, it stood over the arrow's tip).
    const float reach = ArrowReach(secondSprite);
    // How far from the arrow's middle the number's centre must be for the box to clear it in
    // direction (ux, uy). With a reach of 22 and a half width of 30 that is 39 straight up or down
    // and 59 sideways.
    const auto out = [&](float ux, float uy) {
        return reach + kUnitGap + kPlateMargin + halfWidth * std::fabs(ux) + halfHeight * std::fabs(uy);
    };
    const float ex = cx + dx * radius;
    // How far the number's plate hangs below the arrow's middle. The arrow is raised by this or by
    // its own reach, whichever is larger, so that both end above the floor.
    const float under = number ? dy * out(dx, dy) + halfHeight + kPlateRim : 0.0f;
    const float ey = std::min(cy + dy * radius, floor - std::max(reach, under));
    MV2SpriteDraw q = {};
    q.x = int32_t(ex), q.y = int32_t(ey), q.sprite = secondSprite, q.colour0 = q.colour1 = colour;
    q.scaleX = q.scaleY = 1.0f, q.cosine = dx, q.sine = -dy;
    MV2Draw2DSpriteRotated(&q);
    if (number) {
        // Out beyond the arrow; where a fixed item of the HUD stands there, inside the circle,
        // then to either side of the arrow along the circle.
        const float o = out(dx, dy), t = out(dy, dx);
        // The last two places lie along the circle, at right angles to the arrow's direction.
        // Hence t comes from `out` with dx and dy exchanged, which makes the box's width and
        // height count the other way round.
        const float places[4][2] = {{ex + dx * o, ey + dy * o - halfHeight},
                                    {ex - dx * o, ey - dy * o - halfHeight},
                                    {ex - dy * t, ey + dx * t - halfHeight},
                                    {ex + dy * t, ey - dx * t - halfHeight}};
        float nx, top;
        ChooseNumberPlace(places, 4, halfWidth, floor, &nx, &top);
        DrawDistance(distance, nx, top, colour);
    }
    return 0;
}

// Draws the bar twice, 24 pixels above y: first its full width at half alpha as a backing, then
// the filled part. A fraction of 0.4 fills 40 percent in yellow; 0.25 or less is red.
void MV2DrawTargetEnergyBar(MV2Object* object, int32_t x, int32_t y, uint32_t colour, float scale) {
    const float f = MV2HudEnergyFraction(object);
    MV2SpriteDraw q = {};
    q.x = x, q.y = y - 24, q.sprite = 297, q.scaleX = q.scaleY = scale;
    q.left = 0.0f, q.right = 1.0f, q.top = 0.0f, q.bottom = 1.0f, q.mode = 0;
    q.colour0 = q.colour1 = (colour & 0x00FFFFFFu) | 0x80000000u;
    MV2Draw2DSpriteBar(&q);
    q.right = f;
    q.colour0 = q.colour1 = f <= 0.25f ? 0xFFFF0000u : (f <= 0.5f ? 0xFFFFFF00u : colour);
    MV2Draw2DSpriteBar(&q);
}

// Marks each eligible object from the radar's lists and returns the one nearest the screen's
// middle that is within the weapon's range and screen radius, or null. An object that only gets an
// arrow cannot be chosen.
MV2Object* MV2WeaponLockOnIndicators(MV2Object* sub, const MV2WeaponLock* weapon,
                                     MV2LockOnCandidate* best) {
    *best = {nullptr, 0.0f, 0.0f, 0.0f};
    const MV2RadarState& r = gMV2Radar;
    const float cx = float(MV2HudScreenWidth()) * 0.5f, cy = float(MV2HudScreenHeight()) * 0.5f;
    const TvV3d* from = MV2HudObjectPosition(sub);
    for (int32_t i = 0; i < kMV2RadarBlips; ++i) {
        // Skips the unused middle between the two lists: of 256 entries with 3 above and 2 below,
        // those from 3 to 253 hold nothing current.
        if (i >= r.above && i < kMV2RadarBlips - r.below) continue;
        if (!MV2ObjectHandleAlive(r.blips[i].handle)) continue;
        MV2Object* object = r.blips[i].object;
        const TvV3d* p = MV2HudObjectPosition(object);
        if (!p || !(object->flags & 16u)) continue;
        const bool current = object == weapon->current;
        float x, y;
        if (!MV2DrawObjectIndicator(p, MV2HudColour(), current ? 1 : 94, 95, 0x300, object, &x, &y))
            continue;
        // Distances from the screen's middle stay squared, and so the radius is squared for the
        // comparison below.
        const float sd = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        const TvV3d d = from ? Sub(*p, *from) : TvV3d{};
        const bool near = std::sqrt(Dot(d, d)) < weapon->range;
        if (current) best->x = x, best->y = y;
        if (sd < weapon->screenRadius * weapon->screenRadius && near &&
            (!best->object || sd < best->distanceSquared))
            *best = {object, x, y, sd};
    }
    return best->object;
}

void MV2DrawLeadIndicator(MV2Object* object, uint32_t colour, int32_t sprite, int32_t secondSprite,
                          uint32_t flags) {
    const TvV3d* p = MV2HudObjectPosition(object);
    if (!p) return;
    float x, y;
    if (MV2DrawObjectIndicator(p, colour, sprite, secondSprite, flags, object, &x, &y))
        MV2Move2DPen(int32_t(x), int32_t(y));
    MV2Object* player = MV2GetPlayerObject();
    const TvV3d* from = MV2HudObjectPosition(player);
    // The craft writes its current weapon's projectile speed through the parameter.
    float speed = 0.0f;
    if (player) MV2ObjectSendMessage(player, 103, 0, reinterpret_cast<intptr_t>(&speed));
    TvV3d predicted = *p;
    // Without a projectile speed the sign sits on the object.
    if (from && speed > 0.0f && object->body) {
        const TvV3d d = Sub(*p, *from);
        // The number of steps to look ahead, each as long as the object's last movement. At
        // distance 600 and speed 2, k is 10, so an object that has just moved 0.5 is marked 5
        // further on.
        const float k = std::sqrt(Dot(d, d)) / (speed * 30.0f);
        const TvV3d v = Sub(*p, object->previousPosition);
        predicted = {p->x + v.x * k, p->y + v.y * k, p->z + v.z * k};
    }
    // About half the alpha, to set the predicted mark apart from the object's own. 255 gives 128,
    // and 0 still gives 1 rather than vanishing.
    const uint32_t alpha = (((colour >> 24) | 1) + 1) / 2;
    MV2DrawObjectIndicator(&predicted, (colour & 0x00FFFFFFu) | alpha << 24, sprite, secondSprite,
                           flags & ~0x600u);
}

// Like MV2HudProject, but for a camera passed in: its frame's matrix is inverted here, and the
// screen size comes from its raster, or is taken as 640 x 480 without one.
void MV2DrawScreenIndicator(const TvV3d* position, TvCamera* camera, int32_t style, uint32_t colour) {
    if (!position || !camera) return;
    TvFrame* frame = TvObjectGetFrame(camera);
    if (!frame) return;
    TvMatrix inverse;
    TvMatrixInvert(&inverse, TvFrameGetLTM(frame));
    const TvV3d& w = *position;
    const TvV3d p = {w.x * inverse.right.x + w.y * inverse.up.x + w.z * inverse.at.x + inverse.pos.x,
                     w.x * inverse.right.y + w.y * inverse.up.y + w.z * inverse.at.y + inverse.pos.y,
                     w.x * inverse.right.z + w.y * inverse.up.z + w.z * inverse.at.z + inverse.pos.z};
    if (!(p.z > 0.0f)) return;
    TvRaster* raster = TvCameraGetRaster(camera);
    const float hw = raster ? float(raster->width) * 0.5f : 320.0f;
    const float hh = raster ? float(raster->height) * 0.5f : 240.0f;
    const float x = hw - hw * p.x / (p.z * camera->viewWindow.x);
    const float y = hh - hh * p.y / (p.z * camera->viewWindow.y);
    MV2Rect2D view = {0, 0, int32_t(hw * 2), int32_t(hh * 2)};
    // Holds the mark inside this camera's picture. The clip rectangle is shared drawing state, so
    // it is set back to the whole screen at the end.
    MV2Set2DClipRect(&view);
    const int32_t sprite = style == 1 ? 94 : (style == 2 ? 296 : -1);
    if (sprite < 0) {
        MV2Draw2DSpriteSized(int32_t(x) - 16, int32_t(y) - 16, 32, 32, 94, colour);
    } else {
        MV2SpriteDraw q = {};
        q.x = int32_t(x), q.y = int32_t(y), q.sprite = sprite, q.colour0 = q.colour1 = colour;
        q.scaleX = q.scaleY = 1.0f, q.cosine = 1.0f;
        MV2Draw2DSpriteRotated(&q);
    }
    MV2Rect2D whole = {0, 0, MV2HudScreenWidth(), MV2HudScreenHeight()};
    MV2Set2DClipRect(&whole);
}

// The focus persists from frame to frame; MV2InitialiseRadar clears it.
void MV2RadarSetMapFocus(float x, float z) {
    gMV2Radar.mapFocusX = x, gMV2Radar.mapFocusZ = z, gMV2Radar.mapFocusSet = 1;
}

// The coordinates are written even when no focus is set, so the result decides whether they mean
// anything. Either pointer may be null.
int32_t MV2RadarGetMapFocus(float* x, float* z) {
    if (x) *x = gMV2Radar.mapFocusX;
    if (z) *z = gMV2Radar.mapFocusZ;
    return gMV2Radar.mapFocusSet;
}

void MV2DrawMapCursor(int32_t x, int32_t y) {
    TvRenderStateSet(kTvRenderStateTextureRaster, intptr_t(MV2Get2DTextureRaster(0)));
    MV2Set2DColourARGB(MV2HudColour());
    MV2Draw2DRect(x - 8, y - 33, x + 8, y + 33, 0);
}

void MV2ResetTarget() {
    gMV2Target = {kMV2NoTargetType, nullptr, 0, {0, 0}, -1};
}

// Unlike MV2ResetTarget this leaves the old handle in place, which does no harm because the handle
// is read only while an object is set.
void MV2ClearTarget() {
    gMV2Target.type = kMV2NoTargetType;
    gMV2Target.object = nullptr;
}

// A dead target is dropped at the moment it is asked for, so callers do not get a stale pointer.
// The type keeps its old value until MV2UpdateTarget runs.
MV2Object* MV2GetTarget() {
    if (gMV2Target.object && !MV2ObjectHandleAlive(gMV2Target.handle)) gMV2Target.object = nullptr;
    return gMV2Target.object;
}

void MV2UpdateTarget() {
    if (!gMV2Target.object || !MV2ObjectHandleAlive(gMV2Target.handle)) {
        gMV2Target.type = kMV2NoTargetType;
        gMV2Target.object = nullptr;
    }
    MV2Object* selected = MV2GetSelectedObject();
    const MV2ObjectType* type = TypeOf(selected);
    // A selection that does not qualify, or none at all, leaves the present target as it is. To
    // qualify, a type needs bit 0x4000 in word 33 and a text id in word 28.
    if (!selected || !type || !(type->words[33] & 0x4000u) || type->words[28] == 0xFFFFFFFFu) return;
    if (gMV2Target.object == selected) return;
    gMV2Target.type = uint32_t(MV2HudObjectType(selected));
    gMV2Target.object = selected;
    gMV2Target.handle = selected->handle;
}

// The pointer handed out leads into gMV2Radar itself, so its contents last until the next frame is
// gathered or this function packs the list again.
int32_t MV2GetRadarContacts(MV2Object* const** entries) {
    // Those that have died since the radar gathered them are dropped.
    MV2RadarState& r = gMV2Radar;
    int32_t kept = 0;
    // Packs the survivors in place and in order, moving each handle with its object: of three
    // contacts with the middle one dead, the third moves to slot 1 and 2 is returned.
    for (int32_t i = 0; i < r.lockableCount; ++i) {
        if (!MV2ObjectHandleAlive(r.lockableHandles[i])) continue;
        r.lockableHandles[kept] = r.lockableHandles[i];
        r.lockable[kept++] = r.lockable[i];
    }
    r.lockableCount = kept;
    *entries = r.lockable;
    return kept;
}

int32_t MV2PlaceTargetIndicator(const TvV3d* position, int32_t width, int32_t height) {
    float x, y;
    if (!position || !MV2HudProject(*position, &x, &y)) return 0;
    // Only the centre has to be on the screen; the sprite may hang over the edge.
    if (!(x >= 0.0f && y >= 0.0f && x < float(MV2HudScreenWidth()) && y < float(MV2HudScreenHeight())))
        return 0;
    MV2Draw2DSpriteSized(int32_t(x) - width / 2, int32_t(y) - height / 2, width, height, 94,
                         MV2HudColour());
    return 1;
}

/*
 * Draws the network game's two-dimensional layer from the player records in gMV2NetPlayers and the
 * state in gMV2Net. MV2NetDrawHud chooses between three pictures: ticker and overlay while a menu
 * is open, the score table once the game is over, and otherwise the ticker, icons, player list and
 * name tags of a running session. Drawing also changes state: the ticker clears lines that have
 * run out, and the end of the game closes the session, caps frags and alters the energy of remote
 * craft. MV2NetFormatTickerLine shortens names beforehand so that a line fits the screen.
 */
#include "game/multiplayer/nethud.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/camera.h"
#include "engine/core/frame.h"
#include "engine/core/matrix.h"
#include "engine/core/raster.h"
#include "game/frontend/draw2d.h"
#include "game/frontend/font.h"
#include "game/frontend/hud.h"
#include "game/frontend/menus.h"
#include "game/frontend/radar.h"
#include "game/multiplayer/netclient.h"
#include "game/multiplayer/remoteplayers.h"
#include "game/objects/camera.h"
#include "game/objects/utilities.h"
#include "game/player/pickups.h"
#include "game/player/player.h"
#include "platform/winmm/winmm.h"
#include "shell/gameinit.h"
#include "shell/gamemain.h"
#include "shell/settings.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kGold = 0xFFFFE000u;
// How lit a craft is where it stands, 0-255: the tags and the glow fade with it, so darkness
// hides a player.
int32_t Brightness(MV2Object* craft) {
    // Limited to 0-255 before the conversion to a whole number: 0.5 gives 127, and anything above
    // 1 gives 255.
    const float b = MV2GetObjectBrightness(craft) * 255.0f;
    return b >= 255.0f ? 255 : b > 0.0f ? int32_t(b) : 0;
}

// The handle is checked as well as the pointer, because a record can still point to a craft that
// is gone.
bool Alive(const MV2NetRemotePlayer& r) {
    return r.inUse && r.craft && MV2ObjectHandleAlive(r.handle);
}

int32_t ScreenWidth() {
    // Without a main camera or its raster the layout falls back to 640 by 480.
    TvRaster* raster = gMV2MainCamera ? TvCameraGetRaster(gMV2MainCamera) : nullptr;
    return raster ? raster->width : 640;
}

int32_t ScreenHeight() {
    TvRaster* raster = gMV2MainCamera ? TvCameraGetRaster(gMV2MainCamera) : nullptr;
    return raster ? raster->height : 480;
}

// Replaces the top byte and keeps the colour below it: 0xFF00FFFF with alpha 128 becomes
// 0x8000FFFF.
uint32_t WithAlpha(uint32_t colour, int32_t alpha) {
    alpha = alpha < 0 ? 0 : alpha > 255 ? 255 : alpha;
    return (colour & 0x00FFFFFFu) | uint32_t(alpha) << 24;
}

void DrawNameTag(const MV2NetRemotePlayer& r) {
    TvCamera* camera = gMV2MainCamera;
    if (!camera || !camera->object.frame) return;
    TvMatrix* cm = TvFrameGetLTM(camera->object.frame);
    const TvV3d at = r.craft->matrix->pos;
    // The vector runs from the craft to the camera, so the product is negative only for a craft in
    // front. Looking along z from 0, a craft at z = 10 gives -10 and passes.
    if (TvV3dDot(cm->at, TvV3dSub(cm->pos, at)) >= 0.0f) return;
    // World geometry between camera and craft hides the tag, so it does not give away a player
    // behind a wall.
    if (MV2World && MV2IntersectWorldLine(MV2World, &cm->pos, &at, nullptr, nullptr)) return;
    // Where the scene shows the craft: the camera's own view (the engine's view matrix maps to
    // the screen's unit square, not to the camera's space).
    float sx = 0.0f, sy = 0.0f;
    if (!MV2HudProject(at, &sx, &sy)) return;
    const float w = float(ScreenWidth()), h = float(ScreenHeight());
    const int32_t textWidth = MV2FontGetTextWidth(r.name, 0);
    const int32_t x = int32_t(sx) - textWidth / 2, y = int32_t(sy) - 20;
    // Only the tag's top left corner is tested: a tag starting left of the screen is dropped
    // whole, while one running past the right edge is still drawn.
    if (x < 0 || y < 0 || x >= int32_t(w) || y >= int32_t(h)) return;
    const int32_t brightness = Brightness(r.craft);
    // Bit 0x40 suppresses the tag however well lit the craft is. Otherwise brightness 65 to 255
    // gives alpha 1 to 191, so the tag fades in from nothing instead of popping up.
    if ((r.powerUps & 0x40) || brightness <= 64) return;
    const int32_t alpha = brightness - 64;
    MV2Draw2DSpriteSized(x, y + 12, textWidth, 4, 297, WithAlpha(kWhite, alpha / 2));
    // Above 128 the bar is cyan, above 64 yellow, and from 64 down red; an energy of exactly 128
    // is already yellow.
    const uint32_t bar = r.energy > 128 ? 0xFF00FFFFu : r.energy > 64 ? 0xFFFFFF00u : 0xFFFF0000u;
    // Full length is energy 255, as wide as the name: a name 100 pixels wide with energy 128 gets
    // a bar of 50 over the fainter white strip.
    MV2Draw2DSpriteSized(x, y + 12, int32_t(textWidth * r.energy / 255), 4, 297,
                         WithAlpha(bar, alpha));
    MV2FontDrawText(r.name, x, y, WithAlpha(kWhite, alpha), 0);
    // Beyond the far clip the craft itself is not drawn (nor wholly, at its edge): a small cross
    // in its bar's colour, hanging from the bar, marks its own place under the tag, where a shot
    // must go, its middle left clear.
    const TvV3d to = TvV3dSub(at, cm->pos);
    // The radius is taken off so the mark appears as soon as the craft's far side may be clipped:
    // with a clip distance of 100 and a radius of 5, from beyond 95. Both sides are squared to
    // spare a square root.
    const float seen = gMV2FarClip.distance - std::max(r.craft->radius, 0.0f);
    if (TvV3dDot(to, to) > seen * seen) {
        const int32_t cx = int32_t(sx), cy = int32_t(sy);
        const uint32_t mark = WithAlpha(bar, alpha);
        // The side arms cover cx - 5 to cx - 2 and cx + 1 to cx + 4, which leaves a gap two pixels
        // wide; the upright arms do the same around cy.
        MV2Draw2DSpriteSized(cx - 5, cy - 1, 4, 2, 297, mark);
        MV2Draw2DSpriteSized(cx + 1, cy - 1, 4, 2, 297, mark);
        MV2Draw2DSpriteSized(cx - 1, cy - 5, 2, 4, 297, mark);
        MV2Draw2DSpriteSized(cx - 1, cy + 1, 2, 4, 297, mark);
    }
}

void DrawPlayerList(bool withCraft) {
    int32_t widest = MV2FontGetTextWidth(gMV2Settings.playerName, 0);
    for (const MV2NetRemotePlayer& r : gMV2NetPlayers)
        if (r.inUse) {
            const int32_t w = MV2FontGetTextWidth(r.name, 0);
            if (w > widest) widest = w;
        }
    const int32_t x = widest + 8;
    char text[16];
    MV2FontDrawTextAnchored(gMV2Settings.playerName, x, 8, kWhite, 0, 2);
    std::snprintf(text, sizeof text, "%d", gMV2Net.frags);
    // The same column as x + 64 in the rows below, since x is widest + 8.
    MV2FontDrawText(text, widest + 72, 8, kWhite, 0);
    if (!withCraft) return;
    int32_t y = 28;
    for (const MV2NetRemotePlayer& r : gMV2NetPlayers) {
        if (!r.inUse || !r.craft || r.networkId == gMV2Net.localId) continue;
        MV2FontDrawTextAnchored(r.name, x, y, kWhite, 0, 2);
        std::snprintf(text, sizeof text, "%d", r.frags);
        MV2FontDrawText(text, x + 64, y, kWhite, 0);
        // The three icons have fixed places 20 pixels apart, and the last ends at x + 60, just
        // short of the frags at x + 64.
        if (r.powerUps & 0x10) MV2Draw2DSpriteSized(x + 4, y, 16, 16, 315, kWhite);
        if (r.powerUps & 0x20) MV2Draw2DSpriteSized(x + 24, y, 16, 16, 313, kWhite);
        if (r.powerUps & 0x40) MV2Draw2DSpriteSized(x + 44, y, 16, 16, 314, kWhite);
        // Advanced only for a row that was drawn, so skipped records leave no gap.
        y += 20;
    }
}

} // namespace

void MV2NetFormatTickerLine(char* out, size_t size, const char* text, const char* a, const char* b) {
    // Two names of thirty letters with the words between them are wider than a 640-pixel screen:
    // the centred line ran past both its edges, where the glyphs are not drawn.
    const int32_t room = ScreenWidth() - 16;
    const char* names[2] = {a ? a : "", b ? b : ""};
    size_t keep[2] = {std::strlen(names[0]), std::strlen(names[1])};
    const size_t whole[2] = {keep[0], keep[1]};
    char shown[2][kMV2NetTextSize];
    const char* args[2] = {shown[0], shown[1]};
    for (;;) {
        // A shortened name gets three dots, which can make the first cut wider than the whole
        // name; the loop goes on until the measured line fits.
        for (int32_t i = 0; i < 2; ++i)
            std::snprintf(shown[i], sizeof shown[i], "%.*s%s", int(keep[i]), names[i],
                          keep[i] < whole[i] ? "..." : "");
        MV2NetFormatText(out, size, text, args, 2);
        if (MV2FontGetTextWidth(out, 0) <= room) return;
        // The longer name loses one character per pass and the first gives way on a tie, so 30 and
        // 10 letters shrink to 10 and 10 before the second is touched.
        const int32_t longer = keep[0] >= keep[1] ? 0 : 1;
        // Here both names are down to one character at most, so the line is left as it is, even if
        // still too wide; this also ends the loop.
        if (keep[longer] <= 1) return;
        --keep[longer];
    }
}

void MV2NetDrawTicker() {
    const uint32_t now = timeGetTime();
    float sx = 1.0f, sy = 1.0f;
    MV2GetScreenScale(&sx, &sy);
    for (int32_t i = 0; i < 3; ++i) {
        MV2NetTickerLine& l = gMV2NetTicker[i];
        if (!l.text[0]) continue;
        // The signed difference stays right when the millisecond clock wraps to 0: expiry 0x10 at
        // time 0xFFFFFFF0 still has 32 ms to go.
        if (int32_t(l.expiry - now) <= 0) {
            l.text[0] = '\0';
            continue;
        }
        // Each slot keeps its own row 16 pixels apart, so the other lines do not move when one
        // runs out.
        MV2FontDrawText(l.text, ScreenWidth() / 2 - l.width / 2, int32_t(420.0f * sy) + 16 * i,
                        kWhite, 0);
    }
}

// Fills `order` with record indices and returns how many; entries past that count are not set.
// Frags of 3, 5 and 5 in records 0 to 2 give 1, 2, 0.
int32_t MV2NetScoreOrder(int32_t order[8]) {
    int32_t n = 0;
    for (int32_t i = 0; i < kMV2NetMaxPlayers; ++i)
        if (gMV2NetPlayers[i].inUse) order[n++] = i;
    // Insertion sort by frags, highest first; equal frags keep their record order.
    for (int32_t i = 1; i < n; ++i) {
        const int32_t v = order[i];
        int32_t j = i;
        while (j > 0 && gMV2NetPlayers[order[j - 1]].frags < gMV2NetPlayers[v].frags) {
            order[j] = order[j - 1];
            --j;
        }
        order[j] = v;
    }
    return n;
}

void MV2NetDrawScoreTable() {
    char text[64];
    std::snprintf(text, sizeof text, "%s  ", gMV2Settings.playerName);
    int32_t widest = MV2FontGetTextWidth(text, 1);
    int32_t order[8];
    const int32_t n = MV2NetScoreOrder(order);
    int32_t best = 0;
    for (int32_t i = 0; i < n; ++i) {
        const MV2NetRemotePlayer& r = gMV2NetPlayers[order[i]];
        std::snprintf(text, sizeof text, "%s  ", r.name);
        const int32_t w = MV2FontGetTextWidth(text, 1);
        if (w > widest) widest = w;
        if (i == 0 || r.frags > best) best = r.frags;
    }
    const int32_t cx = ScreenWidth() / 2, cy = ScreenHeight() / 2;
    // Half the height of n rows of 33 pixels: three rows take 99, and h is 49.
    const int32_t h = n * 66 / 4;
    const int32_t half = (widest + MV2FontGetTextWidth("00", 1)) / 2;
    // A game the host closed, or that nobody took over after its host went, says so under its
    // rows.
    const int32_t line = gMV2Net.closedByHost ? kMV2NetClosedText : gMV2Net.unhosted ? kMV2NetUnhostedText : -1;
    // An empty text, as when the text file could not be read, counts as no reason, and the box
    // then gets no extra row.
    const char* reason = line >= 0 && gMV2Net.texts[line][0] ? gMV2Net.texts[line] : nullptr;
    const int32_t reasonWidth = reason ? MV2FontGetTextWidth(reason, 1) : 0;
    const int32_t boxHalf = std::max(half, reasonWidth / 2);
    MV2Set2DColourARGB(0x80000000u);
    MV2Draw2DRect(cx - boxHalf - 16, cy - h - 16, cx + boxHalf + 16, cy + h + 16 + (reason ? 33 : 0), 0);
    if (reason) MV2FontDrawText(reason, cx - reasonWidth / 2, cy - h + 11 + 33 * n, kWhite, 1);
    int32_t y = cy - h + 11;
    const int32_t limit = gMV2Net.fragLimit;
    for (int32_t i = 0; i < n; ++i, y += 33) {
        MV2NetRemotePlayer& r = gMV2NetPlayers[order[i]];
        // Drawing the table also acts on the game: each remote craft still alive has its energy
        // set to -1, while this machine's own craft is left out.
        if (Alive(r) && r.networkId != gMV2Net.localId) r.craft->energy = -1.0f;
        // The cap is written into the record itself, so it outlasts this drawing.
        if (limit > 0 && r.frags > limit) r.frags = limit;
        const uint32_t colour = r.frags == best ? kGold : kWhite;
        MV2FontDrawText(r.name, cx - half, y, colour, 1);
        std::snprintf(text, sizeof text, "%d", r.frags);
        MV2FontDrawText(text, cx - half + widest, y, colour, 1);
    }
}

void MV2NetDrawHud() {
    if (MV2MenuGetCurrentInstance()) {
        MV2HudBeginDraw(1);
        MV2NetDrawTicker();
        MV2DrawHudOverlay();
        return;
    }
    // Tested before inSession, because closing the session clears that flag and the table has to
    // stay up in the frames after. The repeated close then returns at once.
    if (gMV2Net.gameOver) {
        MV2NetCloseSession();
        MV2NetDrawScoreTable();
        MV2NetDrawTicker();
        MV2DrawHudOverlay();
        return;
    }
    if (!gMV2Net.created || !gMV2Net.inSession) return;
    MV2NetDrawTicker();
    MV2Object* craft = MV2GetPlayerObject();
    if (craft) {
        const int32_t x = ScreenWidth() - 40;
        if (MV2IsPowerUpActive(2)) MV2Draw2DSpriteSized(x, 60, 32, 32, 318, kWhite);
        if (MV2IsPowerUpActive(3)) MV2Draw2DSpriteSized(x, 96, 32, 32, 316, kWhite);
        // Two icons share this place: 317 while power-up 4 is active, otherwise 319, which fades
        // with the craft's brightness by the same threshold of 64 that DrawNameTag uses.
        if (MV2IsPowerUpActive(4)) MV2Draw2DSpriteSized(x, 132, 32, 32, 317, kWhite);
        else if (const int32_t brightness = Brightness(craft); brightness > 64)
            MV2Draw2DSpriteSized(x, 132, 32, 32, 319, WithAlpha(kWhite, brightness - 64));
    }
    DrawPlayerList(craft != nullptr);
    // Without a craft of its own the player sees only its own name and frags, and no tags.
    if (!craft) return;
    // The matrix is checked here because DrawNameTag reads the craft's position from it without a
    // test.
    for (const MV2NetRemotePlayer& r : gMV2NetPlayers)
        if (Alive(r) && r.networkId != gMV2Net.localId && r.craft->matrix) DrawNameTag(r);
}

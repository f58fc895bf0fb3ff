/*
 * Lets a carried tool identify objects: it picks the visible contact nearest the centre of view,
 * times how long the same one stays picked and then marks its type as known. Control enters
 * through MV2ScannerToolHandler, where message 68 runs one step: FindTarget chooses, Scan keeps
 * the time, marker and sound, and Scanned records the result. One file-wide record holds the
 * progress, so there is a single scan at a time, not one per tool.
 */
#include "game/objects/scanner.h"

#include "engine/core/camera.h"
#include "engine/core/frame.h"
#include "engine/core/matrix.h"
#include "engine/world/world.h"
#include "game/missions/missions.h"
#include "game/objects/objects.h"
#include "game/objects/objectsounds.h"
#include "game/objects/objecttypes.h"
#include "game/objects/utilities.h"
#include "game/player/player.h"
#include "game/player/tools.h"
#include "shell/frametimer.h"
#include "shell/gamemain.h"

// The scan reaches the contact list and the marker only through this table, so both entries must
// be set.
MV2ScannerCalls gMV2ScannerCalls = {MV2GetRadarContacts, MV2PlaceTargetIndicator};

namespace {

// Squared limit on the offset from the centre, in pixels of a 640 x 480 view: about 905 pixels, so
// a target may lie beyond the screen's edge.
constexpr int32_t kStartBest = 819200;
constexpr int32_t kScanTargetTypes[] = {253, 254, 256, 259, 260, 261, 263};

struct Scanner {
    uint32_t enabled = 0;
    MV2ObjectHandle previous = 0; // the object scanned last frame, by handle
    int32_t scanTime = 0;
    int32_t best = kStartBest;
    uintptr_t sound = 0;
};
Scanner g_scanner;

int32_t TypeNumber(const MV2Object* object) {
    return int32_t(object->typeWord & kMV2ObjectTypeMask);
}

bool IsScanTargetType(int32_t type) {
    for (int32_t t : kScanTargetTypes)
        if (t == type) return true;
    return false;
}

// Records the type and its scan group as known, tells the object and raises the event.
void Scanned(MV2Object* target) {
    const int32_t type = TypeNumber(target);
    MV2SetKnownType(type);
    const uint32_t group = target->type->words[28];
    for (int32_t t = 0; t < kMV2ObjectTypes; t++)
        if (MV2GetObjectType(t)->words[28] == group) MV2SetKnownType(t);
    // Message 97 may end the target, so its handle is taken first and scripts hear of it only
    // while it lives.
    const MV2ObjectHandle handle = target->handle;
    MV2ObjectSendMessage(target, 97, 0, 0);
    if (MV2ObjectHandleAlive(handle)) MV2NotifyScripts(target, 20, type);
}

MV2Object* FindTarget(MV2Object* carrier) {
    // Sight and facing start from the frame tagged 1, or the clump's own frame when there is none;
    // range and screen offset use the clump's frame.
    TvFrame* origin = MV2FindFrameByTag(carrier->clump, 1);
    if (!origin) origin = carrier->clump ? carrier->clump->frame : nullptr;
    if (!origin) return nullptr;
    const TvMatrix* carrierWorld = TvFrameGetLTM(carrier->clump->frame);
    const TvV3d from = TvFrameGetLTM(origin)->pos;
    const TvV3d at = TvFrameGetLTM(origin)->at;
    TvMatrix view;
    TvMatrixInvert(&view, carrierWorld);
    float width = 1.0f, height = 1.0f;
    if (gMV2MainCamera && gMV2MainCamera->viewWindow.x > 0.0f &&
        gMV2MainCamera->viewWindow.y > 0.0f) {
        width = gMV2MainCamera->viewWindow.x;
        height = gMV2MainCamera->viewWindow.y;
    }
    MV2Object* const* entries = nullptr;
    const int32_t count = gMV2ScannerCalls.contacts(&entries);
    MV2Object* target = nullptr;
    g_scanner.best = kStartBest;
    for (int32_t i = 0; i < count; i++) {
        MV2Object* object = entries[i];
        if (!object || !object->type || !object->matrix) continue;
        if (!(object->type->words[33] & (1u << 15))) continue;
        if (IsScanTargetType(TypeNumber(object))) {
            intptr_t value = 0;
            MV2ObjectSendMessage(object, 13, 0, reinterpret_cast<intptr_t>(&value));
            if (value < 1) continue;
        }
        const TvV3d position = object->matrix->pos;
        const TvV3d d = TvV3dSub(carrierWorld->pos, position);
        // d points from the object to the carrier, so a dot product of zero or more means the
        // object is beside or behind.
        if (TvV3dDot(at, d) >= 0.0f || TvV3dDot(d, d) >= kMV2ScannerRangeSquared) continue;
        TvV3d local;
        TvV3dTransformPoints(&local, &position, 1, &view);
        if (local.z == 0.0f) continue;
        // With a view window of 1 x 1, a local position of (1, 0.5, -10) gives x = 32, y = 12 and
        // s = 1168.
        const auto x = int64_t(320.0f / width * (local.x / -local.z));
        const auto y = int64_t(240.0f / height * (local.y / -local.z));
        const int64_t s = x * x + y * y;
        if (s < 1 || s >= g_scanner.best) continue;
        // Tested last, so only objects that beat the best so far need it, and a blocked one does
        // not replace the best.
        if (!MV2HasLineOfSight(TpWorldGetCurrent(), &from, &position, carrier, object)) continue;
        g_scanner.best = int32_t(s);
        target = object;
    }
    return target;
}

void Scan(MV2Object* carrier) {
    MV2Object* target = FindTarget(carrier);
    if (target) {
        const MV2ObjectHandle handle = target->handle;
        // Progress belongs to one object: a new pick starts again from zero.
        if (handle != g_scanner.previous) {
            g_scanner.previous = handle;
            g_scanner.scanTime = 0;
        }
        g_scanner.scanTime += gMV2FrameTimer.milliseconds;
        bool inProgress = false;
        // Copied now because Scanned may end the target before the marker is placed.
        const TvV3d position = target->matrix->pos;
        if (!MV2TestKnownType(TypeNumber(target))) {
            if (g_scanner.scanTime > kMV2ScanMilliseconds)
                Scanned(target); // its script may end it: only its position is read after
            else
                inProgress = true;
        }
        // When the marker cannot be placed, the time gathered is lost. The sound goes on only
        // while an unknown type is being timed; the other paths reach the stop below.
        if (gMV2ScannerCalls.indicator(&position, 96, 96)) {
            if (inProgress) {
                MV2StartObjectSound(carrier, kMV2ScannerSound, &g_scanner.sound, 0, 0);
                return;
            }
        } else {
            g_scanner.previous = 0;
            g_scanner.scanTime = 0;
        }
    } else {
        g_scanner.previous = 0;
        g_scanner.scanTime = 0;
    }
    MV2StopObjectSound(carrier, kMV2ScannerSound, &g_scanner.sound);
}

bool CarriesTools(const MV2Object* object) {
    return object && object->type && (object->type->words[7] & kMV2TypeNoSpin);
}

} // namespace

int32_t MV2ScannerToolHandler(MV2Tool* tool, int32_t message, intptr_t p1, intptr_t p2) {
    // Holds an object only for messages 12 and 68; for message 59, p2 is an array of at least two
    // int32_t, and the second receives the enabled state.
    auto* carrier = reinterpret_cast<MV2Object*>(p2);
    switch (message) {
    case 3:
        g_scanner.sound = 0;
        g_scanner.enabled = 1;
        return MV2DefaultToolHandler(tool, message, p1, p2);
    case 12:
        if (CarriesTools(carrier)) MV2StopObjectSound(carrier, kMV2ScannerSound, &g_scanner.sound);
        return 1;
    case 53:
        if (tool) tool->charges = -1;
        // Flips between 0 and 1; while it is 0, message 68 does not scan.
        g_scanner.enabled ^= 1;
        return 1;
    case 59:
        if (p2) reinterpret_cast<int32_t*>(p2)[1] = int32_t(g_scanner.enabled);
        return 1;
    case 68:
        if (CarriesTools(carrier) && g_scanner.enabled) Scan(carrier);
        return 1;
    default: return MV2DefaultToolHandler(tool, message, p1, p2);
    }
}

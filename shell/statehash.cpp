#include "shell/statehash.h"

#include "engine/core/matrix.h"
#include "game/frontend/credits.h"
#include "game/frontend/hud.h"
#include "game/frontend/hudmessages.h"
#include "game/missions/missionflow.h"
#include "game/multiplayer/netclient.h"
#include "game/multiplayer/remoteplayers.h"
#include "game/objects/camera.h"
#include "game/objects/clumpdata.h"
#include "game/objects/objects.h"
#include "game/objects/utilities.h"
#include "shell/gamemain.h"
#include "shell/gamestate.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

struct Fnv {
    uint64_t h = 0xcbf29ce484222325ull;
    void Bytes(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 0x100000001b3ull;
        }
    }
    void I32(int32_t v) {
        uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        Bytes(b, 4);
    }
    // A value rounded to 1/64; values beyond the 32-bit range or not finite hash as one mark.
    void Sixtyfourths(float v) {
        double scaled = std::nearbyint(double(v) * 64.0);
        I32(std::isfinite(scaled) && std::fabs(scaled) < 2147483647.0 ? int32_t(scaled)
                                                                        : INT32_MIN);
    }
};

} // namespace

uint64_t MV2GameStateHash() {
    Fnv f;
    // Behind the menus the title's camera flight runs on the real clock: where its actors are
    // says when the state was taken, not what the game holds.
    const bool menus = gMV2GameState.current == 7;
    for (MV2Object* o = MV2FirstActiveObject(); o; o = MV2NextActiveObject(o)) {
        f.I32(int32_t(o->typeWord & kMV2ObjectTypeMask));
        if (menus && o->cutSceneActor) continue;
        if (o->matrix) {
            f.Sixtyfourths(o->matrix->pos.x);
            f.Sixtyfourths(o->matrix->pos.y);
            f.Sixtyfourths(o->matrix->pos.z);
        }
        f.Sixtyfourths(o->energy);
    }
    f.I32(MV2GetCurrentMission());
    if (const uint8_t* block = MV2GetMissionStateBlock()) f.Bytes(block, kMV2MissionStateSize);
    f.I32(gMV2Net.frags);
    for (const MV2NetRemotePlayer& p : gMV2NetPlayers) {
        if (!p.inUse) continue;
        f.Bytes(p.name, strnlen(p.name, sizeof p.name));
        f.I32(p.frags);
    }
    return f.h;
}

namespace {

const char* StateHashPath() {
    const char* path = std::getenv("MAROVANT_STATE_HASH");
    return path && *path ? path : nullptr;
}

int32_t LiveObjectCount() {
    int32_t objects = 0;
    for (MV2Object* o = MV2FirstActiveObject(); o; o = MV2NextActiveObject(o))
        ++objects;
    return objects;
}

// "HASH\nmode M sequence S objects N mission R frags F", with " banner B" while the result
// banner shows (its text row: 76 success, 77 failure); `between` goes between the two.
void WriteHashAndSummary(FILE* file, const char* between) {
    std::fprintf(file, "%016llx%smode %d sequence %d objects %d mission %d frags %d",
                 static_cast<unsigned long long>(MV2GameStateHash()), between,
                 int(gMV2GameState.current), int(gMV2GameState.sequence), int(LiveObjectCount()),
                 int(MV2GetCurrentMission()), int(gMV2Net.frags));
    if (int32_t(gMV2Hud.bannerEnd - MV2GetGameTime()) > 0)
        std::fprintf(file, " banner %d", int(gMV2Hud.bannerRow));
}

// What the per-frame checkpoint has seen: the mission last current (0 none yet), the last result
// banner that began while it was, and the line of the last change of mission, which waits a
// second of game time before it is written: a banner that begins in that second closes the
// mission before (a row's closing may show its banner just after the next row has begun).
struct Checkpoint {
    bool looked = false;
    const char* path = nullptr;
    int32_t mission = 0;
    int32_t banner = 0;
    uint32_t bannerEnd = 0; // the end of the banner last seen, to tell a new one
    std::string line;       // waiting to be written, without its " after P banner B"
    int32_t lineAfter = 0, lineBanner = 0;
    uint32_t lineDue = 0;
};
constexpr uint32_t kLateBannerMs = 1000;

void WriteLine(Checkpoint& c) {
    if (c.line.empty()) return;
    char name[4096];
    if (std::snprintf(name, sizeof name, "%s.missions", c.path) < int(sizeof name)) {
        if (FILE* file = std::fopen(name, "a")) {
            std::fprintf(file, "%s after %d banner %d\n", c.line.c_str(), int(c.lineAfter), int(c.lineBanner));
            std::fclose(file);
        } else {
            std::fprintf(stderr, "state hash: cannot write %s\n", name);
        }
    }
    c.line.clear();
}

Checkpoint g_checkpoint;

// The line of a change of mission to `mission`, written a second of game time from `now` unless
// written at once: the state's hash and summary, closing the mission last current.
void BeginLine(Checkpoint& c, uint32_t now, int32_t mission) {
    c.line.clear();
    char text[256];
    if (std::FILE* memory = fmemopen(text, sizeof text, "w")) {
        WriteHashAndSummary(memory, " ");
        std::fclose(memory);
        text[sizeof text - 1] = 0;
        c.line = text;
    }
    c.lineAfter = c.mission;
    c.lineBanner = c.banner;
    c.lineDue = now + kLateBannerMs;
    c.mission = mission;
    c.banner = 0;
}

// The lines the rows play, those the HUD draws whole and those taken off the HUD once no longer
// so, appended to "FILE.lines" as "<mission> played|drawn|gone <text id>".
void NoteLine(int32_t outcome, intptr_t value) {
    const char* what = nullptr;
    if (outcome == kMV2OutcomeMessageShown) what = "played";
    if (outcome == kMV2OutcomeMessageDrawn) what = "drawn";
    if (outcome == kMV2OutcomeMessageTakenOff) what = "gone";
    if (!what) return;
    char name[4096];
    if (std::snprintf(name, sizeof name, "%s.lines", StateHashPath()) >= int(sizeof name)) return;
    if (FILE* file = std::fopen(name, "a")) {
        std::fprintf(file, "%d %s %ld\n", int(MV2GetCurrentMission()), what, long(value));
        std::fclose(file);
    }
}

} // namespace

void MV2StateHashWatchLines() {
    static bool looked = false;
    if (looked) return;
    looked = true;
    if (StateHashPath() && !gMV2MissionOutcomeHook) gMV2MissionOutcomeHook = NoteLine;
}

void MV2WriteStateHashIfAsked() {
    const char* path = StateHashPath();
    if (!path) return;
    if (g_checkpoint.path) WriteLine(g_checkpoint);
    FILE* file = std::fopen(path, "w");
    if (!file) {
        std::fprintf(stderr, "state hash: cannot write %s\n", path);
        return;
    }
    std::map<uint32_t, int32_t> types;
    for (MV2Object* o = MV2FirstActiveObject(); o; o = MV2NextActiveObject(o))
        ++types[o->typeWord & kMV2ObjectTypeMask];
    // Objects off the active list still live in the level's world (pickups, parked craft).
    if (MV2World)
        for (TpClump* c = MV2GetFirstWorldClump(MV2World); c; c = MV2GetNextWorldClump(MV2World, c))
            if (MV2Object* o = MV2GetClumpObject(c); o && !(o->flags & kMV2ObjectActive))
                ++types[o->typeWord & kMV2ObjectTypeMask];
    WriteHashAndSummary(file, "\n");
    std::fputs("\ntypes", file);
    for (const auto& [type, count] : types) std::fprintf(file, " %u:%d", type, int(count));
    std::fputc('\n', file);
    std::fclose(file);
}

void MV2StateHashCheckpoint() {
    Checkpoint& c = g_checkpoint;
    if (!c.looked) {
        c.looked = true;
        c.path = StateHashPath();
    }
    if (!c.path) return;
    const uint32_t now = MV2GetGameTime();
    const bool late = !c.line.empty() && int32_t(c.lineDue - now) > 0;
    if (int32_t(gMV2Hud.bannerEnd - now) > 0 && gMV2Hud.bannerRow && gMV2Hud.bannerEnd != c.bannerEnd) {
        c.bannerEnd = gMV2Hud.bannerEnd;
        (late ? c.lineBanner : c.banner) = gMV2Hud.bannerRow;
    }
    if (!c.line.empty() && !late) WriteLine(c);
    const int32_t mission = MV2GetCurrentMission();
    // Play left for the title's menus (the campaign's end, after its credits): a line at once
    // closes the mission last current, with how many passes the credits last ran.
    if (gMV2MainLoop.frontEnd && c.mission != 0) {
        WriteLine(c);
        BeginLine(c, now, mission);
        char credits[32];
        std::snprintf(credits, sizeof credits, " credits %d", int(gMV2CreditsRun.passes));
        c.line += credits;
        WriteLine(c);
        c.mission = 0;
        return;
    }
    // A level start clears the current mission until its row starts again: no mission, no line.
    if (mission == 0 || mission == c.mission) return;
    WriteLine(c);
    BeginLine(c, now, mission);
}

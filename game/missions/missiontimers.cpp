/*
 * Runs delayed mission actions from one shared state record. Queued records sit on a circular
 * list; the per-frame pass takes the elapsed milliseconds off each, unlinks those that have run
 * out and carries out their action, then advances the countdown and the periodic message.
 * Callbacks may queue, kill or rebuild timers while the pass is walking, so kills during a pass
 * only mark records, and a generation number tells the pass that its list was replaced.
 * MV2CreateMissionTimers must run before anything is queued, because the records come from its
 * free list.
 */
#include "game/missions/missiontimers.h"

#include "engine/core/memory.h"
#include "game/missions/handover.h"
#include "game/missions/missionflow.h"
#include "game/objects/world.h"
#include "platform/win32/win32.h"
#include "shell/errors.h"
#include "shell/frametimer.h"

namespace {

constexpr int32_t kBlocksPerChunk = 10;

struct TimerState {
    MV2MissionTimer head; // circular list with a fixed head
    TvFreeList* freeList;
    uint32_t serial;
    int32_t countdownRow;
    int32_t countdownLeft;
    int32_t periodicId; // -1 off
    int32_t periodicPeriod;
    int32_t periodicLeft;
    int32_t purgeRequested;
    int32_t purgeRow;
    int32_t stop;
    int32_t inPass;
    int32_t deadCount;
    uint32_t generation; // changes whenever the list is replaced
};
// The head starts out linked to itself, so walks over the list end at once even before
// MV2CreateMissionTimers has run.
TimerState g_timers = {{&g_timers.head, &g_timers.head, 0, 0, -1, 0, 0, 0, nullptr, 0},
                       nullptr, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0};

// Drops the links without releasing any record. The new generation makes a pass in progress return
// instead of following its saved successor into the old list.
void EmptyList() {
    g_timers.head.next = g_timers.head.prev = &g_timers.head;
    g_timers.deadCount = 0;
    ++g_timers.generation;
}

void Unlink(MV2MissionTimer* t) {
    t->prev->next = t->next;
    t->next->prev = t->prev;
    // A record linked to itself can be unlinked again without disturbing the list.
    t->next = t->prev = t;
}

void Release(MV2MissionTimer* t) {
    if (g_timers.freeList) TvFreeListFree(g_timers.freeList, t);
}

MV2MissionTimer* Queue(uint32_t kind, int32_t row, int32_t event, uint32_t* flag, int32_t ms) {
    if (!g_timers.freeList) {
        OutputDebugStringA("Mission timers are not set up\n");
        return nullptr;
    }
    auto* t = static_cast<MV2MissionTimer*>(TvFreeListAlloc(g_timers.freeList));
    if (!t) {
        MV2ErrorBox("Couldn't allocate memory for timer.");
        return nullptr;
    }
    // New records go in directly after the head, behind a walk in progress. A timer queued by a
    // callback is therefore not met in the same pass and keeps its full delay.
    t->prev = &g_timers.head;
    t->next = g_timers.head.next;
    g_timers.head.next->prev = t;
    g_timers.head.next = t;
    t->kind = kind;
    // Incremented before use, so the first serial after a reset is 1 and 0 can stand for failure
    // in MV2MissionShowMessageRecord.
    t->serial = ++g_timers.serial;
    t->reserved = -1;
    t->row = row;
    t->event = event;
    t->flag = flag;
    t->msLeft = ms;
    t->dead = 0;
    return t;
}

// Deletes the kind-0 timers of a row (and event, when `anyEvent` is false). During a pass the
// records are only marked: the walk skips them and reclaims them at its end.
void Kill(int32_t row, int32_t event, bool anyEvent) {
    if (!g_timers.freeList) return;
    MV2MissionTimer* t = g_timers.head.next;
    while (t != &g_timers.head) {
        // The successor is read first because the record may go back to the free list below.
        MV2MissionTimer* next = t->next;
        if (!t->dead && t->kind == kMV2TimerScript && t->row == row && (anyEvent || t->event == event)) {
            // The pass may hold this very record as its saved successor, so freeing it here would
            // leave the walk on released memory.
            if (g_timers.inPass) {
                t->dead = 1;
                ++g_timers.deadCount;
            } else {
                Unlink(t);
                Release(t);
            }
        }
        t = next;
    }
}

void ReclaimDead() {
    if (!g_timers.deadCount) return;
    MV2MissionTimer* t = g_timers.head.next;
    while (t != &g_timers.head) {
        MV2MissionTimer* next = t->next;
        if (t->dead) {
            Unlink(t);
            Release(t);
        }
        t = next;
    }
    g_timers.deadCount = 0;
}

} // namespace

void MV2CreateMissionTimers() {
    EmptyList();
    // An existing free list is kept and reused; only the links, the dead count and the serial
    // start afresh.
    if (!g_timers.freeList)
        g_timers.freeList = TvFreeListCreate(sizeof(MV2MissionTimer), kBlocksPerChunk);
    g_timers.serial = 0;
}

// The list is emptied after its free list is destroyed, so the head no longer refers to records
// that came from it.
void MV2DestroyMissionTimers() {
    if (g_timers.freeList) TvFreeListDestroy(g_timers.freeList);
    g_timers.freeList = nullptr;
    EmptyList();
}

void MV2RecreateMissionTimers() {
    MV2DestroyMissionTimers();
    MV2CreateMissionTimers();
}

// Touches neither the queued timers nor the generation, so a pass in progress is not ended by
// this.
void MV2ResetMissionTimerState() {
    g_timers.serial = 0;
    g_timers.countdownRow = 0;
    g_timers.countdownLeft = 0;
    g_timers.periodicId = -1;
    g_timers.periodicPeriod = 0;
    g_timers.periodicLeft = 0;
    g_timers.purgeRequested = 0;
    g_timers.purgeRow = 0;
}

// Answers the row even when no timer could be queued. A timer for row 0 expires without calling a
// script.
int32_t MV2MissionSetTimer(int32_t row, int32_t event, int32_t ms) {
    Queue(kMV2TimerScript, row, event, nullptr, ms);
    return row;
}

void MV2MissionSetFlagTimer(uint32_t* flag, int32_t ms) {
    Queue(kMV2TimerFlag, 0, 0, flag, ms);
}

// Answers the delay plus the message's duration: a delay of 2000 and a duration of 3500 give 5500.
// If nothing could be queued, a fixed 10000 takes the place of the duration and the message is
// neither reported nor handed over.
int32_t MV2MissionQueueMessage(int32_t, uint32_t messageId, int32_t ms) {
    if (!Queue(kMV2TimerMessage, 0, int32_t(messageId), nullptr, ms)) return ms + 10000;
    MV2ReportMissionOutcome(kMV2OutcomeMessageQueued, intptr_t(messageId));
    MV2HandOverMessageQueued(messageId);
    return ms + int32_t(MV2MissionMessageDuration(messageId));
}

void MV2MissionInitMessageRecord(MV2MissionMessageRecord* record, uint32_t messageId) {
    *record = {messageId, 0, 0, 0};
}

// Plays the message at once and lets a flag timer set `done` when its duration is over. The timer
// keeps the address of that field, so the record must outlive it; Kill does not remove flag
// timers.
uint32_t MV2MissionShowMessageRecord(MV2MissionMessageRecord* record) {
    const uint32_t d = MV2PlayMissionMessage(record->messageId);
    record->shown = 1;
    MV2MissionTimer* t = Queue(kMV2TimerFlag, 0, 0, &record->done, int32_t(d));
    return t ? t->serial : 0;
}

void MV2MissionKillTimer(int32_t row, int32_t event) {
    Kill(row, event, false);
}

void MV2MissionKillTimers(int32_t row) {
    Kill(row, 0, true);
}

// Only notes the request; the kill happens at the start of the next pass, or near the end of the
// one in progress. One row is held, so a second request before then replaces the first.
void MV2MissionPurgeTimers(int32_t row) {
    g_timers.purgeRow = row;
    g_timers.purgeRequested = 1;
}

// Looks only at messages still waiting. A record leaves the list before its message plays, so the
// answer can be 1 while the last one is being played.
int32_t MV2MissionMessagesDone() {
    for (MV2MissionTimer* t = g_timers.head.next; t != &g_timers.head; t = t->next)
        if (!t->dead && t->kind == kMV2TimerMessage) return 0;
    return 1;
}

int32_t MV2CountMissionTimers(int32_t row, int32_t event) {
    int32_t n = 0;
    for (MV2MissionTimer* t = g_timers.head.next; t != &g_timers.head; t = t->next)
        if (!t->dead && t->kind == kMV2TimerScript && t->row == row && t->event == event) ++n;
    return n;
}

void MV2MissionSetCountdown(int32_t row, int32_t ms) {
    g_timers.countdownRow = row;
    g_timers.countdownLeft = ms;
}

int32_t* MV2GetMissionCountdown() {
    return g_timers.countdownRow > 0 ? &g_timers.countdownLeft : nullptr;
}

// The first message comes after one full period; a period of 30 seconds is held as 30000 ms. A
// negative id switches the message off.
void MV2MissionSetPeriodicMessage(int32_t messageId, int32_t periodSeconds) {
    g_timers.periodicId = messageId;
    g_timers.periodicPeriod = periodSeconds * 1000;
    g_timers.periodicLeft = g_timers.periodicPeriod;
}

// Each pass clears the flag as it starts, so raising it between passes has no effect.
void MV2MissionStopTimerPass() {
    g_timers.stop = 1;
}

void MV2MissionUpdateTimers() {
    MV2MissionUpdateTimers(int32_t(MV2GetFrameMilliseconds()));
}

void MV2MissionUpdateTimers(int32_t dt) {
    TimerState& s = g_timers;
    // Done before inPass is set, so these records are released at once instead of being marked.
    if (s.purgeRequested) Kill(s.purgeRow, 0, true);
    s.purgeRequested = 0;
    s.stop = 0;
    const uint32_t generation = s.generation;
    s.inPass = 1;
    MV2MissionTimer* t = s.head.next;
    while (t != &s.head) {
        MV2MissionTimer* next = t->next;
        if (t->dead) {
            t = next;
            continue;
        }
        t->msLeft -= dt;
        // A timer fires when its time reaches 0: with 16 ms left, a frame of 16 ms fires it and
        // one of 15 ms leaves it for the next pass.
        if (t->msLeft >= 1) {
            t = next;
            continue;
        }
        // The record leaves the list before its action runs, so a callback that kills timers
        // (its own included) or queues new ones never meets it again.
        Unlink(t);
        switch (t->kind) {
        case kMV2TimerScript: {
            // Copied out because the record is released before the call, and the script may queue
            // a timer that reuses its memory.
            const int32_t row = t->row, event = t->event;
            Release(t);
            if (row) MV2CallMissionScript(row, nullptr, event, 0, 0);
            // This early return also skips the countdown, the periodic message and the reclaiming.
            // If the list was not replaced, marked records stay on it, skipped, until a later pass
            // reaches its end.
            if (s.stop || s.generation != generation) {
                // The layer was reset: the list in hand is gone.
                s.inPass = 0;
                return;
            }
            break;
        }
        case kMV2TimerMessage: {
            const uint32_t id = uint32_t(t->event);
            Release(t);
            MV2PlayQueuedMissionMessage(id);
            if (s.stop || s.generation != generation) {
                s.inPass = 0;
                return;
            }
            break;
        }
        default:
            if (t->flag) *t->flag = 1;
            Release(t);
            break;
        }
        // A callback may have killed the successor taken above; it is still linked (only
        // marked), so the walk goes on from it.
        t = next;
    }
    s.inPass = 0;
    ReclaimDead();
    if (s.countdownRow) {
        if (s.countdownLeft <= dt) {
            const int32_t row = s.countdownRow;
            // Cleared before the call so that the script can start a new countdown without losing
            // it here.
            s.countdownRow = 0;
            MV2CallMissionScript(row, nullptr, kMV2ScriptCountdownOver, 0, 0);
        } else {
            s.countdownLeft -= dt;
        }
    }
    // Catches purges requested by the callbacks of this pass or by the countdown script.
    if (s.purgeRequested) {
        Kill(s.purgeRow, 0, true);
        s.purgeRequested = 0;
    }
    if (s.periodicId < 0) return;
    s.periodicLeft -= dt;
    if (s.periodicLeft <= 0) {
        MV2PlayMissionMessage(uint32_t(s.periodicId));
        // Adding the period keeps the overshoot: with a period of 30000 and -10 left, the next
        // wait is 29990. At most one message plays per pass, however long the frame was.
        s.periodicLeft += s.periodicPeriod;
    }
}

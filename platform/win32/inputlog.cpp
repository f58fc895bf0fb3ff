/*
 * Turns the input calls a game makes into a stream of events, and answers the same calls from such
 * a stream later. The modes share one state, g_log. While recording, the Record functions append
 * events through the Put helpers. While replaying, the Replay functions take theirs through Next,
 * which checks the kind, moves the cursor and ends the replay on a mismatch. A scripted recording
 * does both at once: its mode is replaying while a file is open, so Next also copies the events it
 * hands out. Starting a log saves the clock's state, which PlatformStopInputLog gives back.
 */
#include "platform/win32/inputlog.h"

#include "platform/winmm/winmm.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr uint8_t kEmpty = 1;
constexpr uint8_t kMessage = 2;
constexpr uint8_t kState = 3;
constexpr uint8_t kData = 4;
// EventSize refuses events above these limits, so the recording side has to clip to the same
// values; otherwise it would write a file that cannot be loaded.
constexpr uint32_t kMaxStateSize = 4096;
constexpr uint32_t kMaxDataCount = 1024;
constexpr uint8_t kCall = 7;
constexpr uint32_t kMaxCallSize = (1u << 20) + 64;
// Tag 4, version 2, flags 2, clock 4. The replay buffer starts behind the header, so byte 100 in a
// replay error lies at offset 112 of the file.
constexpr size_t kHeaderSize = 12;
constexpr uint16_t kFlagDrivenClock = 1;
constexpr WPARAM kOutOfStepExitCode = 3;
// A device asked after the replay ended answers "input lost" (DirectInput's code).
constexpr HRESULT kEndedResult = static_cast<HRESULT>(0x8007001E);

const char* KindName(uint8_t kind) {
    switch (kind) {
    case kEmpty: return "empty queue";
    case kMessage: return "message";
    case kState: return "device state";
    case kData: return "device data";
    case inputlog::kPoll: return "device poll";
    case inputlog::kAcquire: return "device acquire";
    case kCall: return "session call";
    default: return "end";
    }
}

// The mode alone does not tell whether something is being written: in a scripted recording it is
// replaying or ended while `file` is open.
struct Log {
    PlatformInputLogMode mode = kPlatformInputLive;
    // Recording (also while a script is replayed: see PlatformStartScriptedRecording).
    FILE* file = nullptr;
    // Stays false when the clock was already driven by hand at the start, and in a scripted
    // recording, whose replay moves the clock.
    bool latchClock = false; // the clock follows real time at each empty queue
    bool wasManual = false;
    uint32_t savedClock = 0;
    // Replay: the whole recording, checked at load, read through a cursor.
    std::vector<uint8_t> bytes;
    // Stands at the start of a whole event or at the end of `bytes`; eventsLeft counts the events
    // from here on.
    size_t cursor = 0;
    size_t eventsLeft = 0;
    // Outlives PlatformStopInputLog, so the outcome can still be asked for afterwards; loading the
    // next replay clears it.
    bool failed = false;
    // A scripted recording: the script's clock is held back to real time from its start.
    bool paced = false;
    uint32_t scriptStart = 0, realStart = 0;
    inputlog::SerialOf serialOf = nullptr;
    inputlog::WindowOf windowOf = nullptr;
    // A replay fed as it goes: asked for more events once the loaded ones are used up.
    PlatformInputReplaySupply supply = nullptr;
    void* supplyContext = nullptr;
};

Log g_log;

// Does nothing without an open file, which lets Next call it in a plain replay too. After a short
// write the file is closed and later writes are dropped, while the game plays on. An empty block
// is no failure, since 0 bytes written equals the size asked for.
void Put(const void* data, size_t size) {
    if (g_log.file && std::fwrite(data, 1, size, g_log.file) != size) {
        std::fprintf(stderr, "input recording: write failed, recording stopped\n");
        std::fclose(g_log.file);
        g_log.file = nullptr;
    }
}

void Put8(uint8_t v) { Put(&v, 1); }
void Put16(uint16_t v) {
    uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    Put(b, 2);
}
// Written byte by byte, low byte first, whatever the machine's own order: 0x01020304 becomes 04 03
// 02 01.
void Put32(uint32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    Put(b, 4);
}
void Put64(uint64_t v) {
    Put32(uint32_t(v));
    Put32(uint32_t(v >> 32));
}

// Events are packed without padding, so a field may lie at an odd address; it is put together from
// bytes rather than read through a cast pointer.
uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t Get64(const uint8_t* p) { return uint64_t(Get32(p)) | uint64_t(Get32(p + 4)) << 32; }

// The size of the event at `at` (kind byte included), or 0 when it is malformed or cut short.
size_t EventSize(const std::vector<uint8_t>& b, size_t at) {
    size_t left = b.size() - at;
    switch (b[at]) {
    case kEmpty: return left >= 5 ? 5 : 0;
    // The kind byte, then 4 + 4 + 8 + 8 + 4 + 4 + 4 bytes of fields.
    case kMessage: return left >= 37 ? 37 : 0;
    case kState: {
        if (left < 9) return 0;
        uint32_t size = Get32(&b[at + 5]);
        // With at least 9 bytes left the subtraction cannot wrap. A state of 20 bytes makes an
        // event of 29.
        if (size > kMaxStateSize || left - 9 < size) return 0;
        return 9 + size;
    }
    case kData: {
        if (left < 9) return 0;
        uint32_t count = Get32(&b[at + 5]);
        // Dividing what is left avoids multiplying an unchecked count. Three records need 48 bytes
        // behind the 9 of the head, 57 in all.
        if (count > kMaxDataCount || (left - 9) / 16 < count) return 0;
        return 9 + size_t(count) * 16;
    }
    case inputlog::kPoll:
    case inputlog::kAcquire: return left >= 5 ? 5 : 0;
    case kCall: {
        if (left < 5) return 0;
        uint32_t size = Get32(&b[at + 1]);
        if (size > kMaxCallSize || left - 5 < size) return 0;
        return 5 + size;
    }
    default: return 0;
    }
}

void CloseRecording() {
    if (g_log.file) {
        std::fclose(g_log.file);
        g_log.file = nullptr;
    }
    // Gives the clock back if this recording took it over. Clearing the flag makes a second call
    // harmless.
    if (g_log.latchClock) PlatformUseManualClock(g_log.wasManual, g_log.savedClock);
    g_log.latchClock = false;
}

// `wanted` matters just for the out-of-step message. The clock stays where the replay left it, and
// a scripted recording's file stays open so that the answers after the end can be written.
void EndReplay(bool outOfStep, uint8_t wanted) {
    if (outOfStep) {
        uint8_t found = g_log.cursor < g_log.bytes.size() ? g_log.bytes[g_log.cursor] : 0;
        std::fprintf(stderr, "input replay: out of step at byte %zu (the game asked for %s, the "
                             "recording holds %s)\n",
                     g_log.cursor, KindName(wanted), KindName(found));
        g_log.failed = true;
    }
    g_log.mode = kPlatformInputReplayEnded;
}

// A fed replay whose loaded events are used up asks its supplier for more; with none given it
// ends there.
void TopUp() {
    // The supplier runs while the mode is still replaying, because PlatformAppendInputReplay
    // refuses any other mode. It is asked once per call; if the cursor is still at the end
    // afterwards, the replay ends without counting as failed.
    if (g_log.mode != kPlatformInputReplaying || g_log.cursor < g_log.bytes.size() || !g_log.supply) return;
    g_log.supply(g_log.supplyContext);
    if (g_log.cursor >= g_log.bytes.size()) EndReplay(false, 0);
}

// The next event's bytes (kind byte first) if it is of `kind`; else the replay ends.
const uint8_t* Next(uint8_t kind) {
    if (g_log.mode != kPlatformInputReplaying) return nullptr;
    TopUp();
    if (g_log.cursor >= g_log.bytes.size()) {
        EndReplay(false, kind);
        return nullptr;
    }
    if (g_log.bytes[g_log.cursor] != kind) {
        EndReplay(true, kind);
        return nullptr;
    }
    const uint8_t* at = &g_log.bytes[g_log.cursor];
    // Cannot be 0 here: both loading and appending refuse bytes that do not split into whole
    // events.
    const size_t size = EventSize(g_log.bytes, g_log.cursor);
    g_log.cursor += size;
    --g_log.eventsLeft;
    Put(at, size); // a scripted recording keeps what the script gave
    return at;
}

MSG QuitMessage() {
    MSG m{};
    m.message = WM_QUIT;
    m.wParam = g_log.failed ? kOutOfStepExitCode : 0;
    m.time = timeGetTime();
    return m;
}

void PutMessage(const MSG& msg) {
    Put8(kMessage);
    // A null window, or one met before a mapping is set, is stored as serial 0, which replays as a
    // null window.
    Put32(msg.hwnd && g_log.serialOf ? g_log.serialOf(msg.hwnd) : 0);
    Put32(msg.message);
    Put64(static_cast<uint64_t>(msg.wParam));
    Put64(static_cast<uint64_t>(msg.lParam));
    Put32(msg.time);
    Put32(static_cast<uint32_t>(msg.pt.x));
    Put32(static_cast<uint32_t>(msg.pt.y));
}

// A scripted recording whose script has ended (run out, out of step or stopped by a signal):
// the answers the game gets from then on (the quit, the devices' "input lost") are recorded
// too, so that its replay answers the same calls in the same order as the session calls
// around them.
bool ScriptEnded() {
    return g_log.file && g_log.mode == kPlatformInputReplayEnded;
}

// Each of the two ways to start a recording registers this once, so it may run twice at exit; the
// second run finds no file and no latched clock.
void FlushAtExit() { CloseRecording(); }

} // namespace

bool PlatformStartInputRecording(const char* path) {
    // Ends a running log first, so that the clock state saved below is the game's own and not one
    // that a log was driving. This happens even when the path is null.
    PlatformStopInputLog();
    if (!path) return false;
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    g_log.file = f;
    g_log.wasManual = PlatformManualClockOn();
    g_log.savedClock = PlatformManualClockValue();
    g_log.latchClock = !g_log.wasManual;
    uint32_t start = g_log.wasManual ? g_log.savedClock : PlatformRealTime();
    // From here the clock stands still until RecordMessage moves it at an empty queue.
    if (g_log.latchClock) PlatformUseManualClock(true, start);
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit(FlushAtExit); });
    std::fwrite("MVIR", 1, 4, f);
    Put16(kPlatformInputLogVersion);
    Put16(g_log.latchClock ? 0 : kFlagDrivenClock);
    Put32(start);
    if (!g_log.file) return false;
    g_log.mode = kPlatformInputRecording;
    return true;
}

bool PlatformStartInputReplayFromMemory(const uint8_t* data, size_t size) {
    if (!data || size < kHeaderSize || std::memcmp(data, "MVIR", 4) != 0) return false;
    if ((data[4] | data[5] << 8) != kPlatformInputLogVersion) return false;
    std::vector<uint8_t> bytes(data + kHeaderSize, data + size);
    size_t events = 0;
    // Walks the whole stream once before anything is changed, counting events and refusing a cut
    // or unknown one.
    for (size_t at = 0; at < bytes.size(); ++events) {
        size_t n = EventSize(bytes, at);
        if (n == 0) return false;
        at += n;
    }
    // Comes after the checks, so a bad recording leaves a running log untouched. It also drops the
    // supplier, which therefore has to be set after the replay is started.
    PlatformStopInputLog();
    g_log.wasManual = PlatformManualClockOn();
    g_log.savedClock = PlatformManualClockValue();
    PlatformUseManualClock(true, Get32(data + 8));
    g_log.bytes = std::move(bytes);
    g_log.cursor = 0;
    g_log.eventsLeft = events;
    g_log.failed = false;
    g_log.mode = kPlatformInputReplaying;
    return true;
}

void PlatformSetInputReplaySupply(PlatformInputReplaySupply supply, void* context) {
    g_log.supply = supply;
    g_log.supplyContext = context;
}

bool PlatformAppendInputReplay(const uint8_t* events, size_t size) {
    if (g_log.mode != kPlatformInputReplaying || (!events && size)) return false;
    // Checked as a whole before the insert, so a bad tail does not leave the good events before it
    // behind. The new bytes go to the end and the cursor, being an index, stays valid even if the
    // buffer moves. An empty block succeeds and adds nothing.
    std::vector<uint8_t> bytes(events, events + size);
    size_t count = 0;
    for (size_t at = 0; at < bytes.size(); ++count) {
        const size_t n = EventSize(bytes, at);
        if (n == 0) return false;
        at += n;
    }
    g_log.bytes.insert(g_log.bytes.end(), bytes.begin(), bytes.end());
    g_log.eventsLeft += count;
    return true;
}

bool PlatformStartInputReplay(const char* path) {
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) return false;
    std::vector<uint8_t> data;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) data.insert(data.end(), chunk, chunk + n);
    bool bad = std::ferror(f) != 0;
    std::fclose(f);
    return !bad && PlatformStartInputReplayFromMemory(data.data(), data.size());
}

void PlatformStopInputLog() {
    // The second test catches a scripted recording, whose mode is a replay mode. Its clock is
    // restored by the next step, a plain recording's by CloseRecording.
    if (g_log.mode == kPlatformInputRecording || g_log.file) CloseRecording();
    if (g_log.mode == kPlatformInputReplaying || g_log.mode == kPlatformInputReplayEnded)
        PlatformUseManualClock(g_log.wasManual, g_log.savedClock);
    g_log.bytes.clear();
    g_log.bytes.shrink_to_fit();
    g_log.cursor = g_log.eventsLeft = 0;
    g_log.paced = false;
    g_log.supply = nullptr;
    g_log.supplyContext = nullptr;
    g_log.mode = kPlatformInputLive;
}

bool PlatformStartScriptedRecording(const char* script, const char* path) {
    // The script is loaded before the output is opened, so an unreadable script does not empty an
    // existing file at `path`.
    if (!path || !PlatformStartInputReplay(script)) return false;
    FILE* f = std::fopen(path, "wb");
    if (!f) {
        PlatformStopInputLog();
        return false;
    }
    // Setting the file while the mode stays replaying is what makes this a scripted recording:
    // Next starts copying events and Recording() becomes true.
    g_log.file = f;
    g_log.paced = true;
    g_log.scriptStart = PlatformManualClockValue();
    g_log.realStart = PlatformRealTime();
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit(FlushAtExit); });
    std::fwrite("MVIR", 1, 4, f);
    Put16(kPlatformInputLogVersion);
    Put16(kFlagDrivenClock);
    Put32(g_log.scriptStart);
    if (g_log.file) return true;
    PlatformStopInputLog();
    return false;
}

void PlatformEndInputReplay() {
    if (g_log.mode == kPlatformInputReplaying) EndReplay(false, 0);
}

PlatformInputLogMode PlatformInputLogState() { return g_log.mode; }

bool PlatformInputReplayFailed() { return g_log.failed; }

size_t PlatformInputReplayEventsLeft() {
    return g_log.mode == kPlatformInputReplaying ? g_log.eventsLeft : 0;
}

int64_t PlatformCalendarTime() {
    inputlog::StartFromEnvironmentOnce();
    // The driven clock counts milliseconds, so a value of 12345678 reads as 12345 seconds.
    if (g_log.mode != kPlatformInputLive || g_log.file) return PlatformManualClockValue() / 1000;
    return int64_t(std::time(nullptr));
}

namespace inputlog {

void StartFromEnvironmentOnce() {
    static std::once_flag once;
    // Nothing called from in here may come back to this function: a nested call_once on the same
    // flag would wait for itself.
    std::call_once(once, [] {
        const char* replay = std::getenv("MAROVANT_REPLAY_INPUT");
        const char* record = std::getenv("MAROVANT_RECORD_INPUT");
        // An empty variable counts as unset. Failing to load a replay ends the program, while a
        // plain recording that cannot be made is reported and the game goes on live.
        if (replay && *replay && record && *record) {
            if (!PlatformStartScriptedRecording(replay, record)) {
                std::fprintf(stderr, "input recording: cannot play %s into %s\n", replay, record);
                std::exit(3);
            }
        } else if (replay && *replay) {
            if (!PlatformStartInputReplay(replay)) {
                std::fprintf(stderr, "input replay: %s is not a readable recording\n", replay);
                std::exit(3);
            }
        } else if (record && *record) {
            if (!PlatformStartInputRecording(record))
                std::fprintf(stderr, "input recording: cannot write %s\n", record);
        }
    });
}

// True together with Replaying() during a scripted recording, so a caller that tests both has to
// mind the order.
bool Recording() { return g_log.mode == kPlatformInputRecording || g_log.file; }

bool Replaying() {
    return g_log.mode == kPlatformInputReplaying || g_log.mode == kPlatformInputReplayEnded;
}

bool ReplayingSessions() { return Replaying() && !g_log.file; }

void SetWindowMapping(SerialOf serialOf, WindowOf windowOf) {
    g_log.serialOf = serialOf;
    g_log.windowOf = windowOf;
}

void RecordMessage(const MSG* msg) {
    if (g_log.mode != kPlatformInputRecording) return;
    if (!msg) {
        // Moves the latched clock to real time, but not behind its present value. A clock driven
        // from outside is recorded as it stands.
        if (g_log.latchClock)
            PlatformUseManualClock(true, std::max<uint32_t>(PlatformRealTime(),
                                                            PlatformManualClockValue()));
        Put8(kEmpty);
        Put32(PlatformManualClockValue());
        return;
    }
    PutMessage(*msg);
}

bool ReplayMessage(MSG* msg, bool allowEmpty) {
    // Must come before the look at the next kind, or a fed replay with its events used up would
    // not see an empty-queue event that its supplier is about to give.
    TopUp();
    if (g_log.mode == kPlatformInputReplaying && g_log.cursor < g_log.bytes.size() &&
        g_log.bytes[g_log.cursor] == kEmpty && allowEmpty) {
        const uint8_t* e = Next(kEmpty);
        const uint32_t clock = Get32(e + 1);
        if (g_log.paced) {
            // The script's frame time may not run ahead of the real time since its start.
            const uint32_t due = clock - g_log.scriptStart;
            // Both sides are times since their own start, and the signed difference survives a
            // wrap of the clock. With a script at 50 ms and 30 ms of real time gone, 20 is left
            // and it sleeps on.
            while (int32_t(due - (PlatformRealTime() - g_log.realStart)) > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        PlatformUseManualClock(true, clock);
        return false;
    }
    // Where an empty queue is not allowed, an empty-queue event lands here and ends the replay as
    // out of step.
    const uint8_t* e = Next(kMessage);
    if (!e) {
        *msg = QuitMessage();
        // The quit becomes an ordinary message event, so replaying the new recording gives it with
        // the same exit code.
        if (ScriptEnded()) PutMessage(*msg);
        return true;
    }
    MSG m{};
    uint32_t serial = Get32(e + 1);
    m.hwnd = serial && g_log.windowOf ? g_log.windowOf(serial) : nullptr;
    m.message = Get32(e + 5);
    m.wParam = static_cast<WPARAM>(Get64(e + 9));
    m.lParam = static_cast<LPARAM>(Get64(e + 17));
    m.time = Get32(e + 25);
    m.pt.x = static_cast<int32_t>(Get32(e + 29));
    m.pt.y = static_cast<int32_t>(Get32(e + 33));
    *msg = m;
    return true;
}

void RecordState(HRESULT result, DWORD size, const void* data) {
    if (g_log.mode != kPlatformInputRecording) return;
    // A failed call, or one without a buffer, is stored with its result and no bytes.
    uint32_t n = result >= 0 && data ? std::min<uint32_t>(size, kMaxStateSize) : 0;
    Put8(kState);
    Put32(static_cast<uint32_t>(result));
    Put32(n);
    Put(data, n);
}

HRESULT ReplayState(DWORD size, void* data) {
    const uint8_t* e = Next(kState);
    if (!e) {
        if (ScriptEnded()) {
            Put8(kState);
            Put32(static_cast<uint32_t>(kEndedResult));
            Put32(0);
        }
        if (data) std::memset(data, 0, size);
        return kEndedResult;
    }
    HRESULT result = static_cast<HRESULT>(Get32(e + 1));
    uint32_t n = Get32(e + 5);
    if (data) {
        // The caller's size may differ from the recorded one: 16 recorded bytes in a buffer of 20
        // leave the last 4 zero, and 20 in a buffer of 16 are cut.
        std::memset(data, 0, size);
        std::memcpy(data, e + 9, std::min<uint32_t>(n, size));
    }
    return result;
}

void RecordData(HRESULT result, DWORD count, const Datum* records) {
    if (g_log.mode != kPlatformInputRecording) return;
    uint32_t n = result >= 0 && records ? std::min<uint32_t>(count, kMaxDataCount) : 0;
    Put8(kData);
    Put32(static_cast<uint32_t>(result));
    Put32(n);
    for (uint32_t i = 0; i < n; ++i) {
        Put32(records[i].offset);
        Put32(records[i].data);
        Put32(records[i].timeStamp);
        Put32(records[i].sequence);
    }
}

HRESULT ReplayData(Datum* records, DWORD capacity, DWORD* count) {
    const uint8_t* e = Next(kData);
    if (!e) {
        if (ScriptEnded()) {
            Put8(kData);
            Put32(static_cast<uint32_t>(kEndedResult));
            Put32(0);
        }
        if (count) *count = 0;
        return kEndedResult;
    }
    HRESULT result = static_cast<HRESULT>(Get32(e + 1));
    // Next has already passed the whole event, so records beyond the capacity are not given later:
    // of 5 recorded with room for 3, the last 2 are dropped. Without an array the count is still
    // reported.
    uint32_t n = std::min<uint32_t>(Get32(e + 5), capacity);
    for (uint32_t i = 0; i < n && records; ++i) {
        const uint8_t* r = e + 9 + size_t(i) * 16;
        records[i] = Datum{Get32(r), Get32(r + 4), Get32(r + 8), Get32(r + 12)};
    }
    if (count) *count = n;
    return result;
}

// `kind` has to be one whose event is the kind byte and 4 bytes, as kPoll and kAcquire are, or the
// stream could not be split again.
void RecordResult(uint8_t kind, HRESULT result) {
    if (g_log.mode != kPlatformInputRecording) return;
    Put8(kind);
    Put32(static_cast<uint32_t>(result));
}

HRESULT ReplayResult(uint8_t kind) {
    const uint8_t* e = Next(kind);
    if (e) return static_cast<HRESULT>(Get32(e + 1));
    if (ScriptEnded()) {
        Put8(kind);
        Put32(static_cast<uint32_t>(kEndedResult));
    }
    return kEndedResult;
}

void RecordCall(const uint8_t* bytes, uint32_t size) {
    // Tests Recording() rather than the mode, because session calls are also written during a
    // scripted recording and after its script has ended.
    if (!Recording()) return;
    if (size > kMaxCallSize) {
        std::fprintf(stderr, "input recording: a session call of %u bytes is too large\n", size);
        // An oversized call is kept as an empty event, so the calls after it keep their places in
        // the order.
        size = 0;
    }
    Put8(kCall);
    Put32(size);
    Put(bytes, size);
}

void ReplayOutOfStep(const char* what) {
    if (g_log.mode != kPlatformInputReplaying) return;
    // The caller has already taken its event through Next, so the cursor stands behind the event
    // that did not fit.
    std::fprintf(stderr, "input replay: out of step before byte %zu (%s)\n", g_log.cursor, what);
    g_log.failed = true;
    g_log.mode = kPlatformInputReplayEnded;
}

// The bytes stay in the replay buffer, under the same lifetime as Next's pointer. `*size` is left
// unset when null is returned.
const uint8_t* ReplayCall(uint32_t* size) {
    const uint8_t* e = Next(kCall);
    if (!e) return nullptr;
    *size = Get32(e + 1);
    return e + 5;
}

} // namespace inputlog

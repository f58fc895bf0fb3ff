/*
 * Turns the running game into a length-prefixed record in a numbered slot file, and back again. A
 * save collects the state, serialises it to a memory stream, writes that to a temporary file and
 * renames it over the slot. A load reads the record into a buffer, parses it, checks its ranges
 * and then rebuilds the level. WriteRecord fixes the field order; MV2ParseSaveRecord and the name
 * and header readers depend on it, so they must change together. gMV2Save is shared: its loading
 * flag holds saves back during a load, and its header and texts feed the statistics.
 */
#include "shell/savegame.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/file_interface.h"
#include "engine/core/stream.h"
#include "game/frontend/font.h"
#include "game/objects/camera.h"
#include "game/objects/objects.h"
#include "platform/crt/crt.h"
#include "shell/bytes.h"
#include "shell/errors.h"
#include "shell/frametimer.h"
#include "shell/gameinit.h"
#include "shell/gamestate.h"

// Slot -1 keeps MV2AutoSave from writing until a save or load has set a slot, because MV2SaveGame
// refuses negative slots.
MV2SaveState gMV2Save = {-1, {}, 0, 0, {-1, 0, 0, 0}, {}, 0.0f, 0, 1};

namespace {

constexpr int32_t kGameModeLoadedGame = 8;
constexpr int32_t kSequenceGameRunning = 9;
constexpr const char* kSaveTextFile = ".\\DATA\\vmulang.dat";

// Reads fields in stored order from a bounded buffer; once a field runs past the end every
// later read fails too.
struct Cursor {
    const uint8_t* data;
    size_t length;
    size_t at = 0;
    bool ok = true;

    bool Bytes(void* out, size_t n) {
        // at never passes length, so the subtraction cannot wrap. With length 20 and at 16 a
        // 4-byte field still fits; an 8-byte one clears ok and leaves at where it was.
        if (!ok || n > length - at) return ok = false;
        std::memcpy(out, data + at, n);
        at += n;
        return true;
    }
    bool Int(int32_t* out) {
        uint8_t b[4];
        if (!Bytes(b, 4)) return false;
        *out = int32_t(MV2ReadU32(b));
        return true;
    }
    bool Real(float* out) {
        uint8_t b[4];
        if (!Bytes(b, 4)) return false;
        uint32_t bits = MV2ReadU32(b);
        std::memcpy(out, &bits, 4);
        return true;
    }
};

bool WriteInt(TvStream* s, int32_t v) {
    return TvStreamWriteInt(s, &v, 4) != nullptr;
}
bool WriteReal(TvStream* s, float v) {
    return TvStreamWriteReal(s, &v, 4) != nullptr;
}

bool WriteRecord(TvStream* s, const MV2SaveRecord& r) {
    // The chain stops at the first failed write, so no field lands in the place of a missing one.
    // Note the stored order: counter2 follows counter0, and counter1 comes after hullFraction.
    bool ok = TvStreamWrite(s, r.name, kMV2SaveNameSize) && WriteInt(s, r.missionRow) &&
              WriteInt(s, r.counter0) && WriteInt(s, r.counter2) && WriteInt(s, r.equipmentLevel) &&
              WriteReal(s, r.hullFraction) && WriteInt(s, r.counter1) &&
              TvStreamWrite(s, r.levelSwitches, kMV2LevelSwitchStateSize) &&
              TvStreamWrite(s, r.missionState, kMV2MissionStateSize) && WriteInt(s, r.subType);
    const MV2PlayerLoadout& l = r.loadout;
    // Each count is stored ahead of its entries, as the parser needs it to know how many follow.
    // Three weapons and two tools add 3 * 12 + 2 * 8 = 52 bytes to the record.
    ok = ok && WriteInt(s, l.numWeapons);
    for (int32_t i = 0; ok && i < l.numWeapons; i++) {
        ok = WriteInt(s, l.weapons[i].slot) && WriteInt(s, l.weapons[i].ammunition) &&
             WriteInt(s, l.weapons[i].mount);
    }
    ok = ok && WriteInt(s, l.currentWeaponSlot) && WriteInt(s, l.numTools);
    for (int32_t i = 0; ok && i < l.numTools; i++) {
        ok = WriteInt(s, l.tools[i].kind) && WriteInt(s, l.tools[i].word);
    }
    ok = ok && WriteInt(s, l.currentTool);
    for (int32_t c : r.script41.counters)
        ok = ok && WriteInt(s, c);
    for (float v : r.script41.values)
        ok = ok && WriteReal(s, v);
    return ok;
}

// The whole record of a slot file (the caller frees it); null when the file is missing or its
// record is shorter than `minimum` or longer than any save.
uint8_t* ReadRecord(int32_t slot, uint32_t minimum, uint32_t* length) {
    char name[32];
    if (!MV2SaveFileName(slot, name, sizeof name)) return nullptr;
    TvStream* s = TvStreamOpen(TV_STREAM_FILENAME, TV_STREAM_READ, name);
    if (!s) return nullptr;
    int32_t stored = 0;
    uint8_t* data = nullptr;
    // The sign is tested before the casts, since a negative length would turn into a huge unsigned
    // one. The upper limit is checked before the allocation, so a damaged length cannot ask for
    // more than 64 KB.
    if (TvStreamReadInt(s, &stored, 4) && stored > 0 && uint32_t(stored) <= kMV2MaxSaveRecord &&
        uint32_t(stored) >= minimum) {
        data = static_cast<uint8_t*>(TvMalloc(uint32_t(stored)));
        // A file shorter than its length prefix claims is treated like a missing one.
        if (data && TvStreamRead(s, data, uint32_t(stored)) != uint32_t(stored)) {
            TvFree(data);
            data = nullptr;
        }
    }
    TvStreamClose(s, nullptr);
    *length = uint32_t(stored);
    return data;
}

} // namespace

// Slot 7 gives "MAROVANT.007". The null for a slot out of range also serves the callers as their
// range check.
const char* MV2SaveFileName(int32_t slot, char* out, size_t size) {
    if (slot < 0 || slot >= kMV2SaveSlots) return nullptr;
    std::snprintf(out, size, "MAROVANT.%03d", int(slot));
    return out;
}

int32_t MV2CollectSaveRecord(MV2SaveRecord* out) {
    // Tested before the record is cleared, so on 0 the caller's record is unchanged. On success
    // the name is left empty for the caller to fill in.
    if (!MV2GetPlayerObject()) return 0;
    *out = {};
    out->hullFraction = MV2GetPlayerHullFraction();
    MV2GetAwardCounter(0, 0, &out->counter0);
    MV2GetAwardCounter(0, 1, &out->counter1);
    MV2GetAwardCounter(0, 2, &out->counter2);
    out->equipmentLevel = MV2GetEquipmentLevel();
    out->missionRow = MV2GetCurrentMission();
    MV2GetLevelSwitchState(out->levelSwitches);
    std::memcpy(out->missionState, MV2GetMissionStateBlock(), kMV2MissionStateSize);
    out->subType = MV2GetCurrentSubType();
    MV2GetPlayerLoadout(&out->loadout);
    MV2GetScript41State(&out->script41);
    return 1;
}

int32_t MV2WriteSaveRecord(int32_t slot, const MV2SaveRecord* record) {
    char name[32], temporary[40];
    if (!MV2SaveFileName(slot, name, sizeof name)) return 0;
    const MV2PlayerLoadout& l = record->loadout;
    // WriteRecord loops up to these counts, so they are checked before any stream is opened. The
    // parser accepts the same range.
    if (l.numWeapons < 0 || l.numWeapons > kMV2MaxLoadoutEntries || l.numTools < 0 ||
        l.numTools > kMV2MaxLoadoutEntries)
        return 0;
    // The file starts with the record's length, which varies with the load-out, so the record is
    // built in memory first and measured when that stream closes.
    TvStream* memory = TvStreamOpen(TV_STREAM_MEMORY, TV_STREAM_WRITE, nullptr);
    if (!memory) return 0;
    bool ok = WriteRecord(memory, *record);
    TvMemory buffer = {nullptr, 0};
    // The close stands before ok so that it runs after a failed write too; it also hands over the
    // buffer, which is freed at the end.
    ok = TvStreamClose(memory, &buffer) && ok;

    // The new save goes to a file of its own first and replaces the old one only when whole.
    std::snprintf(temporary, sizeof temporary, "%s.tmp", name);
    TvStream* file = ok ? TvStreamOpen(TV_STREAM_FILENAME, TV_STREAM_WRITE, temporary) : nullptr;
    if (file) {
        int32_t length = int32_t(buffer.length);
        ok = TvStreamWriteInt(file, &length, 4) &&
             TvStreamWrite(file, buffer.start, uint32_t(buffer.length));
        // The file has to be closed before it is synced and renamed, and a failed close counts as
        // a failed save.
        ok = TvStreamClose(file, nullptr) && ok;
        std::string from = PlatformResolvePath(temporary);
        // On the disk before the rename, as the settings are: a power loss after it never
        // leaves an empty save under the slot's name.
        ok = ok && PlatformSyncFile(temporary);
        ok = ok && std::rename(from.c_str(), PlatformResolvePath(name).c_str()) == 0;
        // Whichever step failed, the half-made temporary file goes and the slot's own file has not
        // been replaced.
        if (!ok) std::remove(from.c_str());
    } else {
        ok = false;
    }
    TvFree(buffer.start);
    return ok ? 1 : 0;
}

// The results of most reads are ignored on purpose: the cursor remembers a failure, and the last
// line reports it. On 0 the record may be partly filled, so callers must not use it. Bytes after
// the last field are ignored.
int32_t MV2ParseSaveRecord(const uint8_t* data, size_t length, MV2SaveRecord* out) {
    *out = {};
    Cursor c{data, length};
    c.Bytes(out->name, kMV2SaveNameSize);
    out->name[kMV2SaveNameSize - 1] = 0;
    c.Int(&out->missionRow);
    c.Int(&out->counter0);
    c.Int(&out->counter2);
    c.Int(&out->equipmentLevel);
    c.Real(&out->hullFraction);
    c.Int(&out->counter1);
    c.Bytes(out->levelSwitches, kMV2LevelSwitchStateSize);
    c.Bytes(out->missionState, kMV2MissionStateSize);
    c.Int(&out->subType);
    MV2PlayerLoadout& l = out->loadout;
    // The count is checked at once rather than at the end, because it bounds the loop that writes
    // into the weapons array.
    if (!c.Int(&l.numWeapons) || l.numWeapons < 0 || l.numWeapons > kMV2MaxLoadoutEntries) return 0;
    for (int32_t i = 0; i < l.numWeapons; i++) {
        c.Int(&l.weapons[i].slot);
        c.Int(&l.weapons[i].ammunition);
        c.Int(&l.weapons[i].mount);
    }
    c.Int(&l.currentWeaponSlot);
    if (!c.Int(&l.numTools) || l.numTools < 0 || l.numTools > kMV2MaxLoadoutEntries) return 0;
    for (int32_t i = 0; i < l.numTools; i++) {
        c.Int(&l.tools[i].kind);
        c.Int(&l.tools[i].word);
    }
    c.Int(&l.currentTool);
    for (int32_t& v : out->script41.counters)
        c.Int(&v);
    for (float& v : out->script41.values)
        c.Real(&v);
    return c.ok ? 1 : 0;
}

int32_t MV2ReadSaveRecord(int32_t slot, MV2SaveRecord* out) {
    uint32_t length = 0;
    // Any length from 1 byte up is let through here; the parser decides whether the record is
    // complete.
    uint8_t* data = ReadRecord(slot, 1, &length);
    if (!data) return 0;
    int32_t result = MV2ParseSaveRecord(data, length, out);
    TvFree(data);
    return result;
}

// Trusts numWeapons and numTools to lie within the arrays, as the parser ensures; a record from
// elsewhere needs that check first.
int32_t MV2CheckSaveRecord(const MV2SaveRecord* r) {
    if (r->missionRow < 0 || r->missionRow >= kMV2MissionRows) return 0;
    // -1 would reset the load-out choices instead of selecting a type.
    if (r->subType < 0) return 0;
    const MV2PlayerLoadout& l = r->loadout;
    for (int32_t i = 0; i < l.numWeapons; i++) {
        if (l.weapons[i].slot < 0 || l.weapons[i].slot >= kMV2WeaponSlots) return 0;
        if (l.weapons[i].mount < 0 || l.weapons[i].mount >= kMV2SubMounts) return 0;
    }
    for (int32_t i = 0; i < l.numTools; i++) {
        if (l.tools[i].kind < 0 || l.tools[i].kind >= kMV2ToolKinds) return 0;
    }
    // -1 is accepted for the current weapon and tool, whereas the entries above must be 0 or more.
    if (l.currentWeaponSlot < -1 || l.currentWeaponSlot >= kMV2WeaponSlots) return 0;
    if (l.currentTool < -1 || l.currentTool >= kMV2ToolKinds) return 0;
    return 1;
}

int32_t MV2SaveGame(int32_t, int32_t slot, const char* name) {
    // While MV2LoadGame is rebuilding the level the state is half restored, so a request made then
    // writes nothing and still reports success.
    if (gMV2Save.loading) return 1;
    if (gMV2Save.savingForbidden || slot < 0 || slot >= kMV2SaveSlots) return 0;
    // The name goes with the slot even when there is nothing to save yet (a new profile before
    // its first level): the saves made later into the slot carry it.
    char named[kMV2SaveNameSize] = {};
    // The copy cuts the name to 15 characters. It also keeps source and destination apart, because
    // MV2AutoSave passes gMV2Save.currentName itself as the name.
    std::snprintf(named, sizeof named, "%s", name ? name : "");
    if (slot == gMV2Save.currentSlot) std::memcpy(gMV2Save.currentName, named, kMV2SaveNameSize);
    MV2SaveRecord record;
    if (!MV2CollectSaveRecord(&record)) return 0;
    std::memcpy(record.name, named, kMV2SaveNameSize);
    if (!MV2WriteSaveRecord(slot, &record)) {
        // The old save is kept; the player hears that this one was not written.
        MV2ShowMessage(kMV2NoteSlot, 1, 0, "Could not save the game");
        return 0;
    }
    // The slot becomes current after a successful write, so a failed save into another slot leaves
    // later autosaves going to the old one.
    gMV2Save.currentSlot = slot;
    std::memcpy(gMV2Save.currentName, record.name, kMV2SaveNameSize);
    gMV2Save.indicatorCountdown = kMV2SaveIndicatorSeconds;
    return 1;
}

void MV2AutoSave() {
    if (gMV2Save.loading) return;
    // Before any slot is current this passes -1 and nothing happens. The result is dropped, as
    // MV2SaveGame reports a failed write to the player itself.
    MV2SaveGame(0, gMV2Save.currentSlot, gMV2Save.currentName);
}

int32_t MV2LoadGame(int32_t slot) {
    // Every return below has to clear this flag again; if it stayed set, later saves would report
    // success without writing anything.
    gMV2Save.loading = 1;
    MV2SaveRecord r;
    // The record is read and checked before the game is touched, so a bad file leaves the running
    // game as it was. The failures further down come after the mode and mission have changed.
    if (!MV2ReadSaveRecord(slot, &r) || !MV2CheckSaveRecord(&r)) {
        gMV2Save.loading = 0;
        return 0;
    }
    std::memcpy(gMV2Save.currentName, r.name, kMV2SaveNameSize);
    MV2ForgetTypeHistory();
    // Mode 8, requested then current; a pending sequence change completes first.
    gMV2GameState.requested = kGameModeLoadedGame;
    MV2SetGameMode();
    gMV2GameState.current = kGameModeLoadedGame;
    // As a start from the menus: the request is cleared, so that play follows unless the
    // mission's start asks for a mode of its own (the console, an opening). Mode 8 runs no
    // mission timers, and a mission whose start waits on one would never get out of it.
    gMV2GameState.requested = 0;
    MV2ShowTitleScreen();
    gMV2GameState.sequence = kSequenceGameRunning;
    gMV2GameStateCompanion.requestedSequence = kSequenceGameRunning;
    // The mission, switches and mission state go in before the level starts. The counters, craft
    // and load-out wait until the started level is known to have a player object.
    MV2MissionSelect(r.missionRow);
    MV2SetLevelSwitchState(r.levelSwitches);
    std::memcpy(MV2GetMissionStateBlock(), r.missionState, kMV2MissionStateSize);
    if (!MV2StartOnePlayerLevel()) {
        gMV2Save.loading = 0;
        return 0;
    }
    if (!MV2GetPlayerObject()) { // a level without the player's craft has nothing to restore
        gMV2Save.loading = 0;
        return 0;
    }
    MV2SetAwardCounter(0, 0, r.counter0);
    MV2SetAwardCounter(0, 2, r.counter2);
    MV2SetAwardCounter(0, 1, r.counter1);
    MV2SelectSub(r.subType);
    MV2SetEquipmentLevel(r.equipmentLevel);
    MV2SetPlayerLoadout(&r.loadout);
    MV2SetCameraMode(1);
    MV2SetScript41State(&r.script41);
    MV2MissionStart(r.missionRow, 0);
    // Set once the whole load has succeeded, so that autosaves go to this slot from now on.
    gMV2Save.currentSlot = slot;
    gMV2Save.loading = 0;
    return 1;
}

void MV2RemoveUnfinishedSaves() {
    // One look through the folder: names are matched in any letter case, as they are opened.
    std::error_code error;
    // Matches are gathered first and removed afterwards, because it is unspecified whether a
    // running directory iterator notices files deleted under it.
    std::vector<std::filesystem::path> unfinished;
    for (const auto& entry : std::filesystem::directory_iterator(PlatformResolvePath("."), error)) {
        std::string name = entry.path().filename().string();
        // The cast matters: toupper is undefined for negative values, which a plain char can hold
        // for letters outside ASCII.
        for (char& c : name) c = char(std::toupper(uint8_t(c)));
        // "MAROVANT.NNN.TMP", the temporary name of a slot file.
        if (name.size() == 16 && name.compare(0, 9, "MAROVANT.") == 0 &&
            name.compare(12, 4, ".TMP") == 0 && std::isdigit(uint8_t(name[9])) &&
            std::isdigit(uint8_t(name[10])) && std::isdigit(uint8_t(name[11])))
            unfinished.push_back(entry.path());
    }
    for (const std::filesystem::path& path : unfinished)
        std::filesystem::remove(path, error);
}

int32_t MV2SaveSlotExists(int32_t slot) {
    char name[32];
    if (!MV2SaveFileName(slot, name, sizeof name)) return 0;
    std::error_code error;
    // symlink_status does not follow links, so a link whose target is gone still counts as an
    // occupied slot.
    return std::filesystem::exists(std::filesystem::symlink_status(PlatformResolvePath(name), error)) ? 1 : 0;
}

// The name is the record's first field, so it can be shown without parsing the rest. out must hold
// kMV2SaveNameSize bytes and is left alone on failure.
int32_t MV2ReadSaveName(int32_t slot, char* out) {
    uint32_t length = 0;
    uint8_t* data = ReadRecord(slot, kMV2SaveNameSize, &length);
    if (!data) return 0;
    std::memcpy(out, data, kMV2SaveNameSize);
    out[kMV2SaveNameSize - 1] = 0;
    TvFree(data);
    return 1;
}

int32_t MV2ReadSaveHeader(int32_t slot) {
    uint32_t length = 0;
    // The three integers follow the 16-byte name at offsets 16, 20 and 24, so the record must have
    // at least 28 bytes.
    uint8_t* data = ReadRecord(slot, kMV2SaveNameSize + 12, &length);
    if (!data) {
        // No statistics are shown for a save that cannot be read.
        gMV2Save.header = {slot, -1, 0, 0};
        return 0;
    }
    const uint8_t* p = data + kMV2SaveNameSize;
    gMV2Save.header = {slot, int32_t(MV2ReadU32(p)), int32_t(MV2ReadU32(p + 4)),
                       int32_t(MV2ReadU32(p + 8))};
    TvFree(data);
    return 1;
}

const char* MV2RankTitle(int32_t score, int32_t set) {
    // Runs from high to low because the first threshold reached wins. A score of 60 stops at 50, i
    // = 2, and gives texts[10] for the first set or texts[16] for the second.
    static const int32_t kThresholds[6] = {100, 80, 50, 20, 2, 0};
    for (int32_t i = 0; i < 6; i++) {
        if (score >= kThresholds[i]) return gMV2Save.texts[(set ? 12 : 18) - i];
    }
    return nullptr;
}

void MV2DrawSaveStats(int32_t x, int32_t y) {
    const MV2SaveHeader& h = gMV2Save.header;
    // A failed MV2ReadSaveHeader leaves row -1, which ends here with nothing drawn.
    if (h.missionRow < 0 || h.missionRow >= kMV2MissionRows) return;
    const auto& t = gMV2Save.texts;
    const char* title = MV2RankTitle(MV2GetMissionRankValue(h.missionRow), 1);
    char line[3][160];
    std::snprintf(line[0], sizeof line[0], "%s: %s", t[2], title ? title : "");
    std::snprintf(line[1], sizeof line[1], "%s: %d    %s: %d", t[3], int(h.counter0), t[4],
                  int(h.counter2));
    std::snprintf(line[2], sizeof line[2], "%s: %d%% %s", t[5],
                  int(MV2GetMissionCompletion(h.missionRow)), t[6]);
    for (int32_t i = 0; i < 3; i++)
        MV2FontDrawTextAnchored(line[i], x, y + 20 * i, kMV2SaveStatsColour, 1, 0);
}

int32_t MV2LoadSaveScreenText() {
    TvFileInterface* f = TV_ENGINE ? TvEngineGetFileInterface() : nullptr;
    void* file = f ? f->open(kSaveTextFile, "rb") : nullptr;
    if (!file) {
        MV2ErrorBox("vmulang.dat could not be opened or does not exist");
        return 0;
    }
    long length = f->length(file);
    // Checked before the old texts are cleared, so a refused file leaves them in place. Exactly
    // 608 bytes still fits.
    if (length < 0 || size_t(length) > kMV2SaveTextSize) {
        f->close(file);
        MV2ErrorBox("vmulang.dat bigger than string array");
        return 0;
    }
    // A file shorter than the array leaves the remaining fields as empty strings.
    std::memset(gMV2Save.texts, 0, sizeof gMV2Save.texts);
    size_t read = length > 0 ? f->read(gMV2Save.texts, 1, size_t(length), file) : 0;
    f->close(file);
    // The fields are fixed 32-byte blocks, and one that fills its block would otherwise run on
    // into the next when printed.
    for (auto& field : gMV2Save.texts)
        field[kMV2SaveTextFieldSize - 1] = 0;
    return read == size_t(length) ? 1 : 0;
}

void MV2UpdateSaveClock() {
    // One reading drives both timers. At 16 ms a frame the 3-second indicator loses 0.016 each
    // time and reaches zero after 188 frames; std::max stops it from going negative.
    const uint32_t ms = MV2GetFrameMilliseconds();
    gMV2Save.clockMs += ms;
    if (gMV2Save.clockFlag && gMV2Save.clockMs > 5000) gMV2Save.clockFlag = 0;
    // The save indicator runs down with the frames.
    if (gMV2Save.indicatorCountdown > 0.0f)
        gMV2Save.indicatorCountdown = std::max(0.0f, gMV2Save.indicatorCountdown - float(ms) * 0.001f);
}

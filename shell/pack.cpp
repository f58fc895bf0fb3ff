#include "shell/pack.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/core/camera.h"
#include "engine/core/engine.h"
#include "engine/core/file_interface.h"
#include "engine/core/raster.h"
#include "shell/bytes.h"
#include "shell/gamemain.h"
#include "platform/crt/crt.h"

MV2Packs gMV2Packs = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1, 0, {}, nullptr};

namespace {

// Mounted packs, newest first; the head is its own sentinel.
MV2PackFile g_head = {&g_head, &g_head, {}, nullptr, 0, 0, nullptr,
                      0,       nullptr, 0,  nullptr, 0, 0, 0};
TvFileInterface g_saved;
bool g_installed = false;
int32_t g_count = 0;
uint64_t g_mounts = 0; // mounts and unmounts so far
// Handles handed out and not yet closed. A handle is ours only when it is in this list, so a
// foreign handle is never read to decide. Few are open at once, so a plain list is quickest.
std::vector<const void*> g_liveHandles;

// The functions that reach the disk: the saved slots while the layer is installed.
const TvFileInterface& Base() {
    return g_installed ? g_saved : TV_ENGINE->fileFuncs;
}

MV2PackHandle* Own(void* handle) {
    if (!handle ||
        std::find(g_liveHandles.begin(), g_liveHandles.end(), handle) == g_liveHandles.end())
        return nullptr;
    return static_cast<MV2PackHandle*>(handle);
}

void Forget(const void* handle) {
    auto it = std::find(g_liveHandles.begin(), g_liveHandles.end(), handle);
    *it = g_liveHandles.back();
    g_liveHandles.pop_back();
}

// Names compare with ASCII letters folded to lower case and either separator as "\".
unsigned char Fold(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c - 'A' + 'a');
    if (c == '/') return '\\';
    return c;
}

// The folded form of `name` into `key` (kMV2PackNameSize bytes); false when it does not fit.
bool MakeKey(const char* name, char* key) {
    for (size_t i = 0; i < kMV2PackNameSize; i++) {
        key[i] = char(Fold(static_cast<unsigned char>(name[i])));
        if (!key[i]) return true;
    }
    return false;
}

bool HasPrefix(const char* name, const char* prefix) {
    for (; *prefix; name++, prefix++) {
        if (Fold(static_cast<unsigned char>(*name)) != Fold(static_cast<unsigned char>(*prefix)))
            return false;
    }
    return true;
}

MV2PackFile* FindPackFor(const char* name) {
    for (MV2PackFile* p = g_head.next; p != &g_head; p = p->next) {
        if (HasPrefix(name, p->prefix)) return p;
    }
    return nullptr;
}

// A short move forward is read through rather than sought: a seek of a buffered file costs
// a system call even within its buffer, while reading through takes the bytes from the buffer.
constexpr long kReadThroughBytes = 4096;
uint8_t g_discard[kReadThroughBytes];

// Moves the pack's own handle to `wanted` (clamped to the file) unless it is there already.
bool PositionPack(MV2PackFile* pack, long wanted) {
    wanted = std::clamp(wanted, 0L, pack->length);
    if (wanted == pack->position) return true;
    if (pack->position >= 0 && wanted > pack->position &&
        wanted - pack->position <= kReadThroughBytes) {
        const size_t skip = size_t(wanted - pack->position);
        if (Base().read(g_discard, 1, skip, pack->file) == skip) {
            pack->position = wanted;
            return true;
        }
        pack->position = -1; // short: where the handle is, is not known; seek
    }
    if (Base().seek(pack->file, wanted, 0) != 0) {
        pack->position = -1; // unknown: the next transfer seeks again
        return false;
    }
    pack->position = wanted;
    return true;
}

// Reads are served from a window of the pack file held in memory: entries are read in small
// pieces near one another (a model's chunks back and forth, textures one after another), and
// each transfer or move of the buffered file handle costs a system call. The window starts on
// a block boundary at or before the first byte wanted, so that a read a little way back of the
// last is still inside it. Transfers of more than half a window go straight to the file.
constexpr size_t kWindowBytes = 64 * 1024;
constexpr long kWindowAlign = 4096;

bool InWindow(const MV2PackFile* pack, long offset, size_t bytes) {
    return offset >= pack->windowStart &&
           size_t(offset - pack->windowStart) <= pack->windowBytes &&
           bytes <= pack->windowBytes - size_t(offset - pack->windowStart);
}

// Reads up to `bytes` of the pack file from `offset` straight into `out`; the count read.
size_t ReadFileAt(MV2PackFile* pack, long offset, void* out, size_t bytes) {
    if (!PositionPack(pack, offset)) return 0;
    const size_t got = Base().read(out, 1, bytes, pack->file);
    pack->position += long(got);
    return got;
}

// Copies up to `bytes` of the pack from `offset` (within the file) into `out`; the count
// copied, short at the file's end or when a transfer fails.
size_t ReadPackAt(MV2PackFile* pack, long offset, void* out, size_t bytes) {
    if (bytes == 0) return 0;
    if (InWindow(pack, offset, bytes)) {
        std::memcpy(out, pack->window + (offset - pack->windowStart), bytes);
        return bytes;
    }
    if (!pack->window || bytes > kWindowBytes / 2) return ReadFileAt(pack, offset, out, bytes);
    const long start = offset - offset % kWindowAlign;
    pack->windowBytes = 0; // nothing is kept of a window that fails to fill
    const size_t want = size_t(std::min<long>(long(kWindowBytes), pack->length - start));
    const size_t got = ReadFileAt(pack, start, pack->window, want);
    pack->windowStart = start;
    pack->windowBytes = got;
    const size_t skip = size_t(offset - start);
    if (got <= skip) return 0;
    const size_t n = std::min(bytes, got - skip);
    std::memcpy(out, pack->window + skip, n);
    return n;
}

void* PackOpen(const char* name, const char* mode) {
    MV2PackFile* pack = name ? FindPackFor(name) : nullptr;
    if (!pack || (mode && mode[0] != 'r')) return g_saved.open(name, mode);
    const MV2PackEntry* entry = MV2PackFindEntry(pack, name + std::strlen(pack->prefix));
    if (!entry) return nullptr; // the disk is not searched under a pack's prefix
    void* block = pack->handleFreeList ? TvFreeListAlloc(pack->handleFreeList)
                                       : TvMalloc(sizeof(MV2PackHandle));
    if (!block) return nullptr;
    auto* handle = static_cast<MV2PackHandle*>(block);
    *handle = {kMV2PackTag, pack, entry, 0, 0};
    pack->openHandles++;
    g_liveHandles.push_back(handle);
    return handle;
}

int32_t PackClose(void* handle) {
    MV2PackHandle* h = Own(handle);
    if (!h) return g_saved.close(handle);
    Forget(h);
    MV2PackFile* pack = h->pack;
    pack->openHandles--;
    h->tag = 0;
    if (pack->handleFreeList) {
        TvFreeListFree(pack->handleFreeList, h);
    } else {
        TvFree(h);
    }
    return 0;
}

// Counts whole elements like the standard read does for disk files.
size_t PackRead(void* buffer, size_t size, size_t count, void* handle) {
    MV2PackHandle* h = Own(handle);
    if (!h) return g_saved.read(buffer, size, count, handle);
    if (h->atEnd || size == 0 || count == 0 || !buffer) return 0;
    size_t left = h->entry->size - h->position;
    size_t bytes = count > left / size ? left : size * count;
    MV2PackFile* pack = h->pack;
    if (bytes > 0) {
        bytes = ReadPackAt(pack, long(h->entry->offset) + long(h->position), buffer, bytes);
        h->position += uint32_t(bytes);
    }
    if (h->position >= h->entry->size) h->atEnd = 1;
    return bytes / size;
}

// One line, at most up to the entry's end; a closing CR LF becomes LF.
char* PackReadLine(char* buffer, int32_t capacity, void* handle) {
    MV2PackHandle* h = Own(handle);
    if (!h) return g_saved.readLine(buffer, capacity, handle);
    if (h->atEnd || !buffer || capacity <= 0) return nullptr;
    size_t left = h->entry->size - h->position;
    if (left == 0) {
        h->atEnd = 1;
        return nullptr;
    }
    size_t limit = std::min(size_t(capacity) - 1, left);
    MV2PackFile* pack = h->pack;
    // Taken in pieces up to the first line end; bytes past it are read but not counted.
    constexpr size_t kPiece = 256;
    const long from = long(h->entry->offset) + long(h->position);
    size_t n = 0;
    while (n < limit) {
        const size_t piece = std::min(limit - n, kPiece);
        const size_t got = ReadPackAt(pack, from + long(n), buffer + n, piece);
        if (const void* end = std::memchr(buffer + n, '\n', got)) {
            n = size_t(static_cast<const char*>(end) - buffer) + 1;
            break;
        }
        n += got;
        if (got < piece) break;
    }
    h->position += uint32_t(n);
    buffer[n] = 0;
    if (n == 0 && limit > 0) {
        h->atEnd = 1;
        return nullptr;
    }
    if (h->position >= h->entry->size) h->atEnd = 1;
    if (n >= 2 && buffer[n - 2] == '\r' && buffer[n - 1] == '\n') {
        buffer[n - 2] = '\n';
        buffer[n - 1] = 0;
    }
    return buffer;
}

int32_t PackAtEnd(void* handle) {
    MV2PackHandle* h = Own(handle);
    if (!h) return g_saved.atEnd(handle);
    return h->atEnd ? -1 : 0;
}

// The position is kept within the entry; moving before its end clears the end flag.
int32_t PackSeek(void* handle, long offset, int32_t origin) {
    MV2PackHandle* h = Own(handle);
    if (!h) return g_saved.seek(handle, offset, origin);
    long long size = h->entry->size;
    long long pos;
    switch (origin) {
    case 0: pos = offset; break;
    case 1: pos = (long long)h->position + offset; break;
    case 2: pos = size + offset; break;
    default: return 1;
    }
    pos = std::clamp(pos, 0LL, size);
    h->position = uint32_t(pos);
    if (pos < size) h->atEnd = 0;
    // With a window the pack's handle is moved by the next read, and only if the window does
    // not hold the place; without one it is moved now unless it is there already. A seek of a
    // buffered file costs a system call, and chunk readers skip often.
    if (h->pack->window) return 0;
    return PositionPack(h->pack, long(h->entry->offset) + long(pos)) ? 0 : -1;
}

long PackLength(void* handle) {
    MV2PackHandle* h = Own(handle);
    if (!h) return g_saved.length(handle);
    return long(h->entry->size);
}

void Install() {
    TvFileInterface& f = TV_ENGINE->fileFuncs;
    g_saved = f;
    f.open = PackOpen;
    f.close = PackClose;
    f.read = PackRead;
    f.readLine = PackReadLine;
    f.atEnd = PackAtEnd;
    f.seek = PackSeek;
    f.length = PackLength;
    g_installed = true;
    g_head.next = g_head.prev = &g_head;
}

void FreePack(MV2PackFile* pack) {
    TvFree(pack->directory);
    TvFree(pack->window);
    if (pack->file) Base().close(pack->file);
    if (pack->handleFreeList) TvFreeListDestroy(pack->handleFreeList);
    TvFree(pack);
}

bool MakePrefix(MV2PackFile* pack, const char* path, const char* prefix) {
    size_t n;
    if (prefix) {
        n = std::strlen(prefix);
    } else {
        prefix = path;
        const char* dot = std::strrchr(path, '.');
        n = dot ? size_t(dot - path) : std::strlen(path);
    }
    bool slash = n > 0 && prefix[n - 1] == '\\';
    if (n + (slash ? 0 : 1) > kMV2PackPrefixMax) return false;
    std::memcpy(pack->prefix, prefix, n);
    if (!slash) pack->prefix[n++] = '\\';
    pack->prefix[n] = 0;
    return true;
}

constexpr uint64_t kStampSeed = 0xCBF29CE484222325ull;

uint64_t Mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h * 0x100000001B3ull;
}

// FNV-1a over the bytes, eight at a time.
uint64_t HashBytes(const void* bytes, size_t n) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    uint64_t h = kStampSeed;
    for (; n >= 8; n -= 8, p += 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        h = (h ^ word) * 0x100000001B3ull;
    }
    for (; n > 0; --n, ++p)
        h = (h ^ *p) * 0x100000001B3ull;
    return h;
}

// Reads and checks the header and the whole directory against the file's length.
bool ReadDirectory(MV2PackFile* pack) {
    const TvFileInterface& base = Base();
    pack->length = base.length(pack->file);
    if (pack->length < long(kMV2PackHeaderSize)) return false;
    uint8_t header[kMV2PackHeaderSize];
    if (base.seek(pack->file, 0, 0) != 0) return false;
    if (base.read(header, 1, sizeof header, pack->file) != sizeof header) return false;
    if (MV2ReadU32(header) != kMV2PackTag) return false;
    uint64_t dirOffset = MV2ReadU32(header + 4);
    int32_t dirSize = int32_t(MV2ReadU32(header + 8));
    if (dirSize < 0) return false;
    uint64_t count = uint64_t(dirSize) / kMV2PackEntrySize;
    if (dirOffset + count * kMV2PackEntrySize > uint64_t(pack->length)) return false;
    pack->numEntries = int32_t(count);
    pack->contents = Mix(Mix(kStampSeed, uint64_t(pack->length)),
                         HashBytes(pack->prefix, std::strlen(pack->prefix)));
    if (count == 0) return true;
    pack->directory = static_cast<MV2PackEntry*>(TvMalloc(count * sizeof(MV2PackEntry)));
    if (!pack->directory) return false;
    if (base.seek(pack->file, long(dirOffset), 0) != 0) return false;
    for (uint64_t i = 0; i < count; i++) {
        uint8_t raw[kMV2PackEntrySize];
        if (base.read(raw, 1, sizeof raw, pack->file) != sizeof raw) return false;
        pack->contents = Mix(pack->contents, HashBytes(raw, sizeof raw));
        MV2PackEntry& e = pack->directory[i];
        if (!std::memchr(raw, 0, kMV2PackNameSize)) return false;
        std::memcpy(e.name, raw, kMV2PackNameSize);
        e.offset = MV2ReadU32(raw + 56);
        e.size = MV2ReadU32(raw + 60);
        if (uint64_t(e.offset) + e.size > uint64_t(pack->length)) return false;
        std::replace(e.name, e.name + kMV2PackNameSize, '/', '\\');
        MakeKey(e.name, e.key);
    }
    pack->position = long(dirOffset + count * kMV2PackEntrySize);
    // Stable, so entries that compare equal keep their stored order.
    std::stable_sort(
        pack->directory, pack->directory + count,
        [](const MV2PackEntry& a, const MV2PackEntry& b) { return std::strcmp(a.key, b.key) < 0; });
    return true;
}

} // namespace

const MV2PackEntry* MV2PackFindEntry(const MV2PackFile* pack, const char* name) {
    char key[kMV2PackNameSize];
    if (!pack || !name || !MakeKey(name, key)) return nullptr;
    int32_t lo = 0, hi = pack->numEntries - 1;
    while (lo <= hi) {
        int32_t mid = lo + (hi - lo) / 2;
        int c = std::strcmp(key, pack->directory[mid].key);
        if (c == 0) return &pack->directory[mid];
        if (c < 0) {
            hi = mid - 1;
        } else {
            lo = mid + 1;
        }
    }
    return nullptr;
}

MV2PackFile* MV2MountPackFile(const char* path, const char* prefix) {
    if (!TV_ENGINE || !path) return nullptr;
    auto* pack = static_cast<MV2PackFile*>(TvCalloc(1, sizeof(MV2PackFile)));
    if (!pack) return nullptr;
    if (!MakePrefix(pack, path, prefix)) {
        FreePack(pack);
        return nullptr;
    }
    pack->handleFreeList = TvFreeListCreate(sizeof(MV2PackHandle), 10);
    void* file = TV_ENGINE->fileFuncs.open(path, "rb");
    if (file && Own(file)) {
        // The path lies inside another pack; the layer reads its packs from the disk only.
        TV_ENGINE->fileFuncs.close(file);
        file = nullptr;
    }
    pack->file = file;
    pack->window = static_cast<uint8_t*>(TvMalloc(kWindowBytes)); // null: reads go to the file
    if (!file || !ReadDirectory(pack)) {
        FreePack(pack);
        return nullptr;
    }
    if (g_count == 0) Install();
    pack->next = g_head.next;
    pack->prev = &g_head;
    g_head.next->prev = pack;
    g_head.next = pack;
    g_count++;
    g_mounts++;
    return pack;
}

int32_t MV2UnmountPackFile(MV2PackFile* pack) {
    if (!pack || pack->openHandles > 0) return 0;
    if (pack->next) {
        pack->prev->next = pack->next;
        pack->next->prev = pack->prev;
        pack->next = pack->prev = nullptr;
        g_count--;
        g_mounts++;
    }
    if (g_count == 0 && g_installed) {
        TV_ENGINE->fileFuncs = g_saved;
        g_installed = false;
    }
    FreePack(pack);
    return 1;
}

int32_t MV2CountMountedPacks() {
    return g_count;
}

uint64_t MV2PackMountCount() {
    return g_mounts;
}

uint64_t MV2PackServingPrefix(const char* prefix) {
    // A pack whose prefix is longer than `prefix` serves only names with a further folder in
    // them (every prefix ends in "\"): the first pack that serves `prefix` serves the rest.
    const MV2PackFile* pack = prefix && *prefix ? FindPackFor(prefix) : nullptr;
    return pack ? pack->contents | 1 : 0;
}

namespace {
void AppendNumber(std::string& text, long value) {
    char digits[24];
    text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}
} // namespace

std::string MV2FileIdentity(const char* name) {
    if (!name) return {};
    if (const MV2PackFile* pack = FindPackFor(name)) {
        const MV2PackEntry* entry = MV2PackFindEntry(pack, name + std::strlen(pack->prefix));
        if (!entry) return {}; // the disk is not searched under a pack's prefix
        // "pack <prefix> <length>: <offset> <size>", put together without formatting: a kept
        // texture asks for the identities of its files at every level load.
        std::string text = "pack ";
        text += pack->prefix;
        text += ' ';
        AppendNumber(text, pack->length);
        text += ": ";
        AppendNumber(text, entry->offset);
        text += ' ';
        AppendNumber(text, entry->size);
        return text;
    }
    const std::string path = PlatformResolvePath(name);
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) return {};
    const auto changed = std::filesystem::last_write_time(path, error);
    if (error) return {};
    return "file " + path + ": " + std::to_string(size) + " " +
           std::to_string(changed.time_since_epoch().count());
}

namespace {

// Unmounts the pack a pointer holds; the pointer keeps a pack that refuses.
void Unmount(MV2PackFile*& pack) {
    if (pack && MV2UnmountPackFile(pack)) pack = nullptr;
}

void MountLevel() {
    if (gMV2Packs.level || !gMV2Packs.levelName[0]) return;
    char path[sizeof gMV2Packs.levelName + 8];
    std::snprintf(path, sizeof path, ".\\%s.pak", gMV2Packs.levelName);
    gMV2Packs.level = MV2MountPackFile(path);
}

} // namespace

void MV2MountLevelPack(const char* levelName) {
    Unmount(gMV2Packs.level);
    if (gMV2Packs.level) return; // the old one is still in use
    std::snprintf(gMV2Packs.levelName, sizeof gMV2Packs.levelName, "%s",
                  levelName ? levelName : "");
    MountLevel();
}

namespace {
void UnmountGamePacks() {
    Unmount(gMV2Packs.clump);
    Unmount(gMV2Packs.texture);
    Unmount(gMV2Packs.sound);
    Unmount(gMV2Packs.data);
    Unmount(gMV2Packs.level);
}
} // namespace

namespace {
const TvV2d kGameWindow = {0.55f, 0.55f};
} // namespace

void MV2ClosePacks() {
    if (gMV2MainCamera) MV2SetWholeScreenView(gMV2MainCamera);
    // The picture is read while the texture pack is still there.
    if (!gMV2Packs.switchPicture) gMV2Packs.switchPicture = MV2LoadScreenPicture("gdswitch");
    UnmountGamePacks();
    gMV2Packs.packsClosed = 1;
}

void MV2OpenPacks(int32_t missionRow) {
    if (missionRow >= 40) return;
    int32_t disc = missionRow < 27 ? 1 : 2;
    if (disc == gMV2Packs.discInUse) return;
    MV2ClosePacks();
    // The prompt of the switch is not shown: there is no second disc to put in, and the
    // prompt has no button to dismiss it.
    if (gMV2MainCamera) TvCameraSetViewWindow(gMV2MainCamera, &kGameWindow);
    if (gMV2Packs.switchPicture) TvRasterDestroy(gMV2Packs.switchPicture);
    gMV2Packs.switchPicture = nullptr;
    if (!gMV2Packs.clump) gMV2Packs.clump = MV2MountPackFile(".\\clump.pak");
    if (!gMV2Packs.texture) gMV2Packs.texture = MV2MountPackFile(".\\texture.pak");
    if (!gMV2Packs.sound) gMV2Packs.sound = MV2MountPackFile(".\\sound.pak");
    if (!gMV2Packs.data) gMV2Packs.data = MV2MountPackFile(".\\data.pak");
    MountLevel();
    gMV2Packs.packsClosed = 0;
    gMV2Packs.discInUse = disc;
}

void MV2UnmountAllPacks() {
    UnmountGamePacks();
    Unmount(gMV2Packs.unused);
    gMV2Packs.packsClosed = 0;
    gMV2Packs.levelName[0] = 0;
}

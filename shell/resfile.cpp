/*
 * Loads the menu resource file into memory, checks its tables against the chunk sizes, and answers
 * lookups for texts, menu textures, object types and level records. Loading releases whatever was
 * held, copies the six chunks out of a temporary buffer, validates them, then loads textures and
 * sizes the menu instance buffers. The results live in one global that the functions here share.
 * The lookups walk the chunks with few bounds checks of their own, so they depend on the checks
 * made at load time. A language must be created after the file is loaded before text lookups find
 * anything, and pointers they return lead into the chunks, so they end with the file.
 */
#include "shell/resfile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/file_interface.h"
#include "engine/core/memory.h"
#include "engine/core/texture.h"
#include "game/frontend/menus.h"
#include "game/objects/levels.h"
#include "shell/bytes.h"
#include "shell/errors.h"

MV2MenuResource gMV2MenuResource;
MV2ResourceTextureCalls gMV2ResourceTextureCalls = {TvTextureRead, TvTextureDestroy,
                                                    TvTextureGetMipmapping, TvTextureSetMipmapping};
// The two captureless lambdas convert to plain function pointers and turn the menu module's own
// pointer type into void*, so this code needs no knowledge of the instance type.
MV2ResourceMenuCalls gMV2ResourceMenuCalls = {
    [] { return static_cast<void*>(MV2MenuGetCurrentInstance()); },
    [] { return static_cast<void*>(MV2MenuGetClosingInstance()); }, MV2MenuSendMessageRaw,
    MV2MenuReset};

int32_t MV2LanguageFolderIndex = 0;
// Entry 0 is null because index 0 selects the plain data folder; the file name builder tests the
// index before it reads this table.
const char* const MV2LanguageFolders[7] = {nullptr,   "GERMAN",   "SPANISH", "FRENCH",
                                           "ITALIAN", "AMERICAN", "JAPANESE"};

namespace {

MV2MenuResource& R() {
    return gMV2MenuResource;
}

// Chunk types in the order the loader looks them up and copies them.
constexpr uint32_t kLoadOrder[kMV2ResourceChunks] = {1, 0, 2, 3, 4, 5};

uint32_t ChunkSize(uint32_t type) {
    return R().dir[type].size;
}

// Tests offset first, so that size - offset cannot wrap below zero, and avoids the sum offset +
// bytes, which could overflow. With size 120 and offset 100, 20 bytes fit and 21 do not; zero
// bytes at offset 120 also fit.
bool Fits(uint64_t offset, uint64_t bytes, uint64_t size) {
    return offset <= size && bytes <= size - offset;
}

// The walk over a text's units: calls `unit` for each counted unit until `counted` of them
// have been seen. False when the walk would leave the chunk.
template <typename F>
bool WalkUnits(const uint8_t* chunk, uint64_t size, uint64_t record, F&& unit,
               uint64_t* end = nullptr) {
    // The low 16 bits of the record's first word hold the number of counted units. Gaps count like
    // characters; parameter, end and none units do not, so the walk can cover more units than the
    // count says.
    if (!Fits(record, kMV2TextRecordHeadSize, size)) return false;
    uint32_t counted = MV2ReadU32(chunk + record) & 0xFFFF;
    uint64_t at = record + kMV2TextRecordHeadSize;
    while (counted > 0) {
        if (!Fits(at, 2, size)) return false;
        uint16_t u = MV2ReadU16(chunk + at);
        at += 2;
        if (u == kMV2UnitParam) {
            // Skipping without a bounds check is enough here: the count has not dropped, so the
            // loop runs again and its own check sees the moved offset. With a count of 2 and units
            // 65, 0xFFFD, 7, 66, the walk ends 8 bytes after the record's head.
            at += 2; // its parameter
        } else if (u != kMV2UnitEnd && u != kMV2UnitNone) {
            counted--;
            // A false result from the callback abandons the walk, and the end offset is then left
            // unset.
            if (!unit(u)) return false;
        }
    }
    if (end) *end = at;
    return true;
}

// Reads the width, the third byte of a four-byte glyph entry. For a table at 1000 and code 65 the
// entry is at 1260 and the width at 1262. Out of range, it clears ok and returns 0; ok is not set
// on success, so the caller must start it as true.
uint32_t GlyphWidth(const uint8_t* chunk, uint64_t size, uint32_t glyphOffset, uint16_t code,
                    bool* ok) {
    uint64_t at = uint64_t(glyphOffset) + uint64_t(code) * 4;
    if (!Fits(at, 4, size)) {
        *ok = false;
        return 0;
    }
    return chunk[at + 2];
}

// A text record being checked and the largest glyph code of its units (-1 for none).
struct WalkedText {
    uint32_t record;
    int32_t maxGlyph;
};

// Every text of every language: its record, its units and its speech name lie inside chunk 1,
// and its glyphs inside its language's glyph table. Records may be shared by several ids and
// languages, but each record's units and name must end before the next record begins: every
// unit of the chunk is walked at most once, so crafted records that overlap in long runs of
// uncounted units cannot make the check quadratic. Text indexes of different languages are
// the same or do not overlap, for the same reason.
bool CheckTexts() {
    const MV2MenuResourceDirEntry& d = R().dir[MV2_CHUNK_LANGUAGES];
    const uint8_t* chunk = R().chunks[MV2_CHUNK_LANGUAGES];
    const uint64_t size = ChunkSize(MV2_CHUNK_LANGUAGES);
    // Each language has an index of this same length, one pair of text id and record offset per
    // text.
    const uint32_t numTexts = d.count2;
    const uint64_t indexBytes = uint64_t(numTexts) * kMV2TextIndexPairSize;

    std::vector<uint32_t> indexes;
    for (uint32_t i = 0; i < d.count; i++) {
        const MV2Language& row = R().languageRows[i];
        // Both values are held to 1000, so the highest page number is 1000 + 999 = 1999. The
        // longest mask name, "fp1999m", then fits the 16-byte buffers used when a language is
        // created.
        if (row.numFontPages > kMV2MaxFontPages || row.firstFontPage > kMV2MaxFontPages)
            return false;
        if (!Fits(row.indexOffset, indexBytes, size)) return false;
        indexes.push_back(row.indexOffset);
    }
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    for (size_t i = 1; i < indexes.size(); i++) {
        // After sorting and removing duplicates, neighbours must lie a whole index apart. With 100
        // texts an index takes 800 bytes, so starts at 200 and 1000 pass while 200 and 900 fail.
        if (indexes[i] - indexes[i - 1] < indexBytes) return false;
    }

    std::vector<WalkedText> texts;
    for (uint32_t index : indexes) {
        for (uint32_t t = 0; t < numTexts; t++) {
            // The index was shown to lie inside the chunk above, but the record offset read here
            // is still unchecked; the walk below tests it.
            const uint32_t record = MV2ReadU32(chunk + index + t * kMV2TextIndexPairSize + 4);
            texts.push_back({record, -1});
        }
    }
    auto byRecord = [](const WalkedText& a, const WalkedText& b) { return a.record < b.record; };
    std::sort(texts.begin(), texts.end(), byRecord);
    // Shared records collapse to one entry, so each is walked once. The sorted order also lets the
    // next entry serve as the end limit, and lets the later pass find records by binary search.
    texts.erase(
        std::unique(texts.begin(), texts.end(),
                    [](const WalkedText& a, const WalkedText& b) { return a.record == b.record; }),
        texts.end());
    for (size_t i = 0; i < texts.size(); i++) {
        // A record ends where the next begins, and never past the chunk (a record's offset
        // may lie anywhere).
        const uint64_t limit = std::min<uint64_t>(i + 1 < texts.size() ? texts[i + 1].record : size, size);
        WalkedText& text = texts[i];
        uint64_t end = 0;
        auto glyph = [&](uint16_t u) {
            // A gap has a fixed width and no glyph entry. Counting its code, 0xFFFE, as the
            // largest would demand a huge glyph table.
            if (u != kMV2UnitGap && int32_t(u) > text.maxGlyph) text.maxGlyph = u;
            return true;
        };
        if (!WalkUnits(chunk, limit, text.record, glyph, &end)) return false;
        if (MV2ReadU32(chunk + text.record) & kMV2TextHasSpeech) {
            // The speech name starts at the next multiple of four from the chunk's start, so units
            // ending at 21 put it at 24. Its terminating zero must come before the next record.
            const uint64_t name = (end + 3) & ~uint64_t(3);
            if (name >= limit || !std::memchr(chunk + name, 0, limit - name)) return false;
        }
    }

    // Each language's glyph table holds the largest code of the texts its index names.
    std::vector<int32_t> maxGlyph(indexes.size(), -1);
    for (size_t k = 0; k < indexes.size(); k++) {
        for (uint32_t t = 0; t < numTexts; t++) {
            const uint32_t record = MV2ReadU32(chunk + indexes[k] + t * kMV2TextIndexPairSize + 4);
            auto it =
                std::lower_bound(texts.begin(), texts.end(), WalkedText{record, -1}, byRecord);
            // The search result needs no test for a miss, because the list was built from these
            // same indexes and holds each record they name.
            if (it->maxGlyph > maxGlyph[k]) maxGlyph[k] = it->maxGlyph;
        }
    }
    for (uint32_t i = 0; i < d.count; i++) {
        const MV2Language& row = R().languageRows[i];
        const size_t k = size_t(std::lower_bound(indexes.begin(), indexes.end(), row.indexOffset) -
                                indexes.begin());
        bool ok = true;
        // Entry offsets grow with the code, so if the largest code's entry fits, the smaller ones
        // do too. A language whose texts use no glyph keeps -1 and needs no table.
        if (maxGlyph[k] >= 0) GlyphWidth(chunk, size, row.glyphOffset, uint16_t(maxGlyph[k]), &ok);
        if (!ok) return false;
    }
    return true;
}

bool CheckLanguages() {
    const MV2MenuResourceDirEntry& d = R().dir[MV2_CHUNK_LANGUAGES];
    if (!Fits(0, uint64_t(d.count) * kMV2LanguageRowSize, d.size)) return false;
    // At least one row is allocated, so a null result means failure even when the count is zero.
    // The rows are stored before the texts are checked because that check reads them.
    R().languageRows =
        static_cast<MV2Language*>(TvCalloc(d.count ? d.count : 1, sizeof(MV2Language)));
    if (!R().languageRows) return false;
    for (uint32_t i = 0; i < d.count; i++) {
        const uint8_t* p = R().chunks[MV2_CHUNK_LANGUAGES] + i * kMV2LanguageRowSize;
        MV2Language& row = R().languageRows[i];
        row = {MV2ReadU32(p),      MV2ReadU32(p + 4),  MV2ReadU32(p + 8), MV2ReadU32(p + 12),
               MV2ReadU32(p + 16), MV2ReadU32(p + 20), MV2ReadU32(p + 24)};
    }
    return CheckTexts();
}

// Menu rows and items: rows inside the chunk, items of a known kind inside the chunk.
// Every menu has items of its own, so the chunk holds at least the smallest item's size per
// counted item; menus that claim more share items, and walking them (here and when sizing)
// would grow faster than the chunk.
bool CheckMenus() {
    const MV2MenuResourceDirEntry& d = R().dir[MV2_CHUNK_MENUS];
    const uint8_t* chunk = R().chunks[MV2_CHUNK_MENUS];
    if (!Fits(0, uint64_t(d.count) * kMV2MenuRowSize, d.size)) return false;
    uint64_t allItems = 0;
    for (uint32_t m = 0; m < d.count; m++) {
        allItems += MV2ReadU32(chunk + m * kMV2MenuRowSize + 4);
    }
    // A chunk of 360 bytes can hold at most ten items of 36 bytes, so menus claiming eleven in
    // total are refused before any item is walked.
    if (allItems > d.size / kMV2MenuItemFileSize[0]) return false; // kind 0, the smallest
    for (uint32_t m = 0; m < d.count; m++) {
        const uint8_t* row = chunk + m * kMV2MenuRowSize;
        uint32_t items = MV2ReadU32(row + 4);
        uint64_t at = MV2ReadU32(row + 8);
        for (uint32_t i = 0; i < items; i++) {
            // The header must fit before the kind can be read, and the kind must be in range
            // before it indexes the size table. Items follow each other without padding, so each
            // one's size gives the next one's place.
            if (!Fits(at, kMV2MenuItemHeaderSize, d.size)) return false;
            uint32_t kind = MV2ReadU32(chunk + at + 4);
            if (kind > 4 || !Fits(at, kMV2MenuItemFileSize[kind], d.size)) return false;
            at += kMV2MenuItemFileSize[kind];
        }
    }
    return true;
}

bool CheckTextures() {
    const MV2MenuResourceDirEntry& d = R().dir[MV2_CHUNK_TEXTURES];
    if (!Fits(0, uint64_t(d.count) * kMV2TextureRowSize, d.size)) return false;
    for (uint32_t i = 0; i < d.count; i++) {
        const uint8_t* row = R().chunks[MV2_CHUNK_TEXTURES] + i * kMV2TextureRowSize;
        // Both names in a row need a zero within their 16 bytes, since the texture loader is
        // handed them in place as C strings.
        if (!std::memchr(row + 4, 0, kMV2TextureNameSize)) return false;
        if (!std::memchr(row + 4 + kMV2TextureNameSize, 0, kMV2TextureNameSize)) return false;
    }
    return true;
}

bool CheckRecords() {
    const MV2MenuResourceDirEntry& types = R().dir[MV2_CHUNK_OBJECT_TYPES];
    if (!Fits(0, uint64_t(types.count) * kMV2ObjectTypeRecordSize, types.size)) return false;
    const MV2MenuResourceDirEntry& levels = R().dir[MV2_CHUNK_LEVELS];
    uint64_t at = 0;
    for (uint32_t i = 0; i < levels.count; i++) {
        if (!Fits(at, 8, levels.size)) return false;
        uint32_t bytes = MV2ReadU32(R().chunks[MV2_CHUNK_LEVELS] + at + 4);
        // A record's size includes its own 8-byte head. Refusing smaller values keeps the walk
        // moving forward and lets the record lookup follow the sizes without checking them again.
        if (bytes < 8 || !Fits(at, bytes, levels.size)) return false;
        at += bytes;
    }
    return true;
}

void DestroyMenuInstances() {
    const MV2ResourceMenuCalls& m = gMV2ResourceMenuCalls;
    // Both instances are fetched before either gets the message, so handling the first cannot
    // change which second one is addressed. The closing instance goes first.
    for (void* instance : {m.closingInstance(), m.currentInstance()}) {
        if (instance) m.sendMessage(instance, kMV2MenuMessageDestroy, -1, 0, 0, 0);
    }
    if (m.forget) m.forget();
}

void FreeChunks() {
    for (uint32_t type : kLoadOrder) {
        TvFree(R().chunks[type]);
        R().chunks[type] = nullptr;
    }
    TvFree(R().languageRows);
    R().languageRows = nullptr;
    // These two are aliases of chunks already freed in the loop, so they are only cleared. Zeroing
    // the directory afterwards brings the counts to 0, which leaves the lookups nothing to scan.
    R().menus = R().languages = nullptr;
    std::memset(R().dir, 0, sizeof R().dir);
}

// Releases everything the file holds; the language's pointers go with chunk 1.
void Release() {
    // The instances go first, while their buffers, textures and file items still exist.
    DestroyMenuInstances();
    TvFree(R().instanceBuffers[0]); // one allocation holds both buffers
    R().instanceBuffers[0] = R().instanceBuffers[1] = nullptr;
    R().instanceSize = 0;
    MV2MenuResourceFreeTextures();
    // Must run before the chunks are freed: the number of font pages to destroy is read through
    // the language's row, which is freed with them.
    MV2DestroyLanguage();
    R().language = {};
    FreeChunks();
}

// Reads and checks the file; a message for the error box on failure.
const char* Load(const char* path) {
    TvFileInterface* f = TV_ENGINE ? TvEngineGetFileInterface() : nullptr;
    if (!f || !f->open) return "Could not open fileing system";
    void* file = f->open(path, "rb");
    if (!file) return "Could not open menu file";
    long length = f->length(file);
    // An empty file still gets a block, so that it fails on its missing header.
    uint8_t* buffer =
        length >= 0 ? static_cast<uint8_t*>(TvMalloc(length ? size_t(length) : 1)) : nullptr;
    const char* error = nullptr;
    if (length < 0) {
        error = "Could not open menu file";
    } else if (!buffer) {
        error = "Could not allocate resource file buffer";
    } else if (f->read(buffer, 1, size_t(length), file) != size_t(length)) {
        error = "Could not open menu file";
    } else if (size_t(length) < kMV2ResourceHeaderSize ||
               MV2ReadU32(buffer) != kMV2ResourceCookie ||
               MV2ReadU32(buffer + 4) != uint32_t(kMV2ResourceChunks)) {
        error = "Bad Cookie";
    }
    // The directory starts at byte 8 and has six entries of 20 bytes, ending at 128, which is the
    // header size already checked. Types may be stored in any order; the first entry of a type is
    // used.
    for (uint32_t type : kLoadOrder) {
        if (error) break;
        const MV2MenuResourceDirEntry* found = nullptr;
        MV2MenuResourceDirEntry e;
        for (int32_t i = 0; i < kMV2ResourceChunks && !found; i++) {
            const uint8_t* p = buffer + 8 + i * kMV2ResourceDirEntrySize;
            e = {MV2ReadU32(p), MV2ReadU32(p + 4), MV2ReadU32(p + 8), MV2ReadU32(p + 12),
                 MV2ReadU32(p + 16)};
            // Setting found ends the inner loop before e is overwritten, so the pointer still
            // refers to the matching entry.
            if (e.type == type) found = &e;
        }
        if (!found || !Fits(e.offset, e.size, uint64_t(length))) {
            error = "Unable to find a chunk in resource file";
        } else {
            R().dir[type] = e;
            if (!MV2MenuResourceCopyChunk(&e, &R().chunks[type], buffer)) {
                error = "Could not allocate resource file buffer";
            }
        }
    }
    if (!error) {
        R().menus = R().chunks[MV2_CHUNK_MENUS];
        R().languages = R().chunks[MV2_CHUNK_LANGUAGES];
        // Order matters: each table is checked before it is used, so textures load only after
        // their names are known to end, and menus are sized only after their items are known to
        // fit. A failure leaves partial state for the caller to release.
        if (!CheckLanguages() || !CheckRecords()) {
            error = "Bad Cookie";
        } else if (!CheckTextures() || !MV2MenuResourceLoadTextures()) {
            error = "Bad Textures";
        } else if (!CheckMenus() || !MV2MenuResourceSizeMenus()) {
            error = "Bad menus";
        }
    }
    // The chunks are copies, so the whole-file buffer can go on success and on failure alike.
    TvFree(buffer);
    f->close(file);
    return error;
}

} // namespace

const char* MV2MenuResourceFileName(char* out, size_t size) {
    // Index 2 gives ".\data\SPANISH\menu.mv2"; 0 and values outside the table give
    // ".\data\menu.mv2".
    int32_t index = MV2LanguageFolderIndex;
    if (index > 0 && index < 7) {
        std::snprintf(out, size, ".\\data\\%s\\menu.mv2", MV2LanguageFolders[index]);
    } else {
        std::snprintf(out, size, ".\\data\\menu.mv2");
    }
    return out;
}

int32_t MV2MenuResourceCopyChunk(const MV2MenuResourceDirEntry* entry, uint8_t** slot,
                                 const uint8_t* file) {
    // The old block is released first, so the slot must hold either null or a block from this
    // allocator. The entry's range must already have been checked against the file, as nothing is
    // tested here. On failure the slot is left null.
    TvFree(*slot);
    // A chunk of no bytes still gets a block, so that a loaded chunk is never null.
    *slot = static_cast<uint8_t*>(TvMalloc(entry->size ? entry->size : 1));
    if (!*slot) return 0;
    if (entry->size) std::memcpy(*slot, file + entry->offset, entry->size);
    return 1;
}

int32_t MV2LoadMenuResourceFile(const char* path) {
    // The old file is dropped before the new one is read, so a failed load leaves no file loaded
    // rather than the previous one.
    Release();
    if (const char* error = Load(path)) {
        MV2ErrorBox(error);
        MV2FreeMenuResourceFile();
        return 0;
    }
    return 1;
}

void MV2FreeMenuResourceFile() {
    Release();
    // The level header and its records are read in place from the file's chunks.
    MV2ClearLevelHeader();
}

int32_t MV2MenuResourceLoadTextures() {
    MV2ResourceTextureCalls& t = gMV2ResourceTextureCalls;
    // The mipmapping setting is shared by the engine, so it is saved here and put back on success
    // and failure alike.
    bool mipmapping = t.getMipmapping();
    t.setMipmapping(false);
    uint32_t count = R().dir[MV2_CHUNK_TEXTURES].count;
    R().textures = static_cast<TvTexture**>(TvCalloc(count ? count : 1, sizeof(TvTexture*)));
    R().textureIds = static_cast<uint32_t*>(TvCalloc(count ? count : 1, sizeof(uint32_t)));
    int32_t ok = R().textures && R().textureIds;
    for (uint32_t i = 0; ok && i < count; i++) {
        const uint8_t* row = R().chunks[MV2_CHUNK_TEXTURES] + i * kMV2TextureRowSize;
        const char* name = reinterpret_cast<const char*>(row + 4);
        R().textures[i] = t.read(name, name + kMV2TextureNameSize);
        if (!R().textures[i]) ok = 0;
        R().textureIds[i] = MV2ReadU32(row);
        // The count grows with each row, even one whose texture failed, so that a partial load can
        // be freed; the freeing code skips the null slot.
        R().numTextures = int32_t(i + 1);
    }
    t.setMipmapping(mipmapping);
    return ok;
}

void MV2MenuResourceFreeTextures() {
    for (int32_t i = 0; R().textures && i < R().numTextures; i++) {
        if (R().textures[i]) gMV2ResourceTextureCalls.destroy(R().textures[i]);
    }
    TvFree(R().textures);
    TvFree(R().textureIds);
    R().textures = nullptr;
    R().textureIds = nullptr;
    R().numTextures = 0;
}

TvTexture* MV2MenuResourceFindTexture(uint32_t id) {
    // The first row with the id wins if an id is stored twice.
    for (int32_t i = 0; R().textureIds && i < R().numTextures; i++) {
        if (R().textureIds[i] == id) return R().textures[i];
    }
    return nullptr;
}

int32_t MV2MenuResourceSizeMenus() {
    constexpr uint64_t kLimit = 64u << 20;
    const MV2MenuResourceDirEntry& d = R().dir[MV2_CHUNK_MENUS];
    uint64_t largest = 0;
    for (uint32_t m = 0; R().menus && m < d.count; m++) {
        uint64_t size = MV2MenuInstanceSize(R().menus, m);
        // Rounds up to the strictest alignment, so the second buffer, which starts right after the
        // first, is aligned as well. With an alignment of 16, a size of 100 becomes 112.
        size = (size + alignof(std::max_align_t) - 1) & ~uint64_t(alignof(std::max_align_t) - 1);
        if (size > largest) largest = size;
    }
    // Both buffers have the size of the largest menu, so either can hold any menu of the file.
    // Sizes above 64 MiB each are refused before allocating.
    uint8_t* both = largest <= kLimit ? static_cast<uint8_t*>(TvMalloc(2 * largest)) : nullptr;
    if (!both) {
        MV2ErrorBox("Error allocating memory for menus");
        return 0;
    }
    R().instanceBuffers[0] = both;
    R().instanceBuffers[1] = both + largest;
    R().instanceSize = size_t(largest);
    return 1;
}

void MV2DestroyLanguage() {
    MV2CurrentLanguage& lang = R().language;
    // Without a page array there is nothing to destroy, which makes repeated calls harmless. Only
    // the pages and their array are released; the other language fields stay as they are.
    if (!lang.fontPages) return;
    uint32_t pages = lang.row ? lang.row->numFontPages : 0;
    for (uint32_t i = 0; i < pages; i++) {
        if (lang.fontPages[i]) gMV2ResourceTextureCalls.destroy(lang.fontPages[i]);
    }
    TvFree(lang.fontPages);
    lang.fontPages = nullptr;
}

int32_t MV2CreateLanguage(uint32_t localeId) {
    MV2DestroyLanguage();
    const MV2MenuResourceDirEntry& d = R().dir[MV2_CHUNK_LANGUAGES];
    if (!R().languages) return 0;
    const MV2Language* row = nullptr;
    uint32_t wanted = localeId & 0xFFFF;
    // The first pass looks for the low 16 bits of the requested id, the second for the default id,
    // 2057. If neither has a row, the call fails, with the previous language's font pages already
    // destroyed.
    for (uint32_t pass = 0; pass < 2 && !row; pass++) {
        for (uint32_t i = 0; i < d.count && !row; i++) {
            if (R().languageRows[i].languageId == wanted) row = &R().languageRows[i];
        }
        wanted = kMV2DefaultLanguageId;
    }
    if (!row) return 0;
    MV2CurrentLanguage& lang = R().language;
    lang = {24,
            R().languages + row->indexOffset,
            row->languageId,
            R().languages + row->glyphOffset,
            nullptr,
            row};
    // The array starts out zeroed, so if a page fails to load, the destroy call below can tell
    // loaded pages from those not reached.
    lang.fontPages = static_cast<TvTexture**>(
        TvCalloc(row->numFontPages ? row->numFontPages : 1, sizeof(TvTexture*)));
    if (!lang.fontPages) return 0;
    for (uint32_t i = 0; i < row->numFontPages; i++) {
        char name[16], mask[16];
        // Page 7 is read as "fp007" with the mask "fp007m".
        std::snprintf(name, sizeof name, "fp%03u", row->firstFontPage + i);
        std::snprintf(mask, sizeof mask, "fp%03um", row->firstFontPage + i);
        lang.fontPages[i] = gMV2ResourceTextureCalls.read(name, mask);
        if (!lang.fontPages[i]) {
            MV2DestroyLanguage();
            lang = {};
            return 0;
        }
    }
    return 1;
}

MV2TextDescriptor* MV2GetText(MV2TextDescriptor* descriptor) {
    descriptor->text = nullptr;
    descriptor->width = 0;
    const MV2CurrentLanguage& lang = R().language;
    // The id 0xFFFFFFFF stands for no text. With that id, an unknown id or no language, the text
    // stays null and the width 0, while the drawing fields below are still reset.
    if (descriptor->id != 0xFFFFFFFFu && lang.row && R().languages) {
        const uint8_t* chunk = R().languages;
        uint64_t size = ChunkSize(MV2_CHUNK_LANGUAGES);
        uint32_t count = R().dir[MV2_CHUNK_LANGUAGES].count2;
        for (uint32_t i = 0; i < count; i++) {
            const uint8_t* pair = lang.textIndex + i * kMV2TextIndexPairSize;
            if (MV2ReadU32(pair) != descriptor->id) continue;
            uint32_t record = MV2ReadU32(pair + 4);
            uint32_t width = 0;
            bool ok = true;
            auto add = [&](uint16_t u) {
                // Adds up the pixel widths: glyphs of 8 and 6 with a gap between them give 8 + 5 +
                // 6 = 19.
                width += u == kMV2UnitGap ? kMV2GapWidth
                                          : GlyphWidth(chunk, size, lang.row->glyphOffset, u, &ok);
                return ok;
            };
            if (WalkUnits(chunk, size, record, add)) {
                // Points into chunk 1 without copying, so the descriptor must not be used after
                // the file is freed. Text and width are set only when the whole walk succeeds.
                descriptor->text = chunk + record;
                descriptor->width = width;
            }
            break;
        }
    }
    descriptor->revealCount = -1;
    descriptor->fadeFront = -1;
    descriptor->revealClock = 0;
    descriptor->word6 = 215;
    return descriptor;
}

int32_t MV2GetObjectTypeRecord(uint8_t* out, uint32_t typeId) {
    const uint8_t* chunk = R().chunks[MV2_CHUNK_OBJECT_TYPES];
    // Copies the first record of the type, so the caller's bytes outlive the file. With no file
    // loaded the loop does not run, and the output is zeroed as for an unknown type.
    for (uint32_t i = 0; chunk && i < R().dir[MV2_CHUNK_OBJECT_TYPES].count; i++) {
        const uint8_t* record = chunk + i * kMV2ObjectTypeRecordSize;
        if (MV2ReadU32(record + kMV2ObjectTypeIdOffset) == typeId) {
            std::memcpy(out, record, kMV2ObjectTypeRecordSize);
            return 1;
        }
    }
    std::memset(out, 0, kMV2ObjectTypeRecordSize);
    return 0;
}

const uint8_t* MV2MenuResourceFindRecord(uint32_t id, uint32_t* size) {
    const uint8_t* chunk = R().chunks[MV2_CHUNK_LEVELS];
    uint64_t at = 0;
    // Records vary in length, so each is reached through the sizes before it: after records of 40
    // and 24 bytes the third starts at 64. When no id matches, the size output is left untouched.
    for (uint32_t i = 0; chunk && i < R().dir[MV2_CHUNK_LEVELS].count; i++) {
        uint32_t bytes = MV2ReadU32(chunk + at + 4);
        if (MV2ReadU32(chunk + at) == id) {
            if (size) *size = bytes;
            return chunk + at;
        }
        at += bytes;
    }
    return nullptr;
}

void MV2MenuItemInitFromFile(MV2MenuItemHeader* item, const uint8_t* fileItem,
                             uint32_t runtimeSize) {
    auto word = [&](int i) { return int32_t(MV2ReadU32(fileItem + 4 * i)); };
    // Places and sizes in 640 x 480 units: stored values beyond any screen are held at a
    // bound, so that everything measured from them stays within an int.
    constexpr int32_t kUnits = 65536; // the largest place or size, either way
    // Clamps before converting: a stored 100000 becomes 65536 and -70000 becomes -65536.
    auto units = [&](int i) { return float(std::clamp(word(i), -kUnits, kUnits)); };
    // The eight file words are id, kind, x, y, fifth, width, height and alignment, an order that
    // differs from the runtime header's.
    item->id = uint32_t(word(0));
    item->size = runtimeSize;
    item->kind = uint32_t(word(1));
    item->width = units(5);
    item->height = units(6);
    item->x = units(2);
    item->y = units(3);
    item->fifth = float(word(4));
    // Keeps a pointer to the file item, so the item must not outlive the chunk it was read from.
    item->fileItem = fileItem;
    item->alignment = uint32_t(word(7));
    // Adds the redraw bit to the flags already there, so the caller must have initialised them;
    // the spare words and the kind word are not written here either.
    item->flags |= kMV2MenuItemRedraw;
}

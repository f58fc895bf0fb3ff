// The menu resource file: loading (from a pack first), lookups of textures, object types and
// level records, languages by locale, text widths, and the checks that refuse a damaged file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/core/memory.h"
#include "platform/win32/win32.h"
#include "shell/bytes.h"
#include "shell/pack.h"
#include "shell/resfile.h"
#include "tests/support/data_folder.h"
#include "tools/writers/null_device.h"
#include "tools/writers/pack_writer.h"
#include "tools/writers/resfile_writer.h"

namespace {

// Texture calls that record what is read and destroyed and can refuse names.
struct TextureLog {
    // Holds one "name/mask" entry per read, in call order. A refused read is logged too, because
    // the entry is added before the refusal check.
    static inline std::vector<std::string> reads;
    static inline std::set<std::string> refused;
    // Textures handed out and not yet destroyed. Read raises it on success and Destroy lowers it,
    // so a leak leaves it above the expected count and a double destroy pushes it below.
    static inline int live = 0;
    static inline bool mipmapping = true;
    // Runs parallel to reads: entry i is the mipmapping state at the moment reads[i] was
    // requested, which a check after loading could no longer see.
    static inline std::vector<bool> mipmappingAtRead;
    // Success returns the address of a fresh heap int cast to a texture pointer. That gives each
    // live texture a distinct non-null handle, but nothing may look inside it; Destroy casts it
    // back to delete it.
    static TvTexture* Read(const char* name, const char* mask) {
        reads.push_back(std::string(name) + "/" + mask);
        mipmappingAtRead.push_back(mipmapping);
        if (refused.count(name)) return nullptr;
        live++;
        return reinterpret_cast<TvTexture*>(new int(0));
    }
    static inline std::vector<std::string> events; // destroyed textures and menu messages
    static bool Destroy(TvTexture* t) {
        events.push_back("texture destroyed");
        live--;
        delete reinterpret_cast<int*>(t);
        return true;
    }
    static bool GetMipmapping() { return mipmapping; }
    static bool SetMipmapping(bool on) {
        mipmapping = on;
        return true;
    }
};

// Menu instances that stand open while a test runs; messages to them go to the event log.
struct OpenMenus {
    // Only the addresses of these two ints matter: they are distinct tokens that let Send tell
    // which instance a message was meant for. Their values are never read.
    static inline int current, closing;
    static inline bool open = false;
    static void* Current() { return open ? &current : nullptr; }
    static void* Closing() { return open ? &closing : nullptr; }
    // Writes to the same event list as TextureLog::Destroy, so one comparison proves the order of
    // menu messages relative to texture destruction. The three trailing arguments are ignored.
    static int32_t Send(void* instance, int32_t message, int32_t itemId, intptr_t, intptr_t, intptr_t) {
        TextureLog::events.push_back(std::string(instance == &current ? "current" : "closing") +
                                     " message " + std::to_string(message) + " to " +
                                     std::to_string(itemId));
        return 1;
    }
};

// Control units for the sample texts. P takes the unit after it as its value, so that value is
// never looked up as a glyph.
constexpr uint16_t P = kMV2UnitParam, G = kMV2UnitGap, N = kMV2UnitNone, E = kMV2UnitEnd;

// The baseline that tests load as it is or damage in one place. Many expected numbers below are
// derived from it, so changing a glyph width, font page, menu item or level here means updating
// those tests as well.
ResourceFile SampleFile() {
    ResourceFile f;
    // The first menu has one item of each kind from 0 to 4. Only the last sets position, size and
    // alignment, because the first test reads that item back field by field.
    f.menus = {{1, {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4, 10, 20, 30, 40, 50, 7, 100}}},
               {2, {{1, 0}}}};
    // The third number is the glyph's width: unit 1 is 3 wide and unit 2 is 4 wide. Both languages
    // use this same table, so a text keeps its width when the languages share an index.
    std::vector<ResGlyph> glyphs = {{0, 0, 9, 0}, {8, 0, 3, 0}, {16, 0, 4, 1}};
    // Each language starts with its id, first font page and number of font pages: 1031 uses page
    // 3, while 2057 uses pages 7 and 8. The same text ids carry different units in each, so a
    // lookup in the wrong language shows up in the width.
    f.languages = {
        {1031, 3, 1, {{10, {2}}, {11, {1}}, {12, {}}}, glyphs},
        {2057,
         7,
         2,
         {{10, {1, 2}}, {11, {P, 0x1234, 1, G, N, E, 2}}, {12, {P, 9, N}, "SPEECH1", 0}},
         glyphs},
    };
    f.textures = {{100, "button", "buttonm"}, {101, "back", ""}};
    f.types = {TypeRecord(15, 0xAB), TypeRecord(40, 0x11)};
    f.chunk4 = {1, 2, 3, 4};
    f.levels = {{0x00FFFFFF, {1, 2, 3, 4}}, {0x01FFFFFF, {5, 6, 7, 8, 9, 10, 11, 12}}};
    // Chunks are deliberately stored out of numeric order, so a load succeeds only if chunks are
    // found through the directory and not by position.
    f.order = {5, 3, 1, 0, 4, 2};
    return f;
}

// Runs each test against the recording texture and menu calls. Both call tables are globals, so
// they are saved before being replaced and put back afterwards.
class ResFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine.ok());
        saved = gMV2ResourceTextureCalls;
        savedMenus = gMV2ResourceMenuCalls;
        gMV2ResourceTextureCalls = {TextureLog::Read, TextureLog::Destroy,
                                    TextureLog::GetMipmapping, TextureLog::SetMipmapping};
        gMV2ResourceMenuCalls = {OpenMenus::Current, OpenMenus::Closing, OpenMenus::Send, nullptr};
        OpenMenus::open = false;
        TextureLog::events.clear();
        TextureLog::reads.clear();
        TextureLog::refused.clear();
        TextureLog::mipmappingAtRead.clear();
        TextureLog::live = 0;
        PlatformClearMessageBoxes();
    }
    // Language and file are released while the recording calls are still installed, since their
    // textures came from TextureLog::Read and must go back through its Destroy. The live count is
    // checked after both, so a leaked font page or menu texture fails whichever test caused it.
    void TearDown() override {
        MV2DestroyLanguage();
        MV2FreeMenuResourceFile();
        EXPECT_EQ(TextureLog::live, 0);
        gMV2ResourceTextureCalls = saved;
        gMV2ResourceMenuCalls = savedMenus;
        // Removes the failing allocator that FailedAllocationsLeaveNothingLoaded installs, so it
        // can't affect later tests.
        TvEngineGetMemoryFunctions()->allocate = nullptr;
    }

    // Overwrites the same file on each call, then loads it by relative path. A test can therefore
    // load several variants in a row, each replacing the one before.
    int32_t Load(const std::vector<uint8_t>& bytes) {
        folder.Write("data/menu.mv2", bytes);
        return MV2LoadMenuResourceFile(".\\data\\menu.mv2");
    }

    // Returns the newest message, or an empty string if none was shown. When a failure reports
    // twice, this is the later, more general one.
    std::string LastBox() {
        const auto& boxes = PlatformMessageBoxes();
        if (boxes.empty()) return "";
        EXPECT_EQ(boxes.back().caption, "Marovant Error !");
        return boxes.back().text;
    }

    NullEngine engine;
    DataFolder folder;
    MV2ResourceTextureCalls saved{};
    MV2ResourceMenuCalls savedMenus{};
};

TEST_F(ResFileTest, LoadsFromAPackAndFindsTexturesTypesAndLevels) {
    std::vector<uint8_t> bytes = BuildResourceFile(SampleFile());
    // No loose menu file is written in this test, so the load can succeed only through the mounted
    // pack. The entry's mixed-case name also exercises name matching.
    folder.Write("data.pak", BuildPack({{"Menu.MV2", std::string(bytes.begin(), bytes.end())}}));
    MV2PackFile* pack = MV2MountPackFile(".\\data.pak");
    ASSERT_NE(pack, nullptr);
    char name[64];
    ASSERT_EQ(MV2LoadMenuResourceFile(MV2MenuResourceFileName(name, sizeof name)), 1) << LastBox();
    // Unmounted before any lookup, so everything checked below has to come from memory the loader
    // owns.
    EXPECT_EQ(MV2UnmountPackFile(pack), 1);

    EXPECT_EQ(TextureLog::reads, (std::vector<std::string>{"button/buttonm", "back/"}));
    // Both textures must be read with mipmapping off, and the earlier setting, true, must be back
    // once loading ends.
    EXPECT_EQ(TextureLog::mipmappingAtRead, (std::vector<bool>{false, false}));
    EXPECT_TRUE(TextureLog::mipmapping);
    EXPECT_NE(MV2MenuResourceFindTexture(101), nullptr);
    EXPECT_EQ(MV2MenuResourceFindTexture(102), nullptr);

    // A failed lookup also clears the caller's buffer. The buffer still holds type 40 when 41 is
    // requested, so the zeros prove it was overwritten.
    uint8_t record[kMV2ObjectTypeRecordSize];
    EXPECT_EQ(MV2GetObjectTypeRecord(record, 40), 1);
    EXPECT_EQ(std::vector<uint8_t>(record, record + sizeof record), TypeRecord(40, 0x11));
    EXPECT_EQ(MV2GetObjectTypeRecord(record, 41), 0);
    EXPECT_EQ(std::vector<uint8_t>(record, record + sizeof record),
              std::vector<uint8_t>(sizeof record, 0));

    uint32_t size = 0;
    const uint8_t* level = MV2MenuResourceFindRecord(0x01FFFFFF, &size);
    ASSERT_NE(level, nullptr);
    // The size includes the record's 8-byte header: 8 + 8 data bytes = 16. Data therefore starts
    // at offset 8, where the first byte is 5.
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(level[8], 5);
    EXPECT_EQ(MV2MenuResourceFindRecord(0x02FFFFFF), nullptr);

    // Both instance buffers hold the largest menu (the menu tests build every kind in them).
    EXPECT_EQ(gMV2MenuResource.instanceBuffers[1],
              gMV2MenuResource.instanceBuffers[0] + gMV2MenuResource.instanceSize);

    // The item's address is the first menu row's item offset (the word at +8) plus the sizes of
    // the four items before it, kinds 0 to 3: 36 + 72 + 264 + 328 = 700 bytes. The item itself, of
    // kind 4, takes 216.
    MV2MenuItemHeader item{};
    const uint8_t* fileItem =
        gMV2MenuResource.menus + MV2ReadU32(gMV2MenuResource.menus + 8) + 36 + 72 + 264 + 328;
    MV2MenuItemInitFromFile(&item, fileItem, 216);
    EXPECT_EQ(item.id, 5u);
    EXPECT_EQ(item.kind, 4u);
    EXPECT_EQ(item.size, 216u);
    EXPECT_EQ(item.x, 10.0f);
    EXPECT_EQ(item.y, 20.0f);
    EXPECT_EQ(item.fifth, 30.0f);
    EXPECT_EQ(item.width, 40.0f);
    EXPECT_EQ(item.height, 50.0f);
    EXPECT_EQ(item.alignment, 7u);
    EXPECT_EQ(item.fileItem, fileItem);
    EXPECT_EQ(item.flags & kMV2MenuItemRedraw, kMV2MenuItemRedraw);

    // A second load releases the first: its textures are destroyed before new ones are read.
    ASSERT_EQ(Load(bytes), 1);
    // Two and not four: the first load's textures were destroyed.
    EXPECT_EQ(TextureLog::live, 2);
}

// Loading again while menus are open destroys the closing and then the current instance
// before anything else of the old file goes.
TEST_F(ResFileTest, ReloadingWithMenusOpenDestroysBothInstancesFirst) {
    const std::vector<uint8_t> bytes = BuildResourceFile(SampleFile());
    ASSERT_EQ(Load(bytes), 1);
    // Drops whatever the first load logged, so the list below covers the reload alone.
    TextureLog::events.clear();
    OpenMenus::open = true;
    ASSERT_EQ(Load(bytes), 1);
    const std::vector<std::string> expected = {"closing message 2 to -1", "current message 2 to -1",
                                               "texture destroyed", "texture destroyed"};
    EXPECT_EQ(TextureLog::events, expected);

    // With no menu open, freeing sends no messages and just destroys the two textures.
    TextureLog::events.clear();
    OpenMenus::open = false;
    MV2FreeMenuResourceFile();
    EXPECT_EQ(TextureLog::events,
              (std::vector<std::string>{"texture destroyed", "texture destroyed"}));
}

// Allocations that fail: the file buffer, and the menu instance buffers, whose failure the
// sizing step reports before the loader's own message. Nothing stays loaded.
TEST_F(ResFileTest, FailedAllocationsLeaveNothingLoaded) {
    const std::vector<uint8_t> bytes = BuildResourceFile(SampleFile());
    ASSERT_EQ(Load(bytes), 1);
    // Both instance buffers come from one allocation, hence twice the instance size. It has to be
    // read here, while the file is still loaded.
    const size_t instances = 2 * gMV2MenuResource.instanceSize;
    MV2FreeMenuResourceFile();
    // Static because the allocator is a plain function pointer, so its lambda can't capture a
    // local.
    static size_t refused;
    // Refuses by exact size and passes other requests to malloc, which makes a single chosen
    // allocation fail while those before it succeed.
    TvEngineGetMemoryFunctions()->allocate = [](size_t n) {
        return n == refused ? nullptr : std::malloc(n);
    };
    struct Case {
        size_t size;
        std::vector<std::string> boxes;
    } cases[] = {
        {bytes.size(), {"Could not allocate resource file buffer"}},
        {instances, {"Error allocating memory for menus", "Bad menus"}},
    };
    for (const Case& c : cases) {
        PlatformClearMessageBoxes();
        refused = c.size;
        EXPECT_EQ(Load(bytes), 0) << c.size;
        std::vector<std::string> boxes;
        // Compares the full list of messages, not just the last, because the second case must show
        // the specific message before the general one.
        for (const auto& box : PlatformMessageBoxes())
            boxes.push_back(box.text);
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(gMV2MenuResource.menus, nullptr);
        EXPECT_EQ(gMV2MenuResource.instanceBuffers[0], nullptr);
        EXPECT_EQ(TextureLog::live, 0);
    }
}

// Ids and languages may share text records and indexes; records that overlap are refused,
// which keeps the check linear in the chunk's size.
TEST_F(ResFileTest, SharedTextsLoadAndOverlappingOnesAreRefused) {
    using Bytes = std::vector<uint8_t>;
    const Bytes good = BuildResourceFile(SampleFile());
    const size_t chunk1 = ResourceChunkAt(good, 1);
    // Start of a language's text index within the file. The word at +4 of its row is an offset
    // from chunk 1, so the chunk's own position is added.
    auto index = [&](const Bytes& b, uint32_t language) {
        return chunk1 + MV2ReadU32(b.data() + chunk1 + language * kMV2LanguageRowSize + 4);
    };
    // Reads the record offset at +4 of an index pair. The text argument is a position in the
    // index, not a text id: position 2 is text 12.
    auto record = [&](const Bytes& b, uint32_t language, uint32_t text) {
        return MV2ReadU32(b.data() + index(b, language) + text * kMV2TextIndexPairSize + 4);
    };
    auto setRecord = [&](Bytes& b, uint32_t language, uint32_t text, uint32_t offset) {
        MV2WriteU32(b.data() + index(b, language) + text * kMV2TextIndexPairSize + 4, offset);
    };

    // Text 12 of the second language uses text 11's record; the first language uses the
    // second's index.
    Bytes shared = good;
    setRecord(shared, 1, 2, record(good, 1, 1));
    MV2WriteU32(shared.data() + chunk1 + 4,
                MV2ReadU32(shared.data() + chunk1 + kMV2LanguageRowSize + 4));
    ASSERT_EQ(Load(shared), 1) << LastBox();
    ASSERT_EQ(MV2CreateLanguage(0x0407), 1);
    MV2TextDescriptor d{nullptr, 12, 0, 0, 0, 0, 0};
    // Both edits must work for this to hold. Text 12 of language 1031 was empty (width 0); through
    // the shared index and the shared record it now gets text 11's units: 3 + 5 + 4 = 12.
    EXPECT_EQ(MV2GetText(&d)->width, 3u + 5 + 4);

    // A record that starts inside another (its head is the other's reserved word, a text of no
    // units) is refused.
    Bytes inside = good;
    // Four bytes into text 11's record, so the two records overlap without being identical.
    // Identical offsets, as above, are accepted.
    setRecord(inside, 1, 2, record(good, 1, 1) + 4);
    EXPECT_EQ(Load(inside), 0);
    EXPECT_EQ(LastBox(), "Bad Cookie");
}

TEST_F(ResFileTest, LanguageFollowsTheLocaleElseUkEnglish) {
    ASSERT_EQ(Load(BuildResourceFile(SampleFile())), 1);
    // 0x0407 is 1031, which the file holds. 0x040C (1036) is not in it, so 2057 is used instead.
    struct Case {
        uint32_t locale;
        uint32_t inUse;
        std::vector<std::string> pages;
    } cases[] = {
        {0x0407, 1031, {"fp003/fp003m"}},
        {0x10407, 1031, {"fp003/fp003m"}}, // only the low 16 bits are the language
        {0x040C, 2057, {"fp007/fp007m", "fp008/fp008m"}},
        {2057, 2057, {"fp007/fp007m", "fp008/fp008m"}},
    };
    for (const Case& c : cases) {
        TextureLog::reads.clear();
        ASSERT_EQ(MV2CreateLanguage(c.locale), 1) << c.locale;
        EXPECT_EQ(gMV2MenuResource.language.languageId, c.inUse);
        EXPECT_EQ(TextureLog::reads, c.pages) << c.locale;
        EXPECT_EQ(TextureLog::live, 2 + int(c.pages.size())); // the previous pages are gone
    }

    ResourceFile noEnglish = SampleFile();
    // Leaves just language 1031, so there is nothing to fall back on and an unknown locale fails.
    noEnglish.languages.pop_back();
    // Pages 12 to 123 (12 + 112 - 1). This checks the zero-padded name at the low end, and
    // refusing the last page makes the failure come after 111 successful reads.
    noEnglish.languages[0].firstFontPage = 12;
    noEnglish.languages[0].numFontPages = 112;
    ASSERT_EQ(Load(BuildResourceFile(noEnglish)), 1);
    EXPECT_EQ(MV2CreateLanguage(0x040C), 0);
    TextureLog::reads.clear();
    TextureLog::refused = {"fp123"};
    EXPECT_EQ(MV2CreateLanguage(0x0407), 0);
    EXPECT_EQ(TextureLog::reads.front(), "fp012/fp012m");
    EXPECT_EQ(TextureLog::reads.back(), "fp123/fp123m");
    EXPECT_EQ(TextureLog::live, 2); // pages read before the failure are destroyed
    MV2TextDescriptor d{nullptr, 10, 0, 0, 0, 0, 0};
    // After the failed switch no language is in use, so even an id the file contains finds no
    // text.
    EXPECT_EQ(MV2GetText(&d)->text, nullptr);
}

TEST_F(ResFileTest, TextWidthsCountGlyphsAndGapsOnly) {
    ASSERT_EQ(Load(BuildResourceFile(SampleFile())), 1);
    ASSERT_EQ(MV2CreateLanguage(2057), 1);
    struct Case {
        uint32_t id;
        bool found;
        uint32_t width;
    } cases[] = {
        {10, true, 3 + 4},
        {11, true, 3 + 5 + 4}, // the parameter, the no-op and the end marker are skipped
        {12, true, 0},         // control units only, count 0
        {13, false, 0},
        {0xFFFFFFFF, false, 0},
    };
    for (const Case& c : cases) {
        // Starts with a non-null text, width 99 and other leftovers, so each expected value must
        // have been written by the call. The reset fields are checked for missing ids as well as
        // found ones.
        MV2TextDescriptor d{reinterpret_cast<const uint8_t*>(&d), c.id, 99, 1, 2, 3, 4};
        EXPECT_EQ(MV2GetText(&d), &d);
        EXPECT_EQ(d.text != nullptr, c.found) << c.id;
        EXPECT_EQ(d.width, c.width) << c.id;
        EXPECT_EQ(d.id, c.id);
        EXPECT_EQ(d.revealCount, -1);
        EXPECT_EQ(d.fadeFront, -1);
        EXPECT_EQ(d.revealClock, 0);
        EXPECT_EQ(d.word6, 215);
    }
    MV2TextDescriptor speech{nullptr, 12, 0, 0, 0, 0, 0};
    MV2GetText(&speech);
    ASSERT_NE(speech.text, nullptr);
    // The found text points at its record: the flags are the first word and the speech name starts
    // 16 bytes in.
    EXPECT_NE(MV2ReadU32(speech.text) & kMV2TextHasSpeech, 0u);
    EXPECT_STREQ(reinterpret_cast<const char*>(speech.text + 16), "SPEECH1");
}

TEST_F(ResFileTest, DamagedFilesAreRefusedWithTheirMessage) {
    using Bytes = std::vector<uint8_t>;
    ResourceFile good = SampleFile();
    struct Case {
        const char* expected;
        Bytes bytes;
    };
    std::vector<Case> cases;
    // Builds a valid file and then edits its bytes, for damage the writer would not produce
    // itself. The other helper changes the description first, so the writer lays out the bad value
    // consistently.
    auto damaged = [&](const char* expected, void (*damage)(Bytes&)) {
        Bytes b = BuildResourceFile(good);
        damage(b);
        cases.push_back({expected, b});
    };
    auto described = [&](const char* expected, void (*change)(ResourceFile&)) {
        ResourceFile f = good;
        change(f);
        cases.push_back({expected, BuildResourceFile(f)});
    };
    damaged("Bad Cookie", [](Bytes& b) { b[0] ^= 1; });
    damaged("Bad Cookie", [](Bytes& b) { MV2WriteU32(b.data() + 4, 7); });
    damaged("Bad Cookie", [](Bytes& b) { b.resize(100); });
    damaged("Bad Cookie", [](Bytes& b) { b.clear(); });
    // Renaming chunk 4's directory entry to 3 leaves two entries for 3 and none for 4.
    damaged("Unable to find a chunk in resource file",
            [](Bytes& b) { MV2WriteU32(b.data() + ResourceDirEntryAt(b, 4), 3); });
    damaged("Unable to find a chunk in resource file",
            [](Bytes& b) { MV2WriteU32(b.data() + ResourceDirEntryAt(b, 2) + 12, 1u << 30); });
    damaged("Bad Cookie", [](Bytes& b) { // a text record outside chunk 1
        MV2WriteU32(b.data() + ResourceChunkAt(b, 1) + 2 * kMV2LanguageRowSize + 4, 0xFFFF00);
    });
    damaged("Bad Cookie", [](Bytes& b) { // two text records past chunk 1, one after the other
        const size_t chunk = ResourceChunkAt(b, 1);
        const size_t index = chunk + MV2ReadU32(b.data() + chunk + 4);
        // The two offsets are 64 bytes apart as well as outside the chunk, so checking records
        // only against each other would not be enough to catch them.
        MV2WriteU32(b.data() + index + 4, 0xFFFF00);
        MV2WriteU32(b.data() + index + kMV2TextIndexPairSize + 4, 0xFFFF40);
    });
    damaged("Bad Cookie", [](Bytes& b) { // more language rows than the chunk holds
        MV2WriteU32(b.data() + ResourceDirEntryAt(b, 1) + 4, 1000);
    });
    damaged("Bad Cookie", [](Bytes& b) { // a level record running past chunk 5
        MV2WriteU32(b.data() + ResourceChunkAt(b, 5) + 4, 1000);
    });
    damaged("Bad Cookie", [](Bytes& b) { // a level record too short to hold its header
        // The header alone takes 8 bytes, so a size of 4 can't be valid even though it stays
        // inside the chunk.
        MV2WriteU32(b.data() + ResourceChunkAt(b, 5) + 4, 4);
    });
    damaged("Bad menus", [](Bytes& b) { // an item of an unknown kind
        size_t menus = ResourceChunkAt(b, 0);
        // Follows the first menu row to its first item and overwrites the kind at +4. The sample
        // uses kinds 0 to 4, so 5 is the first value past them.
        MV2WriteU32(b.data() + menus + MV2ReadU32(b.data() + menus + 8) + 4, 5);
    });
    damaged("Bad menus", [](Bytes& b) { // items past the chunk's end
        MV2WriteU32(b.data() + ResourceChunkAt(b, 0) + 4, 50);
    });
    damaged("Bad Textures", [](Bytes& b) { // a name without terminator
        std::memset(b.data() + ResourceChunkAt(b, 2) + 4, 'x', 16);
    });
    described("Bad Cookie", [](ResourceFile& f) { f.languages[1].texts[0].units = {0xF000}; });
    // The text has two units but claims 40.
    described("Bad Cookie", [](ResourceFile& f) { f.languages[1].texts[0].counted = 40; });
    described("Bad Cookie", [](ResourceFile& f) { f.languages[0].numFontPages = 5000; });
    // Chunk 4 appears twice and chunk 5 not at all.
    described("Unable to find a chunk in resource file",
              [](ResourceFile& f) { f.order = {0, 1, 2, 3, 4, 4}; });
    { // menus that share items: 23 rows of two items from the first item's offset
        ResourceFile f = good;
        f.menus.assign(23, ResMenu{1, {{1, 0}}});
        Bytes b = BuildResourceFile(f);
        const size_t menus = ResourceChunkAt(b, 0);
        const uint32_t first = MV2ReadU32(b.data() + menus + 8);
        // Each row now claims two items at the same place: 46 in total where 23 were written. The
        // offset and kinds remain valid, so it is the sharing that must be refused.
        for (size_t m = 0; m < 23; m++) {
            MV2WriteU32(b.data() + menus + m * kMV2MenuRowSize + 4, 2);
            MV2WriteU32(b.data() + menus + m * kMV2MenuRowSize + 8, first);
        }
        cases.push_back({"Bad menus", b});
    }
    // This file is undamaged and must stay last: the loop below recognises it by position and
    // refuses the texture "back". By then "button" has been read, so the zero live count shows it
    // was destroyed again.
    cases.push_back({"Bad Textures", BuildResourceFile(good)});

    for (size_t i = 0; i < cases.size(); i++) {
        TextureLog::refused =
            i + 1 == cases.size() ? std::set<std::string>{"back"} : std::set<std::string>{};
        EXPECT_EQ(Load(cases[i].bytes), 0) << i;
        EXPECT_EQ(LastBox(), cases[i].expected) << i;
        EXPECT_EQ(gMV2MenuResource.menus, nullptr) << i;
        EXPECT_EQ(gMV2MenuResource.numTextures, 0) << i;
        EXPECT_EQ(TextureLog::live, 0) << i;
    }
    // A missing file has its own message, and with nothing loaded no language can be created, not
    // even the fallback.
    EXPECT_EQ(MV2LoadMenuResourceFile(".\\data\\absent.mv2"), 0);
    EXPECT_EQ(LastBox(), "Could not open menu file");
    EXPECT_EQ(MV2CreateLanguage(2057), 0);
}

} // namespace

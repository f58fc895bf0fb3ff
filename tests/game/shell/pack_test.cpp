// Pack archives behind the engine's file interface: lookup, reads, lines, seeks, mounting order
// and the checks that refuse a damaged pack.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/file_interface.h"
#include "engine/core/bmp.h"
#include "engine/core/camera.h"
#include "engine/core/frame.h"
#include "engine/core/image.h"
#include "engine/core/raster.h"
#include "shell/gamemain.h"
#include "shell/pack.h"
#include "tests/support/data_folder.h"
#include "tools/writers/image_writer.h"
#include "tools/writers/null_device.h"
#include "tools/writers/pack_writer.h"

namespace {

// Builds small pack archives in a test folder, mounts them and reads them back through the
// engine's file interface, as game code would. Mounting changes the functions in that one global
// interface, so the fixture keeps a copy of it, tracks the packs it mounted and checks after each
// test that none is left and the original open function is back. Tests that mount a pack directly
// must unmount it or add it to the tracked list themselves. The tests compare names, contents,
// positions and end flags, count accesses to the disk file, damage packs on purpose and run a
// whole disc switch.
const TvV3d kSomewhere = {5.0f, 6.0f, 7.0f};

class PackTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine.ok());
        original = *TvEngineGetFileInterface();
    }
    void TearDown() override {
        // The list is newest first, so packs come off in the reverse of the order in which they
        // went on.
        for (MV2PackFile* p : mounted)
            MV2UnmountPackFile(p);
        EXPECT_EQ(MV2CountMountedPacks(), 0);
        EXPECT_EQ(TvEngineGetFileInterface()->open, original.open);
    }

    // Writes the archive to the folder, then mounts it under its game path. Without a prefix the
    // pack answers for the folder named after it: data.pak serves .\data\. A refused mount returns
    // null and is not tracked.
    MV2PackFile* Mount(const std::string& file, const std::vector<PackWriterEntry>& entries,
                       const char* prefix = nullptr) {
        folder.Write(file, BuildPack(entries));
        std::string game = ".\\" + file;
        MV2PackFile* pack = MV2MountPackFile(game.c_str(), prefix);
        if (pack) mounted.insert(mounted.begin(), pack);
        return pack;
    }

    TvFileInterface& f() { return *TvEngineGetFileInterface(); }

    // The whole content of a file opened through the interface, or "<null>".
    std::string Slurp(const char* name) {
        // "<null>" tells a file that cannot be opened from an empty one: the empty entry zz yields
        // "" instead.
        void* h = f().open(name, "rb");
        if (!h) return "<null>";
        std::string out;
        // A buffer this small makes longer contents take several reads, so the position kept
        // between calls is tested as well.
        char buf[7];
        size_t n;
        while ((n = f().read(buf, 1, sizeof buf, h)) > 0)
            out.append(buf, n);
        EXPECT_EQ(f().close(h), 0);
        return out;
    }

    NullEngine engine;
    DataFolder folder;
    TvFileInterface original{};
    std::vector<MV2PackFile*> mounted;
};

TEST_F(PackTest, NamesMatchWholeIgnoringCaseAndNeverFallBackToDisk) {
    // This file lies on disk under the folder the pack will serve, but is not in the pack. Opening
    // it must fail, which shows that the pack hides the folder for reading.
    folder.Write("texture/missing.txt", std::string("on disk"));
    folder.Write("other.txt", std::string("plain"));
    ASSERT_NE(
        Mount("texture.pak",
              {{"Tex/Wall.BMP", "wall"}, {"readme.txt", "hello"}, {"a\\B.dat", "ab"}, {"zz", ""}}),
        nullptr);
    // Case and the kind of slash make no difference, either in the stored name or in the one asked
    // for: a\B.dat is found as a/b.dat.
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {
        {".\\TEXTURE\\tex\\wall.bmp", "wall"},
        {".\\texture\\TEX/WALL.bmp", "wall"},
        {".\\texture\\README.TXT", "hello"},
        {".\\texture\\a/b.dat", "ab"},
        {".\\texture\\zz", ""},
        {".\\texture\\readme", "<null>"}, // a prefix of a stored name is no match
        {".\\texture\\readme.txt2", "<null>"},
        {".\\texture\\missing.txt", "<null>"}, // under the prefix: the disk is not searched
        {".\\other.txt", "plain"},             // outside every prefix: the disk
    };
    for (const Case& c : cases)
        EXPECT_EQ(Slurp(c.name), c.expected) << c.name;
    EXPECT_TRUE(f().exists(".\\texture\\readme.txt"));
    EXPECT_FALSE(f().exists(".\\texture\\missing.txt"));

    // Writing under the prefix goes to the disk.
    void* w = f().open(".\\texture\\readme.txt", "wb");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(f().write("disk", 1, 4, w), 4u);
    EXPECT_EQ(f().close(w), 0);
    EXPECT_EQ(folder.Read("texture/readme.txt").size(), 4u);
    // The disk now holds "disk" under this name, yet reading still gets the pack's content: a
    // write does not change what the pack serves.
    EXPECT_EQ(Slurp(".\\texture\\readme.txt"), "hello");
}

TEST_F(PackTest, ReadsCountElementsLikeDiskFilesAndSetTheEndAtTheLastByte) {
    folder.Write("ten.bin", std::string("0123456789"));
    // The second entry gives a read that runs over the end of ten.bin something wrong to return: X
    // bytes.
    ASSERT_NE(Mount("data.pak", {{"ten.bin", "0123456789"}, {"next", "XXXX"}}), nullptr);
    for (const char* name : {".\\ten.bin", ".\\data\\ten.bin"}) {
        void* h = f().open(name, "rb");
        ASSERT_NE(h, nullptr) << name;
        EXPECT_EQ(f().length(h), 10) << name;
        char buf[16] = {};
        // 12 bytes are asked for and 10 are there: 10 / 4 = 2 whole elements, though the last two
        // bytes are in the buffer too.
        EXPECT_EQ(f().read(buf, 4, 3, h), 2u) << name; // 10 bytes delivered, two whole elements
        EXPECT_EQ(std::string(buf, 10), "0123456789") << name;
        EXPECT_EQ(f().read(buf, 1, 1, h), 0u) << name;
        EXPECT_NE(f().atEnd(h), 0) << name;
        f().close(h);
    }
    // A whole entry in one call: exactly its size, at end at once.
    void* h = f().open(".\\data\\ten.bin", "rb");
    char buf[10];
    EXPECT_EQ(f().read(buf, 1, 10, h), 10u);
    // An ordinary C stream reports its end only after a read has tried to go past it. A pack
    // handle does so as soon as the last byte is delivered.
    EXPECT_EQ(f().atEnd(h), -1);
    f().close(h);
}

TEST_F(PackTest, HandlesOfOnePackReadInTurn) {
    ASSERT_NE(Mount("data.pak", {{"a", "aaaaaa"}, {"b", "bbbbbb"}}), nullptr);
    void* a = f().open(".\\data\\a", "rb");
    void* b = f().open(".\\data\\b", "rb");
    std::string got;
    char c;
    // Both handles read from the same pack file, so each must keep its own position. If they
    // shared one, the letters would not alternate.
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(f().read(&c, 1, 1, a), 1u);
        got += c;
        ASSERT_EQ(f().read(&c, 1, 1, b), 1u);
        got += c;
    }
    EXPECT_EQ(got, "ababab");
    f().close(a);
    f().close(b);
}

TEST_F(PackTest, LinesStopAtTheEntryEndAndFoldCrLf) {
    ASSERT_NE(Mount("data.pak", {{"lines.txt", "one\r\ntwo\n\r\nthree"}, {"after", "NEXT\n"}}),
              nullptr);
    void* h = f().open(".\\data\\lines.txt", "rb");
    ASSERT_NE(h, nullptr);
    char buf[64];
    std::vector<std::string> lines;
    while (f().readLine(buf, sizeof buf, h))
        lines.push_back(buf);
    // The last line has no line break and stops at the end of its entry; running on would add
    // "NEXT" from the entry behind it.
    EXPECT_EQ(lines, (std::vector<std::string>{"one\n", "two\n", "\n", "three"}));
    EXPECT_EQ(f().atEnd(h), -1);
    // A short buffer cuts the line; the rest follows on the next read.
    f().seek(h, 0, 0);
    // A size of 3 leaves room for two characters and the closing zero.
    EXPECT_STREQ(f().readLine(buf, 3, h), "on");
    EXPECT_STREQ(f().readLine(buf, 64, h), "e\n");
    f().close(h);
}

TEST_F(PackTest, SeeksClampToTheEntryAndClearTheEndBeforeIt) {
    // The entry in front makes the start of "f" differ from the start of the pack's data, so a
    // seek clamped to the wrong start would read 'p'.
    ASSERT_NE(Mount("data.pak", {{"pad", "pp"}, {"f", "abcdef"}}), nullptr);
    void* h = f().open(".\\data\\f", "rb");
    char buf[8];
    ASSERT_EQ(f().read(buf, 1, 8, h), 6u);
    ASSERT_EQ(f().atEnd(h), -1);
    // The rows form one sequence: each reads a byte, and seeks from origin 1 start where the row
    // before left off. After 'd' the position is 4, so {1, 1} goes to 5 and reads 'f'; {-10, 1}
    // then clamps to 0 and reads 'a'.
    struct Case {
        long offset;
        int32_t origin;
        char next; // 0: nothing left
    } cases[] = {{2, 0, 'c'}, {-100, 0, 'a'}, {-1, 2, 'f'},  {100, 0, 0},
                 {3, 0, 'd'}, {1, 1, 'f'},    {-10, 1, 'a'}, {0, 2, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(f().seek(h, c.offset, c.origin), 0);
        size_t n = f().read(buf, 1, 1, h);
        if (c.next) {
            EXPECT_EQ(n, 1u) << c.offset << "/" << c.origin;
            EXPECT_EQ(buf[0], c.next) << c.offset << "/" << c.origin;
        } else {
            EXPECT_EQ(n, 0u) << c.offset << "/" << c.origin;
        }
    }
    f().seek(h, 1, 0);
    // The position is still 1 from the seek before, so the next byte is 'b'.
    EXPECT_EQ(f().seek(h, 0, 3), 1); // unknown origin changes nothing
    EXPECT_EQ(f().read(buf, 1, 1, h), 1u);
    EXPECT_EQ(buf[0], 'b');
    f().close(h);
}

// Seeks and reads that reach the file under the packs.
int32_t (*g_diskSeek)(void*, long, int32_t) = nullptr;
size_t (*g_diskRead)(void*, size_t, size_t, void*) = nullptr;
int g_diskSeeks = 0, g_diskReads = 0;
// Counts the call and passes it on. g_diskSeek and g_diskRead must hold the real functions before
// the counting ones are installed.
int32_t CountedSeek(void* handle, long offset, int32_t origin) {
    ++g_diskSeeks;
    return g_diskSeek(handle, offset, origin);
}
size_t CountedRead(void* buffer, size_t size, size_t count, void* handle) {
    ++g_diskReads;
    return g_diskRead(buffer, size, count, handle);
}

// Entries of a pack built from `sizes`, each byte a function of its place in the pack, and
// the bytes of entry i from `offset`.
std::vector<PackWriterEntry> PatternEntries(const std::vector<size_t>& sizes) {
    std::vector<PackWriterEntry> entries;
    // The place runs on from entry to entry instead of starting again at 0, so equal offsets in
    // two entries do not share one pattern.
    size_t at = 12;
    for (size_t i = 0; i < sizes.size(); i++) {
        std::string data(sizes[i], 0);
        // The char keeps bits 13 to 20 of the product. Neighbouring places get unrelated values,
        // so data taken from a wrong offset shows up as a mismatch.
        for (size_t k = 0; k < sizes[i]; k++, at++)
            data[k] = char((at * 2654435761u) >> 13);
        entries.push_back({"e" + std::to_string(i), data});
    }
    return entries;
}

// Reads are served from a window of the pack file held in memory: once it holds the bytes,
// seeks and reads, forward or back and across entries, reach the file not at all; a read
// outside it (the far end of a large entry, then back to the start) fills it again, and a
// transfer larger than half a window goes to the file whole.
TEST_F(PackTest, ReadsComeFromAWindowOfThePackFile) {
    g_diskSeek = f().seek;
    g_diskRead = f().read;
    // The counters go in before the pack is mounted, so that they sit beneath it and see only what
    // the pack asks of the disk.
    f().seek = CountedSeek;
    f().read = CountedRead;
    ASSERT_NE(Mount("data.pak", {{"pad", "pq"}, {"f", "abcdefgh"},
                                 {"big", std::string(100000, 'x') + "yz"}}),
              nullptr);
    void* h = f().open(".\\data\\f", "rb");
    void* pad = f().open(".\\data\\pad", "rb");
    void* big = f().open(".\\data\\big", "rb");
    ASSERT_TRUE(h && pad && big);
    char buf[2];
    // This first read fills the window and is not counted; the steps below start from there.
    ASSERT_EQ(f().read(buf, 1, 2, h), 2u);
    // The steps build on each other. The end of "big" lies outside the window and costs one seek
    // and one read, and so does going back to its start. That refill also holds "pad", which lies
    // just before "big" in the pack, so the last step costs nothing.
    struct Step {
        void* handle;
        long offset;
        int32_t origin;
        char next;
        int seeks, reads; // of the disk file, the read included
    } steps[] = {{h, 0, 1, 'c', 0, 0},       {h, 3, 0, 'd', 0, 0},   {h, 1, 1, 'f', 0, 0},
                 {pad, 1, 0, 'q', 0, 0},     {h, -2, 2, 'g', 0, 0},  {h, 0, 0, 'a', 0, 0},
                 {big, -1, 2, 'z', 1, 1},    {big, 0, 0, 'x', 1, 1}, {pad, 0, 0, 'p', 0, 0}};
    for (const Step& s : steps) {
        g_diskSeeks = g_diskReads = 0;
        EXPECT_EQ(f().seek(s.handle, s.offset, s.origin), 0);
        ASSERT_EQ(f().read(buf, 1, 1, s.handle), 1u);
        EXPECT_EQ(buf[0], s.next) << s.offset << "/" << s.origin;
        EXPECT_EQ(g_diskSeeks, s.seeks) << s.offset << "/" << s.origin;
        EXPECT_EQ(g_diskReads, s.reads) << s.offset << "/" << s.origin;
    }
    std::string whole(100002, 0);
    g_diskReads = 0;
    f().seek(big, 0, 0);
    ASSERT_EQ(f().read(whole.data(), 1, whole.size(), big), whole.size());
    EXPECT_EQ(whole, std::string(100000, 'x') + "yz");
    // All 100002 bytes arrive in a single disk read, not in pieces of a window's size.
    EXPECT_EQ(g_diskReads, 1);
    for (void* handle : {h, pad, big})
        f().close(handle);
    // The packs must be gone before the disk functions are put back, since these assignments write
    // to the interface that mounting changed. Clearing the list keeps TearDown from unmounting
    // them a second time.
    for (MV2PackFile* p : mounted)
        MV2UnmountPackFile(p);
    mounted.clear();
    f().seek = g_diskSeek;
    f().read = g_diskRead;
}

// Reads of every size at every kind of place: inside one window, across a window's end, past
// an entry's end (short), larger than half a window, and back again, in entries smaller and
// larger than a window. Each gets the bytes stored there, as a reader of the whole pack file
// finds them.
TEST_F(PackTest, ReadsAnywhereGetTheStoredBytes) {
    const std::vector<PackWriterEntry> entries = PatternEntries({5, 70000, 4096, 1, 40000, 300});
    ASSERT_NE(Mount("data.pak", entries), nullptr);
    // Each case opens its own handle but the pack stays mounted, so a case starts with whatever
    // window the one before left. The order, jumping between entries, is part of the test.
    struct Case {
        int entry;
        long offset;
        size_t bytes;
    } cases[] = {{0, 0, 5},      {1, 0, 10},       {1, 65000, 2000},  {1, 69990, 100},
                 {0, 2, 10},     {2, 4000, 200},   {1, 100, 40000},   {4, 39999, 1},
                 {3, 0, 1},      {1, 32767, 32769}, {5, 0, 300},       {2, 0, 4096},
                 {4, 4095, 2},   {1, 0, 70000},     {5, 299, 5},       {4, 0, 40000}};
    std::vector<char> got;
    for (const Case& c : cases) {
        const std::string name = ".\\data\\e" + std::to_string(c.entry);
        void* h = f().open(name.c_str(), "rb");
        ASSERT_NE(h, nullptr);
        const std::string& data = entries[size_t(c.entry)].data;
        EXPECT_EQ(f().seek(h, c.offset, 0), 0);
        got.assign(c.bytes, 0);
        const size_t n = f().read(got.data(), 1, c.bytes, h);
        // What is left in the entry limits the read: 100 bytes from 69990 of 70000 give 10. An
        // offset beyond the entry's size would wrap this subtraction, so the cases must stay
        // inside.
        const size_t want = std::min(c.bytes, data.size() - size_t(c.offset));
        ASSERT_EQ(n, want) << c.entry << "@" << c.offset;
        EXPECT_EQ(std::string(got.data(), n), data.substr(size_t(c.offset), n))
            << c.entry << "@" << c.offset << "+" << c.bytes;
        // The end flag must be set exactly when the read took the entry's last byte, and stay
        // clear otherwise.
        EXPECT_EQ(f().atEnd(h) != 0, size_t(c.offset) + n == data.size());
        f().close(h);
    }
}

TEST_F(PackTest, NewestOverlappingPrefixWinsAndOpenHandlesKeepAPack) {
    MV2PackFile* older = Mount("data.pak", {{"sub\\x.txt", "old"}, {"y.txt", "y"}});
    ASSERT_NE(older, nullptr);
    // This prefix lies inside the older pack's folder, so x.txt is found under both. It is given
    // without a closing backslash, which mounting adds.
    MV2PackFile* newer = Mount("extra.pak", {{"X.TXT", "new"}}, ".\\DATA\\sub");
    ASSERT_NE(newer, nullptr);
    EXPECT_STREQ(newer->prefix, ".\\DATA\\sub\\");
    EXPECT_EQ(Slurp(".\\data\\sub\\x.txt"), "new");
    EXPECT_EQ(Slurp(".\\data\\y.txt"), "y");

    void* h = f().open(".\\data\\sub\\x.txt", "rb");
    // An open handle blocks unmounting: the call returns 0 and the handle goes on reading. Once it
    // is closed, the same call succeeds.
    EXPECT_EQ(MV2UnmountPackFile(newer), 0);
    EXPECT_EQ(MV2UnmountPackFile(nullptr), 0);
    char buf[3];
    EXPECT_EQ(f().read(buf, 1, 3, h), 3u);
    EXPECT_EQ(f().close(h), 0);
    EXPECT_EQ(MV2UnmountPackFile(newer), 1);
    // Mount() put the newest pack at the front, so this removes the one just unmounted and
    // TearDown does not touch it again.
    mounted.erase(mounted.begin());
    EXPECT_EQ(Slurp(".\\data\\sub\\x.txt"), "old");
    EXPECT_EQ(MV2CountMountedPacks(), 1);
}

TEST_F(PackTest, DamagedPacksAreRefused) {
    std::vector<PackWriterEntry> entries = {{"a", "1234"}, {"b", "5678"}};
    size_t dir = PackDirectoryOffset(entries);
    // A directory entry takes 64 bytes: the name in the first 56, the data offset at 56 and the
    // size at 60. So d + 64 + 60 is the second entry's size. The negative size is -64, still a
    // multiple of 64, and the offset 0xFFFFFFFF plus 4 bytes of data comes to 3 in 32 bits, which
    // a plain comparison with the file's length would let through.
    struct Case {
        const char* what;
        void (*damage)(std::vector<uint8_t>&, size_t dir);
    } cases[] = {
        {"magic", [](std::vector<uint8_t>& b, size_t) { b[0] = 'X'; }},
        {"short file", [](std::vector<uint8_t>& b, size_t) { b.resize(10); }},
        {"directory past the end",
         [](std::vector<uint8_t>& b, size_t) { PutU32(b, kPackDirOffsetField, 60); }},
        {"negative size",
         [](std::vector<uint8_t>& b, size_t) { PutU32(b, kPackDirSizeField, 0xFFFFFFC0u); }},
        {"data past the end",
         [](std::vector<uint8_t>& b, size_t d) { PutU32(b, d + 64 + 60, 1000); }},
        {"offset wraps", [](std::vector<uint8_t>& b, size_t d) { PutU32(b, d + 56, 0xFFFFFFFFu); }},
        {"unterminated name",
         [](std::vector<uint8_t>& b, size_t d) { std::memset(b.data() + d, 'n', 56); }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = BuildPack(entries);
        c.damage(bytes, dir);
        folder.Write("bad.pak", bytes);
        EXPECT_EQ(MV2MountPackFile(".\\bad.pak"), nullptr) << c.what;
    }
    EXPECT_EQ(MV2MountPackFile(".\\absent.pak"), nullptr);
    // The prefix has the full length but no closing backslash, so there is no room to add one.
    // With the backslash as its last character the same length fits.
    std::string longPrefix(kMV2PackPrefixMax, 'p');
    folder.Write("ok.pak", BuildPack(entries));
    EXPECT_EQ(MV2MountPackFile(".\\ok.pak", longPrefix.c_str()), nullptr);
    longPrefix.back() = '\\';
    MV2PackFile* fits = MV2MountPackFile(".\\ok.pak", longPrefix.c_str());
    EXPECT_NE(fits, nullptr);
    EXPECT_EQ(MV2UnmountPackFile(fits), 1);
    EXPECT_EQ(MV2CountMountedPacks(), 0);
    // Refused mounts, and one that was mounted and unmounted, must leave the interface's open
    // function as it was.
    EXPECT_EQ(f().open, original.open);

    // A size that is not a whole number of entries drops the remainder; an empty pack finds
    // nothing.
    std::vector<uint8_t> bytes = BuildPack(entries);
    // 127 bytes hold one whole entry of 64, and the other 63 are dropped.
    PutU32(bytes, kPackDirSizeField, 64 + 63);
    folder.Write("part.pak", bytes);
    MV2PackFile* part = MV2MountPackFile(".\\part.pak");
    ASSERT_NE(part, nullptr);
    mounted.push_back(part);
    EXPECT_EQ(part->numEntries, 1);
    ASSERT_NE(Mount("empty.pak", {}), nullptr);
    EXPECT_EQ(Slurp(".\\empty\\a"), "<null>");
}

TEST_F(PackTest, PackInsideAnotherPacksFolderIsRefused) {
    // The string needs its length of 12 spelled out, as the literal would otherwise end at its
    // first zero byte. A pack of that name lies both inside data.pak and on disk, and neither may
    // be mounted.
    ASSERT_NE(Mount("data.pak", {{"inner.pak", std::string("PACK\0\0\0\0\0\0\0\0", 12)}}), nullptr);
    folder.Write("data/inner.pak", BuildPack({}));
    EXPECT_EQ(MV2MountPackFile(".\\data\\inner.pak"), nullptr);
}

TEST_F(PackTest, DiscSwitchRemountsTheGamePacks) {
    // Each pack holds a file "f" containing the pack's own name, so reading it shows which pack
    // answered.
    for (const char* name : {"clump.pak", "sound.pak", "data.pak", "lvl1.pak"})
        folder.Write(name, BuildPack({{"f", name}}));
    BmpDesc bmp;
    bmp.width = bmp.height = 4;
    bmp.data = BmpRows(4, 4, 24, [](int32_t, int32_t) { return 0x808080u; });
    const std::vector<uint8_t> picture = BmpFile(bmp);
    folder.Write("texture.pak", BuildPack({{"f", "texture.pak"},
                                           {"gdswitch.bmp", std::string(picture.begin(), picture.end())}}));
    TvImageRegisterImageFormat("bmp", TvImageReadBMP, nullptr);
    // The switch shows its picture over the whole screen and gives the game's view back.
    TvCamera* camera = TvCameraCreate();
    TvFrame* frame = TvFrameCreate();
    TvCameraSetFrame(camera, frame);
    // Moves the view away from the origin, so that finding it at 0 later proves the switch moved
    // it.
    TvFrameTranslate(frame, &kSomewhere, 0);
    TvCamera* savedCamera = gMV2MainCamera;
    gMV2MainCamera = camera;
    gMV2Packs = {};
    gMV2Packs.discInUse = 1;
    // The texture pack has to be mounted before the packs are closed, because it holds the
    // picture. The picture stays in memory after its pack is gone.
    gMV2Packs.texture = MV2MountPackFile(".\\texture.pak");
    ASSERT_NE(gMV2Packs.texture, nullptr);
    MV2ClosePacks();
    EXPECT_EQ(MV2CountMountedPacks(), 0);
    ASSERT_NE(gMV2Packs.switchPicture, nullptr);
    EXPECT_EQ(gMV2Packs.switchPicture->width, 4);
    EXPECT_EQ(camera->viewWindow.x, 1.0f);
    EXPECT_EQ(TvFrameGetMatrix(frame)->pos.x, 0.0f);
    gMV2Packs.discInUse = 1;
    MV2MountLevelPack("lvl1");
    ASSERT_NE(gMV2Packs.level, nullptr);
    MV2OpenPacks(26);
    EXPECT_EQ(gMV2Packs.clump, nullptr); // same disc: nothing happens
    // 45 leaves disc 1 in use, while 27 changes to disc 2 and mounts the packs again.
    MV2OpenPacks(45);
    EXPECT_EQ(gMV2Packs.discInUse, 1);
    MV2OpenPacks(27);
    EXPECT_EQ(gMV2Packs.discInUse, 2);
    EXPECT_EQ(gMV2Packs.packsClosed, 0);
    EXPECT_EQ(gMV2Packs.switchPicture, nullptr);
    EXPECT_FLOAT_EQ(camera->viewWindow.x, 0.55f);
    EXPECT_FLOAT_EQ(camera->viewWindow.y, 0.55f);
    // The game's camera pointer is put back first, then the frame is detached from the camera
    // before it is destroyed, so neither is left pointing at it.
    gMV2MainCamera = savedCamera;
    TvCameraSetFrame(camera, nullptr);
    TvFrameDestroy(frame);
    // Clump, sound, data and texture, plus the level pack that was mounted before the switch. None
    // of them is in the fixture's list, so they are unmounted here.
    EXPECT_EQ(MV2CountMountedPacks(), 5);
    EXPECT_EQ(Slurp(".\\sound\\f"), "sound.pak");
    EXPECT_EQ(Slurp(".\\lvl1\\f"), "lvl1.pak");
    MV2UnmountAllPacks();
    EXPECT_EQ(MV2CountMountedPacks(), 0);
    EXPECT_EQ(gMV2Packs.level, nullptr);
}

} // namespace

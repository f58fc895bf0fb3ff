// Default file and string slots of the engine instance.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "engine/core/file_interface.h"
#include "engine/core/string_interface.h"
#include "tools/writers/null_device.h"

namespace {

class FileStringTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running without an engine.
    void SetUp() override { ASSERT_TRUE(engine_.ok()); }
    TvFileInterface& files = *TvEngineGetFileInterface();
    TvStringInterface& strings = TvEngineInstancePtr->stringFuncs;
    NullEngine engine_;
};

// Counts opens and closes through the file slots, so a leaked handle shows.
struct HandleCount {
    // The members are static because the file slots are plain function pointers and carry no
    // object. realOpen and realClose must be set before Open and Close are installed.
    static inline int open = 0;
    static inline void* (*realOpen)(const char*, const char*);
    static inline int32_t (*realClose)(void*);
    static void* Open(const char* n, const char* m) {
        void* h = realOpen(n, m);
        // Only a successful open counts, so looking for a missing file leaves the number
        // unchanged.
        open += h != nullptr;
        return h;
    }
    static int32_t Close(void* h) {
        open--;
        return realClose(h);
    }
};

TEST_F(FileStringTest, ExistsAndLengthLeaveNoTrace) {
    // mkdtemp writes the final name over the X characters, so this must be a writable array.
    char pattern[] = "/tmp/marovant_files_XXXXXX";
    std::string dir = mkdtemp(pattern);
    std::string path = dir + "/Data.BIN";
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs("0123456789", f);
    std::fclose(f);

    // The real functions are saved before the slots are replaced; the other way round, Open would
    // call itself without end.
    HandleCount::realOpen = files.open;
    HandleCount::realClose = files.close;
    files.open = HandleCount::Open;
    files.close = HandleCount::Close;
    EXPECT_FALSE(files.exists((dir + "/missing.bin").c_str()));
    EXPECT_TRUE(files.exists((dir + "\\data.bin").c_str())); // game path form, any case
    // The count is back at zero, so exists closes whatever it opened for its check.
    EXPECT_EQ(HandleCount::open, 0);

    void* h = files.open(path.c_str(), "rb");
    ASSERT_NE(h, nullptr);
    char c = 0;
    // Moves the position off the start, so that the read after length shows it was set back to 0
    // and not merely left alone.
    files.read(&c, 1, 1, h);
    EXPECT_EQ(files.length(h), 10);
    ASSERT_EQ(files.read(&c, 1, 1, h), 1u);
    EXPECT_EQ(c, '0'); // back at the start
    // Origin 2 counts from the end, so this goes to position 13 in a file of 10 bytes. The seek
    // succeeds, but the next read returns nothing and the end is reported.
    EXPECT_EQ(files.seek(h, 3, 2), 0);
    EXPECT_EQ(files.read(&c, 1, 1, h), 0u);
    EXPECT_NE(files.atEnd(h), 0);
    EXPECT_EQ(files.close(h), 0);
    EXPECT_EQ(HandleCount::open, 0);
    std::remove(path.c_str());
    rmdir(dir.c_str());
}

TEST_F(FileStringTest, CompareIgnoringCaseFoldsOnlyAsciiLetters) {
    // "[" and "{" differ only by 0x20, as do the bytes E9 and C9. Folding by that bit without
    // checking for a letter would make each pair equal.
    struct Case {
        const char *a, *b;
        int sign;
    } cases[] = {
        {"Texture.BMP", "tEXTURE.bmp", 0},
        {"abc", "abcd", -1},
        {"abd", "ABC", 1},
        {"[", "{", -1},
        {"\xE9", "\xC9", 1},
        {"", "", 0},
    };
    for (const Case& c : cases) {
        int r = strings.compareNoCase(c.a, c.b);
        // Only the sign is compared, since the size of the result is not fixed.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
    // A null on either side counts as equal, so a result of 0 doesn't prove that two strings were
    // there.
    EXPECT_EQ(strings.compareNoCase(nullptr, "a"), 0);
    EXPECT_EQ(strings.compareNoCase("a", nullptr), 0);
}

TEST_F(FileStringTest, CharacterSearchesAndCaseChanges) {
    const char* s = "a/b/c";
    EXPECT_EQ(strings.findLastChar(s, '/'), s + 3);
    EXPECT_EQ(strings.findChar(s, '/'), s + 1);
    EXPECT_EQ(strings.findChar(s, 'z'), nullptr);
    EXPECT_EQ(strings.findLastChar(s, 'z'), nullptr);
    // The closing zero is part of the search, so looking for 0 gives the end of the string, s + 5,
    // from both functions.
    EXPECT_EQ(strings.findChar(s, 0), s + 5);
    EXPECT_EQ(strings.findLastChar(s, 0), s + 5);

    // An array and not a literal, because the case is changed in place. The digit and the byte E9
    // stay as they are.
    char text[] = "MiXeD 9\xE9";
    EXPECT_STREQ(strings.toUpper(text), "MIXED 9\xE9");
    EXPECT_STREQ(strings.toLower(text), "mixed 9\xE9");
    EXPECT_EQ(strings.toUpper(nullptr), nullptr);

    char buffer[32];
    strings.format(buffer, "%s-%d", "x", 7);
    EXPECT_STREQ(buffer, "x-7");
    int v = 0;
    EXPECT_EQ(strings.scan("42", "%d", &v), 1);
    EXPECT_EQ(v, 42);
}

// A drive letter with its colon is enough, even without a backslash after it. The character before
// the colon must be a letter, so "1:" is relative, as are an empty and a null name.
TEST(PathIsAbsolute, BackslashOrDriveLetter) {
    struct Case {
        const char* name;
        bool absolute;
    } cases[] = {{"\\texture\\a.bmp", true},
                 {"c:\\x", true},
                 {"Z:", true},
                 {"texture\\a.bmp", false},
                 {".\\a", false},
                 {"1:", false},
                 {"", false},
                 {nullptr, false}};
    for (const Case& c : cases) {
        // A null pointer must not be streamed as a string, so the message uses a word in its
        // place.
        EXPECT_EQ(TvPathIsAbsolute(c.name), c.absolute) << (c.name ? c.name : "null");
    }
}

} // namespace

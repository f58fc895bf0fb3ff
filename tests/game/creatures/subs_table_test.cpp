/*
 * Parses tables of craft definitions from memory and looks the records up by name. One test lays
 * its bytes out by hand to pin the offsets, while the others build them with the writer and vary
 * counts, names and length. The parsed table is global, so a small guard object loads it and frees
 * it again at the end of each scope. Definitions found in the table are read while that guard is
 * alive.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "game/creatures/submarines.h"
#include "shell/sounds.h"
#include "tools/writers/subs_writer.h"

namespace {

// Stores the lowest byte first whatever the host's byte order: 0x00070005 becomes 05 00 07 00. The
// buffer must already reach at least four bytes past the offset, since nothing is grown here.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

SubRecordSpec Named(const std::string& name, float maxSpeed = 0.1f) {
    SubRecordSpec r;
    r.name = name;
    r.maxSpeed = maxSpeed;
    return r;
}

// Ties the global table to a scope, so it is freed even when an ASSERT leaves the test early. Two
// of these must not overlap, because both would work on the same table. The result is the parser's
// return value, not the number of records.
struct Loaded {
    explicit Loaded(const std::vector<uint8_t>& bytes) {
        result = MV2ParseSubDefinitions(bytes.data(), bytes.size());
    }
    ~Loaded() { MV2FreeSubDefinitions(); }
    int32_t result;
};

} // namespace

// Bytes laid out by hand, as the table describes them.
TEST(SubsTable, ReadsHandWrittenRecord) {
    // A 32-byte header is followed by one 800-byte record. The zero fill also ends the strings
    // copied in below without their terminators.
    std::vector<uint8_t> b(32 + 800, 0);
    Put32(b, 8, 1);
    uint8_t* r = b.data() + 32;
    std::memcpy(r, "HAND", 4);
    const float maxSpeed = 0.25f, accel = 0.5f, pitch = 0.03f, z = 4.0f, factor = 2.0f;
    std::memcpy(r + 20, &maxSpeed, 4);
    std::memcpy(r + 28, &accel, 4);
    // The part count is a single byte, and the parts begin at offset 40: the first one has its
    // factor at 40, its tags at 52 and its flags at 56.
    r[36] = 1;
    std::memcpy(r + 40, &factor, 4);
    Put32(b, 32 + 40 + 12, 0x00070005);
    Put32(b, 32 + 40 + 16, 2 | 64);
    r[600] = 0;
    std::memcpy(r + 601, "GP1ENGINE", 9);
    Put32(b, 32 + 636, 77);
    // The cast keeps the two's complement bits, so the reader gets -1500 back from a signed field.
    Put32(b, 32 + 640, uint32_t(-1500));
    std::memcpy(r + 656, &pitch, 4);
    // Only z is set, so the vector (0, 0, 4) has length 4 and must come out as (0, 0, 1).
    std::memcpy(r + 684, &z, 4);
    // 688 + 4 x 27 = 796, so entry 27 fills the last four bytes of the record and a shift in the
    // layout would show here.
    Put32(b, 32 + 688 + 4 * 27, 9);
    Loaded loaded(b);
    ASSERT_EQ(loaded.result, 1);
    const MV2SubDefinition* d = MV2FindSubDefinition("HAND");
    ASSERT_NE(d, nullptr);
    EXPECT_FLOAT_EQ(d->maxSpeed, 0.25f);
    EXPECT_FLOAT_EQ(d->acceleration, 0.5f);
    EXPECT_EQ(d->partCount, 1);
    EXPECT_FLOAT_EQ(d->parts[0].factor, 2.0f);
    EXPECT_EQ(d->parts[0].tags, 0x00070005u);
    ASSERT_NE(d->parts[0].firstAxis, nullptr);
    EXPECT_FLOAT_EQ(d->parts[0].firstAxis->y, 1.0f);  // flag 64: first axis Y
    EXPECT_FLOAT_EQ(d->parts[0].secondAxis->x, 1.0f); // second axis X
    // Comparing with the sound lookup itself keeps the test independent of the actual id.
    EXPECT_EQ(d->soundId, MV2FindSoundByName("GP1ENGINE"));
    EXPECT_EQ(d->soundBase, -1500);
    EXPECT_FLOAT_EQ(d->maxPitchRate, 0.03f);
    EXPECT_FLOAT_EQ(d->vector.z, 1.0f); // normalised
    EXPECT_EQ(d->ammunition[27], 9);
}

TEST(SubsTable, Cases) {
    SubRecordSpec elevenParts = Named("MANY");
    elevenParts.partCount = 11;
    elevenParts.attachmentCount = 200;
    SubRecordSpec unknownSound = Named("QUIET");
    unknownSound.soundName = "NOSUCHSOUND";
    std::vector<SubRecordSpec> thirtyOne;
    for (int i = 0; i < 31; ++i)
        thirtyOne.push_back(Named("S" + std::to_string(i)));

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* lookup;
        bool found;
        int32_t count;
        float maxSpeed;
    };
    // The count reported is that of records really indexed: a header saying 5 with two records
    // gives 2. For duplicates both records count, but the lookup returns the first, with speed
    // 1.0. With 31 records, "s30" reaches the last one and checks case folding as well.
    const Case cases[] = {
        {"lower-case lookup", SubsFileBytes(1, {Named("SCOUT")}), "scout", true, 1, 0.1f},
        {"duplicate names: first wins",
         SubsFileBytes(2, {Named("TWIN", 1.0f), Named("TWIN", 2.0f)}), "TWIN", true, 2, 1.0f},
        {"count 0", SubsFileBytes(0, {Named("SCOUT")}), "SCOUT", false, 0, 0.0f},
        {"count above the records present", SubsFileBytes(5, {Named("A"), Named("B")}), "B", true,
         2, 0.1f},
        {"count 31", SubsFileBytes(31, thirtyOne), "s30", true, 31, 0.1f},
        {"unterminated name", SubsFileBytes(1, {Named("ABCDEFGHIJKLMNOP")}), "abcdefghijklmnop",
         true, 1, 0.1f},
        {"a longer name finds nothing", SubsFileBytes(1, {Named("ABCDEFGHIJKLMNOP")}),
         "ABCDEFGHIJKLMNOPQ", false, 1, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Loaded loaded(c.bytes);
        // Parsing succeeds even with a count of 0, so 1 does not mean that there is a record to
        // find.
        EXPECT_EQ(loaded.result, 1);
        EXPECT_EQ(MV2CountSubDefinitions(), c.count);
        const MV2SubDefinition* d = MV2FindSubDefinition(c.lookup);
        EXPECT_EQ(d != nullptr, c.found);
        if (d) {
            EXPECT_FLOAT_EQ(d->maxSpeed, c.maxSpeed);
        }
    }

    {
        SCOPED_TRACE("part count 11, attachment count 200");
        Loaded loaded(SubsFileBytes(1, {elevenParts}));
        const MV2SubDefinition* d = MV2FindSubDefinition("MANY");
        ASSERT_NE(d, nullptr);
        // Both counts, 11 and 200, are cut to 10 rather than making the record fail.
        EXPECT_EQ(d->partCount, 10);
        EXPECT_EQ(d->attachmentCount, 10);
    }
    {
        SCOPED_TRACE("unknown sound");
        Loaded loaded(SubsFileBytes(1, {unknownSound}));
        ASSERT_NE(MV2FindSubDefinition("QUIET"), nullptr);
        // A sound name that is not found gives id 215 and leaves the record usable.
        EXPECT_EQ(MV2FindSubDefinition("QUIET")->soundId, 215);
    }
    {
        SCOPED_TRACE("half a record is not indexed");
        std::vector<uint8_t> bytes = SubsFileBytes(2, {Named("A"), Named("B")});
        // Two records take 32 + 1600 bytes; cutting 400 leaves the first whole and the second with
        // 400 of its 800 bytes.
        bytes.resize(bytes.size() - 400);
        Loaded loaded(bytes);
        EXPECT_EQ(MV2CountSubDefinitions(), 1);
        EXPECT_EQ(MV2FindSubDefinition("B"), nullptr);
    }
}

TEST(SubsTable, LookupNeverWritesTheCallersName) {
    Loaded loaded(SubsFileBytes(1, {Named("SCOUT")}));
    // The mixed-case name makes the lookup fold case, and the comparison afterwards shows that the
    // folding did not happen in the caller's buffer.
    const char name[] = "Scout";
    EXPECT_NE(MV2FindSubDefinition(name), nullptr);
    EXPECT_STREQ(name, "Scout");
    EXPECT_EQ(MV2FindSubDefinition(nullptr), nullptr);
}

TEST(SubsTable, NotLoadedOrEmptyInput) {
    // Frees first so that the lookup below meets no table, whichever tests ran before.
    MV2FreeSubDefinitions();
    EXPECT_EQ(MV2FindSubDefinition("SCOUT"), nullptr);
    // Missing input returns 0, unlike a valid header with no records, which returns 1.
    EXPECT_EQ(MV2ParseSubDefinitions(nullptr, 0), 0);
}

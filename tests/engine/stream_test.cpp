// Chunk streams over memory and files: short reads, growth of write buffers, chunk search,
// bounds of chunk headers, real and integer round trips, and the error each misuse records.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/core/error.h"
#include "engine/core/stream.h"
#include "tools/writers/chunk_writer.h"
#include "tools/writers/null_device.h"

namespace {

// Keeps an engine running for the whole of a test, since streams cannot be opened without it, and
// looks after temporary files. The engine is a member, so it is built before SetUp and destroyed
// after TearDown.
class StreamTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(engine_.ok()); }
    // The record is returned by value because the pointer from TvErrorGet may refer to the local
    // variable.
    TvErrorRecord LastError() {
        TvErrorRecord r;
        return *TvErrorGet(&r);
    }
    void ExpectError(uint32_t pluginId, uint32_t code) {
        TvErrorRecord e = LastError();
        EXPECT_EQ(e.pluginID, pluginId);
        EXPECT_EQ(e.errorCode, code);
    }
    // A file name in a fresh folder, removed with the test.
    std::string TempFile(const char* name) {
        // The folder is made on first use and shared by later names in the same test. mkdtemp
        // writes the final name into its argument, which is why the pattern is a writable array
        // and not a literal.
        if (dir_.empty()) {
            char pattern[] = "/tmp/marovant_stream_XXXXXX";
            dir_ = mkdtemp(pattern);
        }
        // The name is noted before the file exists. Removing a file that was never created fails
        // harmlessly in TearDown.
        files_.push_back(dir_ + "/" + name);
        return files_.back();
    }
    void TearDown() override {
        for (const std::string& f : files_)
            std::remove(f.c_str());
        // rmdir removes empty folders only, so the files have to go first.
        if (!dir_.empty()) rmdir(dir_.c_str());
    }
    NullEngine engine_;
    std::string dir_;
    std::vector<std::string> files_;
};

TEST_F(StreamTest, ShortMemoryReadReturnsWhatIsThereAndStaysUsable) {
    std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8};
    TvStream* s = OpenReadStream(bytes);
    ASSERT_NE(s, nullptr);
    uint8_t out[12] = {};
    // Twelve bytes are asked for and eight are there: the call hands over the eight and also
    // records the end of the stream. A caller that ignores the count would miss the shortfall.
    EXPECT_EQ(TvStreamRead(s, out, 12), 8u);
    ExpectError(kTvPluginIdCore, E_TV_ENDOFSTREAM);
    EXPECT_EQ(out[7], 8);
    EXPECT_EQ(TvStreamRead(s, out, 1), 0u);
    EXPECT_TRUE(TvStreamClose(s, nullptr));
}

TEST_F(StreamTest, MemoryWritesGrowIn512ByteSteps) {
    TvStream* s = TvStreamOpen(TV_STREAM_MEMORY, TV_STREAM_WRITE, nullptr);
    ASSERT_NE(s, nullptr);
    for (int i = 0; i < 700; i++) {
        uint8_t b = uint8_t(i);
        ASSERT_EQ(TvStreamWrite(s, &b, 1), s);
    }
    // The size of a write stream is its capacity, not the amount written. The first byte grows it
    // to 512 and the 513th to 1024, which holds the 700 bytes.
    EXPECT_EQ(s->size, 1024u);
    std::vector<uint8_t> big(600, 0xEE); // 600 >= 512: grows by the length itself
    ASSERT_EQ(TvStreamWrite(s, big.data(), uint32_t(big.size())), s);
    // 700 + 600 = 1300 bytes no longer fit into 1024, and the step is the larger 600, so 1024 +
    // 600 = 1624.
    EXPECT_EQ(s->size, 1624u);
    TvMemory memory{};
    EXPECT_TRUE(TvStreamClose(s, &memory));
    // Closing reports the bytes written, not the capacity of 1624, and hands the buffer to the
    // caller.
    ASSERT_EQ(memory.length, 1300u);
    // The value is cut to a byte, so both sides are 699 - 512 = 187.
    EXPECT_EQ(memory.start[699], uint8_t(699));
    EXPECT_EQ(memory.start[1299], 0xEE);

    // Appending continues behind the data handed in.
    s = TvStreamOpen(TV_STREAM_MEMORY, TV_STREAM_APPEND, &memory);
    uint8_t tail = 0x77;
    ASSERT_EQ(TvStreamWrite(s, &tail, 1), s);
    EXPECT_TRUE(TvStreamClose(s, &memory));
    // The descriptor is updated by the close, because growing for the extra byte may have moved
    // the buffer.
    EXPECT_EQ(memory.length, 1301u);
    EXPECT_EQ(memory.start[1300], 0x77);
    TvFree(memory.start);
}

TEST_F(StreamTest, ClosingAWriteStreamWithoutADescriptorFreesItsBuffer) {
    TvStream* s = TvStreamOpen(TV_STREAM_MEMORY, TV_STREAM_WRITE, nullptr);
    uint32_t word = 5;
    ASSERT_EQ(TvStreamWrite(s, &word, 4), s);
    // The false result tells the caller that the data had nowhere to go; the stream itself is
    // closed all the same.
    EXPECT_FALSE(TvStreamClose(s, nullptr)); // the leak checker sees the buffer freed
    ExpectError(0, E_TV_NULLP);
}

// An append stream closed without a descriptor leaves the caller's buffer to the caller (the
// sanitizer reports a double free otherwise); one that had to grow frees its moved buffer.
TEST_F(StreamTest, ClosingAnAppendStreamWithoutADescriptorKeepsTheCallersBuffer) {
    // The block comes from TvMalloc because the stream may have to grow it through the same
    // allocator.
    TvMemory memory{static_cast<uint8_t*>(TvMalloc(16)), 16};
    ASSERT_NE(memory.start, nullptr);
    TvStream* s = TvStreamOpen(TV_STREAM_MEMORY, TV_STREAM_APPEND, &memory);
    ASSERT_NE(s, nullptr);
    // Nothing was written, so the buffer was not replaced and the TvFree below is its one release.
    EXPECT_FALSE(TvStreamClose(s, nullptr));
    ExpectError(0, E_TV_NULLP);
    TvFree(memory.start);

    // A write moves the buffer (a new block of 16 + 512 bytes): the stream's own to free.
    memory = TvMemory{static_cast<uint8_t*>(TvMalloc(16)), 16};
    s = TvStreamOpen(TV_STREAM_MEMORY, TV_STREAM_APPEND, &memory);
    std::vector<uint8_t> big(4096, 1);
    ASSERT_EQ(TvStreamWrite(s, big.data(), uint32_t(big.size())), s);
    // Growing a block may extend it in place or move it, depending on the allocator. Ownership on
    // a failed close follows from that, so the pointers must be compared while the stream still
    // exists.
    if (s->buffer != memory.start) {
        EXPECT_FALSE(TvStreamClose(s, nullptr)); // freed by the close, not by the caller
    } else {
        EXPECT_FALSE(TvStreamClose(s, nullptr)); // grown in place: still the caller's
        TvFree(memory.start);
    }
}

TEST_F(StreamTest, ChunkSearchSkipsOtherChunksAndFailsAtTheEnd) {
    ChunkWriter w;
    w.Chunk(TV_ID_STRING, std::vector<uint8_t>(8, 'x'));
    // The clump's payload is one struct chunk with a 12-byte header and 4 bytes of data, which
    // gives the length of 16 checked below.
    w.Begin(TV_ID_CLUMP, 0x300).Chunk(TV_ID_STRUCT, {1, 0, 0, 0}).End();
    TvStream* s = OpenReadStream(w.data());
    uint32_t length = 0, version = 0;
    ASSERT_TRUE(TvStreamFindChunk(s, TV_ID_CLUMP, &length, &version));
    EXPECT_EQ(length, 16u);
    EXPECT_EQ(version, 0x300u);
    // A successful search stops at the start of the found chunk's payload, so the next search
    // finds the struct nested inside the clump. The length and version pointers may be null.
    EXPECT_TRUE(TvStreamFindChunk(s, TV_ID_STRUCT, nullptr, nullptr));
    TvStreamClose(s, nullptr);

    s = OpenReadStream(w.data());
    EXPECT_FALSE(TvStreamFindChunk(s, TV_ID_WORLD, &length, nullptr));
    // A failed search uses up the stream. Looking for something else afterwards needs a fresh
    // stream, as the reopening above shows.
    EXPECT_EQ(s->position, s->size);
    ExpectError(kTvPluginIdCore, E_TV_ENDOFSTREAM);
    TvStreamClose(s, nullptr);
}

TEST_F(StreamTest, HeadersRunningPastTheStreamAreRefused) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // The header promises 5 bytes while only 4 follow.
    cases.push_back({"length past the end", ChunkWriter().Header(TV_ID_STRUCT, 5).U32(0).data()});
    // Read as a signed number, this length would be -16, so a bounds check done with signed
    // arithmetic could let it through.
    cases.push_back({"huge length", ChunkWriter().Header(TV_ID_STRUCT, 0xFFFFFFF0u).data()});
    // Six bytes are half of a 12-byte header.
    cases.push_back({"truncated header", {1, 0, 0, 0, 4, 0}});
    for (const Case& c : cases) {
        TvStream* s = OpenReadStream(c.bytes);
        uint32_t type = 0;
        EXPECT_FALSE(TvStreamReadChunkHeader(s, &type, nullptr, nullptr)) << c.name;
        // The search runs on the same stream after the refused header and must fail too, instead
        // of stepping over the bad length.
        EXPECT_FALSE(TvStreamFindChunk(s, TV_ID_CLUMP, nullptr, nullptr)) << c.name;
        ExpectError(kTvPluginIdCore, E_TV_ENDOFSTREAM);
        TvStreamClose(s, nullptr);
    }
    // Exactly filling the stream is fine.
    std::vector<uint8_t> exact = ChunkWriter().Header(TV_ID_STRUCT, 4).U32(7).data();
    TvStream* s = OpenReadStream(exact);
    uint32_t length = 0;
    // The header takes 12 bytes and the payload 4, which is the whole 16-byte stream. The bound is
    // therefore inclusive.
    EXPECT_TRUE(TvStreamReadChunkHeader(s, nullptr, &length, nullptr));
    EXPECT_EQ(length, 4u);
    TvStreamClose(s, nullptr);
}

TEST_F(StreamTest, MisuseRecordsTheMatchingError) {
    std::vector<uint8_t> bytes(16, 0);
    uint8_t buffer[4];
    // One misuse with the error it must leave behind. The calls capture the local byte vector and
    // buffer by reference, so they may run only within this test.
    struct Case {
        const char* name;
        std::function<bool()> call; // true when the call reported failure
        uint32_t pluginId, code;
    };
    std::vector<Case> cases = {
        {"read of length 0",
         [&] {
             TvStream* s = OpenReadStream(bytes);
             bool failed = TvStreamRead(s, buffer, 0) == 0;
             TvStreamClose(s, nullptr);
             return failed;
         },
         0, E_TV_INVALIDPARAM},
        {"write to a read stream",
         [&] {
             TvStream* s = OpenReadStream(bytes);
             bool failed = TvStreamWrite(s, buffer, 4) == nullptr;
             TvStreamClose(s, nullptr);
             return failed;
         },
         kTvPluginIdCore, E_TV_ACCESSTYPE},
        {"read from a write stream",
         [&] {
             TvStream* s = TvStreamOpen(TV_STREAM_MEMORY, TV_STREAM_WRITE, nullptr);
             // Both reading and skipping must be refused; the skip is tried only if the read has
             // failed.
             bool failed = TvStreamRead(s, buffer, 4) == 0 && TvStreamSkip(s, 4) == nullptr;
             // Closing a write stream without a descriptor records an error of its own, which
             // could hide the one being tested.
             TvMemory m{};
             TvStreamClose(s, &m);
             return failed;
         },
         kTvPluginIdCore, E_TV_ACCESSTYPE},
        {"skip past the end",
         [&] {
             TvStream* s = OpenReadStream(bytes);
             // Skipping 17 of 16 bytes fails, yet the position still moves to the end.
             bool failed = TvStreamSkip(s, 17) == nullptr && s->position == 16;
             TvStreamClose(s, nullptr);
             return failed;
         },
         kTvPluginIdCore, E_TV_ENDOFSTREAM},
        {"named file with access 4",
         [&] { return TvStreamOpen(TV_STREAM_FILENAME, 4, "x.dff") == nullptr; }, kTvPluginIdCore,
         E_TV_ACCESSTYPE},
        {"memory with access 4",
         [&] { return TvStreamOpen(TV_STREAM_MEMORY, 4, nullptr) == nullptr; }, kTvPluginIdCore,
         E_TV_ACCESSTYPE},
        {"unknown stream type", [&] { return TvStreamOpen(7, 1, "x") == nullptr; }, kTvPluginIdCore,
         E_TV_STREAMTYPE},
        {"file handle missing", [&] { return TvStreamOpen(TV_STREAM_FILE, 1, nullptr) == nullptr; },
         0, E_TV_NULLP},
        {"missing file",
         [&] { return TvStreamOpen(TV_STREAM_FILENAME, 1, "/nonexistent/x.dff") == nullptr; }, 0,
         E_TV_FILEOPEN},
    };
    for (const Case& c : cases) {
        // Restarting the engine separates the cases, so an error left by one case cannot satisfy
        // the next.
        ASSERT_TRUE(TvEngineStop() && TvEngineStart());
        EXPECT_TRUE(c.call()) << c.name;
        TvErrorRecord e = LastError();
        EXPECT_EQ(e.pluginID, c.pluginId) << c.name;
        EXPECT_EQ(e.errorCode, c.code) << c.name;
    }
}

TEST_F(StreamTest, WrittenChunksMatchTheFixtureAndReadBack) {
    const int32_t ints[3] = {-1, 2, 0x12345678};
    std::vector<float> reals(100);
    // The values run from -3.0 to 46.5 in halves, which floats hold exactly, so they can be
    // compared without a tolerance.
    for (size_t i = 0; i < reals.size(); i++)
        reals[i] = float(i) * 0.5f - 3.0f;
    const std::vector<float> original = reals;

    TvStream* s = TvStreamOpen(TV_STREAM_MEMORY, TV_STREAM_WRITE, nullptr);
    // The length must be known before the data is written: 3 integers make 12 bytes and 100 reals
    // make 400.
    ASSERT_TRUE(TvStreamWriteChunkHeader(s, TV_ID_GEOMETRY, 12 + 400, kTvChunkVersion));
    ASSERT_TRUE(TvStreamWriteInt(s, ints, sizeof(ints)));
    ASSERT_TRUE(TvStreamWriteReal(s, reals.data(), uint32_t(reals.size() * 4))); // > 256 bytes
    TvMemory memory{};
    ASSERT_TRUE(TvStreamClose(s, &memory));
    EXPECT_EQ(reals, original); // the caller's data is left alone

    ChunkWriter w;
    // The same chunk is built a second time by the test's own writer. Comparing the bytes catches
    // a mistake that reading and writing through the same stream code would cancel out.
    w.Begin(TV_ID_GEOMETRY);
    for (int32_t v : ints)
        w.I32(v);
    for (float v : reals)
        w.F32(v);
    w.End();
    ASSERT_EQ(std::vector<uint8_t>(memory.start, memory.start + memory.length), w.data());
    TvFree(memory.start);

    s = OpenReadStream(w.data());
    uint32_t length = 0;
    ASSERT_TRUE(TvStreamFindChunk(s, TV_ID_GEOMETRY, &length, nullptr));
    EXPECT_EQ(length, 412u);
    int32_t readInts[3];
    std::vector<float> readReals(100);
    ASSERT_TRUE(TvStreamReadInt(s, readInts, sizeof(readInts)));
    ASSERT_TRUE(TvStreamReadReal(s, readReals.data(), 400));
    EXPECT_EQ(readInts[2], 0x12345678);
    EXPECT_EQ(readReals, original);
    // The two reads took 12 + 400 = 412 bytes, the whole payload, and this was the last chunk.
    EXPECT_EQ(TvStreamReadInt(s, readInts, 4), nullptr); // nothing left
    TvStreamClose(s, nullptr);
}

TEST_F(StreamTest, FileStreamsGoThroughTheFileInterface) {
    std::string path = TempFile("model.dff");
    ChunkWriter w;
    w.Chunk(TV_ID_STRING, {'a', 'b', 'c', 0});
    w.Chunk(TV_ID_STRUCT, {9, 0, 0, 0});

    TvStream* s = TvStreamOpen(TV_STREAM_FILENAME, TV_STREAM_WRITE, path.c_str());
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(TvStreamWrite(s, w.data().data(), uint32_t(w.data().size())));
    // Unlike a memory stream, a file stream opened for writing closes successfully without a
    // descriptor.
    ASSERT_TRUE(TvStreamClose(s, nullptr));

    s = TvStreamOpen(TV_STREAM_FILENAME, TV_STREAM_READ, path.c_str());
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(TvStreamFindChunk(s, TV_ID_STRUCT, nullptr, nullptr));
    int32_t value = 0;
    ASSERT_TRUE(TvStreamReadInt(s, &value, 4));
    EXPECT_EQ(value, 9);
    uint8_t more[4];
    EXPECT_EQ(TvStreamRead(s, more, 4), 0u);
    ExpectError(kTvPluginIdCore, E_TV_ENDOFSTREAM);
    EXPECT_TRUE(TvStreamClose(s, nullptr));

    // A handle given by the caller is closed by the stream too.
    FILE* f = std::fopen(path.c_str(), "rb");
    s = TvStreamOpen(TV_STREAM_FILE, TV_STREAM_READ, f);
    // Twelve bytes are the first chunk's header, so the read that follows starts at its text. The
    // four bytes include the terminator, which makes the string comparison valid.
    ASSERT_TRUE(TvStreamSkip(s, 12));
    uint8_t text[4];
    ASSERT_EQ(TvStreamRead(s, text, 4), 4u);
    EXPECT_STREQ(reinterpret_cast<char*>(text), "abc");
    EXPECT_TRUE(TvStreamClose(s, nullptr));
}

TEST_F(StreamTest, FileReadsStopAtTheEndOfTheFile) {
    std::string path = TempFile("damaged.dff");
    ChunkWriter w;
    w.Chunk(TV_ID_STRUCT, {1, 2, 3, 4});
    // The file has 32 bytes: a 16-byte struct chunk, then a clump header that promises 1000 bytes
    // with 4 behind it.
    w.Header(TV_ID_CLUMP, 1000).U32(0);
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(w.data().data(), 1, w.data().size(), f);
    std::fclose(f);

    TvStream* s = TvStreamOpen(TV_STREAM_FILENAME, TV_STREAM_READ, path.c_str());
    ASSERT_NE(s, nullptr);
    // The type matches, but a chunk that does not fit into the file is not reported as found.
    EXPECT_FALSE(TvStreamFindChunk(s, TV_ID_CLUMP, nullptr, nullptr));
    ExpectError(kTvPluginIdCore, E_TV_ENDOFSTREAM);
    TvStreamClose(s, nullptr);

    // The restart keeps the error of the failed search from passing as the error of the skip
    // below.
    ASSERT_TRUE(TvEngineStop() && TvEngineStart());
    s = TvStreamOpen(TV_STREAM_FILENAME, TV_STREAM_READ, path.c_str());
    ASSERT_TRUE(TvStreamSkip(s, 16));
    // Only 16 bytes remain. The C library can seek past the end of a file without complaint, so
    // the stream has to notice this itself.
    EXPECT_EQ(TvStreamSkip(s, 100), nullptr);
    ExpectError(kTvPluginIdCore, E_TV_ENDOFSTREAM);
    uint8_t byte;
    EXPECT_EQ(TvStreamRead(s, &byte, 1), 0u);
    TvStreamClose(s, nullptr);
}

TEST_F(StreamTest, StreamsNeedTheStreamModule) {
    ASSERT_TRUE(TvEngineStop());
    std::vector<uint8_t> bytes(4);
    EXPECT_EQ(OpenReadStream(bytes), nullptr);
    // The engine is started again so that the fixture shuts it down from the state in which it was
    // set up.
    ASSERT_TRUE(TvEngineStart());
}

} // namespace

/*
 * Checks the byte layout of session packets and which malformed ones are turned away, and at which
 * stage. Reading has two steps: DplayDecodePacket takes the raw bytes and fills a DplayPacket,
 * then a reader chosen by the packet's type unpacks its body. One test decodes bytes written out
 * by hand, so it does not lean on any encoder. The other runs a table of packets and records for
 * each whether the first step and then the second should succeed.
 */
#include "platform/dplay/dplay_packet.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Lays each word out low byte first whatever the machine's own order, then appends the tail as it
// is: the word 0x0900007F becomes 7F 00 00 09.
std::vector<uint8_t> Bytes(std::initializer_list<uint32_t> words, std::vector<uint8_t> tail = {}) {
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(w >> (8 * i)));
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

TEST(DplayPacket, SuccessionFromHandWrittenBytes) {
    // {type 10, your order 2, successor 1}, address 127.0.0.1, next id 104, two players, "reef".
    const std::vector<uint8_t> bytes = {
        10, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0,  // header
        127, 0, 0, 1, 104, 0, 0, 0, 2, 0, 0, 0, // address, next id, count
        100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // {100, host, no token}
        101, 0, 0, 0, 1, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, // {101, order 1, its token}
        'r', 'e', 'e', 'f'};
    DplayPacket p;
    ASSERT_TRUE(DplayDecodePacket(bytes.data(), bytes.size(), &p));
    EXPECT_EQ(p.type, uint32_t{kDplaySuccession});
    EXPECT_EQ(p.a, 2u);
    EXPECT_EQ(p.b, 1u);
    DplaySuccession s;
    ASSERT_TRUE(DplayReadSuccession(p, &s));
    // The address keeps its dotted order in memory, so 127, 0, 0, 1 read low byte first gives
    // 0x0100007F.
    EXPECT_EQ(s.address, 0x0100007Fu);
    EXPECT_EQ(s.nextId, 104u);
    ASSERT_EQ(s.roster.size(), 2u);
    EXPECT_EQ(s.roster[1].id, 101u);
    EXPECT_EQ(s.roster[1].order, 1u);
    EXPECT_EQ(s.roster[0].token, 0u);
    EXPECT_EQ(s.roster[1].token, 0x0807060504030201u);
    EXPECT_EQ(s.name, "reef");
}

TEST(DplayPacket, MalformedPacketsAreRefused) {
    const std::vector<uint8_t> guid(16, 7);
    // When `decodes` is false the loop moves on before any body is read, so `bodyReads` counts
    // only for packets that pass the first step.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool decodes;
        bool bodyReads;
    } cases[] = {
        {"short header", {8, 0, 0, 0, 1, 0, 0}, false, false},
        {"unknown type", Bytes({12, 0, 0}), false, false},
        {"empty data message", Bytes({kDplayData, 100, 0}), false, false},
        {"data message", Bytes({kDplayData, 100, 0}, {1}), true, true},
        {"oversize data message", Bytes({kDplayData, 100, 0}, std::vector<uint8_t>((1 << 20) + 1)),
         false, false},
        {"player request with a body", Bytes({kDplayPlayerRequest, 0, 0}, {1}), false, false},
        {"join request without its instance", Bytes({kDplayJoinRequest, 0, 0}, {1, 2}), false,
         false},
        {"join request", Bytes({kDplayJoinRequest, 0, 0}, guid), true, true},
        {"succession counting more players than it holds",
         Bytes({kDplaySuccession, 1, 1, 0, 100, 3, 100, 0, 1, 2}), true, false},
        {"rejoin counting fewer ids than it holds",
         Bytes({kDplayRejoin, 1, 0}, [&] {
             // After the 16 bytes of the instance come the token (words 5 and 6), a count of 1 and
             // then two ids, 100 and 101.
             std::vector<uint8_t> b = guid;
             for (uint8_t x : Bytes({5, 6, 1, 100, 101}))
                 b.push_back(x);
             return b;
         }()),
         true, false},
        {"rejoin without its token",
         Bytes({kDplayRejoin, 1, 0}, [&] {
             // Only two words follow the instance, too few for a token of two words and a count,
             // so the decoder itself refuses the packet.
             std::vector<uint8_t> b = guid;
             for (uint8_t x : Bytes({1, 100}))
                 b.push_back(x);
             return b;
         }()),
         false, false},
        {"addresses without their count", Bytes({kDplayAddresses, 0, 0}, {1, 0}), false, false},
        {"addresses", Bytes({kDplayAddresses, 0, 0, 1, 2, 0x0900007F}), true, true},
        {"addresses counting more machines than they hold",
         Bytes({kDplayAddresses, 0, 0, 2, 2, 0x0900007F}), true, false},
        {"addresses counting fewer machines than they hold",
         Bytes({kDplayAddresses, 0, 0, 1, 2, 0x0900007F, 3}), true, false},
    };
    for (const Case& c : cases) {
        DplayPacket p;
        const bool decodes = DplayDecodePacket(c.bytes.data(), c.bytes.size(), &p);
        EXPECT_EQ(decodes, c.decodes) << c.what;
        if (!decodes) continue;
        GUID g;
        std::vector<uint32_t> ids;
        uint64_t token = 0;
        DplaySuccession s;
        std::vector<DplayMachineAddress> addresses;
        // Stays true for a type with no reader below, which is how the valid data message passes.
        bool reads = true;
        if (p.type == kDplayJoinRequest) reads = DplayReadInstance(p, &g);
        if (p.type == kDplayRejoin) reads = DplayReadRejoin(p, &g, &token, &ids);
        if (p.type == kDplaySuccession) reads = DplayReadSuccession(p, &s);
        if (p.type == kDplayAddresses) {
            reads = DplayReadAddresses(p, &addresses);
            if (reads) EXPECT_EQ(addresses[0].address, 0x0900007Fu) << c.what;
        }
        EXPECT_EQ(reads, c.bodyReads) << c.what;
    }
}

} // namespace

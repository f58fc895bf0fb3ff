/*
 * Turns packet bytes into checked records and writes the words a packet is made of. A received
 * buffer goes through DplayDecodePacket first, which checks type and body size and leaves the body
 * pointing into the caller's buffer. The reader for that type then checks the counts inside the
 * body and copies it into a native record. The readers test type and size again, so each refuses a
 * packet of another type. Each stores its results only after its checks have passed.
 */
#include "platform/dplay/dplay_packet.h"

#include <cstring>

// Built byte by byte, so neither the alignment of p nor the machine's byte order matters; bytes 01
// 02 00 00 give 0x201.
uint32_t DplayGetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void DplayPutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint64_t DplayGetU64(const uint8_t* p) {
    return DplayGetU32(p) | static_cast<uint64_t>(DplayGetU32(p + 4)) << 32;
}

void DplayPutU64(uint8_t* p, uint64_t v) {
    DplayPutU32(p, static_cast<uint32_t>(v));
    DplayPutU32(p + 4, static_cast<uint32_t>(v >> 32));
}

void DplayWriteHeader(uint8_t* out, uint32_t type, uint32_t a, uint32_t b) {
    DplayPutU32(out, type);
    DplayPutU32(out + 4, a);
    DplayPutU32(out + 8, b);
}

// The body is not copied: out->body stays valid only as long as bytes does, and out is untouched
// on failure.
bool DplayDecodePacket(const uint8_t* bytes, size_t size, DplayPacket* out) {
    if (!bytes || size < kDplayPacketHeader) return false;
    const size_t body = size - kDplayPacketHeader;
    DplayPacket p = {DplayGetU32(bytes), DplayGetU32(bytes + 4), DplayGetU32(bytes + 8),
                     bytes + kDplayPacketHeader, static_cast<uint32_t>(body)};
    // The limits test body, the full size_t, not the 32-bit bodySize. For bodies with a count they
    // only bound the size; the reader matches size to count.
    switch (p.type) {
    case kDplayData:
        // An empty or oversize message is never handed on.
        if (body == 0 || body > kDplayMaxMessage) return false;
        break;
    case kDplayEnumReply:
        if (body < 2 * sizeof(GUID) || body > 2 * sizeof(GUID) + kDplayMaxName) return false;
        break;
    case kDplaySuccession:
        if (body < 12 || body > 12 + kDplayRosterEntry * kDplayMaxRoster + kDplayMaxName)
            return false;
        break;
    case kDplayAddresses:
        if (body < 4 || body > 4 + kDplayAddressEntry * kDplayMaxRoster) return false;
        break;
    case kDplayJoinRequest:
        if (body != sizeof(GUID)) return false;
        break;
    case kDplayRejoin:
        if (body < kDplayRejoinHead || body > kDplayRejoinHead + 4 * size_t{kDplayMaxRoster})
            return false;
        break;
    case kDplayJoinReply:
    case kDplayPlayerRequest:
    case kDplayPlayerGranted:
    case kDplayPlayerDestroyed:
    case kDplaySystem:
        if (body != 0) return false;
        break;
    default: return false;
    }
    *out = p;
    return true;
}

bool DplayReadInstance(const DplayPacket& p, GUID* out) {
    if (p.type != kDplayJoinRequest || p.bodySize != sizeof(GUID)) return false;
    std::memcpy(out, p.body, sizeof(GUID));
    return true;
}

bool DplayReadRejoin(const DplayPacket& p, GUID* instance, uint64_t* token,
                     std::vector<uint32_t>* ids) {
    if (p.type != kDplayRejoin || p.bodySize < kDplayRejoinHead) return false;
    // The count is the last word of the fixed head, at offset 24; with n = 3 the body must be
    // exactly 28 + 12 = 40 bytes.
    const uint32_t n = DplayGetU32(p.body + kDplayRejoinHead - 4);
    if (n > kDplayMaxRoster || p.bodySize != kDplayRejoinHead + 4 * size_t{n}) return false;
    std::memcpy(instance, p.body, sizeof(GUID));
    *token = DplayGetU64(p.body + sizeof(GUID));
    ids->clear();
    for (uint32_t i = 0; i < n; ++i)
        ids->push_back(DplayGetU32(p.body + kDplayRejoinHead + 4 * i));
    return true;
}

bool DplayReadSuccession(const DplayPacket& p, DplaySuccession* out) {
    if (p.type != kDplaySuccession || p.bodySize < 12) return false;
    const uint32_t n = DplayGetU32(p.body + 8);
    // Bounding n first keeps the product small, and the size test keeps the subtraction below from
    // wrapping. A body of 50 bytes with n = 2 leaves 50 - 12 - 32 = 6 name bytes.
    if (n > kDplayMaxRoster || p.bodySize < 12 + kDplayRosterEntry * n) return false;
    const size_t nameSize = p.bodySize - 12 - kDplayRosterEntry * n;
    if (nameSize > kDplayMaxName) return false;
    out->address = DplayGetU32(p.body);
    out->nextId = DplayGetU32(p.body + 4);
    out->roster.clear();
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* e = p.body + 12 + kDplayRosterEntry * i;
        out->roster.push_back({DplayGetU32(e), DplayGetU32(e + 4), DplayGetU64(e + 8)});
    }
    out->name.assign(reinterpret_cast<const char*>(p.body + 12 + kDplayRosterEntry * n), nameSize);
    return true;
}

bool DplayReadAddresses(const DplayPacket& p, std::vector<DplayMachineAddress>* out) {
    if (p.type != kDplayAddresses || p.bodySize < 4) return false;
    const uint32_t n = DplayGetU32(p.body);
    if (n > kDplayMaxRoster || p.bodySize != 4 + kDplayAddressEntry * n) return false;
    out->clear();
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* e = p.body + 4 + kDplayAddressEntry * i;
        out->push_back({DplayGetU32(e), DplayGetU32(e + 4)});
    }
    return true;
}

bool DplayReadSessionInfo(const DplayPacket& p, DplaySessionInfo* out) {
    if (p.type != kDplayEnumReply || p.bodySize < 2 * sizeof(GUID)) return false;
    const size_t nameSize = p.bodySize - 2 * sizeof(GUID);
    if (nameSize > kDplayMaxName) return false;
    std::memcpy(&out->instance, p.body, sizeof(GUID));
    std::memcpy(&out->application, p.body + sizeof(GUID), sizeof(GUID));
    const char* name = reinterpret_cast<const char*>(p.body + 2 * sizeof(GUID));
    // The name need not be terminated: it ends at the first zero byte or at the end of the body.
    out->name.assign(name, strnlen(name, nameSize));
    return true;
}

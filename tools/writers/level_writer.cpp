/*
 * Serialises level descriptions from the inside out: items into records, records into a header.
 * Each builder writes a zero as its second word and patches in the total length once its contents
 * are complete, so the nested sizes agree. Ready-made raw records are appended untouched, which
 * lets a test store one the builders would not produce.
 */
#include "tools/writers/level_writer.h"

#include <cstring>

void PutWord(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; i++)
        out.push_back(uint8_t(v >> (8 * i)));
}

void PutFloat(std::vector<uint8_t>& out, float v) {
    uint32_t w;
    std::memcpy(&w, &v, 4);
    PutWord(out, w);
}

namespace {

// Overwrites four bytes that must already exist; unlike PutWord it does not grow the buffer.
void SetWord(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++)
        out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// A shorter name is padded with zeros; one that fills or exceeds the width is cut and has no
// terminator.
void PutName(std::vector<uint8_t>& out, const std::string& name, size_t width) {
    for (size_t i = 0; i < width; i++)
        out.push_back(i < name.size() ? uint8_t(name[i]) : 0);
}

} // namespace

std::vector<uint8_t> BuildLevelItem(const LevelItem& item) {
    std::vector<uint8_t> out;
    PutWord(out, item.id);
    PutWord(out, 0); // size, below
    // Type 0x12, kind 3 and flags 1 << 30 give 0x43000012. The flags are not masked, so they must
    // already sit in their top bits.
    PutWord(out, (item.type & 0xFFFFFF) | (item.kind & 0x1F) << 24 | item.flags);
    PutWord(out, item.objectWord);
    for (const float* v : {item.position, item.at, item.right, item.up})
        for (int i = 0; i < 3; i++)
            PutFloat(out, v[i]);
    out.insert(out.end(), item.kindData.begin(), item.kindData.end());
    SetWord(out, 4, uint32_t(out.size()));
    return out;
}

std::vector<uint8_t> BuildLevelRecord(const LevelRecordDesc& record) {
    std::vector<uint8_t> out;
    PutWord(out, record.id);
    PutWord(out, 0);
    PutWord(out, record.flags);
    PutWord(out, uint32_t(record.items.size()));
    for (const LevelItem& item : record.items) {
        std::vector<uint8_t> b = BuildLevelItem(item);
        out.insert(out.end(), b.begin(), b.end());
    }
    SetWord(out, 4, uint32_t(out.size()));
    return out;
}

std::vector<uint8_t> BuildLevelHeader(const LevelDesc& level) {
    std::vector<uint8_t> out;
    PutWord(out, level.id);
    PutWord(out, 0);
    // Raw records count too, as they follow the built ones in the same list.
    PutWord(out, uint32_t(level.records.size() + level.rawRecords.size()));
    PutWord(out, level.flags);
    PutWord(out, level.defaultStart);
    PutFloat(out, level.darknessDepth);
    PutFloat(out, level.waterHeight);
    PutFloat(out, level.skyHeight);
    PutWord(out, uint32_t(level.farClip));
    PutFloat(out, level.minimumLight);
    PutWord(out, level.background);
    PutWord(out, level.ambient);
    PutWord(out, level.light);
    PutName(out, level.levelName, 12);
    PutName(out, level.packName, 72);
    PutFloat(out, level.causticStrength);
    for (const LevelRecordDesc& r : level.records) {
        std::vector<uint8_t> b = BuildLevelRecord(r);
        out.insert(out.end(), b.begin(), b.end());
    }
    for (const std::vector<uint8_t>& b : level.rawRecords)
        out.insert(out.end(), b.begin(), b.end());
    SetWord(out, 4, uint32_t(out.size()));
    return out;
}

ResLevel LevelResource(const LevelDesc& level) {
    std::vector<uint8_t> bytes = BuildLevelHeader(level);
    // Drops the id and size words, because BuildResourceFile writes both again in front of the
    // body.
    return ResLevel{level.id, std::vector<uint8_t>(bytes.begin() + 8, bytes.end())};
}

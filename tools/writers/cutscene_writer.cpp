/*
 * Builds cut-scene records as flat byte vectors, plus a small table of mining floats. A record is
 * its head followed by the bytes of each item, and an item holds its kind's words, events and path
 * segments. Sizes are not known up front, so a zero word is written first and overwritten once the
 * contents are in place.
 */
#include "tools/writers/cutscene_writer.h"

#include "tools/writers/level_writer.h"

namespace {

// Overwrites four bytes that must already exist; it never grows the vector.
void SetWord(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++)
        out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

} // namespace

int32_t CutSceneKindWords(uint32_t kind) {
    switch (kind) {
    case 0:
    case 5: return 0;
    case 1: return 2;
    case 2:
    case 4: return 4;
    case 3: return 5;
    case 6: return 3;
    case 8: return 1;
    default: return -1;
    }
}

std::vector<uint8_t> BuildCutSceneItem(const CutSceneItemDesc& item) {
    std::vector<uint8_t> out;
    PutWord(out, item.id);
    PutWord(out, 0);
    // Type 5 of kind 1 with an object word gives 0x41000005. Higher bits of type and kind are
    // masked off so they cannot spill into their neighbours.
    PutWord(out, (item.type & 0xFFFFFF) | (item.kind & 0x1F) << 24 | (item.hasObjectWord ? 1u << 30 : 0));
    PutWord(out, item.objectWord);
    const int32_t words = CutSceneKindWords(item.kind);
    // The name fills the same 12 bytes as this kind's three words; shorter names are zero-padded,
    // longer ones cut, and one of 12 characters has no terminator.
    if (item.kind == 6) {
        for (size_t i = 0; i < 12; i++)
            out.push_back(i < item.model.size() ? uint8_t(item.model[i]) : 0);
    } else {
        // An unknown kind yields -1, so no words are written and the path list follows at once.
        for (int32_t i = 0; i < words; i++)
            PutWord(out, size_t(i) < item.words.size() ? item.words[size_t(i)] : 0);
    }
    PutWord(out, uint32_t(item.path.segments.size()));
    PutWord(out, uint32_t(item.path.events.size()));
    for (const auto& e : item.path.events) {
        PutWord(out, e.first);
        PutWord(out, e.second);
    }
    for (const CutSceneSegment& s : item.path.segments) {
        const size_t at = out.size();
        PutWord(out, 0);
        PutWord(out, s.start);
        PutWord(out, s.end);
        PutWord(out, s.keys);
        PutWord(out, s.positionOnly);
        for (float f : s.data)
            PutFloat(out, f);
        // The size counts its own word: a linear segment has 5 words and 6 floats, 44 bytes.
        SetWord(out, at, uint32_t(out.size() - at));
    }
    SetWord(out, 4, uint32_t(out.size()));
    return out;
}

std::vector<uint8_t> BuildCutSceneRecord(const CutSceneRecordDesc& record) {
    std::vector<uint8_t> out;
    PutWord(out, record.id);
    PutWord(out, 0);
    PutWord(out, 0);
    PutWord(out, uint32_t(record.items.size()));
    PutWord(out, record.duration);
    for (const CutSceneItemDesc& item : record.items) {
        std::vector<uint8_t> b = BuildCutSceneItem(item);
        out.insert(out.end(), b.begin(), b.end());
    }
    SetWord(out, 4, uint32_t(out.size()));
    return out;
}

CutSceneSegment LinearSegment(uint32_t start, uint32_t end, const float* from, const float* to) {
    CutSceneSegment s{start, end};
    for (int i = 0; i < 3; i++)
        s.data.push_back(from[i]);
    // The second key is stored as a difference: from 10 to 25 is written as 10 and 15.
    for (int i = 0; i < 3; i++)
        s.data.push_back(to[i] - from[i]);
    return s;
}

std::vector<uint8_t> BuildMiningFile(const float (&sites)[4][4]) {
    std::vector<uint8_t> out;
    for (const auto& site : sites)
        for (float v : site)
            PutFloat(out, v);
    return out;
}

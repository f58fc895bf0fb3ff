/*
 * Serialises a controls description into one byte vector, depth first: sections, their bindings,
 * the items of each binding, then the curves. Each list is preceded by its count, taken from the
 * vector itself, so counts and contents agree. A separate lookup turns key names into the codes
 * that items can carry.
 */
#include "tools/writers/controls_writer.h"

#include <cstring>

namespace {
void U32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
void F32(std::vector<uint8_t>& out, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    U32(out, v);
}
} // namespace

std::vector<uint8_t> WriteControlsFile(const ControlsFile& file) {
    std::vector<uint8_t> out;
    U32(out, file.version);
    U32(out, uint32_t(file.sections.size()));
    for (const ControlsFileSection& s : file.sections) {
        U32(out, s.id);
        U32(out, uint32_t(s.bindings.size()));
        for (const ControlsFileBinding& b : s.bindings) {
            U32(out, uint32_t(b.action));
            F32(out, b.scale);
            // The flag decides the layout that follows: the three axis words are present only when
            // it is 1, so a reader must test it before looking for the item count. A plain binding
            // with one item takes 32 bytes, an axis binding with one item 44.
            U32(out, b.axis ? 1 : 0);
            if (b.axis)
                for (int32_t w : b.axisWords)
                    U32(out, uint32_t(w));
            U32(out, uint32_t(b.items.size()));
            for (const ControlsFileItem& i : b.items) {
                U32(out, uint32_t(i.code));
                U32(out, uint32_t(i.wanted));
                U32(out, uint32_t(i.edgeMode));
                U32(out, uint32_t(i.word3));
            }
        }
    }
    U32(out, uint32_t(file.curves.size()));
    for (const ControlsFileCurve& c : file.curves) {
        U32(out, c.index);
        // 256 zero bytes sit between the index and the values, making each curve 4 + 256 + 1024 =
        // 1284 bytes.
        out.insert(out.end(), 256, 0);
        for (float v : c.values)
            F32(out, v);
    }
    return out;
}

uint8_t ControlsKeyCode(const char* name) {
    // Game key codes of the keyboard table: printable keys are their lower-case characters,
    // the others have codes from 0x80.
    static const struct {
        const char* name;
        uint8_t code;
    } keys[] = {{"Escape", 0x80}, {"Return", 0xAB}, {"Space", 0x20}, {"F1", 0x81},
                {"F12", 0x8C},    {"Up", 0x93},     {"Down", 0x94},
                {"Left", 0x95},   {"Right", 0x96},  {"Backspace", 0xA8}};
    for (const auto& k : keys)
        if (std::strcmp(k.name, name) == 0) return k.code;
    // Only a single lower-case letter passes, so "a" gives 0x61, while "A", "ab" and an empty name
    // fall through to 0xFF.
    if (name[0] >= 'a' && name[0] <= 'z' && name[1] == 0) return uint8_t(name[0]);
    return 0xFF;
}

#include "tools/sampledata/titleboard.h"

#include <string>

#include "tools/sampledata/fonts.h"
#include "tools/sampledata/objects.h"
#include "tools/writers/frame_list_writer.h"
#include "tools/writers/image_writer.h"
#include "tools/writers/resfile_writer.h"
#include "tools/writers/world_writer.h"

namespace {

constexpr const char* kModel = "TITLEBRD";
// A type of no handler of its own whose model is the plate, drawn full bright (type word 33 bit
// 16): a model the game loads has its normals worked out and its pre-lighting cleared, and lit
// by the deep's dim light alone its words would be dark grey on black.
constexpr uint32_t kBoardType = 379;
constexpr int32_t kWidth = 512, kHeight = 256;
// The plate's half-sizes and its distance ahead of the camera, which looks along +z on the
// flight: at that distance the plate fills most of the view's width between the letterbox bars.
constexpr float kHalfWidth = 2.5f, kHalfHeight = 1.25f, kAhead = 6.0f;

} // namespace

void SampleTitleBoardType(std::vector<std::vector<uint8_t>>& types) {
    std::vector<uint8_t> r = TypeRecord(kBoardType);
    SampleTypeSetFloat(r, 1, 100.0f);
    SampleTypeSetFloat(r, 10, kHalfWidth);
    SampleTypeSetFloat(r, 11, kHalfWidth);
    SampleTypeSetWord(r, 30, 0x1); // level group 0
    SampleTypeSetWord(r, 33, 1u << 16);
    SampleTypeSetName(r, 34, kModel);
    types.push_back(std::move(r));
}

void SampleTitleBoardTexture(std::vector<PackWriterEntry>& texturePack) {
    std::vector<uint8_t> ink(size_t(kWidth) * kHeight, 0);
    SampleDrawLine(ink, kWidth, kHeight, "Marovant", 84, true, kWidth / 2, 120);
    SampleDrawLine(ink, kWidth, kHeight, "Press Return to start", 40, false, kWidth / 2, 200);
    BmpDesc d;
    d.width = kWidth;
    d.height = kHeight;
    d.data = BmpRows(kWidth, kHeight, 24, [&ink](int32_t x, int32_t y) {
        const float a = float(ink[size_t(y) * kWidth + size_t(x)]) / 255.0f;
        auto mix = [a](float back, float pale) { return uint32_t(back + (pale - back) * a); };
        return mix(10, 240) << 16 | mix(30, 236) << 8 | mix(70, 210);
    });
    const std::vector<uint8_t> bytes = BmpFile(d);
    texturePack.push_back({std::string(kModel) + ".bmp", std::string(bytes.begin(), bytes.end())});
}

void SampleTitleBoardModel(std::vector<PackWriterEntry>& clumpPack) {
    // Four corners in the plane z = 0, the texture's top left at the plate's top left as a
    // camera looking along +z sees it (its right is the screen's left); both faces drawn.
    GeometryRecord g;
    g.flags = 0x04 | 0x08 | 0x10 | 0x20; // textured, pre-lit, normals, lit
    // Strong ambient take-up: the words stay pale in the dim light of the deep.
    g.surface = {4, 4, 0};
    g.numVertices = 4;
    MorphRecord m;
    m.vertices = {{-kHalfWidth, kHalfHeight, 0}, {kHalfWidth, kHalfHeight, 0},
                  {kHalfWidth, -kHalfHeight, 0}, {-kHalfWidth, -kHalfHeight, 0}};
    m.normals.assign(4, {0, 0, -1});
    m.sphere = {0, 0, 0, 2.8f};
    g.morphs.push_back(std::move(m));
    g.texCoords = {1, 0, 0, 0, 0, 1, 1, 1};
    g.preLight.assign(16, 255);
    g.materials = {MaterialRecord{{255, 255, 255, 255}, -1, kModel}};
    g.triangles = {{0, 1, 2, 0}, {0, 2, 3, 0}, {0, 2, 1, 0}, {0, 3, 2, 0}};
    AtomicRecord plate;
    plate.geometry = std::move(g);
    ChunkWriter w;
    WriteClump(w, {FrameAt(0, 0, 0, -1)}, {plate});
    clumpPack.push_back({std::string(kModel) + ".DFF", std::string(w.data().begin(), w.data().end())});
}

void SampleAddTitleBoard(CutSceneRecordDesc& flight, const float (&from)[3], const float (&to)[3]) {
    const float start[3] = {from[0], from[1], from[2] + kAhead}, end[3] = {to[0], to[1], to[2] + kAhead};
    // An actor of the board's type, with the type's own model.
    CutSceneItemDesc board{(flight.id & 0xFFFF0000u) | 1u, kBoardType, 0};
    board.path.segments.push_back(LinearSegment(0, flight.duration, start, end));
    flight.items.push_back(std::move(board));
}

#include "tools/sampledata/surfaces.h"

#include <algorithm>
#include <cmath>

#include "tests/support/chunk_writer.h"
#include "tests/support/frame_list_writer.h"
#include "tests/support/pack_writer.h"
#include "tools/sampledata/sampledata.h"

GeometryRecord SampleDart(float radius, float length) {
    GeometryRecord g;
    g.numVertices = 6;
    MorphRecord m;
    m.vertices = {{radius, 0, 0}, {-radius, 0, 0}, {0, radius, 0},
                  {0, -radius, 0}, {0, 0, length}, {0, 0, -length}};
    m.sphere = {0, 0, 0, std::fmax(radius, length)};
    g.morphs.push_back(m);
    const uint16_t tris[8][3] = {{0, 2, 4}, {4, 2, 1}, {1, 2, 5}, {5, 2, 0},
                                 {0, 4, 3}, {4, 1, 3}, {1, 5, 3}, {5, 0, 3}};
    for (const auto& t : tris)
        g.triangles.push_back({t[0], t[1], t[2], 0xFFFF});
    return g;
}

std::string SampleSkinModel(GeometryRecord geometry, std::array<uint8_t, 4> colour) {
    AtomicRecord a;
    a.geometry = std::move(geometry);
    a.extension = {{kSamplePartTagPlugin, {1, 0, 0, 0}}};
    SampleDressModel(a.geometry, kSampleSkinTexture, colour);
    ChunkWriter w;
    WriteClump(w, {FrameAt(0, 0, 0, -1)}, {a});
    return std::string(w.data().begin(), w.data().end());
}

void SampleDressModel(GeometryRecord& g, const std::string& texture, std::array<uint8_t, 4> colour) {
    constexpr uint32_t kTextured = 0x04, kNormals = 0x10, kLit = 0x20;
    g.flags |= kTextured | kNormals | kLit;
    g.materials = {MaterialRecord{colour, -1, texture}};
    for (TriangleRecord& t : g.triangles)
        t.material = 0;
    if (g.morphs.empty()) return;
    const size_t n = size_t(g.numVertices);
    std::array<float, 3> extent{1e-6f, 1e-6f, 1e-6f};
    for (const auto& v : g.morphs[0].vertices)
        for (size_t k = 0; k < 3; k++)
            extent[k] = std::fmax(extent[k], std::fabs(v[k]));
    // The texture runs round the shape once across and once from top to bottom, slanting along
    // its length, so that no two corners of a face share their coordinates.
    g.texCoords.assign(2 * n, 0.0f);
    for (size_t i = 0; i < n && i < g.morphs[0].vertices.size(); i++) {
        const auto& v = g.morphs[0].vertices[i];
        const float x = v[0] / extent[0], y = v[1] / extent[1], z = v[2] / extent[2];
        g.texCoords[2 * i] = 0.5f + 0.5f * x + 0.5f * z;
        g.texCoords[2 * i + 1] = 0.5f - 0.5f * y + 0.25f * z;
    }
    for (MorphRecord& m : g.morphs) {
        m.normals.assign(n, {0, 0, 0});
        for (const TriangleRecord& t : g.triangles) {
            if (t.v1 >= n || t.v2 >= n || t.v3 >= n || m.vertices.size() < n) continue;
            const auto &a = m.vertices[t.v1], &b = m.vertices[t.v2], &c = m.vertices[t.v3];
            const std::array<float, 3> e1{b[0] - a[0], b[1] - a[1], b[2] - a[2]},
                e2{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            // The sample shapes wind their triangles so that this points out of the shape.
            const std::array<float, 3> f{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                         e1[0] * e2[1] - e1[1] * e2[0]};
            for (uint16_t k : {t.v1, t.v2, t.v3})
                for (size_t j = 0; j < 3; j++)
                    m.normals[k][j] += f[j];
        }
        for (auto& nv : m.normals) {
            const float l = std::sqrt(nv[0] * nv[0] + nv[1] * nv[1] + nv[2] * nv[2]);
            for (float& c : nv)
                c = l > 0 ? c / l : 0.0f;
        }
    }
}

void SampleSurfaceTextures(std::vector<PackWriterEntry>& out) {
    // Hull plating: light plates with dark seams every 16 pixels and a rivet at each corner.
    out.push_back({std::string(kSampleHullTexture) + ".bmp", SampleBmp(64, [](int32_t x, int32_t y) {
                       const int32_t px = x % 16, py = y % 16;
                       if (px == 0 || py == 0) return SampleRgb(90, 95, 100);
                       const float rx = float(px) - 3.0f, ry = float(py) - 3.0f;
                       if (rx * rx + ry * ry < 2.5f) return SampleRgb(250, 250, 245);
                       const float grain = float((x * 7 + y * 13) % 11) / 11.0f;
                       const float shade = 205.0f + 25.0f * grain - 2.0f * float(py);
                       return SampleRgb(shade, shade, shade + 5.0f);
                   })});
    // Scales: overlapping rounded rows, each scale lighter towards its edge.
    out.push_back({std::string(kSampleSkinTexture) + ".bmp", SampleBmp(64, [](int32_t x, int32_t y) {
                       const int32_t row = y / 8;
                       const float cx = float((x + (row % 2) * 4) % 8) - 4.0f, cy = float(y % 8);
                       const float d = std::sqrt(cx * cx + cy * cy) / 5.0f;
                       const float v = d > 1.0f ? 150.0f : 170.0f + 70.0f * d;
                       return SampleRgb(v, v, v * 0.95f);
                   })});
    // Sand: warm and pale, rippled across with darker grains.
    out.push_back({std::string(kSampleSandTexture) + ".bmp", SampleBmp(64, [](int32_t x, int32_t y) {
                       const float ripple = std::sin((float(y) + 3.0f * std::sin(float(x) * 0.2f)) * 0.4f);
                       const float grain = float((x * 29 + y * 53) % 13) / 13.0f;
                       const float v = 0.8f + 0.1f * ripple - 0.12f * grain;
                       return SampleRgb(230 * v, 205 * v, 150 * v);
                   })});
    // Rock: grey-brown blocks split by dark cracks.
    out.push_back({std::string(kSampleRockTexture) + ".bmp", SampleBmp(64, [](int32_t x, int32_t y) {
                       const int32_t bx = (x + (y / 21) * 11) % 21, by = y % 21;
                       if (bx == 0 || by == 0) return SampleRgb(45, 40, 38);
                       const float grain = float((x * 17 + y * 31) % 19) / 19.0f;
                       const float v = 0.75f + 0.15f * grain - 0.01f * float(by);
                       return SampleRgb(150 * v, 135 * v, 120 * v);
                   })});
}

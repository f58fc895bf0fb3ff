/*
 * Builds shapes, dresses them for lighting and texturing, writes them out as clumps, and paints
 * the textures their materials name. The box, ellipsoid and frustum pass through Solid, where
 * FaceOut settles which way their triangles turn; the dart comes already wound. Winding must be
 * settled before DressVertices runs, since the normals follow from it, whether for one shape in
 * SampleDressModel or for several joined in SampleShapes. Textures and materials meet only by
 * name, so the two must use the same constants.
 */
#include "tools/sampledata/surfaces.h"

#include <algorithm>
#include <cmath>

#include "tools/sampledata/sampledata.h"
#include "tools/writers/chunk_writer.h"
#include "tools/writers/frame_list_writer.h"
#include "tools/writers/pack_writer.h"

GeometryRecord SampleDart(float radius, float length) {
    GeometryRecord g;
    g.numVertices = 6;
    MorphRecord m;
    m.vertices = {{radius, 0, 0}, {-radius, 0, 0}, {0, radius, 0},
                  {0, -radius, 0}, {0, 0, length}, {0, 0, -length}};
    m.sphere = {0, 0, 0, std::fmax(radius, length)};
    g.morphs.push_back(m);
    // Wound by hand so that each face's cross product points outwards; this shape does not pass
    // through FaceOut, so a changed corner order would turn normals inwards.
    const uint16_t tris[8][3] = {{0, 2, 4}, {4, 2, 1}, {1, 2, 5}, {5, 2, 0},
                                 {0, 4, 3}, {4, 1, 3}, {1, 5, 3}, {5, 0, 3}};
    // 0xFFFF stands in while the geometry has no materials; SampleDressModel replaces it with 0,
    // and SampleShapes with the part's own index.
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

namespace {

// kPreLit goes with a filled preLight array: SampleShapes sets both or neither.
constexpr uint32_t kTextured = 0x04, kPreLit = 0x08, kNormals = 0x10, kLit = 0x20;

// Normals (each vertex the mean of its faces') and texture coordinates spread over the extent.
void DressVertices(GeometryRecord& g) {
    if (g.morphs.empty()) return;
    const size_t n = size_t(g.numVertices);
    // The tiny floor keeps the divisions below finite for a shape that is flat along an axis.
    // Extents are measured from the origin, not from the shape's middle.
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
        // A dart's tip at +x gets (1, 0.5), its +y tip (0.5, 0) and its +z tip (1, 0.75). Over a
        // whole shape the first coordinate stays within -0.5 to 1.5 and the second within -0.25 to
        // 1.25.
        g.texCoords[2 * i] = 0.5f + 0.5f * x + 0.5f * z;
        g.texCoords[2 * i + 1] = 0.5f - 0.5f * y + 0.25f * z;
    }
    for (MorphRecord& m : g.morphs) {
        m.normals.assign(n, {0, 0, 0});
        for (const TriangleRecord& t : g.triangles) {
            // A triangle naming a missing vertex, or a morph with too few vertices, adds nothing,
            // so the affected normals can stay zero.
            if (t.v1 >= n || t.v2 >= n || t.v3 >= n || m.vertices.size() < n) continue;
            const auto &a = m.vertices[t.v1], &b = m.vertices[t.v2], &c = m.vertices[t.v3];
            const std::array<float, 3> e1{b[0] - a[0], b[1] - a[1], b[2] - a[2]},
                e2{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            // The sample shapes wind their triangles so that this points out of the shape.
            const std::array<float, 3> f{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                         e1[0] * e2[1] - e1[1] * e2[0]};
            // The cross product is added at full length, which is twice the triangle's area, so
            // larger faces pull a shared vertex's normal harder.
            for (uint16_t k : {t.v1, t.v2, t.v3})
                for (size_t j = 0; j < 3; j++)
                    m.normals[k][j] += f[j];
        }
        for (auto& nv : m.normals) {
            const float l = std::sqrt(nv[0] * nv[0] + nv[1] * nv[1] + nv[2] * nv[2]);
            // A vertex in no triangle, such as a cone's unused end centre, keeps a zero normal
            // instead of dividing by zero.
            for (float& c : nv)
                c = l > 0 ? c / l : 0.0f;
        }
    }
}

// Turns every triangle of a convex solid about `centre` to face away from it.
void FaceOut(GeometryRecord& g, SampleV3 centre) {
    const auto& v = g.morphs[0].vertices;
    for (TriangleRecord& t : g.triangles) {
        const auto &a = v[t.v1], &b = v[t.v2], &c = v[t.v3];
        const SampleV3 e1{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const SampleV3 n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        // Positive when the normal points the same way as the line from `centre` to the triangle's
        // middle. For a unit ellipsoid's top triangle (0,1,0), (1,0,0), (0,0,1) the normal is
        // (-1,-1,-1) and the middle (1/3,1/3,1/3), giving -1, so two corners are swapped and the
        // normal turns outwards.
        float out = 0.0f;
        for (size_t k = 0; k < 3; k++)
            out += n[k] * ((a[k] + b[k] + c[k]) / 3.0f - centre[k]);
        if (out < 0.0f) std::swap(t.v2, t.v3);
    }
}

// The builders may list a triangle's corners in either direction because FaceOut corrects them
// here, but only if the solid is convex and `centre` lies inside it.
GeometryRecord Solid(std::vector<std::array<float, 3>> vertices,
                     const std::vector<std::array<uint16_t, 3>>& triangles, SampleV3 centre) {
    GeometryRecord g;
    g.numVertices = int32_t(vertices.size());
    MorphRecord m;
    m.vertices = std::move(vertices);
    g.morphs.push_back(std::move(m));
    for (const auto& t : triangles)
        g.triangles.push_back({t[0], t[1], t[2], 0xFFFF});
    FaceOut(g, centre);
    return g;
}

} // namespace

// Call this on finished geometry, as the normals depend on its triangles. It replaces the whole
// material list, so using it on a SampleShapes result would merge the parts' colours into one.
void SampleDressModel(GeometryRecord& g, const std::string& texture, std::array<uint8_t, 4> colour) {
    g.flags |= kTextured | kNormals | kLit;
    g.materials = {MaterialRecord{colour, -1, texture}};
    for (TriangleRecord& t : g.triangles)
        t.material = 0;
    DressVertices(g);
}

GeometryRecord SampleBox(SampleV3 centre, SampleV3 half) {
    std::vector<std::array<float, 3>> v;
    // The bits of i pick the corner's side: 1 for +x, 2 for +y, 4 for +z, so corner 5 is (+x, -y,
    // +z). The face table below relies on this numbering.
    for (int i = 0; i < 8; i++)
        v.push_back({centre[0] + (i & 1 ? half[0] : -half[0]), centre[1] + (i & 2 ? half[1] : -half[1]),
                     centre[2] + (i & 4 ? half[2] : -half[2])});
    const uint16_t faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                  {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    std::vector<std::array<uint16_t, 3>> t;
    // Each face lists its corners in order round the edge, so cutting from the first to the third
    // gives two triangles that cover it without overlap.
    for (const auto& f : faces) {
        t.push_back({f[0], f[1], f[2]});
        t.push_back({f[0], f[2], f[3]});
    }
    GeometryRecord g = Solid(std::move(v), t, centre);
    // The sphere reaches the corners: half-sizes 3, 4 and 12 give a radius of 13.
    g.morphs[0].sphere = {centre[0], centre[1], centre[2],
                          std::sqrt(half[0] * half[0] + half[1] * half[1] + half[2] * half[2])};
    return g;
}

// Vertex 0 is the top pole, then come stacks - 1 rings of `slices` vertices, then the bottom pole:
// 52 vertices for 10 slices and 6 stacks. There must be at least two stacks, or the caps have no
// ring to join, and the total must fit 16-bit indices.
GeometryRecord SampleEllipsoid(SampleV3 centre, SampleV3 radii, int32_t slices, int32_t stacks) {
    constexpr float kPi = 3.14159265f;
    std::vector<std::array<float, 3>> v{{centre[0], centre[1] + radii[1], centre[2]}};
    for (int32_t i = 1; i < stacks; i++) {
        const float th = kPi * float(i) / float(stacks);
        for (int32_t j = 0; j < slices; j++) {
            const float ph = 2.0f * kPi * float(j) / float(slices);
            v.push_back({centre[0] + radii[0] * std::sin(th) * std::cos(ph), centre[1] + radii[1] * std::cos(th),
                         centre[2] + radii[2] * std::sin(th) * std::sin(ph)});
        }
    }
    v.push_back({centre[0], centre[1] - radii[1], centre[2]});
    // The remainder closes the seam: with 10 slices, ring(2, 10) is 11, the same vertex as ring(2,
    // 0).
    const auto ring = [slices](int32_t i, int32_t j) { return uint16_t(1 + (i - 1) * slices + (j % slices)); };
    const auto bottom = uint16_t(v.size() - 1);
    std::vector<std::array<uint16_t, 3>> t;
    for (int32_t j = 0; j < slices; j++) {
        t.push_back({0, ring(1, j), ring(1, j + 1)});
        t.push_back({bottom, ring(stacks - 1, j + 1), ring(stacks - 1, j)});
        // With two stacks this loop does not run, and both caps meet at the single ring.
        for (int32_t i = 1; i + 1 < stacks; i++) {
            t.push_back({ring(i, j), ring(i + 1, j), ring(i + 1, j + 1)});
            t.push_back({ring(i, j), ring(i + 1, j + 1), ring(i, j + 1)});
        }
    }
    GeometryRecord g = Solid(std::move(v), t, centre);
    g.morphs[0].sphere = {centre[0], centre[1], centre[2], std::fmax(radii[0], std::fmax(radii[1], radii[2]))};
    return g;
}

// The ends must differ, since the axis is divided by its length. The rings lie across that axis
// and are shared by the caps and the sides, so normals blend at the rims.
GeometryRecord SampleFrustum(SampleV3 from, SampleV3 to, float r0, float r1, int32_t sides) {
    constexpr float kPi = 3.14159265f;
    // Two axes across the frustum's own.
    const SampleV3 d{to[0] - from[0], to[1] - from[1], to[2] - from[2]};
    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const SampleV3 a{d[0] / len, d[1] / len, d[2] / len};
    // The helper must not run nearly along the axis, or the cross product would shrink towards
    // zero and its direction be lost. An axis along +z takes the y helper and gives u = +x and w =
    // +y.
    const SampleV3 helper = std::fabs(a[1]) < 0.9f ? SampleV3{0, 1, 0} : SampleV3{1, 0, 0};
    SampleV3 u{helper[1] * a[2] - helper[2] * a[1], helper[2] * a[0] - helper[0] * a[2], helper[0] * a[1] - helper[1] * a[0]};
    const float ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    for (float& c : u)
        c /= ul;
    const SampleV3 w{a[1] * u[2] - a[2] * u[1], a[2] * u[0] - a[0] * u[2], a[0] * u[1] - a[1] * u[0]};
    // Vertices 0 and 1 are the end centres for the caps; the ring at `from` starts at 2 and the
    // ring at `to` at 2 + sides.
    std::vector<std::array<float, 3>> v{from, to};
    for (int32_t ring = 0; ring < 2; ring++) {
        const SampleV3& c = ring ? to : from;
        const float r = ring ? r1 : r0;
        for (int32_t j = 0; j < sides; j++) {
            const float ph = 2.0f * kPi * float(j) / float(sides);
            const float cu = r * std::cos(ph), cw = r * std::sin(ph);
            v.push_back({c[0] + u[0] * cu + w[0] * cw, c[1] + u[1] * cu + w[1] * cw, c[2] + u[2] * cu + w[2] * cw});
        }
    }
    const auto at = [sides](int32_t ring, int32_t j) { return uint16_t(2 + ring * sides + (j % sides)); };
    std::vector<std::array<uint16_t, 3>> t;
    for (int32_t j = 0; j < sides; j++) {
        t.push_back({0, at(0, j + 1), at(0, j)});
        t.push_back({at(0, j), at(0, j + 1), at(1, j + 1)});
        t.push_back({at(0, j), at(1, j + 1), at(1, j)});
        // With r1 at 0 the far ring falls onto one point, so there is no end to cap; its vertices
        // still exist, which keeps the numbering the same.
        if (r1 > 0.0f) t.push_back({1, at(1, j), at(1, j + 1)});
    }
    const SampleV3 mid{(from[0] + to[0]) / 2, (from[1] + to[1]) / 2, (from[2] + to[2]) / 2};
    GeometryRecord g = Solid(std::move(v), t, mid);
    // The rims are the farthest points from the middle: a length of 8 and a larger radius of 3
    // give 5.
    g.morphs[0].sphere = {mid[0], mid[1], mid[2], std::sqrt(len * len / 4 + std::fmax(r0, r1) * std::fmax(r0, r1))};
    return g;
}

// Only each part's triangles and first morph's vertices are used; its own sphere, normals and
// materials are dropped. Parts share no vertices, so shading does not blend from one into another.
// The total vertex count must fit 16-bit indices.
GeometryRecord SampleShapes(const std::vector<SampleShapePart>& parts, const std::string& texture, float radius) {
    GeometryRecord g;
    MorphRecord m;
    bool glows = false;
    for (const SampleShapePart& p : parts) {
        // Taken before the part's vertices are added: after a 12-sided frustum with 26 vertices,
        // the next part's vertex 0 becomes 26.
        const auto base = uint16_t(m.vertices.size());
        const auto material = uint16_t(g.materials.size());
        g.materials.push_back({p.colour, -1, p.glow ? std::string() : texture});
        for (const TriangleRecord& t : p.shape.triangles)
            g.triangles.push_back({uint16_t(base + t.v1), uint16_t(base + t.v2), uint16_t(base + t.v3), material});
        for (const auto& v : p.shape.morphs[0].vertices) {
            m.vertices.push_back(v);
            // Four bytes go in for each vertex, zeros for parts that do not glow, so the array
            // stays in step with the vertices when glowing and plain parts mix.
            for (size_t k = 0; k < 3; k++)
                g.preLight.push_back(p.glow ? p.colour[k] : 0);
            g.preLight.push_back(0);
        }
        glows = glows || p.glow;
    }
    m.sphere = {0, 0, 0, radius};
    g.numVertices = int32_t(m.vertices.size());
    g.morphs.push_back(std::move(m));
    g.flags = kTextured | kNormals | kLit | (glows ? kPreLit : 0u);
    if (!glows) g.preLight.clear();
    // This runs last because it needs the joined vertices, count and triangles; the texture
    // therefore spreads over the whole model rather than starting afresh on each part.
    DressVertices(g);
    return g;
}

void SampleSurfaceTextures(std::vector<PackWriterEntry>& out) {
    // Hull plating: light plates with dark seams every 16 pixels and a rivet at each corner.
    out.push_back({std::string(kSampleHullTexture) + ".bmp", SampleBmp(64, [](int32_t x, int32_t y) {
                       const int32_t px = x % 16, py = y % 16;
                       if (px == 0 || py == 0) return SampleRgb(90, 95, 100);
                       const float rx = float(px) - 3.0f, ry = float(py) - 3.0f;
                       // The rivet is the 3 by 3 block of pixels round (3, 3): a diagonal
                       // neighbour has squared distance 2, a pixel two steps away 4.
                       if (rx * rx + ry * ry < 2.5f) return SampleRgb(250, 250, 245);
                       const float grain = float((x * 7 + y * 13) % 11) / 11.0f;
                       const float shade = 205.0f + 25.0f * grain - 2.0f * float(py);
                       return SampleRgb(shade, shade, shade + 5.0f);
                   })});
    // Scales: overlapping rounded rows, each scale lighter towards its edge.
    out.push_back({std::string(kSampleSkinTexture) + ".bmp", SampleBmp(64, [](int32_t x, int32_t y) {
                       const int32_t row = y / 8;
                       // Odd rows shift by half a scale. Distance is measured from the middle of
                       // the scale's first pixel row: brightness runs from 170 there to 240 five
                       // pixels out, and drops to 150 beyond that.
                       const float cx = float((x + (row % 2) * 4) % 8) - 4.0f, cy = float(y % 8);
                       const float d = std::sqrt(cx * cx + cy * cy) / 5.0f;
                       const float v = d > 1.0f ? 150.0f : 170.0f + 70.0f * d;
                       return SampleRgb(v, v, v * 0.95f);
                   })});
    // Sand: warm and pale, rippled across with darker grains.
    out.push_back({std::string(kSampleSandTexture) + ".bmp", SampleBmp(64, [](int32_t x, int32_t y) {
                       const float ripple = std::sin((float(y) + 3.0f * std::sin(float(x) * 0.2f)) * 0.4f);
                       const float grain = float((x * 29 + y * 53) % 13) / 13.0f;
                       // The factor stays between about 0.59 and 0.9, so no channel passes 255.
                       const float v = 0.8f + 0.1f * ripple - 0.12f * grain;
                       return SampleRgb(230 * v, 205 * v, 150 * v);
                   })});
    // Rock: grey-brown blocks split by dark cracks.
    out.push_back({std::string(kSampleRockTexture) + ".bmp", SampleBmp(64, [](int32_t x, int32_t y) {
                       // Each row of blocks shifts 11 pixels against the one before, so upright
                       // cracks do not line up between neighbouring rows.
                       const int32_t bx = (x + (y / 21) * 11) % 21, by = y % 21;
                       if (bx == 0 || by == 0) return SampleRgb(45, 40, 38);
                       const float grain = float((x * 17 + y * 31) % 19) / 19.0f;
                       const float v = 0.75f + 0.15f * grain - 0.01f * float(by);
                       return SampleRgb(150 * v, 135 * v, 120 * v);
                   })});
    out.push_back({std::string(kSampleGateMarkTexture) + ".bmp",
                   SampleBmp(8, [](int32_t, int32_t) { return SampleRgb(255, 215, 0); })});
}

std::string SampleLookedModel(std::vector<FrameRecord> frames, std::vector<AtomicRecord> atomics,
                              std::vector<SampleLook> looks) {
    std::vector<AtomicRecord> all;
    for (SampleLook& look : looks) {
        AtomicRecord a;
        // Read before the new frame is added, so it is that frame's index. Looks' frames go at the
        // end, which keeps the indices held by the model's atomics valid.
        a.frameIndex = uint32_t(frames.size());
        frames.push_back(FrameAt(look.x, look.y, look.z, look.parent));
        a.geometry = std::move(look.geometry);
        a.extension = {{kSamplePartTagPlugin,
                        {uint8_t(look.tag), uint8_t(look.tag >> 8), uint8_t(look.tag >> 16), uint8_t(look.tag >> 24)}}};
        all.push_back(std::move(a));
        // `hides` counts in `atomics` as passed in, not in the written order, and must be applied
        // before those atomics are moved out below. Only the materials' alpha changes; an index
        // out of range hides nothing.
        if (look.hides >= 0 && size_t(look.hides) < atomics.size())
            for (MaterialRecord& m : atomics[size_t(look.hides)].geometry.materials)
                m.rgba[3] = 0;
    }
    for (AtomicRecord& a : atomics)
        all.push_back(std::move(a));
    ChunkWriter w;
    WriteClump(w, frames, all);
    return std::string(w.data().begin(), w.data().end());
}

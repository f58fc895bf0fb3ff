// How the sample's models and landscapes look: the shapes the models are made of, the normals,
// texture coordinates and material that make them lit and textured, and the textures that the
// models' and the landscapes' materials name.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/writers/world_writer.h"

struct PackWriterEntry;

// The hull plating every craft, tool and shot is covered with, and the scales of the creatures.
inline constexpr const char* kSampleHullTexture = "HULL";
inline constexpr const char* kSampleSkinTexture = "SKIN";
// The extension that tags an atomic as a part of its model (the tag in its four bytes).
inline constexpr uint32_t kSamplePartTagPlugin = 368;
// The landscapes' sea floor and the rock of its crests.
inline constexpr const char* kSampleSandTexture = "SAND";
inline constexpr const char* kSampleRockTexture = "ROCK";
// The marks of the gates between levels: plain bright gold.
inline constexpr const char* kSampleGateMarkTexture = "GATEMARK";

// An octahedron of the given radius about the origin, stretched along z by `length`.
GeometryRecord SampleDart(float radius, float length);

// Makes a model's geometry lit and textured: normals (each vertex the mean of its faces'),
// texture coordinates spread over the shape's extent, and one material of the texture tinted by
// `colour` on every triangle.
void SampleDressModel(GeometryRecord& geometry, const std::string& texture,
                      std::array<uint8_t, 4> colour);

// A puppet's skin as a model of one atomic on one frame: the geometry dressed in the skin
// texture tinted by `colour`, tagged as the puppet's first part.
std::string SampleSkinModel(GeometryRecord geometry, std::array<uint8_t, 4> colour);

// The textures above, for texture.pak.
void SampleSurfaceTextures(std::vector<PackWriterEntry>& texturePack);

// Primitive shapes for the sample's models, each a closed convex solid whose triangles face out:
// a box of half-sizes `half` about `centre`; an ellipsoid of radii `radii` about `centre`; a
// frustum along `axis` (0 x, 1 y, 2 z) from `from` (radius r0) to `to` (radius r1; 0 makes a
// cone), of `sides` sides.
using SampleV3 = std::array<float, 3>;
GeometryRecord SampleBox(SampleV3 centre, SampleV3 half);
GeometryRecord SampleEllipsoid(SampleV3 centre, SampleV3 radii, int32_t slices = 10, int32_t stacks = 6);
GeometryRecord SampleFrustum(SampleV3 from, SampleV3 to, float r0, float r1, int32_t sides = 10);

// One primitive of a model in its colour; a glowing one shines by its own light (pre-lit in its
// colour, untextured), so that it reads in the dark.
struct SampleShapePart {
    GeometryRecord shape;
    std::array<uint8_t, 4> colour;
    bool glow = false;
};
// The parts as one lit geometry: normals and texture coordinates as SampleDressModel makes them,
// one material a part (the texture tinted by its colour, or its glow), and the bounding sphere
// about the origin of `radius`, so a model keeps the extent its type's collisions rely on.
GeometryRecord SampleShapes(const std::vector<SampleShapePart>& parts, const std::string& texture,
                            float radius);

// What a model looks like, apart from the shapes its type's collisions, sight lines and extent
// are taken from: a geometry on a frame of its own at (x, y, z) in frame `parent` of the model,
// with its part tag. `hides` names the model's atomic whose shape it shows instead (-1: none);
// that atomic keeps its place and shape but is drawn clear.
struct SampleLook {
    int32_t parent;
    float x, y, z;
    uint32_t tag;
    GeometryRecord geometry;
    int32_t hides = -1;
};
// The part tag of a look that stands for another part (no lookup asks for it).
inline constexpr uint32_t kSampleLookTag = 7000;
// A model of `frames` and `atomics` (dressed) with the looks added: the looks' frames after the
// model's, and their atomics before the model's in the file, so the game meets the model's own
// atomics first as it always did.
std::string SampleLookedModel(std::vector<FrameRecord> frames, std::vector<AtomicRecord> atomics,
                              std::vector<SampleLook> looks);

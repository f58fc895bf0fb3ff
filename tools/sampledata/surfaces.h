// How the sample's models and landscapes look: the shapes the models are made of, the normals,
// texture coordinates and material that make them lit and textured, and the textures that the
// models' and the landscapes' materials name.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/world_writer.h"

struct PackWriterEntry;

// The hull plating every craft, tool and shot is covered with, and the scales of the creatures.
inline constexpr const char* kSampleHullTexture = "HULL";
inline constexpr const char* kSampleSkinTexture = "SKIN";
// The extension that tags an atomic as a part of its model (the tag in its four bytes).
inline constexpr uint32_t kSamplePartTagPlugin = 368;
// The landscapes' sea floor and the rock of its crests.
inline constexpr const char* kSampleSandTexture = "SAND";
inline constexpr const char* kSampleRockTexture = "ROCK";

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

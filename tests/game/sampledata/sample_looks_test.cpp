// The sample's things on the ball model, each with a look of its own: every look keeps the ball's
// shape first in its root atomic, drawn clear, and lies wholly inside it, so that the ball's
// extent, collisions and hits stay; in play, on the offscreen display with the game's own world
// frame, the kinds show each in its own colour, none in the ball's. Shots of the kinds are kept
// under the test's working folder in screenshots/ (build/test/tests/screenshots under CTest).
#include <gtest/gtest.h>

#include "bench/game_level.h"
#include "game/objects/levels.h"
#include "game/objects/utilities.h"
#include "shell/render.h"
#include "tests/game/sampledata/seen_colour.h"
#include "tests/support/camera_shot.h"
#include "tests/support/fresh_start.h"
#include "tests/support/screenshot.h"
#include "tools/sampledata/looks.h"
#include "tools/sampledata/objects.h"
#include "tools/sampledata/sampledata.h"
#include "tools/sampledata/surfaces.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

constexpr uint32_t kWayPointType = 55;

TEST(SampleLooks, EachLookKeepsTheBallsShapeClearAndLiesInsideIt) {
    const GeometryRecord ball = SampleDart(1.0f, 1.0f);
    const size_t corners = ball.morphs[0].vertices.size();
    const std::vector<SampleTypeLook> looks = SampleTypeLooks();
    ASSERT_FALSE(looks.empty());
    for (const SampleTypeLook& look : looks) {
        SCOPED_TRACE(look.model);
        const GeometryRecord& g = look.root;
        // A swimmer's root has further shapes for its keys: the first over again.
        ASSERT_GE(g.morphs.size(), 1u);
        for (const MorphRecord& m : g.morphs)
            EXPECT_TRUE(m.vertices == g.morphs[0].vertices) << "a shape of its own";
        const auto& v = g.morphs[0].vertices;
        ASSERT_GE(v.size(), corners);
        EXPECT_EQ(g.morphs[0].sphere[3], 1.0f);
        for (size_t i = 0; i < corners; i++)
            EXPECT_EQ(v[i], ball.morphs[0].vertices[i]) << "vertex " << i;
        for (size_t t = 0; t < ball.triangles.size(); t++) {
            const TriangleRecord &a = g.triangles[t], &b = ball.triangles[t];
            EXPECT_TRUE(a.v1 == b.v1 && a.v2 == b.v2 && a.v3 == b.v3) << "triangle " << t;
            ASSERT_LT(a.material, g.materials.size());
            EXPECT_EQ(g.materials[a.material].rgba[3], 0) << "the ball's shape is drawn";
        }
        // The look, in the root after the ball's shape or on its own atomic, lies in the ball,
        // the set |x| + |y| + |z| <= 1: no line or sphere meets it before the ball, and a root
        // vertex outside it would stretch the type's extent.
        const bool inRoot = look.look.morphs.empty();
        const GeometryRecord& shown = inRoot ? g : look.look;
        const size_t first = inRoot ? corners : 0, firstTriangle = inRoot ? ball.triangles.size() : 0;
        ASSERT_EQ(shown.morphs.size(), 1u);
        const auto& lv = shown.morphs[0].vertices;
        EXPECT_GT(lv.size(), first) << "no look";
        for (size_t i = first; i < lv.size(); i++)
            EXPECT_LE(std::fabs(lv[i][0]) + std::fabs(lv[i][1]) + std::fabs(lv[i][2]), 1.0f) << "vertex " << i;
        for (size_t t = firstTriangle; t < shown.triangles.size(); t++)
            EXPECT_EQ(shown.materials[shown.triangles[t].material].rgba[3], 255) << "triangle " << t;
        if (!inRoot) {
            EXPECT_EQ(v.size(), corners) << "the root holds more than the ball";
        }
    }
}

// The mean colour of the pixels that an object changes in the camera's world frame.
Seen Difference(const Screenshot& with, const Screenshot& without) {
    Seen s;
    for (int y = 0; y < with.height; ++y)
        for (int x = 0; x < with.width; ++x) {
            const uint8_t *a = with.At(x, y), *b = without.At(x, y);
            if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) < 24) continue;
            ++s.pixels;
            s.r += a[0], s.g += a[1], s.b += a[2];
        }
    if (s.pixels) s.r /= s.pixels, s.g /= s.pixels, s.b /= s.pixels;
    return s;
}

// A point `depth` ahead of the camera, `across` to its right and `rise` up.
void Ahead(float depth, float across, float rise, float* at) {
    const TvMatrix* m = TvFrameGetLTM(gMV2MainCamera->object.frame);
    for (int k = 0; k < 3; ++k)
        at[k] = (&m->pos.x)[k] + (&m->at.x)[k] * depth + (&m->right.x)[k] * across + (&m->up.x)[k] * rise;
}

MV2Object* Place(uint32_t type, const float* at) {
    MV2CurrentLevelWorld level; // the new object joins the level's world
    MV2Object* o = MV2CreateObject(int32_t(type), at, nullptr);
    if (o && type == kWayPointType) MV2ObjectSendMessage(o, 63, 5, 0);
    if (o && o->clump) TvFrameUpdateObjects(MV2GetRootFrame(o->clump));
    return o;
}

TEST(SampleLooks, KindsShowInTheirOwnColoursInPlay) {
    const fs::path kept = fs::current_path() / "screenshots";
    fs::create_directories(kept);
    StartAsANewProcess();
    GameBench game;
    ASSERT_TRUE(game.Start());
    game.Passes(5);
    // The raider, a fish, the jellyfish, a chaser fly, a rock, the race's collectable, the cargo, a
    // container, a wreck, a way-point (shown as a mission shows it: it is a sensor, drawn only
    // when told), a city post, a deposit's mark, and the ball as every one of them looked before.
    struct Kind {
        const char* name;
        uint32_t type;
    };
    const Kind kinds[] = {{"raider", kSamplePirateType}, {"fish", kSampleFishType}, {"jellyfish", 59},
                          {"fly", 77},                   {"rock", 5},                {"collectable", 315},
                          {"cargo", 45},                 {"container", 96},          {"wreck", 88},
                          {"way-point", kWayPointType},  {"post", kSamplePostType},   {"deposit", kSampleDepositMarkType}};
    Screenshot empty;
    MV2RenderWorld();
    ASSERT_TRUE(CameraShot(&empty));
    float at[3];
    Ahead(3.0f, 0, 0, at);
    MV2Object* ball = Place(kSampleBallType, at);
    ASSERT_NE(ball, nullptr);
    Screenshot shot;
    MV2RenderWorld();
    ASSERT_TRUE(CameraShot(&shot));
    const Seen old = Difference(shot, empty);
    std::printf("%-12s %6d pixels, mean colour %3.0f %3.0f %3.0f\n", "ball", old.pixels, old.r, old.g, old.b);
    MV2ObjectSendMessage(ball, 4, 0, 0);
    std::vector<Seen> seen;
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        MV2Object* o = Place(k.type, at);
        ASSERT_NE(o, nullptr);
        MV2RenderWorld();
        ASSERT_TRUE(CameraShot(&shot));
        WritePpm((kept / (std::string("look_") + k.name + ".ppm")).string(), shot);
        seen.push_back(Difference(shot, empty));
        MV2ObjectSendMessage(o, 4, 0, 0);
        const Seen& s = seen.back();
        std::printf("%-12s %6d pixels, mean colour %3.0f %3.0f %3.0f\n", k.name, s.pixels, s.r, s.g, s.b);
        EXPECT_GT(s.pixels, 2000) << "hardly drawn";
        EXPECT_TRUE(Differ(s, old)) << "in the ball's colour";
    }
    for (size_t i = 0; i < seen.size(); ++i)
        for (size_t j = i + 1; j < seen.size(); ++j)
            EXPECT_TRUE(Differ(seen[i], seen[j])) << kinds[i].name << " and " << kinds[j].name << " look alike";

    // All of them in a row, for a person to look at.
    std::vector<MV2Object*> row;
    for (size_t i = 0; i < std::size(kinds); ++i) {
        Ahead(7.5f, (float(i % 6) - 2.5f) * 1.4f, i < 6 ? 1.0f : -1.0f, at);
        row.push_back(Place(kinds[i].type, at));
    }
    MV2RenderWorld();
    ASSERT_TRUE(CameraShot(&shot));
    WritePpm((kept / "looks_row.ppm").string(), shot);
    for (MV2Object* o : row)
        if (o) MV2ObjectSendMessage(o, 4, 0, 0);
    game.Stop();
}

} // namespace

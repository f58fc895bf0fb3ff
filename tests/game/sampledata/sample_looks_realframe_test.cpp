// The task objects of levels 6 and 10 as a person meets them in play at 1024 x 768: each type a
// row sends the player to find, touch, deliver, pass or avoid is drawn in a look of its own, not
// the plain ball's, and in a colour of its own beside the other task objects of its level; and
// a step shows the side it is passed by: flying through it along its arrow passes it, against
// the arrow does not. Shots of the task objects are kept as screenshots/looks-level<N>-<view>.ppm
// under the working folder, for a person to look at. And the sample's cut-scene camera flights
// look at the level they play in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/world/world.h"
#include "game/effects/primitives.h"
#include "game/missions/cutscenes.h"
#include "game/missions/mission38.h"
#include "game/missions/scriptkit.h"
#include "game/objects/levels.h"
#include "game/objects/camera.h"
#include "game/objects/objecttypes.h"
#include "game/objects/utilities.h"
#include "platform/ddraw/ddraw_gl.h"
#include "shell/bytes.h"
#include "shell/render.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tests/game/missions/frames/row_message_shot.h"
#include "tests/game/sampledata/seen_colour.h"
#include "tests/support/camera_shot.h"
#include "tools/sampledata/looks.h"
#include "tools/sampledata/multiplayer.h"
#include "tools/sampledata/objects.h"
#include "tools/sampledata/player.h"

namespace sample_looks_realframe_test {

namespace {
namespace fs = std::filesystem;

constexpr uint32_t kHeldCraftType = 330;

struct Task {
    const char* name;
    uint32_t type;
};

// The colour most of the pixels an object changes in a picture have (in bins of 16 levels a
// channel; the mean of the largest bin), and how many it changes: the object's own colour, not
// the light it casts about it.
Seen Difference(const Screenshot& with, const Screenshot& without) {
    struct Bin {
        int n = 0;
        double r = 0, g = 0, b = 0;
    };
    std::vector<Bin> bins(16 * 16 * 16);
    Seen s;
    for (int y = 0; y < with.height; ++y)
        for (int x = 0; x < with.width; ++x) {
            const uint8_t *a = with.At(x, y), *b = without.At(x, y);
            if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) < 90) continue;
            ++s.pixels;
            Bin& bin = bins[size_t((a[0] >> 4) << 8 | (a[1] >> 4) << 4 | (a[2] >> 4))];
            ++bin.n, bin.r += a[0], bin.g += a[1], bin.b += a[2];
        }
    const Bin& most = *std::max_element(bins.begin(), bins.end(), [](const Bin& p, const Bin& q) { return p.n < q.n; });
    if (most.n) s.r = most.r / most.n, s.g = most.g / most.n, s.b = most.b / most.n;
    return s;
}

// The world as the main camera sees it now, drawn and read back.
bool Drawn(Screenshot* shot) {
    MV2RenderWorld();
    return CameraShot(shot);
}

// What `o` adds to the view of the player's craft put `distance` before it (from the south-west
// and a little above), facing it: the picture with it, less the same picture with it moved away.
Seen SeenFromBefore(RealFrameGame& g, MV2Object* o, float distance) {
    const TvV3d at = o->matrix->pos;
    TvV3d from{-0.55f, 0.25f, -0.8f};
    TvV3dNormalize(&from, &from);
    g.PlacePlayer(TvV3dAdd(at, TvV3dScale(from, distance)), TvV3dScale(from, -1.0f));
    g.Frames(3);
    Screenshot with, without;
    if (!Drawn(&with)) return {};
    MV2CurrentLevelWorld world;
    o->matrix->pos = TvV3dAdd(at, TvV3d{0, -500, 0});
    TvFrameUpdateObjects(MV2GetRootFrame(o->clump));
    const bool taken = Drawn(&without);
    o->matrix->pos = at;
    TvFrameUpdateObjects(MV2GetRootFrame(o->clump));
    return taken ? Difference(with, without) : Seen{};
}

// How a task type is seen in the level: it has an object there and a model other than the
// ball's, and is drawn.
Seen Measure(RealFrameGame& g, const Task& t) {
    SCOPED_TRACE(t.name);
    const MV2ObjectType* type = MV2GetObjectType(int32_t(t.type));
    if (!type) return ADD_FAILURE() << "no type", Seen{};
    EXPECT_STRNE(MV2TypeModelName(type).name, "BALL") << "the plain ball";
    const std::vector<MV2Object*> found = g.OfType(int32_t(t.type));
    if (found.empty()) return ADD_FAILURE() << "none in the level", Seen{};
    const Seen s = SeenFromBefore(g, found.front(), 3.5f);
    std::printf("%-12s %6d pixels, colour %3.0f %3.0f %3.0f (%s)\n", t.name, s.pixels, s.r, s.g, s.b,
                MV2TypeModelName(type).name);
    EXPECT_GT(s.pixels, 1500) << "hardly drawn";
    return s;
}

// Every two task types of a level differ in colour where the two must be told apart.
void ExpectToldApart(const std::vector<Task>& tasks, const std::vector<Seen>& seen) {
    // The two kinds of step differ by the way their arrows point, not by colour.
    const auto steps = [](uint32_t a, uint32_t b) { return a == kSampleStepType && b == kSampleRightStepType; };
    for (size_t i = 0; i < seen.size(); ++i)
        for (size_t j = i + 1; j < seen.size(); ++j) {
            if (steps(tasks[i].type, tasks[j].type)) continue;
            EXPECT_TRUE(Differ(seen[i], seen[j])) << tasks[i].name << " and " << tasks[j].name << " look alike";
        }
}

void ExpectTasksToldApart(RealFrameGame& g, const std::vector<Task>& tasks) {
    std::vector<Seen> seen;
    for (const Task& t : tasks) seen.push_back(Measure(g, t));
    ExpectToldApart(tasks, seen);
}

// The player's craft put at `from`, facing `to`, and the frame drawn and kept as `name`.
void KeepView(RealFrameGame& g, const fs::path& kept, const std::string& name, TvV3d from, TvV3d to) {
    DDrawGlSetDrawing(true);
    ASSERT_TRUE(g.RunUntil([] { return !MV2IsLetterboxShown(); }, 30000)) << "a cut-scene holds the view";
    g.PlacePlayer(from, TvV3dSub(to, from));
    g.Frames(3);
    ASSERT_FALSE(MV2IsLetterboxShown()) << "the view sets off a cut-scene";
    Screenshot shot;
    ASSERT_TRUE(CameraShot(&shot));
    EXPECT_EQ(shot.width, 1024);
    EXPECT_EQ(shot.height, 768);
    EXPECT_TRUE(WritePpm((kept / (name + ".ppm")).string(), shot));
}

// Row `row` chosen from play at 1024 x 768, on level `level`, the frames drawn from then on.
bool RowAt1024(RealFrameGame& g, int32_t row, uint32_t level) {
    if (!RowStartAtMode(g, 1024, 768) || !RowChosenFromPlay(g, row) || MV2GetCurrentLevelId() >> 24 != level)
        return false;
    DDrawGlSetDrawing(true);
    return g.RunUntil([] { return RowInMode(0) && !MV2IsLetterboxShown(); }, 30000);
}

TEST(TaskLooks, LevelTenTellsItsTaskObjectsApart) {
    const fs::path kept = RowShotFolder();
    KeepDisplayChoice keep;
    RealFrameGame g;
    ASSERT_TRUE(RowAt1024(g, 33, 10));
    ExpectTasksToldApart(g, {{"piece", kSamplePieceType},
                             {"push switch", kSamplePushSwitchType},
                             {"lifting door", kSampleLiftingDoorType},
                             {"lift", kSampleLiftType},
                             {"repair", kSampleRepairType},
                             {"deposit", kSampleDepositMarkType}});
    // The deposit's sensor is not drawn: its mark stands where it does. The exit door is drawn
    // as a door. Both are plain markers as the post is: the post's handler, nothing that
    // collides, nothing the suck-up takes.
    MV2Object* const deposit = g.Find(0x0A000005);
    const std::vector<MV2Object*> marks = g.OfType(int32_t(kSampleDepositMarkType));
    ASSERT_NE(deposit, nullptr);
    ASSERT_EQ(marks.size(), 1u);
    const TvV3d apart = TvV3dSub(marks[0]->matrix->pos, deposit->matrix->pos);
    EXPECT_LT(TvV3dLength(&apart), 0.01f) << "not at the deposit";
    MV2Object* const door = g.Find(0x0A000019);
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->typeWord & kMV2ObjectTypeMask, kSampleExitDoorType);
    EXPECT_STREQ(MV2TypeModelName(MV2GetObjectType(int32_t(kSampleExitDoorType))).name,
                 MV2TypeModelName(MV2GetObjectType(int32_t(kSampleLiftingDoorType))).name);
    Measure(g, {"exit door", kSampleExitDoorType});
    const MV2ObjectType* post = MV2GetObjectType(int32_t(kSamplePostType));
    for (uint32_t marker : {kSampleDepositMarkType, kSampleExitDoorType}) {
        SCOPED_TRACE(marker);
        const MV2ObjectType* type = MV2GetObjectType(int32_t(marker));
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(MV2GetObjectTypeHandler(int32_t(marker)), MV2GetObjectTypeHandler(int32_t(kSamplePostType)));
        EXPECT_EQ(type->words[7], post->words[7]) << "collides otherwise than the post";
        EXPECT_EQ(type->words[33] & 1u << 12, 0u) << "its root atomic collides";
    }
    // The yard from the south-west: the pieces, the deposit, the exit switch and the door.
    KeepView(g, kept, "looks-level10-yard", {44, 13, 24}, {58, 6, 40});
    // The pieces; the exit switch beyond the deposit; the repairs, the flies' switches and the
    // door they open; the lift's switches, its gate and the lift. None from within a camera's
    // trigger.
    KeepView(g, kept, "looks-level10-pieces", {43, 9, 34}, {37, 5, 43});
    KeepView(g, kept, "looks-level10-exit", {60, 10, 33}, {70, 8, 38});
    KeepView(g, kept, "looks-level10-north", {45, 11, 49}, {45, 8, 66});
    KeepView(g, kept, "looks-level10-lift", {63, 10, 47}, {78, 6, 58});
    DDrawGlSetDrawing(false);
}

TEST(TaskLooks, LevelSixTellsItsTaskObjectsApart) {
    const fs::path kept = RowShotFolder();
    KeepDisplayChoice keep;
    RealFrameGame g;
    ASSERT_TRUE(RowAt1024(g, 38, 6));
    // The column of steps from the south, their arrows across it; the steps from the south-west;
    // the eggs; the repairs west of the column.
    KeepView(g, kept, "looks-level6-column", {47, 11, -2}, {50, 10, 30});
    KeepView(g, kept, "looks-level6-steps", {40, 13, 5}, {50, 10, 19});
    KeepView(g, kept, "looks-level6-eggs", {52, 10, 20}, {59, 6, 34});
    KeepView(g, kept, "looks-level6-repairs", {44, 12, 10}, {36, 10, 30});
    // The still things first, then the spores, which come in a later phase of the row: a large
    // and a small one are made beside the eggs, where they swim, and the large one, given the
    // craft to chase as the row gives it, lets out its seeds; they are seen while still far from
    // the craft.
    std::vector<Task> tasks{{"step", kSampleStepType},
                            {"right step", kSampleRightStepType},
                            {"egg", kSampleEggType},
                            {"repair", kSampleRepairType},
                            {"held craft", kHeldCraftType}};
    std::vector<Seen> seen;
    for (const Task& t : tasks) seen.push_back(Measure(g, t));
    {
        MV2CurrentLevelWorld world;
        const TvV3d large{62, 9, 30}, small{62, 9, 38};
        MV2Object* spore = MV2CreateObject(int32_t(kSampleLargeSporeType), &large.x, nullptr);
        ASSERT_NE(spore, nullptr);
        ASSERT_NE(MV2CreateObject(int32_t(kSampleSmallSporeType), &small.x, nullptr), nullptr);
        MV2ObjectSendMessage(spore, 33, 0, reinterpret_cast<intptr_t>(g.Player()));
    }
    ASSERT_TRUE(g.RunUntil([&g] { return !g.OfType(int32_t(kSampleSporeSeedType)).empty(); }, 10000));
    for (const Task& t : {Task{"seed", kSampleSporeSeedType}, Task{"large spore", kSampleLargeSporeType},
                          Task{"small spore", kSampleSmallSporeType}}) {
        tasks.push_back(t);
        seen.push_back(Measure(g, t));
    }
    ExpectToldApart(tasks, seen);
    // The spores where they swim now, the seeds about the large one.
    const std::vector<MV2Object*> large = g.OfType(int32_t(kSampleLargeSporeType));
    ASSERT_FALSE(large.empty());
    const TvV3d sporeAt = large.front()->matrix->pos;
    KeepView(g, kept, "looks-level6-spores", TvV3dAdd(sporeAt, TvV3d{-4, 3, -6}), sporeAt);
    DDrawGlSetDrawing(false);
}

// What a match leaves lying where players fight, met in the open water of level 10: the shotgun,
// the machine gun and its rounds, each in a look and colour of its own, and a piece of a sunk
// craft's wreckage, which looks like none of them. Each is seen alone from before it (the
// wreckage, a small piece, from nearer); the four together are kept as
// screenshots/looks-match-pickups.ppm.
TEST(TaskLooks, TheMatchsPickupsAndItsWreckageAreToldApart) {
    const fs::path kept = RowShotFolder();
    KeepDisplayChoice keep;
    RealFrameGame g;
    ASSERT_TRUE(RowAt1024(g, 33, 10));
    const struct {
        Task task;
        float distance;
    } things[] = {{{"shotgun", kSampleShotgunPickupType}, 3.5f},
                  {{"machine gun", kSampleMachineGunPickupType}, 3.5f},
                  {{"rounds", kSampleRoundsPickupType}, 3.5f},
                  {{"wreckage", kSampleDebrisType}, 1.2f}};
    const TvV3d row{52, 12, 30};
    std::vector<MV2Object*> made;
    {
        MV2CurrentLevelWorld world;
        for (size_t i = 0; i < std::size(things); ++i) {
            const TvV3d at = TvV3dAdd(row, {1.6f * float(i), 0, 0});
            MV2Object* o = MV2CreateObject(int32_t(things[i].task.type), &at.x, nullptr);
            ASSERT_NE(o, nullptr) << things[i].task.name;
            made.push_back(o);
        }
    }
    std::vector<Task> tasks;
    std::vector<Seen> seen;
    for (size_t i = 0; i < std::size(things); ++i) {
        SCOPED_TRACE(things[i].task.name);
        const MV2ObjectType* type = MV2GetObjectType(int32_t(things[i].task.type));
        ASSERT_NE(type, nullptr);
        EXPECT_STRNE(MV2TypeModelName(type).name, "BALL") << "the plain ball";
        // Alone: the others away while it is seen.
        const auto others = [&](float dy) {
            MV2CurrentLevelWorld world;
            for (MV2Object* other : made)
                if (other != made[i]) {
                    other->matrix->pos.y += dy;
                    TvFrameUpdateObjects(MV2GetRootFrame(other->clump));
                }
        };
        others(-500.0f);
        const Seen s = SeenFromBefore(g, made[i], things[i].distance);
        others(500.0f);
        std::printf("%-12s %6d pixels, colour %3.0f %3.0f %3.0f (%s)\n", things[i].task.name, s.pixels, s.r, s.g,
                    s.b, MV2TypeModelName(type).name);
        EXPECT_GT(s.pixels, 1500) << "hardly drawn";
        tasks.push_back(things[i].task);
        seen.push_back(s);
    }
    ExpectToldApart(tasks, seen);
    KeepView(g, kept, "looks-match-pickups", TvV3dAdd(row, {2.4f, 1.5f, -5.0f}), TvV3dAdd(row, {2.4f, 0, 0}));
    DDrawGlSetDrawing(false);
}

// The way a step's arrow points in the world: its look's arrow head (the cone's base, off the
// ring's plane and wider than the shaft) lies along the step's right axis or against it.
TvV3d ArrowOf(const MV2Object* step) {
    float side = 0;
    for (const SampleTypeLook& look : SampleTypeLooks())
        if (look.type == (step->typeWord & kMV2ObjectTypeMask))
            for (const auto& v : look.look.morphs.at(0).vertices)
                if (std::fabs(v[0]) > 0.1f && std::hypot(v[1], v[2]) > 0.15f) side += v[0];
    return TvV3dScale(step->matrix->right, side > 0 ? 1.0f : -1.0f);
}

// The craft put 6 units before the step on the side `along` comes from, facing along it, and
// thrust straight through for up to 5 s; true when the row moved on to `next` meanwhile.
bool FlyThrough(RealFrameGame& g, MV2Object* step, TvV3d along, int32_t next) {
    constexpr uint8_t kScanThrust = 0x11;
    constexpr uint32_t kVkThrust = 0x57;
    g.PlacePlayer(TvV3dSub(step->matrix->pos, TvV3dScale(along, 6.0f)), along);
    g.Frames(10);
    g.KeyDown(kScanThrust, kVkThrust);
    const bool passed = g.RunUntil([next] { return gMV2Mission38.currentStep == next; }, 5000);
    g.KeyUp(kScanThrust, kVkThrust);
    g.Frames(30);
    return passed;
}

TEST(TaskLooks, AStepIsPassedAlongItsArrowAndNotAgainstIt) {
    RealFrameGame g;
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(RowChosenFromPlay(g, 38));
    ASSERT_TRUE(g.RunUntil([] { return RowInMode(0) && !MV2IsLetterboxShown(); }, 30000));
    // Step 0 is left by its left, step 1 by its right: one of each type.
    for (int32_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(g.RunUntil([k] { return gMV2Mission38.currentStep == k && RowInMode(0); }, 10000));
        MV2Object* step = g.Find(uint32_t(kMV2Mission38StepIds[k]));
        ASSERT_NE(step, nullptr);
        EXPECT_EQ(step->typeWord & kMV2ObjectTypeMask, k ? kSampleRightStepType : kSampleStepType);
        const TvV3d arrow = ArrowOf(step);
        // Seen from its front, the arrow's head is drawn on the side its point projects to.
        {
            g.PlacePlayer(TvV3dSub(step->matrix->pos, TvV3dScale(step->matrix->at, 4.0f)), step->matrix->at);
            DDrawGlSetDrawing(true);
            g.Frames(3);
            Screenshot shot;
            const bool taken = CameraShot(&shot);
            DDrawGlSetDrawing(false);
            ASSERT_TRUE(taken);
            int centreX = 0, headX = 0, y = 0;
            ASSERT_TRUE(RowOnScreen(step->matrix->pos, shot.width, shot.height, &centreX, &y));
            ASSERT_TRUE(RowOnScreen(TvV3dAdd(step->matrix->pos, TvV3dScale(arrow, 0.45f)), shot.width, shot.height,
                                    &headX, &y));
            // The arrow's green, its pixels either side of the step's middle.
            const auto green = [](int r, int gr, int b) { return gr > 200 && r < 140 && b < 160; };
            const int left = CountWhere(shot, 0, 0, centreX, shot.height, green);
            const int right = CountWhere(shot, centreX, 0, shot.width, shot.height, green);
            EXPECT_GT(left + right, 500) << "no arrow drawn";
            EXPECT_EQ(headX > centreX, right > left) << "the head is drawn on the other side";
        }
        EXPECT_FALSE(FlyThrough(g, step, TvV3dScale(arrow, -1.0f), k + 1)) << "passed against its arrow";
        EXPECT_TRUE(FlyThrough(g, step, arrow, k + 1)) << "not passed along its arrow";
    }
}

// Every camera flight of every sample level half-way through, as the cut-scene plays it: the
// record of its id starts it, and the camera stands over its level's landscape rather than out
// in the bare water beyond it (a path's points lie from the landscape's upper corner). Each frame
// is kept as screenshots/flight-<record>.ppm under the working folder, for a person to look at.
TEST(FlightLooks, EveryCameraFlightLooksAtItsLevel) {
    const fs::path kept = fs::current_path() / "screenshots";
    fs::create_directories(kept);
    RealFrameGame g;
    ASSERT_TRUE(RowStartAtMode(g, 320, 240));
    // The campaign's opening played to its console and left, so that no row waits on a scene.
    ASSERT_TRUE(g.RunUntil([] { return RealFrameInMode(9); }, 60000));
    ASSERT_TRUE(RowLeftUntilPlay(g));
    DDrawGlSetDrawing(true);
    int flights = 0;
    for (uint32_t level = 0; level < 12; ++level) {
        const uint32_t levelId = level << 24 | 0xFFFFFF;
        if (!MV2LevelExists(levelId)) continue;
        ASSERT_EQ(MV2LoadLevel(levelId, 1), 1) << std::hex << levelId;
        g.Frames(2);
        const TvBBox* box = TpWorldGetBBox(gMV2Level.landscape);
        ASSERT_NE(box, nullptr);
        std::vector<std::pair<uint32_t, uint32_t>> scenes; // record id, duration
        MV2LevelRecord r;
        for (int32_t more = MV2FirstLevelRecord(&r); more; more = MV2NextLevelRecord(&r, &r)) {
            if (r.size < kMV2CutSceneRecordHead || !MV2CutSceneCheckRecord(r.bytes, r.size)) continue;
            MV2CutSceneItem item;
            MV2CutSceneReadItem(r.bytes + kMV2CutSceneRecordHead, &item);
            if (MV2CutSceneItemKind(&item) == kMV2CutSceneCamera && MV2CutSceneItemType(&item) == 0)
                scenes.push_back({r.id, MV2ReadU32(r.bytes + 16)});
        }
        for (const auto& [id, duration] : scenes) {
            SCOPED_TRACE(testing::Message() << std::hex << "cut-scene " << id);
            ASSERT_EQ(MV2CutSceneStart(id, 0), 1) << "the record of that id is not the cut-scene";
            MV2ScriptSetCutSceneMode();
            g.Run(duration / 2);
            EXPECT_TRUE(RowInMode(12)) << "not playing the cut-scene";
            const TvMatrix* camera = MV2ScriptCameraMatrix();
            ASSERT_NE(camera, nullptr);
            const TvV3d at = camera->pos;
            Screenshot shot;
            ASSERT_TRUE(CameraShot(&shot));
            char name[32];
            std::snprintf(name, sizeof name, "flight-%08x.ppm", id);
            WritePpm((kept / name).string(), shot);
            std::printf("%08x at %6.1f %6.1f %6.1f\n", id, at.x, at.y, at.z);
            EXPECT_TRUE(at.x >= box->inf.x && at.x <= box->sup.x && at.z >= box->inf.z && at.z <= box->sup.z)
                << "the camera flies outside the landscape, at " << at.x << ", " << at.y << ", " << at.z;
            MV2CutSceneEnd();
            g.Frames(1);
            ++flights;
        }
    }
    EXPECT_GT(flights, 0);
}

} // namespace

} // namespace sample_looks_realframe_test

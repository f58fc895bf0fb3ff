// Row 35 in the game's own frames on the sample level: the opening cut-scene, the escort along
// its path into the city while drones attack, the hand-over to the player's new craft and the
// last drone of the final wave for the win; the escort destroyed for the loss.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/core/matrix.h"
#include "game/frontend/gameover.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/player/playercraft.h"
#include "shell/gamestate.h"
#include "tests/game/missions/realframe_game.h"
#include "tests/game/missions/realframe_rows.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"

namespace {

constexpr uint8_t kScanW = 0x11;
constexpr uint32_t kVkW = 0x57;
constexpr int32_t kEscortType = 4, kDroneType = 330, kTourCraftType = 67, kActorType = 42;
constexpr uint32_t kOpening = 0x28FFFF, kPath = 0x2CFFFF;

// A craft type on the sample ball flown by a definition of the sample's submarine table.
std::vector<uint8_t> Craft(int32_t type, const char* definition, float energy) {
    std::vector<uint8_t> r = SampleBallType(uint32_t(type), true, 0.8f);
    SampleTypeSetWord(r, 7, (1u << 0) | (1u << 1) | (1u << 4) | (1u << 20));
    SampleTypeSetWord(r, 33, 1u << 12);
    SampleTypeSetFloat(r, 1, energy);
    SampleTypeSetName(r, 38, definition);
    return r;
}

// Cut-scene paths run relative to the landscape's upper corner: the sample level's lies at
// (100, 3.44, 80).
struct At {
    float v[3];
    At(float x, float y, float z) : v{x - 100.0f, y - 3.44f, z - 80.0f} {}
};

// An actor of the type moving in a straight line over `duration` ms.
CutSceneItemDesc Actor(uint32_t id, uint32_t type, uint32_t duration, At from, At to) {
    CutSceneItemDesc item{id, type, 0};
    item.path.segments.push_back(LinearSegment(0, duration, from.v, to.v));
    return item;
}

// The escort and three drones of the opening, the escort's path from where the opening leaves
// it to the door of city route 5, the row's way points, the drones' spawn point and two craft of
// the camera tour on the far side of the sea bed.
RealFrameLevel Escort() {
    RealFrameLevel level;
    level.types.push_back(Craft(kEscortType, "DRONE", 100.0f));
    level.types.push_back(Craft(kDroneType, "DRONE", 20.0f));
    level.types.push_back(Craft(kTourCraftType, "GP2SUB", 200.0f));
    LevelRecordDesc row{0x0029FFFF, 0, {}};
    row.items.push_back(LevelItemAt(0x290000, kSamplePostType, 80, 10, 30));
    for (uint32_t i = 0; i < 4; ++i)
        row.items.push_back(LevelItemAt(0x290002 + i, kSamplePostType, 60.0f + 8.0f * float(i), 10, 20));
    row.items.push_back(LevelItemAt(0x290006, kTourCraftType, 85, 10, 15));
    row.items.push_back(LevelItemAt(0x290001, kTourCraftType, 88, 10, 20));
    level.records.push_back(row);

    CutSceneRecordDesc opening =
        RowCameraFlight(kOpening, 4000, {30 - 100, 16 - 3.44f, 20 - 80}, {40 - 100, 14 - 3.44f, 26 - 80});
    opening.items.push_back(Actor(0x280001, kEscortType, 4000, {20, 10, 20}, {30, 10, 25}));
    opening.items.push_back(Actor(0x280003, kDroneType, 4000, {40, 14, 10}, {38, 12, 18}));
    opening.items.push_back(Actor(0x280004, kDroneType, 4000, {42, 14, 12}, {40, 12, 20}));
    opening.items.push_back(Actor(0x280007, kDroneType, 4000, {44, 14, 14}, {42, 12, 22}));
    level.cutScenes.push_back(opening);

    // The path ends short of the door of route 5 at (55, 4, 60).
    CutSceneRecordDesc path{kPath, 16000, {}};
    path.items.push_back(Actor(0x2C0001, kActorType, 16000, {30, 10, 25}, {55, 8, 48}));
    level.cutScenes.push_back(path);
    return level;
}

std::vector<MV2Object*> LiveOfType(const RealFrameGame& g, int32_t type) {
    std::vector<MV2Object*> out = g.OfType(type);
    std::erase_if(out, [](MV2Object* o) { return o->energy <= 0.0f; });
    return out;
}

class Row35RealFrames : public ::testing::Test {
protected:
    // Row 35 chosen from play: the opening runs in the cut-scene mode, and its end brings the
    // escort and the drones out and the game back to play.
    void SetUp() override {
        MV2ResetGameOver();
        ASSERT_TRUE(g.Start(Escort()));
        g.Frames(30);
        ASSERT_TRUE(g.StartMission(35));
        ASSERT_TRUE(g.RunUntil([] { return RealFrameInMode(12); }, 3000)) << "the opening runs";
        ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 1296); }, 20000)) << "the first wave";
        ASSERT_TRUE(RealFrameInMode(0));
        std::vector<MV2Object*> escorts = LiveOfType(g, kEscortType);
        ASSERT_EQ(escorts.size(), 1u);
        escort = escorts[0];
        EXPECT_EQ(LiveOfType(g, kDroneType).size(), 3u);
    }
    void TearDown() override { MV2ResetGameOver(); }
    RealFrameGame g;
    MV2Object* escort = nullptr;
};

// The escort follows its path to the city and goes in by route 5; the player's craft is made
// anew, and the final wave's last drone wins; flying into the city goes on with row 36.
TEST_F(Row35RealFrames, TheEscortHomeAndTheLastDroneWin) {
    // On its way along its path the escort keeps up with the path's actor.
    g.Run(3000);
    MV2Object* actor = g.Find(0x2C0001);
    ASSERT_NE(actor, nullptr) << "the escort follows the path";
    ASSERT_TRUE(MV2ObjectHandleAlive(escort->handle));
    const TvV3d gap = TvV3dSub(actor->matrix->pos, escort->matrix->pos);
    EXPECT_LT(TvV3dLength(&gap), 8.0f);
    EXPECT_GT(actor->matrix->pos.x, 35.0f) << "the actor has gone some way";
    ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 1297); }, 90000)) << "the escort reaches the city";
    EXPECT_TRUE(g.Log("banner").empty());
    const MV2ObjectHandle first = g.Player()->handle;
    ASSERT_TRUE(g.RunUntil(
        [&] { return g.Player() && g.Player()->handle != first && MV2GetPlayerObject() == g.Player(); }, 20000))
        << "the hand-over gives the player a new craft";
    for (MV2Object* drone : LiveOfType(g, kDroneType)) {
        RowDamage(g.Player(), drone, 1000.0f);
        g.Frames(10);
    }
    ASSERT_TRUE(g.RunUntil([this] { return !g.Log("banner").empty(); }, 5000));
    EXPECT_EQ(g.Log("banner")[0].value, 76);
    EXPECT_TRUE(g.Logged("shown", 1299));
    EXPECT_EQ(MV2GameOverActive(), 0);
    g.Run(3000);
    MV2Object* door = g.Find(0x2001E);
    ASSERT_NE(door, nullptr);
    const TvV3d at = door->matrix->pos;
    g.PlacePlayer({at.x, at.y, at.z - 12.0f}, {0.0f, 0.0f, 1.0f});
    g.KeyDown(kScanW, kVkW);
    const bool home = g.RunUntil([this] { return g.Logged("restart", 36); }, 30000);
    g.KeyUp(kScanW, kVkW);
    EXPECT_TRUE(home) << "entering the city goes on with row 36";
}

// The escort destroyed: the camera shows the wreck, and the game is lost 13 s later.
TEST_F(Row35RealFrames, TheEscortDestroyedLoses) {
    g.Run(2000);
    RowDamage(LiveOfType(g, kDroneType)[0], escort, 10000.0f);
    g.Run(12000);
    EXPECT_EQ(MV2GameOverActive(), 0) << "the wreck is shown first";
    ASSERT_TRUE(g.RunUntil([] { return MV2GameOverActive() != 0; }, 3000)) << "the game is lost";
    EXPECT_TRUE(g.Log("banner").empty() || g.Log("banner")[0].value != 76);
}

} // namespace

// Row 6 in the game's own frames on the sample level: the opening flight over, the carrier sets
// out along its way-points with craft A and the player as escort, stops at the tenth and drops its
// three containers (folded turrets). A container the player takes with the magnet and lets go at
// the drop point the row names unfolds there: delivered, and the end shows success; with every
// container destroyed and none delivered the end still comes, with the failure banner.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/matrix.h"
#include "game/creatures/submarines.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/frontend/interfacestate.h"
#include "game/player/tools.h"
#include "shell/gamestate.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tools/sampledata/objects.h"

namespace row6_realframe_test {

namespace {

constexpr uint8_t kScanW = 0x11, kScanE = 0x12, kScanR = 0x13, kScanReturn = 0x1C, kScanLeft = 0x4B, kScanDown = 0x50;
constexpr uint32_t kVkW = 0x57, kVkE = 0x45, kVkR = 0x52, kVkReturn = 0x0D, kVkLeft = 0x25, kVkDown = 0x28;
constexpr uint32_t kLongFrameMs = 133;
constexpr int32_t kCarrierType = 103, kContainerType = 96, kMagnet = 0;
constexpr uint32_t kDropTwo = 0x1E000C;
constexpr float kDepth = 12.0f;

// The convoy's start points, the opening flight, and the row's record: the way-points W0 to W9
// and W11 to W15 with W10 (0x40226) on the level, and the three drop points on the seabed. The
// carrier is the sample's (a craft on its carrier hull and the pirate's craft definition).
RealFrameLevel Convoy() {
    RealFrameLevel level;
    auto post = [](uint32_t id, float x, float y, float z) { return LevelItemAt(id, kSamplePostType, x, y, z); };
    level.records.push_back({0x001DFFFE, 1,
                             {post(0x1D0001, 36, kDepth, 26), post(0x1D0002, 36, kDepth, 34),
                              post(0x1D0003, 40, kDepth, 30)}});
    level.records.push_back({0x0004FFFF, 1, {post(0x40226, 62, kDepth, 30)}});
    LevelRecordDesc route{0x001EFFFF, 0, {post(0x1E0009, 40, kDepth, 30)}};
    for (uint32_t i = 0; i < 9; ++i) // W1 .. W9
        route.items.push_back(post(0x1E0000 + i, 44.0f + 2.0f * float(i), kDepth, 30));
    for (uint32_t i = 0; i < 5; ++i) // W11 .. W15
        route.items.push_back(post(0x1E0023 + i, 70.0f + 5.0f * float(i), kDepth, 30));
    for (uint32_t i = 0; i < 3; ++i)
        route.items.push_back(post(0x1E000A + i, 52.0f + 6.0f * float(i), 4, 45));
    level.records.push_back(route);
    level.cutScenes.push_back(RowCameraFlight(0x1DFFFF, 3000, {30, 15, 20}, {40, 13, 28}));
    return level;
}

class Row6RealFrames : public ::testing::Test {
protected:
    // Row 6 started; the console left; the opening flown; the carrier at its tenth way-point
    // with its three containers dropped.
    void SetUp() override {
        ASSERT_TRUE(g.Start(Convoy()));
        g.Frames(30);
        ASSERT_TRUE(g.StartMission(6));
        ASSERT_TRUE(g.RunUntil([] { return RowInMode(9); }, 5000)) << "row 6 starts in the console";
        // The console offers only the briefing until it has been seen; then the way out.
        g.Frames(10);
        g.Press(kScanDown, kVkDown, 3, true);
        g.Frames(10);
        g.Press(kScanReturn, kVkReturn);
        ASSERT_TRUE(g.RunUntil([] { return MV2BriefedMission == 3 && RowInMode(9); }, 30000)) << "the briefing seen";
        g.Frames(10);
        g.Press(kScanLeft, kVkLeft, 3, true);
        g.Frames(10);
        g.Press(kScanReturn, kVkReturn);
        ASSERT_TRUE(g.RunUntil([this] { return !g.OfType(kCarrierType).empty(); }, 20000)) << "the convoy sets out";
        ASSERT_TRUE(g.RunUntil(
            [this] {
                KeepWithTheCarrier();
                return Containers().size() == 3;
            },
            60000))
            << "the carrier drops its containers";
    }
    // The player keeps up with the convoy.
    void KeepWithTheCarrier() {
        std::vector<MV2Object*> carrier = g.OfType(kCarrierType);
        if (carrier.empty() || !g.Player()) return;
        const TvV3d d = TvV3dSub(g.Player()->matrix->pos, carrier[0]->matrix->pos);
        if (d.x * d.x + d.y * d.y + d.z * d.z > 100.0f) g.PlacePlayer(TvV3dAdd(carrier[0]->matrix->pos, {0, 3, -4}));
    }
    std::vector<MV2Object*> Containers() const {
        std::vector<MV2Object*> out;
        for (MV2Object* o : g.OfType(kContainerType))
            if (o->flags & kMV2ObjectMissionOwned) out.push_back(o);
        return out;
    }
    int32_t CurrentTool() const { return RowCurrentTool(g); }
    MV2Object* Held() const { return RowMagnetHeld(g); }
    RealFrameGame g;
};

// The player takes a container with the magnet, tows it over the drop point the row names and
// lets it go; it unfolds there. The other two destroyed, the closing messages run and the end
// shows success.
TEST_F(Row6RealFrames, AContainerDeliveredWins) {
    MV2Object* container = Containers()[0];
    g.Run(4000); // it sinks clear of the carrier
    for (int32_t i = 0; i < 8 && CurrentTool() != kMagnet; ++i)
        g.Press(kScanR, kVkR);
    ASSERT_EQ(CurrentTool(), kMagnet);
    MV2Object* drop = g.Find(kDropTwo);
    ASSERT_NE(drop, nullptr);
    const TvV3d at = container->matrix->pos;
    TvV3d way = TvV3dSub(drop->matrix->pos, at);
    way.y = 0.0f;
    TvV3dNormalize(&way, &way);
    const TvV3d right = TvV3dCross({0.0f, 1.0f, 0.0f}, way);
    g.PlacePlayer(TvV3dAdd(at, TvV3dSub(TvV3dScale(right, 0.7f), TvV3dScale(way, 1.5f))), way);
    g.Frames(5);
    g.Press(kScanE, kVkE, 4);
    ASSERT_TRUE(g.RunUntil([&] { return Held() == container; }, 3000)) << "the magnet takes the container";
    g.KeyDown(kScanW, kVkW);
    const bool there = g.RunUntil(
        [&] {
            const TvV3d d = TvV3dSub(container->matrix->pos, drop->matrix->pos);
            return d.x * d.x + d.z * d.z < 1.0f;
        },
        60000);
    g.KeyUp(kScanW, kVkW);
    ASSERT_TRUE(there) << "the container towed over the drop point";
    g.Press(kScanE, kVkE);
    g.Frames(30);
    intptr_t delivered = 0;
    MV2ObjectSendMessage(container, 59, 0, reinterpret_cast<intptr_t>(&delivered));
    EXPECT_EQ(delivered, 1) << "it unfolds at the drop point";
    for (MV2Object* other : Containers())
        if (other != container) RowDamage(g.Player(), other, 10000.0f);
    ASSERT_TRUE(g.RunUntil([this] { return !g.Log("banner").empty(); }, 90000, kLongFrameMs));
    EXPECT_EQ(RowBanners(g), std::vector<intptr_t>{76});
    EXPECT_TRUE(g.Logged("shown", 136)) << "the closing messages ran";
}

// Every container destroyed, none delivered: the end still comes, with the failure banner.
TEST_F(Row6RealFrames, EveryContainerDestroyedEndsInFailure) {
    for (MV2Object* container : Containers())
        RowDamage(g.Player(), container, 10000.0f);
    g.Frames(5);
    ASSERT_TRUE(Containers().empty());
    ASSERT_TRUE(g.RunUntil([this] { return !g.Log("banner").empty(); }, 60000, kLongFrameMs)) << "the end comes";
    EXPECT_EQ(RowBanners(g), std::vector<intptr_t>{77});
    EXPECT_EQ(RowLossLeadsOn(g), "");
}

} // namespace

} // namespace row6_realframe_test

// Row 27 in the game's own frames on the sample level: the approach to the site, the eruption's
// cut-scene, the hive that the level switch brings, craft A launched from the city to the goal,
// and the spores out of the hive shot down by damage until ten came and none is left near: the
// win, and the player's return to the city goes on with row 28. The row has no loss. The last
// spore left alive holds the win back; a visit to the city's console sends craft A after the
// nearest spore and leaves the spores' own targets alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "engine/core/matrix.h"
#include "game/creatures/creaturemath.h"
#include "game/missions/missionflow.h"
#include "game/missions/scriptkit.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "shell/gamestate.h"
#include "tests/game/missions/realframe_game.h"
#include "tests/game/missions/realframe_rows.h"
#include "tests/game/missions/row_message_shot.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"

namespace {

constexpr int32_t kLargeSpore = 353, kSmallSpore = 354;
constexpr uint32_t kHive = 0x2A0000, kCutScene = 0x49FFFF;

// The site, the goal just out of the city's fourth bay (craft A is there as it comes out), the
// hive's record (brought by the level switch the eruption sets) and the eruption's cut-scene.
RealFrameLevel Eruption() {
    RealFrameLevel level;
    for (auto [type, radius] : {std::pair{kLargeSpore, 0.5f}, std::pair{kSmallSpore, 0.3f}}) {
        // Spores collide by their root atomic, as the clean-up's count of what is near needs.
        std::vector<uint8_t> spore = SampleBallType(uint32_t(type), true, radius);
        SampleTypeSetWord(spore, 33, 1u << 12);
        level.types.push_back(spore);
    }
    const uint32_t post = kSamplePostType;
    level.records.push_back({0x0004FFFF, 1,
                             {LevelItemAt(0x40246, post, 60, 8, 30), LevelItemAt(0x40224, post, 47, 6, 50)}});
    level.records.push_back({0x002AFFFF, 0, {LevelItemAt(kHive, post, 70, 6, 25)}});
    level.cutScenes.push_back(RowCameraFlight(kCutScene, 3000, {50, 20, 20}, {65, 12, 28}, {{6, 1000}, {7, 2000}}));
    return level;
}

class Row27RealFrames : public ::testing::Test {
protected:
    // Row 27 chosen and played to the spores' coming: the approach, the eruption and craft A at
    // the goal.
    void SetUp() override {
        ASSERT_TRUE(g.Start(Eruption()));
        ASSERT_EQ(g.Find(kHive), nullptr) << "the hive comes with the eruption";
        ASSERT_TRUE(g.StartMissionInPlay(27)) << "the console left for play";
        ASSERT_TRUE(g.RunUntil([this] { return g.Logged("cutscene", kCutScene); }, 30000)) << "the eruption";
        ASSERT_TRUE(g.RunUntil([this] { return g.Logged("shown", 1285); }, 60000)) << "craft A at the goal";
        ASSERT_NE(MV2GetMissionObjectA(), nullptr);
    }
    RealFrameGame g;
};

// Every spore (and every half of a split one) shot down as it comes: ten come, then the clean-up
// finds none near and the row is won.
TEST_F(Row27RealFrames, TenSporesShotDownWinAndTheCityGoesOnWithRow28) {
    int32_t hives = 0;
    for (MV2Object* o : g.OfType(kSamplePostType))
        hives += uint32_t(o->scriptId) == kHive;
    EXPECT_EQ(hives, 1) << "one hive";
    std::set<MV2ObjectHandle> large;
    const bool won = g.RunUntil(
        [&] {
            for (MV2Object* s : g.OfType(kLargeSpore))
                large.insert(s->handle);
            for (MV2Object* s : RowLiveOfTypes(g, {kLargeSpore, kSmallSpore})) {
                if (s->flags & kMV2ObjectMissionOwned) RowDamage(g.Player(), s, 1000.0f);
            }
            return !g.Log("banner").empty();
        },
        180000);
    ASSERT_TRUE(won) << "the spores cleared";
    EXPECT_EQ(RowBanners(g), std::vector<intptr_t>{76});
    EXPECT_EQ(large.size(), 10u) << "ten large spores out of the hive";
    for (uint32_t id : {1291u, 1289u, 1290u, 1292u, 1293u})
        EXPECT_TRUE(g.Logged("shown", id) || g.Logged("queued", id)) << id;
    EXPECT_TRUE(RowFlyIntoTheCity(g, [this] { return g.Logged("restart", 28); }))
        << "entering the city goes on with row 28";
}

// The spores shot down until the tenth comes out of the hive, which is left alone: the clean-up
// finds it by the hive and waits; once it is shot down too the row is won.
TEST_F(Row27RealFrames, TheLastSporeLeftAliveHoldsTheWinUntilItIsShotDown) {
    std::set<MV2ObjectHandle> large;
    MV2ObjectHandle tenth = 0;
    ASSERT_TRUE(g.RunUntil(
        [&] {
            for (MV2Object* s : g.OfType(kLargeSpore))
                if (large.insert(s->handle).second && large.size() == 10) tenth = s->handle;
            if (tenth) return true;
            for (MV2Object* s : RowLiveOfTypes(g, {kLargeSpore, kSmallSpore}))
                if (s->flags & kMV2ObjectMissionOwned) RowDamage(g.Player(), s, 1000.0f);
            return false;
        },
        180000))
        << "ten spores came";
    g.Run(1000);
    EXPECT_FALSE(g.Logged("shown", 1289)) << "a spore is still by the hive";
    ASSERT_TRUE(MV2ObjectHandleAlive(tenth)) << "the tenth spore lives";
    ASSERT_TRUE(g.RunUntil(
        [&] {
            for (MV2Object* s : RowLiveOfTypes(g, {kLargeSpore, kSmallSpore}))
                RowDamage(g.Player(), s, 1000.0f);
            return !g.Log("banner").empty();
        },
        60000))
        << "the last spores shot down";
    EXPECT_EQ(RowBanners(g), std::vector<intptr_t>{76});
}

// What a spore hunts (its answer to message 34).
MV2Object* Hunted(MV2Object* spore) {
    return reinterpret_cast<MV2Object*>(MV2ObjectSendMessage(spore, 34, 0, 0));
}

// Leaving the console turns craft A on the spore nearest to it; every spore keeps the target it
// hunts, and a spore that hunts the player keeps to the player even where craft A is nearer.
TEST_F(Row27RealFrames, LeavingTheConsoleTurnsCraftAAndLeavesTheSporesTheirTargets) {
    constexpr uint8_t kScanReturn = 0x1C, kScanLeft = 0x4B;
    constexpr uint32_t kVkReturn = 0x0D, kVkLeft = 0x25;
    g.Run(4000);
    ASSERT_TRUE(RowFlyIntoTheCity(g, [] { return RealFrameInMode(9); })) << "the console opens";
    std::vector<MV2ObjectHandle> huntingPlayer;
    for (MV2Object* s : RowLiveOfTypes(g, {kLargeSpore, kSmallSpore}))
        if (Hunted(s) == g.Player()) huntingPlayer.push_back(s->handle);
    g.Frames(10);
    g.Press(kScanLeft, kVkLeft, 3, true);
    g.Frames(10);
    g.Press(kScanReturn, kVkReturn, 1);
    ASSERT_TRUE(g.RunUntil([] { return RealFrameInMode(0); }, 5000)) << "back in play";
    MV2Object* a = MV2GetMissionObjectA();
    ASSERT_NE(a, nullptr);
    MV2Object* nearest = nullptr;
    int32_t nearerCraftA = 0;
    for (MV2Object* s : RowLiveOfTypes(g, {kLargeSpore, kSmallSpore})) {
        if (!nearest || MV2ScriptDistanceSquared(s, a) < MV2ScriptDistanceSquared(nearest, a)) nearest = s;
        if (std::find(huntingPlayer.begin(), huntingPlayer.end(), s->handle) == huntingPlayer.end()) continue;
        EXPECT_EQ(Hunted(s), g.Player()) << "spore " << s->handle << " keeps to the player";
        nearerCraftA += MV2ScriptDistanceSquared(s, a) < MV2ScriptDistanceSquared(s, g.Player());
    }
    EXPECT_GT(nearerCraftA, 0) << "a spore hunting the player is nearer to craft A";
    MV2Object* target = nullptr;
    MV2ObjectSendMessage(a, 34, 0, reinterpret_cast<intptr_t>(&target));
    EXPECT_EQ(target, nearest) << "craft A goes for the nearest spore";
}

// The row's order after the eruption on screen at 1024 x 768 (the mode chosen in the
// configuration dialog), read by tesseract.
TEST(Row27Words, TheEscortOrderReadsOnScreenAt1024x768) {
    const std::filesystem::path kept = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(kept);
    KeepDisplayChoice keep;
    ChooseDisplayModeInDialog(1024, 768);
    RealFrameGame g;
    const bool started = g.Start(Eruption());
    PlatformSetDialogHook(nullptr);
    ASSERT_TRUE(started);
    ASSERT_TRUE(g.StartMissionInPlay(27)) << "the console left for play";
    ASSERT_TRUE(g.RunUntil([&g] { return g.Logged("shown", 257); }, 60000)) << "the escort order";
    ExpectRowMessageRead(g, 257, 1024, kept, "row27-message-1024x768");
}

} // namespace

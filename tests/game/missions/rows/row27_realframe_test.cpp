// Row 27 in the game's own frames on the sample's level 0, flown by keys: the approach to the
// site, the eruption's cut-scene, the hive that the level switch brings, craft A launched from
// the city to the goal, and the spores out of the hive shot down by the player until ten came and
// none is left near: the win, and the player's return to the city goes on with row 28. The row
// has no loss. Flown after 0, 101 and 160 frames of title, so that the game's random numbers are
// drawn differently.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <vector>

#include "game/missions/missionflow.h"
#include "game/objects/objects.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tests/game/missions/frames/row_steps.h"
#include "tests/game/missions/frames/row_message_shot.h"
#include "tests/support/pilots/campaign_pilot.h"

namespace row27_realframe_test {

namespace {

constexpr int32_t kLargeSpore = 353, kSmallSpore = 354;
constexpr uint32_t kHive = 0x2A0000, kCutScene = 0x49FFFF;

TEST(Row27RealFrames, SporesShotDownByKeysWinAndTheCityGoesOnWithRow28) {
    for (int32_t before : {0, 101, 160}) {
        SCOPED_TRACE(before);
        RealFrameGame g;
        ASSERT_TRUE(RowChosenAfterFrames(g, before, 27));
        ASSERT_EQ(g.Find(kHive), nullptr) << "the hive comes with the eruption";
        std::set<MV2ObjectHandle> large, small;
        bool hive = false;
        RowStepWatch steps(g, 27);
        std::unique_ptr<Pilot> pilot = MakeRowPilot(27);
        const bool on = g.Fly(
            *pilot,
            [&] {
                steps();
                for (MV2Object* s : g.OfType(kLargeSpore))
                    large.insert(s->handle);
                for (MV2Object* s : g.OfType(kSmallSpore))
                    small.insert(s->handle);
                hive = hive || g.Find(kHive);
                return g.Logged("restart", 28);
            },
            30000);
        ASSERT_TRUE(on) << "row 28 current; row " << MV2GetCurrentMission() << " mode " << pilot::Mode() << " banner "
                        << g.Banner() << " at " << pilot::Position().x << " " << pilot::Position().y << " "
                        << pilot::Position().z << ", spores " << RowLiveOfTypes(g, {kLargeSpore, kSmallSpore}).size()
                        << " of " << large.size() << " clock " << g.Clock();
        EXPECT_EQ(steps.Faults(), "") << "each step told when it came, marked, and never again once done";
        EXPECT_EQ(steps.Done(), RowSteps(27).size());
        EXPECT_TRUE(g.Logged("cutscene", kCutScene)) << "the eruption";
        EXPECT_TRUE(hive) << "the hive stood";
        EXPECT_EQ(large.size(), 10u) << "ten large spores out of the hive";
        EXPECT_FALSE(small.empty()) << "large spores shot in two";
        for (uint32_t id : {257u, 1285u, 1291u, 1289u, 1290u, 1292u, 1293u})
            EXPECT_TRUE(g.Logged("shown", id) || g.Logged("queued", id)) << id;
        EXPECT_EQ(RowBanners(g), std::vector<intptr_t>{76});
    }
}

// The row's order after the eruption on screen at 1024 x 768 (the mode chosen in the
// configuration dialog), read by tesseract.
TEST(Row27Words, TheEscortOrderReadsOnScreenAt1024x768) {
    const std::filesystem::path kept = RowShotFolder();
    KeepDisplayChoice keep;
    RealFrameGame g;
    ASSERT_TRUE(RowStartAtMode(g, 1024, 768));
    ASSERT_TRUE(g.StartMissionInPlay(27)) << "the console left for play";
    ASSERT_TRUE(g.RunUntil([&g] { return g.Logged("shown", 257); }, 60000)) << "the escort order";
    // The craft waits at the city's door, facing the eruption's glare: the player turns aside to
    // read the order against the open water.
    g.KeyDown(0x1E, 'A');
    g.Frames(30);
    g.KeyUp(0x1E, 'A');
    ExpectRowMessageRead(g, 257, 1024, kept, "row27-message-1024x768");
}

} // namespace

} // namespace row27_realframe_test

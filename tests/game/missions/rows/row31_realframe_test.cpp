// Row 31 in the game's own frames on the sample's level 7, flown by keys. The craft folds its
// wheels, rams the switch that lifts the door into the hall and flies into the grab trigger: the
// mummy comes and holds the craft on its plane. The craft shoots off both its arms and then its
// chest protector (fetching repairs on the plane when low); the grab's cut-scenes drag the heart
// away, stop the spinning wreck, put the machine parts back and end the struggle. The craft sucks
// up the seven parts, four at most at a time, and takes them to the deposit, which sets each down
// again; it takes the lever's grip with its magnet, which sets the parts up at the machine's posts
// and lets out flies at the lever's two posts, pulls the lever over, shoots the flies and rams the
// valve the lever shows; the water rises and the gate to level 9 appears: into it, which asks
// for level 9 (row 32 current once level 9 is in the
// sample). Flown after 0, 101 and 160 frames of title, so that the game's random numbers are
// drawn differently.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "game/creatures/mummy.h"
#include "game/missions/handover.h"
#include "game/missions/missionflow.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/objects/water.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tests/game/missions/frames/row_message_shot.h"
#include "tests/game/missions/frames/row_steps.h"
#include "tests/support/pilots/campaign_pilot.h"

namespace row31_realframe_test {

namespace {

constexpr uint32_t kDoor = 0x7000013, kMummy = 0x7030000, kDropPoint = 0x700003F;
constexpr uint32_t kNineArrival = 0x09700001;
constexpr int32_t kFirstPart = 315, kLastPart = 321;
constexpr uint32_t kPartPosts[7] = {0x0700003C, 0x0700003B, 0x0700002A, 0x07000029,
                                    0x07000028, 0x07000027, 0x07000026};
constexpr uint32_t kFlyPosts[2] = {0x0700006B, 0x0700006D};
constexpr int32_t kFly = 77;
// The lever by the deposit and its lines: grip it with the magnet, then climb to pull it over.
constexpr uint32_t kLever = 0x0700003E, kGripLeverLine = 1450, kPullLeverLine = 1451;

// Each part (of the types in order) standing at its post of the reassembled machine.
bool Reassembled(const RealFrameGame& g) {
    for (int32_t i = 0; i < 7; ++i) {
        MV2Object* post = g.Find(kPartPosts[i]);
        const std::vector<MV2Object*> parts = g.OfType(kFirstPart + i);
        if (!post || parts.size() != 1) return false;
        const TvV3d d = TvV3dSub(parts[0]->matrix->pos, post->matrix->pos);
        if (TvV3dDot(d, d) > 0.01f) return false;
    }
    return true;
}

// The flies new this frame that start at one of the lever's posts.
int32_t FliesAtPosts(const RealFrameGame& g, std::vector<MV2Object*>& seen) {
    int32_t fresh = 0;
    for (MV2Object* fly : g.OfType(kFly)) {
        if (std::find(seen.begin(), seen.end(), fly) != seen.end()) continue;
        seen.push_back(fly);
        for (uint32_t id : kFlyPosts)
            if (MV2Object* post = g.Find(id)) {
                const TvV3d d = TvV3dSub(fly->matrix->pos, post->matrix->pos);
                fresh += TvV3dDot(d, d) < 0.25f;
            }
    }
    return fresh;
}

// The parts standing at the deposit's drop point.
int32_t PartsSetDown(const RealFrameGame& g) {
    MV2Object* drop = g.Find(kDropPoint);
    int32_t set = 0;
    for (int32_t type = kFirstPart; type <= kLastPart && drop; ++type)
        for (MV2Object* o : g.OfType(type)) {
            const TvV3d d = TvV3dSub(o->matrix->pos, drop->matrix->pos);
            set += TvV3dDot(d, d) < 4.0f;
        }
    return set;
}

TEST(Row31RealFrames, MummyBeatenPartsDeliveredAndOnToLevelNine) {
    for (int32_t before : {0, 101, 160}) {
        SCOPED_TRACE(before);
        RealFrameGame g;
        ASSERT_TRUE(RowChosenAfterFrames(g, before, 31));
        ASSERT_EQ(MV2GetCurrentLevelId() >> 24, 7u);
        MV2Object* door = g.Find(kDoor);
        ASSERT_NE(door, nullptr);
        const float doorHome = door->matrix->pos.y;
        const float waterBefore = gMV2Water.height;
        bool doorUp = false, mummyCame = false, reassembled = false;
        int32_t setDown = 0, flies = 0;
        size_t liveFlies = 0;
        std::vector<MV2Object*> seen;
        std::unique_ptr<Pilot> pilot = MakeRowPilot(31);
        ASSERT_NE(pilot, nullptr);
        RowStepWatch steps(g, 31);
        const bool on = g.Fly(
            *pilot,
            [&] {
                steps();
                if (MV2GetCurrentLevelId() >> 24 == 7) {
                    if ((door = g.Find(kDoor)) && door->matrix)
                        doorUp = doorUp || door->matrix->pos.y > doorHome + 4.0f;
                    mummyCame = mummyCame || g.Find(kMummy);
                    setDown = std::max(setDown, PartsSetDown(g));
                    reassembled = reassembled || Reassembled(g);
                    flies += FliesAtPosts(g, seen);
                    liveFlies = g.OfType(kFly).size();
                }
                return g.Logged("level", kNineArrival) || MV2GetCurrentMission() == 32;
            },
            30000);
        ASSERT_TRUE(on) << "the way on to level 9 taken";
        EXPECT_EQ(steps.Faults(), "") << "each step told when it came, and never again once done";
        EXPECT_EQ(steps.Done(), RowSteps(31).size());
        EXPECT_TRUE(doorUp) << "the switch lifted the door into the hall";
        EXPECT_TRUE(mummyCame);
        EXPECT_TRUE(MV2GetMummyState().dead) << "the mummy beaten";
        for (uint32_t scene : {0x707FFFFu, 0x708FFFFu, 0x70FFFFFu, 0x712FFFFu})
            EXPECT_TRUE(g.Logged("cutscene", scene)) << "cut-scene " << std::hex << scene;
        EXPECT_EQ(setDown, 7) << "every part delivered at the deposit";
        EXPECT_TRUE(reassembled) << "the lever's grip set the parts up at the machine's posts";
        EXPECT_GE(flies, 2) << "flies let out at the lever's posts";
        EXPECT_EQ(flies % 2, 0) << "two at a time";
        EXPECT_LE(flies, 10);
        EXPECT_EQ(liveFlies, 0u) << "the flies shot before the craft left level 7";
        if (MV2GetCurrentLevelId() >> 24 == 7) {
            EXPECT_GT(gMV2Water.height, waterBefore) << "the water rose";
        }
        EXPECT_TRUE(g.Boxes().empty()) << "no error shown";
    }
}

// Row 31 started from play at 1024 x 768 (the mode chosen in the configuration dialog): the row's
// own first words, what it asks, read on screen by tesseract (kept as
// screenshots/row31-message-1024x768.ppm); then, flown by the row's pilot into the grab, the
// fight with the mummy as a person sees it once the craft shoots at it (kept as
// screenshots/row31-fight-1024x768.ppm); and flown on, the lever's lines.
TEST(Row31Words, TheRowsWordsReadOnScreenAt1024x768) {
    const std::filesystem::path kept = RowShotFolder();
    KeepDisplayChoice keep;
    RealFrameGame g;
    ASSERT_TRUE(RowStartAtMode(g, 1024, 768));
    ASSERT_TRUE(RowChosenFromPlay(g, 31));
    ExpectRowMessageRead(g, kMV2RowNoteBase + 31, 1024, kept, "row31-message-1024x768");
    std::unique_ptr<Pilot> pilot = MakeRowPilot(31);
    ASSERT_TRUE(g.Fly(
        *pilot, [] { return MV2GetMummyState().leftArmHits > 0; }, 3000))
        << "the first hit";
    ExpectRowShotKept(g, 1024, kept, "row31-fight-1024x768");
    // Every part in at the deposit: the lever is marked and its words say the magnet grips it
    // (kept as row31-lever-1024x768.ppm); the grip taken, they say how it comes over
    // (row31-pull-1024x768.ppm). Nothing once named either.
    ASSERT_TRUE(g.Fly(
        *pilot, [&g] { return g.Logged("shown", kGripLeverLine); }, 30000))
        << "no word of the lever once the parts were in";
    EXPECT_EQ(RowObjective(), g.Find(kLever)) << "the lever is not marked";
    ExpectRowMessageRead(g, kGripLeverLine, 1024, kept, "row31-lever-1024x768");
    ASSERT_TRUE(g.Fly(
        *pilot, [&g] { return g.Logged("shown", kPullLeverLine); }, 6000))
        << "no word of pulling the lever once gripped";
    ExpectRowMessageRead(g, kPullLeverLine, 1024, kept, "row31-pull-1024x768");
}

} // namespace

} // namespace row31_realframe_test

// What the real-frame harness makes of the levels: a mission of another level chosen while level
// 0 is loaded starts on its own level, as the chapter menu starts it (it once found "its" level
// loaded already and stayed on level 0), the level being one the test adds to the sample folder;
// and a test's fixture replaces the level's things of the same ids.
#include <gtest/gtest.h>

#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/objects/objecttypes.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"
#include "tools/writers/cutscene_writer.h"
#include "tools/writers/level_writer.h"

namespace realframe_levels_test {

TEST(RealFrameLevels, AMissionOfAnotherLevelChosenInPlayLoadsThatLevel) {
    constexpr uint32_t kPost = 0x06400001;
    RealFrameLevel level;
    level.levels.push_back({6, {{0x0640FFFF, 1, {LevelItemAt(kPost, kSamplePostType, 30, 6, 30)}}}, {}});
    RealFrameGame g;
    ASSERT_TRUE(g.Start(level));
    g.Frames(30);
    ASSERT_TRUE(g.StartMission(38));
    EXPECT_EQ(MV2GetCurrentLevelId() >> 24, 6u);
    g.Frames(30);
    EXPECT_NE(g.Find(kPost), nullptr) << "the added level's record is loaded";
    EXPECT_NE(g.Player(), nullptr);
}

// The sample's level 0 keeps its own objects off the record ids that the level switches and the
// missions spawn: row 18, chosen later in the campaign (level switches 3 and 4 set, whose actions
// spawn their records at the level's load), shows no failed creation, and its own record brings
// only the row's own start marker to the carrier's start (once the sample's waterfall, here made
// with a model, stood there, and the switches' records held objects that could not be made).
TEST(RealFrameLevels, TheSampleLevelsOwnObjectsKeepOffTheSwitchesAndRowsRecords) {
    constexpr uint32_t kWaterfallType = 376, kRow18Start = 0x00110000;
    RealFrameLevel level;
    level.types.push_back(SampleBallType(kWaterfallType, false, 0.5f));
    RealFrameGame g;
    ASSERT_TRUE(g.Start(level));
    ASSERT_TRUE(g.StartMissionInPlay(18));
    g.Frames(30);
    MV2Object* start = g.Find(kRow18Start);
    ASSERT_NE(start, nullptr) << "row 18's start marker";
    EXPECT_EQ(start->type, MV2GetObjectType(kSamplePostType))
        << "a sample object of another kind at row 18's start";
    EXPECT_TRUE(g.Boxes().empty()) << g.Boxes().front();
}

// The sample's level 0 holds the campaign's things under the ids the missions look up, and a
// row's test adds its own fixture under the same ids: the test's item and cut-scene stand alone
// (a second object of one world id would hide "object gone" cases), wherever the sample kept its.
TEST(RealFrameLevels, AnAddedItemOrCutSceneReplacesTheLevelsOfItsId) {
    LevelDesc desc{0x00FFFFFF};
    desc.records = {{0x0001FFFF, 0, {LevelItemAt(0x00010001, 7, 1, 2, 3), LevelItemAt(0x00010002, 7, 0, 0, 0)}}};
    desc.rawRecords = {BuildCutSceneRecord({0x0015FFFF, 1000}), BuildCutSceneRecord({0x0016FFFF, 2000})};

    RealFrameAddToLevel(desc,
                        {{0x0002FFFF, 0, {LevelItemAt(0x00010001, 9, 4, 5, 6)}},
                         {0x0001FFFF, 0, {LevelItemAt(0x00010003, 7, 0, 0, 0)}}},
                        {{0x0015FFFF, 5000}});

    std::vector<std::pair<uint32_t, uint32_t>> items; // record, item
    for (const LevelRecordDesc& r : desc.records)
        for (const LevelItem& item : r.items)
            items.push_back({r.id, item.id});
    EXPECT_EQ(items, (std::vector<std::pair<uint32_t, uint32_t>>{
                         {0x0001FFFF, 0x00010002}, {0x0001FFFF, 0x00010003}, {0x0002FFFF, 0x00010001}}));
    EXPECT_EQ(desc.records[1].items[0].type, 9u) << "the test's item, not the level's";
    EXPECT_EQ(desc.rawRecords, (std::vector<std::vector<uint8_t>>{BuildCutSceneRecord({0x0016FFFF, 2000}),
                                                                   BuildCutSceneRecord({0x0015FFFF, 5000})}));
}

} // namespace realframe_levels_test

// How a row chosen from the chapter screens finds its level, in the game's own frames on the
// sample folder: the craft starts at the level's own start point whatever was played before; a
// level without one is refused with a box and the title's menus come back; and a row quit from
// play leaves nothing of its level to the row chosen next.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/missions/missionflow.h"
#include "game/missions/rowkit.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"

namespace row_level_start_realframe_test {

namespace {

// Where level 4's start point stands (the arrival row 26 flies in to), facing the network's first
// switch.
const TvV3d kLevelFourStartAt{30, 12, 20};

float Distance(TvV3d a, TvV3d b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// Row 26 begins at its level's start whether the game came from the title or from another row:
// the last level's start position is not carried over.
TEST(RowLevelStartRealFrames, RowTwentySixBeginsAtItsLevelsStartPoint) {
    for (const bool afterAnotherRow : {false, true}) {
        SCOPED_TRACE(afterAnotherRow ? "after row 19" : "straight after the start");
        RealFrameGame g;
        ASSERT_TRUE(g.Start());
        if (afterAnotherRow) {
            ASSERT_TRUE(g.StartMissionInPlay(19));
        }
        ASSERT_TRUE(g.StartMission(26));
        ASSERT_EQ(MV2GetCurrentLevelId() >> 24, 4u);
        ASSERT_NE(g.Player(), nullptr);
        EXPECT_LT(Distance(g.Player()->matrix->pos, kLevelFourStartAt), 0.5f);
        EXPECT_LT(Distance(*MV2GetStartPosition(), kLevelFourStartAt), 0.01f);
        EXPECT_TRUE(g.Boxes().empty());
    }
}

// A level whose start point is missing is not started on its origin: a box says why and the
// title's menus take keys.
TEST(RowLevelStartRealFrames, ALevelWithoutItsStartPointIsRefusedWithABox) {
    RealFrameLevel level;
    level.levels.push_back({4, {}, {}, [](LevelDesc& desc) { desc.defaultStart = 0; }});
    RealFrameGame g;
    ASSERT_TRUE(g.Start(level));
    EXPECT_FALSE(g.StartMission(26));
    ASSERT_EQ(g.Boxes().size(), 1u);
    EXPECT_EQ(g.Boxes()[0], "This level has no start point");
    EXPECT_EQ(g.Player(), nullptr);
    EXPECT_TRUE(g.RunUntil([] { return RowAnswersKeys(); }, 10000)) << "the title's menus";
}

struct Held {
    MV2Object* object;
    MV2ObjectHandle handle;
    int32_t scriptId;
};

bool OfLevelZero(const MV2Object* o) {
    return o->scriptId != 0 && (uint32_t(o->scriptId) >> 24) == 0;
}

// Row 5 played on level 0 and given up from play by the game menu's keys; then a row of another
// level started: row 12 (level 1, which no chapter lists) as the chapter screens start a row, and
// row 26 (level 4) chosen from its chapter by keys. None of level 0's objects is alive, on the
// active list or in the world drawn.
TEST(RowLevelStartRealFrames, ARowChosenAfterQuittingKeepsNothingOfTheLevelBefore) {
    for (const int32_t row : {12, 26}) {
        SCOPED_TRACE("row " + std::to_string(row));
        RealFrameGame g;
        ASSERT_TRUE(g.Start());
        ASSERT_TRUE(RowChosenFromPlay(g, 5));
        ASSERT_EQ(MV2GetCurrentLevelId() >> 24, 0u);
        g.Frames(60);
        std::vector<Held> before;
        {
            MV2CurrentLevelWorld world;
            for (MV2Object* o = MV2RowNextWorldObject(nullptr); o; o = MV2RowNextWorldObject(o))
                if (OfLevelZero(o)) before.push_back({o, o->handle, o->scriptId});
        }
        ASSERT_FALSE(before.empty());

        if (row == 12) {
            ASSERT_EQ(RowQuitToTheMenus(g), "");
            ASSERT_TRUE(g.StartMission(row));
        } else {
            ASSERT_EQ(RowChosenFromChapter(g, row), "");
        }
        ASSERT_NE(MV2GetCurrentLevelId() >> 24, 0u);
        g.Frames(30);
        int32_t alive = 0;
        for (const Held& h : before)
            alive += MV2ObjectHandleAlive(h.handle) && h.object->scriptId == h.scriptId;
        EXPECT_EQ(alive, 0) << "of " << before.size() << " objects of level 0";
        for (MV2Object* o = MV2FirstActiveObject(); o; o = MV2NextActiveObject(o))
            EXPECT_FALSE(OfLevelZero(o)) << std::hex << "active: 0x" << o->scriptId;
        MV2CurrentLevelWorld world;
        for (MV2Object* o = MV2RowNextWorldObject(nullptr); o; o = MV2RowNextWorldObject(o))
            EXPECT_FALSE(OfLevelZero(o)) << std::hex << "in the world drawn: 0x" << o->scriptId;
    }
}

} // namespace

} // namespace row_level_start_realframe_test

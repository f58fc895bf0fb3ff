// The rows that hand callbacks to their level's objects at their start (26, 29 to 34) by message
// 12, which machinery takes as a range: each row chosen in the game's own frames on its sample
// level, every sliding machine of the level, the lifting doors the row binds among them, keeps
// the range it was made with. (The sample's levels 9 and 11, rows 32
// and 34, have no machinery.)
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "game/missions/machinery.h"
#include "game/missions/levelobjects.h"
#include "game/missions/rowkit.h"
#include "tests/game/missions/realframe_game.h"
#include "tests/game/missions/realframe_rows.h"

namespace {

// The range a machine of the type is made with.
float OwnRange(int32_t type) {
    return type == 233 ? 30.0f : 80.0f;
}

TEST(RowTablesRealFrames, MachinesBoundByARowKeepTheirOwnRange) {
    const struct {
        int32_t row;
        std::vector<uint32_t> bound; // the machines of the row's table on the sample's level
    } rows[] = {
        {26, {}},
        {29, {}},
        {30, {0x05000036}},
        {31, {0x07000013}},
        {33, {0x0A000007, 0x0A000008}},
    };
    for (const auto& [row, bound] : rows) {
        SCOPED_TRACE(row);
        RealFrameGame g;
        ASSERT_TRUE(RowChosenAfterFrames(g, 0, row));
        std::set<uint32_t> seen;
        for (MV2Object* o = MV2RowNextWorldObject(nullptr); o; o = MV2RowNextWorldObject(o)) {
            if (o->typeHandler != MV2SlidingMachineHandler) continue;
            const auto* d = MV2LevelData<MV2SlidingMachineData>(o);
            ASSERT_NE(d, nullptr);
            const int32_t type = MV2RowType(o);
            EXPECT_EQ(d->range, OwnRange(type))
                << std::hex << "machine 0x" << o->scriptId << std::dec << " of type " << type;
            seen.insert(uint32_t(o->scriptId));
        }
        for (uint32_t id : bound) EXPECT_TRUE(seen.count(id)) << std::hex << "no machine 0x" << id;
    }
}

} // namespace

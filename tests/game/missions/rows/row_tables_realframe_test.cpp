// The rows that hand callbacks to their level's objects at their start (26, 29 to 34) by message
// 12, which machinery takes as a range: each row chosen in the game's own frames on its sample
// level, every sliding machine of the level, the lifting doors the row binds among them, keeps
// the range it was made with. (The sample's levels 9 and 11, rows 32
// and 34, have no machinery.) And the row kit's list of handlers that read a value at message
// 12, against every handler the game registers for an object type.
#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "game/missions/breakables.h"
#include "game/missions/switches.h"
#include "game/objects/objecttypes.h"

#include "game/missions/machinery.h"
#include "game/missions/levelobjects.h"
#include "game/missions/rowkit.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tests/support/forkable_gl.h"

namespace row_tables_realframe_test {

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

// What an object of `type`, made in the running level, does with a destruction callback given by
// message 12 when it is destroyed, found in a child process of its own (a handler that takes the
// word for a value may read through it and fall): kKeeps when it called the callback, kIgnores
// when it did not, kFalls when the message took it down, kUnmade when the type makes no object
// here or falls without the message too.
enum class AtTwelve { kKeeps, kIgnores, kFalls, kUnmade };

int g_called = 0;
void Called(MV2Object*, int32_t) {
    ++g_called;
}

int Child(int32_t type, bool give, TvV3d at) {
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(20);
        const float where[3] = {at.x, at.y, at.z};
        MV2Object* o = MV2CreateObject(type, where, nullptr);
        if (!o) _exit(3);
        if (give) MV2ObjectSendMessage(o, 12, 0, MV2FunctionWord(&Called));
        MV2ObjectSendMessage(o, 4, 0, 0);
        _exit(g_called ? 42 : 0);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGALRM ? -1 : 1000 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

AtTwelve Classify(int32_t type, TvV3d at) {
    if (Child(type, false, at) != 0) return AtTwelve::kUnmade;
    const int given = Child(type, true, at);
    if (given == 42) return AtTwelve::kKeeps;
    if (given == 0) return AtTwelve::kIgnores;
    return given >= 1000 ? AtTwelve::kFalls : AtTwelve::kUnmade;
}

// A row hands a destruction callback through the kit (MV2RowGiveCallback); the kit hands it only
// to the handlers it finds keeping object callbacks at message 12. Every type handler the game
// registers is tried on a real object of its type: one that keeps the callback and calls it when
// destroyed must be found keeping object callbacks (a row waiting on a crate, panel or weight
// being destroyed would otherwise never hear of it), and one that falls on being handed a
// callback must be found reading a value there.
TEST(RowKitRealFrames, TheKitHandsObjectCallbacksToTheHandlersThatCallThemAndNoneToThoseThatFall) {
    NoShaderCacheThread();
    RealFrameGame g;
    ASSERT_TRUE(g.Start());
    g.Frames(10);
    ASSERT_NE(g.Player(), nullptr);
    const TvV3d at = TvV3dAdd(g.Player()->matrix->pos, TvV3d{0, 0, 40});
    std::map<MV2ObjectHandler, std::string> seen; // handler -> what its types did, for the message
    std::set<MV2ObjectHandler> keepers;
    for (int32_t type = 0; type < kMV2ObjectTypes; ++type) {
        const MV2ObjectHandler h = MV2GetObjectTypeHandler(type);
        if (!h) continue;
        const AtTwelve what = Classify(type, at);
        if (what == AtTwelve::kUnmade) continue;
        MV2Object probe{};
        probe.typeHandler = h;
        const MV2RowMessage12 kind = MV2RowMessage12Kind(&probe);
        seen[h] += " " + std::to_string(type);
        if (what == AtTwelve::kKeeps) {
            keepers.insert(h);
            EXPECT_EQ(kind, MV2RowMessage12::kCallback)
                << "type " << type << " keeps its callback at message 12, but the kit hands it none";
        }
        if (what == AtTwelve::kFalls) {
            EXPECT_EQ(kind, MV2RowMessage12::kValue)
                << "type " << type << " falls when handed a callback, but the kit hands it one";
        }
    }
    // The handlers the fault was found in were among those tried, and keep their callbacks.
    EXPECT_TRUE(keepers.count(MV2BreakableHandler))
        << "no breakable tried:" << seen[MV2BreakableHandler];
    EXPECT_TRUE(keepers.count(MV2WeightHandler)) << "no weight tried:" << seen[MV2WeightHandler];
}

} // namespace

} // namespace row_tables_realframe_test

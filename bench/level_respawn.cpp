// How a level record's respawn grows with its items: each item's object is found and destroyed
// and the item spawned again, against making and destroying as many objects of the same type
// directly, the two in turn at record sizes doubling. A ratio that stays level as the size grows
// shows the respawn growing as the plain object work does.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <vector>

#include "bench/ratio_reporter.h"
#include "engine/world/random.h"
#include "game/objects/clumpdata.h"
#include "game/objects/levels.h"
#include "game/objects/modeltags.h"
#include "game/objects/objects.h"
#include "game/objects/objecttypes.h"
#include "tests/support/accepting_device.h"
#include "tests/support/world_grid.h"
#include "tools/writers/level_writer.h"

namespace {

constexpr int32_t kType = 5;
constexpr uint32_t kLevel = 0x01FFFFFF;

// A record of `items` objects of the type; the headers live while the program runs.
uint32_t UseRecord(int32_t items) {
    static std::map<int32_t, std::vector<uint8_t>> headers;
    const uint32_t record = 0x0101FFFF;
    std::vector<uint8_t>& header = headers[items];
    if (header.empty()) {
        LevelRecordDesc desc{record};
        for (int32_t i = 0; i < items; i++)
            desc.items.push_back(LevelItemAt(0x01010000u | uint32_t(i + 1), kType,
                                             float(i % 100), 2.0f, float(i / 100)));
        LevelDesc level{kLevel};
        level.records = {desc};
        header = BuildLevelHeader(level);
    }
    MV2SetLevelHeader(header.data(), uint32_t(header.size()));
    return record;
}

// Makes and destroys `count` objects of the type.
void MakeAndDestroy(int32_t count, std::vector<MV2Object*>& scratch) {
    scratch.clear();
    for (int32_t i = 0; i < count; i++) {
        const float at[3] = {float(i % 100), 2.0f, float(i / 100)};
        scratch.push_back(MV2CreateObject(kType, at, nullptr));
    }
    for (MV2Object* o : scratch)
        if (o) MV2ObjectSendMessage(o, 4, 0, 0);
}

void RespawnInTurn(benchmark::State& state) {
    const auto items = int32_t(state.range(0));
    const uint32_t record = UseRecord(items);
    if (!MV2SpawnLevelRecord(record, -1)) return state.SkipWithError("record not spawned");
    std::vector<MV2Object*> scratch;
    scratch.reserve(size_t(items));
    double seconds[2];
    MeasureInTurn(
        state, [&] { MV2RespawnLevelRecord(record, -1); },
        [&] { MakeAndDestroy(items, scratch); }, [] {}, "respawn_ms", "objects_ms", seconds);
    MV2DestroyLevelRecordObjects(record);
    state.counters["items"] = double(items);
}

// Few iterations: every one hands out new object handles, of which there is a fixed number.
BENCHMARK(RespawnInTurn)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Iterations(50);

bool Attach() {
    return TpWorldPluginAttach() == 1 && TvRandomPluginAttach() == 1 &&
           TpAtomicCollDataPluginAttach() == 1 && TpAtomicDataPluginAttach() == 1 &&
           TpClumpDataPluginAttach();
}

} // namespace

int main(int argc, char** argv) {
    if (!AcceptingEngineStart(Attach) || !MV2InitialiseObjects()) {
        std::fprintf(stderr, "engine did not start\n");
        return 1;
    }
    GridWorld grid = MakeGridWorld(0);
    TV_ENGINE->worldLibrary = grid.world;
    MV2ObjectType* type = MV2GetObjectType(kType);
    type->model = TpClumpCreate();
    TpClumpSetFrame(type->model, TvFrameCreate());
    type->words[7] = kMV2TypeModelLoaded;

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    MV2ClearLevelHeader();
    MV2DestroyAllObjects();
    TV_ENGINE->worldLibrary = nullptr;
    DestroyGridWorld(grid);
    MV2FreeObjectTypes();
    TvEngineStop();
    TvEngineClose();
    TvEngineTerm();
    return 0;
}

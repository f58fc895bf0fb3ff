// The game's whole frame (update and render) in the first level of the generated sample data with
// the wreckage that 500 craft breaking up a second apart leave in a match in front of the camera,
// against the same frame with none (a fresh match's), the two in alternating rounds in one run;
// reported as a ratio. A third side leaves the wreckage as it lies outside a match (never going),
// to show what the bound saves.
#include "bench/game_level.h"
#include "bench/ratio_reporter.h"
#include "game/creatures/creaturemath.h"
#include "game/multiplayer/multiplayer.h"
#include "game/player/boltgun.h"
#include "shell/frametimer.h"
#include "shell/gameinit.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int32_t kComings = 500;
constexpr int32_t kDebrisType = 3;

int32_t g_craftType = -1;
int32_t g_piecesPerCraft = 0;

int32_t Pieces() {
    int32_t n = 0;
    for (TpClump* c = MV2World ? MV2GetFirstWorldClump(MV2World) : nullptr; c;
         c = MV2GetNextWorldClump(MV2World, c))
        if (MV2Object* o = MV2GetClumpObject(c); o && int32_t(o->typeWord & kMV2ObjectTypeMask) == kDebrisType)
            ++n;
    return n;
}

void ClearPieces() {
    std::vector<MV2Object*> pieces;
    for (TpClump* c = MV2World ? MV2GetFirstWorldClump(MV2World) : nullptr; c;
         c = MV2GetNextWorldClump(MV2World, c))
        if (MV2Object* o = MV2GetClumpObject(c); o && int32_t(o->typeWord & kMV2ObjectTypeMask) == kDebrisType)
            pieces.push_back(o);
    for (MV2Object* o : pieces)
        MV2ObjectSendMessage(o, 4, 0, 0);
    MV2NetClearLeftovers();
}

// Craft of the player's type come in front of the camera and break up, a second of game time
// apart, in a match (their wreckage noted and bounded) or not; the game's clock is put back after.
void ComeAndGo(bool inMatch) {
    const int32_t savedType = gMV2GameType, savedRunning = gMV2Net.running;
    const uint32_t savedClock = gMV2FrameTimer.frameClock;
    if (inMatch) {
        gMV2GameType = 4;
        gMV2Net.running = 1;
    }
    const TvMatrix* eye = TvFrameGetLTM(gMV2MainCamera->object.frame);
    for (int32_t i = 0; i < kComings; ++i) {
        const float across = float(i % 5 - 2) * 1.5f, depth = 8.0f + float(i % 3);
        float at[3];
        for (int k = 0; k < 3; ++k)
            at[k] = (&eye->pos.x)[k] + (&eye->at.x)[k] * depth + (&eye->right.x)[k] * across;
        MV2CurrentLevelWorld level; // the craft and its pieces join the level's world
        MV2Object* craft = MV2CreateObject(g_craftType, at, nullptr);
        if (!craft) continue;
        MV2BreakIntoDebris(craft, 0);
        MV2ObjectSendMessage(craft, 4, 0, 0);
        gMV2FrameTimer.frameClock += 1000;
        MV2NetAgeLeftovers();
    }
    gMV2GameType = savedType;
    gMV2Net.running = savedRunning;
    gMV2FrameTimer.frameClock = savedClock;
}

GameBench* g_game = nullptr;

void Frames(benchmark::State& state, bool comeAndGo, bool inMatch) {
    if (comeAndGo) ComeAndGo(inMatch);
    state.counters["pieces"] = double(Pieces());
    for (auto _ : state)
        g_game->Passes(1);
    ClearPieces();
}

void BM_AfterComingsInAMatch(benchmark::State& state) {
    Frames(state, true, true);
}
void BM_FreshMatch(benchmark::State& state) {
    Frames(state, false, false);
}
void BM_AfterComingsUnbounded(benchmark::State& state) {
    Frames(state, true, false);
}

} // namespace

int main(int argc, char** argv) {
    GameBench game;
    g_game = &game;
    if (!game.Start()) return 1;
    MV2Object* sub = MV2GetPlayerSub();
    if (!sub || !gMV2MainCamera) return 1;
    g_craftType = int32_t(sub->typeWord & kMV2ObjectTypeMask);
    {
        MV2CurrentLevelWorld level;
        const TvV3d at = sub->matrix->pos;
        const float place[3] = {at.x, at.y + 4.0f, at.z};
        if (MV2Object* craft = MV2CreateObject(g_craftType, place, nullptr)) {
            MV2BreakIntoDebris(craft, 0);
            MV2ObjectSendMessage(craft, 4, 0, 0);
        }
    }
    g_piecesPerCraft = Pieces();
    ClearPieces();
    std::printf("a craft of type %d breaks into %d pieces\n", g_craftType, g_piecesPerCraft);
    RegisterInTurn("AfterComingsInAMatch", BM_AfterComingsInAMatch, "FreshMatch", BM_FreshMatch,
                   [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->UseRealTime(); },
                   4, 0.5);
    benchmark::RegisterBenchmark("AfterComingsUnbounded", BM_AfterComingsUnbounded)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(BenchSeconds(0.5));
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("AfterComingsInAMatch/real_time", "FreshMatch/real_time", "1.5 or less");
    reporter.PrintRatio("AfterComingsUnbounded/real_time", "FreshMatch/real_time");
    benchmark::Shutdown();
    game.Stop();
    return 0;
}

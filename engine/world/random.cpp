/*
 * Hands out random numbers from two separate streams, one for the game and one for draws, with a
 * flag choosing which one TvRandom steps. Opening the module fills both from fixed seeds, so a run
 * repeats until TvRandomSeed changes the game's stream.
 */
#include "engine/world/random.h"

#include "engine/core/engine.h"

namespace {

TvModuleGlobals g_randomModule;
constexpr uint32_t kInitialSeed = 0x9a319039u;
constexpr uint32_t kDrawSeed = 0x2545f491u;
constexpr int kDiscard = 310;

TvRandomModule* Data() {
    return TvEngineModuleData<TvRandomModule>(g_randomModule);
}

uint32_t Draw(TvRandomStream* m) {
    *m->front += *m->rear;
    // The sum wraps at 32 bits; dropping its lowest bit leaves a value that fits a non-negative
    // int32_t.
    uint32_t result = *m->front >> 1;
    // The pointers stay 3 words apart, so they never wrap in the same step: when `front` reaches
    // the end, `rear` is at word 28.
    if (++m->front == m->end) {
        m->front = m->table;
        ++m->rear;
    } else if (++m->rear == m->end) {
        m->rear = m->table;
    }
    return result;
}

void Fill(TvRandomStream* m, uint32_t seed) {
    m->table[0] = seed;
    for (int i = 1; i < kTvRandomTableWords; i++)
        m->table[i] = m->table[i - 1] * 1103515245u + 12345u;
    m->front = m->table + 3;
    m->rear = m->table;
    // Runs the table through ten times (310 = 10 * 31) before the first number is handed out.
    for (int i = 0; i < kDiscard; i++)
        Draw(m);
}

void* Open(void* instance, int32_t offset, int32_t) {
    auto* m = static_cast<TvRandomModule*>(TvEngineInstanceData(instance, offset));
    m->drawing = 0;
    // One allocation serves both streams, the draws' table being its second half, so Close frees
    // only the game's pointer.
    m->game.table = static_cast<uint32_t*>(TvMalloc(sizeof(uint32_t) * kTvRandomTableWords * 2));
    if (!m->game.table) return nullptr;
    m->game.end = m->game.table + kTvRandomTableWords;
    m->draw.table = m->game.end;
    m->draw.end = m->draw.table + kTvRandomTableWords;
    Fill(&m->game, kInitialSeed);
    Fill(&m->draw, kDrawSeed);
    return TvModuleOpened(g_randomModule, instance, offset);
}

void* Close(void* instance, int32_t offset, int32_t) {
    auto* m = static_cast<TvRandomModule*>(TvEngineInstanceData(instance, offset));
    TvFree(m->game.table);
    m->game = m->draw = TvRandomStream{};
    m->drawing = 0;
    return TvModuleClosed(g_randomModule, instance);
}

} // namespace

int32_t TvRandomPluginAttach() {
    return TvEngineRegisterPlugin(sizeof(TvRandomModule), kTvRandomModuleId, Open, Close) >= 0;
}

void TvRandomSeed(uint32_t seed) {
    if (TvModuleIsOpen(g_randomModule)) Fill(&Data()->game, seed);
}

int32_t TvRandom() {
    if (!TvModuleIsOpen(g_randomModule)) return 0;
    TvRandomModule* m = Data();
    return int32_t(Draw(m->drawing ? &m->draw : &m->game));
}

void TvRandomUseDrawStream(int32_t on) {
    if (TvModuleIsOpen(g_randomModule)) Data()->drawing = on != 0;
}

/*
 * Reports pool blocks freed twice and counts the reports for the whole process.
 */
#include "platform/crt/poison.h"

#include <atomic>
#include <cstdio>

#ifdef MAROVANT_POOL_POISONING
#include <sanitizer/common_interface_defs.h>
#endif

namespace {
std::atomic<size_t> g_doubleFrees{0};
}

void PlatformReportDoubleFree(const char* pool, const void* block) {
    // Relaxed order is enough: the count guards no other data, and the addition is still atomic,
    // so reports from several threads all count.
    g_doubleFrees.fetch_add(1, std::memory_order_relaxed);
    std::fprintf(stderr, "pool: refused to free block %p of %s, which is already free\n", block,
                 pool ? pool : "a pool");
#ifdef MAROVANT_POOL_POISONING
    __sanitizer_print_stack_trace();
#endif
}

size_t PlatformDoubleFreesReported() {
    return g_doubleFrees.load(std::memory_order_relaxed);
}

// Pools that hand out blocks of their own memory mark the free ones as unaddressable in builds
// with the address sanitizer, so a pointer kept past a block's free fails where it is used
// instead of reading or writing the block's next owner. In other builds the calls do nothing.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define MAROVANT_POOL_POISONING 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MAROVANT_POOL_POISONING 1
#endif
#endif

#ifdef MAROVANT_POOL_POISONING
#include <sanitizer/asan_interface.h>
#endif

inline constexpr bool kPlatformPoolPoisoning =
#ifdef MAROVANT_POOL_POISONING
    true;
#else
    false;
#endif

// A freed block: any access reports. Bytes sharing the sanitizer's 8-byte granule with a live
// neighbour stay addressable, so a neighbour is never reported.
inline void PlatformPoisonBlock(const void* block, size_t bytes) {
#ifdef MAROVANT_POOL_POISONING
    if (block && bytes) __asan_poison_memory_region(block, bytes);
#else
    (void)block;
    (void)bytes;
#endif
}

// A block handed out again.
inline void PlatformUnpoisonBlock(const void* block, size_t bytes) {
#ifdef MAROVANT_POOL_POISONING
    if (block && bytes) __asan_unpoison_memory_region(block, bytes);
#else
    (void)block;
    (void)bytes;
#endif
}

// True when the block's first byte is marked free (always false without poisoning).
inline bool PlatformBlockPoisoned(const void* block) {
#ifdef MAROVANT_POOL_POISONING
    return block && __asan_address_is_poisoned(block);
#else
    (void)block;
    return false;
#endif
}

// A block given back to `pool` while already free: one line on standard error naming the pool
// and the block, with the caller's stack in sanitizer builds. The caller refuses the push.
void PlatformReportDoubleFree(const char* pool, const void* block);
// How many such pushes were refused in this process.
size_t PlatformDoubleFreesReported();

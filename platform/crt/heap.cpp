#include "platform/crt/heap.h"

#include <malloc.h>

void PlatformKeepFreedHeap() {
    // Fixed values also end the library's own adjustment of both limits.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
}

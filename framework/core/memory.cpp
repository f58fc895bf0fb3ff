/*
 * Supplies the framework's heap memory through one static allocator object, and builds pools,
 * pointer arrays and byte buffers on it. Components reach the allocator through g_shared, which
 * the first VkMemAcquire obtains from the registry and the last VkMemRelease clears. Blocks, pools
 * and chunks are added to one live-byte counter when taken and subtracted when freed. The
 * containers allocate a new block before they drop the old one, so a failed request leaves their
 * contents as they were.
 */
#include "framework/core/memory.h"

#include "framework/core/framework.h"
#include "framework/core/modules.h"
#include "platform/crt/poison.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

const VkGuid CLSID_VkMemory = {
    0x37BB45B6, 0x7FA8, 0x11D1, {0x9B, 0x80, 0x00, 0xA0, 0xC9, 0x33, 0xBD, 0xC4}};
const VkGuid IID_IVkAllocator = {
    0x37BB45B8, 0x7FA8, 0x11D1, {0x9B, 0x80, 0x00, 0xA0, 0xC9, 0x33, 0xBD, 0xC4}};
const VkGuid IID_IVkMemPool = {
    0x37BB45B7, 0x7FA8, 0x11D1, {0x9B, 0x80, 0x00, 0xA0, 0xC9, 0x33, 0xBD, 0xC4}};

namespace {

bool g_failAllocations = false;
// Bytes of the heap blocks the allocator holds now (as the heap counts them).
std::atomic<size_t> g_liveBytes{0};

// Counts the usable size, not the requested one, because HeapFree can ask the heap only for the
// former. If a request for 20 bytes yields 24 usable, 24 is added now and 24 subtracted later.
void* HeapAlloc(size_t size) {
    void* block = g_failAllocations ? nullptr : std::malloc(size);
    if (block) g_liveBytes.fetch_add(malloc_usable_size(block), std::memory_order_relaxed);
    return block;
}

void HeapFree(void* block) {
    // The size must be read while the block is still allocated.
    if (block) g_liveBytes.fetch_sub(malloc_usable_size(block), std::memory_order_relaxed);
    std::free(block);
}

// A pool hands out blocks of one size from chunks: one heap block per chunk, a link to the
// previous chunk first and the blocks back to back after it. Free blocks sit on a stack
// whose capacity is the number of blocks in all chunks, so it never overflows.
class MemPool final : public VkObject<IVkMemPool, IID_IVkMemPool> {
public:
    MemPool(uint32_t blockSize, uint32_t blocksPerChunk)
        : blockSize_(blockSize), perChunk_(blocksPerChunk),
          chunkSize_(static_cast<size_t>(blockSize) * blocksPerChunk + sizeof(void*)) {}

    // Must succeed before the pool is used. The capacity stays 0, so the first Alloc fetches a
    // chunk.
    bool Init() {
        stack_ = static_cast<void**>(HeapAlloc(sizeof(void*)));
        return stack_ != nullptr;
    }

    // Takes the top of the free stack, so the block freed last is reused first. A new chunk is
    // fetched only when no block is free.
    void* Alloc() override {
        if (top_ == 0) {
            if (perChunk_ == 0) return nullptr;
            uint8_t* chunk = static_cast<uint8_t*>(HeapAlloc(chunkSize_));
            if (!chunk) return nullptr;
            // Room for the free blocks of old and new chunks together. The old stack is empty at
            // this point, so nothing is copied, and it is freed only once both requests have
            // succeeded.
            void** stack = static_cast<void**>(
                HeapAlloc(sizeof(void*) * (static_cast<size_t>(perChunk_) + capacity_)));
            if (!stack) {
                HeapFree(chunk);
                return nullptr;
            }
            HeapFree(stack_);
            stack_ = stack;
            capacity_ += perChunk_;
            // Links the chunk to the previous one, so that Destroy can find them all.
            std::memcpy(chunk, &chunks_, sizeof chunks_);
            chunks_ = chunk;
            // The last block goes to the bottom, so the chunk is handed out in address order.
            for (uint32_t i = 0; i < perChunk_; ++i)
                stack_[i] =
                    chunk + sizeof(void*) + static_cast<size_t>(perChunk_ - 1 - i) * blockSize_;
            top_ = perChunk_;
            // Free blocks stay poisoned until handed out; the link in front is left readable for
            // Destroy.
            PlatformPoisonBlock(chunk + sizeof(void*), static_cast<size_t>(blockSize_) * perChunk_);
        }
        void* block = stack_[--top_];
        PlatformUnpoisonBlock(block, blockSize_);
        return block;
    }

    void Free(void* block) override {
        if (!block) return;
        // A poisoned block is already on the stack. Pushing it again would hand the same memory to
        // two callers.
        if (PlatformBlockPoisoned(block)) {
            PlatformReportDoubleFree("a framework memory pool", block);
            return;
        }
        if (top_ < capacity_) {
            stack_[top_++] = block;
            PlatformPoisonBlock(block, blockSize_);
        }
    }

private:
    // Frees the chunks whether or not their blocks were returned, so callers must be done with
    // every block before the last release.
    void Destroy() override {
        HeapFree(stack_);
        while (chunks_) {
            void* previous;
            std::memcpy(&previous, chunks_, sizeof previous);
            // The whole chunk goes back to the heap, so the marks on its free blocks must be
            // lifted first.
            PlatformUnpoisonBlock(chunks_, chunkSize_);
            HeapFree(chunks_);
            chunks_ = static_cast<uint8_t*>(previous);
        }
        // The object was built by placement in a HeapAlloc block, so it is destroyed by hand and
        // freed the same way, not with delete.
        this->~MemPool();
        HeapFree(this);
    }

    void** stack_ = nullptr;
    uint32_t top_ = 0; // entries on the stack
    uint8_t* chunks_ = nullptr;
    uint32_t blockSize_;
    uint32_t perChunk_;
    size_t chunkSize_;
    uint32_t capacity_ = 0;
};

class Allocator final : public VkObject<IVkAllocator, IID_IVkAllocator> {
public:
    // Starts with no references; VkMemCreate adds one for each reference it hands out.
    Allocator() { count_ = 0; }
    void Reset() { count_ = 0; }
    uint32_t Count() const { return count_; }

    // The object lives in static storage: at 0 it stays for the next creation.
    uint32_t Release() override { return count_ > 0 ? --count_ : 0; }

    void* Alloc(size_t size) override { return HeapAlloc(size); }
    void Free(void* block) override { HeapFree(block); }
    void* Realloc(void* block, size_t size) override {
        if (g_failAllocations) return nullptr;
        // Taken beforehand, because the old block may be gone after realloc.
        const size_t before = block ? malloc_usable_size(block) : 0;
        void* moved = std::realloc(block, size);
        // A failed request of nonzero size leaves the old block alive, so its bytes stay counted.
        // With size 0 a null result means the block was freed.
        if (moved || size == 0) g_liveBytes.fetch_sub(before, std::memory_order_relaxed);
        if (moved) g_liveBytes.fetch_add(malloc_usable_size(moved), std::memory_order_relaxed);
        return moved;
    }
    void* AllocZeroed(size_t count, size_t elementSize) override {
        // calloc itself rejects a count and element size whose product overflows.
        void* block = g_failAllocations ? nullptr : std::calloc(count, elementSize);
        if (block) g_liveBytes.fetch_add(malloc_usable_size(block), std::memory_order_relaxed);
        return block;
    }
    VkResult CreatePool(uint32_t blockSize, uint32_t blocksPerChunk, IVkMemPool** out) override {
        *out = nullptr;
        void* place = HeapAlloc(sizeof(MemPool));
        if (!place) return VK_E_OUTOFMEMORY;
        MemPool* pool = new (place) MemPool(blockSize, blocksPerChunk);
        if (!pool->Init()) {
            // Destroys the half-built pool; its stack and chunk pointers are still null, which
            // Destroy accepts.
            pool->Release();
            return VK_E_OUTOFMEMORY;
        }
        *out = pool;
        return VK_OK;
    }

private:
    void Destroy() override {}
};

Allocator g_allocator;
IVkAllocator* g_shared = nullptr;

} // namespace

void VkMemSetFailAllocations(bool fail) {
    g_failAllocations = fail;
}

size_t VkMemLiveBytes() {
    return g_liveBytes.load(std::memory_order_relaxed);
}

// Hands out the same object each time, with one more reference.
VkResult VkMemCreate(IVkUnknown* outer, IVkUnknown** out) {
    *out = nullptr;
    if (outer) return VK_E_NOAGGREGATION;
    if (g_allocator.Count() == 0) g_allocator.Reset();
    g_allocator.AddRef();
    *out = &g_allocator;
    return VK_OK;
}

// The first call goes through the registry, so the memory class must be registered by then. Later
// calls only add a reference. Each success needs one VkMemRelease.
VkResult VkMemAcquire() {
    if (g_shared) {
        g_shared->AddRef();
        return VK_OK;
    }
    void* object = nullptr;
    VkResult res = VkCreateInstance(CLSID_VkMemory, nullptr, 0, IID_IVkAllocator, &object);
    if (res >= 0) g_shared = static_cast<IVkAllocator*>(object);
    return res;
}

void VkMemRelease() {
    if (g_shared && g_shared->Release() == 0) g_shared = nullptr;
}

// Requires a successful VkMemAcquire that has not been released, since g_shared is null otherwise.
void* VkMemAlloc(size_t size) {
    return g_shared->Alloc(size);
}
void VkMemFree(void* block) {
    g_shared->Free(block);
}

VkResult VkMemAllocPool(uint32_t blockSize, uint32_t blocksPerChunk, IVkMemPool** out) {
    return g_shared->CreatePool(blockSize, blocksPerChunk, out);
}

int VkPtrArrayReserve(VkPtrArray* array, uint32_t capacity) {
    if (capacity < array->count) return 0;
    void** entries = static_cast<void**>(VkMemAlloc(sizeof(void*) * static_cast<size_t>(capacity)));
    if (!entries) return 0;
    if (array->count) std::memcpy(entries, array->entries, sizeof(void*) * array->count);
    if (array->entries) VkMemFree(array->entries);
    array->entries = entries;
    array->capacity = capacity;
    return 1;
}

int VkPtrArrayGrow(VkPtrArray* array) {
    // Tests before adding, so the sum cannot wrap: capacity 0xFFFFFFF0 with step 0x20 is refused
    // rather than becoming 0x10.
    if (array->capacity > UINT32_MAX - array->growStep) return 0;
    return VkPtrArrayReserve(array, array->capacity + array->growStep);
}

// Frees the table only, not what its entries point to. The growth step is kept, so the array can
// be filled again.
void VkPtrArrayFree(VkPtrArray* array) {
    if (array->entries) VkMemFree(array->entries);
    array->entries = nullptr;
    array->count = 0;
    array->capacity = 0;
}

// Needed before any other call on a new buffer, as those free whatever non-null address they find.
// It frees nothing itself, so calling it on a filled buffer loses the block.
VkResult VkByteBufferInit(VkByteBuffer* buffer) {
    buffer->data = nullptr;
    buffer->size = 0;
    return VK_OK;
}

VkResult VkByteBufferSetSize(VkByteBuffer* buffer, uint32_t size) {
    uint8_t* data = static_cast<uint8_t*>(VkMemAlloc(size));
    if (!data) return VK_E_OUTOFMEMORY;
    if (buffer->data) VkMemFree(buffer->data);
    buffer->data = data;
    buffer->size = size;
    return VK_OK;
}

VkResult VkByteBufferResize(VkByteBuffer* buffer, uint32_t size) {
    if (!buffer->data) return VkByteBufferSetSize(buffer, size);
    uint8_t* data = static_cast<uint8_t*>(VkMemAlloc(size));
    if (!data) return VK_E_OUTOFMEMORY;
    // Going from 10 bytes to 4 keeps the first 4; going from 4 to 10 copies 4 and leaves the last
    // 6 unset.
    std::memcpy(data, buffer->data, size < buffer->size ? size : buffer->size);
    VkMemFree(buffer->data);
    buffer->data = data;
    buffer->size = size;
    return VK_OK;
}

VkResult VkByteBufferFree(VkByteBuffer* buffer) {
    if (buffer->data) VkMemFree(buffer->data);
    buffer->data = nullptr;
    buffer->size = 0;
    return VK_OK;
}

namespace {
const VkComponentRecord kMemoryRecords[] = {
    {&CLSID_VkMemory, 0, nullptr, 0, nullptr, VkMemCreate, "Vesk - Standard Memory",
     "Vesk.Memory.1", "Vesk.Memory", nullptr},
};
} // namespace

VkResult VkMemoryModuleRegister(IVkRegistry* registry) {
    return VkModule<kMemoryRecords>::Register(registry);
}

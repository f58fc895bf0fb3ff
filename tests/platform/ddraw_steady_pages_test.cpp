// Steady frames take no new pages. The software rasteriser behind OpenGL takes each frame's bins
// from the heap in 64 KiB blocks and frees them once the frame is drawn; when the heap handed the
// freed top back to the system, every frame met those megabytes as new pages again. Once the
// DirectDraw stand-in is made, the heap keeps them. Run where the program's own allocator is (the
// optimised tree): a sanitizer's allocator holds freed blocks aside, so that every block is new.
#include "tests/platform/ddraw_fixture.h"

#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

long PagesMet() {
    rusage use = {};
    getrusage(RUSAGE_SELF, &use);
    return use.ru_minflt + use.ru_majflt;
}

// Frames whose bins are given back at the top of the heap: 80 MiB of them, more than the C
// library's own limit ever grows to (64 MiB) before it hands the top back, so that a heap left
// to its own ways gives them back every frame wherever its limit stands.
TEST_F(DDrawTest, AFramesFreedBinsAreTakenAgainWithoutNewPages) {
    constexpr size_t kBlock = 64 * 1024, kBlocks = 80 * 16;
    std::vector<void*> blocks(kBlocks);
    auto frame = [&] {
        for (void*& b : blocks) {
            b = std::malloc(kBlock);
            ASSERT_NE(b, nullptr);
            std::memset(b, 1, kBlock);
        }
        for (size_t i = kBlocks; i-- > 0;)
            std::free(blocks[i]);
    };
    ASSERT_NO_FATAL_FAILURE(frame());
    constexpr int kFrames = 5;
    std::string each;
    long total = 0;
    for (int i = 0; i < kFrames; ++i) {
        const long before = PagesMet();
        ASSERT_NO_FATAL_FAILURE(frame());
        const long pages = PagesMet() - before;
        total += pages;
        each += " " + std::to_string(pages);
    }
    // A frame's bins are 20,480 pages; a few are other threads' own.
    EXPECT_LT(total, kFrames * 64) << "new pages each frame:" << each;
}

} // namespace

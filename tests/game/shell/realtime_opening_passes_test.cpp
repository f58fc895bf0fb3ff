// The campaign's opening at 1024 x 768 on a new machine: the real program with an empty shader
// cache, the software rasteriser on two threads as a player's machine runs it, and a person from
// the title through a new campaign to its opening and the console. Building a drawing program or
// the driver's code for a kind of draw takes the time of several passes; the level's load readies
// them behind its loading picture, so that no pass of the opening or of the console's coming takes
// over 100 ms. The CPU time of the threads that make the frame is what is held to that (on a
// machine that other programs share, a pass's wall time says more about them than about it): the
// game thread's and the software rasteriser's, which draws the frame while the game thread waits
// for it (in the opening the game thread's own share is a tenth of a pass, so its time alone would
// not see a hitch in the drawing, which the person sees as much). Not the whole process's: the
// sound's mixing keeps pace with the clock whatever the frame does, and after a pass the busy
// machine held back for a second and more it caught up with 100 ms of CPU time in one pass. The
// slowest passes are printed, wall and CPU, with the game thread's and the process's times.
#include <gtest/gtest.h>

#include "tests/game/realtime_run.h"
#include "tests/support/empty_shader_cache.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace realtime_opening_passes_test {

namespace {
using namespace realtime;

struct Pass {
    uint32_t ms; // when it ended
    // Microseconds: the wall time; the CPU time of the process, of the game thread, and of the
    // threads that make the frame (the game thread and the rasteriser's).
    long long wall, process, game, cpu;
};

std::vector<Pass> ReadPasses(const fs::path& file) {
    std::vector<Pass> out;
    std::ifstream in(file);
    Pass p = {};
    while (in >> p.ms >> p.wall >> p.process >> p.game >> p.cpu)
        out.push_back(p);
    return out;
}

constexpr int kOpeningMode = 13, kConsoleMode = 9;
constexpr long long kLongestPassUs = 100000;

// The passes of one opening on a new machine (a program of its own with an empty shader cache),
// from the opening's first pass to a second after the console came, slowest by the frame's CPU
// time first; the slowest are printed.
void PlayOpening(std::vector<Pass>* passes) {
    EmptyShaderCache cache;
    const char* threads = std::getenv("LP_NUM_THREADS");
    const std::string savedThreads = threads ? threads : "";
    setenv("LP_NUM_THREADS", "2", 1);
    fs::path passLog;
    RealTimeRun run(1024, 768);
    std::string why;
    const bool started = run.Start(&why, [&passLog](const fs::path& dir) {
        passLog = dir / "passes";
        setenv("MAROVANT_PASS_TIMES", passLog.c_str(), 1);
    });
    unsetenv("MAROVANT_PASS_TIMES");
    if (threads)
        setenv("LP_NUM_THREADS", savedThreads.c_str(), 1);
    else
        unsetenv("LP_NUM_THREADS");
    ASSERT_TRUE(started) << why;
    run.ToTheConsole();
    if (::testing::Test::HasFatalFailure()) return;

    uint32_t from = 0, to = 0;
    for (const State& s : ReadStates(run.states)) {
        if (s.mode == kOpeningMode && !from) from = s.ms;
        if (s.mode == kConsoleMode && from && !to) to = s.ms + 1000;
    }
    ASSERT_TRUE(from && to) << "the opening and the console were not both noted";
    for (const Pass& p : ReadPasses(passLog))
        if (p.ms >= from && p.ms <= to) passes->push_back(p);
    ASSERT_GT(passes->size(), 100u) << "the opening's passes were not noted";
    auto report = [passes, from](const char* what, long long Pass::*time) {
        std::sort(passes->begin(), passes->end(),
                  [time](const Pass& a, const Pass& b) { return a.*time > b.*time; });
        std::string line;
        for (size_t i = 0; i < passes->size() && i < 5; ++i) {
            const Pass& p = (*passes)[i];
            line.append(" ").append(std::to_string(p.*time / 1000));
            line.append(" ms (at ").append(std::to_string(p.ms - from));
            line.append(" ms, the game thread ")
                .append(std::to_string(p.game / 1000))
                .append(" ms, the process ")
                .append(std::to_string(p.process / 1000))
                .append(" ms)");
        }
        printf("the opening's %zu passes, slowest by %s:%s\n", passes->size(), what, line.c_str());
    };
    report("wall time", &Pass::wall);
    report("the process's CPU time", &Pass::process);
    report("the frame's CPU time", &Pass::cpu);
}

// A pass the program makes slow (a kind of draw not readied, built as it is first drawn) is slow
// in every opening on a new machine: the same draws come in the same order. On a shared machine
// one pass in a dozen openings or so also took 100 to 150 ms of the rasteriser's CPU time at a
// random place (the opening's second pass in one, its sixth second in another), where the others
// took under 60. So an opening with a pass over the limit is played once more, in a program of
// its own on a new machine, and that one must have none.
TEST(RealTime, TheOpeningAt1024OnANewMachineHasNoPassOver100Ms) {
    constexpr int kOpenings = 2;
    for (int opening = 1; opening <= kOpenings; ++opening) {
        std::vector<Pass> passes;
        ASSERT_NO_FATAL_FAILURE(PlayOpening(&passes));
        const Pass& slowest = passes.front();
        if (slowest.cpu <= kLongestPassUs) return;
        if (opening < kOpenings) {
            printf("a pass of opening %d took %lld ms of CPU time of the game thread and the rasteriser's: "
                   "the opening is played again on a new machine\n",
                   opening, slowest.cpu / 1000);
            continue;
        }
        ADD_FAILURE() << "a pass of the opening took " << slowest.cpu / 1000
                      << " ms of CPU time of the game thread and the rasteriser's, in each of " << kOpenings
                      << " openings on a new machine";
    }
}

} // namespace

} // namespace realtime_opening_passes_test

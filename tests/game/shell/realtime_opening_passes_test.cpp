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

TEST(RealTime, TheOpeningAt1024OnANewMachineHasNoPassOver100Ms) {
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
    if (!started) FAIL() << why;
    run.ToTheConsole();
    if (HasFatalFailure()) return;

    // From the opening's first pass to a second after the console came.
    uint32_t from = 0, to = 0;
    for (const State& s : ReadStates(run.states)) {
        if (s.mode == kOpeningMode && !from) from = s.ms;
        if (s.mode == kConsoleMode && from && !to) to = s.ms + 1000;
    }
    ASSERT_TRUE(from && to) << "the opening and the console were not both noted";
    std::vector<Pass> passes;
    for (const Pass& p : ReadPasses(passLog))
        if (p.ms >= from && p.ms <= to) passes.push_back(p);
    ASSERT_GT(passes.size(), 100u) << "the opening's passes were not noted";
    auto report = [&passes, from](const char* what, long long Pass::*time) {
        std::sort(passes.begin(), passes.end(),
                  [time](const Pass& a, const Pass& b) { return a.*time > b.*time; });
        std::string line;
        for (size_t i = 0; i < passes.size() && i < 5; ++i) {
            line.append(" ").append(std::to_string(passes[i].*time / 1000));
            line.append(" ms (at ").append(std::to_string(passes[i].ms - from));
            line.append(" ms, the game thread ")
                .append(std::to_string(passes[i].game / 1000))
                .append(" ms, the process ")
                .append(std::to_string(passes[i].process / 1000))
                .append(" ms)");
        }
        printf("the opening's %zu passes, slowest by %s:%s\n", passes.size(), what, line.c_str());
    };
    report("wall time", &Pass::wall);
    report("the process's CPU time", &Pass::process);
    report("the frame's CPU time", &Pass::cpu);
    EXPECT_LE(passes.front().cpu, kLongestPassUs)
        << "a pass of the opening took " << passes.front().cpu / 1000
        << " ms of CPU time of the game thread and the rasteriser's";
}

} // namespace

} // namespace realtime_opening_passes_test

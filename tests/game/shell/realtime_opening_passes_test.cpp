// The campaign's opening at 1024 x 768 on a new machine: the real program with an empty shader
// cache, the software rasteriser on two threads as a player's machine runs it, and a person from
// the title through a new campaign to its opening and the console. Building a drawing program or
// the driver's code for a kind of draw takes the time of several passes; the level's load readies
// them behind its loading picture, so that no pass of the opening or of the console's coming takes
// over 100 ms. The program's CPU time is what is held to that (on a machine that other programs
// share, a pass's wall time says more about them than about it); the slowest passes are printed,
// wall and CPU.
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
    uint32_t ms;         // when it ended
    long long wall, cpu; // microseconds
};

std::vector<Pass> ReadPasses(const fs::path& file) {
    std::vector<Pass> out;
    std::ifstream in(file);
    Pass p = {};
    while (in >> p.ms >> p.wall >> p.cpu)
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
            line.append(" ms (at ").append(std::to_string(passes[i].ms - from)).append(" ms)");
        }
        printf("the opening's %zu passes, slowest by %s:%s\n", passes.size(), what, line.c_str());
    };
    report("wall time", &Pass::wall);
    report("CPU time", &Pass::cpu);
    EXPECT_LE(passes.front().cpu, kLongestPassUs)
        << "a pass of the opening took " << passes.front().cpu / 1000 << " ms of CPU time";
}

} // namespace

} // namespace realtime_opening_passes_test

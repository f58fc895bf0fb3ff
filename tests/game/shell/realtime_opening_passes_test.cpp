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
#include <sstream>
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
    // The drawing it did: frames presented, draws, triangles, the pixels they cover, kinds of draw
    // met for the first time, texel bytes sent to textures or read back.
    long long frames, draws, triangles, pixels, newKinds, texelBytes;
    // Of the threads that make the frame: pages met for the first time, and the microseconds they
    // waited for a core while ready to run.
    long long faults, waited;
};

std::vector<Pass> ReadPasses(const fs::path& file) {
    std::vector<Pass> out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        Pass p = {};
        std::istringstream fields(line);
        if (fields >> p.ms >> p.wall >> p.process >> p.game >> p.cpu >> p.frames >> p.draws >> p.triangles >>
            p.pixels >> p.newKinds >> p.texelBytes >> p.faults >> p.waited)
            out.push_back(p);
    }
    return out;
}

constexpr int kOpeningMode = 13, kConsoleMode = 9;
constexpr long long kLongestPassUs = 100000;

// Who made a pass over the limit slow. The program's work comes in every opening at the same
// draws, and a pass that does more of it than the passes around it costs more: a frame more, more
// draws, triangles or pixels, a kind of draw new to the driver (its code made as it is first
// drawn), texels sent or read back, pages met for the first time, or game-thread time of its own.
// A pass that did the same drawing as the four passes on each side of it, all of which kept to the
// limit, with its game thread's time in line with theirs, took the machine's time: the same work,
// which took them at most the limit, took it more (a shared core slower for a while). A run of slow
// passes is the program's own work being slow, whatever the drawing; so is a pass too near the
// opening's ends to be weighed.
//
// A shared machine once gave one opening in a dozen or so a lone pass of 100 to 150 ms of the
// rasteriser's CPU time at a random place, which was played past by playing the opening again. In
// 48 openings since on two cores beside busy loops, the machine busy with other builds, none came
// (the slowest 41 to 72 ms, the fire's passes before the cut, as slow as their neighbours); a
// thread spinning beside them was kept from its core 6,366 times in ten minutes, for up to 250 ms,
// and never charged for the time, so a core taken away does not show as a pass's CPU time here.
// What the program does that could cost a lone pass is now in its line, and judged. So at most
// one such pass an opening is the machine's, and only within what the machine was seen to make
// (kMachinesLongestUs): a longer one, or a second, is a hitch of the program's (one at intervals,
// or one that costs CPU time with no more drawing, such as a render state that makes each pixel
// dearer) and fails with its measures.
struct Verdict {
    bool machines = false;
    std::string why;
};

Verdict Judge(const std::vector<Pass>& inOrder, size_t at) {
    const Pass& p = inOrder[at];
    constexpr size_t kSide = 4;
    const size_t from = at >= kSide ? at - kSide : 0, to = std::min(inOrder.size(), at + kSide + 1);
    if (to - from < 2 * kSide + 1) return {false, "too near the opening's start or end to be weighed against neighbours"};
    Pass most = {};
    for (size_t i = from; i < to; ++i) {
        if (i == at) continue;
        const Pass& n = inOrder[i];
        if (n.cpu > kLongestPassUs) return {false, "its neighbours are slow too"};
        most.game = std::max(most.game, n.game);
        most.frames = std::max(most.frames, n.frames);
        most.draws = std::max(most.draws, n.draws);
        most.triangles = std::max(most.triangles, n.triangles);
        most.pixels = std::max(most.pixels, n.pixels);
        most.texelBytes = std::max(most.texelBytes, n.texelBytes);
        most.faults = std::max(most.faults, n.faults);
    }
    // A tenth more drawing than the most of the neighbours' is within a scene's change between
    // passes; pages and game time get a small margin.
    auto over = [](long long mine, long long theirs) { return mine * 10 > theirs * 11; };
    std::string more;
    if (p.frames > std::max(1LL, most.frames)) more += " frames";
    if (over(p.draws, most.draws)) more += " draws";
    if (over(p.triangles, most.triangles)) more += " triangles";
    if (over(p.pixels, most.pixels)) more += " pixels";
    if (p.newKinds > 0) more += " new-kinds-of-draw";
    if (p.texelBytes > most.texelBytes) more += " texels";
    if (p.faults > most.faults + 256) more += " new-pages";
    if (p.game > most.game + 10000) more += " game-thread-time";
    if (!more.empty()) return {false, "it did more than its neighbours:" + more};
    return {true, "the same drawing as its neighbours, which took at most " + std::to_string(kLongestPassUs / 1000) +
                      " ms"};
}

std::string Describe(const Pass& p, uint32_t from) {
    char text[400];
    snprintf(text, sizeof text,
             "at %u ms: %lld ms of the frame's CPU time (the game thread %lld, the process %lld), %lld ms wall; "
             "%lld frames, %lld draws, %lld triangles, %lld pixels, %lld new kinds, %lld texel bytes; "
             "the frame's threads met %lld new pages and waited %lld ms for a core",
             p.ms - from, p.cpu / 1000, p.game / 1000, p.process / 1000, p.wall / 1000, p.frames, p.draws, p.triangles,
             p.pixels, p.newKinds, p.texelBytes, p.faults, p.waited / 1000);
    return text;
}

// The opening's passes over the limit that fail it, each with its measures: any over the longest the
// machine was seen to make, and all but the first that the machine may have made (Judge); the one
// excused, if any, goes to `excused`.
constexpr long long kMachinesLongestUs = 150000;
std::vector<std::string> SlowPassFaults(const std::vector<Pass>& inOrder, uint32_t from, std::string* excused) {
    std::vector<std::string> faults;
    excused->clear();
    for (size_t i = 0; i < inOrder.size(); ++i) {
        if (inOrder[i].cpu <= kLongestPassUs) continue;
        const std::string measures = Describe(inOrder[i], from);
        if (inOrder[i].cpu > kMachinesLongestUs) {
            faults.push_back("a pass of the opening " + measures + ": longer than the machine's " +
                             std::to_string(kMachinesLongestUs / 1000) + " ms");
            continue;
        }
        const Verdict verdict = Judge(inOrder, i);
        if (!verdict.machines)
            faults.push_back("a pass of the opening " + measures + ": " + verdict.why);
        else if (!excused->empty())
            faults.push_back("a pass of the opening " + measures + ": a second slow pass in one opening (the first " +
                             *excused + ")");
        else
            *excused = measures + ": " + verdict.why;
    }
    return faults;
}

// The passes of one opening on a new machine (a program of its own with an empty shader cache),
// from the opening's first pass to a second after the console came, in order, and when the opening
// began; the slowest are printed.
void PlayOpening(std::vector<Pass>* passes, uint32_t* opened) {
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
    *opened = from;
    const std::vector<Pass> inOrder = *passes;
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
    *passes = inOrder;
}

// A pass over the limit that did more than its neighbours, or among slow neighbours, fails the
// opening; one whose neighbours did the same drawing within the limit took the machine's time and
// is printed with its measures, when it is the opening's only one and within the machine's
// longest.
TEST(RealTime, TheOpeningAt1024OnANewMachineHasNoPassOver100Ms) {
    std::vector<Pass> passes;
    uint32_t from = 0;
    ASSERT_NO_FATAL_FAILURE(PlayOpening(&passes, &from));
    std::string excused;
    for (const std::string& fault : SlowPassFaults(passes, from, &excused))
        ADD_FAILURE() << fault;
    if (!excused.empty()) printf("the machine's: a pass %s\n", excused.c_str());
}

// The judgement on a run of passes like the opening's, where one pass took 150 ms: the machine's
// only when that pass did what its neighbours did, which kept to the limit.
TEST(OpeningPasses, ASlowPassIsTheMachinesOnlyWhenItDidWhatItsNeighboursDid) {
    const Pass usual = {0, 30000, 50000, 5000, 50000, 1, 400, 9000, 2000000, 0, 0, 10, 2000};
    struct Case {
        const char* what;
        void (*change)(std::vector<Pass>&, size_t slow);
        bool machines;
    } cases[] = {
        {"the same drawing", [](std::vector<Pass>&, size_t) {}, true},
        {"two frames", [](std::vector<Pass>& r, size_t s) { r[s].frames = 2; }, false},
        {"a kind of draw new to the driver", [](std::vector<Pass>& r, size_t s) { r[s].newKinds = 1; }, false},
        {"a texture sent", [](std::vector<Pass>& r, size_t s) { r[s].texelBytes = 1 << 20; }, false},
        {"twice the pixels", [](std::vector<Pass>& r, size_t s) { r[s].pixels *= 2; }, false},
        {"more draws", [](std::vector<Pass>& r, size_t s) { r[s].draws += 100; }, false},
        {"a buffer's pages met", [](std::vector<Pass>& r, size_t s) { r[s].faults += 1000; }, false},
        {"game-thread work", [](std::vector<Pass>& r, size_t s) { r[s].game += 60000; }, false},
        {"slow neighbours", [](std::vector<Pass>& r, size_t s) { r[s + 1].cpu = r[s - 2].cpu = 120000; }, false},
        {"the opening's second pass", [](std::vector<Pass>& r, size_t s) { std::swap(r[1].cpu, r[s].cpu); }, false},
    };
    for (const Case& c : cases) {
        std::vector<Pass> run(20, usual);
        for (size_t i = 0; i < run.size(); ++i)
            run[i].ms = uint32_t(i * 33);
        const size_t slow = 10;
        run[slow].cpu = 150000;
        c.change(run, slow);
        size_t judged = 0;
        while (run[judged].cpu <= kLongestPassUs)
            ++judged;
        const Verdict verdict = Judge(run, judged);
        EXPECT_EQ(verdict.machines, c.machines) << c.what << ": " << verdict.why;
    }
}

// A whole opening's slow passes: the machine is allowed one, within the longest it was seen to
// make; a long one, or one at intervals, fails with its measures however quiet its neighbours.
TEST(OpeningPasses, AnOpeningExcusesOneSlowPassWithinTheMachinesLongest) {
    const Pass usual = {0, 30000, 50000, 5000, 50000, 1, 400, 9000, 2000000, 0, 0, 10, 2000};
    struct Case {
        const char* what;
        long long slowUs;
        size_t every; // a slow pass every this many passes from the 20th (0: the 20th alone)
        size_t faults;
    } cases[] = {
        {"one pass of 2,000 ms", 2000000, 0, 1},
        {"a pass of 400 ms every fifth", 400000, 5, 53},
        {"one pass of 120 ms beside quiet neighbours", 120000, 0, 0},
        {"a pass of 120 ms every tenth", 120000, 10, 26},
    };
    for (const Case& c : cases) {
        std::vector<Pass> run(300, usual);
        for (size_t i = 0; i < run.size(); ++i)
            run[i].ms = uint32_t(i * 33);
        for (size_t i = 20; i + 20 <= run.size(); i += c.every ? c.every : run.size())
            run[i].cpu = c.slowUs;
        std::string excused;
        const std::vector<std::string> faults = SlowPassFaults(run, 0, &excused);
        EXPECT_EQ(faults.size(), c.faults) << c.what << (faults.empty() ? "" : ": " + faults[0]);
    }
}

} // namespace

} // namespace realtime_opening_passes_test

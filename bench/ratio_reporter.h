// Header-only: a console reporter that keeps the time per iteration of every run, so that a
// benchmark program can print the ratio of a measured run to its baseline at the end, and the
// ways the benchmarks measure both sides of a ratio in turn within one run.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

// The seconds a benchmark runs for: the given ones, or a moment (a few iterations) when
// MAROVANT_BENCH_SHORT is set, for the check that every benchmark starts, draws and measures.
inline double BenchSeconds(double seconds) {
    static const bool brief = std::getenv("MAROVANT_BENCH_SHORT") != nullptr;
    return brief ? 0.001 : seconds;
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                Sum& sum = times[Key(run.benchmark_name())];
                sum.total += run.GetAdjustedRealTime() * double(run.iterations);
                sum.iterations += double(run.iterations);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Prints measured / baseline (named without round and minimum time; their times per iteration over all their rounds) when both
    // ran, beside its aim.
    void PrintRatio(const std::string& measured, const std::string& baseline,
                    const char* aim) const {
        auto m = times.find(measured), b = times.find(baseline);
        if (m != times.end() && b != times.end() && b->second.Mean() > 0) {
            std::printf("ratio %s / %s: %.2f (aim: %s)\n", measured.c_str(), baseline.c_str(),
                        m->second.Mean() / b->second.Mean(), aim);
        }
    }
    void PrintRatio(const std::string& measured, const std::string& baseline) const {
        PrintRatio(measured, baseline, "not set");
    }
    // A run's name without its round and minimum time: the rounds of one benchmark (see
    // RegisterInTurn) add up under it.
    static std::string Key(std::string name) {
        for (const char* token : {"/round:", "/min_time:"}) {
            const size_t at = name.find(token);
            if (at == std::string::npos) continue;
            const size_t end = name.find('/', at + 1);
            name.erase(at, end == std::string::npos ? std::string::npos : end - at);
        }
        return name;
    }
    struct Sum {
        double total = 0, iterations = 0;
        double Mean() const { return iterations > 0 ? total / iterations : 0; }
    };
    std::map<std::string, Sum> times;
};

// Registers the benchmarks `measured` and `baseline` as alternating rounds (measured, baseline,
// measured, ...), so that a change in the machine's load falls on both alike; each round runs
// for `minTime` seconds, and the reporter adds the rounds of each up under its name. `setUp`
// gives every round its unit and arguments.
template <typename SetUp>
void RegisterInTurn(const char* measuredName, void (*measured)(benchmark::State&),
                    const char* baselineName, void (*baseline)(benchmark::State&), SetUp setUp,
                    int rounds = 8, double minTime = 0.1) {
    for (int round = 0; round < rounds; ++round) {
        const std::string suffix = "/round:" + std::to_string(round);
        setUp(benchmark::RegisterBenchmark((measuredName + suffix).c_str(), measured)
                  ->MinTime(BenchSeconds(minTime)));
        setUp(benchmark::RegisterBenchmark((baselineName + suffix).c_str(), baseline)
                  ->MinTime(BenchSeconds(minTime)));
    }
}
inline void RegisterInTurn(const char* measuredName, void (*measured)(benchmark::State&),
                           const char* baselineName, void (*baseline)(benchmark::State&)) {
    RegisterInTurn(measuredName, measured, baselineName, baseline, [](benchmark::internal::Benchmark*) {});
}

// Prints the ratio of two timings measured in turn (seconds[0] / seconds[1]), when both ran,
// beside its aim.
inline void PrintRatioInTurn(const char* what, const double seconds[2], const char* aim) {
    if (seconds[0] > 0 && seconds[1] > 0)
        std::printf("ratio in turn, %s: %.2f (aim: %s; %.3f ms / %.3f ms)\n", what,
                    seconds[0] / seconds[1], aim, seconds[0] * 1e3, seconds[1] * 1e3);
}
inline void PrintRatioInTurn(const char* what, const double seconds[2], double aim) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2g or less", aim);
    PrintRatioInTurn(what, seconds, text);
}

// Runs `measured` and `baseline` in turn within each iteration, so that a change in the machine's
// load falls on both alike; `finish` waits for the work of each to complete. Stores the seconds
// per iteration of each in `seconds` and reports them, and their ratio, as counters.
template <typename Measured, typename Baseline, typename Finish>
void MeasureInTurn(benchmark::State& state, Measured measured, Baseline baseline, Finish finish,
                   const char* measuredName, const char* baselineName, double seconds[2]) {
    double times[2] = {0, 0};
    for (auto _ : state) {
        for (int slot = 0; slot < 2; ++slot) {
            auto start = std::chrono::steady_clock::now();
            if (slot == 0)
                measured();
            else
                baseline();
            finish();
            times[slot] +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
    }
    const double n = static_cast<double>(state.iterations());
    seconds[0] = times[0] / n;
    seconds[1] = times[1] / n;
    state.counters[measuredName] = seconds[0] * 1e3;
    state.counters[baselineName] = seconds[1] * 1e3;
    state.counters["ratio"] = times[0] / times[1];
}

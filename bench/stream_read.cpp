// Reading a 64 MiB memory stream of chunks with TvStreamRead against memcpy of the same bytes.
// Both in alternating rounds; prints the ratio of the two times for each chunk size after the
// run (aim: 1.5 or less for large reads).
#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/stream.h"
#include "tests/support/accepting_device.h"

namespace {

// Both benchmarks report this whole size as bytes processed, headers and any unused tail included,
// so their throughput figures share one basis.
constexpr size_t kTotal = size_t(64) << 20;

// 64 MiB of chunks, each a 12-byte header and `body` bytes.
const std::vector<uint8_t>& Chunks(uint32_t body) {
    // The cache outlives the calls, so the two benchmarks of a size read the same buffer, and it
    // is filled before their timed loops start.
    static std::map<uint32_t, std::vector<uint8_t>> cache;
    std::vector<uint8_t>& data = cache[body];
    if (data.empty()) {
        data.resize(kTotal);
        size_t chunk = kTvChunkHeaderSize + body;
        // Only whole chunks are written. With a body of 4,096 a chunk is 4,108 bytes, 16,336 of
        // them fit, and the last 576 bytes stay zero.
        for (size_t at = 0; at + chunk <= kTotal; at += chunk) {
            uint32_t header[3] = {TV_ID_STRUCT, body, kTvChunkVersion};
            std::memcpy(&data[at], header, sizeof(header));
            std::memset(&data[at + sizeof(header)], int(at & 0xFF), body);
        }
    }
    return data;
}

// Shared by both benchmarks. Bodies are packed here without their headers, so kTotal bytes are
// more than enough.
std::vector<uint8_t>& Destination() {
    static std::vector<uint8_t> out(kTotal);
    return out;
}

void StreamRead(benchmark::State& state) {
    const uint32_t body = uint32_t(state.range(0));
    const std::vector<uint8_t>& data = Chunks(body);
    uint8_t* out = Destination().data();
    const size_t chunks = kTotal / (kTvChunkHeaderSize + body);
    for (auto _ : state) {
        // The stream is opened anew in each iteration so that reading starts again at the first
        // chunk.
        TvMemory memory = {const_cast<uint8_t*>(data.data()), data.size()};
        TvStream* s = TvStreamOpen(TV_STREAM_MEMORY, TV_STREAM_READ, &memory);
        uint8_t* at = out;
        for (size_t i = 0; i < chunks; i++) {
            uint32_t length;
            // The length found in the header sets the size of the read, and what was read moves
            // the output on. A failed header ends the pass early.
            if (!TvStreamReadChunkHeader(s, nullptr, &length, nullptr)) break;
            at += TvStreamRead(s, at, length);
        }
        TvStreamClose(s, nullptr);
        // Makes the copied bytes count as used, so the compiler can't drop the copies.
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotal));
}

void Memcpy(benchmark::State& state) {
    const uint32_t body = uint32_t(state.range(0));
    const std::vector<uint8_t>& data = Chunks(body);
    uint8_t* out = Destination().data();
    const size_t chunk = kTvChunkHeaderSize + body;
    const size_t chunks = kTotal / chunk;
    for (auto _ : state) {
        uint8_t* at = out;
        for (size_t i = 0; i < chunks; i++) {
            uint32_t header[3];
            std::memcpy(header, &data[i * chunk], sizeof(header));
            // The source advances by header and body, the destination by the body alone, which
            // gives the same packed output as StreamRead.
            std::memcpy(at, &data[i * chunk + sizeof(header)], body);
            at += body;
        }
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotal));
}


} // namespace

int main(int argc, char** argv) {
    if (!AcceptingEngineStart()) {
        std::fprintf(stderr, "engine did not start\n");
        return 1;
    }
    for (int64_t size : {int64_t(4) << 10, int64_t(64) << 10, int64_t(1) << 20})
        RegisterInTurn("StreamRead", StreamRead, "Memcpy", Memcpy,
                       [size](benchmark::internal::Benchmark* b) {
                           // The argument becomes range(0) and also the suffix of the benchmark's
                           // name, such as StreamRead/4096.
                           b->Arg(size)->Unit(benchmark::kMillisecond);
                       });
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // These must spell out the sizes registered above in decimal, since the ratios are looked up
    // by full name: 4 << 10 is 4096.
    for (const char* body : {"4096", "65536", "1048576"})
        reporter.PrintRatio(std::string("StreamRead/") + body, std::string("Memcpy/") + body,
                            "1.5 or less for large reads");
    benchmark::Shutdown();
    TvEngineStop();
    TvEngineClose();
    TvEngineTerm();
    return 0;
}

// Decoding and copying 300 frames of a 320 x 240 movie through the video stand-in (open, do
// frame, copy to a 565 buffer, next frame, close: the calls the movie player makes), against
// FFmpeg's plain decode and sws_scale loop over the same file, both in turn, reported as a ratio
// (aim: 1.1 or less).
#include "bench/ratio_reporter.h"
#include "platform/video/movie_writer.h"
#include "platform/video/video.h"
#include "platform/video/video_baseline.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Writes a generated movie to the temporary folder and times two ways of decoding it into the same
// 565 buffer. The Movie object is created on the benchmark's first call, and its destructor
// deletes the file at exit. Each way must first deliver all 300 frames untimed; then the two
// alternate, and main prints the ratio from g_seconds.
constexpr uint32_t kFrames = 300, kWidth = 320, kHeight = 240;

struct Movie {
    std::string path;
    // Two bytes a pixel: 320 x 2 x 240 = 153,600 bytes.
    std::vector<uint8_t> buffer = std::vector<uint8_t>(size_t(kWidth) * 2 * kHeight);
    bool ok = false;
    Movie() {
        path = (std::filesystem::temp_directory_path() / "marovant_bench_movie.bik").string();
        VidMovieSpec movie;
        movie.width = kWidth, movie.height = kHeight, movie.rate = 30, movie.frames = kFrames;
        ok = VidWriteMovie(path.c_str(), movie, [](uint32_t index, uint32_t* pixels, uint32_t w, uint32_t h) {
            // The pattern moves with the index, so neighbouring frames differ. Each channel wraps
            // at 256: frame 10 at x = 250, y = 100 gives 4, 44 and 10, or 0xFF042C0A.
            for (uint32_t y = 0; y < h; y++)
                for (uint32_t x = 0; x < w; x++)
                    pixels[y * w + x] = 0xFF000000u | ((x + index) & 0xFF) << 16 | ((y * 3) & 0xFF) << 8 | (index & 0xFF);
        });
    }
    ~Movie() { std::remove(path.c_str()); }

    // Returns the sum of the copy results, or 0 if the movie does not open; the caller expects
    // exactly 300.
    uint32_t StandIn() {
        HVID movie = VidOpen(path.c_str(), 0);
        if (!movie) return 0;
        uint32_t copied = 0;
        for (uint32_t i = 0; i < kFrames; i++) {
            VidDoFrame(movie);
            copied += uint32_t(VidCopyToBuffer(movie, buffer.data(), kWidth * 2, kHeight, 0, 0, VIDSURFACE565));
            // Leaves after the last frame without asking for another.
            if (movie->currentFrame >= movie->frames) break;
            VidNextFrame(movie);
        }
        VidClose(movie);
        return copied;
    }
    int32_t Plain() {
        return VidPlainDecodeLoop(path.c_str(), kFrames, buffer.data(), kWidth * 2, VIDSURFACE565);
    }
};

double g_seconds[2] = {0, 0};

void BM_MovieFrames(benchmark::State& state) {
    static Movie movie;
    // Runs on each call of the benchmark, outside the timed rounds.
    if (!movie.ok || movie.StandIn() != kFrames || movie.Plain() != int32_t(kFrames)) {
        state.SkipWithError("the movie did not decode 300 frames both ways");
        return;
    }
    MeasureInTurn(
        state, [] { benchmark::DoNotOptimize(movie.StandIn()); },
        [] { benchmark::DoNotOptimize(movie.Plain()); }, [] { benchmark::ClobberMemory(); },
        "standin_ms", "plain_ms", g_seconds);
}
BENCHMARK(BM_MovieFrames)->MinTime(BenchSeconds(2.0))->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatioInTurn("stand-in / plain decode loop", g_seconds, 1.1);
    benchmark::Shutdown();
    return 0;
}

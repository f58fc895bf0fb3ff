// Sound files come from the game's data folder: read any bytes as a WAV file through the sound
// library's whole-file sample path (read, set as a sample's file, played) and its streamed path
// (opened, started, fed), as the audio layer does. Nothing may read outside the file or the
// block, and a file the library takes must play as a sample of the format it names.
#include "fuzz/input_file.h"
#include "platform/sound/mss.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

HDIGDRIVER Driver() {
    static HDIGDRIVER driver = [] {
        AIL_startup();
        MssPcmFormat format{1, 2, 22050, 22050 * 4, 4, 16};
        HDIGDRIVER d = nullptr;
        if (AIL_waveOutOpen(&d, nullptr, -1, &format) != 0) std::abort();
        return d;
    }();
    return driver;
}

const std::string& File() {
    static const std::string file = FuzzFolder("wav") + "/input.wav";
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HDIGDRIVER driver = Driver();
    FuzzWriteFile(File(), data, size);

    if (void* image = AIL_file_read(File().c_str(), nullptr)) {
        if (AIL_file_size(File().c_str()) != int32_t(size)) __builtin_trap();
        HSAMPLE sample = AIL_allocate_sample_handle(driver);
        AIL_init_sample(sample);
        if (AIL_set_sample_file(sample, image, -1)) {
            if (AIL_sample_playback_rate(sample) <= 0) __builtin_trap();
            AIL_set_sample_loop_count(sample, 2);
            AIL_start_sample(sample);
            if (AIL_sample_status(sample) == SMP_FREE) __builtin_trap();
            AIL_end_sample(sample);
        }
        AIL_release_sample_handle(sample);
        AIL_mem_free_lock(image);
    }

    if (HSTREAM stream = AIL_open_stream(driver, File().c_str(), 0)) {
        if (AIL_stream_playback_rate(stream) <= 0) __builtin_trap();
        AIL_set_stream_loop_count(stream, 1);
        AIL_start_stream(stream);
        for (int i = 0; i < 4; ++i)
            AIL_stream_status(stream);
        AIL_close_stream(stream);
    }
    return 0;
}

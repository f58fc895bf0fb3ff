// Speech files come from the game's data folder: the audio layer reads a speech file's length in
// frames from its WAV header. Any bytes give a count no larger than the file's bytes can hold.
#include "fuzz/input_file.h"
#include "shell/audio.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string file = FuzzFolder("speech") + "/speech.wav";
    FuzzWriteFile(file, data, size);
    const uint32_t frames = MV2AudioWavFrames(file.c_str());
    if (frames > size) __builtin_trap();
    return 0;
}

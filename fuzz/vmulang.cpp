// The save screen's texts come from DATA\vmulang.dat in the game's folder: any bytes load as
// fields that are each terminated, or are refused, and the rank titles drawn from them are
// terminated texts.
#include "fuzz/input_file.h"
#include "fuzz/world_input.h"
#include "shell/savegame.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <sys/stat.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (FuzzFolder("vmulang", true), mkdir("DATA", 0700) == 0);
    if (!ready) std::abort();
    if (!WorldFuzzStart(nullptr)) return 0; // the engine's file interface
    FuzzWriteFile("DATA/vmulang.dat", data, size);

    const int32_t loaded = MV2LoadSaveScreenText();
    if (loaded && size > kMV2SaveTextSize) __builtin_trap();
    if (!loaded) return 0;
    for (const auto& field : gMV2Save.texts)
        if (field[kMV2SaveTextFieldSize - 1] != 0) __builtin_trap();
    for (int32_t set = 0; set < 2; ++set)
        for (int32_t score : {-1, 0, 2, 20, 50, 80, 100, 1000})
            if (const char* title = MV2RankTitle(score, set))
                if (strnlen(title, kMV2SaveTextFieldSize) == kMV2SaveTextFieldSize) __builtin_trap();
    return 0;
}

// Slot files come from the player's folder: any bytes as a slot file are read as the save
// screen and the loader read them (the name, the header, the whole record), each taking only
// what the file's length field frames, and a record taken must pass or fail its check.
#include "fuzz/input_file.h"
#include "fuzz/world_input.h"
#include "shell/savegame.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzFolder("slot", true);
    if (!WorldFuzzStart(nullptr)) return 0; // the engine's file streams
    FuzzWriteFile("MAROVANT.007", data, size);

    char name[kMV2SaveNameSize + 8];
    std::memset(name, 0x55, sizeof name);
    if (MV2ReadSaveName(7, name) && (name[kMV2SaveNameSize - 1] != 0 || name[kMV2SaveNameSize] != 0x55))
        __builtin_trap();
    gMV2Save.header = {};
    if (MV2ReadSaveHeader(7) && gMV2Save.header.slot != 7) __builtin_trap();
    MV2SaveRecord record;
    if (MV2ReadSaveRecord(7, &record)) {
        if (record.name[kMV2SaveNameSize - 1] != 0) __builtin_trap();
        MV2CheckSaveRecord(&record);
    }
    return 0;
}

// Shared by the fuzz targets whose parser reads a file: a folder of the target's own, and the
// input written into it as the file the parser opens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

// The folder FuzzFolder made, removed with all it holds when the process ends.
inline std::string& FuzzFolderMade() {
    static std::string folder;
    return folder;
}
inline void FuzzRemoveFolder() {
    if (FuzzFolderMade().empty()) return;
    if (chdir("/") != 0) return;
    std::error_code ignored;
    std::filesystem::remove_all(FuzzFolderMade(), ignored);
}

// A new folder under /tmp named from `prefix`, made once per process and removed when it ends;
// with `enter` the process works in it from then on (for parsers that open names relative to
// the game's folder).
inline const std::string& FuzzFolder(const char* prefix, bool enter = false) {
    static const std::string folder = [&] {
        std::string pattern = std::string("/tmp/marovant-fuzz-") + prefix + "-XXXXXX";
        if (!mkdtemp(pattern.data()) || (enter && chdir(pattern.c_str()) != 0)) std::abort();
        FuzzFolderMade() = pattern;
        std::atexit(FuzzRemoveFolder);
        return pattern;
    }();
    return folder;
}

// Writes the input as the file `path` (replaced); a file that cannot be written ends the run.
inline void FuzzWriteFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) std::abort();
}

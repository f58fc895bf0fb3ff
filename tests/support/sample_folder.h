// Header-only (its users link the sample data generator): the sample data folder for a test's
// own folder, written once a process and copied from there for each test that asks for it. The
// generator writes the same bytes each time, and a sanitized build takes some five seconds to
// write the folder where a copy takes a few hundredths; a suite whose every case starts from a
// fresh sample folder paid those seconds a case.
#pragma once

#include "tools/sampledata/sampledata.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

// Fills `folder` (made if missing) with the sample data folder as SampleDataWrite(folder) writes
// it; false, as SampleDataWrite's, when it could not. What the test then changes in its folder
// stays there: the process's own written copy is never a test's folder.
inline bool SampleDataCopy(const std::string& folder) {
    namespace fs = std::filesystem;
    struct Written {
        std::string path;
        pid_t owner = getpid();
        bool ok = false;
        Written() {
            std::string pattern = (fs::temp_directory_path() / "marovant-sample-XXXXXX").string();
            if (char* made = mkdtemp(pattern.data())) {
                path = made;
                ok = SampleDataWrite(path);
            }
        }
        // A child process that leaves through exit() leaves the folder to the process that made
        // it.
        ~Written() {
            std::error_code ignored;
            if (!path.empty() && getpid() == owner) fs::remove_all(path, ignored);
        }
    };
    static const Written written;
    if (!written.ok) return false;
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return false;
    fs::copy(written.path, folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing,
             error);
    return !error;
}

// The same folder with a test's additions, as SampleDataWrite(folder, additions) writes it: the
// copy, with the files the additions change written over it.
inline bool SampleDataCopy(const std::string& folder, const SampleDataAdditions& additions) {
    return SampleDataCopy(folder) && SampleDataWriteAdditions(folder, additions);
}

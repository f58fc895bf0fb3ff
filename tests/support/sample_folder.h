// Header-only (its users link the sample data generator): the sample data folder for a test's
// own folder, copied from the folder the build wrote with the generator's program (the test
// programs' tree names it), or, in a program built without one, written once a process and copied
// from there. The generator writes the same bytes each time (SampleFolder compares a copy with a
// folder written in its own process). Writing the folder takes over a second of a core in the
// optimised tree and some five in the sanitized one, where a copy takes a few hundredths; the
// runs of the real program, each with a folder of its own, paid those seconds a run.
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
    std::string from;
#ifdef MAROVANT_SAMPLE_WRITTEN
    // The build writes the folder, then its mark; a folder without the mark is not used.
    std::error_code missing;
    if (fs::exists(MAROVANT_SAMPLE_WRITTEN ".complete", missing)) from = MAROVANT_SAMPLE_WRITTEN;
#endif
    if (from.empty()) {
        static const Written written;
        if (!written.ok) return false;
        from = written.path;
    }
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return false;
    fs::copy(from, folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
    return !error;
}

// The same folder with a test's additions, as SampleDataWrite(folder, additions) writes it: the
// copy, with the files the additions change written over it.
inline bool SampleDataCopy(const std::string& folder, const SampleDataAdditions& additions) {
    return SampleDataCopy(folder) && SampleDataWriteAdditions(folder, additions);
}

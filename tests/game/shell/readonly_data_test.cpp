// The game on a data folder it may not write: saves fail with the game's own message and play
// goes on; the existing save is left as it was and nothing new appears in the folder.
// Tests often run as root, whom permission bits do not stop: the game then runs as the
// unprivileged user 65534, and the test is skipped when it cannot be started so.
#include <gtest/gtest.h>

#include "shell/savegame.h"
#include "tests/game/program_runner.h"
#include "tests/support/input_script.h"
#include "tools/sampledata/sampledata.h"
#include "tests/support/sample_folder.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>

namespace readonly_data_test {

namespace {
namespace fs = std::filesystem;
using namespace program_runner;

constexpr uid_t kNobody = 65534;

std::vector<uint8_t> FileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// A save slot file: u32 record length, then the record: the name (16 bytes), mission row 1,
// two counters, the equipment level, the hull fraction 1.0, a counter, the level switches and
// the mission state block (zeros), sub type 0, no weapons (current slot -1), no tools (current
// -1), script 41's two counters and six values.
std::vector<uint8_t> SaveFile(const char* name) {
    std::vector<uint8_t> r(16, 0);
    std::snprintf(reinterpret_cast<char*>(r.data()), 16, "%s", name);
    for (uint32_t v : {1u, 7u, 3u, 0u, 0x3F800000u, 2u}) Put32(r, v);
    r.resize(r.size() + kMV2LevelSwitchStateSize + 100, 0);
    for (uint32_t v : {0u, 0u, 0xFFFFFFFFu, 0u, 0xFFFFFFFFu}) Put32(r, v);
    for (int i = 0; i < 8; ++i) Put32(r, 0);
    std::vector<uint8_t> file;
    file.reserve(4 + r.size());
    Put32(file, uint32_t(r.size()));
    file.insert(file.end(), r.begin(), r.end());
    return file;
}

void MakeReadOnly(const fs::path& root) {
    for (const auto& e : fs::recursive_directory_iterator(root))
        fs::permissions(e.path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    fs::permissions(root, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

// Gives the folder back its write bits and removes it.
void Remove(const fs::path& dir) {
    std::error_code ec;
    fs::permissions(dir / "data", fs::perms::owner_write, fs::perm_options::add, ec);
    for (const auto& e : fs::recursive_directory_iterator(dir, ec))
        fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
}

std::set<std::string> Names(const fs::path& root) {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(root))
        names.insert(fs::relative(e.path(), root).string());
    return names;
}

// One run of the game on a sample folder made read-only, holding a save of profile "marovant2"
// in slot 0, with the keys of `script`; `frames` long. Skipped (`skipped` says why) where the
// game cannot be run as a user the folder stops.
struct ReadOnlyRun {
    std::string skipped;
    std::string broken; // what failed that no machine excuses
    int code = -1;
    double seconds = 0.0;
    std::string errors, summary;
    std::vector<uint8_t> kept, after;
    std::set<std::string> before, names;
};

ReadOnlyRun RunReadOnly(InputScript script) {
    ReadOnlyRun run;
    const bool root = geteuid() == 0;
    char tmpl[] = "/tmp/marovant-readonly-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    const fs::path data = dir / "data", out = dir / "out";
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    fs::create_directories(out);
    if (!SampleDataCopy(data.string())) {
        run.broken = "no sample folder";
        Remove(dir);
        return run;
    }
    run.kept = SaveFile("marovant2");
    std::ofstream(data / "MAROVANT.000", std::ios::binary)
        .write(reinterpret_cast<const char*>(run.kept.data()), std::streamsize(run.kept.size()));
    {
        const std::vector<uint8_t> bytes = WriteInputScript(script);
        std::ofstream(out / "run.rec", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    run.before = Names(data);
    MakeReadOnly(data);
    if (root && chown(out.c_str(), kNobody, kNobody) != 0) {
        Remove(dir);
        run.skipped = "cannot hand the output folder to user " + std::to_string(kNobody);
        return run;
    }

    setenv("XDG_RUNTIME_DIR", out.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (out / "config").c_str(), 1);
    setenv("MAROVANT_REPLAY_INPUT", (out / "run.rec").c_str(), 1);
    setenv("MAROVANT_STATE_HASH", (out / "state.txt").c_str(), 1);
    const std::string err = (out / "run.err").string();
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = root ? StartAsUser(err, data.string(), kNobody, kNobody) : Start(err, data.string());
    unsetenv("MAROVANT_REPLAY_INPUT");
    unsetenv("MAROVANT_STATE_HASH");
    if (pid <= 0) {
        Remove(dir);
        run.broken = "the game did not start";
        return run;
    }
    run.code = WaitFor(pid, 240);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    run.errors = ReadFile(err);
    if (run.code == kStartAsUserFailed) {
        Remove(dir);
        run.skipped = "the game cannot be run as user " + std::to_string(kNobody) + ": " + run.errors;
        return run;
    }
    {
        std::ifstream in(out / "state.txt");
        std::getline(in, run.summary);
        std::getline(in, run.summary);
    }
    run.after = FileBytes(data / "MAROVANT.000");
    run.names = Names(data);
    Remove(dir);
    return run;
}

void ExpectCleanEnd(const ReadOnlyRun& run) {
    EXPECT_EQ(run.code, 0) << run.errors;
    for (const char* report : {"Sanitizer", "runtime error", "Tracer caught", "already free"})
        EXPECT_EQ(run.errors.find(report), std::string::npos) << run.errors;
    EXPECT_EQ(run.after, run.kept) << "the existing save was changed";
    EXPECT_EQ(run.names, run.before) << "the game left files in a folder it may not write";
    // The caches it cannot keep cost nothing but their time: no box for each of them.
    EXPECT_EQ(run.errors.find("Marovant Error"), std::string::npos) << run.errors;
}

// A new game over the existing profile's save tries to save twice (over the profile, then at the
// campaign start) and both fail; the game goes on into the level.
TEST(ReadOnlyData, SavesFailAndTheExistingSaveIsKept) {
    InputScript script;
    script.frames = 470;
    AddCampaignStartKeys(script);
    script.Press(390, 0x1C, 0x0D); // "Yes": save over the profile and start
    const ReadOnlyRun run = RunReadOnly(script);
    ASSERT_TRUE(run.broken.empty()) << run.broken;
    if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
    ExpectCleanEnd(run);
    // In the first mission's opening: the failed saves did not stop the start.
    EXPECT_NE(run.summary.find("mode 13 sequence 9"), std::string::npos) << run.summary << "\n" << run.errors;
}

// Load game there: the profile's save loads into its level and play goes on, as in a folder the
// game may write.
TEST(ReadOnlyData, LoadGameThereGoesOnIntoPlay) {
    constexpr uint8_t kReturn = 0x1C, kDown = 0x50;
    constexpr uint32_t kVkReturn = 0x0D, kVkDown = 0x28;
    InputScript script;
    script.Press(200, kReturn, kVkReturn);      // the title gives the main menu
    script.Press(240, kDown, kVkDown, 3, true); // Load game
    script.Press(260, kReturn, kVkReturn);      // the load screen
    script.Press(300, kReturn, kVkReturn);      // the list, then the save, then Load
    script.Press(330, kReturn, kVkReturn);
    script.Press(360, kReturn, kVkReturn);
    script.frames = 560;
    const ReadOnlyRun run = RunReadOnly(script);
    ASSERT_TRUE(run.broken.empty()) << run.broken;
    if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
    ExpectCleanEnd(run);
    EXPECT_NE(run.summary.find("sequence 9"), std::string::npos) << run.summary << "\n" << run.errors;
    EXPECT_NE(run.summary.find("mission 1"), std::string::npos) << "the save did not load: " << run.summary;
    std::printf("read-only load: %.1f s\n", run.seconds);
}

} // namespace

} // namespace readonly_data_test

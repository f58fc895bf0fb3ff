// The sample folder a test starts from: the copy of the folder written once a process, with the
// test's additions written over it, holds every file the writer writes with those additions, byte
// for byte, and no other.
#include <gtest/gtest.h>

#include "tests/support/data_folder.h"
#include "tests/support/sample_folder.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"
#include "tools/sampledata/sampledata.h"
#include "tools/writers/level_writer.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {
namespace fs = std::filesystem;

// Every file under `root`, by its path from there, with its bytes.
std::map<std::string, std::string> Files(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        out[fs::relative(e.path(), root).string()] = {std::istreambuf_iterator<char>(in),
                                                       std::istreambuf_iterator<char>()};
    }
    return out;
}

// Additions of every kind: a type that replaces the sample's and one it lacks, level 0's records
// (an item joining a record of the sample's, a record of its own), a bare level added and a level
// of the sample left out.
TEST(SampleFolder, TheCopyWithAdditionsHoldsWhatTheWriterWritesWithThem) {
    SampleDataAdditions additions;
    additions.types = {SampleBallType(kSampleBallType, true, 0.7f), SampleBallType(990, false, 0.4f)};
    additions.levelZero = [](LevelDesc& zero) {
        zero.records.push_back({0x000AFFFF, 0, {LevelItemAt(0xA0003, kSamplePostType, 80, 5, 15)}});
        zero.records.push_back({0x00ABFFFF, 1, {LevelItemAt(0xAB0001, 990, 30, 8, 20)}});
    };
    additions.levels.push_back({8, [](LevelDesc& eight) {
                                    eight.records.push_back({0x08ABFFFF, 0, {LevelItemAt(0x8AB0001, 990, 1, 2, 3)}});
                                }});
    additions.withoutLevels = {4};

    DataFolder folder;
    const fs::path written = fs::path(folder.path()) / "written", copied = fs::path(folder.path()) / "copied";
    ASSERT_TRUE(SampleDataWrite(written.string(), additions));
    ASSERT_TRUE(SampleDataCopy(copied.string(), additions));
    const std::map<std::string, std::string> want = Files(written), got = Files(copied);
    ASSERT_FALSE(want.empty());
    for (const auto& [name, bytes] : want) {
        const auto same = got.find(name);
        ASSERT_NE(same, got.end()) << name << " missing from the copy";
        EXPECT_TRUE(same->second == bytes) << name << " differs in the copy";
    }
    for (const auto& [name, bytes] : got)
        EXPECT_EQ(want.count(name), 1u) << name << " in the copy only";
    // The additions reached the folder: its menu resource is not the plain sample's.
    DataFolder plain;
    ASSERT_TRUE(SampleDataCopy(plain.path()));
    EXPECT_FALSE(Files(plain.path())["DATA/menu.mv2"] == want.at("DATA/menu.mv2"));
}

} // namespace

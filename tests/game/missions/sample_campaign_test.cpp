// The sample campaign played by a person from the title on, on the plain sample folder: row 1
// and row 2 by their recorded key plans, each later row by its pilot (a player who watches the
// game and answers with keys only: no craft placed, no damage dealt by hand). Each row must end
// in its success banner with the next row current. The game runs on the platform's replay path,
// so the keys the player pressed are the campaign's stored recording (tests/replays/
// campaign.keys), which the replay tests play in the real program; the state hash at each change
// of row must be the one stored for the program's run (campaign.hash).
// MAROVANT_UPDATE_REPLAY_HASHES=1 writes the stored recording instead of comparing it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/missions/campaign_player.h"

namespace {
namespace fs = std::filesystem;

// The row after which the campaign's recording ends (its successor current).
constexpr int32_t kLastRow = 9;
// Frames at most: row 1's race alone runs about 4,700.
constexpr uint32_t kMaxFrames = 60000;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(SampleCampaign, RowsWonByAPersonFromTheTitleOnAsFarAsThePilotsReach) {
    char tmpl[] = "/tmp/marovant-campaign-player-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    const fs::path hashes = dir / "state.txt";
    setenv("MAROVANT_STATE_HASH", hashes.c_str(), 1);
    CampaignPlayer player;
    player.Play(kLastRow, kMaxFrames);
    unsetenv("MAROVANT_STATE_HASH");

    const auto& starts = player.RowStarts();
    ASSERT_TRUE(starts.count(1) && starts.count(2) && starts.count(3)) << "rows 1 and 2 at least";
    for (const auto& [row, frame] : starts) {
        if (!starts.count(row + 1)) continue;
        const auto banners = player.Banners().count(row) ? player.Banners().at(row) : std::set<int32_t>{};
        EXPECT_TRUE(banners.count(76)) << "row " << row << " won";
        EXPECT_FALSE(banners.count(77)) << "row " << row << " lost";
    }

    // The program's run of the recording ends each row with the same state.
    std::string lines;
    for (const std::string& line : [&] {
             std::vector<std::string> v;
             std::istringstream in(ReadText(dir / "state.txt.missions"));
             for (std::string l; std::getline(in, l);) v.push_back(l.substr(0, 16) + "\n");
             return v;
         }())
        lines += line;
    const fs::path storedHashes = fs::path(MAROVANT_REPLAY_DIR) / "campaign.hash";
    const fs::path storedKeys = fs::path(MAROVANT_REPLAY_DIR) / "campaign.keys";
    const std::string keys = CampaignKeysText(player.Script(), starts);
    if (getenv("MAROVANT_UPDATE_REPLAY_HASHES")) {
        std::ofstream(storedKeys, std::ios::binary) << keys;
    } else {
        EXPECT_EQ(lines, ReadText(storedHashes)) << "the campaign ends a row otherwise than the program's run of its recording";
        const bool same = keys == ReadText(storedKeys);
        if (!same) std::ofstream(dir / "campaign.keys", std::ios::binary) << keys;
        EXPECT_TRUE(same) << "the players pressed other keys than the stored recording holds (theirs: "
                          << (dir / "campaign.keys") << "); if the game changed on purpose, renew it "
                                                        "with MAROVANT_UPDATE_REPLAY_HASHES=1";
        if (same) fs::remove_all(dir);
    }
}

} // namespace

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

#include "tests/game/missions/campaign/campaign_player.h"

namespace sample_campaign_test {

namespace {
namespace fs = std::filesystem;

// The campaign's last row: the recording ends on the title after its closing credits.
constexpr int32_t kLastRow = 39;
// Frames at most: row 1's race alone runs about 4,700, the credits about 8,000.
constexpr uint32_t kMaxFrames = 250000;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(SampleCampaign, RowsWonByAPersonFromTheTitleOnAsFarAsThePilotsReach) {
    char tmpl[] = "/tmp/marovant-campaign-player-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    setenv("MAROVANT_STATE_HASH", (dir / "state.txt").c_str(), 1);
    CampaignPlayer player;
    const bool whole = player.Play(kLastRow, kMaxFrames);
    unsetenv("MAROVANT_STATE_HASH");

    const auto& starts = player.RowStarts();
    ASSERT_TRUE(starts.count(1) && starts.count(2) && starts.count(3)) << "rows 1 and 2 at least";
    // The players reach the recording's end; a row they stop in is a row a person could not finish
    // (and a recording renewed from such a run would be cut short there).
    EXPECT_TRUE(whole) << "the players stopped in row " << CampaignRowOrder(starts).back()
                       << ", before the closing credits";
    EXPECT_NE(player.CreditsFrame(), 0u) << "the credits never brought the title";
    // A line for row 1's start, then one as each row's successor became current, with the result
    // banner that closed the row, and one as the credits brought the title.
    std::vector<std::string> lines;
    {
        std::istringstream in(ReadText(dir / "state.txt.missions"));
        for (std::string l; std::getline(in, l);) lines.push_back(l);
    }
    const bool credits = player.CreditsFrame() != 0;
    ASSERT_EQ(lines.size(), starts.size() + credits) << ::testing::PrintToString(lines);
    const std::vector<int32_t> order = CampaignRowOrder(starts);
    std::string hashes;
    for (size_t i = 0; i < lines.size(); ++i) {
        hashes += lines[i].substr(0, 16) + "\n";
        if (i == 0) continue;
        if (i == starts.size()) {
            EXPECT_TRUE(CampaignClosedByTheCredits(lines[i])) << lines[i];
            continue;
        }
        const int32_t row = order[i - 1];
        EXPECT_TRUE(CampaignRowClosedAsWon(lines[i], row)) << "row " << row << " won: " << lines[i];
    }

    // The program's run of the recording ends each row with the same state.
    const fs::path storedHashes = fs::path(MAROVANT_REPLAY_DIR) / "campaign.hash";
    const fs::path storedKeys = fs::path(MAROVANT_REPLAY_DIR) / "campaign.keys";
    const std::string keys = CampaignKeysText(player.Script(), starts, player.CreditsFrame());
    if (getenv("MAROVANT_UPDATE_REPLAY_HASHES")) {
        std::ofstream(storedKeys, std::ios::binary) << keys;
    } else {
        EXPECT_EQ(hashes, ReadText(storedHashes)) << "the campaign ends a row otherwise than the program's run of its recording";
        const bool same = keys == ReadText(storedKeys);
        if (!same) std::ofstream(dir / "campaign.keys", std::ios::binary) << keys;
        EXPECT_TRUE(same) << "the players pressed other keys than the stored recording holds (theirs: "
                          << (dir / "campaign.keys") << "); if the game changed on purpose, renew it "
                                                        "with MAROVANT_UPDATE_REPLAY_HASHES=1";
        if (same) fs::remove_all(dir);
    }
}

} // namespace

} // namespace sample_campaign_test

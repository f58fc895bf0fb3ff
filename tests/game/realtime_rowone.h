// Header-only: row 1 won by the project's row-1 keys for the real-time tests that go on from row
// 2: the stored campaign recording, cut a few hundred frames after row 2 became current, played
// by the program on the platform's replay path (on the real clock the game's clock lags under
// load and keys pressed against it miss); the game's own save at row 2's start stays in the
// folder.
#pragma once

#include <gtest/gtest.h>

#include "tests/game/missions/campaign/campaign_player.h"
#include "tests/game/program_runner.h"
#include "tests/support/input_script.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

// Plays row 1 into `dir` (its sample data in data/); `played` gets the program's lines at each
// change of mission.
inline void PlayRowOneWon(const std::filesystem::path& dir, std::vector<std::string>* played) {
    using namespace program_runner;
    InputScript script;
    std::map<int32_t, uint32_t> rowStarts;
    ASSERT_TRUE(ReadCampaignKeys(ReadFile((std::filesystem::path(MAROVANT_REPLAY_DIR) / "campaign.keys").string()),
                                 script, rowStarts));
    ASSERT_TRUE(rowStarts.count(2)) << "the recording never reaches row 2";
    script.frames = rowStarts[2] + 300;
    const std::filesystem::path recording = dir / "row1.rec";
    {
        const std::vector<uint8_t> bytes = WriteInputScript(script);
        std::ofstream(recording, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    const RunResult won = FinishPlayBack(dir, StartPlayBack(dir, recording, Drawing::kNothing), 600);
    ASSERT_EQ(won.code, 0) << won.errors;
    played->clear();
    std::ifstream in(dir / "state.txt.missions");
    for (std::string line; std::getline(in, line);)
        played->push_back(line);
}

// The sample campaign played by a person from the start-up pictures on: the fixed key plans of
// the opening and the first rows (SampleCampaignScript), then each later row's pilot as its row
// becomes current. The game runs in-process on the platform's replay path, fed a frame at a time,
// so what it plays is what the program plays from the recording the player writes down.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/campaign_pilot.h"
#include "tests/support/input_script.h"

class RealFrameGame;

class CampaignPlayer {
public:
    CampaignPlayer();
    ~CampaignPlayer();

    // Starts the game fed by this player and plays until the row after `lastRow` is current
    // (and a few frames more), a row without a pilot is reached, the game closes, or `maxFrames`
    // frames have been fed. True when the row after `lastRow` became current.
    bool Play(int32_t lastRow, uint32_t maxFrames);

    // Everything fed so far, as a key script (its frames are the frames fed).
    const InputScript& Script() const { return script_; }
    // The frame at which each row became current (row 1's start included).
    const std::map<int32_t, uint32_t>& RowStarts() const { return rowStarts_; }

private:
    static void Supply(void* self);
    void FeedNextFrame();
    void Watch();

    std::unique_ptr<RealFrameGame> game_;
    InputScript fixed_;        // the opening and the rows with fixed plans, to their hand-on
    std::vector<std::vector<const ScriptKey*>> fixedByFrame_;
    InputScript script_;       // what was fed
    uint32_t now_ = 0;         // the clock at the end of the last frame fed
    std::vector<PilotKey> held_;
    int32_t pilotRow_ = 0;
    std::unique_ptr<Pilot> pilot_;
    uint32_t pilotFrame_ = 0;
    int32_t row_ = 0;
    std::map<int32_t, uint32_t> rowStarts_;
};

// Whether a line of the state log's mission list closes row `row` as the row's script closes a
// won row: with its success banner, or for the rows whose script shows none on a win (the
// passages to and from level 1, the expedition there and the descent) with no banner at all.
inline bool CampaignRowClosedAsWon(const std::string& line, int32_t row) {
    const std::string after = " after " + std::to_string(row) + " banner ";
    if (line.find(after + "76") != std::string::npos) return true;
    const bool bannerless = row == 11 || row == 12 || row == 19 || row == 21;
    return bannerless && line.find(after + "0") != std::string::npos;
}

// The stored recording of the campaign as the players left it (tests/replays/campaign.keys): the
// key script, then a "row R F" line for each row and the frame at which it became current.
std::string CampaignKeysText(const InputScript& script, const std::map<int32_t, uint32_t>& rowStarts);
bool ReadCampaignKeys(const std::string& text, InputScript& script, std::map<int32_t, uint32_t>& rowStarts);

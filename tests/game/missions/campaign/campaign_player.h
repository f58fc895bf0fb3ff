// The sample campaign played by a person from the start-up pictures on: the fixed key plans of
// the opening and the first rows (SampleCampaignScript), then each later row's pilot as its row
// becomes current. The game runs in-process on the platform's replay path, fed a frame at a time,
// so what it plays is what the program plays from the recording the player writes down.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/pilots/campaign_pilot.h"
#include "tests/support/input_script.h"

class RealFrameGame;

// The player at the keys through the campaign's rows: as each row becomes current (in the mission
// table's order, whatever its number) its pilot is made and takes the craft where the row before
// left it; while no mission is current (a level loading) the last pilot goes on. A row without a
// pilot is watched with everything let go.
class CurrentRowPilot : public Pilot {
public:
    void Fly(uint32_t frame, PilotFrame& next) override;
    // The row whose pilot flies (0 before the first), and whether it has one.
    int32_t Row() const { return row_; }
    bool Flying() const { return pilot_ != nullptr; }

private:
    int32_t row_ = 0;
    std::unique_ptr<Pilot> pilot_;
    uint32_t frame_ = 0;
};

class CampaignPlayer {
public:
    CampaignPlayer();
    ~CampaignPlayer();

    // Starts the game fed by this player and plays until the row after `lastRow` is current, or
    // the game is back on the title after the campaign's closing credits (and a few frames more),
    // a row without a pilot is reached, the game closes, or `maxFrames` frames have been fed. True
    // when the row after `lastRow` became current or the credits brought the title.
    bool Play(int32_t lastRow, uint32_t maxFrames);

    // Everything fed so far, as a key script (its frames are the frames fed).
    const InputScript& Script() const { return script_; }
    // The frame at which each row became current (row 1's start included).
    const std::map<int32_t, uint32_t>& RowStarts() const { return rowStarts_; }
    // The frame at which play left for the title after the closing credits (0: not yet).
    uint32_t CreditsFrame() const { return creditsFrame_; }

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
    CurrentRowPilot pilot_;
    int32_t row_ = 0;
    std::map<int32_t, uint32_t> rowStarts_;
    uint32_t creditsFrame_ = 0;
};

// Whether row `row`'s script shows no result banner on a win: the passages to and from level 1,
// the race (it tells its end by its finish message), the expedition to level 1, the descent to
// level 3, the way on through it to level 4, the shaft run, which ends in the load of level 2, the
// ways on from level 2 and level 5 through their gates, and the deep levels' ways on: level 7's
// gate, the fades from levels 9 and 10, and the prize on level 11 with the way home it starts; the
// chase down to level 6, and the steps there, which hand on to the closing.
inline bool CampaignRowBannerless(int32_t row) {
    return row == 11 || row == 12 || row == 17 || row == 19 || row == 21 || row == 22 || row == 28 ||
           (row >= 29 && row <= 34) || row == 37 || row == 38;
}

// Whether a line of the state log's mission list closes row `row` as the row's script closes a
// won row: with its success banner, or for a bannerless row with no banner at all.
inline bool CampaignRowClosedAsWon(const std::string& line, int32_t row) {
    const std::string after = " after " + std::to_string(row) + " banner ";
    if (line.find(after + "76") != std::string::npos) return true;
    return CampaignRowBannerless(row) && line.find(after + "0") != std::string::npos;
}

// Whether the state log's line written as play left for the title closes the campaign as a
// person who watched its end sees it: row 39's closing (it shows no banner), then the credits run
// to their end (they scroll for more than 8,000 passes unless a key ends them).
inline bool CampaignClosedByTheCredits(const std::string& line) {
    const size_t at = line.find(" credits ");
    return at != std::string::npos && std::atoi(line.c_str() + at + 9) > 8000 &&
           line.find(" after 39 banner 0") != std::string::npos;
}

// The rows of `rowStarts` in the order they became current: the mission table's order, which is
// not always the next number. The state log's line i is written as row i of this order became
// current, and from the second line on closes the row before it in the order.
std::vector<int32_t> CampaignRowOrder(const std::map<int32_t, uint32_t>& rowStarts);

// The stored recording of the campaign as the players left it (tests/replays/campaign.keys): the
// key script, then a "row R F" line for each row and the frame at which it became current, and,
// when the recording plays to the closing credits, a "credits F" line with the frame at which play
// left for the title after them (0: the recording ends before).
std::string CampaignKeysText(const InputScript& script, const std::map<int32_t, uint32_t>& rowStarts,
                             uint32_t credits = 0);
bool ReadCampaignKeys(const std::string& text, InputScript& script, std::map<int32_t, uint32_t>& rowStarts,
                      uint32_t* credits = nullptr);

#include "tests/game/missions/campaign/campaign_player.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <utility>

#include "game/frontend/credits.h"
#include "game/missions/missionflow.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "platform/win32/inputlog.h"
#include "shell/gamemain.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/support/campaign_keys.h"

namespace {

// Frames played after the last row has handed on: its line in the state log is written a second
// of game time after the change.
constexpr uint32_t kFramesAfterTheLastRow = 60;

// The row a person plays now: the current row, but for the way home from the deep levels, which
// the game keeps under row 34 (row 29's return visit to level 2 and row 28's second run on level
// 0 make no row current).
int32_t PlayedRow() {
    const int32_t row = MV2GetCurrentMission();
    if (row != 34) return row;
    switch (MV2GetCurrentLevelId() >> 24) {
    case 2: return 29;
    case 0: return 28;
    default: return row;
    }
}

} // namespace

void CurrentRowPilot::Fly(uint32_t, PilotFrame& next) {
    const int32_t row = PlayedRow();
    if (row != row_ && row != 0) {
        row_ = row;
        pilot::ForgetMotion();
        pilot_ = MakeRowPilot(row);
        frame_ = 0;
    }
    if (pilot_) pilot_->Fly(frame_++, next);
}

CampaignPlayer::CampaignPlayer() : game_(std::make_unique<RealFrameGame>()) {
    std::vector<uint32_t> ends;
    fixed_ = SampleCampaignScript(&ends);
    fixedByFrame_.resize(fixed_.frames);
    for (const ScriptKey& k : fixed_.keys)
        if (k.frame < fixed_.frames) fixedByFrame_[k.frame].push_back(&k);
    script_.startMs = fixed_.startMs;
    script_.frameMs = fixed_.frameMs;
    script_.window = fixed_.window;
    script_.keyboardAcquire = fixed_.keyboardAcquire;
    script_.spans = fixed_.spans;
    now_ = script_.startMs;
}

CampaignPlayer::~CampaignPlayer() = default;

void CampaignPlayer::Supply(void* self) {
    static_cast<CampaignPlayer*>(self)->FeedNextFrame();
}

// One frame more for the replay: the fixed plans' keys while they last, then the current row's
// pilot's.
void CampaignPlayer::FeedNextFrame() {
    const uint32_t frame = script_.frames;
    std::vector<uint8_t> bytes;
    if (frame < fixed_.frames) {
        for (const ScriptKey* k : fixedByFrame_[frame])
            script_.keys.push_back(*k);
        WriteInputScriptFrame(bytes, script_, frame, fixedByFrame_[frame].data(),
                              fixedByFrame_[frame].size(), now_);
    } else {
        // A row without a pilot: the player lets go of everything and watches (the campaign's
        // recording ends a little later).
        PilotFrame next;
        pilot_.Fly(frame, next);
        next.ms = std::clamp<uint32_t>(next.ms, 1, 133);
        const size_t first = script_.keys.size();
        for (const PilotKey& k : held_)
            if (std::find(next.held.begin(), next.held.end(), k) == next.held.end())
                script_.keys.push_back({frame, k.scan, k.extended, false, k.virtualKey});
        for (const PilotKey& k : next.held)
            if (std::find(held_.begin(), held_.end(), k) == held_.end())
                script_.keys.push_back({frame, k.scan, k.extended, true, k.virtualKey});
        held_ = next.held;
        if (script_.FrameMs(frame) != next.ms) script_.spans.push_back({frame, next.ms});
        std::vector<const ScriptKey*> keys;
        for (size_t i = first; i < script_.keys.size(); ++i)
            keys.push_back(&script_.keys[i]);
        WriteInputScriptFrame(bytes, script_, frame, keys.data(), keys.size(), now_);
    }
    if (PlatformAppendInputReplay(bytes.data(), bytes.size())) script_.frames = frame + 1;
}

// After each pass: the row now current. With MAROVANT_PILOT_TRACE set,
// a line every 100 frames and at each change of row says where the player is.
void CampaignPlayer::Watch() {
    static const bool trace = std::getenv("MAROVANT_PILOT_TRACE") != nullptr;
    const int32_t row = MV2GetCurrentMission();
    if (trace && (script_.frames % 100 == 0 || row != row_)) {
        const TvV3d p = pilot::Position(), f = pilot::Facing();
        const MV2Object* craft = pilot::Craft();
        std::fprintf(stderr, "pilot trace: frame %u row %d mode %d banner %d at %.2f %.2f %.2f facing %.2f %.2f energy %.1f\n",
                     script_.frames, int(row), int(pilot::Mode()), int(game_->Banner()), p.x, p.y, p.z, f.x, f.z,
                     craft ? craft->energy : 0.0f);
    }
    if (row != 0 && row != row_) {
        row_ = row;
        rowStarts_.emplace(row, script_.frames);
    }
    if (!creditsFrame_ && row_ != 0 && gMV2MainLoop.frontEnd && gMV2CreditsRun.passes > 0)
        creditsFrame_ = script_.frames;
}

bool CampaignPlayer::Play(int32_t lastRow, uint32_t maxFrames) {
    if (!game_->StartFed(&CampaignPlayer::Supply, this)) return false;
    uint32_t after = 0;
    while (script_.frames < maxFrames) {
        if (!game_->FedPass()) break;
        Watch();
        if ((row_ > lastRow || creditsFrame_ || (pilot_.Row() != 0 && !pilot_.Flying())) &&
            ++after > kFramesAfterTheLastRow)
            break;
    }
    game_->Stop();
    return row_ > lastRow || creditsFrame_;
}

std::vector<int32_t> CampaignRowOrder(const std::map<int32_t, uint32_t>& rowStarts) {
    std::vector<std::pair<uint32_t, int32_t>> byFrame;
    for (const auto& [row, frame] : rowStarts) byFrame.emplace_back(frame, row);
    std::sort(byFrame.begin(), byFrame.end());
    std::vector<int32_t> rows;
    for (const auto& [frame, row] : byFrame) rows.push_back(row);
    return rows;
}

std::string CampaignKeysText(const InputScript& script, const std::map<int32_t, uint32_t>& rowStarts,
                             uint32_t credits) {
    std::string text = InputScriptText(script);
    char line[48];
    for (const auto& [row, frame] : rowStarts) {
        std::snprintf(line, sizeof line, "row %d %u\n", int(row), frame);
        text += line;
    }
    if (credits) {
        std::snprintf(line, sizeof line, "credits %u\n", credits);
        text += line;
    }
    return text;
}

bool ReadCampaignKeys(const std::string& text, InputScript& script, std::map<int32_t, uint32_t>& rowStarts,
                      uint32_t* credits) {
    std::istringstream in(text);
    std::string keys, line;
    std::map<int32_t, uint32_t> rows;
    uint32_t creditsFrame = 0;
    while (std::getline(in, line)) {
        if (line.rfind("credits ", 0) == 0) {
            std::istringstream words(line.substr(8));
            if (!(words >> creditsFrame) || creditsFrame == 0) return false;
            continue;
        }
        if (line.rfind("row ", 0) == 0) {
            std::istringstream words(line.substr(4));
            int32_t row = 0;
            uint32_t frame = 0;
            if (!(words >> row >> frame)) return false;
            rows[row] = frame;
        } else {
            keys += line + "\n";
        }
    }
    if (!ReadInputScriptText(keys, script)) return false;
    rowStarts = std::move(rows);
    if (credits) *credits = creditsFrame;
    return true;
}

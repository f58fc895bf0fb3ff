#include "tests/game/missions/frames/realframe_game.h"

#include <algorithm>
#include <cstdio>

#include "bench/game_level.h"
#include "platform/ddraw/ddraw_gl.h"
#include "engine/world/world.h"
#include "game/frontend/credits.h"
#include "game/frontend/fullscreenmovie.h"
#include "game/frontend/hud.h"
#include "game/frontend/hudmessages.h"
#include "game/frontend/menus.h"
#include "game/frontend/screens.h"
#include "game/missions/missionflow.h"
#include "game/objects/sky.h"
#include "shell/gamestate.h"
#include "tests/game/missions/mission_objects.h"
#include "tests/support/pilots/campaign_pilot.h"
#include "tests/support/fresh_start.h"
#include "tests/support/input_script.h"
#include "tests/support/mission_harness.h"

RealFrameGame* RealFrameGame::current_ = nullptr;

namespace {

// A full-screen movie (a briefing) and the credits run their own loops of passes inside one
// frame: the display's time goes on while they play, a frame for each of their passes.
void OwnLoopFrameGoesBy() {
    PlatformAdvanceClock(RealFrameGame::kFrameMs);
}

void PostKey(bool down, uint8_t scan, uint32_t virtualKey, bool extended) {
    // As the layer posts a key: repeat count 1, the scan code in bits 16-23, bit 24 for an
    // extended key, bits 30 and 31 on a release.
    uint32_t lp = 1u | uint32_t(scan) << 16;
    if (extended) lp |= 1u << 24;
    if (!down) lp |= 3u << 30;
    PostMessageA(MV2GetWindow(), down ? WM_KEYDOWN : WM_KEYUP, WPARAM(virtualKey), LPARAM(lp));
}

} // namespace

// What a test adds replaces what the level has under the same id: an added item takes the place
// of the level's item of its world id (in whichever record that was), and an added cut-scene
// record that of its id. Records of a record id the level has join that record; the others and
// the cut-scenes are added.
void RealFrameAddToLevel(LevelDesc& desc, const std::vector<LevelRecordDesc>& records,
                const std::vector<CutSceneRecordDesc>& cutScenes) {
    for (const LevelRecordDesc& added : records)
        for (const LevelItem& item : added.items)
            for (LevelRecordDesc& r : desc.records)
                std::erase_if(r.items, [&item](const LevelItem& had) { return had.id == item.id; });
    for (const LevelRecordDesc& added : records) {
        auto same = std::find_if(desc.records.begin(), desc.records.end(),
                                 [&added](const LevelRecordDesc& r) { return r.id == added.id; });
        if (same == desc.records.end())
            desc.records.push_back(added);
        else
            same->items.insert(same->items.end(), added.items.begin(), added.items.end());
    }
    for (const CutSceneRecordDesc& c : cutScenes) {
        // A stored record starts with its id.
        std::erase_if(desc.rawRecords, [&c](const std::vector<uint8_t>& raw) {
            return raw.size() >= 4 && (uint32_t(raw[0]) | uint32_t(raw[1]) << 8 |
                                       uint32_t(raw[2]) << 16 | uint32_t(raw[3]) << 24) == c.id;
        });
        desc.rawRecords.push_back(BuildCutSceneRecord(c));
    }
}

bool RealFrameInMode(int32_t mode) {
    return gMV2GameState.current == mode && gMV2GameState.requested == mode;
}

RealFrameGame::RealFrameGame() : game_(std::make_unique<GameBench>()) {}

RealFrameGame::~RealFrameGame() {
    Stop();
}

bool RealFrameGame::Start(const RealFrameLevel& level) {
    GameBenchOptions options;
    options.leaveDock = false;
    options.quietFirstMission = false;
    options.data.types = level.types;
    options.data.withoutLevels = level.lacking;
    options.data.levelZero = [&level](LevelDesc& zero) {
        RealFrameAddToLevel(zero, level.records, level.cutScenes);
    };
    for (const RealFrameOtherLevel& other : level.levels)
        options.data.levels.push_back({other.number, [&other](LevelDesc& desc) {
                                           RealFrameAddToLevel(desc, other.records, other.cutScenes);
                                           if (other.header) other.header(desc);
                                       }});
    return StartWith(options);
}

bool RealFrameGame::StartFed(PlatformInputReplaySupply supply, void* context) {
    GameBenchOptions options;
    options.leaveDock = false;
    options.quietFirstMission = false;
    options.supply = supply;
    options.supplyContext = context;
    fed_ = true;
    return StartWith(options);
}

bool RealFrameGame::StartWith(const GameBenchOptions& options) {
    StartAsANewProcess();
    // The frames run whole but draw nothing: the tests read the game, not its pictures.
    DDrawGlSetDrawing(false);
    current_ = this;
    gMV2MissionOutcomeHook = OnOutcome;
    // A fed replay's frames carry the clock through a movie's passes, as in the program.
    gMV2MoviePassHook = fed_ ? nullptr : OwnLoopFrameGoesBy;
    gMV2CreditsPassHook = fed_ ? nullptr : OwnLoopFrameGoesBy;
    log_.clear();
    // The result banner as a new process finds it (an earlier game of this process may have
    // ended with one showing).
    gMV2Hud.bannerEnd = 0;
    gMV2Hud.bannerRow = 0;
    lastBannerEnd_ = 0;
    if (!game_->Start(options)) return false;
    where_ = MV2_PASS_IN_GAME;
    Poll();
    return true;
}

bool RealFrameGame::FedPass() {
    if (where_ == MV2_PASS_CLOSING) return false;
    where_ = where_ == MV2_PASS_FRONT_END ? MV2FrontEndPass() : MV2InGamePass();
    if (gMV2MainLoop.quit && where_ == MV2_PASS_IN_GAME) where_ = MV2InGamePass();
    Poll();
    return where_ != MV2_PASS_CLOSING;
}

bool RealFrameGame::StartMission(int32_t row) {
    // As the chapter screens start it: leaving them brings the game back to play from whatever
    // mode held when they opened (row 1's opening holds a mode of its own).
    const int32_t started = MV2StartChosenMission(row);
    Poll();
    return started != 0;
}

bool RealFrameGame::StartMissionInPlay(int32_t row) {
    constexpr uint8_t kScanReturn = 0x1C, kScanLeft = 0x4B;
    constexpr uint32_t kVkReturn = 0x0D, kVkLeft = 0x25;
    Frames(30);
    if (!StartMission(row)) return false;
    if (!RunUntil([] { return RealFrameInMode(9); }, 5000)) return false;
    Frames(10);
    Press(kScanLeft, kVkLeft, 3, true);
    Frames(10);
    Press(kScanReturn, kVkReturn);
    return RunUntil([] { return RealFrameInMode(0); }, 10000);
}

void RealFrameGame::Stop() {
    if (game_) game_->Stop();
    DDrawGlSetDrawing(true);
    if (current_ == this) {
        gMV2MissionOutcomeHook = nullptr;
        gMV2MoviePassHook = nullptr;
        gMV2CreditsPassHook = nullptr;
        current_ = nullptr;
    }
}

void RealFrameGame::Frames(int32_t n, uint32_t ms) {
    for (int32_t i = 0; i < n; ++i) {
        if (where_ == MV2_PASS_CLOSING) return;
        PlatformAdvanceClock(ms);
        // As the program's loop: the front end's passes once the game went back to it (a game
        // over does).
        where_ = where_ == MV2_PASS_FRONT_END ? MV2FrontEndPass() : MV2InGamePass();
        Poll();
    }
}

bool RealFrameGame::RunUntil(const std::function<bool()>& done, uint32_t clockMs, uint32_t ms) {
    for (uint32_t t = 0; t < clockMs; t += ms) {
        if (done()) return true;
        Frames(1, ms);
    }
    return done();
}

void RealFrameGame::Run(uint32_t clockMs, uint32_t ms) {
    for (uint32_t t = 0; t < clockMs; t += ms)
        Frames(1, ms);
}

void RealFrameGame::KeyDown(uint8_t scan, uint32_t virtualKey, bool extended) {
    PostKey(true, scan, virtualKey, extended);
}

void RealFrameGame::KeyUp(uint8_t scan, uint32_t virtualKey, bool extended) {
    PostKey(false, scan, virtualKey, extended);
}

void RealFrameGame::Press(uint8_t scan, uint32_t virtualKey, int32_t frames, bool extended) {
    KeyDown(scan, virtualKey, extended);
    Frames(frames);
    KeyUp(scan, virtualKey, extended);
    Frames(1);
}

void RealFrameGame::PlayScript(const InputScript& script, uint32_t from, uint32_t to) {
    for (uint32_t frame = from; frame < to; ++frame) {
        for (const ScriptKey& k : script.keys)
            if (k.frame == frame) PostKey(k.down, k.scan, k.virtualKey, k.extended);
        Frames(1, script.FrameMs(frame));
    }
}

bool RealFrameGame::Fly(Pilot& pilot, const std::function<bool()>& done, uint32_t maxFrames) {
    std::vector<PilotKey> held;
    bool ok = false;
    pilot::ForgetMotion();
    for (uint32_t frame = 0; frame < maxFrames && !ok; ++frame) {
        PilotFrame next;
        pilot.Fly(frame, next);
        for (const PilotKey& k : held)
            if (std::find(next.held.begin(), next.held.end(), k) == next.held.end())
                PostKey(false, k.scan, k.virtualKey, k.extended);
        for (const PilotKey& k : next.held)
            if (std::find(held.begin(), held.end(), k) == held.end())
                PostKey(true, k.scan, k.virtualKey, k.extended);
        held = next.held;
        Frames(1, next.ms);
        ok = done();
    }
    for (const PilotKey& k : held)
        PostKey(false, k.scan, k.virtualKey, k.extended);
    Frames(1);
    return ok;
}

MV2Object* RealFrameGame::Player() const {
    return MV2GetPlayerSub();
}

void RealFrameGame::PlacePlayer(TvV3d at, TvV3d facing) {
    MV2Object* player = Player();
    if (!player || !player->clump) return;
    MV2CurrentLevelWorld world;
    if (facing.x != 0.0f || facing.y != 0.0f || facing.z != 0.0f) {
        TvMatrix* m = TvFrameGetMatrix(player->clump->frame);
        TvV3d a = facing;
        TvV3dNormalize(&a, &a);
        const TvV3d up = {0.0f, 1.0f, 0.0f};
        TvV3d right = TvV3dCross(up, a);
        TvV3dNormalize(&right, &right);
        m->right = right, m->up = TvV3dCross(a, right), m->at = a;
    }
    MV2ObjectSendMessage(player, 83, 0, reinterpret_cast<intptr_t>(&at));
}

MV2Object* RealFrameGame::Find(uint32_t scriptId) const {
    MV2CurrentLevelWorld world;
    return MV2FindObjectByScriptID(int32_t(scriptId));
}

std::vector<MV2Object*> RealFrameGame::OfType(int32_t type) const {
    return MissionObjectsOfType(type);
}

std::vector<RealFrameEvent> RealFrameGame::Log(const std::string& what) const {
    std::vector<RealFrameEvent> out;
    for (const RealFrameEvent& e : log_)
        if (what.empty() || e.what == what) out.push_back(e);
    return out;
}

bool RealFrameGame::Logged(const std::string& what, intptr_t value) const {
    for (const RealFrameEvent& e : log_)
        if (e.what == what && e.value == value) return true;
    return false;
}

int32_t RealFrameGame::Banner() const {
    return int32_t(gMV2Hud.bannerEnd - MV2GetGameTime()) > 0 ? gMV2Hud.bannerRow : 0;
}

uint32_t RealFrameGame::Clock() const {
    return gMV2DayClock.gameClock;
}

std::vector<std::string> RealFrameGame::Boxes() const {
    std::vector<std::string> texts;
    for (const PlatformMessageBoxRecord& r : PlatformMessageBoxes())
        texts.push_back(r.text);
    return texts;
}

void RealFrameGame::OnOutcome(int32_t outcome, intptr_t value) {
    if (current_) current_->log_.push_back({gMV2DayClock.gameClock, MissionOutcomeName(outcome), value});
}

void RealFrameGame::Poll() {
    // A banner shown anew sets a new end time.
    if (gMV2Hud.bannerEnd != lastBannerEnd_ && Banner())
        log_.push_back({gMV2DayClock.gameClock, "banner", gMV2Hud.bannerRow});
    lastBannerEnd_ = gMV2Hud.bannerEnd;
}

// The hand-over from row 1 to row 2 in the game's own frames on the sample level, as a person
// meets it who left the craft out in the race's field when the race ran out: row 2's own first
// words wait for the craft to leave the ring about its site, so until then something else must
// say where to go.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "game/frontend/hudmessages.h"
#include "game/missions/handover.h"
#include "game/missions/missiontimers.h"
#include "platform/ddraw/ddraw_gl.h"
#include "platform/win32/inputlog.h"
#include "platform/win32/win32.h"
#include "tests/game/missions/campaign/campaign_player.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tests/game/missions/frames/row_message_shot.h"
#include "tests/game/program_runner.h"
#include "tests/support/input_script.h"
#include "tests/game/ocr_words.h"
#include "tests/support/camera_shot.h"
#include "tools/sampledata/briefings.h"

namespace handover_realframe_test {

namespace {

constexpr uint8_t kScanW = 0x11, kScanE = 0x12;
constexpr uint32_t kVkW = 0x57, kVkE = 0x45;
// The frame timer's longest step, for the race's nine minutes of waiting.
constexpr uint32_t kLongFrameMs = 133;

// Flies at a place and holds there.
class FlyAt : public Pilot {
public:
    explicit FlyAt(TvV3d at) : at_(at) {}
    void Fly(uint32_t, PilotFrame& next) override { pilot::FlyTo(next, at_, 0.5f); }

private:
    TvV3d at_;
};

// From a new campaign's start to the race in play.
bool ToTheRace(RealFrameGame& g) {
    return g.RunUntil([] { return RowInMode(9) && MV2PendingMission == 1; }, 60000) &&
           RowBriefingThenPlay(g, 1, [] { return RowInMode(0) && MV2GetMissionCountdown() != nullptr; });
}

// The HUD's message showing now (its text id), 0 for none.
uint32_t Showing() {
    const MV2HudMessage& m = gMV2HudMessages.slots[gMV2HudMessages.read];
    return m.state == kMV2MessageShowing ? m.text.id : 0;
}

TEST(HandOverRealFrames, RowTwoAfterARaceLeftInTheFieldSendsThePlayerHomeAndThenTellsTheHunt) {
    RealFrameGame g;
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(ToTheRace(g)) << "the race did not start";
    // Out over the race's field, then the person lets go and waits for the race's clock.
    g.KeyDown(kScanW, kVkW);
    g.Frames(200);
    g.KeyUp(kScanW, kVkW);
    ASSERT_TRUE(g.RunUntil([&g] { return g.Logged("restart", 2); }, 620000, kLongFrameMs)) << "row 2 never came";
    ASSERT_EQ(MV2GetCurrentMission(), 2);
    MV2Object* site = g.Find(0xA0003);
    ASSERT_NE(site, nullptr) << "row 2's site is not in the level";
    ASSERT_LT(pilot::DistanceTo(pilot::PositionOf(site)), 30.0f) << "the craft was not left within the site's ring";
    g.ClearLog();
    const uint32_t start = g.Clock();
    // The person waits, reading the HUD: within the guide's quiet spell a message says where to
    // go and the marker points at the city's nearest way in.
    ASSERT_TRUE(g.RunUntil([&g] { return !g.Log("shown").empty(); }, kMV2HandOverQuietMs + 5000))
        << "nothing said at row 2's start for " << kMV2HandOverQuietMs / 1000 + 5 << " s of play";
    EXPECT_EQ(g.Log("shown").front().value, intptr_t(kMV2HandOverMessage));
    EXPECT_LE(g.Clock() - start, kMV2HandOverQuietMs + 1000);
    ASSERT_TRUE(pilot::PointedHome()) << "the marker does not point at a way into the city";
    // The person flies at the marked door until the city takes the craft in, and launches again.
    FlyAt home(pilot::PositionOf(pilot::Objective()));
    ASSERT_TRUE(g.Fly(home, [] { return RowInMode(9); }, 3000)) << "the marked door never took the craft in";
    ASSERT_TRUE(RowLeftUntilPlay(g)) << "the console was not left";
    // Out of the city, the hunt's own first words, and the marker on its site.
    ASSERT_TRUE(g.RunUntil([&g] { return g.Logged("shown", 96); }, 40000)) << "the hunt never spoke";
    EXPECT_EQ(pilot::Objective(), g.Find(0xA0003)) << "the marker does not point at the hunt's site";
}

namespace fs = std::filesystem;

// The drawn frame's message line (the HUD's message box across the bottom), read by OCR and kept
// beside the shot.
std::string MessageLine(const Screenshot& shot, const fs::path& kept, const std::string& name) {
    const int w = shot.width, h = shot.height;
    return ocr::ReadPart(shot, w / 8, h * 80 / 100, w * 7 / 8, h * 96 / 100, kept / (name + "-line.ppm"),
                         ocr::HudTextInk);
}

// Row 1's words for an unload in the city, said as play comes back.
constexpr uint32_t kUnloadedMessage = 1900;

// Waits until message `id` shows, lets its text be revealed, and shoots the frame.
bool ShootMessage(RealFrameGame& g, uint32_t id, const fs::path& kept, const std::string& name, Screenshot* shot) {
    if (!g.RunUntil([id] { return Showing() == id; }, 120000)) return false;
    DDrawGlSetDrawing(true);
    g.Frames(60);
    const bool shot_ = Showing() == id && CameraShot(shot) && WritePpm((kept / (name + ".ppm")).string(), *shot);
    DDrawGlSetDrawing(false);
    return shot_;
}

// Row 1's delivery message and row 2's first words, in the game's own drawn frames at 640 x 480
// and 1024 x 768 (the mode chosen in the configuration dialog), read by OCR where the message box
// shows them; shots kept as screenshots/handover-<what>-<mode>.ppm. The delivery message names
// the marked beacon, the marker points at it in the mouth of a city door, and flying at the marker
// takes the craft in and unloads it, which play tells once it comes back.
TEST(HandOverShots, RowOnesDeliveryMessageAndRowTwosFirstWordsReadAtBothModes) {
    const fs::path kept = fs::current_path() / "screenshots";
    fs::create_directories(kept);
    const bool read = ocr::HaveTesseract();
    KeepDisplayChoice keep;
    for (const auto& [width, height] : {std::pair{640, 480}, std::pair{1024, 768}}) {
        const std::string mode = std::to_string(width) + "x" + std::to_string(height);
        SCOPED_TRACE(mode);
        RealFrameGame g;
        ASSERT_TRUE(RowStartAtMode(g, width, height));
        ASSERT_TRUE(ToTheRace(g)) << "the race did not start";
        // Out over the line of collectables with the suck-up on: the craft carries them, and once
        // a rival has broken its wreck the race tells where to bring them.
        g.KeyDown(kScanE, kVkE);
        g.KeyDown(kScanW, kVkW);
        g.Frames(200);
        g.KeyUp(kScanW, kVkW);
        g.KeyUp(kScanE, kVkE);
        Screenshot delivery;
        ASSERT_TRUE(ShootMessage(g, 296, kept, "handover-delivery-" + mode, &delivery)) << "no delivery message";
        MV2Object* goal = pilot::Objective();
        ASSERT_NE(goal, nullptr) << "no marker in the race";
        ASSERT_EQ(goal, g.Find(0x10011));
        float nearest = 1e9f;
        for (uint32_t id : {0x2001Cu, 0x2001Du, 0x2001Eu, 0x2001Fu, 0x20020u})
            if (MV2Object* door = g.Find(id)) nearest = std::min(nearest, MV2ObjectDistance(goal, door));
        EXPECT_LT(nearest, 4.0f) << "the marker is not at the mouth of a city door";
        // The person flies at the marker: the city takes the craft in, and its load is delivered.
        FlyAt marked(pilot::PositionOf(goal));
        const bool in = g.Fly(marked, [] { return RowInMode(9); }, 3000);
        ASSERT_TRUE(in) << "flying at the marker did not reach the city";
        ASSERT_TRUE(RowLeftUntilPlay(g));
        EXPECT_EQ(gMV2Hud.rows[0].textId, 739);
        EXPECT_GT(gMV2Hud.rows[0].score, 0) << "nothing delivered by flying at the marker";
        Screenshot unloaded;
        ASSERT_TRUE(ShootMessage(g, kUnloadedMessage, kept, "handover-unloaded-" + mode, &unloaded))
            << "back in play, nothing said of the unload";
        // The race runs out; row 2's first words.
        ASSERT_TRUE(g.RunUntil([&g] { return g.Logged("restart", 2); }, 620000, kLongFrameMs)) << "no row 2";
        g.ClearLog();
        ASSERT_TRUE(g.RunUntil([&g] { return !g.Log("shown").empty(); }, 40000)) << "row 2 says nothing";
        const uint32_t first = uint32_t(g.Log("shown").front().value);
        Screenshot start;
        ASSERT_TRUE(ShootMessage(g, first, kept, "handover-row2-" + mode, &start)) << "row 2's first words";
        EXPECT_NE(pilot::Objective(), nullptr) << "no marker at row 2's start";
        g.Stop();
        if (!read) continue;
        for (const auto& [shot, id, name] : {std::tuple{&delivery, 296u, "delivery"},
                                             std::tuple{&unloaded, kUnloadedMessage, "unloaded"},
                                             std::tuple{&start, first, "row2"}}) {
            const std::string line = MessageLine(*shot, kept, std::string("handover-") + name + "-" + mode);
            EXPECT_TRUE(ocr::ReadsAs(line, SampleMissionText(id))) << name << ": \"" << SampleMissionText(id)
                                                                << "\" not read in: " << line;
        }
    }
    if (!read) FAIL() << "tesseract missing: the shots were kept but not read";
}

// The stored campaign recording fed to the game a frame at a time, as the program plays it.
struct RecordingFeed {
    InputScript script;
    std::vector<std::vector<const ScriptKey*>> byFrame;
    uint32_t frame = 0, now = 0;

    static void Supply(void* self) {
        RecordingFeed& f = *static_cast<RecordingFeed*>(self);
        if (f.frame >= f.script.frames) return;
        std::vector<uint8_t> bytes;
        WriteInputScriptFrame(bytes, f.script, f.frame, f.byFrame[f.frame].data(), f.byFrame[f.frame].size(), f.now);
        if (PlatformAppendInputReplay(bytes.data(), bytes.size())) ++f.frame;
    }
};

// Every hand-over of the recorded campaign from row 1 to row 22 (each row's start after the one
// before) tells the player what comes next by the row's own means within half a minute of play:
// a message of the sample's words, the marker on an object of the level, or the row's briefing
// waiting at the console; the hand-over guide never has to speak. The recording plays as it
// plays in a process of its own (CTest runs each suite in one): a game played before it in the
// same process leaves it out of step from row 7 on, so it stands in a suite of its own.
TEST(HandOverCampaignRealFrames, EveryRowOfTheRecordedCampaignToRowTwentyTwoSaysWhatComesNext) {
    RecordingFeed feed;
    std::map<int32_t, uint32_t> rowStarts;
    ASSERT_TRUE(ReadCampaignKeys(
        program_runner::ReadFile((fs::path(MAROVANT_REPLAY_DIR) / "campaign.keys").string()), feed.script, rowStarts));
    ASSERT_TRUE(rowStarts.count(22)) << "the recording never reaches row 22";
    // To the row after row 22 (the recording's order), and half a minute of its play more.
    uint32_t end = feed.script.frames;
    for (const auto& [row, frame] : rowStarts)
        if (frame > rowStarts[22]) end = std::min(end, frame);
    feed.script.frames = std::min(feed.script.frames, end + 1);
    feed.byFrame = InputScriptKeysByFrame(feed.script, feed.script.frames);
    feed.now = feed.script.startMs;
    RealFrameGame g;
    ASSERT_TRUE(g.StartFed(&RecordingFeed::Supply, &feed));
    int32_t row = 0;
    uint32_t since = 0;
    bool told = true;
    std::map<int32_t, std::string> what;
    while (feed.frame < feed.script.frames && g.FedPass()) {
        const int32_t now = MV2GetCurrentMission();
        if (now != row && now != 0) {
            EXPECT_TRUE(told) << "row " << row << " said nothing at its start";
            row = now, since = g.Clock();
            told = row < 2 || row > 22; // only the hand-overs from row 1 to row 22 are watched
            g.ClearLog();
        }
        if (told) continue;
        std::vector<RealFrameEvent> shown = g.Log("shown");
        MV2Object* objective = pilot::Objective();
        for (const RealFrameEvent& e : shown) {
            EXPECT_NE(e.value, intptr_t(kMV2HandOverMessage)) << "row " << row << " needed the hand-over guide";
            EXPECT_FALSE(SampleMissionText(uint32_t(e.value)).empty()) << "row " << row << "'s message " << e.value
                                                                     << " has no words in the sample";
        }
        if (!shown.empty()) {
            what[row] = "message " + std::to_string(shown.front().value);
        } else if (MV2PendingMission != 0) {
            EXPECT_NE(SampleBriefingLines(MV2PendingMission), nullptr) << "row " << row << "'s briefing "
                                                                       << MV2PendingMission << " is missing";
            what[row] = "briefing " + std::to_string(MV2PendingMission);
        } else if (objective) {
            what[row] = "marker";
        }
        told = what.count(row) != 0;
        if (told) {
            std::printf("row %d: %s after %.1f s\n", int(row), what[row].c_str(), (g.Clock() - since) / 1000.0);
            continue;
        }
        ASSERT_LT(g.Clock() - since, 30000u) << "row " << row << " said nothing for half a minute of its start";
    }
    g.Stop();
    for (int32_t r = 2; r <= 22; ++r) {
        if (rowStarts.count(r)) {
            EXPECT_TRUE(what.count(r)) << "row " << r << " never started or said nothing";
        }
    }
}

// Row 34 from its chapter at 1024 x 768 by a person who misses how to fold the wheels and
// touches no key: the craft sits on its wheels on the seabed, where the fight waits for it. Once
// the quiet brings the row's task again, the line that says how to fold them comes after it, read
// whole on screen (kept as screenshots/row34-fold-again-1024x768.ppm). It once repeated the task
// alone, every half minute, for as long as the craft sat there.
TEST(HandOverRealFrames, ACraftLeftOnItsWheelsHearsHowToFoldThemWithTheTask) {
    const std::filesystem::path kept = RowShotFolder();
    KeepDisplayChoice keep;
    RealFrameGame g;
    ASSERT_TRUE(RowStartAtMode(g, 1024, 768));
    ASSERT_EQ(RowChosenFromChapter(g, 34), "");
    const uint32_t task = kMV2RowNoteBase + 34;
    uint32_t fold = 0;
    const auto folding = [] {
        const uint32_t id = Showing();
        return id >= kMV2WheelsFoldMessage && id < kMV2WheelsFoldAfterR + uint32_t(kMV2WheelsMostPresses) ? id : 0u;
    };
    ASSERT_TRUE(g.RunUntil([&] { return (fold = folding()) != 0; }, 60000)) << "the wheels' folding never said";
    ASSERT_TRUE(g.RunUntil([&] { return Showing() == task; }, 60000)) << "the task never said again";
    const uint32_t again = g.Clock();
    ExpectRowMessageRead(g, fold, 1024, kept, "row34-fold-again-1024x768");
    EXPECT_LT(g.Clock() - again, 15000u) << "the folding line came long after the task";
}

} // namespace

} // namespace handover_realframe_test

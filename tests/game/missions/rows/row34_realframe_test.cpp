// Row 34 in the game's own frames on the sample's level 11, flown by keys: the craft folds its
// wheels and shoots every stone ball the scarab stamps out and every fly that hatches; once the
// last fly is down the scarab turns its back and attacks with its laser, and shots at the laser's
// emitter bring it down. It drops its prize; the craft flies into it, which sets the flag of the return to
// level 2 and, after the way-out cut-scene, asks for level 2 (where row 29 takes over when the
// sample carries that level). Flown after 0, 101 and 160 frames of title, so that the game's
// random numbers are drawn differently.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "game/creatures/creaturemath.h"
#include "game/creatures/scarab.h"
#include "game/frontend/radar.h"
#include "game/missions/handover.h"
#include "platform/ddraw/ddraw_gl.h"

#include "game/missions/mission34.h"
#include "game/missions/missionflow.h"
#include "game/objects/levels.h"
#include "game/objects/water.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tests/game/missions/frames/row_message_shot.h"
#include "tests/support/camera_shot.h"
#include "tests/support/pilots/campaign_pilot.h"
#include "tests/support/pilots/pilot_row32.h"
#include "tests/support/pilots/pilot_rows21.h"

namespace row34_realframe_test {

namespace {

// White, as the marker's word beside its distance is drawn.
bool WhiteInk(const uint8_t* p) {
    return p[0] >= 200 && p[1] >= 200 && p[2] >= 200;
}

TEST(Row34RealFrames, TheScarabShotDownDropsItsPrizeWhichLeadsBackToLevel2) {
    for (int32_t before : {0, 101, 160}) {
        SCOPED_TRACE(before);
        RealFrameGame g;
        ASSERT_TRUE(RowChosenAfterFrames(g, before, 34));
        ASSERT_EQ(MV2GetCurrentLevelId() >> 24, 11u);
        const size_t boxes = g.Boxes().size();
        int32_t hatchers = 0;
        std::unique_ptr<Pilot> pilot = MakeRowPilot(34);
        const bool back = g.Fly(
            *pilot,
            [&] {
                if (gMV2Mission34.hatchersMade > hatchers) hatchers = gMV2Mission34.hatchersMade;
                return MV2GetCurrentMission() == 29 || g.Logged("level", 0x02FFFFFF);
            },
            9000);
        ASSERT_TRUE(back) << "the prize taken asks for level 2";
        EXPECT_EQ(hatchers, 3) << "the scarab stamped out three stone balls";
        EXPECT_TRUE(MV2Level2ReturnFlag);
        EXPECT_TRUE(g.Logged("cutscene", 0x0B03FFFF)) << "the way-out cut-scene";
        EXPECT_EQ(g.Boxes().size(), boxes);
    }
}

} // namespace

// The deep levels as the campaign reaches them: row 32 chosen and flown until level 10's arrival
// makes row 33 current, its pilot made there with the craft where the way out left it, then row
// 34 the same from level 11's arrival, flown until the prize asks for level 2.
TEST(Row34RealFrames, RowsThirtyTwoToThirtyFourFlownOneAfterAnother) {
    RealFrameGame g;
    ASSERT_TRUE(RowChosenAfterFrames(g, 0, 32));
    EXPECT_EQ(RowPilotPasses(g, 32, 10, 15000), "");
    g.ClearLog();
    EXPECT_EQ(RowPilotPasses(g, 33, 11, 6000), "");
    g.ClearLog();
    std::unique_ptr<Pilot> pilot = MakeRowPilot(34);
    EXPECT_TRUE(g.Fly(*pilot, [&g] { return MV2GetCurrentMission() == 29 || g.Logged("level", 0x02FFFFFF); }, 9000))
        << "the prize taken asks for level 2";
}

namespace {

constexpr uint32_t kScarabId = 0x0B000009;
// What the scarab sends between it and the craft: its stone balls, the flies that hatch from them
// and the chips a broken one leaves.
constexpr int32_t kSentTypes[] = {386, 375, 387, 240};

// The scarab, once the round's opening keys are through and the wheels are folded as the row's
// words say; null before (or with no scarab), the round's keys held in `next` meanwhile.
MV2Object* ScarabOnceFolded(pilot::LevelRound& round, PilotFrame& next) {
    if (!round.Fly(next, 11) || !pilot::FoldWheels(round.taps)) return nullptr;
    return pilot::Find(kScarabId);
}

// Whether the view from the craft to `at` is clear of what the scarab sends (it rolls, flies and
// lies in between): none of it nearer than `at` stands within `degrees` of the line of sight,
// counted from its own edge.
bool SightClear(TvV3d at, float degrees) {
    const TvV3d eye = pilot::Position();
    const TvV3d toAt = TvV3dSub(at, eye);
    const float far = std::sqrt(TvV3dDot(toAt, toAt));
    if (far < 0.1f) return true;
    const TvV3d dir = TvV3dScale(toAt, 1.0f / far);
    for (int32_t type : kSentTypes)
        for (MV2Object* o : pilot::OfType(type)) {
            const TvV3d rel = TvV3dSub(pilot::PositionOf(o), eye);
            const float along = TvV3dDot(rel, dir), d = std::sqrt(TvV3dDot(rel, rel));
            if (along <= 0.0f || along >= far || d < 0.01f) continue;
            const float off = std::acos(std::clamp(along / d, -1.0f, 1.0f)) * 180.0f / 3.14159265f;
            const float edge = std::atan(o->radius / d) * 180.0f / 3.14159265f;
            if (off < degrees + edge) return false;
        }
    return true;
}

// A person who folds the wheels as the row's words say, turns the craft to the scarab with A and
// D, slides (C) round whatever the scarab sends between them until it is seen clear, and fires
// (Space) while told to.
class FacesTheScarab : public Pilot {
public:
    void Fly(uint32_t, PilotFrame& next) override {
        aimed = false;
        MV2Object* scarab = ScarabOnceFolded(round_, next);
        if (!scarab) return;
        const TvV3d at = pilot::PositionOf(scarab);
        const bool faced = pilot::TurnTowards(next, at, 2.0f);
        const bool clear = SightClear(at, kClearDegrees);
        if (!clear) next.Hold(kPilotC);
        aimed = faced && clear;
        if (fire) next.Hold(kPilotSpace);
    }
    // Wider than the part of the picture the checks below read about the scarab.
    static constexpr float kClearDegrees = 15.0f;
    bool aimed = false, fire = false;

private:
    pilot::LevelRound round_;
};

struct Pixels {
    int orange = 0, dark = 0, bright = 0;
};

// The scarab's pixels in a drawn frame: within `radius` of where it projects, the ones a person
// calls orange and the bright ones (white to yellow: sparks and flashes).
Pixels AtTheScarab(const Screenshot& shot, float radius) {
    Pixels p;
    MV2Object* scarab = pilot::Find(kScarabId);
    float cx, cy;
    if (!scarab || !MV2HudProject(scarab->matrix->pos, &cx, &cy)) return p;
    for (int y = std::max(0, int(cy - radius)); y < std::min(shot.height, int(cy + radius)); ++y)
        for (int x = std::max(0, int(cx - radius)); x < std::min(shot.width, int(cx + radius));
             ++x) {
            const uint8_t* c = &shot.rgb[(size_t(y) * size_t(shot.width) + size_t(x)) * 3];
            const int r = c[0], g = c[1], b = c[2];
            if (r >= 150 && r >= g + 50 && g >= b + 20 && b < 110) ++p.orange;
            if (r < 40 && g < 40 && b < 40) ++p.dark;
            if (r >= 220 && g >= 200 && b >= 120) ++p.bright;
        }
    return p;
}

// At 1024 x 768: the row's first words read on screen (kept as
// screenshots/row34-first-words-1024x768.ppm), with the scarab they name marked as the HUD's
// objective from then on; turned to by keys, and slid round the balls, flies and chips the fight
// puts between them (as a person looks past them), it shows orange in the frame (kept as
// row34-scarab-1024x768.ppm), and shots at it while its laser is off show where they meet it
// (kept as row34-hit-1024x768.ppm). It was once drawn black, unmarked, and took hits unseen.
TEST(Row34Words, TheScarabIsMarkedOrangeAndShowsItsHitsAt1024x768) {
    const std::filesystem::path kept = RowShotFolder();
    KeepDisplayChoice keep;
    RealFrameGame g;
    ASSERT_TRUE(RowStartAtMode(g, 1024, 768));
    ASSERT_TRUE(RowChosenFromPlay(g, 34));
    FacesTheScarab person;
    ASSERT_TRUE(g.Fly(
        person, [&g] { return g.Logged("shown", kMV2RowNoteBase + 34); }, 3000))
        << "the row's words";
    ExpectRowMessageRead(g, kMV2RowNoteBase + 34, 1024, kept, "row34-first-words-1024x768");
    MV2Object* scarab = g.Find(kScarabId);
    ASSERT_NE(scarab, nullptr);
    EXPECT_EQ(RowObjective(), scarab) << "the scarab is not marked";
    ASSERT_TRUE(g.Fly(
        person, [&person] { return person.aimed; }, 1500))
        << "never turned to the scarab";
    DDrawGlSetDrawing(true);
    g.Frames(2);
    Screenshot shot;
    ASSERT_TRUE(CameraShot(&shot));
    ASSERT_TRUE(WritePpm((kept / "row34-scarab-1024x768.ppm").string(), shot));
    const Pixels calm = AtTheScarab(shot, 90.0f);
    std::printf("scarab orange %d dark %d bright %d\n", calm.orange, calm.dark, calm.bright);
    EXPECT_GT(calm.orange, 4000) << "the scarab is not orange";
    EXPECT_LT(calm.dark, 500) << "the scarab is drawn black";
    person.fire = true;
    int hitFrames = 0, mostBright = 0;
    // Three seconds of fire: the first shots are a while on their way.
    for (int frame = 0; frame < 90; ++frame) {
        g.Fly(
            person, [] { return true; }, 1);
        Screenshot during;
        if (!CameraShot(&during)) continue;
        const Pixels now = AtTheScarab(during, 90.0f);
        if (now.bright > calm.bright + 20) ++hitFrames;
        if (now.bright > mostBright) {
            mostBright = now.bright;
            WritePpm((kept / "row34-hit-1024x768.ppm").string(), during);
        }
    }
    DDrawGlSetDrawing(false);
    std::printf("hit frames %d, most bright %d\n", hitFrames, mostBright);
    EXPECT_GT(hitFrames, 5) << "the hits show nothing on the scarab";
}

} // namespace

namespace {

// A person who folds the wheels, faces the scarab and climbs (Q) well above it, so that the
// marker points down at it from the foot of the screen.
class AboveTheScarab : public Pilot {
public:
    void Fly(uint32_t, PilotFrame& next) override {
        above = false;
        MV2Object* scarab = ScarabOnceFolded(round_, next);
        if (!scarab) return;
        const TvV3d at = pilot::PositionOf(scarab), p = pilot::Position();
        const bool faced = pilot::TurnTowards(next, at, 4.0f);
        const float high = std::min(at.y + 14.0f, MV2GetWaterHeight(&p) - 3.0f);
        if (p.y < high) next.Hold(kPilotQ);
        above = faced && p.y >= high - 1.0f;
    }
    bool above = false;

private:
    pilot::LevelRound round_;
};

// At 1024 x 768 the message line's box (the sample's layout) spans x 112 to 912 from row 624
// down. With the craft high above the scarab the marker points down at it from the foot of the
// screen; when the row says a line, the line is read whole from its box down to the screen's foot
// with no digit there, and the marker's distance is read just above the box (it once stood over
// the middle of the line, its distance under it).
TEST(Row34Words, TheMarkerKeepsAboveTheMessageLineAt1024x768) {
    const std::filesystem::path kept = RowShotFolder();
    KeepDisplayChoice keep;
    RealFrameGame g;
    ASSERT_TRUE(RowStartAtMode(g, 1024, 768));
    ASSERT_TRUE(RowChosenFromPlay(g, 34));
    AboveTheScarab person;
    ASSERT_TRUE(g.Fly(
        person, [&person] { return person.above; }, 3000))
        << "never above the scarab";
    // The next line the row says, drawn until it shows whole.
    std::string wanted;
    DDrawGlSetDrawing(true);
    const bool whole = g.Fly(
        person,
        [&wanted] {
            const MV2HudMessage& m = gMV2HudMessages.slots[gMV2HudMessages.read];
            if (m.state != kMV2MessageShowing || !m.text.text) return false;
            wanted = RowSampleWords(m.text.id);
            return !wanted.empty() && m.text.revealCount > int32_t(wanted.size());
        },
        3000);
    g.Frames(1);
    Screenshot shot;
    const bool taken = whole && CameraShot(&shot);
    DDrawGlSetDrawing(false);
    ASSERT_TRUE(taken) << "the line never showed whole";
    ASSERT_TRUE(WritePpm((kept / "row34-marker-1024x768.ppm").string(), shot));
    float x = 0, y = 0;
    MV2Object* scarab = g.Find(kScarabId);
    ASSERT_NE(scarab, nullptr);
    EXPECT_FALSE(MV2HudProject(scarab->matrix->pos, &x, &y) && y < 560.0f)
        << "the scarab is not low on the screen";
    const std::string line =
        ocr::ReadPart(shot, 112, 624, 912, 768, kept / "row34-marker-line.ppm", ocr::HudTextInk);
    EXPECT_TRUE(ReadsWhole(line, wanted)) << "\"" << wanted << "\" not read whole in: " << line;
    EXPECT_EQ(line.find_first_of("0123456789"), std::string::npos)
        << "the marker's distance in the line: " << line;
    const std::string above =
        ocr::ReadPart(shot, 112, 540, 912, 624, kept / "row34-marker-above.ppm", ocr::HudTextInk);
    EXPECT_NE(above.find_first_of("0123456789"), std::string::npos)
        << "no marker above the line: " << above;
    // Its word beside the distance, whole: the game before this one in the process left the word
    // drawn from the texts it had freed.
    const std::string word =
        ocr::ReadPart(shot, 112, 540, 912, 624, kept / "row34-marker-word.ppm", WhiteInk);
    EXPECT_TRUE(ReadsWhole(word, "Scarab")) << "the marker's word not read whole: " << word;
}

} // namespace

namespace {

// The lines a person goes by in row 34: the craft's drive, its wheels (driving, folding as the
// tool in hand asks, folded), and the fight told as it goes (the ring, the stone balls, the
// flies, the laser, the prize, and how to aim: the mouse, the nose's keys).
constexpr uint32_t kFoldLines[] = {1075, 1076, 1077, 1078, 1079};
constexpr uint32_t kFightLines[] = {1441, 2300, 1442, 1443, 2301, 1444, 1445};

bool GoneBackToLevel2(const RealFrameGame& g) {
    return MV2GetCurrentMission() == 29 || g.Logged("level", 0x02FFFFFF);
}

int32_t ScarabState(const RealFrameGame& g) {
    MV2Object* scarab = g.Find(kScarabId);
    return scarab && scarab->privateData ? static_cast<const MV2ScarabData*>(scarab->privateData)->state : -1;
}

// The line showing whole now, when it is one of `lines` not yet read; else 0.
uint32_t NewLineWhole(const std::set<uint32_t>& read, const std::vector<uint32_t>& lines) {
    const MV2HudMessage& m = gMV2HudMessages.slots[gMV2HudMessages.read];
    if (m.state != kMV2MessageShowing || !m.text.text || read.count(m.text.id)) return 0;
    if (std::find(lines.begin(), lines.end(), m.text.id) == lines.end()) return 0;
    return m.text.revealCount > int32_t(RowSampleWords(m.text.id).size()) ? m.text.id : 0;
}

// Whether line `id` shows now with every character drawn.
bool LineShowsWhole(uint32_t id) {
    const MV2HudMessage& m = gMV2HudMessages.slots[gMV2HudMessages.read];
    return m.state == kMV2MessageShowing && m.text.text && m.text.id == id &&
           m.text.revealCount > int32_t(RowSampleWords(id).size());
}

// The fight's dangers and the lines that tell them: the game's ms each line first showed whole and
// each danger first came (its stone balls rolling, a fly's bolt, its laser on).
struct Danger {
    const char* name;
    uint32_t line;
    uint32_t toldMs = 0, cameMs = 0;
};

bool DangerCame(const RealFrameGame& g, uint32_t line) {
    switch (line) {
    case 1442: return !RowLiveOfTypes(g, {386}).empty();
    case 1443: return !g.OfType(2).empty(); // the flies' bolts
    default: {
        MV2Object* scarab = g.Find(kScarabId);
        return scarab && scarab->privateData && static_cast<const MV2ScarabData*>(scarab->privateData)->laserEnabled;
    }
    }
}

// Row 34 chosen from its chapter at 1024 x 768 and played by its pilot as a person plays it: no
// key before a line drawn whole names it (the craft sinks on its wheels and waits through the
// opening's words). Each line it goes by is read by OCR in the frame that shows it whole (kept as
// screenshots/row34-line-<id>.ppm). The scarab waits for the craft off its wheels, and the fight
// is told as it goes; the stone balls reach the craft or break at the ring's edge, the flies that
// hatch are marked (the HUD's objective as their line shows, the marker's word "Fly" beside its
// distance, "Scarab" once the laser's line shows) and shot, the scarab falls to shots
// at its back while its laser burns, and its prize leads back to level 2. (Its balls once rolled
// over a craft waiting on the seabed and on out of the level whole, nothing hatched and the
// scarab stood guard for good, with no word of the fight.) Each danger (the balls, the flies'
// bolts, the laser) comes no sooner than 3 s of the game's clock after its line showed whole: a
// person reads it before the danger is on (they once came as their lines did, or before).
TEST(Row34Words, WonFromItsChapterPlayedAsItsWordsSayAt1024x768) {
    const std::filesystem::path kept = RowShotFolder();
    ASSERT_TRUE(ocr::HaveTesseract()) << "tesseract is needed to read the shots";
    KeepDisplayChoice keep;
    RealFrameGame g;
    ASSERT_TRUE(RowStartAtMode(g, 1024, 768));
    ASSERT_EQ(RowChosenFromChapter(g, 34), "");
    g.ClearLog();
    std::vector<uint32_t> lines = {kMV2WheelsDriveMessage, kMV2WheelsFoldedMessage};
    lines.insert(lines.end(), std::begin(kFoldLines), std::end(kFoldLines));
    lines.insert(lines.end(), std::begin(kFightLines), std::end(kFightLines));
    std::set<uint32_t> read;
    std::unique_ptr<Pilot> person = MakeRowPilot(34);
    uint32_t frames = 0;
    constexpr uint32_t kMostFrames = 15000;
    Danger dangers[] = {{"the stone balls", 1442}, {"the flies' bolts", 1443}, {"the laser", 1444}};
    const auto watch = [&] {
        for (Danger& d : dangers) {
            if (!d.toldMs && LineShowsWhole(d.line)) d.toldMs = g.Clock();
            if (!d.cameMs && DangerCame(g, d.line)) d.cameMs = g.Clock();
        }
    };
    // What the marker names in the frame that shows the flies' line, and the laser's.
    const std::map<uint32_t, std::string> labels = {{1443, "Fly"}, {1444, "Scarab"}};
    while (frames < kMostFrames && !GoneBackToLevel2(g)) {
        uint32_t flown = 0;
        const bool line = g.Fly(
            *person,
            [&] {
                ++flown;
                watch();
                return GoneBackToLevel2(g) || NewLineWhole(read, lines) != 0;
            },
            kMostFrames - frames);
        frames += flown;
        if (!line || GoneBackToLevel2(g)) break;
        const uint32_t id = NewLineWhole(read, lines);
        read.insert(id);
        // The flies the line names are marked: the HUD's objective is one of them while one flies.
        if (id == 1443) {
            MV2Object* objective = nullptr;
            MV2HudGetObjective(&objective, nullptr);
            EXPECT_TRUE(RowLiveOfTypes(g, {375}).empty() || (objective && MV2TypeOf(objective) == 375))
                << "the flies are not marked";
        }
        // Two frames drawn: the first after drawing is turned on shows the last one drawn.
        DDrawGlSetDrawing(true);
        g.Fly(
            *person, [] { return true; }, 2);
        Screenshot shot;
        const bool taken = CameraShot(&shot);
        DDrawGlSetDrawing(false);
        frames += 2;
        ASSERT_TRUE(taken);
        const std::string name = "row34-line-" + std::to_string(id);
        ASSERT_TRUE(WritePpm((kept / (name + ".ppm")).string(), shot));
        const std::string wanted = RowSampleWords(id);
        std::string seen =
            ocr::ReadPart(shot, 0, shot.height * 2 / 3, shot.width, shot.height, kept / (name + "-line.ppm"));
        if (!ReadsWhole(seen, wanted))
            seen = ocr::ReadPart(shot, 0, shot.height * 2 / 3, shot.width, shot.height, kept / (name + "-ink.ppm"),
                                 ocr::HudTextInk);
        EXPECT_TRUE(ReadsWhole(seen, wanted)) << "\"" << wanted << "\" not read whole in: " << seen;
        const auto label = labels.find(id);
        MV2Object* objective = nullptr;
        MV2HudGetObjective(&objective, nullptr);
        if (label != labels.end() && objective) {
            // The marker's word, white beside its distance, above the message line.
            const std::string near = ocr::ReadPart(shot, 0, shot.height / 20, shot.width, shot.height * 85 / 100,
                                                   kept / (name + "-marker.ppm"), WhiteInk);
            EXPECT_TRUE(ReadsWhole(near, label->second))
                << "the marker does not say \"" << label->second << "\" as \"" << wanted << "\" shows: " << near;
        }
    }
    for (const Danger& d : dangers) {
        EXPECT_NE(d.toldMs, 0u) << d.name << ": its line never showed whole";
        EXPECT_NE(d.cameMs, 0u) << d.name << " never came";
        EXPECT_GE(int64_t(d.cameMs) - int64_t(d.toldMs), 3000)
            << d.name << " came " << (int64_t(d.cameMs) - int64_t(d.toldMs)) << " ms after its line showed whole";
    }
    std::string told;
    for (uint32_t id : read)
        told += " " + std::to_string(id);
    ASSERT_TRUE(GoneBackToLevel2(g)) << "the row not won in " << frames << " frames; lines read:" << told
                                     << "; stone balls made " << gMV2Mission34.hatchersMade << ", live balls "
                                     << RowLiveOfTypes(g, {386}).size() << ", live flies "
                                     << RowLiveOfTypes(g, {375}).size() << ", level "
                                     << (MV2GetCurrentLevelId() >> 24) << ", the scarab's state "
                                     << ScarabState(g) << ", its hit points " << MV2GetScarabHitPoints(g.Find(kScarabId));
    EXPECT_TRUE(std::any_of(std::begin(kFoldLines), std::end(kFoldLines),
                            [&read](uint32_t id) { return read.count(id) != 0; }))
        << "no folding words read";
    for (uint32_t id : kFightLines)
        EXPECT_EQ(read.count(id), 1u) << "\"" << RowSampleWords(id) << "\" never read";
    EXPECT_TRUE(MV2Level2ReturnFlag);
}

// Row 34's pilot, kept off the controls for `idle` frames once the scarab's prize has dropped,
// as a person who reads the prize's line before going for it; then it flies again.
class ThePrizeLeftAlone : public Pilot {
public:
    explicit ThePrizeLeftAlone(uint32_t idle) : idle_(idle) {}
    void Fly(uint32_t frame, PilotFrame& next) override {
        if (pilot::FirstOfType(kSampleArenaPrizeType) && idled_ < idle_) {
            ++idled_;
            return;
        }
        pilot_->Fly(frame, next);
    }
    uint32_t idled_ = 0;

private:
    uint32_t idle_;
    std::unique_ptr<Pilot> pilot_ = MakeRowPilot(34);
};

// The prize left alone falls to the seabed and lies there, where the craft takes it. (It once fell
// through the seabed and on for good, out of the craft's reach.)
TEST(Row34RealFrames, ThePrizeLeftAloneLiesOnTheSeabedAndIsTakenThere) {
    RealFrameGame g;
    ASSERT_TRUE(RowChosenAfterFrames(g, 0, 34));
    constexpr uint32_t kIdle = 600; // 20 s of the game's clock
    ThePrizeLeftAlone person(kIdle);
    std::vector<float> heights;
    TvV3d at{};
    const bool back = g.Fly(
        person,
        [&] {
            if (person.idled_ > 0 && person.idled_ < kIdle)
                if (MV2Object* prize = pilot::FirstOfType(kSampleArenaPrizeType)) {
                    at = pilot::PositionOf(prize);
                    heights.push_back(at.y);
                }
            return GoneBackToLevel2(g);
        },
        12000);
    ASSERT_GE(heights.size(), size_t(kIdle / 2)) << "the prize never dropped";
    // At rest for the last 3 s it was left (it sank on at a steady pace before).
    const auto rest = heights.end() - 90;
    const auto [low, high] = std::minmax_element(rest, heights.end());
    EXPECT_LT(*high - *low, 0.05f) << "the prize still moving: from " << *high << " to " << *low
                                   << ", last at " << at.x << " " << at.y << " " << at.z;
    EXPECT_TRUE(back) << "the prize on the seabed not taken";
    EXPECT_TRUE(MV2Level2ReturnFlag);
}

} // namespace

} // namespace row34_realframe_test

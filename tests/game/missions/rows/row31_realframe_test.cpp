// Row 31 in the game's own frames on the sample's level 7, flown by keys. The craft folds its
// wheels, rams the switch that lifts the door into the hall and flies into the grab trigger: the
// mummy comes and holds the craft on its plane. The craft shoots off both its arms and then its
// chest protector (fetching repairs on the plane when low); the grab's cut-scenes drag the heart
// away, stop the spinning wreck, put the machine parts back and end the struggle. The craft sucks
// up the seven parts, four at most at a time, and takes them to the deposit, which sets each down
// again; it takes the lever's grip with its magnet, which sets the parts up at the machine's posts
// and lets out flies at the lever's two posts, pulls the lever over, shoots the flies and rams the
// valve the lever shows; the water rises and the gate to level 9 appears: into it, which asks
// for level 9 (row 32 current once level 9 is in the
// sample). Flown after 0, 101 and 160 frames of title, so that the game's random numbers are
// drawn differently.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/creatures/mummy.h"
#include "game/frontend/hudmessages.h"
#include "game/missions/handover.h"
#include "game/missions/missionflow.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "game/objects/water.h"
#include "platform/ddraw/ddraw_gl.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tests/game/missions/frames/row_message_shot.h"
#include "tests/game/missions/frames/row_steps.h"
#include "tests/game/ocr_words.h"
#include "tests/support/camera_shot.h"
#include "tests/support/pilots/campaign_pilot.h"

namespace row31_realframe_test {

namespace {

constexpr uint32_t kDoor = 0x7000013, kMummy = 0x7030000, kDropPoint = 0x700003F;
constexpr uint32_t kNineArrival = 0x09700001, kGateToNine = 0x070E0001;
constexpr int32_t kFirstPart = 315, kLastPart = 321;
constexpr uint32_t kPartPosts[7] = {0x0700003C, 0x0700003B, 0x0700002A, 0x07000029,
                                    0x07000028, 0x07000027, 0x07000026};
constexpr uint32_t kFlyPosts[2] = {0x0700006B, 0x0700006D};
constexpr int32_t kFly = 77;
// The lever by the deposit and its lines: grip it with the magnet, then climb to pull it over.
constexpr uint32_t kLever = 0x0700003E, kGripLeverLine = 1450, kPullLeverLine = 1451;

// Each part (of the types in order) standing at its post of the reassembled machine.
bool Reassembled(const RealFrameGame& g) {
    for (int32_t i = 0; i < 7; ++i) {
        MV2Object* post = g.Find(kPartPosts[i]);
        const std::vector<MV2Object*> parts = g.OfType(kFirstPart + i);
        if (!post || parts.size() != 1) return false;
        const TvV3d d = TvV3dSub(parts[0]->matrix->pos, post->matrix->pos);
        if (TvV3dDot(d, d) > 0.01f) return false;
    }
    return true;
}

// The flies new this frame that start at one of the lever's posts.
int32_t FliesAtPosts(const RealFrameGame& g, std::vector<MV2Object*>& seen) {
    int32_t fresh = 0;
    for (MV2Object* fly : g.OfType(kFly)) {
        if (std::find(seen.begin(), seen.end(), fly) != seen.end()) continue;
        seen.push_back(fly);
        for (uint32_t id : kFlyPosts)
            if (MV2Object* post = g.Find(id)) {
                const TvV3d d = TvV3dSub(fly->matrix->pos, post->matrix->pos);
                fresh += TvV3dDot(d, d) < 0.25f;
            }
    }
    return fresh;
}

// The parts standing at the deposit's drop point.
int32_t PartsSetDown(const RealFrameGame& g) {
    MV2Object* drop = g.Find(kDropPoint);
    int32_t set = 0;
    for (int32_t type = kFirstPart; type <= kLastPart && drop; ++type)
        for (MV2Object* o : g.OfType(type)) {
            const TvV3d d = TvV3dSub(o->matrix->pos, drop->matrix->pos);
            set += TvV3dDot(d, d) < 4.0f;
        }
    return set;
}

TEST(Row31RealFrames, MummyBeatenPartsDeliveredAndOnToLevelNine) {
    for (int32_t before : {0, 101, 160}) {
        SCOPED_TRACE(before);
        RealFrameGame g;
        ASSERT_TRUE(RowChosenAfterFrames(g, before, 31));
        ASSERT_EQ(MV2GetCurrentLevelId() >> 24, 7u);
        MV2Object* door = g.Find(kDoor);
        ASSERT_NE(door, nullptr);
        const float doorHome = door->matrix->pos.y;
        const float waterBefore = gMV2Water.height;
        bool doorUp = false, mummyCame = false, reassembled = false, gateMarked = false;
        int32_t setDown = 0, flies = 0;
        size_t liveFlies = 0;
        std::vector<MV2Object*> seen;
        std::unique_ptr<Pilot> pilot = MakeRowPilot(31);
        ASSERT_NE(pilot, nullptr);
        RowStepWatch steps(g, 31);
        const bool on = g.Fly(
            *pilot,
            [&] {
                steps();
                if (MV2GetCurrentLevelId() >> 24 == 7) {
                    if ((door = g.Find(kDoor)) && door->matrix)
                        doorUp = doorUp || door->matrix->pos.y > doorHome + 4.0f;
                    mummyCame = mummyCame || g.Find(kMummy);
                    setDown = std::max(setDown, PartsSetDown(g));
                    reassembled = reassembled || Reassembled(g);
                    flies += FliesAtPosts(g, seen);
                    liveFlies = g.OfType(kFly).size();
                    MV2Object* gate = g.Find(kGateToNine);
                    gateMarked = gateMarked || (gate && RowObjective() == gate);
                }
                return g.Logged("level", kNineArrival) || MV2GetCurrentMission() == 32;
            },
            30000);
        ASSERT_TRUE(on) << "the way on to level 9 taken";
        EXPECT_EQ(steps.Faults(), "") << "each step told when it came, and never again once done";
        EXPECT_EQ(steps.Done(), RowSteps(31).size());
        EXPECT_TRUE(doorUp) << "the switch lifted the door into the hall";
        EXPECT_TRUE(mummyCame);
        EXPECT_TRUE(MV2GetMummyState().dead) << "the mummy beaten";
        for (uint32_t scene : {0x707FFFFu, 0x708FFFFu, 0x70FFFFFu, 0x712FFFFu})
            EXPECT_TRUE(g.Logged("cutscene", scene)) << "cut-scene " << std::hex << scene;
        EXPECT_EQ(setDown, 7) << "every part delivered at the deposit";
        EXPECT_TRUE(reassembled) << "the lever's grip set the parts up at the machine's posts";
        EXPECT_GE(flies, 2) << "flies let out at the lever's posts";
        EXPECT_EQ(flies % 2, 0) << "two at a time";
        EXPECT_LE(flies, 10);
        EXPECT_EQ(liveFlies, 0u) << "the flies shot before the craft left level 7";
        EXPECT_TRUE(gateMarked) << "the gate to level 9 marked once it is on";
        if (MV2GetCurrentLevelId() >> 24 == 7) {
            EXPECT_GT(gMV2Water.height, waterBefore) << "the water rose";
        }
        EXPECT_TRUE(g.Boxes().empty()) << "no error shown";
    }
}

// Row 31 started from play at 1024 x 768 (the mode chosen in the configuration dialog): the row's
// own first words, what it asks, read on screen by tesseract (kept as
// screenshots/row31-message-1024x768.ppm); then, flown by the row's pilot into the grab, the
// fight with the mummy as a person sees it once the craft shoots at it (kept as
// screenshots/row31-fight-1024x768.ppm); and flown on, the lever's lines.
TEST(Row31Words, TheRowsWordsReadOnScreenAt1024x768) {
    const std::filesystem::path kept = RowShotFolder();
    KeepDisplayChoice keep;
    RealFrameGame g;
    ASSERT_TRUE(RowStartAtMode(g, 1024, 768));
    ASSERT_TRUE(RowChosenFromPlay(g, 31));
    ExpectRowMessageRead(g, kMV2RowNoteBase + 31, 1024, kept, "row31-message-1024x768");
    std::unique_ptr<Pilot> pilot = MakeRowPilot(31);
    ASSERT_TRUE(g.Fly(
        *pilot, [] { return MV2GetMummyState().leftArmHits > 0; }, 3000))
        << "the first hit";
    ExpectRowShotKept(g, 1024, kept, "row31-fight-1024x768");
    // Every part in at the deposit: the lever is marked and its words say the magnet grips it
    // (kept as row31-lever-1024x768.ppm); the grip taken, they say how it comes over
    // (row31-pull-1024x768.ppm). Nothing once named either.
    ASSERT_TRUE(g.Fly(
        *pilot, [&g] { return g.Logged("shown", kGripLeverLine); }, 30000))
        << "no word of the lever once the parts were in";
    EXPECT_EQ(RowObjective(), g.Find(kLever)) << "the lever is not marked";
    ExpectRowMessageRead(g, kGripLeverLine, 1024, kept, "row31-lever-1024x768");
    ASSERT_TRUE(g.Fly(
        *pilot, [&g] { return g.Logged("shown", kPullLeverLine); }, 6000))
        << "no word of pulling the lever once gripped";
    ExpectRowMessageRead(g, kPullLeverLine, 1024, kept, "row31-pull-1024x768");
}

// The line showing on the HUD now: `id`, drawn (the message line on screen).
bool HudShows(uint32_t id) {
    const MV2HudMessage& m = gMV2HudMessages.slots[gMV2HudMessages.read];
    return (m.state == kMV2MessageShowing || m.state == kMV2MessageFinished) && m.text.id == id && m.text.text &&
           MV2HudMessageLineOnScreen();
}

// A pilot at rest: no key held.
class Still : public Pilot {
public:
    void Fly(uint32_t, PilotFrame&) override {}
};

// Row 31 from play at 1024 x 768: the craft flown to just short of the grab waits there (no key
// down) until the hall's line is said again after the quiet spell (read on screen), then flies
// on into the grab while it shows. The grab takes the craft: from then on, through the grab's
// cut-scene and into the fight, the hall's line is never drawn; the first frame of the fight
// does not read it, and the mummy's line is read in its place.
TEST(Row31Words, TheHallsLineIsGoneOnceTheGrabTakesTheCraft) {
    constexpr uint32_t kHall = 2100, kArms = 2101, kGrabTrigger = 0x7000064;
    const std::filesystem::path kept = RowShotFolder();
    KeepDisplayChoice keep;
    RealFrameGame g;
    ASSERT_TRUE(RowStartAtMode(g, 1024, 768));
    ASSERT_TRUE(RowChosenFromPlay(g, 31));
    std::unique_ptr<Pilot> pilot = MakeRowPilot(31);
    // Within 3 units of the trigger's reach.
    const auto near = [&g] {
        MV2Object* trigger = g.Find(kGrabTrigger);
        if (!trigger || !trigger->matrix || !g.Player()) return false;
        const TvV3d d = TvV3dSub(trigger->matrix->pos, g.Player()->matrix->pos);
        const float reach = trigger->radius + 3.0f;
        return TvV3dDot(d, d) < reach * reach;
    };
    ASSERT_TRUE(g.Fly(*pilot, near, 6000)) << "never came near the grab";
    Still still;
    ASSERT_TRUE(g.Fly(still, [] { return HudShows(kHall); }, 2500)) << "the hall's line not said again";
    ASSERT_EQ(g.Find(kMummy), nullptr) << "the grab took the craft as it waited";
    ExpectRowMessageRead(g, kHall, 1024, kept, "row31-hall-before-grab-1024x768");
    ASSERT_TRUE(HudShows(kHall));
    ASSERT_TRUE(g.Fly(*pilot, [&g] { return g.Find(kMummy) != nullptr; }, 300)) << "the grab";
    ASSERT_TRUE(HudShows(kHall) || !MV2HudMessageLineOnScreen()) << "the hall's line ran out before the grab";
    bool drawn = false;
    ASSERT_TRUE(g.RunUntil(
        [&drawn] {
            drawn = drawn || HudShows(kHall);
            return RowInMode(0) && MV2HudMessageLineOnScreen();
        },
        60000))
        << "the fight never came";
    EXPECT_FALSE(drawn) << "the hall's line drawn after the grab";
    Screenshot shot;
    ExpectRowShotKept(g, 1024, kept, "row31-fight-begins-1024x768", &shot);
    const std::string line =
        ocr::ReadPart(shot, 0, shot.height * 2 / 3, shot.width, shot.height, kept / "row31-fight-begins-line.ppm");
    EXPECT_FALSE(ReadsWhole(line, RowSampleWords(kHall))) << "the hall's line read in the fight: " << line;
    ExpectRowMessageRead(g, kArms, 1024, kept, "row31-arms-1024x768");
}

// Row 31 from play at 1024 x 768, flown by its pilot into the grab: as the mummy's fight begins,
// its lines are read on screen, one after the other: the arms to shoot, the hold (half turned
// across a plane), how the held craft moves (W and S along the plane), how it turns (A and D)
// and the repairs. Then the keys they name do that: held still in the hold, S and W each move it
// along the plane, where it stays held; A or D turns it to face the mummy.
TEST(Row31Words, TheMummysFightTellsTheKeysThatTurnAndMoveTheHeldCraft) {
    constexpr uint32_t kArms = 2101, kHold = 2114, kMoves = 2118, kTurns = 2119, kRepairs = 2124;
    const std::filesystem::path kept = RowShotFolder();
    KeepDisplayChoice keep;
    RealFrameGame g;
    ASSERT_TRUE(RowStartAtMode(g, 1024, 768));
    ASSERT_TRUE(RowChosenFromPlay(g, 31));
    std::unique_ptr<Pilot> pilot = MakeRowPilot(31);
    ASSERT_TRUE(g.Fly(*pilot, [&g] { return g.Logged("shown", kArms); }, 6000)) << "the fight never began";
    for (uint32_t line : {kArms, kHold, kMoves, kTurns, kRepairs})
        ExpectRowMessageRead(g, line, 1024, kept, "row31-fight-" + std::to_string(line) + "-1024x768");
    ASSERT_FALSE(MV2GetMummyState().dead);
    MV2Object* craft = g.Player();
    ASSERT_NE(craft, nullptr);
    const float plane = craft->matrix->pos.x;
    // A key held `frames` passes, then a second of rest: how far the craft went along the plane
    // and how far it turned (degrees).
    struct Held {
        float moved, turned;
    };
    const auto hold = [&](PilotKey key, int32_t frames) {
        const TvV3d from = craft->matrix->pos, facing = pilot::Facing();
        g.KeyDown(key.scan, key.virtualKey);
        g.Frames(frames);
        g.KeyUp(key.scan, key.virtualKey);
        g.Frames(30);
        const TvV3d d = TvV3dSub(craft->matrix->pos, from);
        return Held{std::sqrt(d.y * d.y + d.z * d.z), pilot::TurnBetween(facing, pilot::Facing())};
    };
    for (const PilotKey& key : {kPilotS, kPilotW}) {
        const Held h = hold(key, 45);
        EXPECT_GT(h.moved, 1.0f) << "key " << char(key.virtualKey) << " moved the held craft " << h.moved;
    }
    EXPECT_NEAR(craft->matrix->pos.x, plane, 0.01f) << "held on its plane";
    const Held a = hold(kPilotA, 30), d = hold(kPilotD, 30);
    EXPECT_GT(std::max(std::fabs(a.turned), std::fabs(d.turned)), 10.0f)
        << "A turned the held craft " << a.turned << " degrees, D " << d.turned;
}

// A person at the keys who reads every line the row draws (shot when it shows whole, read by
// tesseract in the lower third) and acts on a step only once its line has been read: the row's
// pilot flies for it, held back (no key down) while the step at hand is one of `gated` whose line
// has not been read yet. The keys that work a tool or the gun are pressed only once a line read
// has named them.
class Reader : public Pilot {
public:
    Reader(const RealFrameGame& g, std::filesystem::path kept, std::vector<uint32_t> gated)
        : kept_(std::move(kept)), gated_(std::move(gated)), steps_(g, 31) {}
    ~Reader() override { DDrawGlSetDrawing(false); }

    void Fly(uint32_t frame, PilotFrame& next) override {
        Read();
        steps_();
        const std::vector<RowStep>& steps = RowSteps(31);
        if (steps_.Done() < steps.size()) {
            const uint32_t line = steps[steps_.Done()].line;
            if (std::find(gated_.begin(), gated_.end(), line) != gated_.end() && !Read(line)) return;
        }
        // The pilot would press a key no line has named yet: it waits for the line instead.
        PilotFrame planned;
        pilot_->Fly(frame, planned);
        for (const PilotKey& key : planned.held)
            for (const auto& [named, word] : kNamedKeys)
                if (key == named && !named_.count(word)) return;
        next = planned;
    }

    bool Read(uint32_t id) const { return std::find(read_.begin(), read_.end(), id) != read_.end(); }
    const std::vector<uint32_t>& ReadLines() const { return read_; }
    const std::string& Unread() const { return unread_; }

private:
    // The line showing, once it shows whole: the frame after is drawn, shot and read.
    void Read() {
        const MV2HudMessage& m = gMV2HudMessages.slots[gMV2HudMessages.read];
        const std::string wanted = RowSampleWords(m.text.id);
        const bool whole = m.state == kMV2MessageShowing && m.text.text && !wanted.empty() &&
                           m.text.revealCount > int32_t(wanted.size());
        if (!whole || (m.start == shownAt_ && m.text.id == shownId_)) {
            drawing_ = false;
            DDrawGlSetDrawing(false);
            return;
        }
        if (!drawing_) {
            drawing_ = true;
            DDrawGlSetDrawing(true);
            return;
        }
        drawing_ = false;
        shownAt_ = m.start, shownId_ = m.text.id;
        Screenshot shot;
        const bool taken = CameraShot(&shot);
        DDrawGlSetDrawing(false);
        const std::string name = "row31-step-" + std::to_string(read_.size() + 1);
        std::string text = taken ? ocr::ReadPart(shot, 0, shot.height * 2 / 3, shot.width, shot.height,
                                                 kept_ / (name + "-line.ppm"))
                                 : std::string();
        if (taken && !ReadsWhole(text, wanted))
            text = ocr::ReadPart(shot, 0, shot.height * 2 / 3, shot.width, shot.height,
                                 kept_ / (name + "-ink.ppm"), ocr::HudTextInk);
        if (!taken || !ReadsWhole(text, wanted)) {
            unread_ += "\"" + wanted + "\" read as: " + text + "\n";
            return;
        }
        read_.push_back(m.text.id);
        // The keys the line names, as its words are (one word each).
        for (const std::string& word : ocr::Words(wanted))
            for (const auto& [key, name] : kNamedKeys)
                if (word == ocr::Words(name).front()) named_.insert(name);
    }

    static constexpr std::pair<PilotKey, const char*> kNamedKeys[] = {
        {kPilotR, "R"}, {kPilotE, "E"}, {kPilotQ, "Q"}, {kPilotSpace, "Space"}};
    std::filesystem::path kept_;
    std::vector<uint32_t> gated_;
    RowStepWatch steps_;
    std::unique_ptr<Pilot> pilot_ = MakeRowPilot(31);
    std::vector<uint32_t> read_;
    std::set<std::string> named_;
    std::string unread_;
    bool drawing_ = false;
    uint32_t shownAt_ = 0, shownId_ = 0;
};

// Row 31 from play at 1024 x 768, by its words: the switch, the hall, the mummy's arms and chest,
// the suck-up, the deposit and each part in, the lever's grip and the climb that pulls it, each
// read on screen as it comes, and each step begun only once its line was read; the keys of the
// suck-up, the magnet, the gun and the climb pressed only once a line read named them.
TEST(Row31Words, EachStepReadOnScreenFromTheSwitchThroughTheDepositToTheLever) {
    const std::filesystem::path kept = RowShotFolder();
    KeepDisplayChoice keep;
    RealFrameGame g;
    ASSERT_TRUE(RowStartAtMode(g, 1024, 768));
    ASSERT_TRUE(RowChosenFromPlay(g, 31));
    constexpr uint32_t kSwitch = kMV2RowNoteBase + 31, kHall = 2100, kArms = 2101, kChest = 2102,
                       kDropped = 2104, kSuckUp = 2103, kDeposit = 2105, kFirstIn = 2107, kAllIn = 2113;
    Reader reader(g, kept, {kSwitch, kHall, kSuckUp, kDeposit, kGripLeverLine, kPullLeverLine});
    const bool pulled = g.Fly(
        reader, [&reader] { return reader.Read(kPullLeverLine) && MV2GetCurrentMission() == 31; }, 40000);
    EXPECT_EQ(reader.Unread(), "") << "lines drawn whole and not read";
    ASSERT_TRUE(pulled) << "the climb's line never read; read: "
                        << ::testing::PrintToString(reader.ReadLines());
    // Every line from the switch to the climb read, in the order the steps came; of the parts'
    // counts (each count takes the one before off the HUD), those read in their order, the last
    // that all are in.
    std::vector<uint32_t> wanted = {kSwitch, kHall, kArms, kChest, kDropped, kSuckUp, kDeposit};
    for (uint32_t in = kFirstIn; in < kAllIn; ++in)
        if (reader.Read(in)) wanted.push_back(in);
    wanted.push_back(kAllIn);
    wanted.push_back(kGripLeverLine);
    wanted.push_back(kPullLeverLine);
    std::vector<uint32_t> order;
    for (uint32_t id : reader.ReadLines())
        if (std::find(wanted.begin(), wanted.end(), id) != wanted.end() &&
            std::find(order.begin(), order.end(), id) == order.end())
            order.push_back(id);
    EXPECT_EQ(order, wanted) << "read: " << ::testing::PrintToString(reader.ReadLines());
}

} // namespace

} // namespace row31_realframe_test

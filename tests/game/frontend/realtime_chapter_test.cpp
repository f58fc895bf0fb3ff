// A new player in real time starts a row of the campaign from the chapter screens: the real
// program on a fresh sample folder and fresh settings at 1024 x 768, the title's Return (at once,
// or after 101 frames of title), Play, the chapters, the chapter and the row, each by Down until
// the person sees it lit, then Return. Within 15 s of that Return (or of the end of the row's
// opening cut-scene, which the person watches through) the row's first words show on screen, read
// by tesseract in the lower third, where the message line and the console's Launch
// run. A row that waits at the console with its briefing is briefed and launched by the
// console's named choices. Then, in play, the picture shows the level (not a void of fog), and W
// held for 3 s, as the screen names it, moves the craft at least 3 units (the program's state log
// notes the craft's place once a second). Where a row hands over the craft on its wheels, the
// person instead waits for the line that says W drives it, holds W as soon as it is read, and the
// craft moves at least 3 units in 3 s of the game's clock; then reads the folding words,
// presses the keys they name, and the log shows the wheels folded. Shots are kept under the
// test's working folder in realtime/.
#include <gtest/gtest.h>

#include "game/missions/handover.h"
#include "tests/game/ocr_words.h"
#include "tests/game/realtime_person.h"
#include "tests/game/realtime_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace realtime_chapter_test {

namespace {
using namespace realtime;

// The menus as the front end numbers them: the main menu, the new-game menu, the chapters (whose
// items 2 to 6 open the chapter menus 11 to 15).
constexpr int kMainMenu = 0, kNewGameMenu = 17, kChaptersMenu = 10;
constexpr int kPlayItem = 2, kChaptersItem = 3;
constexpr int kFirstSeconds = 15;
// The game mode of a row's opening, and the longest a sample row's opening runs.
constexpr int kOpeningMode = 13, kLongestOpeningSeconds = 60;
// The console's Briefing, which a row waiting there with its briefing offers alone, and its
// Launch, which it offers once there is none to play.
constexpr uint32_t kBriefing = 786, kLaunch = 788;
// The game mode of row 28's shaft run.
constexpr int kShaftRunMode = 15;
// A picture of the level: more than this share of it differs from the fog colour. A craft left
// far from everything sees the fog alone and the HUD over it, which with the message box is under
// a twentieth of the picture; a craft looking level over the seabed sees it in the lower quarter
// (row 35 from its chapter: 0.27), the water above it the fog's colour.
constexpr double kSceneShare = 0.15;
// W held this long moves the craft at least this far.
constexpr int kHoldSeconds = 3;
constexpr float kLeastMove = 3.0f;

// The last screen the program noted.
State Latest(const RealTimeRun& run) {
    const std::vector<State> states = ReadStates(run.states);
    return states.empty() ? State{} : states.back();
}

// Menu `menu` up, and its item `item` lit as a person looks before each press; then Return.
// False when the menu never came or the item was never lit.
bool Choose(RealTimeRun& run, int menu, int item) {
    return run.person->Choose(menu, item);
}

// The share of a shot that differs from its fog colour, taken as the colour most of it shows
// (a void is the fog's colour but for the HUD).
double SceneShare(const Screenshot& shot) {
    std::map<uint32_t, size_t> counts;
    for (size_t i = 0; i + 2 < shot.rgb.size(); i += 3)
        ++counts[uint32_t(shot.rgb[i]) << 16 | uint32_t(shot.rgb[i + 1]) << 8 | shot.rgb[i + 2]];
    size_t most = 0;
    for (const auto& [colour, n] : counts) most = std::max(most, n);
    const size_t all = shot.rgb.size() / 3;
    return all ? double(all - most) / double(all) : 0.0;
}

// Two looks at the lower third show the same line while fewer of its ink pixels differ: a line
// of text is over a thousand of them, but less than a hundredth of the part looked at, where the
// HUD's gauges and numbers also stand.
constexpr long kSameLineInk = 100;

// The person's eyes on the message line while a row plays on wheels, from its start through the
// wheels' words: a thread looks at the lower third at the game's pace (a look each kLookEveryMs
// of the game's clock, however slowly that runs; its middle, where the line stands clear of the
// gauges, the tool and the speaker's face) and hands each look on to a reader beside the looking
// (LookReader: tesseract in the HUD's ink on the rows where it stands, only for a look whose line
// changed), but a look whose line the next look shows still growing (the HUD reveals a line a
// letter at a time). Every text
// of `ids` read whole is noted with the game's clock of the look it was read in: the reading may
// lag the screen by a look and a read on a loaded machine, but no line is missed for it, and a
// line read was on screen when it was looked at.
class LineWatch {
public:
    static constexpr uint32_t kLookEveryMs = 250;

    LineWatch(const RealTimeRun& run, std::vector<uint32_t> ids, std::string tag)
        : run_(run), ids_(std::move(ids)), tag_(std::move(tag)),
          reader_([this](const Screenshot& line) { return Read(line); },
                  [](const Screenshot& a, const Screenshot& b) {
                      return SameInk(a, b, ocr::HudTextInk, kSameLineInk);
                  }),
          from_(GameClock(run.states).Now()), looking_([this] { Look(); }) {}
    ~LineWatch() {
        stop_ = true;
        looking_.join();
        reader_.Finish();
    }

    // The game's clock (ms) when the looking began.
    uint32_t From() const { return from_; }

    // Waits until one of `ids` is read whole in a look taken within `seconds` of the game's clock
    // from `from`: its index in `ids`, the look's time in `*at`. -1 once every look of that time
    // has been read without it (or the game's clock has stopped). What was read last in `*last`.
    int Wait(const std::vector<uint32_t>& ids, uint32_t from, double seconds, uint32_t* at = nullptr,
             std::string* last = nullptr) {
        const uint32_t until = from + uint32_t(seconds * 1000.0);
        GameClock game(run_.states);
        for (;;) {
            // Known before the reads are searched: every look of the time handed on and read.
            const uint32_t looked = looked_, handed = handed_;
            const bool over = looked >= until && reader_.Through() >= std::min(until, handed);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (last) *last = text_;
                for (const auto& [id, when] : reads_) {
                    const auto i = std::find(ids.begin(), ids.end(), id);
                    if (when < from || when >= until || i == ids.end()) continue;
                    if (at) *at = when;
                    return int(i - ids.begin());
                }
            }
            if (over || game.Still() >= Person::kStoppedS || run_.person->Ended()) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

private:
    // Fewer pixels of ink than a letter has (a full stop has fewer).
    static constexpr long kLetterInk = 10;
    // More ink than the pale front of a line being revealed loses between two looks (some 160
    // pixels): a line gone, or another in its place.
    static constexpr long kGoneInk = 2 * kSameLineInk;
    // A row whose ink spans fewer pixels holds specks, not a line's letters; the white kept about
    // a line's ink for tesseract.
    static constexpr int kSpeckWidth = 10, kMargin = 8;

    void Look() {
        GameClock game(run_.states);
        Screenshot before;
        uint32_t beforeAt = 0, next = 0;
        while (!stop_) {
            const uint32_t at = game.Now();
            Screenshot shot;
            if (at >= next && GrabScreen(run_.display, "root", &shot)) {
                // The next look a while of the game's clock after this one was had.
                next = game.Now() + kLookEveryMs;
                const int w = shot.width, h = shot.height;
                Screenshot line = Crop(shot, w / 8, h * 2 / 3, w * 7 / 8, h);
                if (!before.rgb.empty()) {
                    if (Stands(before, line)) {
                        reader_.Add(std::move(before), beforeAt);
                        handed_ = beforeAt;
                    }
                    looked_ = beforeAt;
                }
                before = std::move(line), beforeAt = at;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Whether the line of `look` stands, as `later` shows it: the same (a letter more at the
    // most, a speck less), or gone (most of its ink). A line the HUD still reveals gains a letter or
    // more between two looks (its newest letters drawn pale come into the HUD's colour).
    static bool Stands(const Screenshot& look, const Screenshot& later) {
        if (look.width != later.width || look.height != later.height) return true;
        long lost = 0, gained = 0, ink = 0;
        for (size_t i = 0; i + 2 < look.rgb.size(); i += 3) {
            const bool was = ocr::HudTextInk(&look.rgb[i]), is = ocr::HudTextInk(&later.rgb[i]);
            ink += was;
            lost += was && !is;
            gained += is && !was;
        }
        return (lost <= kSameLineInk && gained <= kLetterInk) || (lost > kGoneInk && lost * 2 > ink);
    }

    // Reads the words of a look where its ink stands (a line's few rows, not the seabed about them,
    // which tesseract takes its time over): a look with no more ink than a speck says nothing.
    bool Read(const Screenshot& line) {
        int x0 = line.width, y0 = line.height, x1 = 0, y1 = 0;
        for (int y = 0; y < line.height; ++y) {
            int first = line.width, last = -1;
            for (int x = 0; x < line.width; ++x)
                if (ocr::HudTextInk(line.At(x, y))) first = std::min(first, x), last = x;
            if (last - first < kSpeckWidth) continue;
            x0 = std::min(x0, first), x1 = std::max(x1, last + 1);
            y0 = std::min(y0, y), y1 = std::max(y1, y + 1);
        }
        const std::string text =
            x1 > x0 ? ocr::ReadPart(line, x0 - kMargin, y0 - kMargin, x1 + kMargin, y1 + kMargin,
                                    run_.kept / ("1024-" + tag_ + "line-read.ppm"), ocr::HudTextInk)
                    : std::string();
        // The line is the one text of those it reads whole that is nearest to it letter by
        // letter: "E folds the wheels." reads whole as "R, then E, folds the wheels." too, a
        // letter misread in each of their words.
        const std::string seen = Joined(text);
        size_t nearest = std::string::npos;
        uint32_t id = 0;
        for (uint32_t each : ids_) {
            const std::string wanted = SampleWords(each);
            if (!ocr::ReadsWhole(text, wanted)) continue;
            const size_t distance = ocr::EditDistance(seen, Joined(wanted));
            if (distance < nearest) nearest = distance, id = each;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        text_ = text;
        if (nearest == std::string::npos) return false;
        // The look each text was first read in is kept beside the shots.
        if (std::none_of(reads_.begin(), reads_.end(), [id](const auto& r) { return r.first == id; }))
            WritePpm((run_.kept / ("1024-" + tag_ + "line-" + std::to_string(id) + ".ppm")).string(), line);
        reads_.emplace_back(id, reader_.Stamp());
        return false;
    }

    // A text's words (lower case, of letters and digits) with a space between each two.
    static std::string Joined(const std::string& text) {
        std::string out;
        for (const std::string& word : ocr::Words(text)) out += (out.empty() ? "" : " ") + word;
        return out;
    }

    const RealTimeRun& run_;
    const std::vector<uint32_t> ids_;
    const std::string tag_;
    std::mutex mutex_;
    std::vector<std::pair<uint32_t, uint32_t>> reads_; // (text, game's clock of its look)
    std::string text_;
    LookReader reader_;
    const uint32_t from_;
    std::atomic<uint32_t> looked_{0}, handed_{0};
    std::atomic<bool> stop_{false};
    std::thread looking_;
};

// How a row's start is met (in play; at the console with its briefing waiting, where the console
// offers the Briefing alone until the person has played it; at the console with none, left by
// Launch), and what its craft does under W.
enum class Start { kPlay, kConsole, kConsoleLaunch };
enum class Craft { kMoves, kHeld };

struct RowCase {
    int chapter, item, row;
    Start start;
    std::vector<uint32_t> words; // any of them read whole says the row's first words
    Craft craft;
    const char* why = ""; // for a held craft: what holds it
    int playMode = 0;     // the game mode the row plays in once its start is behind it
    bool wheels = false;  // the craft comes on its wheels, and the row's words say how they work
};

// Every row whose first chapter screen starts it on the wheeled craft or the deep levels (26 to
// 34), the escort home, the raid and the chase after it (35 to 37), one row of each other
// chapter (the first of chapters 1 and 2, the last chapter's row), and row 27, the first the
// console launches. The notes (2000 + row) are the sample's words for rows whose start says
// nothing of its own; row 32 opens on the first step it names, its code lock. Row 28's run holds
// its craft on the rig (it turns and fires), and row 39 is the closing.
const RowCase kRows[] = {
    {1, 2, 1, Start::kConsole, {kBriefing}, Craft::kMoves},
    {2, 2, 17, Start::kConsole, {kBriefing}, Craft::kMoves},
    {3, 8, 26, Start::kPlay, {kMV2RowNoteBase + 26}, Craft::kMoves},
    {3, 2, 27, Start::kConsoleLaunch, {kLaunch}, Craft::kMoves},
    {3, 3, 28, Start::kConsole, {kBriefing}, Craft::kHeld, "the shaft's rig, from which the craft turns and fires",
     kShaftRunMode},
    {3, 4, 29, Start::kPlay, {1356, 1357, 1358}, Craft::kMoves, "", 0, true},
    {3, 5, 30, Start::kPlay, {1365}, Craft::kMoves},
    {4, 6, 31, Start::kPlay, {kMV2RowNoteBase + 31}, Craft::kMoves, "", 0, true},
    {4, 7, 32, Start::kPlay, {2155}, Craft::kMoves, "", 0, true},
    {4, 8, 33, Start::kPlay, {kMV2RowNoteBase + 33}, Craft::kMoves, "", 0, true},
    {4, 9, 34, Start::kPlay, {kMV2RowNoteBase + 34}, Craft::kMoves, "", 0, true},
    {4, 2, 35, Start::kPlay, {1294, 1295, 1296}, Craft::kMoves},
    {4, 3, 36, Start::kConsole, {kBriefing}, Craft::kMoves},
    {4, 4, 37, Start::kConsole, {kBriefing}, Craft::kMoves},
    {5, 6, 39, Start::kPlay, {643, 647, 649}, Craft::kHeld, "the closing's cut-scene and the credits", -1},
};

struct Param {
    RowCase row;
    int titleFrames;
};

// Each row once, after 0 or 101 frames of title in turn down the table (the harness's chapter
// rows take every row after both): a run of the real program costs a minute or more of two cores.
std::vector<Param> Params() {
    std::vector<Param> out;
    for (size_t i = 0; i < std::size(kRows); ++i) out.push_back({kRows[i], i % 2 ? 101 : 0});
    return out;
}

// Named as the other real-time suites, whose cases each run in a process of their own.
class RealTime : public ::testing::TestWithParam<Param> {};

// Row `c.row` from the chapter screens after `titleFrames` frames of title.
TEST_P(RealTime, RowFromItsChapterSaysItsTaskShowsTheLevelAndAnswersW) {
    const RowCase& c = GetParam().row;
    const int titleFrames = GetParam().titleFrames;
    RealTimeRun run(1024, 768);
    std::string why;
    if (!run.Start(&why)) FAIL() << why;
    // The display's 60 frames a second: the title's frames before the person's Return, on the
    // program's clock (and no less of the real clock).
    ASSERT_TRUE(ReachMenus(*run.person, titleFrames / 60.0))
        << "no title, or no menus within seconds of Return on it: " << run.person->Noted() << "; " << ReadFile(run.err);
    ASSERT_TRUE(Choose(run, kMainMenu, kPlayItem)) << "Play never lit" << "; " << run.person->Noted();
    ASSERT_TRUE(Choose(run, kNewGameMenu, kChaptersItem)) << "the chapters never lit" << "; " << run.person->Noted();
    ASSERT_TRUE(Choose(run, kChaptersMenu, c.chapter + 1)) << "chapter " << c.chapter << " never lit" << "; " << run.person->Noted();
    ASSERT_TRUE(Choose(run, 10 + c.chapter, c.item)) << "row " << c.row << " never lit" << "; " << run.person->Noted();
    // A row's opening (game mode 13: the cut-scene that brings the row in, up to half a minute
    // for the first) is watched through; the row's words are looked for once it gives way.
    run.person->Wait(1.0);
    for (Person::Since opening(*run.person);
         Latest(run).mode == kOpeningMode && opening.Seconds() < kLongestOpeningSeconds;)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_NE(Latest(run).mode, kOpeningMode) << "the row's opening never gave way";
    // The person looks twice a second through the game's first seconds while the words can show
    // and keeps the part of each look where they show, which is read beside the looking, so
    // reading (slow on a loaded machine) never makes them miss the words' time.
    const std::string tag = "row" + std::to_string(c.row) + "-" + std::to_string(titleFrames) + "-";
    std::vector<std::string> wanted;
    for (uint32_t id : c.words) {
        wanted.push_back(SampleWords(id));
        ASSERT_FALSE(wanted.back().empty()) << "the sample has no text " << id;
    }
    // The message line in the lower third, its HUD colour picked out from the seabed behind it;
    // the console's Briefing in its top centre and its Launch in its lower left, read apart from
    // the console's scene as a person's eye picks them out.
    std::string last;
    LookReader reader(
        [&](const Screenshot& part) {
            const fs::path kept = run.kept / ("1024-" + tag + "read.ppm");
            last = c.start == Start::kPlay
                       ? ocr::ReadPart(part, 0, 0, part.width, part.height, kept, ocr::HudTextInk)
                       : ocr::ReadPart(part, 0, 0, part.width, part.height, kept);
            return std::any_of(wanted.begin(), wanted.end(),
                               [&last](const std::string& w) { return ocr::ReadsWhole(last, w); });
        },
        [&c](const Screenshot& a, const Screenshot& b) {
            return c.start == Start::kPlay ? SameInk(a, b, ocr::HudTextInk, kSameLineInk) : ShareChanged(a, b) < 0.001;
        });
    // The window runs on the game's clock alone: a loaded machine's slow load of the row's
    // level, during which the game stands, does not eat it. Where the wheels' words follow the
    // row's within seconds, one watch on the message line reads them all, from the row's start
    // until the wheels fold, so that no line shows while the person does something else.
    std::vector<uint32_t> folding = {kMV2WheelsFoldMessage};
    for (int presses = 1; presses <= kMV2WheelsMostPresses; ++presses)
        folding.push_back(kMV2WheelsFoldAfterR + uint32_t(presses) - 1);
    std::unique_ptr<LineWatch> lines;
    if (c.wheels) {
        std::vector<uint32_t> ids = c.words;
        ids.push_back(kMV2WheelsDriveMessage);
        ids.insert(ids.end(), folding.begin(), folding.end());
        lines = std::make_unique<LineWatch>(run, ids, tag);
    }
    const bool readOnWheels =
        lines && lines->Wait(c.words, lines->From(), kFirstSeconds, nullptr, &last) >= 0;
    if (!c.wheels) run.Watch(kFirstSeconds, 500, [&](const Screenshot& shot) {
        const int w = shot.width, h = shot.height;
        switch (c.start) {
        case Start::kConsole: reader.Add(Crop(shot, w / 4, h / 8, w * 3 / 4, h * 3 / 8)); break;
        case Start::kConsoleLaunch: reader.Add(Crop(shot, 0, h * 5 / 8, w / 2, h * 7 / 8)); break;
        case Start::kPlay: reader.Add(Crop(shot, 0, h * 2 / 3, w, h)); break;
        }
        return reader.Found();
    }, true);
    const bool found = reader.Finish() || readOnWheels;
    // The part read last (the one that read, or the last) is kept beside the shots.
    if (reader.Read() > 0) WritePpm((run.kept / ("1024-" + tag + "words.ppm")).string(), reader.Last());
    // And the whole picture the words were read in, while they still show.
    if (found) run.Shoot(tag + "first");
    EXPECT_TRUE(found) << "row " << c.row << "'s words (" << ::testing::PrintToString(wanted)
                               << ") not read whole on screen within " << kFirstSeconds
                               << " s of the game's clock; the last look read: " << last;
    if (c.start == Start::kConsole) {
        // The console's Briefing (below Launch's row), its movie through, then Launch.
        ASSERT_TRUE(run.person->WaitFor(RealTimeRun::Is(9, -1, 0), 10)) << "the row did not wait at the console";
        run.person->Press("Down", 400);
        run.person->Press("Return", 0);
        ASSERT_TRUE(run.person->WaitFor([](const State& s) { return s.mode == 11; }, 30)) << "no briefing";
        ASSERT_TRUE(run.person->WaitFor(RealTimeRun::Is(9, -1, 0), 90)) << "the briefing never ended";
        run.person->Wait(0.8);
        run.person->Press("Left", 400);
        run.person->Press("Return", 0);
        ASSERT_TRUE(run.person->WaitFor([](const State& s) { return s.mode != 9; }, 30)) << "Launch left no console";
    } else if (c.start == Start::kConsoleLaunch) {
        ASSERT_TRUE(run.person->WaitFor(RealTimeRun::Is(9, -1, 0), 10)) << "the row did not wait at the console";
        run.person->Press("Left", 400);
        run.person->Press("Return", 0);
        ASSERT_TRUE(run.person->WaitFor([](const State& s) { return s.mode != 9; }, 30)) << "Launch left no console";
    }
    if (c.playMode < 0) {
        std::cout << "row " << c.row << ": no play (" << c.why << ")\n";
        return;
    }
    // In play: the picture shows the level.
    const int mode = c.playMode;
    const auto inPlay = [mode](const State& s) { return s.mode == mode && s.menuDepth == 0; };
    ASSERT_TRUE(inPlay(Latest(run)) || run.person->WaitFor(inPlay, 60)) << "the row never reached play";
    run.person->Wait(2.0);
    run.Shoot(tag + "play");
    ASSERT_TRUE(run.shots.count(tag + "play")) << "no shot of play";
    const double scene = SceneShare(run.shots[tag + "play"]);
    EXPECT_GT(scene, kSceneShare) << "row " << c.row << " shows a void: " << scene
                                  << " of the picture differs from the fog";
    if (c.craft == Craft::kHeld) {
        std::cout << "row " << c.row << ": no key held (" << c.why << ")\n";
        return;
    }
    if (c.wheels) {
        // The person waits for the line that says W drives the craft and holds W as soon as it
        // is read, for 3 s of the game's clock: the craft moves 3 units along the ground (a craft
        // still sinking on its wheels goes down, not along) by the log's next second.
        uint32_t drive = 0;
        ASSERT_EQ(lines->Wait({kMV2WheelsDriveMessage}, lines->From(), 90, &drive), 0)
            << "row " << c.row << ": \"" << SampleWords(kMV2WheelsDriveMessage) << "\" never read";
        run.Shoot(tag + "drive");
        const std::vector<CraftState> before = ReadCraft(run.states);
        run.person->Hold("w", kHoldSeconds * 1000);
        run.person->Wait(1.2);
        ASSERT_FALSE(before.empty()) << "the state log notes no craft in play";
        const std::vector<CraftState> after = ReadCraft(run.states);
        ASSERT_GT(after.size(), before.size()) << "the state log noted no craft while W was held";
        float moved = 0.0f;
        for (size_t i = before.size(); i < after.size(); ++i)
            moved = std::max(moved, std::hypot(after[i].x - before.back().x, after[i].z - before.back().z));
        EXPECT_GE(moved, kLeastMove) << "row " << c.row << ": W held " << kHoldSeconds << " s as \""
                                     << SampleWords(kMV2WheelsDriveMessage) << "\" showed moved the craft "
                                     << moved << " units at most (craft mode " << after.back().mode << ")";
        // While driving the person read on: the folding words that follow the drive's line. The
        // keys they name are pressed as soon as they are read.
        std::string read;
        const int presses = lines->Wait(folding, drive, 40, nullptr, &read);
        ASSERT_GE(presses, 0) << "row " << c.row << ": no folding words read; the last look read: " << read;
        for (int i = 0; i < presses; ++i) run.person->Press("r", 300);
        const size_t noted = ReadCraft(run.states).size();
        run.person->Press("e", 0);
        // Within 10 s of the game's clock the log shows the wheels folded: the craft swims.
        bool folded = false;
        for (int waits = 0; waits < 10 && !folded; ++waits) {
            run.person->Wait(1.0);
            const std::vector<CraftState> now = ReadCraft(run.states);
            for (size_t i = noted; i < now.size(); ++i) folded = folded || now[i].mode == 0;
        }
        EXPECT_TRUE(folded) << "row " << c.row << ": R " << presses << " times and E, as \""
                            << SampleWords(folding[size_t(presses)]) << "\" says, did not fold the wheels";
        return;
    }
    // W held as a person holds it, for 3 s of the game's clock: the craft's place before, and a
    // second after (the log's pace).
    // A person whose craft did not answer (an opening's view still holding it) looks a while and
    // holds W again.
    float moved = 0.0f;
    CraftState lastCraft{};
    for (int tries = 0; tries < 5 && moved < kLeastMove; ++tries) {
        if (tries) run.person->Wait(4.0);
        const std::vector<CraftState> before = ReadCraft(run.states);
        ASSERT_FALSE(before.empty()) << "the state log notes no craft in play";
        run.person->Hold("w", kHoldSeconds * 1000);
        run.person->Wait(1.2);
        const std::vector<CraftState> after = ReadCraft(run.states);
        ASSERT_GT(after.size(), before.size()) << "the state log noted no craft while W was held";
        const CraftState& from = before.back();
        for (size_t i = before.size(); i < after.size(); ++i)
            moved = std::max(moved, std::hypot(after[i].x - from.x, after[i].y - from.y, after[i].z - from.z));
        lastCraft = after.back();
    }
    EXPECT_GE(moved, kLeastMove) << "row " << c.row << ": W held " << kHoldSeconds << " s moved the craft "
                                 << moved << " units at most (tool " << lastCraft.tool << ", craft mode " << lastCraft.mode
                                 << ")";
}

std::string Name(const ::testing::TestParamInfo<Param>& info) {
    return "Row" + std::to_string(info.param.row.row) + "After" + std::to_string(info.param.titleFrames) +
           "TitleFrames";
}

INSTANTIATE_TEST_SUITE_P(Chapters, RealTime, ::testing::ValuesIn(Params()), Name);

} // namespace

} // namespace realtime_chapter_test

// Row 34 as a player meets it in real time from its chapter: the real program on a fresh sample
// folder at 1024 x 768, the title's Return; the options' controls screen read for its steering
// (the mouse) and left; Play, the chapters, chapter 4 and the scarab's row, each by Down until the
// person sees it lit, then Return (the row starts in play; a console, were one to come, is read
// and left as row 36's test leaves it). In play the person reads the message line all the while
// and presses no key before a line drawn whole there has named it and stood 3 s of the game's
// clock (a new player reads it, then looks up to act): the wheels folded as the fold
// line says (R so many times, then E), Space once the stone balls are told, Q and Z once the
// flies are (or the folded wheels' line names Q), C once the laser is, W once the prize is. The
// person looks a step of the game's clock at a time (a slower game is looked at as often in its
// own time) and, once the aim line has told it, steers by the mouse towards what the screen shows: the HUD's marker, the green fly the
// marker holds or nearest the middle, the orange scarab the marker stands on; fires while a fly
// or the scarab's turned back stands in the middle of the view; keeps climbing and diving past
// the target's height while the flies fly and the laser burns (turning where the view shows the
// target well under or over the middle), and once the prize is told flies into it, which leads
// back to level 2. Every read of the message line is kept in realtime/row34-reads.txt, every
// look's decision in realtime/row34-helm.txt, and shots of the fight beside them.
#include <gtest/gtest.h>

#include "tests/game/ocr_words.h"
#include "tests/game/realtime_marker.h"
#include "tests/game/realtime_person.h"
#include "tests/game/realtime_run.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace realtime_row34_test {

namespace {
using namespace realtime;

// The menus as the front end numbers them, the items that lead to row 34, and the console's
// choices. The options' controls screen (from the main menu's Options) names the steering.
constexpr int kMainMenu = 0, kNewGameMenu = 17, kChaptersMenu = 10, kChapterFour = 14;
constexpr int kPlayItem = 2, kChaptersItem = 3, kChapterFourItem = 5, kScarabItem = 9;
constexpr int kOptionsItem = 5, kOptionsMenu = 22, kControlsItem = 2, kControlsMenu = 5;
constexpr uint32_t kBriefing = 786, kLaunch = 788;
// The controls screen's line that names the steering (the menus' own text, not the rows').
const char* const kSteering = "Steering: mouse (left) or joystick (right)";
// The game's modes: play, a cut-scene, the console, a briefing's movie.
constexpr int kPlay = 0, kCutScene = 12, kConsole = 9, kMovie = 11;
// The lines of the message line the person acts on: the wheels (on them, the fold lines from
// "E folds the wheels." to "R four times, then E, ...", folded), and the fight's (the ring, the
// balls, the flies, the laser, the prize), and the aim's (the mouse at the ring, the nose's keys at
// the flies).
constexpr uint32_t kOnWheels = 1074, kFoldFirst = 1075, kFoldLast = 1079, kFolded = 1080;
constexpr uint32_t kRing = 1441, kBalls = 1442, kFlies = 1443, kLaser = 1444, kDown = 1445;
constexpr uint32_t kAim = 2300, kNose = 2301;
// A line read whole, the person looks up from it for this long of the game's clock before acting
// on it, as a new player does.
constexpr uint32_t kReadMs = 3000;

// The message line: a tight crop about the HUD's line of text (wider, OCR reads the HUD's
// columns beside it and misses the line).
Screenshot MessageLine(const Screenshot& shot) {
    return Crop(shot, shot.width * 105 / 1000, shot.height * 87 / 100, shot.width * 895 / 1000,
                shot.height * 97 / 100);
}

// Whether OCR's `read` holds fold line `line` word for word in its order, with nothing before
// it: the fold lines differ in short words ("R", "then", "twice") that a letter misread would
// take for one another, so each word of up to four letters must read exactly.
bool FoldLineReads(const std::string& read, const std::string& line) {
    const std::vector<std::string> seen = ocr::Words(read), words = ocr::Words(line);
    if (seen.size() < words.size()) return false;
    for (size_t i = 0; i < words.size(); ++i) {
        const size_t most = words[i].size() <= 4 ? 0 : words[i].size() / 4;
        if (ocr::EditDistance(seen[i], words[i]) > most) return false;
    }
    return true;
}

// Whether OCR's `read` holds every word of `line` of two letters or more, each allowing a letter
// misread in four: a line drawn whole. A key's lone letter ("C slides") is often read as a sign;
// the words about it tell the line, and the controls screen tells which key slides.
bool LineReads(const std::string& read, const std::string& line) {
    std::string longer;
    for (const std::string& w : ocr::Words(line))
        if (w.size() > 1) longer += w + " ";
    return ocr::ReadsWhole(read, longer);
}

// What the person reads on the message line all the while: a reader beside the looking that
// reads each changed look of the line and notes, by the game's clock of its look, each of the
// row's lines it finds drawn whole. Every read goes to a file.
class MessageWatch {
public:
    MessageWatch(const fs::path& log, const fs::path& kept)
        : out_(log), kept_(kept),
          reader_(
              [this](const Screenshot& part) {
                  const std::string text = ocr::ReadPart(part, 0, 0, part.width, part.height,
                                                         kept_ / "1024-row34-line-read.ppm",
                                                         ocr::HudTextInk);
                  std::string flat = text;
                  std::replace(flat.begin(), flat.end(), '\n', ' ');
                  std::string found;
                  for (uint32_t id : kIds) {
                      const std::string words = SampleWords(id);
                      const bool fold = id >= kFoldFirst && id <= kFoldLast;
                      if (words.empty() || !(fold ? FoldLineReads(text, words) : LineReads(text, words)))
                          continue;
                      // Of two lines read at once, the longer holds the shorter's words
                      // ("R twice, then E" holds "E folds the wheels"): the longer is the one.
                      std::lock_guard<std::mutex> lock(mutex_);
                      if (id >= kFoldFirst && id <= kFoldLast) {
                          if (foldId_ == 0 || SampleWords(id).size() > SampleWords(pendingFold_).size())
                              pendingFold_ = id;
                      } else if (order_.empty() || order_.back() != id) {
                          // A line told again after another (the fight's next round tells its
                          // balls and flies anew) is the latest again.
                          if (!seen_.count(id)) readAt_[id] = reader_.Stamp();
                          seen_.insert(id);
                          order_.erase(std::remove(order_.begin(), order_.end(), id), order_.end());
                          order_.push_back(id);
                      }
                      found += " " + std::to_string(id);
                  }
                  {
                      std::lock_guard<std::mutex> lock(mutex_);
                      if (pendingFold_ && !foldId_) foldId_ = pendingFold_, readAt_[foldId_] = reader_.Stamp();
                  }
                  out_ << reader_.Stamp() << "\t" << flat << "\t" << found << std::endl;
                  return false;
              },
              [](const Screenshot& a, const Screenshot& b) {
                  return SameInk(a, b, ocr::HudTextInk, kLetterInk);
              }) {}
    void Add(const Screenshot& shot, uint32_t gameMs) { reader_.Add(MessageLine(shot), gameMs); }
    // Whether line `id` has been read whole at least `ageMs` of the game's clock before `nowMs`: a
    // person reads a line, then looks up to act on it.
    bool Read(uint32_t id, uint32_t nowMs = ~0u, uint32_t ageMs = 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        const bool read = id >= kFoldFirst && id <= kFoldLast ? foldId_ == id : seen_.count(id) > 0;
        return read && (nowMs == ~0u || int64_t(nowMs) - int64_t(readAt_[id]) >= int64_t(ageMs));
    }
    // The game's ms of the look that first read line `id` whole (0 before).
    uint32_t ReadAt(uint32_t id) {
        std::lock_guard<std::mutex> lock(mutex_);
        return readAt_[id];
    }
    // The fold line read (0 before).
    uint32_t Fold() {
        std::lock_guard<std::mutex> lock(mutex_);
        return foldId_;
    }
    // Of `ids`, the one read last among those first read at least `ageMs` before `nowMs` (0 for
    // none).
    uint32_t Latest(const std::vector<uint32_t>& ids, uint32_t nowMs, uint32_t ageMs) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto i = order_.rbegin(); i != order_.rend(); ++i)
            if (std::find(ids.begin(), ids.end(), *i) != ids.end() &&
                int64_t(nowMs) - int64_t(readAt_[*i]) >= int64_t(ageMs))
                return *i;
        return 0;
    }
    void Finish() { reader_.Finish(); }

private:
    static constexpr std::array<uint32_t, 14> kIds = {kOnWheels, 1075, 1076, 1077, 1078, 1079, kFolded,
                                                      kRing, kAim, kBalls, kFlies, kNose, kLaser, kDown};
    std::ofstream out_;
    fs::path kept_;
    std::mutex mutex_;
    std::set<uint32_t> seen_;
    std::vector<uint32_t> order_;
    uint32_t foldId_ = 0, pendingFold_ = 0;
    std::map<uint32_t, uint32_t> readAt_;
    LookReader reader_;
};

// A part of the screen of one colour, as the person picks it out: its middle and its size.
struct Blob {
    float x = NAN, y = NAN;
    int pixels = 0;
};

// The pieces of a colour in the view, found on a grid of every second pixel and joined where they
// touch; the biggest first. The HUD's edges are left out: the heading tape at the top, the message
// line at the bottom, and the columns down the sides (the energy bars on the left turn yellow-green
// as the energy runs low, the fly's green).
std::vector<Blob> Blobs(const Screenshot& shot, bool (*ink)(const uint8_t*), int least) {
    const int step = 2, w = shot.width / step, h = shot.height / step;
    std::vector<int> label(size_t(w) * size_t(h), -1);
    std::vector<Blob> out;
    const int top = shot.height * 6 / 100, bottom = shot.height * 85 / 100;
    const int left = shot.width * 6 / 100, right = shot.width * 94 / 100;
    std::vector<int> stack;
    for (int gy = 0; gy < h; ++gy)
        for (int gx = 0; gx < w; ++gx) {
            const int y = gy * step, x = gx * step;
            if (y < top || y > bottom || x < left || x > right || label[size_t(gy) * w + gx] >= 0 ||
                !ink(shot.At(x, y)))
                continue;
            double sx = 0, sy = 0;
            int n = 0;
            stack = {gy * w + gx};
            label[size_t(gy) * w + gx] = int(out.size());
            while (!stack.empty()) {
                const int i = stack.back();
                stack.pop_back();
                const int cx = i % w, cy = i / w;
                sx += cx * step, sy += cy * step, ++n;
                static constexpr int kNext[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
                for (const auto& d : kNext) {
                    const int nx = cx + d[0], ny = cy + d[1];
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                    const size_t j = size_t(ny) * w + nx;
                    if (label[j] >= 0 || ny * step < top || ny * step > bottom || nx * step < left ||
                        nx * step > right || !ink(shot.At(nx * step, ny * step)))
                        continue;
                    label[j] = int(out.size());
                    stack.push_back(int(j));
                }
            }
            out.push_back({float(sx / n), float(sy / n), n});
        }
    out.erase(std::remove_if(out.begin(), out.end(), [least](const Blob& b) { return b.pixels < least; }),
              out.end());
    std::sort(out.begin(), out.end(), [](const Blob& a, const Blob& b) { return a.pixels > b.pixels; });
    return out;
}

// The flies' green (their bodies, their wings' glow), well apart from the water's blue and the
// HUD's cyan, which has more blue than green.
bool FlyGreen(const uint8_t* p) {
    const int r = p[0], g = p[1], b = p[2];
    return g >= 90 && g - r >= 35 && g - b >= 25;
}

// The HUD's own colour as the marker's arrow and distance show it (its blue less deep over some
// of the scene): the light of the surface above the craft is of a paler, greener blue, which the
// looser test for the HUD's colour takes for it.
bool MarkerInk(const uint8_t* p) {
    return p[0] >= 86 && p[0] <= 102 && p[1] >= 174 && p[1] <= 192 && p[2] >= 200;
}

// The scarab's orange shell (the rocks about it are a darker red-brown).
bool ScarabOrange(const uint8_t* p) {
    const int r = p[0], g = p[1], b = p[2];
    return r >= 190 && g >= 70 && g <= 150 && b <= 80;
}

// The marker as a person finds it above the message line (its letters are of the HUD's colour),
// in the HUD's own colour only. With `whole`, over the whole circle (no line shows) and closer to
// the middle's sign (the prize's marker, once no line shows, is looked for up to it: straight
// ahead its distance shows just below the middle).
Marker MarkerAboveTheLine(const Screenshot& shot, bool whole = false) {
    return FindMarker(shot, MarkerInk, whole ? 12.0f : 30.0f, whole ? shot.height : shot.height * 4 / 5);
}

// The keys the person holds, pressed and let go only on a change.
class Keys {
public:
    explicit Keys(std::string x) : x_(std::move(x)) {}
    ~Keys() { Release(); }
    void Set(const std::string& key, bool down) {
        if (down == (held_.count(key) > 0)) return;
        std::system((x_ + (down ? "keydown " : "keyup ") + key).c_str());
        if (down)
            held_.insert(key);
        else
            held_.erase(key);
    }
    void Release() {
        for (const std::string& k : std::set<std::string>(held_))
            Set(k, false);
    }
    std::string Held() const {
        std::string s;
        for (const std::string& k : held_)
            s += k + " ";
        return s;
    }

private:
    std::string x_;
    std::set<std::string> held_;
};

State Latest(const RealTimeRun& run) {
    const std::vector<State> states = ReadStates(run.states);
    return states.empty() ? State{} : states.back();
}

TEST(RealTime, RowThirtyFourFromItsChapterPlayedAsItsWordsSayIsWon) {
    RealTimeRun run(1024, 768);
    std::string why;
    if (!run.Start(&why)) FAIL() << why;
    Person& person = *run.person;
    const std::string x = "DISPLAY=" + run.display + " xdotool ";
    ASSERT_TRUE(ReachMenus(person)) << "the title never gave way to the menus; " << person.Noted() << "; "
                                    << ReadFile(run.err);

    // The controls screen: its steering line read (the mouse steers), then back to the main menu.
    ASSERT_TRUE(person.Choose(kMainMenu, kOptionsItem)) << "Options never lit; " << person.Noted();
    ASSERT_TRUE(person.Choose(kOptionsMenu, kControlsItem)) << "Controls never lit; " << person.Noted();
    ASSERT_TRUE(Latest(run).menu == kControlsMenu ||
                person.WaitFor([](const State& s) { return s.menu == kControlsMenu; }, 30))
        << "no controls screen; " << person.Noted();
    person.Wait(0.8);
    run.Shoot("row34-controls");
    std::string read;
    const auto lowerHalf = [](const Screenshot& s) { return Crop(s, 0, s.height * 3 / 4, s.width, s.height); };
    ASSERT_TRUE(ReadOnScreen(run, {kSteering}, 10, lowerHalf, nullptr, "row34-steering", &read))
        << "the controls screen's steering line not read; last read: " << read;
    for (int backs = 0; backs < 4 && Latest(run).menu != kMainMenu; ++backs) {
        person.Press("Escape", 0);
        person.WaitFor([](const State& s) { return s.menu == kMainMenu; }, 5);
    }
    ASSERT_EQ(Latest(run).menu, kMainMenu) << "the controls screen did not lead back; " << person.Noted();

    ASSERT_TRUE(person.Choose(kMainMenu, kPlayItem)) << "Play never lit; " << person.Noted();
    ASSERT_TRUE(person.Choose(kNewGameMenu, kChaptersItem)) << "the chapters never lit; " << person.Noted();
    ASSERT_TRUE(person.Choose(kChaptersMenu, kChapterFourItem)) << "chapter 4 never lit; " << person.Noted();
    ASSERT_TRUE(person.Choose(kChapterFour, kScarabItem)) << "the scarab's row never lit; " << person.Noted();

    // The console, when the row starts at one: its Briefing read and played, then its Launch
    // read and taken. Otherwise the row starts in play.
    ASSERT_TRUE(person.WaitFor([](const State& s) { return (s.mode == kConsole || s.mode == kPlay) && s.menuDepth == 0; }, 120))
        << "the row neither waited at the console nor started; " << person.Noted();
    if (Latest(run).mode == kConsole) {
        const auto top = [](const Screenshot& s) {
            return Crop(s, s.width / 4, s.height / 8, s.width * 3 / 4, s.height * 3 / 8);
        };
        EXPECT_TRUE(ReadOnScreen(run, {SampleWords(kBriefing)}, 15, top, nullptr, "row34-briefing", &read))
            << "the console's Briefing not read; last read: " << read;
        person.Press("Down", 400);
        person.Press("Return", 0);
        ASSERT_TRUE(person.WaitFor([](const State& s) { return s.mode == kMovie; }, 30)) << "no briefing";
        ASSERT_TRUE(person.WaitFor(RealTimeRun::Is(kConsole, -1, 0), 90)) << "the briefing never ended";
        person.Wait(0.8);
        const auto lowerLeft = [](const Screenshot& s) {
            return Crop(s, 0, s.height * 5 / 8, s.width / 2, s.height * 7 / 8);
        };
        EXPECT_TRUE(ReadOnScreen(run, {SampleWords(kLaunch)}, 10, lowerLeft, nullptr, "row34-launch", &read))
            << "the console's Launch not read; last read: " << read;
        person.Press("Left", 400);
        person.Press("Return", 0);
        ASSERT_TRUE(person.WaitFor([](const State& s) { return s.mode == kPlay && s.menuDepth == 0; }, 90))
            << "Launch never led to play";
    }
    const uint32_t launchedGame = person.GameNow();

    MessageWatch line(run.kept / "row34-reads.txt", run.kept);
    std::ofstream helm(run.kept / "row34-helm.txt");
    run.keepAlso = {run.kept / "row34-reads.txt", run.kept / "row34-helm.txt"};
    Keys keys(x);
    const auto mouse = [&](int dx, int dy) {
        if (dx || dy)
            std::system((x + "mousemove_relative -- " + std::to_string(dx) + " " + std::to_string(dy)).c_str());
    };
    const auto ms = [&] { return person.GameNow() - launchedGame; };

    // The wheels: once the fold line is read, R as many times as it says, then E.
    uint32_t fold = 0;
    int looks = 0;
    for (const GameWindow window(person, 60.0); window.Open() && !fold;) {
        Screenshot shot;
        if (GrabScreen(run.display, "root", &shot)) line.Add(shot, ms()), ++looks;
        if (looks % 10 == 1) WritePpm((run.kept / ("1024-row34-land-" + std::to_string(looks / 10) + ".ppm")).string(), shot);
        fold = line.Fold();
        person.Wait(0.2, true);
    }
    ASSERT_NE(fold, 0u) << "no fold line read within 60 s of the game's clock after the launch";
    std::printf("row 34: the fold line %u read %.1f s after the launch\n", fold, line.ReadAt(fold) / 1000.0);
    // Read, then a look up from the line before the first key.
    while (ms() - line.ReadAt(fold) < kReadMs && person.GameStill() < Person::kStoppedS && !person.Ended())
        person.Wait(0.1, true);
    for (uint32_t r = kFoldFirst; r < fold; ++r) {
        person.Press("r", 500);
    }
    person.Press("e", 500);

    // The fight, by what the lines have told and what the screen shows.
    const float cx = 512.0f, cy = 384.0f;
    bool cut = false, dead = false;
    std::string phaseName = "folding";
    float lastX = NAN, lastY = NAN, vx = 0, vy = 0;
    double lastT = 0;
    int arrowTurn = 0;
    uint32_t lastFlyMs = 0;
    // The helm: a look every kPeriodMs of the game's clock; the mouse moved by kGain of the target's
    // offset (pixels) led by kLead seconds of its motion across the view, at most kMost a look;
    // a steady kArrowTurn a look while only the marker's arrow shows; Q or Z once the target stands
    // more than kClimbBeyond above or below the middle (led by kClimbLead
    // seconds of its motion).
    constexpr uint32_t kPeriodMs = 70;
    constexpr float kGain = 0.08f, kLead = 0.25f, kMost = 40.0f, kClimbBeyond = 25.0f, kClimbLead = 0.5f;
    constexpr int kArrowTurn = 25;
    // The craft keeps climbing and diving past its target's height while the flies fly and while
    // the laser burns. The flies' bolts go where the craft was as they left, and the laser's spot
    // follows the craft slowly (C's slide alone is too slow to leave it behind): both burn a craft
    // that stays still (in the game's own frames, a craft that sat still among three flies lost
    // some five times the energy of one that climbed and dived). Each leg passes the height from
    // which the target is hit. A leg turns once the target stands beyond the middle of the view
    // (under the laser, the scarab kLaserUnder below, some 6 units under the craft with the nose
    // level, or kLaserOver above, some 1.5 units over; a fly kFlyBeyond either way, some 2.5
    // units at its range) in two looks running (one look may find something else), or once it has
    // lasted kLegMostMs (kFlyLegMostMs at the flies: the seabed or the surface reached, or the
    // target lost).
    constexpr float kLaserUnder = 170.0f, kLaserOver = 45.0f, kFlyBeyond = 120.0f;
    constexpr uint32_t kLegMostMs = 4500, kFlyLegMostMs = 3000;
    bool climbing = true;
    uint32_t legFrom = 0, weavePhase = 0;
    int beyond = 0;
    // A target seen only by its arrow straight above or below is climbed or dived to; an arrow
    // that stays so for kArrowStillMs (the craft at the seabed or the surface, or the target
    // behind it) is turned to as well.
    constexpr uint32_t kArrowStillMs = 2000;
    uint32_t arrowFrom = 0;
    constexpr float kPrizeBelow = 60.0f, kPrizeUnder = 150.0f;
    const uint32_t fightFrom = ms();
    float flyX = NAN, flyY = NAN;
    int flyLooks = 0, flyNear = 0, shots = 0;
    uint32_t fliesFrom = 0, laserFrom = 0, downFrom = 0, prizeMs = 0;
    float prizeX = NAN, prizeY = NAN;
    size_t statesAtDown = 0;
    const auto cutSince = [&](size_t from) {
        const std::vector<State> states = ReadStates(run.states);
        for (size_t i = from; i < states.size(); ++i)
            if (states[i].mode == kCutScene) return true;
        return false;
    };
    for (const GameWindow window(person, 420.0); window.Open();) {
        if (downFrom && cutSince(statesAtDown)) {
            cut = true;
            break;
        }
        // A look a step of the game's clock: a slower game is looked at as often in its own time.
        person.Wait(kPeriodMs / 1000.0, true);
        Screenshot shot;
        if (!GrabScreen(run.display, "root", &shot)) continue;
        const uint32_t now = ms();
        ++looks;
        if (looks % 2 == 0) line.Add(shot, now);
        if (looks % 20 == 0)
            WritePpm((run.kept / ("1024-row34-fight-" + std::to_string(looks / 20 % 60) + ".ppm")).string(), shot);
        // What the person goes by: the lines read at least kReadMs ago.
        const uint32_t phase = line.Latest({kBalls, kFlies, kLaser, kDown}, now, kReadMs);
        const auto told = [&](uint32_t id) { return line.Read(id, now, kReadMs); };
        // Q is named by the folded wheels' line and the flies', Z by the flies' alone.
        const bool space = told(kBalls), q = told(kFlies) || told(kFolded), z = told(kFlies), slide = told(kLaser),
                   forward = told(kDown);
        // Once the prize is told the lines are done: the marker may be looked for below them too
        // (the prize lies on the seabed, under the craft).
        const Marker m = MarkerAboveTheLine(shot, phase == kDown);
        float tx = m.x, ty = m.y;
        std::string target = std::isnan(m.x) ? "none" : m.inside ? "marker" : "arrow";
        if (phase == kFlies) {
            phaseName = "flies";
            if (!fliesFrom) fliesFrom = now;
            ++flyLooks;
            const std::vector<Blob> greens = Blobs(shot, FlyGreen, 6);
            const Blob* pick = nullptr;
            // Any fly counts: the one nearest the middle of the view (the least turn); before it
            // the one the marker's bracket holds, and before both the one followed from the last
            // looks while it is still seen near where it was (a helm that swaps flies swings to
            // and fro and hits none).
            float best = 1e9f;
            for (const Blob& b : greens) {
                float d = std::hypot(b.x - cx, b.y - cy);
                if (!std::isnan(flyX) && now - lastFlyMs < 1000 && std::hypot(b.x - flyX, b.y - flyY) < 160.0f)
                    d -= 400.0f;
                if (m.inside && std::hypot(b.x - m.x, b.y - m.y) < 60.0f) d -= 150.0f;
                if (d < best) best = d, pick = &b;
            }
            if (pick) {
                tx = pick->x, ty = pick->y, target = "fly";
                flyX = pick->x, flyY = pick->y, lastFlyMs = now;
            }
        } else if (phase == kLaser) {
            // The scarab's orange shell, its back turned, is aimed at: the orange piece the marker
            // stands on (the beam, where it passes close to the craft, is as orange and as big;
            // the posts' stripes are smaller), else the marker. The marker's bracket alone does
            // not tell where the scarab stands once it is near the middle, where the middle's sign
            // hides part of it.
            phaseName = "laser";
            if (!laserFrom) laserFrom = now;
            if (!std::isnan(m.x)) {
                float nearest = 120.0f;
                for (const Blob& b : Blobs(shot, ScarabOrange, 400))
                    if (std::hypot(b.x - m.x, b.y - m.y) < nearest)
                        nearest = std::hypot(b.x - m.x, b.y - m.y), tx = b.x, ty = b.y, target = "scarab";
            }
        } else if (phase == kDown) {
            phaseName = "prize";
            // Lost for a moment (passing the middle's sign, say): where it was last seen.
            if (target != "none")
                prizeX = tx, prizeY = ty, prizeMs = now;
            else if (now - prizeMs < 1500)
                tx = prizeX, ty = prizeY, target = "marker";
            if (!downFrom) downFrom = now, statesAtDown = ReadStates(run.states).size();
        } else if (phase == kBalls) {
            phaseName = "balls";
        } else if (told(kRing)) {
            phaseName = "ring";
        }
        if (phase != kFlies) flyX = NAN;
        int mx = 0, my = 0;
        bool onTarget = false;
        float dx = 0, dy = 0;
        const double t = (now - fightFrom) / 1000.0;
        if (!std::isnan(tx)) {
            dx = tx - cx, dy = ty - cy;
            if (target == "arrow") {
                // Only the arrow on the circle: a steady turn its way, kept until the target is in
                // view (a target behind the craft flips the arrow from side to side).
                if (!arrowTurn) arrowTurn = dx < 0 ? -1 : 1, arrowFrom = now;
                mx = std::fabs(dy) > 2.0f * std::fabs(dx) && now - arrowFrom < kArrowStillMs ? 0 : arrowTurn * kArrowTurn;
                my = std::fabs(dy) > std::fabs(dx) ? (dy < 0 ? kArrowTurn / 2 : -kArrowTurn / 2) : 0;
                vx = vy = 0;
            } else {
                arrowTurn = 0;
                // How fast the target crosses the view (the craft's own turn in it too): the helm
                // leads by it, which damps the turn before it overshoots.
                if (!std::isnan(lastX) && t - lastT > 0.02 && t - lastT < 0.3) {
                    vx = 0.5f * vx + 0.5f * float((tx - lastX) / (t - lastT));
                    vy = 0.5f * vy + 0.5f * float((ty - lastY) / (t - lastT));
                } else {
                    vx = vy = 0;
                }
                const float px = dx + vx * kLead, py = dy + vy * kLead;
                mx = int(std::clamp(kGain * px, -kMost, kMost));
                // At the flies and under the laser the nose is left level: the height brings the
                // target level (a pitched nose springs back, and the helm chased its own swing).
                my = phase == kLaser || phase == kFlies ? 0 : int(std::clamp(-kGain * py, -kMost, kMost));
                onTarget = phase == kLaser ? std::fabs(dx) < 45.0f && std::fabs(dy) < 60.0f
                                           : std::hypot(dx, dy) < (target == "fly" ? 40.0f : 14.0f);
            }
            lastX = tx, lastY = ty, lastT = t;
        } else {
            lastX = NAN;
        }
        // The mouse aims once the aim line has said so.
        const bool aim = line.Read(kAim);
        if (aim && (target == "fly" || target == "arrow" || target == "scarab" || target == "marker")) mouse(mx, my);
        // The keys as named: Space at a target in the middle (at the balls, the marked scarab
        // they roll from), Q and Z for what stands far above or below, C while the laser burns,
        // W (with Z or Q) to the prize.
        // The gun's rounds are counted on the HUD and few: none go at the scarab before its
        // laser opens its back.
        const bool fire = space && (phase == kFlies || phase == kLaser) && onTarget;
        keys.Set("space", fire);
        shots += fire;
        if (target == "fly") flyNear += std::hypot(dx, dy) < 30.0f;
        // The craft's nose does not stay pitched: the height is what brings a target level.
        const float ahead = dy + vy * kClimbLead;
        const bool level = target == "fly" || target == "marker" || (target == "arrow" && std::fabs(dy) > std::fabs(dx));
        const bool weave = phase == kLaser || phase == kFlies;
        if (phase != weavePhase) legFrom = 0, weavePhase = phase;
        if (weave) {
            const bool seen = phase == kLaser ? target == "marker" || target == "scarab" : target == "fly";
            const float under = phase == kLaser ? kLaserUnder : kFlyBeyond, over = phase == kLaser ? kLaserOver : kFlyBeyond;
            if (!legFrom) {
                // The first leg heads for the target's height.
                legFrom = now;
                climbing = !(seen && dy > 0.0f);
            } else {
                beyond = seen && (climbing ? dy > under : dy < -over) ? beyond + 1 : 0;
                if (now - legFrom > (phase == kLaser ? kLegMostMs : kFlyLegMostMs) || beyond >= 2)
                    climbing = !climbing, legFrom = now, beyond = 0;
            }
        } else {
            legFrom = 0;
        }
        // To the prize on the seabed from a little above it (straight at it, the craft drives into
        // the ground before it): up while it stands less than kPrizeBelow under the middle, down
        // once it lies more than kPrizeUnder under it.
        const bool up = weave ? climbing
                        : phase == kDown ? level && ahead < kPrizeBelow
                                         : level && ahead < -kClimbBeyond;
        const bool down = weave ? !climbing
                          : phase == kDown ? level && ahead > kPrizeUnder
                                           : level && ahead > kClimbBeyond;
        keys.Set("q", q && up);
        keys.Set("z", z && down);
        keys.Set("c", slide && phase == kLaser);
        // To the prize: forward while it stands ahead in the view, down first while it lies
        // below (forward then would drive the nose into the seabed past it).
        keys.Set("w", forward && phase == kDown && target == "marker" && std::fabs(dx) < 80.0f && dy < kPrizeUnder);
        helm << now << " " << int(t * 1000) << " " << phaseName << " " << target << " " << int(dx) << " " << int(dy) << " " << mx << " "
             << my << " " << keys.Held() << "\n";
        const int mode = Latest(run).mode;
        if (mode != kPlay && mode != kCutScene) {
            dead = true;
            break;
        }
    }
    keys.Release();
    run.Shoot("row34-end");
    line.Finish();
    const uint32_t end = ms();
    std::printf("row 34: ended in the %s phase %.1f s after the launch (flies from %.1f s, laser from %.1f s, prize "
                "from %.1f s), %d looks, %d of %d fly looks within 30 px, %d looks firing\n",
                phaseName.c_str(), end / 1000.0, fliesFrom / 1000.0, laserFrom / 1000.0, downFrom / 1000.0, looks,
                flyNear, flyLooks, shots);
    ASSERT_TRUE(cut) << "the prize was not taken: the " << phaseName << " phase at " << end / 1000.0
                     << " s of the game's clock" << (dead ? " (the program left play: mode " +
                                                              std::to_string(Latest(run).mode) + ")"
                                                        : "");
    // The way out's cut-scene, then play again in level 2.
    // Play again after the way out's cut-scene: level 2.
    const auto playAfterTheCut = [&] {
        const std::vector<State> states = ReadStates(run.states);
        bool cutSeen = false;
        for (size_t i = statesAtDown; i < states.size(); ++i) {
            cutSeen = cutSeen || states[i].mode == kCutScene;
            if (cutSeen && states[i].mode == kPlay && states[i].menuDepth == 0) return true;
        }
        return false;
    };
    bool won = false;
    for (const GameWindow back(person, 120.0); back.Open() && !(won = playAfterTheCut());)
        person.Wait(0.5);
    std::string after;
    const std::vector<State> since = ReadStates(run.states);
    for (size_t i = statesAtDown; i < since.size(); ++i)
        after += " " + std::to_string(since[i].ms) + ":" + std::to_string(since[i].mode) + "/" +
                 std::to_string(since[i].sequence) + "/" + std::to_string(since[i].menuDepth);
    EXPECT_TRUE(won) << "the way out never led back to play; screens since the prize (ms:mode/sequence/menus):"
                     << after << "; the game's clock stood " << person.GameStill() << " s";
    if (won) {
        run.Shoot("row34-level2");
        std::printf("row 34: won, the prize taken %.1f s after the launch\n", end / 1000.0);
    }
    kill(run.pid, SIGTERM);
    EXPECT_EQ(WaitFor(run.pid, 60), 0) << ReadFile(run.err);
    run.pid = -1;
    run.programGuard.Release();
}

} // namespace

} // namespace realtime_row34_test

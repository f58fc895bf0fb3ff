// The credits' scroller as a person sees it in the real program on a real X display (Xvfb), in
// real time: the person turns the scroller on in the settings file as the README says, starts the
// game, chooses Credits in the main menu and watches. The words of the text are read off the
// looks with OCR; the text stands still for its first pause with its opening words in view; the
// effects come on one after another in the text's order, each measured on the looks: names turning
// about the view, the logo, the logo wobbling, the raster bars, the text riding a vertical wave,
// then a horizontal one. Once all are seen the person presses Space, and the main menu is back and
// answers. Shots are kept under the test's working folder in realtime/.
#include <gtest/gtest.h>

#include "tests/game/program_runner.h"
#include "tests/game/realtime_person.h"
#include "tests/game/realtime_run.h"
#include "tests/support/screenshot.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace realtime_scroller_test {

namespace {
using namespace program_runner;
using namespace realtime;

constexpr int kEffects = 6;
const char* const kEffectNames[kEffects] = {"rotating names", "logo", "logo wobble", "raster bars",
                                            "text y wave", "text x wave"};

bool White(int r, int g, int b) {
    return r > 180 && g > 180 && b > 180;
}
// The sample logo's gold.
bool Gold(int r, int g, int b) {
    return r > 150 && g > 110 && b < 170 && r - b > 60 && g - b > 30;
}
// The blue, cyan and green raster bars: the other colours are never drawn without red.
bool BlueOrGreen(int r, int g, int b) {
    return std::max(g, b) >= 40 && r <= 25;
}

// What a look shows, measured: at 640 x 480 the text's letters stand about 30 pixels high on the
// middle row, 55 pixels apart, their strokes some 7 pixels thick; the names' letters are about 10
// pixels high, their strokes 2 or 3 thick.
struct Measure {
    int whiteOffRow = 0;                // white pixels more than 50 rows from the middle
    int gold = 0;                       // the logo's pixels
    double goldX = 0, goldY = 0;        // their centre
    int bars = 0;                       // blue, cyan and green bar pixels
    std::vector<std::array<double, 2>> letters; // centres of the text's letters (tall white blobs)
    int farLetters = 0;                 // letters whose centre is more than 60 rows from the middle
    double spacing = 0;                 // the median distance between neighbouring letters (0: too few)
};

Measure MeasureLook(const Screenshot& s) {
    Measure m;
    const int w = s.width, h = s.height;
    std::vector<uint8_t> white(size_t(w) * size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = s.At(x, y);
            if (White(p[0], p[1], p[2])) {
                white[size_t(y) * size_t(w) + size_t(x)] = 1;
                if (std::abs(y - h / 2) > 50) ++m.whiteOffRow;
            } else if (Gold(p[0], p[1], p[2])) {
                ++m.gold;
                m.goldX += x, m.goldY += y;
            } else if (BlueOrGreen(p[0], p[1], p[2])) {
                ++m.bars;
            }
        }
    if (m.gold) m.goldX /= m.gold, m.goldY /= m.gold;
    // Pixels deep inside white, five by five: only the text's thick strokes hold them.
    std::vector<uint8_t> thick(white.size(), 0);
    for (int y = 2; y + 2 < h; ++y)
        for (int x = 2; x + 2 < w; ++x) {
            bool all = true;
            for (int dy = -2; dy <= 2 && all; ++dy)
                for (int dx = -2; dx <= 2 && all; ++dx) all = white[size_t(y + dy) * size_t(w) + size_t(x + dx)];
            thick[size_t(y) * size_t(w) + size_t(x)] = all;
        }
    // The white blobs (8-connected); those of the text's size with thick strokes are its letters.
    std::vector<int> stack;
    for (int start = 0; start < w * h; ++start) {
        if (white[size_t(start)] != 1) continue;
        int top = h, bottom = -1, left = w, right = -1;
        double sx = 0, sy = 0;
        int n = 0, deep = 0;
        stack.assign(1, start);
        white[size_t(start)] = 2;
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            const int x = at % w, y = at / w;
            top = std::min(top, y), bottom = std::max(bottom, y), left = std::min(left, x), right = std::max(right, x);
            sx += x, sy += y, ++n;
            deep += thick[size_t(at)];
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                    uint8_t& q = white[size_t(ny) * size_t(w) + size_t(nx)];
                    if (q == 1) q = 2, stack.push_back(ny * w + nx);
                }
        }
        const int tall = bottom - top + 1, wide = right - left + 1;
        if (tall >= 22 && tall <= 60 && wide <= 60 && deep >= 40) m.letters.push_back({sx / n, sy / n});
    }
    std::sort(m.letters.begin(), m.letters.end());
    std::vector<double> gaps;
    for (size_t i = 0; i < m.letters.size(); ++i) {
        m.farLetters += std::fabs(m.letters[i][1] - h / 2.0) > 60;
        if (i && m.letters[i][0] - m.letters[i - 1][0] > 20 && m.letters[i][0] - m.letters[i - 1][0] < 100)
            gaps.push_back(m.letters[i][0] - m.letters[i - 1][0]);
    }
    if (gaps.size() >= 3) {
        std::nth_element(gaps.begin(), gaps.begin() + std::ptrdiff_t(gaps.size() / 2), gaps.end());
        m.spacing = gaps[gaps.size() / 2];
    }
    return m;
}

// The text's letters alone in a part of a look, white on black: the white that thick strokes
// make (the white left by taking away every pixel not at the middle of a five by five square of
// white, grown back by the same square), which the names' thin letters passing by do not.
Screenshot TextLetters(const Screenshot& s) {
    const int w = s.width, h = s.height;
    const auto white = [&](int x, int y) {
        const uint8_t* p = s.At(x, y);
        return White(p[0], p[1], p[2]);
    };
    std::vector<uint8_t> core(size_t(w) * size_t(h), 0);
    for (int y = 2; y + 2 < h; ++y)
        for (int x = 2; x + 2 < w; ++x) {
            bool all = true;
            for (int dy = -2; dy <= 2 && all; ++dy)
                for (int dx = -2; dx <= 2 && all; ++dx) all = white(x + dx, y + dy);
            core[size_t(y) * size_t(w) + size_t(x)] = all;
        }
    Screenshot out;
    out.width = w, out.height = h;
    out.rgb.assign(size_t(w) * size_t(h) * 3, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool near = false;
            for (int dy = -2; dy <= 2 && !near; ++dy)
                for (int dx = -2; dx <= 2 && !near; ++dx) {
                    const int cx = x + dx, cy = y + dy;
                    near = cx >= 0 && cy >= 0 && cx < w && cy < h && core[size_t(cy) * size_t(w) + size_t(cx)];
                }
            if (near) std::fill_n(out.rgb.begin() + (std::ptrdiff_t(y) * w + x) * 3, 3, uint8_t(255));
        }
    return out;
}

// Which effects a look shows.
std::array<bool, kEffects> Shows(const Measure& m, int w, int h) {
    std::array<bool, kEffects> on{};
    on[0] = m.whiteOffRow > 30;
    on[1] = m.gold > 400;
    on[2] = m.gold > 100 && (std::fabs(m.goldX - w / 2.0) > 70 || std::fabs(m.goldY - h / 2.0) > 70);
    on[3] = m.bars > 1500;
    on[4] = m.farLetters >= 2;
    on[5] = m.spacing > 0 && std::fabs(m.spacing - 55.3) > 12;
    return on;
}

TEST(RealTime, ThePersonTurnsTheCreditsScrollerOnAndWatchesItsTextAndEffects) {
    RealTimeRun run(640, 480);
    std::string why;
    // The line the README gives, in the settings file before the game starts.
    const auto turnOn = [](const fs::path& dir) {
        fs::create_directories(dir / "config" / "marovant");
        std::ofstream settings(dir / "config" / "marovant" / "settings.reg");
        settings << "[HKCU\\Software\\Halvern Studios\\Marovant]\nCreditsScroller=4:01000000\n";
        ASSERT_TRUE(settings.good());
    };
    if (!run.Start(&why, turnOn)) FAIL() << why;
    Person& person = *run.person;
    ASSERT_TRUE(ReachMenus(person)) << "no title, or no main menu within seconds of Return on it: " << person.Noted()
                                    << "; " << ReadFile(run.err);
    ASSERT_TRUE(person.Choose(0, 6)) << "Credits never lit: " << person.Noted();

    // The person watches: each look measured at once, the band of the text kept for reading.
    const Clock::time_point t0 = Clock::now();
    struct Look {
        double s;
        Measure m;
        std::array<bool, kEffects> on;
        Screenshot band;
    };
    std::vector<Look> looks;
    std::array<int, kEffects> first;
    first.fill(-1);
    // The text's band of a look every 0.4 s at least (the text moves some two and a half
    // characters in that time; a short word stands whole in the view for over a second), kept
    // until the text rides its wave, and read after the looking: several to a page, as one reading
    // costs much the same for a line and for a page.
    std::vector<Screenshot> bands;
    double banded = -1.0;
    run.Watch(150.0, 150, [&](const Screenshot& shot) {
        Look look{std::chrono::duration<double>(Clock::now() - t0).count(), MeasureLook(shot), {}, {}};
        look.on = Shows(look.m, shot.width, shot.height);
        look.band = Crop(shot, 0, shot.height / 2 - 24, shot.width, shot.height / 2 + 24);
        if (first[4] < 0 && look.s >= banded + 0.4) bands.push_back(TextLetters(look.band)), banded = look.s;
        for (int e = 0; e < kEffects; ++e)
            if (look.on[e] && first[e] < 0) {
                first[e] = int(looks.size());
                WritePpm((run.kept / ("scroller-" + std::to_string(e + 1) + ".ppm")).string(), shot);
            }
        looks.push_back(std::move(look));
        return first[kEffects - 1] >= 0 && Clock::now() - t0 > std::chrono::seconds(1);
    });
    ASSERT_GT(looks.size(), 20u) << "the screen was hardly looked at";
    run.Shoot("scroller");
    // Space, one of the three keys that end the credits, brings the main menu back.
    person.Press("space", 0);
    ASSERT_TRUE(person.WaitFor([](const State& s) { return s.menu == 0; }, 60))
        << "the main menu did not come back: " << person.Noted();
    person.Wait(1.0);
    run.Shoot("menu-after-scroller");
    const int lit = person.Look().item;
    person.Press("Down", 0);
    EXPECT_TRUE(person.WaitFor([lit](const State& s) { return s.menu == 0 && s.item != lit; }, 30))
        << "the main menu did not answer Down: " << person.Noted();
    kill(run.pid, SIGTERM);
    EXPECT_EQ(WaitFor(run.pid, 60), 0) << ReadFile(run.err);
    run.pid = -1;
    run.programGuard.Release();

    // The words of the text, read while it scrolled (its letters alone).
    std::set<std::string> read;
    const std::vector<std::string> wanted = {"welcome", "names", "round", "logo", "still", "bars"};
    constexpr size_t kBandsAPage = 12;
    for (size_t from = 0; from < bands.size() && read.size() < wanted.size(); from += kBandsAPage) {
        Screenshot page;
        page.width = bands[from].width;
        for (size_t i = from; i < std::min(bands.size(), from + kBandsAPage); ++i) {
            page.rgb.insert(page.rgb.end(), bands[i].rgb.begin(), bands[i].rgb.end());
            page.height += bands[i].height;
        }
        const std::string text = ocr::ReadPart(page, 0, 0, page.width, page.height, run.kept / "scroller-read.ppm",
                                               [](const uint8_t* q) { return White(q[0], q[1], q[2]); });
        for (const std::string& word : ocr::Words(text))
            for (const std::string& w : wanted)
                if (ocr::EditDistance(word, w) <= w.size() / 4) read.insert(w);
    }
    for (const std::string& w : wanted) EXPECT_TRUE(read.count(w)) << "\"" << w << "\" was never read";
    // The effects came on one after another, in the text's order, none before its time.
    for (int e = 0; e < kEffects; ++e) {
        EXPECT_GE(first[e], 0) << kEffectNames[e] << " never seen";
        if (e && first[e] >= 0 && first[e - 1] >= 0) {
            EXPECT_GT(looks[size_t(first[e])].s, looks[size_t(first[e - 1])].s + 1.0)
                << kEffectNames[e] << " seen with or before " << kEffectNames[e - 1];
        }
    }
    // The first pause: before any effect the text stands still with its opening words in view for
    // at least the pause's 5 s (from the last look that moved to the first that moved again), then
    // moves on.
    const int before = first[0] < 0 ? int(looks.size()) : first[0];
    double longest = 0;
    size_t stillFrom = 0;
    for (size_t i = 1; i + 1 < size_t(before); ++i) {
        if (ShareChanged(looks[i - 1].band, looks[i].band) == 0.0) continue;
        size_t j = i;
        while (j + 1 < size_t(before) && ShareChanged(looks[j].band, looks[j + 1].band) == 0.0) ++j;
        if (j > i && j + 1 < size_t(before) && looks[j + 1].s - looks[i - 1].s > longest)
            longest = looks[j + 1].s - looks[i - 1].s, stillFrom = i;
    }
    EXPECT_GE(longest, 4.9) << "the text never stood still for its pause";
    if (stillFrom) {
        const Screenshot still = TextLetters(looks[stillFrom].band);
        const std::string words = ocr::ReadPart(still, 0, 0, still.width, still.height, run.kept / "scroller-pause.ppm",
                                                [](const uint8_t* q) { return White(q[0], q[1], q[2]); });
        EXPECT_TRUE(ocr::ReadsAs(words, "the credits")) << "the pause did not hold the opening words: " << words;
    }
    // The main menu after the scroller, its items read.
    ASSERT_TRUE(run.shots.count("menu-after-scroller"));
    const Screenshot& menu = run.shots["menu-after-scroller"];
    const std::string items = ocr::ReadPart(menu, menu.width / 4, 0, menu.width * 3 / 4, menu.height,
                                            run.kept / "menu-after-scroller-items.ppm");
    for (const char* item : {"play", "credits", "quit"})
        EXPECT_TRUE(ocr::ReadsAs(items, item)) << "\"" << item << "\" not read in the menu:\n" << items;
    // What was seen, look by look, for the record.
    std::FILE* log = std::fopen((run.kept / "scroller-looks.txt").c_str(), "w");
    for (const Look& l : looks) {
        if (!log) break;
        std::fprintf(log, "%7.2f offrow %5d gold %5d (%4.0f,%4.0f) bars %6d letters %2zu far %2d spacing %5.1f on",
                     l.s, l.m.whiteOffRow, l.m.gold, l.m.goldX, l.m.goldY, l.m.bars, l.m.letters.size(),
                     l.m.farLetters, l.m.spacing);
        for (bool b : l.on) std::fprintf(log, " %d", int(b));
        std::fprintf(log, "\n");
    }
    if (log) std::fclose(log);
}

} // namespace

} // namespace realtime_scroller_test

// Two players fight far from the host, three real programs in real time on 127.0.0.1, each on a
// screen of its own with a person at it. The host starts a match from its menus with its name and
// a frag limit of 3 typed in, and swims off east down the sample level's reach; the two players
// join from their menus, each with its name, and fight in the arena at its west end, more than
// 100 units from the host. Each player's person finds the other's craft by the name over it, turns
// to it and climbs or dives to its depth until it stands on the sights, and fires. After each kill the
// host's and both players' score tables (the names and frags at the top left) read the same, and
// the frag limit ends the match for all three: each shows the same end-of-game table and then its
// title.
#include <gtest/gtest.h>

#include "platform/dplay/dplay.h"
#include "tests/game/multiplayer/realtime_machine.h"

#include <algorithm>
#include <fstream>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {
using namespace realtime;

constexpr int kFragLimit = 3;
const std::string kHost = "harbour", kNames[2] = {"copper", "silver"};

bool White(const uint8_t* p) {
    return p[0] >= 170 && p[1] >= 170 && p[2] >= 170;
}

// A run of words a person sees on the screen: its box.
struct Box {
    int x0, y0, x1, y1;
};

// The lines of white text in the view (the player list at the top left, the ticker at the bottom
// and the HUD's edges left out): the name tags over the other crafts.
std::vector<Box> Tags(const Screenshot& shot) {
    const int w = shot.width, h = shot.height;
    const int top = h / 6, bottom = h * 7 / 8;
    // Rows holding white, each with its first and last white pixel.
    std::vector<Box> out;
    std::vector<int> rows(size_t(h), 0);
    for (int y = top; y < bottom; ++y)
        for (int x = w / 16; x < w * 15 / 16; ++x)
            rows[size_t(y)] += White(shot.At(x, y));
    for (int y = top; y < bottom;) {
        if (rows[size_t(y)] == 0) {
            ++y;
            continue;
        }
        int y1 = y;
        while (y1 < bottom && rows[size_t(y1)] > 0)
            ++y1;
        // The band's white pixels, split where they lie 12 pixels or more apart.
        std::vector<int> xs;
        for (int x = w / 16; x < w * 15 / 16; ++x)
            for (int yy = y; yy < y1; ++yy)
                if (White(shot.At(x, yy))) {
                    xs.push_back(x);
                    break;
                }
        for (size_t i = 0; i < xs.size();) {
            size_t j = i;
            while (j + 1 < xs.size() && xs[j + 1] - xs[j] < 12)
                ++j;
            const int width = xs[j] - xs[i] + 1;
            if (y1 - y >= 4 && y1 - y <= 16 && width >= 14 && width <= 160)
                out.push_back({xs[i], y, xs[j] + 1, y1});
            i = j + 1;
        }
        y = y1;
    }
    return out;
}

// Whether OCR's `read` holds the name, a letter misread in four allowed.
bool ReadsName(const std::string& read, const std::string& name) {
    for (const std::string& word : ocr::Words(read))
        if (ocr::EditDistance(word, name) <= std::max<size_t>(1, name.size() / 4)) return true;
    return false;
}

// The score table a screen shows at its top left: frags by name, for the names read.
std::map<std::string, int> Table(const std::string& read) {
    std::map<std::string, int> out;
    std::istringstream lines(read);
    std::string line;
    const std::string names[3] = {kHost, kNames[0], kNames[1]};
    while (std::getline(lines, line)) {
        const std::vector<std::string> words = ocr::Words(line);
        if (words.size() < 2) continue;
        const std::string& last = words.back();
        if (last.empty() || !std::all_of(last.begin(), last.end(), ::isdigit)) continue;
        for (const std::string& n : names)
            for (size_t i = 0; i + 1 < words.size(); ++i)
                if (ocr::EditDistance(words[i], n) <= std::max<size_t>(1, n.size() / 4))
                    out[n] = std::atoi(last.c_str());
    }
    return out;
}

std::string Show(const std::map<std::string, int>& table) {
    std::string s;
    for (const auto& [name, frags] : table)
        s += name + " " + std::to_string(frags) + "; ";
    return s.empty() ? "nothing" : s;
}

int Sum(const std::map<std::string, int>& table) {
    int n = 0;
    for (const auto& row : table)
        n += row.second;
    return n;
}

// The fill of the energy bar under a name: the pixels of its colours (cyan above half, yellow,
// red) in the rows below the name.
int BarFill(const Screenshot& shot, const Box& name) {
    return CountWhere(shot, name.x0 - 2, name.y1, name.x1 + 2, name.y1 + 8, [](int r, int g, int b) {
        const bool cyan = r < 90 && g > 170 && b > 170, yellow = r > 170 && g > 170 && b < 90;
        const bool red = r > 170 && g < 90 && b < 90;
        return cyan || yellow || red;
    });
}

// Whether the surface shows over the view: its top third unlike the water in the middle.
bool SurfaceShows(const Screenshot& shot) {
    const uint8_t* water = shot.At(shot.width / 2, shot.height * 5 / 8);
    const int n = CountWhere(shot, 0, 0, shot.width, shot.height / 3, [&](int r, int g, int b) {
        return std::abs(r - water[0]) + std::abs(g - water[1]) + std::abs(b - water[2]) > 24;
    });
    return n > shot.width * shot.height / 24;
}

// Whether the sea floor fills the foot of the view, as it does before a craft near it.
bool FloorShows(const Screenshot& shot) {
    const int n = CountWhere(shot, 0, shot.height * 3 / 4, shot.width, shot.height, [](int r, int g, int b) {
        return std::abs(r - g) < 12 && std::abs(g - b) < 12 && r >= 30 && r <= 110;
    });
    return n > shot.width * shot.height / 16;
}

// The sights: two marks of one flat blue over the water in the middle column of the view, the
// near one (lower, smaller, about the middle of the view) and the far one (higher). They stand on
// the line of the craft's nose a little way out, which runs on upward beyond them. Their rows (the
// middle of each mark); false, leaving them as they were, when two are not seen.
bool Sights(const Screenshot& shot, int* nearY, int* farY) {
    const int w = shot.width, h = shot.height;
    // Bluer than the water beside them (over blue water they hardly show).
    const uint8_t* water = shot.At(w / 2 + 60, h / 2 - 40);
    auto blue = [&](const uint8_t* p) {
        return p[2] >= p[0] + 50 && p[1] >= p[0] + 25 && p[0] < 130 && p[2] >= water[2] + 40 &&
               p[1] >= water[1] + 25;
    };
    // The marks' colour: the most common blue of the middle column above the middle.
    std::map<uint32_t, int> colours;
    for (int y = h / 8; y <= h / 2 + 8; ++y)
        for (int x = w / 2 - 24; x <= w / 2 + 24; ++x)
            if (const uint8_t* p = shot.At(x, y); blue(p)) ++colours[uint32_t(p[0]) << 16 | p[1] << 8 | p[2]];
    uint32_t mark = 0;
    int most = 0;
    for (const auto& [c, n] : colours)
        if (n > most) most = n, mark = c;
    if (most < 8) return false;
    // Bands of rows with four pixels or more of it.
    std::vector<std::pair<int, int>> bands;
    for (int y = h / 8; y <= h / 2 + 8; ++y) {
        int n = 0;
        for (int x = w / 2 - 24; x <= w / 2 + 24; ++x) {
            const uint8_t* p = shot.At(x, y);
            n += (uint32_t(p[0]) << 16 | p[1] << 8 | p[2]) == mark;
        }
        if (n < 4) continue;
        if (!bands.empty() && y - bands.back().second <= 2) bands.back().second = y;
        else bands.push_back({y, y});
    }
    if (bands.size() != 2) return false;
    const int far = (bands[0].first + bands[0].second) / 2, near = (bands[1].first + bands[1].second) / 2;
    if (near - far < 8) return false;
    *farY = far, *nearY = near;
    return true;
}

// Waits until the view stops swinging (a craft turns on a little after its key is let go): two
// looks a moment apart that differ little, for at most 1.5 s.
void Settle(Machine& m) {
    Screenshot before;
    if (!XwdDump(m.run.display, "root", &before)) return;
    for (const auto end = Clock::now() + std::chrono::milliseconds(1500); Clock::now() < end;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Screenshot now;
        if (!XwdDump(m.run.display, "root", &now) || now.rgb.size() != before.rgb.size()) return;
        long diff = 0, n = 0;
        for (size_t i = 0; i < now.rgb.size(); i += 3 * 7, ++n)
            diff += std::abs(int(now.rgb[i + 1]) - int(before.rgb[i + 1]));
        if (n && diff < 2 * n) return;
        before = std::move(now);
    }
}

// A fighter's person: looks at the screen, finds the other player's craft by the name over it,
// turns toward it and climbs or dives with the keys the help names (A and D turn, Q and Z climb
// and dive) until the craft stands on the line of the sights' two marks, beyond the far mark, and
// fires (Space) while it stands there. How far beyond depends on how far off the other is: the
// person starts where the nose's line meets a craft some fifteen lengths off (half as far again
// beyond the far mark as that lies beyond the near one) and, when two volleys leave the bar under
// the name as it was, tries the next of a few heights along the sights' line, and swims nearer
// (W) when none took. Turns on to look for it when no such name shows, keeping to mid-water.
// Until `stop`.
void Fight(Machine& m, const std::string& other, const std::atomic<bool>& stop, int index) {
    Person& p = *m.run.person;
    // Heights along the sights' line beyond the far mark, in halves of the marks' spacing, the
    // likeliest first.
    static constexpr int kBeyond[] = {3, 1, 5, 2, 4, 0, 7};
    int look = 0, volleys = 0, lastFill = -1, beyond = 0;
    std::ofstream notes(m.run.kept / ("fight-" + std::to_string(index) + ".txt"));
    // Holds a key for `ms`.
    auto steer = [&](const char* key, int ms) {
        m.Hold(key, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        m.Hold(key, false);
    };
    // The last turn toward the other's name and its length: when the name is gone after it, it
    // went too far.
    const char* lastTurn = nullptr;
    int lastTurnMs = 0, nearY = 0, farY = 0;
    bool fired = false;
    while (!stop) {
        Screenshot shot;
        if (!XwdDump(m.run.display, "root", &shot)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            continue;
        }
        const int w = shot.width, h = shot.height;
        bool found = false;
        int tx = 0, ty = 0, fill = 0;
        for (const Box& b : Tags(shot)) {
            const std::string read =
                ocr::ReadPart(shot, b.x0 - 4, b.y0 - 3, b.x1 + 4, b.y1 + 3,
                              m.run.kept / ("fight-tag-" + std::to_string(index) + ".ppm"),
                              [](const uint8_t* px) { return White(px); });
            if (!ReadsName(read, other)) continue;
            found = true;
            // The craft lies 20 pixels below its name's top.
            tx = (b.x0 + b.x1) / 2, ty = b.y0 + 20;
            fill = BarFill(shot, b);
            break;
        }
        // The sights as last seen: the craft's own parts or the other's may hide a mark.
        const bool sights = Sights(shot, &nearY, &farY) || farY > 0;
        if (found && fired) {
            // What the last volley did: the bar under the name shrank, or it did not.
            if (lastFill >= 0 && fill < lastFill - 2) volleys = 0;
            else if (++volleys >= 2) {
                volleys = 0;
                beyond = (beyond + 1) % int(std::size(kBeyond));
                if (beyond == 0) steer("w", 300);
            }
        }
        fired = false;
        if (found) lastFill = fill;
        if (++look % 20 == 0) WritePpm((m.run.kept / ("fight-" + std::to_string(index) + ".ppm")).string(), shot);
        notes << p.Seconds() << (found ? " found " : " none ") << tx - w / 2 << " " << ty - h / 2 << " fill " << fill
              << " sights " << nearY - h / 2 << " " << farY - h / 2 << " beyond " << kBeyond[beyond] << std::endl;
        if (!found) {
            // Looking about, a turn at a time, at mid-water: away from the surface when the sky
            // shows over the view, off the floor when it fills the view's foot.
            if (SurfaceShows(shot)) steer("z", 200);
            else if (FloorShows(shot)) steer("q", 200);
            if (lastTurn) steer(std::string(lastTurn) == "a" ? "d" : "a", std::max(lastTurnMs / 2, 25));
            else p.Press("d", 0);
            lastTurn = nullptr;
            lastFill = -1;
            Settle(m);
            continue;
        }
        // Without the sights seen yet (over blue water they hardly show), where they stand over
        // grey water: the near mark in the middle, the far one 50 rows of 480 over it.
        const int spacing = sights ? nearY - farY : h * 50 / 480;
        const int aimY = (sights ? farY : h / 2 - spacing) - spacing * kBeyond[beyond] / 2;
        const int dx = tx - w / 2, dy = ty - aimY;
        lastTurn = nullptr;
        if (std::abs(dx) > w / 64) {
            lastTurn = dx < 0 ? "a" : "d";
            // Gently: the craft turns on a while after the key is let go.
            lastTurnMs = std::clamp(std::abs(dx) * 3 / 10, 20, 150);
            steer(lastTurn, lastTurnMs);
        }
        if (std::abs(dy) > h / 48) steer(dy < 0 ? "q" : "z", std::clamp(std::abs(dy) * 5, 40, 600));
        if (lastTurn) Settle(m);
        if (std::abs(dx) <= w / 32 && std::abs(dy) <= h / 24) {
            m.Hold("space", true);
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            m.Hold("space", false);
            fired = true;
        }
    }
}

// The score table at the top left of a machine's screen, as read now.
std::map<std::string, int> ReadTable(Machine& m, const std::string& name) {
    m.run.Shoot(name);
    return Table(m.run.Read(name, 0, 0, 330, 96));
}

// The end-of-game table in the middle of the screen, as read now.
std::map<std::string, int> ReadEndTable(Machine& m, const std::string& name) {
    m.run.Shoot(name);
    const Screenshot& s = m.run.shots[name];
    return Table(m.run.Read(name, s.width / 4, s.height / 4, s.width * 3 / 4, s.height * 3 / 4));
}

// Not yet run by CTest: no kill comes in the time given. What works: the menus with the names
// and the frag limit typed in, the host's swim, the tables read alike on all three screens, the
// players finding each other by the names over the crafts. A shot that meets the other's craft on
// the shooter's screen meets it on the other's machine too, and costs it about a quarter of a full
// craft's energy: the shooter's copy there fires at the point 30 units along the shooter's nose,
// and its line passed the victim as close as the shooter's own did. Where the nose's line meets a
// craft: the view looks at the person's own craft from above and behind, so the line runs from the
// middle of the view upward through the sights' two marks and meets a craft ten to thirty lengths
// off some way beyond the far mark; an aim under the middle (as this person once took) passes
// well over a craft's beam. What does not yet: each person now keeps the other in view look after
// look, but swings to and fro across it, and never brings it up to the point beyond the far mark:
// each sees the other under that point and dives, so both sink together. Over the blue water near
// the surface the sights do not show.
TEST(RealTime, DISABLED_TwoPlayersFightFarFromTheHostAndEveryScreenShowsTheSameScores) {
    ASSERT_TRUE(ocr::HaveTesseract());
    const uint16_t port = PlatformDplayFreePort();
    ASSERT_NE(port, 0);
    Machine host, fighters[2];
    std::string why;
    if (!host.Start(port, &why)) FAIL() << "host: " << why;
    for (Machine& f : fighters)
        if (!f.Start(port, &why)) FAIL() << "player: " << why;
    const auto started = Clock::now();
    // The host's person hosts with its name and the frag limit, while the players' people reach
    // their connection menus.
    bool hostPlays = false;
    std::thread hostSide([&] {
        hostPlays = host.ToConnectionMenu(true) && host.HostFromConnectionMenu(kHost, kFragLimit);
    });
    bool ready[2] = {};
    {
        std::thread second([&] { ready[1] = fighters[1].ToConnectionMenu(false); });
        ready[0] = fighters[0].ToConnectionMenu(false);
        second.join();
    }
    hostSide.join();
    ASSERT_TRUE(hostPlays) << "the host never played: " << ReadFile(host.run.err);
    ASSERT_TRUE(ready[0] && ready[1]) << "a player never reached its connection menu";

    // The host climbs off the floor (Q), its craft's spawn, and swims east down the reach (W)
    // until its craft lies 110 units on from the arena.
    host.Hold("q", true);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    host.Hold("q", false);
    host.Hold("w", true);
    float hostX = 0.0f;
    for (const auto end = Clock::now() + std::chrono::seconds(30); Clock::now() < end && hostX < 160.0f;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const std::vector<CraftState> craft = ReadCraft(host.run.states);
        if (!craft.empty()) hostX = craft.back().x;
    }
    host.Hold("w", false);
    host.run.Shoot("host-swim");
    ASSERT_GE(hostX, 160.0f) << "the host's craft never swam down the reach: " << ReadFile(host.run.states.string());

    // The players join one after the other, each with its name.
    const uint32_t joinedMs = ReadStates(fighters[1].run.states).empty() ? 0 : ReadStates(fighters[1].run.states).back().ms;
    for (int i = 0; i < 2; ++i) {
        bool found = false;
        const bool plays = fighters[i].JoinFromConnectionMenu(3, &found, kNames[i]);
        ASSERT_TRUE(found) << kNames[i] << " never found the host's session";
        ASSERT_TRUE(plays) << kNames[i] << " never played: " << ReadFile(fighters[i].run.err);
    }

    // The fight, until the match ends on every screen; each screen's table is read in turn.
    std::atomic<bool> stop{false};
    std::thread fight0([&] { Fight(fighters[0], kNames[1], stop, 0); });
    std::thread fight1([&] { Fight(fighters[1], kNames[0], stop, 1); });
    // The people stop before the programs end, whichever way the test leaves.
    struct StopFights {
        std::atomic<bool>& stop;
        std::thread *a, *b;
        ~StopFights() {
            stop = true;
            for (std::thread* t : {a, b})
                if (t->joinable()) t->join();
        }
    } stopFights{stop, &fight0, &fight1};
    Machine* all[3] = {&host, &fighters[0], &fighters[1]};
    const char* label[3] = {"host", "copper", "silver"};
    std::map<int, std::map<std::string, int>> agreed; // by the frags counted in all
    std::map<std::string, int> last[3];
    bool over = false;
    for (const auto end = Clock::now() + std::chrono::seconds(170); Clock::now() < end && !over;) {
        std::map<std::string, int> now[3];
        for (int i = 0; i < 3; ++i)
            now[i] = ReadTable(*all[i], std::string("table-") + label[i]);
        for (int i = 0; i < 3; ++i)
            if (now[i].size() == 3) last[i] = now[i];
        if (now[0].size() == 3 && now[0] == now[1] && now[0] == now[2] && Sum(now[0]) > 0)
            agreed.emplace(Sum(now[0]), now[0]);
        // The match's end: the host's screen shows the end-of-game table in its middle.
        over = ReadEndTable(host, "end-probe").size() == 3;
    }
    stop = true;
    fight0.join();
    fight1.join();
    ASSERT_TRUE(over) << "the match never ended; the tables read: host " << Show(last[0]) << " / "
                      << Show(last[1]) << " / " << Show(last[2]);
    // Every kill the host's table counted was read alike on all three screens.
    const int kills = Sum(last[0]);
    EXPECT_GE(kills, kFragLimit);
    for (int k = 1; k <= kills; ++k)
        EXPECT_EQ(agreed.count(k), 1u) << "after kill " << k << " the screens never read alike";
    // The end-of-game table, read on every screen while it stays up: the same names and frags,
    // the winner's at the limit.
    std::map<std::string, int> ends[3];
    for (const auto until = Clock::now() + std::chrono::seconds(20); Clock::now() < until;) {
        bool read = true;
        for (int i = 0; i < 3; ++i) {
            if (ends[i].size() < 3) ends[i] = ReadEndTable(*all[i], std::string("end-") + label[i]);
            read = read && ends[i].size() == 3;
        }
        if (read) break;
    }
    EXPECT_EQ(ends[0].size(), 3u) << "the host's end-of-game table read: " << Show(ends[0]);
    EXPECT_EQ(ends[1], ends[0]) << Show(ends[1]) << " / " << Show(ends[0]);
    EXPECT_EQ(ends[2], ends[0]) << Show(ends[2]) << " / " << Show(ends[0]);
    int best = 0;
    for (const auto& row : ends[0])
        best = std::max(best, row.second);
    EXPECT_EQ(best, kFragLimit);
    // Then each program shows its title, which takes keys.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(all[i]->run.person->WaitFor([](const State& s) { return s.mode == 7 && s.sequence == 8; }, 60))
            << label[i] << " never came back to its title";
    // The fight stayed 100 units and more from the host.
    const std::vector<CraftState> hostAt = ReadCraft(host.run.states);
    for (Machine& f : fighters)
        for (const CraftState& c : ReadCraft(f.run.states)) {
            if (c.ms >= joinedMs && !hostAt.empty()) {
                EXPECT_GE(std::fabs(hostAt.back().x - c.x), 100.0f) << "a player came near the host";
            }
        }
    std::printf("the match took %.0f s\n", std::chrono::duration<double>(Clock::now() - started).count());
    for (Machine* m : all)
        EXPECT_EQ(m->End(), 0);
}

} // namespace

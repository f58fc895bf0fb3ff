// Two players fight far from the host, three real programs in real time on 127.0.0.1, each on a
// screen of its own with a person at it. The host starts a match from its menus with its name and
// a frag limit of 2 typed in, and swims off to the sample level's north-west corner; the two
// players join from their menus, each with its name, come into play at spawn points far apart
// and fight more than 100 units from the host: one hunts, turning to find the other's craft by
// the name over it, bringing it to the middle of the view, swimming to it and firing, while the
// other keeps still. After each kill the host's and both players' score tables (the names and
// frags at the top left) read the same, and the frag limit ends the match for all three: each
// shows its end-of-game table with the final frags, and then its title.
#include <gtest/gtest.h>

#include "platform/dplay/dplay.h"
#include "tests/game/multiplayer/realtime_machine.h"

#include <algorithm>
#include <fstream>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace realtime_fight_test {

namespace {
using namespace realtime;

constexpr int kFragLimit = 2;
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

// The player of the match whose name a word read is, a letter misread in four allowed; empty for
// none.
std::string PlayerNamed(const std::string& word) {
    for (const std::string& n : {kHost, kNames[0], kNames[1]})
        if (ocr::EditDistance(word, n) <= std::max<size_t>(1, n.size() / 4)) return n;
    return {};
}

// The lines of a text read that hold something.
std::vector<std::string> Lines(const std::string& read) {
    std::vector<std::string> out;
    std::istringstream lines(read);
    for (std::string line; std::getline(lines, line);)
        if (!ocr::Words(line).empty()) out.push_back(line);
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

// Waits until the view stops swinging (a craft turns on a little after its key is let go): two
// looks a moment apart that differ little, for at most 1.5 s of the game's clock.
void Settle(Machine& m) {
    Person& p = *m.run.person;
    Screenshot before;
    if (!GrabScreen(m.run.display, "root", &before)) return;
    uint32_t lookedAt = p.GameNow();
    for (const uint32_t from = lookedAt; p.GameNow() - from < 1500;) {
        // The next look 300 ms of the game's clock after the last: a look costs far less than a
        // frame on a loaded machine, and two looks at one frame would show a turning view still.
        while (p.GameNow() - lookedAt < 300 && !p.Ended() && p.GameStill() < 5.0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        lookedAt = p.GameNow();
        Screenshot now;
        if (!GrabScreen(m.run.display, "root", &now) || now.rgb.size() != before.rgb.size()) return;
        long diff = 0, n = 0;
        for (size_t i = 0; i < now.rgb.size(); i += 3 * 7, ++n)
            diff += std::abs(int(now.rgb[i + 1]) - int(before.rgb[i + 1]));
        if (n && diff < 2 * n) return;
        before = std::move(now);
    }
}

// Where a person sees the other player's craft in a look: under the name over it, whose energy
// bar shows below the name.
struct Sighting {
    bool found = false;
    Box name{};
    int x = 0, y = 0, fill = 0;
};

// Finds the name `other` among the names over the crafts in `shot`. A name of the width last
// read, near where it was last read, is taken as the same without reading it again, as a person's
// eye stays on a label it has read.
Sighting Spot(const Screenshot& shot, const std::string& other, const Sighting& last,
              const fs::path& kept) {
    Sighting s;
    const std::vector<Box> tags = Tags(shot);
    auto take = [&](const Box& b) {
        s.found = true;
        s.name = b;
        // The name stands 20 rows over the middle of the craft, centred on it.
        s.x = (b.x0 + b.x1) / 2, s.y = b.y0 + 20;
        s.fill = BarFill(shot, b);
    };
    if (last.found)
        for (const Box& b : tags) {
            const int width = b.x1 - b.x0, lastWidth = last.name.x1 - last.name.x0;
            if (std::abs(width - lastWidth) <= 2 && std::abs(b.x0 - last.name.x0) < 60 &&
                std::abs(b.y0 - last.name.y0) < 60) {
                take(b);
                return s;
            }
        }
    for (const Box& b : tags) {
        const std::string read = ocr::ReadPart(shot, b.x0 - 4, b.y0 - 3, b.x1 + 4, b.y1 + 3, kept,
                                               [](const uint8_t* px) { return White(px); });
        if (ReadsName(read, other)) {
            take(b);
            break;
        }
    }
    return s;
}

// The shortest tap of a key the hunter makes (ms).
constexpr int kShortestTap = 20;

// Whether the other's craft shows under its name: the name is drawn over a craft at any
// distance, the craft itself only once it is near (the scene ends a short way off, in the
// water's haze). Counts the pixels round the craft's middle, under the name and its energy bar,
// that are not the water's blue.
int CraftPixels(const Screenshot& shot, const Sighting& s) {
    return CountWhere(shot, s.x - 30, s.name.y0 + 18, s.x + 30, s.name.y0 + 32,
                      [](int r, int g, int b) { return !(b > r + 50 && b > g + 50); });
}

// The pixels a craft covers round its middle once it shows (within the scene's 30 units, as
// near as a shot at it counts over, it covers a hundred and more; farther off, none), and once it
// is near enough for a steady aim (some 20 units).
constexpr int kShownPixels = 40, kNearPixels = 250;

// A tap of a key for `ms` of the real clock, down and up in one go (two calls of the key tool
// apart would hold it for as long as the second takes to start).
void Tap(Machine& m, const char* key, int ms) {
    char line[160];
    std::snprintf(line, sizeof line, "DISPLAY=%s xdotool keydown %s sleep %.3f keyup %s", m.run.display.c_str(), key,
                  ms / 1000.0, key);
    std::system(line);
}

// The hunter's person: turns to find the other player's craft by the name over it, brings the
// name to the middle of the view, where the nose points (the view is the craft's own), with
// short taps of the keys the help names (A and D turn, Up and Down tip the nose), looking again
// once the view has settled after each (the craft turns on a while after a key is let go), and
// while the name stands in the middle fires (Space) and swims to it (W) in stretches, shorter
// once the craft itself shows under the name, until it stands some 20 units off. How far a tap
// moves the view is learnt from the taps made, so later taps fall short of the mark rather than
// past it. While no such name shows it turns back a little when a turn has just swung past it,
// else levels its nose and turns on (D) to look round, backing off (S) a stretch after a whole
// turn round. After each volley it holds its fire until the tables have been read alike
// (`agreedAt`, a steady-clock count) since, so that the tables after each kill are read before
// the next. Until `stop`. The notes kept beside the shots add where the crafts were, from the
// programs' logs.
void Hunt(Machine& m, Machine& other, const std::string& name, const std::atomic<bool>& stop,
          const std::atomic<int64_t>& agreedAt) {
    Person& p = *m.run.person;
    std::ofstream notes(m.run.kept / "hunt.txt");
    // Pixels a millisecond of a held key moves the view, across and up and down.
    double gain[2] = {0.5, 0.5};
    Sighting seen;
    int looks = 0;
    auto tap = [&](const char* key, int ms) { Tap(m, key, ms); };
    int64_t volleyEnded = 0;
    int volleys = 0;
    // How far the nose is tipped up from level, in pixels the view moved; the last turn made to
    // bring the name to the middle, and the looks since that found no name.
    double noseUp = 0.0;
    const char* lastTurn = nullptr;
    int lostLooks = 0;
    while (!stop) {
        Screenshot shot;
        if (!GrabScreen(m.run.display, "root", &shot)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            continue;
        }
        const int w = shot.width, h = shot.height;
        const Sighting now = Spot(shot, name, seen, m.run.kept / "hunt-name.ppm");
        if (++looks % 10 == 0) WritePpm((m.run.kept / "hunt.ppm").string(), shot);
        const int craft = now.found ? CraftPixels(shot, now) : 0;
        notes << p.Seconds() << (now.found ? " found " : " none ") << now.x - w / 2 << " " << now.y - h / 2
              << " fill " << now.fill << " craft " << craft << " gain " << gain[0] << " " << gain[1];
        for (Machine* at : {&m, &other})
            if (const std::vector<CraftState> c = ReadCraft(at->run.states); !c.empty())
                notes << " at " << c.back().x << "," << c.back().y << "," << c.back().z;
        if (!now.found) {
            // Lost just after a turn that swung past it: a short turn back; else looking round:
            // the nose levelled, then turns on, each moving the view by less than its width.
            // Lost for a whole turn round: the other may be too near to show; a stretch back.
            if (++lostLooks > 20) {
                notes << " s" << std::endl;
                p.Hold("s", 2000);
                Settle(m);
                lostLooks = 4;
                seen = now;
                continue;
            }
            const bool back = lastTurn && lostLooks <= 3;
            const bool level = std::abs(noseUp) < h / 4.0;
            const char* key = back ? (std::string(lastTurn) == "a" ? "d" : "a")
                              : level ? "d"
                              : noseUp > 0.0 ? "Down"
                                             : "Up";
            const int ms = back || level ? 2 * kShortestTap
                                         : std::clamp(int(std::abs(noseUp) / gain[1]), kShortestTap, 150);
            notes << " " << key << " " << ms << std::endl;
            tap(key, ms);
            if (!back && !level) noseUp += (noseUp > 0.0 ? -ms : ms) * gain[1];
            Settle(m);
            seen = now;
            continue;
        }
        lostLooks = 0;
        const int dx = now.x - w / 2, dy = now.y - h / 2;
        // Near enough to the middle: the line of fire passes through the craft's beam. Nearer
        // than the shortest tap would move it is as near as it gets.
        // Once its craft shows it is aimed at more finely: a miss by a tap's swing is a miss, and
        // a tip of the nose swings the view only a little.
        const bool shows = craft >= kShownPixels, near = craft >= kNearPixels;
        const double nearX = std::max(w / 30.0, std::min(kShortestTap * gain[0] * 0.6, shows ? w / 24.0 : w));
        const double nearY = shows ? h / 48.0 : std::max(h / 30.0, kShortestTap * gain[1] * 0.6);
        const bool aimed = std::abs(dx) <= nearX && std::abs(dy) <= nearY;
        // Roughly ahead, as near as a swim needs (a craft a little above or below is kept near
        // the middle's height, or the swim passes over or under it).
        const bool ahead = std::abs(dx) <= w / 10 && std::abs(dy) <= h / 20;
        if (aimed && agreedAt > volleyEnded) {
            notes << " fire" << std::endl;
            p.Hold("space", 1000);
            volleyEnded = Clock::now().time_since_epoch().count();
            if (++volleys <= 12)
                WritePpm((m.run.kept / ("hunt-volley-" + std::to_string(volleys) + ".ppm")).string(), shot);
            seen = now;
            continue;
        }
        if (ahead && !near) {
            // A stretch of swimming towards it, a short one once its craft shows; the craft turns
            // on its own a little as it swims, so it looks again once the view has settled.
            notes << " swim" << std::endl;
            p.Hold("w", shows ? 800 : 2500);
            Settle(m);
            seen = now;
            continue;
        }
        if (aimed) {
            // Near, and the tables since the last volley are not read alike yet.
            notes << " hold" << std::endl;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            seen = now;
            continue;
        }
        // A tap on the axis that is further off, a little short of what the gain learnt says.
        const bool across = std::abs(dx) * h >= std::abs(dy) * w;
        const int off = across ? dx : dy;
        const int axis = across ? 0 : 1;
        const int ms = std::clamp(int(std::abs(off) * 0.7 / gain[axis]), kShortestTap, 200);
        const char* key = across ? (dx < 0 ? "a" : "d") : (dy < 0 ? "Up" : "Down");
        notes << " " << key << " " << ms;
        tap(key, ms);
        lastTurn = across ? key : nullptr;
        if (!across) noseUp += (dy < 0 ? ms : -ms) * gain[1];
        Settle(m);
        // What the tap did, from a fresh look.
        Screenshot after;
        if (GrabScreen(m.run.display, "root", &after)) {
            const Sighting then = Spot(after, name, now, m.run.kept / "hunt-name.ppm");
            if (then.found) {
                const int moved = across ? now.x - then.x : now.y - then.y;
                const double g = double(off > 0 ? moved : -moved) / ms;
                if (g > 0.0) gain[axis] = std::clamp(0.5 * gain[axis] + 0.5 * g, 0.05, 20.0);
                // A tap the view did not follow was too short to be seen: the next is longer.
                if (std::abs(moved) < 3) gain[axis] = std::max(gain[axis] * 0.6, 0.05);
                notes << " moved " << moved;
            }
            seen = then;
        } else {
            seen = now;
        }
        notes << std::endl;
    }
}

// The text of the score tables: white, the leader's gold (a craft's yellow hull behind is neither).
bool TableInk(const uint8_t* p) {
    const bool white = p[0] >= 200 && p[1] >= 200 && p[2] >= 200;
    const bool gold = p[0] >= 230 && p[1] >= 190 && p[2] <= 40;
    return white || gold;
}

// A score table in a part of shot `name` of a machine's screen: frags by name, for the names read
// (the parts read kept as `kept`-names and -frags). Its names and its frags stand in two columns;
// each column is read on its own, as a lone digit far beyond a name is often misread, and the
// lines of the two are taken row by row.
std::map<std::string, int> ReadTable(Machine& m, const std::string& name, const std::string& kept, int x0, int y0,
                                     int x1, int y1) {
    const Screenshot& s = m.run.shots[name];
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, s.width), y1 = std::min(y1, s.height);
    // The runs of columns that hold ink, a run going on over gaps narrower than a space: the
    // names, then the frags, with perhaps a light of the scene on either side; each two runs side
    // by side are read as the table until one reads.
    std::vector<std::pair<int, int>> runs;
    for (int x = x0; x < x1; ++x) {
        bool ink = false;
        for (int y = y0; y < y1 && !ink; ++y)
            ink = TableInk(s.At(x, y));
        if (!ink) continue;
        if (!runs.empty() && x - runs.back().second <= 8) runs.back().second = x;
        else runs.push_back({x, x});
    }
    std::map<std::string, int> out;
    for (size_t r = 0; r + 1 < runs.size() && r < 3 && out.empty(); ++r) {
        const int left = r == 0 ? x0 : (runs[r - 1].second + runs[r].first) / 2;
        const int split = (runs[r].second + runs[r + 1].first) / 2;
        const int right = r + 2 < runs.size() ? (runs[r + 1].second + runs[r + 2].first) / 2 : x1;
        const std::vector<std::string> names =
            Lines(ocr::ReadPart(s, left, y0, split, y1, m.run.kept / (kept + "-names.ppm"), TableInk));
        const std::vector<std::string> frags =
            Lines(ocr::ReadPart(s, split, y0, right, y1, m.run.kept / (kept + "-frags.ppm"), TableInk));
        if (names.size() != frags.size()) continue;
        for (size_t i = 0; i < names.size(); ++i) {
            const std::vector<std::string> words = ocr::Words(frags[i]);
            const std::string who = PlayerNamed(ocr::Words(names[i]).back());
            if (who.empty() || words.size() != 1 || !std::all_of(words[0].begin(), words[0].end(), ::isdigit))
                continue;
            out[who] = std::atoi(words[0].c_str());
        }
    }
    return out;
}

// The score table at the top left of shot `name` of a machine's screen.
std::map<std::string, int> ReadTable(Machine& m, const std::string& name) {
    return ReadTable(m, name, name, 0, 0, 330, 96);
}

// The end-of-game table in the middle of shot `name` of a machine's screen.
std::map<std::string, int> ReadEndTable(Machine& m, const std::string& name) {
    const Screenshot& s = m.run.shots[name];
    return ReadTable(m, name, name + "-end", s.width / 4, s.height / 4, s.width * 3 / 4, s.height * 3 / 4);
}

// Whether a machine's program is back at its title (game mode 7 or 8), as its state log says.
bool AtTitle(const Machine& m) {
    const std::vector<State> seen = ReadStates(m.run.states);
    return !seen.empty() && (seen.back().mode == 7 || seen.back().mode == 8);
}

// The person's eye on the middle of each screen, where the end-of-game table shows, from the
// moment the next kill may end the match until that machine is back at its title: looks whose
// table ink changed are kept as they come and read after, so that however long reading takes on
// a busy machine, the table's seconds up are not missed.
struct EndWatch {
    static constexpr size_t kKept = 32; // the newest looks of a screen (the table stays 8 s)
    Machine* machines[3];
    std::atomic<bool> armed{false}, stop{false};
    std::vector<Screenshot> looks[3];
    std::thread thread;

    explicit EndWatch(Machine* const (&all)[3]) : machines{all[0], all[1], all[2]}, thread([this] { Run(); }) {}
    ~EndWatch() { Finish(); }
    void Finish() {
        stop = true;
        if (thread.joinable()) thread.join();
    }
    void Run() {
        while (!stop) {
            for (int i = 0; i < 3 && armed; ++i) {
                if (AtTitle(*machines[i])) continue;
                Screenshot shot;
                if (!GrabScreen(machines[i]->run.display, "root", &shot)) continue;
                Screenshot look = Crop(shot, shot.width / 4, shot.height / 4, shot.width * 3 / 4, shot.height * 3 / 4);
                if (!looks[i].empty() && SameInk(looks[i].back(), look, TableInk)) continue;
                if (looks[i].size() == kKept) looks[i].erase(looks[i].begin());
                looks[i].push_back(std::move(look));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    }
};

// Where the line of fire runs: in a match the view is the craft's own, so its nose points at the
// middle of the view, and the bullet gun's line runs beside the nose within a craft's beam; the
// name over a craft stands 20 rows over its middle. The players come into play 300 units and
// more apart, out of each other's reach, and a sunk player comes back at any of the level's three
// spawn points: the hunter finds it again wherever it is and swims to it. The hunter's volleys
// wait for the tables to be read alike, so each kill takes a few seconds more.
TEST(RealTime, TwoPlayersFightFarFromTheHostAndEveryScreenShowsTheSameScores) {
    ASSERT_TRUE(ocr::HaveTesseract());
    const uint16_t port = PlatformDplayFreePort();
    ASSERT_NE(port, 0);
    Machine host, fighters[2];
    std::string why;
    if (!host.Start(port, &why)) FAIL() << "host: " << why;
    const auto started = Clock::now();
    // The host's person hosts with its name and the frag limit.
    const bool hostPlays = host.ToConnectionMenu(true) && host.HostFromConnectionMenu(kHost, kFragLimit);
    if (!hostPlays) host.run.Shoot("host-unplayed");
    ASSERT_TRUE(hostPlays) << "the host never played; its screens: " << ReadFile(host.run.states.string())
                           << ReadFile(host.run.err);
    // The players' programs start once the host plays, and their people reach their connection
    // menus while the host swims off: no program stands in its menus for the host's whole way.
    for (Machine& f : fighters)
        if (!f.Start(port, &why)) FAIL() << "player: " << why;
    bool ready[2] = {};
    std::thread toMenus[2];
    for (int i = 0; i < 2; ++i)
        toMenus[i] = std::thread([&, i] { ready[i] = fighters[i].ToConnectionMenu(false); });
    // Whichever way the test leaves, the people are back before the programs end.
    struct JoinAll {
        std::thread* threads;
        ~JoinAll() {
            for (int i = 0; i < 2; ++i)
                if (threads[i].joinable()) threads[i].join();
        }
    } joinMenus{toMenus};

    // The host climbs off the floor (Q) at its craft's spawn point, by the level's south-west
    // corner looking east, and swims (W) up the west edge to the north-west corner, until its
    // craft lies within 30 units of the north edge (for at most 120 s of its game's clock): far
    // from the other two spawn points and from the ways between them. Which way it heads it sees
    // from its craft's places, logged once a second of play, and it turns towards the corner with
    // taps of D (right) and A (left), each seen in the log before the next.
    constexpr float kHostCornerX = 20.0f, kHostCornerZ = 325.0f;
    Person& hostPerson = *host.run.person;
    hostPerson.Hold("q", 2000);
    host.Hold("w", true);
    float hostZ = 0.0f;
    uint32_t looked = 0;
    for (const uint32_t from = hostPerson.GameNow(); hostPerson.GameNow() - from < 120000 && hostZ < 310.0f;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const std::vector<CraftState> craft = ReadCraft(host.run.states);
        if (craft.size() < 2) continue;
        const CraftState &a = craft[craft.size() - 2], &b = craft.back();
        hostZ = b.z;
        if (b.ms == looked) continue; // the last turn not seen yet
        looked = b.ms;
        // It heads for the corner itself, not merely north: a course bent east on the way up
        // would end by the north edge's spawn point, where the fight may come.
        const float dx = b.x - a.x, dz = b.z - a.z;
        const float tx = kHostCornerX - b.x, tz = kHostCornerZ - b.z;
        const float cross = dx * tz - dz * tx, dot = dx * tx + dz * tz;
        const float lengths = std::sqrt((dx * dx + dz * dz) * (tx * tx + tz * tz));
        if (dot > 0.0f && std::fabs(cross) < 0.3f * lengths) continue;
        // A right turn (D) swings the heading from the x axis towards the z axis: the corner on
        // that side, right; else left.
        Tap(host, cross > 0.0f ? "d" : "a", 150);
    }
    host.Hold("w", false);
    host.run.Shoot("host-swim");
    for (std::thread& t : toMenus)
        t.join();
    ASSERT_GE(hostZ, 310.0f) << "the host's craft never swam up the west edge (its last place kept as host-swim)";
    ASSERT_TRUE(ready[0] && ready[1]) << "a player never reached its connection menu";

    // The players join one after the other, each with its name.
    for (int i = 0; i < 2; ++i) {
        bool found = false;
        const bool plays = fighters[i].JoinFromConnectionMenu(3, &found, kNames[i]);
        ASSERT_TRUE(found) << kNames[i] << " never found the host's session";
        ASSERT_TRUE(plays) << kNames[i] << " never played: " << ReadFile(fighters[i].run.err);
    }

    // The hunted player, a moment after it comes into play, swims on (W) a few lengths from where
    // it starts, so that what its craft leaves where it sinks lies apart from the place it comes
    // back at, and then keeps its hands off the keys.
    fighters[1].run.person->Wait(3.0);
    fighters[1].run.person->Hold("w", 500);

    // The fight, until the match ends. In each round the three screens are shot one after the
    // other and their tables read. The first player hunts the second; after each volley the hunter
    // holds its fire until a round begun after it has read the three tables alike, so that the
    // tables after each kill are read before the next.
    std::atomic<bool> stop{false};
    std::atomic<int64_t> agreedAt{0};
    std::thread hunter([&] { Hunt(fighters[0], fighters[1], kNames[1], stop, agreedAt); });
    // The person stops before the programs end, whichever way the test leaves.
    struct StopHunt {
        std::atomic<bool>& stop;
        std::thread& hunter;
        ~StopHunt() {
            stop = true;
            if (hunter.joinable()) hunter.join();
        }
    } stopHunt{stop, hunter};
    Machine* all[3] = {&host, &fighters[0], &fighters[1]};
    const char* label[3] = {"host", "copper", "silver"};
    std::map<int, std::map<std::string, int>> agreed; // by the frags counted in all
    std::map<std::string, int> last[3], ends[3];
    auto endRead = [&](int i) { return !ends[i].empty(); };
    int unread[3] = {};
    EndWatch endWatch(all);
    // What each screen's table showed when it was last read, and what it read: a table whose
    // ink has not changed since is not read again, so that a round keeps up with the fight.
    struct TableSeen {
        Screenshot ink;
        std::map<std::string, int> table;
    } read[3];
    // Twelve minutes of the hunter's game's clock (a swim across the level, with the looks and
    // turns on the way, takes about two; on two loaded cores the person's looks and taps lag the
    // view, and one run made a single kill in eight).
    Person& hunterPerson = *fighters[0].run.person;
    // The rounds' pace, on clocks of their own (the hunter's person reads its clocks on its thread).
    GameClock roundClock(fighters[0].run.states);
    const auto hunterProgram = [&] { return ProgramMs({fighters[0].run.states, fighters[0].run.rates}); };
    for (const uint32_t from = hunterPerson.GameNow();
         hunterPerson.GameNow() - from < 720000 && !endRead(0) && !endRead(1) && !endRead(2);) {
        const int64_t began = Clock::now().time_since_epoch().count();
        const uint32_t roundGame = roundClock.Now(), roundProgram = hunterProgram();
        std::map<std::string, int> now[3];
        for (int i = 0; i < 3; ++i)
            if (Screenshot look; GrabScreen(all[i]->run.display, "root", &look))
                all[i]->run.shots[std::string("table-") + label[i]] = std::move(look);
        for (int i = 0; i < 3; ++i) {
            const std::string shot = std::string("table-") + label[i];
            Screenshot ink = Crop(all[i]->run.shots[shot], 0, 0, 330, 96);
            if (read[i].table.size() == 3 && SameInk(ink, read[i].ink, TableInk, 2)) {
                now[i] = read[i].table;
            } else {
                // A changed table is read, and its look kept beside the shots.
                WritePpm((all[i]->run.kept / (shot + ".ppm")).string(), all[i]->run.shots[shot]);
                now[i] = ReadTable(*all[i], shot);
                read[i] = {std::move(ink), now[i]};
            }
            if (now[i].size() == 3) last[i] = now[i];
            // A screen without its table at the top left may show the end-of-game table.
            else if ((ends[i] = ReadEndTable(*all[i], shot)).empty() && unread[i] < 12)
                WritePpm((all[i]->run.kept / (shot + "-unread-" + std::to_string(unread[i]++) + ".ppm")).string(),
                         all[i]->run.shots[shot]);
        }
        if (now[0].size() == 3 && now[0] == now[1] && now[0] == now[2]) {
            agreedAt = began;
            if (Sum(now[0]) > 0) agreed.emplace(Sum(now[0]), now[0]);
            if (Sum(now[0]) >= kFragLimit - 1) endWatch.armed = true;
        }
        // The next round half a second of the hunter's game on (a second of its program's clock
        // while the game stands): a table changes with a kill and stays, and the end-of-game
        // table stays up for seconds, so rounds back to back would only take the programs' cores.
        while (roundClock.Now() - roundGame < 500 && hunterProgram() - roundProgram < 1000 && !hunterPerson.Ended())
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    stop = true;
    hunter.join();
    ASSERT_TRUE(endRead(0) || endRead(1) || endRead(2))
        << "the match never ended; the tables read: host " << Show(last[0]) << " / " << Show(last[1]) << " / "
        << Show(last[2]);
    // The end-of-game table, looked at on every screen while it stays up (until that machine
    // goes back to its title, for at most 20 s of the host's clock): each keeps every player's
    // row while the machines close their sessions under it; each must show at least its own
    // player's row, and every row's frags as counted. The watch's looks, kept since the tables
    // agreed on the kill before the last, are read after.
    const std::string own[3] = {kHost, kNames[0], kNames[1]};
    endWatch.armed = true;
    for (Person::Since shown(*host.run.person); shown.Seconds() < 20.0;) {
        bool looking = false;
        for (int i = 0; i < 3; ++i)
            looking = looking || (!ends[i].count(own[i]) && !AtTitle(*all[i]));
        if (!looking) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    endWatch.Finish();
    const std::vector<Screenshot>(&endLooks)[3] = endWatch.looks;
    for (int i = 0; i < 3; ++i) {
        const Screenshot* lastRead = nullptr;
        for (const Screenshot& look : endLooks[i]) {
            if (ends[i].count(own[i])) break;
            if (lastRead && SameInk(*lastRead, look, TableInk)) continue;
            lastRead = &look;
            const std::string name = std::string("end-") + label[i];
            all[i]->run.shots[name] = look;
            const std::map<std::string, int> read = ReadTable(*all[i], name, name + "-end", 0, 0, look.width, look.height);
            if (ends[i].empty() || read.count(own[i])) ends[i] = read;
        }
    }
    // Every kill before the last was read alike on the three tables at the top left; the last
    // ends the match, its killer's frags at the limit, and every end-of-game table shows the
    // frags of the tables before it with that one more.
    for (int k = 1; k < kFragLimit; ++k)
        EXPECT_EQ(agreed.count(k), 1u) << "after kill " << k << " the screens never read alike";
    ASSERT_EQ(agreed.count(kFragLimit - 1), 1u);
    std::map<std::string, int> final = agreed[kFragLimit - 1];
    const auto winner = std::max_element(final.begin(), final.end(),
                                         [](const auto& a, const auto& b) { return a.second < b.second; });
    ++winner->second;
    EXPECT_EQ(winner->second, kFragLimit) << Show(final);
    // The last kill's victim may still be sinking as the match ends, its table not drawn over the
    // screen it then shows; the host's and the winner's tables always show.
    for (int i = 0; i < 3; ++i) {
        if (i < 2 || !ends[i].empty()) {
            EXPECT_EQ(ends[i].count(own[i]), 1u) << label[i] << "'s end-of-game table read: " << Show(ends[i]);
        }
        for (const auto& [name, frags] : ends[i])
            EXPECT_EQ(frags, final[name]) << label[i] << "'s end-of-game table read: " << Show(ends[i])
                                          << "; the scores: " << Show(final);
    }
    // Then each program goes back to its title (game mode 7 or 8).
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(all[i]->run.person->WaitFor([](const State& s) { return s.mode == 7 || s.mode == 8; }, 60))
            << label[i] << " never came back to its title";
    // The fight stayed 100 units and more from the host, which kept still through it.
    const std::vector<CraftState> hostLog = ReadCraft(host.run.states);
    ASSERT_FALSE(hostLog.empty());
    const CraftState& hostAt = hostLog.back();
    for (Machine& f : fighters)
        for (const CraftState& c : ReadCraft(f.run.states)) {
            const float dx = c.x - hostAt.x, dy = c.y - hostAt.y, dz = c.z - hostAt.z;
            EXPECT_GE(std::sqrt(dx * dx + dy * dy + dz * dz), 100.0f)
                << "a player at " << c.x << "," << c.y << "," << c.z << " came near the host at " << hostAt.x
                << "," << hostAt.y << "," << hostAt.z;
        }
    std::printf("the match took %.0f s\n", std::chrono::duration<double>(Clock::now() - started).count());
    for (Machine* m : all)
        EXPECT_EQ(m->End(), 0);
}

} // namespace

} // namespace realtime_fight_test

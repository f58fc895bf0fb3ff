// Header-only: what a person at a network match in real time sees and does: the names over the
// other crafts and the score tables read from the screen, and a hunter's way of finding another
// player's craft by its name, swimming to it and firing.
#pragma once

#include "tests/game/multiplayer/realtime_machine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace realtime {
namespace hunt {

inline bool White(const uint8_t* p) {
    return p[0] >= 170 && p[1] >= 170 && p[2] >= 170;
}

// A run of words a person sees on the screen: its box.
struct Box {
    int x0, y0, x1, y1;
};

// The lines of white text in the view (the player list at the top left, the ticker at the bottom
// and the HUD's edges left out): the name tags over the other crafts. Two names side by side
// at heights a few rows apart (a craft far behind the one aimed at) share rows: each is taken
// with its own rows.
inline std::vector<Box> Tags(const Screenshot& shot) {
    const int w = shot.width, h = shot.height;
    const int top = h / 6, bottom = h * 7 / 8, left = w / 16, right = w * 15 / 16;
    // Rows holding white.
    std::vector<int> rows(size_t(h), 0);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            rows[size_t(y)] += White(shot.At(x, y));
    std::vector<Box> out;
    for (int y = top; y < bottom;) {
        if (rows[size_t(y)] == 0) {
            ++y;
            continue;
        }
        int y1 = y;
        while (y1 < bottom && rows[size_t(y1)] > 0)
            ++y1;
        // The band's columns holding white, split where they lie 12 pixels or more apart; each
        // piece's own rows are those of the band where it holds white.
        std::vector<int> xs;
        for (int x = left; x < right; ++x)
            for (int yy = y; yy < y1; ++yy)
                if (White(shot.At(x, yy))) {
                    xs.push_back(x);
                    break;
                }
        for (size_t i = 0; i < xs.size();) {
            size_t j = i;
            while (j + 1 < xs.size() && xs[j + 1] - xs[j] < 12)
                ++j;
            const int x0 = xs[i], x1 = xs[j] + 1;
            int py0 = y1, py1 = y;
            for (int yy = y; yy < y1; ++yy)
                for (int x = x0; x < x1; ++x)
                    if (White(shot.At(x, yy))) {
                        py0 = std::min(py0, yy), py1 = std::max(py1, yy + 1);
                        break;
                    }
            const int width = x1 - x0;
            if (py1 - py0 >= 4 && py1 - py0 <= 16 && width >= 14 && width <= 160) out.push_back({x0, py0, x1, py1});
            i = j + 1;
        }
        y = y1;
    }
    return out;
}

// Whether OCR's `read` holds the name, a letter misread in four allowed.
inline bool ReadsName(const std::string& read, const std::string& name) {
    for (const std::string& word : ocr::Words(read))
        if (ocr::EditDistance(word, name) <= std::max<size_t>(1, name.size() / 4)) return true;
    return false;
}

// The player of the match (one of `players`) whose name a word read is, a letter misread in four
// allowed; empty for none.
inline std::string PlayerNamed(const std::vector<std::string>& players, const std::string& word) {
    for (const std::string& n : players)
        if (ocr::EditDistance(word, n) <= std::max<size_t>(1, n.size() / 4)) return n;
    return {};
}

// The lines of a text read that hold something.
inline std::vector<std::string> Lines(const std::string& read) {
    std::vector<std::string> out;
    std::istringstream lines(read);
    for (std::string line; std::getline(lines, line);)
        if (!ocr::Words(line).empty()) out.push_back(line);
    return out;
}

inline std::string Show(const std::map<std::string, int>& table) {
    std::string s;
    for (const auto& [name, frags] : table)
        s += name + " " + std::to_string(frags) + "; ";
    return s.empty() ? "nothing" : s;
}

inline int Sum(const std::map<std::string, int>& table) {
    int n = 0;
    for (const auto& row : table)
        n += row.second;
    return n;
}

// The fill of the energy bar under a name: the pixels of its colours (cyan above half, yellow,
// red) in the rows below the name.
inline int BarFill(const Screenshot& shot, const Box& name) {
    return CountWhere(shot, name.x0 - 2, name.y1, name.x1 + 2, name.y1 + 8, [](int r, int g, int b) {
        const bool cyan = r < 90 && g > 170 && b > 170, yellow = r > 170 && g > 170 && b < 90;
        const bool red = r > 170 && g < 90 && b < 90;
        return cyan || yellow || red;
    });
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
inline Sighting Spot(const Screenshot& shot, const std::string& other, const Sighting& last,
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

// Waits until the view stops swinging: a craft turns on for a second and more after its key is
// let go, and the water's even blue hides a swing from a look at the whole screen. A person
// watches the name it aims at: the view has settled once the name stands within a few pixels in
// two looks 300 ms of the game's clock apart. Without the name in sight, two looks that differ
// little in their pixels. For at most 3 s of the game's clock. Returns the last sighting (of the
// name, from `seen` on), and notes how the name moved on the way.
inline Sighting Settle(Machine& m, const std::string& name, Sighting seen, const fs::path& kept, std::ostream& notes) {
    Person& p = *m.run.person;
    Screenshot before;
    if (!GrabScreen(m.run.display, "root", &before)) return seen;
    seen = Spot(before, name, seen, kept);
    uint32_t lookedAt = p.GameNow();
    const uint32_t from = lookedAt;
    notes << " settle";
    while (p.GameNow() - from < 3000) {
        // The next look 300 ms of the game's clock after the last: a look costs far less than a
        // frame on a loaded machine, and two looks at one frame would show a turning view still.
        while (p.GameNow() - lookedAt < 300 && !p.Ended() && p.GameStill() < 5.0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (p.Ended() || p.GameStill() >= 5.0) break;
        lookedAt = p.GameNow();
        Screenshot now;
        if (!GrabScreen(m.run.display, "root", &now) || now.rgb.size() != before.rgb.size()) break;
        const Sighting then = Spot(now, name, seen, kept);
        if (seen.found && then.found) {
            const int dx = then.x - seen.x, dy = then.y - seen.y;
            notes << " " << (lookedAt - from) << ":" << dx << "," << dy;
            seen = then;
            if (std::abs(dx) <= 3 && std::abs(dy) <= 3) break;
        } else {
            long changed = 0, n = 0;
            for (size_t i = 0; i < now.rgb.size(); i += 3 * 7, ++n)
                changed += std::abs(int(now.rgb[i + 1]) - int(before.rgb[i + 1])) > 24;
            notes << " " << (lookedAt - from) << (then.found ? ":found/" : ":/") << changed;
            seen = then;
            if (!then.found && changed * 1000 < n) break;
        }
        before = std::move(now);
    }
    return seen;
}

// The shortest tap of a key the hunter makes (ms).
inline constexpr int kShortestTap = 20;

// Whether the other's craft shows under its name: the name is drawn over a craft at any
// distance, the craft itself only once it is near (the scene ends a short way off, in the
// water's haze). Counts the pixels round the craft's middle, under the name and its energy bar,
// that are not the water's blue.
inline int CraftPixels(const Screenshot& shot, const Sighting& s) {
    return CountWhere(shot, s.x - 30, s.name.y0 + 18, s.x + 30, s.name.y0 + 32,
                      [](int r, int g, int b) { return !(b > r + 50 && b > g + 50); });
}

// The pixels a craft covers round its middle once it shows (within the scene's 30 units, as
// near as a shot at it counts over, it covers a hundred and more; farther off, none), and once it
// is near enough for a steady aim (some 20 units).
inline constexpr int kShownPixels = 40, kNearPixels = 250;

// A tap of a key for `ms` of the real clock, down and up in one go (two calls of the key tool
// apart would hold it for as long as the second takes to start).
inline void Tap(Machine& m, const char* key, int ms) {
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
// How a hunter closes in and fires: it swims on until the other's craft covers `nearPixels`
// round its middle, holds its fire until it covers `firePixels`, and fires for `volleyMs`.
struct HuntStyle {
    int nearPixels = kNearPixels, firePixels = 0, volleyMs = 1000;
};

inline void Hunt(Machine& m, Machine& other, const std::string& name, const std::atomic<bool>& stop,
          const std::atomic<int64_t>& agreedAt, const HuntStyle& style = {}) {
    Person& p = *m.run.person;
    // What it keeps is named after its prey: two hunters keep theirs apart.
    const std::string kept = "hunt-" + name;
    std::ofstream notes(m.run.kept / (kept + ".txt"));
    const fs::path keptName = m.run.kept / (kept + "-name.ppm");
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
        const Sighting now = Spot(shot, name, seen, keptName);
        if (++looks % 10 == 0) WritePpm((m.run.kept / (kept + ".ppm")).string(), shot);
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
                notes << " s";
                p.Hold("s", 2000);
                seen = Settle(m, name, now, keptName, notes);
                notes << std::endl;
                lostLooks = 4;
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
            notes << " " << key << " " << ms;
            tap(key, ms);
            if (!back && !level) noseUp += (noseUp > 0.0 ? -ms : ms) * gain[1];
            seen = Settle(m, name, now, keptName, notes);
            notes << std::endl;
            continue;
        }
        lostLooks = 0;
        const int dx = now.x - w / 2, dy = now.y - h / 2;
        // Near enough to the middle: the line of fire passes through the craft's beam. Nearer
        // than the shortest tap would move it is as near as it gets.
        // Once its craft shows it is aimed at more finely: a miss by a tap's swing is a miss, and
        // a tip of the nose swings the view only a little.
        const bool shows = craft >= kShownPixels, near = craft >= style.nearPixels;
        const double nearX = std::max(w / 30.0, std::min(kShortestTap * gain[0] * 0.6, shows ? w / 24.0 : w));
        const double nearY = shows ? h / 48.0 : std::max(h / 30.0, kShortestTap * gain[1] * 0.6);
        const bool aimed = std::abs(dx) <= nearX && std::abs(dy) <= nearY;
        // Roughly ahead, as near as a swim needs (a craft a little above or below is kept near
        // the middle's height, or the swim passes over or under it).
        const bool ahead = std::abs(dx) <= w / 10 && std::abs(dy) <= h / 20;
        if (aimed && agreedAt > volleyEnded && craft >= style.firePixels) {
            notes << " fire" << std::endl;
            p.Hold("space", style.volleyMs);
            volleyEnded = Clock::now().time_since_epoch().count();
            if (++volleys <= 12)
                WritePpm((m.run.kept / (kept + "-volley-" + std::to_string(volleys) + ".ppm")).string(), shot);
            seen = now;
            continue;
        }
        if (ahead && !near) {
            // A stretch of swimming towards it, a short one once its craft shows; the craft turns
            // on its own a little as it swims, so it looks again once the view has settled.
            notes << " swim";
            p.Hold("w", shows ? 800 : 2500);
            seen = Settle(m, name, now, keptName, notes);
            notes << std::endl;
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
        // What the tap did, once the view has settled.
        const Sighting then = Settle(m, name, now, keptName, notes);
        if (then.found) {
            const int moved = across ? now.x - then.x : now.y - then.y;
            const double g = double(off > 0 ? moved : -moved) / ms;
            if (g > 0.0) gain[axis] = std::clamp(0.5 * gain[axis] + 0.5 * g, 0.05, 20.0);
            // A tap the view did not follow was too short to be seen: the next is longer.
            if (std::abs(moved) < 3) gain[axis] = std::max(gain[axis] * 0.6, 0.05);
            notes << " moved " << moved;
        }
        seen = then;
        notes << std::endl;
    }
}

// Two people hunting each other, one at each of `machines` (which outlive them), each for the
// other's player by its name (`names` by machine), from their making until Stop or their end,
// whichever way the test leaves: the people stop before the programs end. `agreedAt` is Hunt's.
struct Hunters {
    std::atomic<bool> stop{false};
    std::thread people[2];
    Hunters(Machine* machines[2], const std::vector<std::string>& names, const std::atomic<int64_t>& agreedAt) {
        for (int i = 0; i < 2; ++i)
            people[i] = std::thread(
                [this, machines, &names, &agreedAt, i] { Hunt(*machines[i], *machines[1 - i], names[size_t(1 - i)], stop, agreedAt); });
    }
    ~Hunters() { Stop(); }
    void Stop() {
        stop = true;
        for (std::thread& t : people)
            if (t.joinable()) t.join();
    }
};

// The text of the score tables: white, the leader's gold (a craft's yellow hull behind is neither).
inline bool TableInk(const uint8_t* p) {
    const bool white = p[0] >= 200 && p[1] >= 200 && p[2] >= 200;
    const bool gold = p[0] >= 230 && p[1] >= 190 && p[2] <= 40;
    return white || gold;
}

// A score table in a part of shot `name` of a machine's screen: frags by name, for the names read
// (the parts read kept as `kept`-names and -frags). Its names and its frags stand in two columns;
// each column is read on its own, as a lone digit far beyond a name is often misread, and the
// lines of the two are taken row by row.
inline std::map<std::string, int> ReadTable(Machine& m, const std::vector<std::string>& players,
                                            const std::string& name, const std::string& kept, int x0, int y0,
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
        std::vector<std::string> frags =
            Lines(ocr::ReadPart(s, split, y0, right, y1, m.run.kept / (kept + "-frags.ppm"), TableInk));
        // The reader takes some digits of the table's font for letters at one size (a 3 for an
        // a, three times enlarged): a column that does not read as numbers is read again at
        // another, as a person leans back.
        const auto numbers = [](const std::vector<std::string>& lines) {
            return std::all_of(lines.begin(), lines.end(), [](const std::string& line) {
                const std::vector<std::string> words = ocr::Words(line);
                return words.size() == 1 && std::all_of(words[0].begin(), words[0].end(), ::isdigit);
            });
        };
        if (names.size() != frags.size() || !numbers(frags))
            frags = Lines(ocr::ReadPart(s, split, y0, right, y1, m.run.kept / (kept + "-frags-2.ppm"), TableInk, 2));
        if (names.size() != frags.size()) continue;
        for (size_t i = 0; i < names.size(); ++i) {
            const std::vector<std::string> words = ocr::Words(frags[i]);
            const std::string who = PlayerNamed(players, ocr::Words(names[i]).back());
            if (who.empty() || words.size() != 1 || !std::all_of(words[0].begin(), words[0].end(), ::isdigit))
                continue;
            out[who] = std::atoi(words[0].c_str());
        }
    }
    return out;
}

// The score table at the top left of shot `name` of a machine's screen.
inline std::map<std::string, int> ReadTable(Machine& m, const std::vector<std::string>& players,
                                            const std::string& name) {
    return ReadTable(m, players, name, name, 0, 0, 330, 96);
}

// A person's reading of one screen's score table at the top left, round after round: what it
// showed when it was last read, and what it read. A table whose ink has not changed since is not
// read again, so that a round keeps up with the fight; a changed one is read, and its look kept
// beside the shots.
struct TableSeen {
    Screenshot ink;
    std::map<std::string, int> table;

    std::map<std::string, int> Read(Machine& m, const std::vector<std::string>& players, const std::string& shot) {
        Screenshot now = Crop(m.run.shots[shot], 0, 0, 330, 96);
        if (table.size() == players.size() && SameInk(now, ink, TableInk, 2)) return table;
        WritePpm((m.run.kept / (shot + ".ppm")).string(), m.run.shots[shot]);
        table = ReadTable(m, players, shot);
        ink = std::move(now);
        return table;
    }
};

// The end-of-game table in the middle of shot `name` of a machine's screen.
inline std::map<std::string, int> ReadEndTable(Machine& m, const std::vector<std::string>& players,
                                               const std::string& name) {
    const Screenshot& s = m.run.shots[name];
    return ReadTable(m, players, name, name + "-end", s.width / 4, s.height / 4, s.width * 3 / 4, s.height * 3 / 4);
}

// A death the message ticker told: its killer and its victim, or its victim alone (killer empty)
// for a player lost to its own doing ("<name> was lost").
struct Told {
    std::string killer, victim;
    bool operator==(const Told&) const = default;
};

// One row of the ticker as read: empty, a line of another kind (a player joined or left), or a
// death told.
struct TickerRow {
    enum Kind { kEmpty, kOther, kDeath } kind = kEmpty;
    Told told;
    // A line other than a death, or one the reader could not make out, since it came: it may
    // still be read as a death that was never taken.
    bool unread = false;
    bool operator==(const TickerRow&) const = default;
};

// A ticker line read: a kill line names two players of the match, the killer first; a line with
// one name and "lost" is that player's own death.
inline TickerRow ParseTickerLine(const std::string& read, const std::vector<std::string>& players) {
    TickerRow row;
    std::vector<std::string> names;
    bool lost = false;
    for (const std::string& word : ocr::Words(read)) {
        if (const std::string who = PlayerNamed(players, word); !who.empty()) names.push_back(who);
        else lost = lost || ocr::EditDistance(word, "lost") <= 1;
    }
    if (names.empty() && ocr::Words(read).empty()) return row;
    row.kind = TickerRow::kOther;
    if (names.size() == 2 && names[0] != names[1]) {
        row.kind = TickerRow::kDeath;
        row.told = {names[0], names[1]};
    } else if (names.size() == 1 && lost) {
        row.kind = TickerRow::kDeath;
        row.told = {std::string(), names[0]};
    }
    return row;
}

// A person's reading of one screen's message ticker, look after look: its three rows, 16 pixels
// apart from 420 (on a 480-line screen; the newest lowest), each line white and centred, shown
// 5 s; a new line pushes the others up a row. Each death told is taken once, in the order told:
// the rows of a look are the last look's moved up by the lines told since, the new ones below.
struct TickerSeen {
    Screenshot ink;
    TickerRow rows[3];
    std::vector<Told> told;
    int unsure = 0; // looks whose rows were no move of the last look's

    static bool Ink(const uint8_t* p) { return p[0] >= 200 && p[1] >= 200 && p[2] >= 200; }

    void Read(Machine& m, const std::vector<std::string>& players, const std::string& shot) {
        const Screenshot& s = m.run.shots[shot];
        const int top = 420 * s.height / 480;
        Screenshot now = Crop(s, 0, top - 2, s.width, std::min(s.height, top + 52));
        if (!ink.rgb.empty() && SameInk(now, ink, Ink, 2)) return;
        ink = std::move(now);
        TickerRow cur[3];
        for (int i = 0; i < 3; ++i) {
            const int y = top + 16 * i;
            if (CountWhere(s, 0, y + 4, s.width, y + 12, [](int r, int g, int b) { return r >= 200 && g >= 200 && b >= 200; }) < 6)
                continue;
            const std::string kept = shot + "-ticker" + std::to_string(i) + ".ppm";
            cur[i] = ParseTickerLine(ocr::ReadPart(s, 0, y - 1, s.width, y + 17, m.run.kept / kept, Ink), players);
        }
        // The fewest lines told since the last look that the rows show. A row not made out (a
        // flash behind its letters) in this look or the last stands for whatever it was.
        int pushed = -1;
        for (int n = 0; n <= 3 && pushed < 0; ++n) {
            bool fits = true;
            for (int r = 0; r < 3 && fits; ++r) {
                if (r + n <= 2)
                    fits = cur[r].kind == TickerRow::kEmpty || cur[r].kind == TickerRow::kOther ||
                           rows[r + n].kind == TickerRow::kOther || cur[r] == rows[r + n];
                else
                    fits = cur[r].kind != TickerRow::kEmpty;
            }
            if (fits) pushed = n;
        }
        if (pushed < 0) {
            ++unsure;
            pushed = 0;
            for (int r = 0; r < 3; ++r)
                if (cur[r].kind == TickerRow::kDeath &&
                    std::find(std::begin(rows), std::end(rows), cur[r]) == std::end(rows))
                    pushed = 3 - r;
        }
        // A death is taken once: as it comes, or, when it was not made out then, when it first is.
        // A row not made out now keeps what the last look made of it.
        TickerRow next[3];
        for (int r = 0; r < 3; ++r) {
            const TickerRow* before = r + pushed <= 2 ? &rows[r + pushed] : nullptr;
            next[r] = cur[r];
            if (cur[r].kind == TickerRow::kDeath) {
                if (!before || before->unread) told.push_back(cur[r].told);
            } else if (cur[r].kind == TickerRow::kOther) {
                if (before && before->kind != TickerRow::kEmpty) next[r] = *before;
                else next[r].unread = true;
            }
        }
        std::copy(std::begin(next), std::end(next), std::begin(rows));
    }
    // The frags the deaths told give each player: one a kill, one less its own death.
    std::map<std::string, int> Frags() const {
        std::map<std::string, int> out;
        for (const Told& t : told) {
            if (t.killer.empty()) --out[t.victim];
            else ++out[t.killer];
        }
        return out;
    }
    std::string Show() const {
        std::string out;
        for (const Told& t : told)
            out += (t.killer.empty() ? t.victim + " was lost" : t.killer + " killed " + t.victim) + "; ";
        return out.empty() ? "nothing" : out;
    }
};

// Whether a machine's program is back at its title (game mode 7 or 8), as its state log says.
inline bool AtTitle(const Machine& m) {
    const std::vector<State> seen = ReadStates(m.run.states);
    return !seen.empty() && (seen.back().mode == 7 || seen.back().mode == 8);
}

// The person's eye on the middle of each screen, where the end-of-game table shows, from the
// moment the next kill may end the match until that machine is back at its title: looks whose
// table ink changed are kept as they come and read after, so that however long reading takes on
// a busy machine, the table's seconds up are not missed.
struct EndWatch {
    static constexpr size_t kKept = 32; // the newest looks of a screen (the table stays 8 s)
    std::vector<Machine*> machines;
    std::atomic<bool> armed{false}, stop{false};
    std::vector<std::vector<Screenshot>> looks;
    std::thread thread;

    explicit EndWatch(std::vector<Machine*> all)
        : machines(std::move(all)), looks(machines.size()), thread([this] { Run(); }) {}
    ~EndWatch() { Finish(); }
    void Finish() {
        stop = true;
        if (thread.joinable()) thread.join();
    }
    void Run() {
        while (!stop) {
            for (size_t i = 0; i < machines.size() && armed; ++i) {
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
    // Looks on while a screen whose own player's row (`own`, by screen) is not read yet in
    // `ends` has not gone back to its title, for at most 20 s of `clock`'s program, then reads
    // the looks kept: a screen's table is the last read that holds its own player's row (the
    // shots named after `label`).
    void ReadTables(Person& clock, const std::vector<std::string>& players, const std::vector<std::string>& own,
                    const std::vector<std::string>& label, std::map<std::string, int>* ends) {
        armed = true;
        for (Person::Since shown(clock); shown.Seconds() < 20.0;) {
            bool looking = false;
            for (size_t i = 0; i < machines.size(); ++i)
                looking = looking || (!ends[i].count(own[i]) && !AtTitle(*machines[i]));
            if (!looking) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        Finish();
        for (size_t i = 0; i < machines.size(); ++i) {
            const Screenshot* lastRead = nullptr;
            for (const Screenshot& look : looks[i]) {
                if (ends[i].count(own[i])) break;
                if (lastRead && SameInk(*lastRead, look, TableInk)) continue;
                lastRead = &look;
                const std::string name = "end-" + label[i];
                machines[i]->run.shots[name] = look;
                const std::map<std::string, int> read =
                    ReadTable(*machines[i], players, name, name + "-end", 0, 0, look.width, look.height);
                if (ends[i].empty() || read.count(own[i])) ends[i] = read;
            }
        }
    }
};

} // namespace hunt
} // namespace realtime

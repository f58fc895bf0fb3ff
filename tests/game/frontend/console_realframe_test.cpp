// The in-sub console as a person sees it, in the game's own drawn frames on the sample folder: a
// new campaign's first row waits there with its briefing, and the console's screen holds its own
// colour, its choices' words and the mouse cursor, with nothing of the level (the beacons, the
// lines of light) drawn over it. Kept as screenshots/console-screen.ppm.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <vector>

#include "game/frontend/console.h"
#include "shell/cursor.h"
#include "shell/gamemain.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/row_message_shot.h"

namespace console_realframe_test {

namespace {

// The colour most of a shot shows.
uint32_t MostColour(const Screenshot& shot) {
    std::map<uint32_t, size_t> counts;
    for (size_t i = 0; i + 2 < shot.rgb.size(); i += 3)
        ++counts[uint32_t(shot.rgb[i]) << 16 | uint32_t(shot.rgb[i + 1]) << 8 | shot.rgb[i + 2]];
    return std::max_element(counts.begin(), counts.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
}

TEST(ConsoleRealFrames, TheConsoleScreenShowsItsWordsAndNothingOfTheLevel) {
    const std::filesystem::path kept = RowShotFolder(); // before the game makes its folder current
    RealFrameGame g;
    ASSERT_TRUE(g.Start());
    ASSERT_TRUE(g.RunUntil([] { return RealFrameInMode(9); }, 90000)) << "the campaign's start never reached the console";
    g.Frames(30); // the console a second on, as a person sees it
    Screenshot shot;
    ExpectRowShotKept(g, 640, kept, "console-screen", &shot);
    if (HasFatalFailure()) return;

    // Where the console's words and the cursor may stand, in the shot's pixels.
    const float sx = float(shot.width) / 640.0f, sy = float(shot.height) / 480.0f;
    std::vector<std::array<int, 4>> words;
    for (const MV2ConsoleOption& o : gMV2Console.options)
        if (o.enabled) words.push_back({int(float(o.left) * sx), int(float(o.top) * sy), int(float(o.right) * sx),
                                        int(float(o.bottom) * sy)});
    ASSERT_FALSE(words.empty()) << "the console offers no choice";
    int32_t mx = 0, my = 0;
    MV2GetMousePosition(&mx, &my);
    words.push_back({int(float(mx) * sx) - 8, int(float(my) * sy) - 8, int(float(mx) * sx) + 40,
                     int(float(my) * sy) + 48});

    const uint32_t screen = MostColour(shot);
    const auto inWords = [&words](int x, int y) {
        return std::any_of(words.begin(), words.end(),
                           [x, y](const std::array<int, 4>& r) { return x >= r[0] && x < r[2] && y >= r[1] && y < r[3]; });
    };
    int other = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const uint8_t* p = shot.At(x, y);
            const uint32_t c = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            if (c != screen && !inWords(x, y)) ++other;
        }
    EXPECT_LE(other, shot.width * shot.height / 500)
        << other << " pixels of the console's screen show something else than its colour, its words and the cursor "
        << "(kept as screenshots/console-screen.ppm)";
}

} // namespace

} // namespace console_realframe_test

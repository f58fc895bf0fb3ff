// The way the real-program tests take to the menus (ReachMenus) holds a title that ignores Return
// to account within seconds: the sample folder's controls file binds the title's confirm to J
// instead, so the person's Return does nothing there, and the title's own flight would bring the
// menus by itself only after some 30 s of the game's clock.
#include <gtest/gtest.h>

#include "tests/game/realtime_run.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace realtime_title_return_test {

namespace {
using namespace realtime;

// In controls file `file`, the title's (section 7's) bindings of the confirm action (14) to
// Return (key code 0xAB) bound to J instead; false when the file holds none or reads wrong. The
// file: version, section count, each section's id, binding count and bindings (action, scale,
// axis flag, three axis words when set, item count, four words an item), then the curves.
bool BindTheTitlesConfirmToJ(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = 0;
    const auto word = [&](uint32_t* v) {
        if (at + 4 > bytes.size()) return false;
        *v = uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
             uint32_t(bytes[at + 3]) << 24;
        at += 4;
        return true;
    };
    uint32_t version = 0, sections = 0, rebound = 0;
    if (!word(&version) || !word(&sections) || sections > 64) return false;
    for (uint32_t s = 0; s < sections; ++s) {
        uint32_t id = 0, bindings = 0;
        if (!word(&id) || !word(&bindings) || bindings > 1024) return false;
        for (uint32_t b = 0; b < bindings; ++b) {
            uint32_t action = 0, scale = 0, axis = 0, items = 0, skip = 0;
            if (!word(&action) || !word(&scale) || !word(&axis)) return false;
            for (int i = 0; axis && i < 3; ++i)
                if (!word(&skip)) return false;
            if (!word(&items) || items > 64) return false;
            for (uint32_t i = 0; i < items; ++i) {
                const size_t code = at;
                uint32_t key = 0;
                if (!word(&key) || !word(&skip) || !word(&skip) || !word(&skip)) return false;
                if (id == 7 && action == 14 && key == 0xAB) bytes[code] = 'j', ++rebound;
            }
        }
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return rebound > 0 && out.good();
}

// Return on a title that ignores it: the way to the menus fails, and fails within seconds of the
// game's clock, long before the title's flight would bring the menus.
TEST(RealTime, ATitleThatIgnoresReturnFailsTheWayToTheMenusWithinSeconds) {
    RealTimeRun run(640, 480);
    std::string why;
    if (!run.Start(&why, [](const fs::path& dir) { ASSERT_TRUE(BindTheTitlesConfirmToJ(dir / "data" / "ctrls_pc.con")); }))
        FAIL() << why;
    Person& person = *run.person;
    const Clock::time_point from = Clock::now();
    const bool reached = ReachMenus(person);
    const uint32_t game = person.GameNow();
    const double real = std::chrono::duration<double>(Clock::now() - from).count();
    std::printf("the way to the menus ended at %.1f s of the game's clock, after %.1f s of the real clock\n",
                game / 1000.0, real);
    EXPECT_FALSE(reached) << "the menus came to a title that ignores Return: " << person.Noted();
    EXPECT_LT(game, 12000u) << "the way to the menus gave up only at " << game / 1000.0 << " s of the game's clock";
    // The title was up and went on all the while: the person pressed Return at it.
    const std::vector<State> states = ReadStates(run.states);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back().mode, 7) << person.Noted();
    EXPECT_EQ(states.back().sequence, 8) << person.Noted();
}

} // namespace

} // namespace realtime_title_return_test

// What rows from 10 on say, as a person reads it: a row 12 and a row 20 message on screen in the
// game's own frames at 1024 x 768 (the mode chosen in the configuration dialog), read back by
// tesseract, every word of the sample's text; and the longest of the sample's mission texts, a
// row-20 message, at 640 x 480, where the message line is narrowest, read whole (nothing cut
// off). The shots are kept as screenshots/row<N>-message-<mode>.ppm under the working folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tests/game/missions/frames/row_message_shot.h"

namespace {

// Row 12 chosen: level 1, the opening cut-scene, then the radio on the way to the site.
bool ReachRow12(RealFrameGame& g) {
    g.Frames(30);
    return g.StartMission(12) && g.RunUntil([&g] { return g.Logged("cutscene", 0x010FFFFF); }, 5000) &&
           g.RunUntil([] { return RowInMode(0); }, 20000) &&
           g.RunUntil([&g] { return g.Logged("shown", 995); }, 20000);
}

// Row 20 chosen: its opening, then the defence's orders one after the other.
bool ReachRow20(RealFrameGame& g) {
    return g.StartMission(20) && g.RunUntil([&g] { return g.Logged("shown", 1244); }, 60000);
}

TEST(RowWordsShots, RowMessagesReadOnScreen) {
    const struct {
        int32_t row;
        uint32_t message;
        int width, height;
        std::function<bool(RealFrameGame&)> reach; // from the game's start to the message queued
    } cases[] = {
        {12, 995, 1024, 768, ReachRow12},
        {20, 1186, 1024, 768, ReachRow20},
        {20, 1187, 640, 480, ReachRow20}, // the longest text
    };
    const std::filesystem::path kept = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(kept);
    KeepDisplayChoice keep;
    for (const auto& c : cases) {
        const std::string mode = std::to_string(c.width) + "x" + std::to_string(c.height);
        SCOPED_TRACE(testing::Message() << "row " << c.row << " message " << c.message << " at " << mode);
        ChooseDisplayModeInDialog(c.width, c.height);
        RealFrameGame g;
        const bool started = g.Start();
        PlatformSetDialogHook(nullptr);
        ASSERT_TRUE(started);
        ASSERT_TRUE(c.reach(g)) << "the row's message";
        ExpectRowMessageRead(g, c.message, c.width, kept, "row" + std::to_string(c.row) + "-message-" + mode);
    }
}

// The narrow shot reads the longest of the sample's mission texts: a longer one needs a shot of
// its own.
TEST(RowWordsShots, TheNarrowShotReadsTheLongestText) {
    size_t count = 0, longest = 0;
    const SampleText* texts = SampleMissionTexts(&count);
    for (size_t i = 0; i < count; ++i) longest = std::max(longest, std::string(texts[i].text).size());
    EXPECT_EQ(RowSampleWords(1187).size(), longest);
}

} // namespace

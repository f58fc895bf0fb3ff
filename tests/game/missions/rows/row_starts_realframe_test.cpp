// Rows 26 to 39 as a person starts them from the chapter screens, in the game's own frames on the
// sample folder: within the first 15 s each says what it asks, by its words drawn whole on the
// HUD, the marker on its first task, or its briefing waiting at the console; a console with no
// briefing is left for play by its keys, as a person leaves it.
// The craft's own words (the silent drive) and the guide's call home do not count.
#include <gtest/gtest.h>

#include <string>

#include "game/frontend/hud.h"
#include "game/missions/handover.h"
#include "game/missions/missionflow.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"

namespace row_starts_realframe_test {

namespace {

constexpr uint32_t kFirstSeconds = 15000;
constexpr uint32_t kSilentDriveOn = 1072, kSilentDriveOff = 1073;

enum class Says { Words, Marker, Briefing };

const char* Name(Says s) {
    return s == Says::Words ? "words" : s == Says::Marker ? "marker" : "briefing";
}

// The row's words drawn whole (or played, "shown") so far, in order.
std::string RowWords(const RealFrameGame& g, const char* what = "drawn") {
    std::string ids;
    for (const RealFrameEvent& e : g.Log(what))
        if (e.value != kSilentDriveOn && e.value != kSilentDriveOff &&
            e.value != kMV2HandOverMessage)
            ids.append(" ").append(std::to_string(e.value));
    return ids.empty() ? " none" : ids;
}

// The row has said it: its words `words` drawn whole, its marker up in play, or its briefing
// waiting at the console.
bool Said(const RealFrameGame& g, Says says, uint32_t words) {
    switch (says) {
    case Says::Words: return g.Logged("drawn", words);
    case Says::Marker: {
        MV2Object* objective = nullptr;
        MV2HudGetObjective(&objective, nullptr);
        return objective && RowInMode(0);
    }
    case Says::Briefing: return RowInMode(9) && MV2PendingMission != 0;
    }
    return false;
}

TEST(RowStartsRealFrames, EveryRowSaysWhatItAsksWithinItsFirstFifteenSeconds) {
    // By row: how it says it, and for words the text that says it (the notes 2000 + row are the
    // sample's words for rows whose start says nothing of its own).
    const struct {
        int32_t row;
        Says says;
        uint32_t words;
    } rows[] = {
        {26, Says::Words, kMV2RowNoteBase + 26},
        {27, Says::Marker, 0},
        {28, Says::Briefing, 0},
        {29, Says::Words, 1356},
        {30, Says::Words, 1365},
        {31, Says::Words, kMV2RowNoteBase + 31},
        {32, Says::Words, 2155},
        {33, Says::Words, kMV2RowNoteBase + 33},
        {34, Says::Words, kMV2RowNoteBase + 34},
        {35, Says::Words, 1296},
        {36, Says::Briefing, 0},
        {37, Says::Briefing, 0},
        {38, Says::Words, kMV2RowNoteBase + 38},
        {39, Says::Words, 643},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE("row " + std::to_string(r.row) + " by its " + Name(r.says));
        RealFrameGame g;
        ASSERT_TRUE(g.Start());
        ASSERT_TRUE(g.StartMissionInPlay(19));
        g.ClearLog();
        ASSERT_TRUE(g.StartMission(r.row));
        const bool said = RowUntilSaid(g, [&g, &r] { return Said(g, r.says, r.words); }, kFirstSeconds);
        EXPECT_TRUE(said) << "not said within " << kFirstSeconds / 1000 << " s; words drawn:"
                          << RowWords(g) << ", played:" << RowWords(g, "shown") << "; mode "
                          << int(gMV2GameState.current)
                          << ", briefing " << MV2PendingMission;
    }
}

} // namespace

} // namespace row_starts_realframe_test

// The sample's words for the console and the campaign: the console's three choices, the
// messages, hints and labels the scripts of rows 1 to 28 show, and the briefing movie of each
// briefing number a row sets ("brief<number>"), whose pictures and subtitle file say what that
// row wants.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct SampleText {
    uint32_t id;
    const char* text;
};

// The console's choices and the mission texts, by id.
const SampleText* SampleMissionTexts(size_t* count);
// The text of id `id` among them; empty for an id they lack.
std::string SampleMissionText(uint32_t id);

// The subtitle lines of the briefing movie "brief<number>", each shown for kSampleBriefingLine
// seconds in turn; null for a number no row sets.
inline constexpr size_t kSampleBriefingLines = 3;
inline constexpr float kSampleBriefingLine = 3.0f;
const char* const* SampleBriefingLines(int32_t number);
// The row whose script sets briefing `number` (the row the movie speaks of); 0 for none.
int32_t SampleBriefingRow(int32_t number);

// The briefing movies under ANIMS\ and their subtitle files under DATA\.
bool SampleDataWriteBriefings(const std::string& folder);

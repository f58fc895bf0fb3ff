// The sample's words for the console and the campaign's first rows: the console's three
// choices, the messages, hints and labels the scripts of rows 1 to 9 show, and one briefing
// movie per row ("brief1" to "brief9") whose pictures and subtitle file say what the row wants.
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

// The subtitle lines of row `row`'s briefing (1 to 9), each shown for kSampleBriefingLine
// seconds in turn; null for another row.
inline constexpr size_t kSampleBriefingLines = 3;
inline constexpr float kSampleBriefingLine = 3.0f;
const char* const* SampleBriefingLines(int32_t row);

// The briefing movies under ANIMS\ and their subtitle files under DATA\.
bool SampleDataWriteBriefings(const std::string& folder);

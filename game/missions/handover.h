// The hand-over guide: when a campaign row has started and play goes on with nothing telling the
// player what comes next (no message of the row's, no objective, no mission waiting at the
// console), the row's note is shown once, when the language has one (text kMV2RowNoteBase + the
// row): the few words that say what a row asks which says nothing of its own at its start (the
// craft's own words, its drive on or off, do not speak for the row). In
// the city's level, without a note, the player is told to return to the city and the HUD marker
// points at its nearest way in, through the game's own message path; again after each quiet
// spell, until the row says something of its own.
// Once a row has said what it asks (its last line, or its note), that task is said again after
// every kMV2TaskRepeatMs of play in which nothing was said and no new target marked, for as long
// as the row is current: a person who has done nothing towards it hears what it asks again, and,
// while the wheeled craft sits on its wheels, how to fold them.
// A row that names its steps (MV2HandOverStep) is repeated only its step at hand: its other lines
// are events, shown once; a step done is never said again, and with no step at hand the repeat
// is silent.
#pragma once

#include <cstdint>

struct MV2Object;

// Play (game mode 0) with nothing shown after which the guide speaks.
inline constexpr uint32_t kMV2HandOverQuietMs = 30000;
// The shared text that sends the player home.
inline constexpr uint32_t kMV2HandOverMessage = 283;
// Quiet play after which a row's note is shown, and the text id of row 0's note.
inline constexpr uint32_t kMV2RowNoteQuietMs = 1000;
inline constexpr uint32_t kMV2RowNoteBase = 2000;
// Quiet play after which a row's task is said again.
inline constexpr uint32_t kMV2TaskRepeatMs = 30000;

// The words that hand over the wheeled craft. How it drives, said once its wheels hold the
// ground (a craft still sinking on them does not answer W); then how to fold them, chosen from
// the tool current when that line is drawn: E alone with the wheel tool current, else R so many
// times and then E. Folding them says that W and Q now swim; wheels put down again are handed
// over again once they hold the ground.
inline constexpr uint32_t kMV2WheelsDriveMessage = 1074, kMV2WheelsFoldMessage = 1075;
// "R, then E" up to "R four times, then E": kMV2WheelsFoldAfterR + presses - 1.
inline constexpr uint32_t kMV2WheelsFoldAfterR = 1076;
inline constexpr int32_t kMV2WheelsMostPresses = 4;
inline constexpr uint32_t kMV2WheelsFoldedMessage = 1080;
// Play the wheels hold the ground before the craft is said to drive.
inline constexpr uint32_t kMV2WheelsSettledMs = 500;

// A campaign row has started or restarted (0: none, the guide rests).
void MV2BeginHandOverGuide(int32_t row);
// A mission message is played: one that is not the guide's own ends its watch. A line the row
// queued earlier (`queued`) was the row's task from when it was queued.
void MV2HandOverMessagePlayed(uint32_t messageId, int32_t queued = 0);
// The row queued a line to follow the one showing: what it asks from now on.
void MV2HandOverMessageQueued(uint32_t messageId);
// Once per frame of the mission update.
void MV2UpdateHandOverGuide();

// A row names the step at hand: its line is played now through the row's own message path
// (MV2PlayMissionMessageFirst, so the HUD shows it next, ahead of the lines waiting, and the
// guide's watch ends), the HUD marker is set on `place` when it is not null (held by handle inside
// the guide, checked before each use), and the 30-s repeat says this line, and only it, while the
// step is at hand.
void MV2HandOverStep(uint32_t textId, MV2Object* place);
// The step told by `textId` is done: its line leaves the HUD (showing or waiting), when it is the
// step at hand the repeat says nothing until the row names its next step, and a marker the guide
// set for it is cleared.
void MV2HandOverStepDone(uint32_t textId);

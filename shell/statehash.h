// A hash of the game's state, for replays: two runs of the same recording must end with the
// same hash.
#pragma once

#include <cstdint>

// FNV-1a over the live objects in list order (type, position rounded to 1/64, energy rounded
// to 1/64), the current mission and the mission state block, and the network score table
// (names and frags).
uint64_t MV2GameStateHash();
// When MAROVANT_STATE_HASH names a file, writes the hash there as 16 hexadecimal digits on the
// first line, "mode M sequence S objects N mission R frags F" on the second for people reading it,
// and "types T:C ..." on the third: for each object type present (in type order) its count of
// live objects, on the active list or in the level's world (" T:C" after "types", so a reader
// finds " 296:1" or misses " 452:"). Called as the game closes, before anything is shut down.
void MV2WriteStateHashIfAsked();
// Each frame of the game: when MAROVANT_STATE_HASH names a file and the current mission has
// changed to another row, appends to "FILE.missions" one line for that moment: the hash, the
// summary as on the second line above, then " after P banner B" with the mission current before
// (0 for none) and the last result banner that began while it was, or in the first second of the
// new row (a row's closing may show its banner as the next row begins), 0 for none. The line is
// written a second of game time later (or as the game closes). A row restarted on itself writes
// nothing. So one recording gives a hash for each mission it passes through.
void MV2StateHashCheckpoint();
// Once, before play: when MAROVANT_STATE_HASH names a file, each line a row plays, each line the
// HUD draws whole and each line taken off the HUD once no longer so (its step done) is appended to
// "FILE.lines" as "<mission> played <text id>", "<mission> drawn <text id>" or "<mission> gone
// <text id>", so that a run can be checked for lines never read.
void MV2StateHashWatchLines();

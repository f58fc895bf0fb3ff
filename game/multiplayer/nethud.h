// The multiplayer HUD: the message ticker, the player list with frags and power-ups, name tags
// with energy bars over visible remote craft, and the end-of-game score table.
#pragma once

#include <cstddef>
#include <cstdint>

void MV2NetDrawTicker();
// Ticker text `text` with its "%s" taken by the names `a` and `b` (either may be null), into
// `out`: where the line would be wider than the screen, the longer name shown loses letters from
// its end, marked by "...", until the line fits (a name keeps one letter at least).
void MV2NetFormatTickerLine(char* out, size_t size, const char* text, const char* a, const char* b);
void MV2NetDrawHud();
void MV2NetDrawScoreTable();
// The score table's drawing order: used records by frags, highest first; records never move.
// The number of entries written to `order`.
int32_t MV2NetScoreOrder(int32_t order[8]);

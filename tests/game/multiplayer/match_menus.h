// Header-only, for the in-process tests of a match in the game's own frames: a match hosted from
// the main menu as a person hosts it.
#pragma once

#include <string>

#include "game/frontend/menus.h"
#include "game/multiplayer/multiplayer.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"

// From the main menu: Multiplayer, Host, TCP/IP, and Start on the host form, each lit by Down and
// taken by Return; empty once the match plays, else the step that did not come.
inline std::string HostFromTheMainMenu(RealFrameGame& g) {
    constexpr uint8_t kReturn = 0x1C, kDown = 0x50;
    constexpr uint32_t kVkReturn = 0x0D, kVkDown = 0x28;
    auto shows = [](int32_t menu, int32_t focused = -1) {
        return [=] { return RowMenuShows(menu, focused); };
    };
    auto downTo = [&](int32_t menu, int32_t item) {
        for (int32_t presses = 0; presses < 12 && !RowMenuShows(menu, item); ++presses)
            if (!RowPressOn(g, shows(menu), kDown, kVkDown, true, [&] {
                    const MV2MenuInstance* m = MV2MenuGetCurrentInstance();
                    return m && m->focused != -1;
                }))
                return false;
        return RowMenuShows(menu, item);
    };
    if (!downTo(0, 4)) return "Multiplayer never lit";
    if (!RowPressOn(g, shows(0, 4), kReturn, kVkReturn, false, shows(9)))
        return "no multiplayer menu";
    if (!downTo(9, 2) || !RowPressOn(g, shows(9, 2), kReturn, kVkReturn, false, shows(8)))
        return "no connection menu";
    if (!downTo(8, 2) || !RowPressOn(g, shows(8, 2), kReturn, kVkReturn, false, shows(20)))
        return "no host form";
    if (!downTo(20, 7)) return "Start never lit";
    if (!RowPressOn(g, shows(20, 7), kReturn, kVkReturn, false,
                    [] { return gMV2Net.running && RowInMode(0) && !MV2MenuGetCurrentInstance(); }))
        return "the match never played";
    return "";
}

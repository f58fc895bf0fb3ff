#include "tests/support/fresh_start.h"

#include "platform/win32/win32.h"
#include "shell/events.h"
#include "shell/gamemain.h"
#include "shell/gamestate.h"
#include "shell/window.h"

void StartAsANewProcess() {
    PlatformResetWindows();
    PlatformClearMessageBoxes();
    gMV2Window = MV2WindowState{};
    gMV2Events = MV2EventState{MV2IgnoreEvent, 0, 0, 0, 0, nullptr, 0, 0};
    MV2ResetKeyStates();
    // The main loop starts in the front end, before the first sequence state.
    gMV2MainLoop = {0, 1, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr};
    gMV2GameState = {0, 0, 0, -1};
    gMV2GameStateCompanion = {};
}

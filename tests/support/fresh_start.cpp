#include "tests/support/fresh_start.h"

#include "platform/win32/win32.h"
#include "shell/events.h"
#include "shell/window.h"

void StartAsANewProcess() {
    PlatformResetWindows();
    PlatformClearMessageBoxes();
    gMV2Window = MV2WindowState{};
    gMV2Events = MV2EventState{MV2IgnoreEvent, 0, 0, 0, 0, nullptr, 0, 0};
    MV2ResetKeyStates();
}

/*
 * Brings the program up and down around one main window and turns Windows messages into engine
 * events. WinMain claims a named mutex, creates the window, starts the engine and runs the game,
 * then undoes this in turn. MV2PumpMessages polls the joysticks and dispatches queued messages to
 * MV2WindowProc, which handles focus, power and dropped files and passes keys, mouse and palette
 * on to MV2DefaultMessageHandler. Both share gMV2Window, whose capture mode decides whether the
 * mouse is reported as a position or as movement.
 */
#include "shell/window.h"

#include "engine/core/raster.h"
#include "shell/controls.h"
#include "shell/enginestart.h"
#include "shell/events.h"
#include "shell/gamemain.h"
#include "shell/heapcount.h"
#include "shell/input.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
constexpr const char* kClassName = "TrevaneSkelClass";
constexpr const char* kTitle = "Marovant";
constexpr int kIconResource = 104;
constexpr UINT kMaxDroppedName = 260;

// Raw key of a key message: scan code in bits 16-23, 0x80 added for an extended key.
uint32_t RawKey(LPARAM lParam) {
    uint32_t bits = static_cast<uint32_t>(lParam);
    uint32_t raw = (bits >> 16) & 0xFF;
    // Scan code 0x1D with the extended bit becomes 0x9D, which keeps the two Ctrl keys apart.
    if (bits & (1u << 24)) raw += 0x80;
    return raw;
}

// Events carry the address of the shared pair, not a copy, so a receiver must read it before the
// next mouse message overwrites it.
intptr_t MousePairAddress() { return reinterpret_cast<intptr_t>(&gMV2Window.mouse); }

// Button events carry no position; the last one is in gMV2Window.mouse.
void SendMouseEvent(uint32_t event) {
    if (gMV2Events.mouseEvents) MV2SendEvent(event, 0, 0, 0);
}
} // namespace

MV2WindowState gMV2Window;
TvRaster* gMV2CameraRaster = nullptr;

HWND MV2CreateMainWindow(HINSTANCE instance, int showCommand) {
    WNDCLASSA wc{};
    wc.style = CS_BYTEALIGNWINDOW;
    wc.lpfnWndProc = MV2WindowProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(kIconResource));
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    RegisterClassA(&wc);
    // Created with no size. WM_CREATE arrives during this call, before the handle is stored, so
    // its handler has to use its own hwnd.
    HWND hwnd = CreateWindowExA(WS_EX_TOPMOST, kClassName, kTitle, WS_POPUP, 0, 0, 0, 0, nullptr,
                                nullptr, instance, nullptr);
    gMV2Window.window = hwnd;
    ShowWindow(hwnd, showCommand);
    return hwnd;
}

int WinMain(HINSTANCE instance, HINSTANCE, char*, int showCommand) {
    gMV2Window.instance = instance;
    gMV2Window.mutex = CreateMutexA(nullptr, TRUE, kClassName);
    // Must directly follow CreateMutexA: the call succeeds even when the name exists, and the last
    // error alone tells the two cases apart.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        MessageBoxA(nullptr, "Error: A copy of this program is already running", kTitle,
                    MB_ICONHAND);
        return 1;
    }
    gMV2Window.lastKey = 0;
    // Set before the window exists, because showing it can bring WM_SETFOCUS, which reads the
    // capture mode.
    gMV2Window.captureMode = 1;
    gMV2Window.joystickCount = 0;
    gMV2Window.filter = nullptr;

    HWND hwnd = MV2CreateMainWindow(instance, showCommand);
    if (!MV2EngineStart(hwnd, const_cast<TvMemoryFunctions*>(MV2HeapLogMemoryFunctions()))) return -1;

    // Set before SetFocus, so that a focus change it causes is sent as an event; the engine is up
    // by now to receive it.
    gMV2Window.running = 1;
    SetFocus(hwnd);
    UpdateWindow(hwnd);
    // A start that failed (its box has said why) ends with a status that says so.
    const int status = MV2GameMain();
    MV2EngineStop();
    gMV2Window.running = 0;
    ReleaseMutex(gMV2Window.mutex);
    CloseHandle(gMV2Window.mutex);
    exit(status);
}

LRESULT MV2WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        DragAcceptFiles(hwnd, TRUE);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) MV2ClearInputTable();
        return 0;
    case WM_SETFOCUS:
        // Drops the held and pressed bits, as releases that happened while another window had the
        // focus were not seen here.
        MV2ClearKeyStateBits(MV2_KEY_HELD | MV2_KEY_PRESSED);
        if (gMV2Window.running) MV2SendEvent(MV2_EVENT_FOCUS_GAINED, 0, 0, 0);
        if (gMV2Window.captureMode == 1) {
            // ShowCursor moves a counter instead of setting a flag, so this call is balanced by
            // the one in WM_KILLFOCUS.
            ShowCursor(FALSE);
            SetCapture(hwnd);
        }
        // The keyboard is acquired again once it is open; the window first takes the focus
        // before the devices are opened, and that acquire of nothing is no failure to report.
        if (gMV2Input.devices[0] && MV2AcquireInputDevice(0))
            MV2SendEvent(MV2_EVENT_KEYBOARD_ACQUIRED, 0, 0, 0);
        return 0;
    case WM_KILLFOCUS:
        InvalidateRect(hwnd, nullptr, TRUE);
        if (gMV2Window.captureMode == 1) {
            ShowCursor(TRUE);
            ReleaseCapture();
        }
        if (gMV2Window.running) MV2SendEvent(MV2_EVENT_FOCUS_LOST, 0, 0, 0);
        return 0;
    case WM_PAINT:
        // Nothing is drawn here, but the area must be marked valid or Windows would keep sending
        // WM_PAINT.
        ValidateRect(hwnd, nullptr);
        return 0;
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_DISPLAYCHANGE:
    case WM_COMMAND:
        return 0;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of wParam internally, hence the mask. Returning 0 keeps
        // the screen saver and monitor power-down from starting.
        if ((wParam & 0xFFF0) == SC_SCREENSAVE || (wParam & 0xFFF0) == SC_MONITORPOWER) return 0;
        return MV2DefaultMessageHandler(hwnd, message, wParam, lParam);
    case WM_POWERBROADCAST:
        if (wParam == PBT_APMSUSPEND) {
            // Suspending is treated as losing the focus. SendMessageA runs the handler before it
            // returns, so this is done before the suspend message is answered.
            SendMessageA(hwnd, WM_KILLFOCUS, 0, 0);
        } else if (wParam == PBT_APMRESUMESUSPEND) {
            SendMessageA(hwnd, WM_KILLFOCUS, 0, 0);
            SendMessageA(hwnd, WM_SETFOCUS, 0, 0);
        }
        MV2DefaultMessageHandler(hwnd, message, wParam, lParam);
        return 0;
    case WM_DROPFILES: {
        HDROP drop = reinterpret_cast<HDROP>(wParam);
        UINT count = DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
        // Files are reported last to first: three files give indices 2, 1, 0. The name sits in a
        // buffer local to the pass, so a receiver that keeps it needs a copy.
        for (UINT i = count; i-- > 0;) {
            char name[kMaxDroppedName + 1];
            DragQueryFileA(drop, i, name, sizeof(name));
            MV2SendEvent(MV2_EVENT_FILE_DROPPED, 0, reinterpret_cast<intptr_t>(name), 0);
        }
        DragFinish(drop);
        return 0;
    }
    default:
        return MV2DefaultMessageHandler(hwnd, message, wParam, lParam);
    }
}

// Takes what MV2WindowProc does not handle itself; what is left over goes to DefWindowProcA.
LRESULT MV2DefaultMessageHandler(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_KEYDOWN: {
        uint32_t raw = RawKey(lParam);
        if (raw == gMV2Window.lastKey) return 0; // auto-repeat
        gMV2Window.lastKey = raw;
        if (gMV2Events.keyboardEvents)
            MV2SendEvent(MV2_EVENT_RAW_KEY_DOWN, 0, 0, static_cast<int32_t>(raw));
        return 0;
    }
    case WM_KEYUP: {
        uint32_t raw = RawKey(lParam);
        if (gMV2Events.keyboardEvents) {
            MV2SendEvent(MV2_EVENT_RAW_KEY_UP, 0, 0, static_cast<int32_t>(raw));
            // Lets the same key be pressed again without being taken for auto-repeat. The release
            // of any key clears it, not just that of the last one pressed.
            gMV2Window.lastKey = 0;
        }
        return 0;
    }
    // Swallowed so that DefWindowProcA does not turn Alt or F10 into menu activation, or Alt+F4
    // into a close.
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        return 0;
    case WM_MOUSEMOVE: {
        // The casts keep the sign, since a captured mouse can be left of or above the client area:
        // 0xFFFB is -5, not 65531.
        POINT p{static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam))),
                static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lParam)))};
        if (gMV2Window.captureMode == 1) {
            if (GetFocus() != hwnd) return 0;
            ClientToScreen(hwnd, &p);
            // With the centre at (320, 240), a cursor at (325, 238) is reported as (5, -2).
            gMV2Window.mouse.x = p.x - gMV2Window.centre.x;
            gMV2Window.mouse.y = p.y - gMV2Window.centre.y;
            // Putting the cursor back at the centre causes another WM_MOUSEMOVE with offset 0, 0.
            // It is ignored here, or it would be reported as a further movement.
            if (gMV2Window.mouse.x == 0 && gMV2Window.mouse.y == 0) return 0;
            SetCursorPos(gMV2Window.centre.x, gMV2Window.centre.y);
        } else {
            gMV2Window.mouse = p;
        }
        if (gMV2Events.mouseEvents) MV2SendEvent(MV2_EVENT_MOUSE_MOVE, 0, MousePairAddress(), 0);
        return 0;
    }
    case WM_LBUTTONDOWN: SendMouseEvent(MV2_EVENT_LBUTTON_DOWN); return 0;
    case WM_LBUTTONUP: SendMouseEvent(MV2_EVENT_LBUTTON_UP); return 0;
    case WM_RBUTTONDOWN: SendMouseEvent(MV2_EVENT_RBUTTON_DOWN); return 0;
    case WM_RBUTTONUP: SendMouseEvent(MV2_EVENT_RBUTTON_UP); return 0;
    case WM_MBUTTONDOWN: SendMouseEvent(MV2_EVENT_MBUTTON_DOWN); return 0;
    case WM_MBUTTONUP: SendMouseEvent(MV2_EVENT_MBUTTON_UP); return 0;
    case WM_QUERYNEWPALETTE:
        MV2ResetSystemPalette();
        return 1;
    case WM_PALETTECHANGED:
        // wParam names the window that changed the palette; a change made by this window is not
        // answered with another reset.
        if (reinterpret_cast<HWND>(wParam) != hwnd) {
            MV2ResetSystemPalette();
            return 1;
        }
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case MM_MCINOTIFY:
        // MCI passes the outcome of the command in wParam and the device ID in lParam.
        MV2SendEvent(MV2_EVENT_MCI_NOTIFY, 0, static_cast<intptr_t>(wParam),
                     static_cast<int32_t>(lParam));
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

// Returns 0 once the quit message turns up and 1 when the queue has been emptied. Joysticks are
// numbered from 1, and their state is valid only during the event.
int32_t MV2PumpMessages() {
    for (int32_t stick = 1; stick <= gMV2Window.joystickCount; ++stick) {
        MV2JoystickState state{};
        if (MV2ReadJoystick(stick, &state))
            MV2SendEvent(MV2_EVENT_JOYSTICK, 0, reinterpret_cast<intptr_t>(&state), stick);
    }
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (gMV2Window.quitSeen || msg.message == WM_QUIT) {
            // WM_QUIT leaves the queue when read, so it is remembered; a later call that finds a
            // message drops it and returns 0.
            gMV2Window.quitSeen = 1;
            return 0;
        }
        // A filter that returns nonzero has consumed the message, which then reaches neither
        // translation nor the window procedure.
        if (gMV2Window.filter && gMV2Window.filter(&msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 1;
}

void MV2ResetSystemPalette() {
    // A LOGPALETTE with room for 256 entries.
    std::vector<uint8_t> storage(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
    auto* pal = reinterpret_cast<LOGPALETTE*>(storage.data());
    pal->palVersion = 0x300;
    pal->palNumEntries = 256;
    // PC_NOCOLLAPSE gives each entry a palette slot of its own; otherwise the 256 equal blacks
    // would be matched to a single existing colour.
    for (int i = 0; i < 256; ++i) pal->palPalEntry[i] = PALETTEENTRY{0, 0, 0, PC_NOCOLLAPSE};
    HDC dc = GetDC(nullptr);
    HPALETTE palette = CreatePalette(pal);
    HPALETTE old = SelectPalette(dc, palette, FALSE);
    RealizePalette(dc);
    // The old palette goes back first, because a palette still selected in a device context must
    // not be deleted.
    SelectPalette(dc, old, FALSE);
    DeleteObject(palette);
    ReleaseDC(nullptr, dc);
}

// Worked out on the first call and cached. The result keeps its final separator, so a file name
// can be appended directly: C:\Games\a.exe gives C:\Games\.
const char* MV2GetProgramFolder() {
    if (!gMV2Window.programFolderFilled) {
        char path[256];
        GetModuleFileNameA(nullptr, path, sizeof(path));
        // Drive and folder: everything up to and including the last separator.
        const char* slash = strrchr(path, '/');
        const char* back = strrchr(path, '\\');
        const char* last = slash > back ? slash : back;
        size_t len = last ? static_cast<size_t>(last - path + 1) : 0;
        memcpy(gMV2Window.programFolder, path, len);
        gMV2Window.programFolder[len] = '\0';
        gMV2Window.programFolderFilled = 1;
    }
    return gMV2Window.programFolder;
}

void MV2DebugPrint(const char* text) { OutputDebugStringA(text); }

HWND MV2GetWindow() { return gMV2Window.window; }

void MV2SizeWindow(int32_t width, int32_t height, int32_t, uint32_t flags) {
    if (flags & 1) return; // full-screen modes are sized by the display
    RECT r{0, 0, width, height};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    // AdjustWindowRect moves left and top below zero, so the outer size is the difference of the
    // edges, not right and bottom alone.
    int w = r.right - r.left, h = r.bottom - r.top;
    // Centres the window: 648 wide on a 1024 screen starts at 512 - 324 = 188.
    int x = GetSystemMetrics(SM_CXSCREEN) / 2 - w / 2;
    int y = GetSystemMetrics(SM_CYSCREEN) / 2 - h / 2;
    MoveWindow(gMV2Window.window, x, y, w, h, TRUE);
}

// Offers no function table: the output is set to null and the call still reports success.
int32_t MV2GetMemoryFunctions(void** out) {
    if (out) *out = nullptr;
    return 1;
}

TvRaster* MV2CreateCameraRaster(int32_t width, int32_t height, int32_t depth) {
    // The pointer is overwritten; the raster it held before is not destroyed here.
    gMV2CameraRaster = TvRasterCreate(width, height, depth, kTvRasterTypeCamera);
    return gMV2CameraRaster;
}

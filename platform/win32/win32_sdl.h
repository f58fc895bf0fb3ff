// For other modules of the platform layer only: the SDL objects behind the window calls.
#pragma once

#include "platform/win32/win32.h"

#include <SDL.h>

#include <functional>

// Starts SDL's video subsystem once (events included). False when no video driver works.
bool Win32EnsureVideo();
// The SDL window behind a window handle, or null. Every window is created with SDL_WINDOW_OPENGL.
SDL_Window* Win32SdlWindow(HWND hwnd);
// The window handle of an SDL window id, or null.
HWND Win32WindowFromSdlId(uint32_t id);
// True while a SIGTERM or SIGINT waits to become a close request for the top-level windows.
bool Win32QuitRequested();
// Runs `show` (a box that blocks until answered) on a thread of its own and returns its
// answer. A quit request, pending or arriving while the box is up, returns `cancelAnswer` at
// once and stays pending, so the program then ends in order; a box left so stays on screen
// until the process ends.
int Win32RunBox(std::function<int()> show, int cancelAnswer);

// What the drawing layer has done since the program started, noted only while the pass times are
// written (MAROVANT_PASS_TIMES), which give each pass its share: the frames presented, the draws,
// their triangles and the pixels those cover (their area on the target, overlaps counted each
// time: the rasteriser's work), the kinds of draw met for the first time (each makes the driver's
// code) and the bytes of texels sent to textures or read back from them.
struct Win32DrawWork {
    uint64_t frames, draws, triangles, pixels, newKinds, texelBytes;
};
// Null while the pass times are not written.
Win32DrawWork* Win32DrawWorkNoted();

// Header-only, for in-process tests of the game on the offscreen display: the main camera's
// frame buffer read back as a picture, and the display choice kept across a test that picks a
// mode in the configuration dialog.
#pragma once

#include "engine/core/camera.h"
#include "engine/core/raster.h"
#include "game/objects/camera.h"
#include "platform/win32/dialog.h"
#include "shell/enginestart.h"
#include "tests/support/screenshot.h"

#include <string>

// The main camera's frame buffer (565 or 32-bit pixels) as RGB rows.
inline bool CameraShot(Screenshot* out) {
    TvRaster* raster = gMV2MainCamera ? TvCameraGetRaster(gMV2MainCamera) : nullptr;
    const uint8_t* p = raster ? TvRasterLock(raster, 1) : nullptr;
    if (!p) return false;
    const int bytes = raster->depth / 8;
    const bool ok = bytes == 2 || bytes == 4;
    out->width = raster->width;
    out->height = raster->height;
    out->rgb.assign(size_t(raster->width) * size_t(raster->height) * 3, 0);
    for (int y = 0; ok && y < raster->height; ++y)
        for (int x = 0; x < raster->width; ++x) {
            const uint8_t* q = p + size_t(y) * size_t(raster->stride) + size_t(x) * size_t(bytes);
            uint8_t* o = &out->rgb[(size_t(y) * size_t(raster->width) + size_t(x)) * 3];
            if (bytes == 2) {
                const uint32_t v = uint32_t(q[0] | q[1] << 8);
                const uint32_t r = v >> 11, g = v >> 5 & 63, b = v & 31;
                o[0] = uint8_t(r << 3 | r >> 2), o[1] = uint8_t(g << 2 | g >> 4), o[2] = uint8_t(b << 3 | b >> 2);
            } else {
                o[0] = q[2], o[1] = q[1], o[2] = q[0];
            }
        }
    TvRasterUnlock(raster);
    return ok;
}

// The display mode `width` x `height` chosen in the configuration dialog of the next start, as a
// person picks it from the list (PlatformSetDialogHook(nullptr) ends it).
inline void ChooseDisplayModeInDialog(int width, int height) {
    PlatformSetDialogHook([width, height](HWND dialog) {
        const std::string wanted = std::to_string(width) + " x " + std::to_string(height) + " x 16";
        const LRESULT item = SendMessageA(GetDlgItem(dialog, kMV2ResolutionList), CB_FINDSTRINGEXACT,
                                          WPARAM(-1), reinterpret_cast<LPARAM>(wanted.c_str()));
        if (item != CB_ERR) PlatformDialogChoose(dialog, kMV2ResolutionList, int(item));
    });
}

// The dialog's choice and the display request as the process had them, given back at the end:
// the dialog keeps its choice for a later start in the same process.
struct KeepDisplayChoice {
    MV2ConfigDialogState dialog = gMV2ConfigDialog;
    MV2DisplayRequest request = gMV2DisplayRequest;
    ~KeepDisplayChoice() {
        PlatformSetDialogHook(nullptr);
        gMV2ConfigDialog = dialog;
        gMV2DisplayRequest = request;
    }
};

// Full-screen movies: the movie rectangle, the subtitle file and the movie loop that keeps the
// game thread until the movie ends or is stopped.
#include "game/frontend/fullscreenmovie.h"
#include "game/frontend/hudmessages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/camera.h"
#include "engine/core/d3d/device.h"
#include "engine/core/engine.h"
#include "engine/core/file_interface.h"
#include "engine/core/im2d.h"
#include "engine/core/memory.h"
#include "engine/core/raster.h"
#include "game/frontend/draw2d.h"
#include "game/frontend/font.h"
#include "game/frontend/movies.h"
#include "shell/bytes.h"
#include "shell/controls.h"
#include "shell/enginestart.h"
#include "shell/errors.h"
#include "shell/gamemain.h"
#include "shell/resfile.h"
#include "shell/window.h"

// MV2PlayMovie takes its place and size from here as they stand, so MV2SetMovieRect has to run
// first, and again after the display size changes.
MV2MovieRect gMV2MovieRect;
MV2Subtitles gMV2Subtitles;
void (*gMV2MoviePassHook)() = nullptr;

namespace {

// MV2MovieSubtitleAt returns a pointer to this buffer, so a returned text holds only until the
// next call that finds one.
char g_text[kMV2SubtitleTextMax + 1];
char g_path[600];

float ReadF32(const uint8_t* p) {
    const uint32_t bits = MV2ReadU32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The entry at `offset` when its head and text lie inside the file; its text block size.
bool EntryFits(size_t offset, size_t* textBytes) {
    const MV2Subtitles& s = gMV2Subtitles;
    // The offset is compared before it is subtracted: both are unsigned, and an offset past the
    // end would wrap to a huge remainder.
    if (offset > s.size || s.size - offset < kMV2SubtitleEntryHead) return false;
    const uint64_t blocks = MV2ReadU32(s.buffer + offset + 20);
    // Dividing the room left avoids multiplying a count read from the file. With 128 bytes in the
    // file and an entry at 32, 64 bytes follow the entry's head, so at most 2 blocks of 32 are
    // accepted.
    if (blocks > (s.size - offset - kMV2SubtitleEntryHead) / 32) return false;
    *textBytes = size_t(blocks) * 32;
    return true;
}

// The display's width and height.
void Display(int32_t* width, int32_t* height) {
    *width = gMV2DisplayRequest.width;
    *height = gMV2DisplayRequest.height;
    if (TvCamera* camera = gMV2MainCamera) {
        // The camera's raster wins over the requested size, which only serves while there is no
        // camera or raster.
        if (TvRaster* r = TvCameraGetRaster(camera)) *width = r->width, *height = r->height;
    }
}

// Subtitle lines in the small HUD font, broken at spaces to `width` and at "\n"; the height.
int32_t DrawSubtitleText(const char* text, int32_t x, int32_t y, int32_t width, uint32_t colour,
                         bool draw) {
    // As long as the longest text MV2MovieSubtitleAt hands out, so a text without a single break
    // still fits with its terminator.
    static char line[kMV2SubtitleTextMax + 1];
    int32_t lineY = y;
    const char* p = text;
    while (*p) {
        size_t n = 0, lastSpace = 0;
        while (p[n] && p[n] != '\n') {
            line[n] = p[n];
            line[n + 1] = 0;
            if (p[n] == ' ') lastSpace = n;
            // The width is measured with the newest character included, and the line then falls
            // back to its last space. A word wider than the whole line has no such space and runs
            // on. A space at position 0 does not count, so each pass moves forward.
            if (MV2FontGetTextWidth(line, 0) > width && lastSpace > 0) {
                n = lastSpace;
                break;
            }
            n++;
        }
        line[n] = 0;
        if (draw) MV2FontDrawText(line, x, lineY, colour, 0);
        lineY += 20;
        p += n;
        // Only the one separator that ended the line is swallowed: a second "\n" makes an empty
        // line, which still takes its 20 pixels.
        if (*p == '\n' || *p == ' ') p++;
    }
    return lineY - y;
}

} // namespace

void MV2SetMovieRect() {
    int32_t width = 640, height = 480;
    Display(&width, &height);
    bool stretch = false;
    if (IDirectDraw4* dd = TvD3DGetDirectDraw()) {
        IDirectDraw4* dd4 = nullptr;
        if (dd->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void**>(&dd4)) == DD_OK && dd4) {
            DDCAPS caps = {};
            caps.dwSize = sizeof caps;
            if (dd4->GetCaps(&caps, nullptr) == DD_OK)
                stretch = (caps.dwFXCaps & DDFXCAPS_BLTSTRETCHX) && (caps.dwFXCaps & DDFXCAPS_BLTSTRETCHY);
            dd4->Release();
        }
    }
    // Without stretching in both directions the movie keeps 640 by 480 and is centred: on 800 by
    // 600 it starts at (80, 60).
    if (stretch) gMV2MovieRect = {0, 0, width, height};
    else gMV2MovieRect = {(width - 640) / 2, (height - 480) / 2, 640, 480};
}

int32_t MV2SetMovieSubtitles(const uint8_t* bytes, size_t size) {
    // The old subtitles go before the new bytes are checked, so a failed call leaves none loaded.
    // For the same reason `bytes` must not point into the current buffer.
    MV2FreeMovieSubtitles();
    if (!bytes || size < kMV2SubtitleFileHead) return 0;
    auto* buffer = static_cast<uint8_t*>(TvMalloc(size));
    if (!buffer) {
        MV2ErrorBox("Could not allocate buffer for briefX.dat\n");
        return 0;
    }
    std::memcpy(buffer, bytes, size);
    gMV2Subtitles = {buffer, size, MV2ReadU32(buffer), 0, kMV2SubtitleFileHead};
    return 1;
}

void MV2FreeMovieSubtitles() {
    TvFree(gMV2Subtitles.buffer);
    gMV2Subtitles = {};
}

void MV2RewindMovieSubtitles() {
    gMV2Subtitles.index = 0;
    gMV2Subtitles.offset = kMV2SubtitleFileHead;
}

// Walks forward from the current entry and never back, so the times passed in must not decrease
// between rewinds. With entries shown from 1 to 3 and from 4 to 6 seconds, time 3 drops the first
// entry, and nothing shows until the time is past 4.
const char* MV2MovieSubtitleAt(double t) {
    MV2Subtitles& s = gMV2Subtitles;
    if (!s.buffer) return nullptr;
    size_t textBytes = 0;
    for (;;) {
        if (s.index >= s.count || !EntryFits(s.offset, &textBytes)) {
            // Setting the index to the count makes the end stick: later calls stop here at once
            // until MV2RewindMovieSubtitles.
            s.index = s.count;
            return nullptr;
        }
        if (double(ReadF32(s.buffer + s.offset + 28)) > t) break;
        s.offset += kMV2SubtitleEntryHead + textBytes;
        s.index++;
    }
    const double start = ReadF32(s.buffer + s.offset + 24);
    if (!(start < t)) return nullptr;
    const size_t n = std::min(textBytes, kMV2SubtitleTextMax);
    const char* from = reinterpret_cast<const char*>(s.buffer + s.offset + kMV2SubtitleEntryHead);
    // The text block need not hold a terminator, so the search is bounded by the block and by
    // g_text's size.
    const size_t length = strnlen(from, n);
    std::memcpy(g_text, from, length);
    g_text[length] = 0;
    return g_text;
}

void MV2LoadMovieSubtitles(const char* name) {
    MV2FreeMovieSubtitles();
    const int32_t language = MV2LanguageFolderIndex;
    // Only languages 1 to 5 have a folder of their own here; with another index the file comes
    // straight from DATA.
    if (language >= 1 && language <= 5)
        std::snprintf(g_path, sizeof g_path, ".\\DATA\\%s\\%s.dat", MV2LanguageFolders[language], name);
    else std::snprintf(g_path, sizeof g_path, ".\\DATA\\%s.dat", name);
    TvFileInterface* files = TvEngineGetFileInterface();
    void* file = files && files->open ? files->open(g_path, "rb") : nullptr;
    if (!file) return;
    const long length = files->length ? files->length(file) : -1;
    // Compared as signed values, so the -1 that stands for an unknown length is refused too.
    if (length < long(kMV2SubtitleFileHead)) {
        files->close(file);
        return;
    }
    auto* buffer = static_cast<uint8_t*>(TvMalloc(size_t(length)));
    if (!buffer) {
        MV2ErrorBox("Could not allocate buffer for briefX.dat\n");
        files->close(file);
        return;
    }
    const size_t got = files->read(buffer, 1, size_t(length), file);
    files->close(file);
    // A file read short is no subtitle file; the subtitles keep a copy of one read whole.
    if (got == size_t(length)) MV2SetMovieSubtitles(buffer, got);
    TvFree(buffer);
}

void MV2InitialiseBriefingTexts() {}

void MV2PlayMovie(const char* name, int32_t skippable) {
    const uint32_t colour = 0xFFDCDCDCu;
    if (gMV2Window.quitSeen) return; // the program is ending: no movie opens

    // Setting 1 is "off": only briefing subtitles switched on show.
    if (MV2BriefingSubtitles()) MV2LoadMovieSubtitles(name);
    MV2RewindMovieSubtitles();
    // Cleared before the loop, so that a skip asked for earlier does not end this movie on its
    // first pass.
    gMV2Controls.skipRequest = 0;
    TvCamera* camera = gMV2MainCamera;
    const MV2MovieRect& r = gMV2MovieRect;
    if (!camera || !MV2MovieOpen(name, r.x, r.y, 0, r.width, r.height, camera, kMV2MovieReplace)) {
        MV2MovieClose();
        MV2FreeMovieSubtitles();
        return;
    }
    int32_t width = 640, height = 480;
    Display(&width, &height);
    const TvRGBA clear = {0, 0, 0, 0};
    // Shown three times so that a display chain of up to three buffers keeps no old picture around
    // the movie.
    for (int32_t i = 0; i < 3; i++) {
        TvCameraClear(camera, &clear, 3);
        if (TvCameraBeginUpdate(camera)) TvCameraEndUpdate(camera);
        TvCameraShowRaster(camera, MV2GetWindow(), 0);
    }
    const int32_t clearFlags = r.width == width ? 2 : 3;
    while (MV2MovieUpdate()) {
        // A quit (the window is gone) ends the movie as the return to the front end does.
        if (!MV2PumpMessages()) {
            MV2MovieStop();
            break;
        }
        if (skippable) MV2ProcessControls(11);
        if (gMV2MoviePassHook) gMV2MoviePassHook();
        const char* text = MV2MovieSubtitleAt(MV2MovieGetTime());
        if (text) TvCameraClear(camera, &clear, clearFlags);
        if (TvCameraBeginUpdate(camera)) {
            if (text) {
                // The text is drawn before its backing box because the box takes its height from
                // the lines drawn. Two lines give 40 pixels.
                const int32_t textHeight =
                    DrawSubtitleText(text, 75, height - 108, width - 150, colour, true);
                TvRenderStateSet(kTvRenderStateVertexAlphaEnable, 1);
                MV2Set2DColour(0, 0, 0, 100);
                MV2Draw2DRectAtDepth(55, height - 118, width - 55, height - 118 + textHeight,
                                     0.03f, 25.0f, 0);
            }
            MV2MovieRender();
            TvCameraEndUpdate(camera);
            TvCameraShowRaster(camera, MV2GetWindow(), 1);
        }
        // A skip only stops the movie and leaves the exit to the loop's MV2MovieUpdate test; a
        // return to the menu also breaks out at once.
        if (skippable && gMV2Controls.skipRequest) MV2MovieStop();
        if (gMV2MainLoop.returnToMenu) {
            MV2MovieStop();
            break;
        }
    }
    // The ways out of the loop meet here, so the movie and its subtitles are released after a quit
    // or a skip as well.
    MV2MovieClose();
    MV2FreeMovieSubtitles();
    gMV2Controls.skipRequest = 0;
}

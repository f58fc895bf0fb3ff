#include "shell/gamemain.h"

#include "shell/statehash.h"

#include "engine/core/camera.h"
#include "engine/core/d3d/dds.h"
#include "engine/core/d3d/device.h"
#include "engine/core/matrix.h"
#include "game/objects/levels.h"
#include "engine/core/frame.h"
#include "engine/core/image.h"
#include "engine/core/memory.h"
#include "engine/core/raster.h"
#include "engine/core/resources.h"
#include "engine/core/texture.h"
#include "engine/world/random.h"
#include "framework/core/framework.h"
#include "game/frontend/draw2d.h"
#include "game/frontend/menus.h"
#include "game/frontend/movies.h"
#include "game/missions/amphibious.h"
#include "game/missions/levelobjects.h"
#include "game/missions/textureflags.h"
#include "game/player/loadout.h"
#include "game/player/playercraft.h"
#include "game/player/weapons.h"
#include "platform/win32/inputlog.h"
#include "platform/win32/win32.h"
#include "platform/winmm/winmm.h"
#include "shell/controls.h"
#include "shell/enginestart.h"
#include "shell/errors.h"
#include "shell/frametimer.h"
#include "shell/gameinit.h"
#include "shell/gamestate.h"
#include "shell/heapcount.h"
#include "shell/pack.h"
#include "shell/render.h"
#include "shell/savegame.h"
#include "shell/cdaudio.h"
#include "shell/sounds.h"
#include "shell/voices.h"
#include "shell/window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

TvCamera* gMV2MainCamera = nullptr;
TvCamera* gMV2SubCamera = nullptr;
MV2MainLoop gMV2MainLoop = {0, 1, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr};
int32_t gMV2WatchFocus = 0;

namespace {

constexpr const char* kCaption = "Marovant Error !";
const TvV2d kGameWindow = {0.55f, 0.55f};

void Box(const char* text) {
    MessageBoxA(nullptr, text, kCaption, MB_OK);
}

void Option(const std::string& word) {
    struct Entry {
        const char* word;
        int32_t* flag;
        bool quiet;
    };
    const Entry table[] = {{"utalk", nullptr, true},
                           {"edit", &gMV2MainLoop.editing, true},
                           {"data", &gMV2MainLoop.dataRebuild, true},
                           {"mouse", nullptr, false},
                           {"keyboard", nullptr, false},
                           {"joystick", nullptr, false}};
    for (const Entry& e : table) {
        size_t n = std::strlen(e.word);
        if (n != word.size() || strncasecmp(e.word, word.c_str(), n) != 0) continue;
        if (e.flag) *e.flag = 1;
        if (!e.quiet) MV2DebugPrint("Unrecognised command line option\n");
        return;
    }
    MV2DebugPrint("Unrecognised command line option\n");
}

// The quit message was seen: the loops end and the game shuts down.
void NoteQuit() {
    if (!gMV2Window.quitSeen) return;
    gMV2MainLoop.quit = 1;
    gMV2MainLoop.returnToMenu = 1;
}

void ShowSequence() {
    MV2ShowTitleScreen();
    gMV2StateMachine.passes = 0;
    gMV2GameState.sequence = gMV2GameStateCompanion.requestedSequence;
}

void HandleReturnToMenu() {
    MV2RequestModeAndSequence(8, 6);
    gMV2StateMachine.passes = 0;
    gMV2MainLoop.frontEnd = 1;
    gMV2MainLoop.returnToMenu = 0;
}

} // namespace

// With MAROVANT_STATE_LOG naming a file, each change of the game mode, the sequence state, the
// menu depth or the highlighted menu item is appended to it as
// "<ms> <mode> <sequence> <menu depth> <menu> <item>" (menu -1 and item -2 while no menu takes
// keys): what a test that plays in real time waits for before its next key, as a person waits
// for the next screen and looks at which item is lit before pressing Return.
void MV2LogStateChange() {
    static const char* const file = std::getenv("MAROVANT_STATE_LOG");
    static int32_t last[5] = {INT32_MIN};
    if (!file || !*file) return;
    const MV2GameStateWord& w = gMV2GameState;
    const MV2MenuInstance* menu = MV2MenuGetCurrentInstance();
    const bool keys = menu && menu->state == kMV2MenuActive;
    const int32_t now[5] = {int32_t(w.current), int32_t(w.sequence), int32_t(w.menuDepth),
                            keys ? menu->menu : -1, keys ? menu->focused : -2};
    if (std::equal(now, now + 5, last)) return;
    std::copy(now, now + 5, last);
    if (FILE* f = std::fopen(file, "a")) {
        std::fprintf(f, "%u %d %d %d %d %d\n", timeGetTime(), now[0], now[1], now[2], now[3], now[4]);
        std::fclose(f);
    }
}

namespace {

// With MAROVANT_STATE_LOG naming a file, once a second of play with a controlled craft a line
// "<ms> craft <x> <y> <z> <tool> <mode> <weapon> <at x> <at z>" is appended too: where the craft
// is, its current tool's kind, the wheeled craft's mode (0 swimming, 1 folding, 2 on land, 3
// unfolding; -1 for any other craft), its current weapon's slot (-1 for none) and the way its
// nose points across the level: what a test that holds a person's keys reads of how the craft
// answered them.
void LogCraft() {
    static const char* const file = std::getenv("MAROVANT_STATE_LOG");
    static uint32_t next = 0;
    if (!file || !*file || gMV2MainLoop.frontEnd) return;
    MV2Object* craft = MV2GetPlayerObject();
    if (!craft || !craft->matrix) return;
    const uint32_t now = timeGetTime();
    if (int32_t(now - next) < 0) return;
    next = now + 1000;
    MV2PlayerLoadout loadout;
    MV2GetPlayerLoadout(&loadout);
    int32_t mode = -1;
    if ((craft->typeWord & kMV2ObjectTypeMask) == 84 && craft->type &&
        craft->type->privateDataSize >= sizeof(MV2AmphibiousData))
        mode = int32_t(MV2LevelData<MV2AmphibiousData>(craft)->craft.mode);
    if (FILE* f = std::fopen(file, "a")) {
        const TvV3d& at = craft->matrix->pos;
        const MV2WeaponRecord* weapon = MV2GetCurrentWeapon(craft);
        std::fprintf(f, "%u craft %.3f %.3f %.3f %d %d %d %.3f %.3f\n", now, double(at.x), double(at.y),
                     double(at.z), int(loadout.currentTool), int(mode), weapon ? int(weapon->slot) : -1,
                     double(craft->matrix->at.x), double(craft->matrix->at.z));
        std::fclose(f);
    }
}

// With MAROVANT_STATE_LOG naming a file, the game's own clock is appended to it too as
// "<ms> clock <game ms>" each time it has gone on another tenth of a second: the milliseconds the
// game's updates have stepped so far (play, the console, openings; menus stand still). It falls
// behind the real clock when passes come late (a step gives four ticks at most): what a test that
// plays in real time measures its windows of play on, so that a loaded machine's slow passes do
// not shorten them.
void LogGameClock() {
    static const char* const file = std::getenv("MAROVANT_STATE_LOG");
    static uint32_t counter = 0, gameMs = 0, written = 0;
    static bool any = false;
    if (!file || !*file) return;
    const MV2FrameTimer& t = gMV2FrameTimer;
    if (t.updateCounter == counter) return;
    counter = t.updateCounter;
    gameMs += uint32_t(std::max(t.milliseconds, int32_t(0)));
    if (any && gameMs - written < 100) return;
    any = true;
    written = gameMs;
    if (FILE* f = std::fopen(file, "a")) {
        std::fprintf(f, "%u clock %u\n", timeGetTime(), gameMs);
        std::fclose(f);
    }
}

// Whether the window has lost the focus; never while focus is not watched.
bool FocusLost() {
    return gMV2WatchFocus && !(GetFocus() == MV2GetWindow() && MV2GetWindow() != nullptr);
}

void HelpPicture() {
    MV2Action& help = gMV2Controls.actions[kMV2ActionHelp];
    if (!help.active) return;
    help.active = 0;
    gMV2MainLoop.pictureShowing = 1;
    TvRaster* picture = MV2LoadScreenPicture("f1demo");
    if (picture) {
        MV2ResetSounds();
        while (!help.active && !gMV2Window.quitSeen) {
            MV2DrawScreenPicture(picture);
            MV2PumpMessages();
            MV2ProcessControls(gMV2GameState.current);
            MV2WaitForNextPicture();
        }
        TvRasterDestroy(picture);
    }
    if (gMV2MainCamera) TvCameraSetViewWindow(gMV2MainCamera, &kGameWindow);
    help.active = 0;
    gMV2MainLoop.pictureShowing = 0;
    // The game stood still behind the picture, as in a pause: the frame clocks start again from
    // now, so that no clock that runs by the frames' time (the messages') counts it.
    MV2ResetFrameClocks();
    NoteQuit();
}

} // namespace

void MV2WaitForNextPicture() {
    if (PlatformIsHeadless())
        Sleep(1);
    else
        PlatformWaitForRefresh();
}

void MV2ParseCommandLine(const char* commandLine) {
    if (!commandLine) return;
    MV2DebugPrint(commandLine);
    MV2DebugPrint("\n");
    std::string word;
    bool inWord = false, quoted = false;
    for (const char* p = commandLine;; ++p) {
        char c = *p;
        if (c == '\0' || ((c == ' ' || c == '\t') && !quoted)) {
            if (inWord) Option(word);
            inWord = false;
            word.clear();
            if (c == '\0') break;
        } else if (c == '-') {
            inWord = true;
            word.clear();
        } else if (c == '"') {
            quoted = !quoted;
        } else if (inWord) {
            word.push_back(c);
        }
    }
}

void MV2SetWholeScreenView(TvCamera* camera) {
    if (TvFrame* frame = camera->object.frame) {
        TvMatrix* m = TvFrameGetMatrix(frame);
        *m = {};
        m->right.x = m->up.y = m->at.z = 1.0f;
        m->flags = 0x20003;
        TvV3d zero = {0, 0, 0};
        TvFrameTranslate(frame, &zero, 1);
    }
    const TvV2d whole = {1.0f, 1.0f};
    TvCameraSetViewWindow(camera, &whole);
}

bool MV2BeginWholeScreenUpdate(TvCamera* camera) {
    MV2SetWholeScreenView(camera);
    TvRGBA black = {0, 0, 0, 0};
    TvCameraClear(camera, &black, 3);
    return TvCameraBeginUpdate(camera) != nullptr;
}

TvRaster* MV2LoadScreenPicture(const char* name) {
    std::string saved = TvImageGetPath() ? TvImageGetPath() : "";
    TvImageSetPath(".\\texture\\");
    char file[96];
    std::snprintf(file, sizeof file, "%s.jpg", name);
    TvRaster* raster = TvRasterRead(file);
    if (!raster) {
        std::snprintf(file, sizeof file, "%s.bmp", name);
        raster = TvRasterRead(file);
    }
    TvImageSetPath(saved.c_str());
    return raster;
}

void MV2DrawScreenPicture(TvRaster* raster) {
    TvCamera* camera = gMV2MainCamera;
    if (!camera) return;
    if (MV2BeginWholeScreenUpdate(camera)) {
        MV2DrawBackgroundRaster(raster);
        TvCameraEndUpdate(camera);
    }
    TvCameraShowRaster(camera, MV2GetWindow(), 0);
}

namespace {
// A texture's names cut at their last "."; copies, so the caller's names stay as they were.
struct CutNames {
    char base[260] = "", mask[260] = "";
    CutNames(const char* name, const char* maskName) {
        Copy(base, name);
        Copy(mask, maskName);
        if (char* dot = std::strrchr(base, '.')) *dot = 0;
        if (char* dot = std::strrchr(mask, '.')) *dot = 0;
    }
    // As much of `from` as fits, ended: a texture read asks for its names at every load.
    static void Copy(char (&to)[260], const char* from) {
        if (!from) return;
        const size_t n = strnlen(from, sizeof to - 1);
        std::memcpy(to, from, n);
        to[n] = 0;
    }
};

// One place a texture is looked for: a folder (or the image path's list of folders) and whether
// it holds the name's DDS file rather than pictures.
struct TexturePlace {
    std::string path;
    bool dds = false;
};

// The places a texture is looked for, in order: the loaded level's DDS file when the device
// takes DXT, then the level's own folder, then the image path `imagePath`. Both the read and
// the identity of a kept texture follow this order.
int32_t TextureSearchOrder(const std::string& imagePath, TexturePlace (&places)[3]) {
    int32_t count = 0;
    const char* level = MV2GetLevelName();
    if (MV2GetCurrentLevelId() != kMV2NoLevel && level && *level) {
        const std::string folder = std::string(".\\") + level + "\\";
        if (gMV2MainLoop.dxtSupported) places[count++] = {folder + "dds\\", true};
        places[count++] = {folder, false};
    }
    places[count++] = {imagePath, false};
    return count;
}

// The texture from the first place of the search order that has it; null when none has. The
// image path is left as it was.
TvTexture* ReadTextureInOrder(const char* name, const char* mask) {
    const std::string saved = TvImageGetPath() ? TvImageGetPath() : "";
    TexturePlace places[3];
    const int32_t count = TextureSearchOrder(saved, places);
    TvTexture* texture = nullptr;
    for (int32_t i = 0; i < count && !texture; i++) {
        TvImageSetPath(places[i].path.c_str());
        if (!places[i].dds) {
            texture = TvTextureRead(name, mask);
        } else if ((texture = TvD3DReadDDSTexture(name, mask))) {
            MV2ClearRasterAlphaFlag(texture->raster);
        }
    }
    TvImageSetPath(saved.c_str());
    return texture;
}

// The picture file `name` (no extension) a read along the image path `path` takes, as its
// identity; "-" for no name and "" when the path holds none. Leaves `path` as the image path.
std::string PictureSource(const char* path, const char* name) {
    if (!name || !*name) return "-";
    TvImageSetPath(path);
    const char* file = TvImageFindFile(name);
    return file ? MV2FileIdentity(file) : std::string();
}

// The files MV2ReadTexture would read the texture from, place by place in the search order;
// empty when no picture of the name is found.
std::string TextureSource(const CutNames& names, bool masked) {
    const char* mask = masked ? names.mask : nullptr;
    const std::string saved = TvImageGetPath() ? TvImageGetPath() : "";
    TexturePlace places[3];
    const int32_t count = TextureSearchOrder(saved, places);
    std::string source;
    bool found = false; // a picture of the name somewhere
    for (int32_t i = 0; i < count; i++) {
        if (i > 0) source += "|";
        if (places[i].dds) {
            source += MV2FileIdentity((places[i].path + names.base + ".dds").c_str());
            continue;
        }
        const std::string picture = PictureSource(places[i].path.c_str(), names.base);
        found = found || !picture.empty();
        source += picture + "|" + PictureSource(places[i].path.c_str(), mask);
    }
    TvImageSetPath(saved.c_str());
    return found ? source : std::string();
}

// The sources of textures whose every place lies in mounted packs, by the places, the formats
// searched and the names: such a source changes only with the packs mounted, so a level load that
// takes back its textures does not search the packs for each of them again.
struct KnownSource {
    uint64_t packs; // of the packs that served its places when it was worked out
    std::string source;
};
std::unordered_map<std::string, KnownSource> g_knownSources;

// The places of the search order as one text, and the packs that serve them (0 when a place
// reaches the disk), worked out again only when the image path, the level, the formats or the
// packs mounted change: every texture of a load shares them.
struct SearchPlaces {
    std::string inputs; // the image path, the level and the formats they were worked out for
    uint64_t mounts = 0; // MV2PackMountCount() then
    std::string text;
    uint64_t packs = 0;
};
SearchPlaces g_places;

const SearchPlaces& CurrentSearchPlaces() {
    const char* imagePath = TvImageGetPath() ? TvImageGetPath() : "";
    const char* level =
        MV2GetCurrentLevelId() != kMV2NoLevel && MV2GetLevelName() ? MV2GetLevelName() : "";
    std::string inputs = imagePath;
    inputs += '\n';
    inputs += level;
    inputs += gMV2MainLoop.dxtSupported ? "\ndds\n" : "\n\n";
    for (const TvImageFormat* f = TvImageGetFormats(); f; f = f->next) {
        inputs += f->lower;
        inputs += ' ';
    }
    if (inputs == g_places.inputs && g_places.mounts == MV2PackMountCount()) return g_places;
    g_places.inputs = std::move(inputs);
    g_places.mounts = MV2PackMountCount();
    g_places.text.clear();
    g_places.packs = 1;
    TexturePlace places[3];
    const int32_t count = TextureSearchOrder(imagePath, places);
    for (int32_t i = 0; i < count && g_places.packs; i++) {
        g_places.text += places[i].dds ? "dds " : "path ";
        g_places.text += places[i].path;
        g_places.text += '\n';
        // Every prefix of an image path (";" between them) is searched.
        for (size_t from = 0;;) {
            const size_t end = places[i].path.find(';', from);
            if (end != from) {
                const uint64_t pack =
                    MV2PackServingPrefix(places[i].path.substr(from, end - from).c_str());
                g_places.packs = pack ? (g_places.packs ^ pack) * 0x100000001B3ull | 1 : 0;
            }
            if (end == std::string::npos || !g_places.packs) break;
            from = end + 1;
        }
    }
    g_places.text += g_places.inputs; // the formats
    return g_places;
}

// TextureSource, from g_knownSources when every place of the search lies in mounted packs.
std::string TextureSourceOf(const CutNames& names, bool masked) {
    const SearchPlaces& places = CurrentSearchPlaces();
    // Names with a folder of their own may lie in other packs or on the disk.
    const auto plain = [](const char* n) { return !std::strpbrk(n, "\\/:"); };
    if (!places.packs || !plain(names.base) || (masked && !plain(names.mask)))
        return TextureSource(names, masked);
    std::string key = places.text;
    key += '\n';
    key += names.base;
    key += '\n';
    if (masked) key += names.mask;
    key += masked ? "\n" : "-";
    KnownSource& known = g_knownSources[key];
    if (known.packs != places.packs || known.source.empty()) {
        known.source = TextureSource(names, masked);
        known.packs = places.packs;
    }
    return known.source;
}

// Textures of MV2ReadKeptTexture with the files they came from; those let go of are kept
// nameless, so that no read by name finds them, with the name to take back.
struct NotedTexture {
    TvTexture* texture; // null in g_texturesKept once taken back, until the next tidy-up
    std::string name, mask, source;
    int32_t loads = 0; // level loads ended since it was let go of
    size_t names = 0;  // NamesHash of the name and mask, compared before the names
};
std::vector<NotedTexture> g_texturesRead, g_texturesKept;

size_t NamesHash(std::string_view name, std::string_view mask) {
    const std::hash<std::string_view> hash;
    return hash(name) * 31 ^ hash(mask);
}
} // namespace

TvTexture* MV2ReadKeptTexture(const char* name, const char* maskName) {
    TvTexDictionary* dictionary = TvTexDictionaryGetCurrent();
    // A texture of the name that is there is what a read hands out, as ever.
    if (!name || !dictionary || TvTexDictionaryFindNamedTexture(dictionary, name))
        return TvTextureRead(name, maskName);
    const std::string mask = maskName ? maskName : "";
    std::string source = TextureSourceOf(CutNames(name, maskName), maskName != nullptr);
    const size_t names = NamesHash(name, mask);
    for (NotedTexture& k : g_texturesKept) {
        if (!k.texture || k.names != names || k.name != name || k.mask != mask ||
            k.source != source)
            continue;
        TvTexture* texture = k.texture;
        TvTextureSetName(texture, name);
        TvTextureSetFilterMode(texture, 1); // as a texture is made
        TvTextureSetAddressing(texture, 1);
        k.loads = 0;
        g_texturesRead.push_back(std::move(k));
        // Its place goes at the next tidy-up, so that the others keep their order without
        // being moved at every take.
        k.texture = nullptr;
        return texture;
    }
    TvTexture* texture = TvTextureRead(name, maskName);
    if (texture && texture->refCount == 1 && !source.empty())
        g_texturesRead.push_back({texture, name, mask, std::move(source), 0, names});
    return texture;
}

void MV2KeepTexture(TvTexture* texture) {
    if (!texture) return;
    auto read = std::find_if(g_texturesRead.begin(), g_texturesRead.end(),
                             [&](const NotedTexture& r) { return r.texture == texture; });
    if (read != g_texturesRead.end()) {
        NotedTexture entry = std::move(*read);
        g_texturesRead.erase(read);
        if (texture->refCount == 1 && texture->name && entry.name == texture->name) {
            TvTextureSetName(texture, "");
            g_texturesKept.push_back(std::move(entry));
            return;
        }
    }
    TvTextureDestroy(texture);
}

void MV2FreeKeptTextures(int32_t loads) {
    auto end = std::remove_if(g_texturesKept.begin(), g_texturesKept.end(), [&](NotedTexture& k) {
        if (!k.texture) return true; // taken back
        if (k.loads++ < loads) return false;
        TvTextureDestroy(k.texture);
        return true;
    });
    g_texturesKept.erase(end, g_texturesKept.end());
}

TvTexture* MV2ReadTexture(const char* name, const char* maskName) {
    const CutNames names(name, maskName);
    const char* const base = names.base;
    const char* const mask = names.mask;
    TvTextureSetReadCallBack(gMV2MainLoop.savedTextureRead);
    const char* maskArg = maskName ? mask : nullptr;
    TvTexture* texture = ReadTextureInOrder(base, maskArg);
    if (!texture) {
        char text[600], file[2 * kMV2FileNameSize + 16];
        const char* maskText = maskName ? mask : "(null)";
        std::snprintf(text, sizeof text, "Could not locate %s and mask %s\n", base, maskText);
        // A texture read again (by each model that has it, at each level load, at each frame of
        // a font) is told of once, as a damaged file is.
        std::snprintf(file, sizeof file, "texture %s|%s", base, maskText);
        MV2FileErrorBox(file, text, "Ohhh crikey !!!");
    }
    gMV2MainLoop.savedTextureRead = TvTextureGetReadCallBack();
    TvTextureSetReadCallBack(MV2ReadTexture);
    return texture;
}

namespace {
// Attaches the rasters and the frame and sets the view window and clip planes of a camera.
void SetUpCamera(TvCamera* camera, TvRaster* raster, TvRaster* depth, TvFrame* frame) {
    TvCameraSetRaster(camera, raster);
    TvCameraSetZRaster(camera, depth);
    TvCameraSetViewWindow(camera, &kGameWindow);
    TvCameraSetFrame(camera, frame);
    TvCameraSetNearClipPlane(camera, 0.1f);
    TvCameraSetFarClipPlane(camera, kMV2FarClipDistance);
}
} // namespace

// The main camera's rasters are the display mode's size: the frame buffer's clear, the 3-D
// view's projection and the 2-D layer's whole-screen clip all follow the camera raster, so a
// raster smaller than the mode would leave the rest of the screen undrawn and never cleared.
TvCamera* MV2CreateMainCamera() {
    const int32_t width = gMV2DisplayRequest.width, height = gMV2DisplayRequest.height;
    TvFrame* frame = TvFrameCreate();
    TvCamera* camera = TvCameraCreate();
    TvRaster* raster = MV2CreateCameraRaster(width, height, 0);
    TvRaster* depth = TvRasterCreate(width, height, 0, 1);
    if (!frame || !camera || !raster || !depth) {
        Box("Could not create camera");
        if (depth) TvRasterDestroy(depth);
        if (frame) TvFrameDestroy(frame);
        return nullptr;
    }
    SetUpCamera(camera, raster, depth, frame);
    return camera;
}

TvCamera* MV2CreateSubCamera() {
    TvCamera* main = gMV2MainCamera;
    TvRaster* mainRaster = main ? TvCameraGetRaster(main) : nullptr;
    TvRaster* mainDepth = main ? TvCameraGetZRaster(main) : nullptr;
    TvFrame* frame = TvFrameCreate();
    TvCamera* camera = TvCameraCreate();
    TvRaster* raster = TvRasterCreate(0, 0, 0, 130);
    TvRaster* depth = TvRasterCreate(0, 0, 0, 129);
    if (!mainRaster || !mainDepth || !frame || !camera || !raster || !depth) {
        Box("Could not create sub camera");
        return nullptr;
    }
    TvRect rect = {0, 0, mainRaster->width / 4, mainRaster->height / 4};
    TvRasterSubRaster(raster, mainRaster, &rect);
    TvRasterSubRaster(depth, mainDepth, &rect);
    SetUpCamera(camera, raster, depth, frame);
    return camera;
}

int32_t MV2OpenGameServices() {
    if (!MV2LoadSaveScreenText()) {
        Box("Could not load savegame info language file");
        return 0;
    }
    TvRandomSeed(uint32_t(PlatformCalendarTime()));
    MV2InitialiseControls();
    gMV2SubCamera = MV2CreateSubCamera();
    if (!gMV2SubCamera) {
        Box("Could not create sub camera");
        return 0;
    }
    if (!MV2ReadControlFile(kMV2ControlsFile) && !MV2WriteControlFile(kMV2ControlsFile)) {
        Box("Could not load/create controls");
        return 0;
    }
    MV2SetMovieRect();
    if (!MV2StartSounds(16, 0)) return 0;
    MV2InitialiseBriefingTexts();
    gMV2MainLoop.clumpPack = MV2MountPackFile(".\\clump.pak");
    gMV2Packs.clump = gMV2MainLoop.clumpPack;
    MV2InstallFileNameRecorder();
    return 1;
}

int32_t MV2OpenDisplay() {
    MV2RequestModeAndSequence(8, 0);
    TvMatrixSetOptimizations(0);
    if (VkInitialise(nullptr) < 0) return 0;
    IVkRegistry* registry = nullptr;
    VkGetRegistries(nullptr, &registry);
    if (!registry) return 0;
    VkRegisterStandardComponents(registry);
    VkRegisterMediaComponents(registry);
    VkOpen();
    gMV2MainLoop.dxtSupported = TvD3DSupportsDXT();
    gMV2MainLoop.savedTextureRead = TvTextureGetReadCallBack();
    TvTextureSetReadCallBack(MV2ReadTexture);
    // Textures noted by an earlier engine went with it.
    g_texturesRead.clear();
    g_texturesKept.clear();
    g_knownSources.clear();
    g_places = SearchPlaces{};
    gMV2MainLoop.texturePack = MV2MountPackFile(".\\texture.pak");
    gMV2Packs.texture = gMV2MainLoop.texturePack;
    // The title's words and pictures come from the texture pack: a pack that is there but
    // cannot be read leaves nothing to show, so the start ends with one box that names it.
    if (!gMV2MainLoop.texturePack && !MV2FileIdentity(".\\texture.pak").empty()) {
        MV2FileErrorBox(".\\texture.pak", "The texture file texture.pak is damaged.\n"
                                           "Install the game again to restore it.");
        return 0;
    }
    gMV2MainLoop.arena = TvMalloc(kMV2ArenaSize);
    // Without a block the arena keeps size 0, so its allocations fail cleanly.
    TvResourcesArenaMemory = gMV2MainLoop.arena;
    TvResourcesSetArenaSize(gMV2MainLoop.arena ? kMV2ArenaSize : 0);
    if (!gMV2MainLoop.arena) Box("Cannot allocate resource arena");
    TvTextureSetMipmapping(true);
    char path[64];
    std::snprintf(path, sizeof path, ".\\%s", "TEXTURE\\");
    TvImageSetPath(path);
    std::snprintf(path, sizeof path, ".\\%s", "ANIMS\\");
    MV2MovieSetFolder(path);
    if (!MV2FindDisplayRequestMode()) {
        Box("Could not find display mode");
        return 0;
    }
    gMV2MainCamera = MV2CreateMainCamera();
    if (!gMV2MainCamera) {
        Box("Could not create main camera");
        return 0;
    }
    if (!MV2OpenGameServices()) {
        Box("Could not init codec logo");
        return 0;
    }
    return 1;
}

MV2PassResult MV2FrontEndPass() {
    MV2StateHashWatchLines();
    MV2ModeAndTimer();
    if (gMV2GameState.sequence != gMV2GameStateCompanion.requestedSequence) ShowSequence();
    MV2PumpMessages();
    NoteQuit();
    MV2ProcessControls(gMV2GameState.current);
    MV2UpdateGameState();
    MV2RenderFrame(0);
    if (!gMV2MainLoop.frontEnd) {
        gMV2GameStateCompanion.requestedSequence = 9;
        ShowSequence();
    }
    if (FocusLost() && !gMV2Paused && gMV2GameInitialised) MV2RequestModeAndSequence(8, 7);
    if (gMV2MainLoop.frontEnd) {
        if (gMV2MainLoop.returnToMenu) HandleReturnToMenu();
        return gMV2MainLoop.quit ? MV2_PASS_CLOSING : MV2_PASS_FRONT_END;
    }
    return MV2_PASS_IN_GAME;
}

MV2PassResult MV2InGamePass() {
    if (gMV2MainLoop.returnToMenu) {
        HandleReturnToMenu();
        return gMV2MainLoop.quit ? MV2_PASS_CLOSING : MV2_PASS_FRONT_END;
    }
    MV2ModeAndTimer();
    MV2PumpMessages();
    NoteQuit();
    MV2ProcessControls(gMV2GameState.current);
    HelpPicture();
    if (FocusLost() && !gMV2Paused) MV2MenuOpenTop();
    if (gMV2MainLoop.returnToMenu) {
        HandleReturnToMenu();
        return gMV2MainLoop.quit ? MV2_PASS_CLOSING : MV2_PASS_FRONT_END;
    }
    MV2UpdateGameFrame();
    MV2StateHashCheckpoint();
    MV2RenderGameFrame();
    MV2HeapLogFrame();
    if (gMV2MainLoop.frontEnd) return gMV2MainLoop.quit ? MV2_PASS_CLOSING : MV2_PASS_FRONT_END;
    return MV2_PASS_IN_GAME;
}

bool MV2ClosingPicturePass(TvRaster* picture, uint32_t endTime, uint32_t* key) {
    uint32_t now = timeGetTime();
    if (int32_t(now - endTime) >= 0 || *key || gMV2Window.quitSeen) return false;
    MV2DrawScreenPicture(picture);
    MV2PumpMessages();
    // A key in the last three seconds is not noted.
    if (int32_t(endTime - timeGetTime()) > 3000) *key = gMV2Window.lastKey;
    return *key == 0;
}

namespace {

// Whether the start failed behind the loading picture (the game's initialisation or the title's
// level could not be had); its box has said why.
bool StartFailed() {
    // A window closed while the game still loads is a person's choice, not a failure.
    return gMV2StateMachine.cannotGoOn ||
           (gMV2GameState.sequence == 5 && !gMV2GameInitialised && !gMV2Window.quitSeen);
}

} // namespace

void MV2ClosingSequence() {
    MV2WriteStateHashIfAsked();
    MV2HeapLog("end");
    uint32_t endTime = timeGetTime() + 10000;
    MV2ResetSounds();
    gMV2Window.lastKey = 0;
    // Closing on a quit message shows no picture, nor does a start that failed behind the
    // loading picture (its box has said why).
    TvRaster* picture =
        gMV2Window.quitSeen || StartFailed() ? nullptr : MV2LoadScreenPicture("enddemo");
    if (picture) {
        uint32_t key = 0;
        while (MV2ClosingPicturePass(picture, endTime, &key))
            MV2WaitForNextPicture();
        TvRasterDestroy(picture);
    }
    MV2ShutdownGame();
    MV2ReleaseDisplay();
    VkUninitialise();
}

void MV2ReleaseDisplay() {
    MV2GameStateMachine& s = gMV2StateMachine;
    if (s.background && s.background != s.loadingPicture) TvRasterDestroy(s.background);
    s.background = nullptr;
    if (s.loadingPicture) TvRasterDestroy(s.loadingPicture);
    s.loadingPicture = nullptr;
    // Sub-rasters go before the rasters they stand in.
    for (TvCamera** camera : {&gMV2SubCamera, &gMV2MainCamera}) {
        if (!*camera) continue;
        TvRaster* raster = TvCameraGetRaster(*camera);
        TvRaster* depth = TvCameraGetZRaster(*camera);
        TvFrame* frame = (*camera)->object.frame;
        TvCameraSetRaster(*camera, nullptr);
        TvCameraSetZRaster(*camera, nullptr);
        TvCameraSetFrame(*camera, nullptr);
        if (raster) TvRasterDestroy(raster);
        if (depth) TvRasterDestroy(depth);
        if (frame) TvFrameDestroy(frame);
        // Its plug-in data holds device objects: while any is live the device cannot be
        // opened again.
        TvCameraDestroy(*camera);
        *camera = nullptr;
    }
    gMV2CameraRaster = nullptr;
    // The engine's own texture reader comes back: a display opened again saves it once more
    // (saving the game's reader instead would make it call itself without end).
    if (gMV2MainLoop.savedTextureRead) TvTextureSetReadCallBack(gMV2MainLoop.savedTextureRead);
    gMV2MainLoop.savedTextureRead = nullptr;
}

// 0, or 1 when the game could not start (its box has said why).
int32_t MV2GameMain() {
    // Headless there is no focus to lose, so headless runs go on.
    gMV2WatchFocus = !PlatformIsHeadless();
    MV2ParseCommandLine(GetCommandLineA());
    if (!MV2OpenDisplay()) return 1;
    gMV2GameState.sequence = -1;
    if (!gMV2MainLoop.quit) {
        MV2PassResult where = MV2_PASS_FRONT_END;
        while (where != MV2_PASS_CLOSING) {
            where = where == MV2_PASS_FRONT_END ? MV2FrontEndPass() : MV2InGamePass();
            MV2LogStateChange();
            LogCraft();
            LogGameClock();
            // No pass spins: each waits for the display's next refresh or a message.
            PlatformWaitForRefresh();
            NoteQuit();
            if (gMV2MainLoop.quit && where == MV2_PASS_IN_GAME) where = MV2InGamePass();
        }
    }
    const bool failed = StartFailed();
    MV2ClosingSequence();
    return failed ? 1 : 0;
}

// Sample data of the front end: the game-over and options pictures, the logo and
// briefing movies with a tone, the subtitle files of the first logo and of the briefings, and
// the front-end menus with the texts they name.
#include "tools/sampledata/sampledata.h"
#include "tools/sampledata/briefings.h"
#include "tools/sampledata/fonts.h"

#include "game/frontend/interfacescreens.h"
#include "game/frontend/screens.h"
#include "platform/video/movie_writer.h"
#include "shell/bytes.h"
#include "shell/resfile.h"
#include "tools/writers/image_writer.h"
#include "tools/writers/resfile_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

bool Write(const fs::path& path, const std::vector<uint8_t>& bytes) {
    return SampleDataWriteFile(path.string(), bytes);
}

// A 24-bit BMP of `width` by `height` from a pixel function giving 0xRRGGBB.
std::vector<uint8_t> Bmp(int32_t width, int32_t height,
                         const std::function<uint32_t(int32_t, int32_t)>& pixel) {
    BmpDesc d;
    d.width = width;
    d.height = height;
    d.bits = 24;
    d.data = BmpRows(width, height, 24, pixel);
    return BmpFile(d);
}

// The logo movies: a few frames of a name in pale letters on a dark colour of its own, a bar
// sweeping across, with a quiet tone; small and short, so start-up stays quick.
bool WriteMovies(const fs::path& root) {
    std::error_code ec;
    fs::create_directories(root / "ANIMS", ec);
    const struct {
        const char* name;
        const char* words;
        uint32_t colour;
    } movies[] = {{"quendal", "Quendal", 0xFF102448u}, {"halverno", "Halvern Studios", 0xFF401028u},
                  {"trevanex", "Trevane", 0xFF103820u}, {"padi", "Padi", 0xFF303010u}};
    bool ok = true;
    for (const auto& m : movies) {
        VidMovieSpec movie;
        movie.width = 320;
        movie.height = 240;
        movie.rate = 15;
        movie.frames = 6;
        movie.toneHz = 440;
        movie.toneAmplitude = 0.1f;
        std::vector<uint8_t> ink(size_t(movie.width) * movie.height, 0);
        ok = SampleDrawLine(ink, int(movie.width), int(movie.height), m.words, 28, true,
                            int(movie.width) / 2, int(movie.height) / 2 + 12) && ok;
        const uint32_t colour = m.colour;
        const std::string path = (root / "ANIMS" / (std::string(m.name) + ".bik")).string();
        ok = VidWriteMovie(path.c_str(), movie, [&](uint32_t index, uint32_t* pixels, uint32_t width, uint32_t height) {
                 for (uint32_t y = 0; y < height; y++)
                     for (uint32_t x = 0; x < width; x++) {
                         const uint32_t a = ink[size_t(y) * width + x];
                         const uint32_t back = y / 8 == index * 6 ? 0xFF808080u : colour;
                         auto mix = [a](uint32_t b, uint32_t shift) {
                             const uint32_t c = (b >> shift) & 0xFF;
                             return (c + (240 - std::min(c, 240u)) * a / 255) << shift;
                         };
                         pixels[y * width + x] = 0xFF000000u | mix(back, 16) | mix(back, 8) | mix(back, 0);
                     }
             }) && ok;
    }
    return ok;
}

// The video faces of the seven craft records: silent, 224 x 240, a bar sweeping down over a
// colour of each craft's own.
bool WriteFaceMovies(const fs::path& root) {
    const struct {
        const char* name;
        uint32_t colour;
    } faces[] = {{"gp1vid", 0xFF305070u}, {"gp2vid", 0xFF507030u}, {"gp3vid", 0xFF703050u},
                 {"gp5vid", 0xFF706030u}, {"pirvid", 0xFF702020u}, {"silvid", 0xFF606060u},
                 {"Tankvid", 0xFF204040u}};
    bool ok = true;
    for (const auto& f : faces) {
        VidMovieSpec movie;
        movie.width = 224;
        movie.height = 240;
        movie.rate = 15;
        movie.frames = 6;
        const uint32_t colour = f.colour;
        const std::string path = (root / "ANIMS" / (std::string(f.name) + ".bik")).string();
        ok = VidWriteMovie(path.c_str(), movie, [colour](uint32_t index, uint32_t* pixels, uint32_t width, uint32_t height) {
                 for (uint32_t y = 0; y < height; y++)
                     for (uint32_t x = 0; x < width; x++)
                         pixels[y * width + x] = y / 40 == index ? 0xFFFFFFFFu : colour;
             }) && ok;
    }
    return ok;
}

// The interface pictures, in the texture pack's folder inface (the game reads every name under
// .\texture\ from the pack, never from the disk): every cell of the interface screens drawn as a
// framed block of a colour of its own where the cell table places it, the tabs and buttons
// named, masks white inside the cells, and one stage picture per stage.
void AddInterfacePictures(std::vector<PackWriterEntry>& entries) {
    const auto add = [&entries](const std::string& name, const std::vector<uint8_t>& bytes) {
        entries.push_back({"inface\\" + name, std::string(bytes.begin(), bytes.end())});
    };
    const struct {
        const char* name;
        const char* mask;
        int32_t width, height;
    } images[8] = {{"console", nullptr, 1024, 1024}, {"icons", "iconsm", 1024, 512},
                   {"subs", nullptr, 1024, 256},     {"medals", "medalsm", 512, 64},
                   {"btop", nullptr, 640, 204},      {"bbottom", nullptr, 640, 204},
                   {"bleft", nullptr, 272, 768},     {"bright", nullptr, 272, 768}};
    // The cell of a slot under a pixel; -1 outside every cell.
    auto cellAt = [](uint32_t slot, int32_t x, int32_t y) {
        for (int32_t c = 0; c < kMV2InterfaceCells; ++c) {
            const MV2InterfaceCell& k = kMV2InterfaceCellTable[c];
            if (k.slot == slot && float(x) >= k.left && float(x) < k.right && float(y) >= k.top &&
                float(y) < k.bottom)
                return c;
        }
        return -1;
    };
    auto framed = [](int32_t c, int32_t x, int32_t y) {
        const MV2InterfaceCell* k = &kMV2InterfaceCellTable[c];
        const bool edge = float(x) < k->left + 2 || float(x) >= k->right - 2 || float(y) < k->top + 2 ||
                          float(y) >= k->bottom - 2;
        // The borders round a larger screen: a plain dark frame that leaves the eye on the picture.
        if (c >= 75 && c <= 82) return TvRGBA{14, 22, 38, 255};
        const uint32_t h = uint32_t(c) * 53u;
        return edge ? TvRGBA{230, 230, 230, 255}
                    : TvRGBA{uint8_t(40 + h % 160), uint8_t(60 + (h / 3) % 140), uint8_t(90 + (h / 7) % 130), 255};
    };
    // What the tabs and the accept and cancel buttons say: on their cells (highlighted, pressed,
    // a page's overlay) and, where they rest unlit, on the background at their panels.
    const struct {
        int32_t panel;
        const char* words;
        int32_t cells[3];
    } labels[] = {{4, "Craft", {8, 11, 14}}, {5, "Medals", {9, 12, 15}}, {6, "Status", {10, 13, 16}},
                  {7, "Accept", {17, 18, -1}}, {8, "Cancel", {19, 20, -1}}};
    for (uint32_t slot = 0; slot < 8; ++slot) {
        const auto& im = images[slot];
        std::vector<uint8_t> ink(size_t(im.width) * size_t(im.height), 0);
        auto write = [&](const char* words, float left, float top, float right, float bottom) {
            SampleDrawLine(ink, im.width, im.height, words, 14, true, int((left + right) / 2),
                           int((top + bottom) / 2) + 5);
        };
        for (const auto& l : labels) {
            for (int32_t c : l.cells)
                if (c >= 0 && kMV2InterfaceCellTable[c].slot == slot) {
                    const MV2InterfaceCell& k = kMV2InterfaceCellTable[c];
                    write(l.words, k.left, k.top, k.right, k.bottom);
                }
            // The background is drawn 1:1 over the 640 x 480 picture.
            if (slot == 0) {
                const MV2InterfacePanel& p = kMV2InterfacePanels[l.panel];
                write(l.words, float(p.x), float(p.y), float(p.x + p.width), float(p.y + p.height));
            }
        }
        add(std::string(im.name) + ".jpg", JpegFile(im.width, im.height, 3, [&](int32_t x, int32_t y) {
                const int32_t c = cellAt(slot, x, y);
                const TvRGBA base = c < 0 ? TvRGBA{16, 16, 24, 255} : framed(c, x, y);
                const uint32_t a = ink[size_t(y) * size_t(im.width) + size_t(x)];
                auto mix = [a](uint8_t back, uint32_t pale) { return uint8_t(back + (pale - std::min<uint32_t>(back, pale)) * a / 255); };
                return TvRGBA{mix(base.red, 240), mix(base.green, 240), mix(base.blue, 220), 255};
            }));
        if (im.mask)
            add(std::string(im.mask) + ".jpg", JpegFile(im.width, im.height, 3, [&](int32_t x, int32_t y) {
                    return cellAt(slot, x, y) < 0 ? TvRGBA{0, 0, 0, 255} : TvRGBA{255, 255, 255, 255};
                }));
    }
    for (int32_t stage = 0; stage <= 21; ++stage) {
        char name[24];
        std::snprintf(name, sizeof name, "mum%02d.jpg", int(stage));
        add(name, JpegFile(224, 240, 3, [stage](int32_t x, int32_t y) {
                return TvRGBA{uint8_t(20 + stage * 10), uint8_t(40 + y / 4), uint8_t(60 + x / 4), 255};
            }));
    }
}

// The subtitle file of the first logo: two lines while it plays.
bool WriteSubtitles(const fs::path& root) {
    std::vector<uint8_t> b(32, 0);
    const struct {
        float start, end;
        const char* text;
    } entries[] = {{0.05f, 0.2f, "Quendal presents"}, {0.2f, 0.4f, "a Marovant production"}};
    MV2WriteU32(b.data(), 2);
    for (const auto& e : entries) {
        const size_t at = b.size();
        b.resize(at + 64, 0);
        MV2WriteU32(b.data() + at + 20, 1);
        std::memcpy(b.data() + at + 24, &e.start, 4);
        std::memcpy(b.data() + at + 28, &e.end, 4);
        std::memcpy(b.data() + at + 32, e.text, std::strlen(e.text));
    }
    return Write(root / "DATA" / "quendal.dat", b);
}

// Texts of the menus: the ids the screens name, the key names and labels of our own (3000 on).
const struct {
    uint32_t id;
    const char* text;
} kTexts[] = {
    {503, "Quit the game?"}, {1424, "Searching..."}, {1440, "Could not join the game."},
    {428, "Deathmatch"}, {429, "Team game"}, {673, "Capture"}, {322, "On"}, {326, "Off"},
    {426, "Some"}, {663, "No shadows"}, {664, "Own craft"}, {665, "All craft"}, {666, "Everything"},
    {1114, "Reef"}, {1129, "Trench"}, {1139, "Caves"}, {1140, "Wreck"}, {1141, "Vents"},
    {1240, "Kelp"}, {1282, "Shelf"}, {1283, "Abyss"}, {1284, "Canyon"}, {1383, "Ridge"},
    {1384, "Dome"}, {438, "Joystick"}, {457, "Mouse"}, {458, "Left button"}, {459, "Right button"},
    {1396, "Enter"}, {1397, "Pad Enter"}, {1398, "Pad +"}, {1399, "Pad -"}, {1400, "Pad *"},
    {1401, "Pad /"}, {1402, "Num Lock"}, {1403, "Pad 7"}, {1404, "Pad 8"}, {1405, "Pad 9"},
    {1406, "Pad 4"}, {1407, "Pad 6"}, {1408, "Pad 2"}, {1409, "Pad 1"}, {1410, "Pad 3"},
    {1411, "Pad 5"}, {1412, "Pad 0"}, {1413, "Pad ."}, {1414, "Insert"}, {1415, "Delete"},
    {1416, "Home"}, {1417, "End"}, {1418, "Page Up"}, {1419, "Page Down"}, {1420, "Up"},
    {1421, "Down"}, {1422, "Left"}, {1423, "Right"}, {1427, "Backspace"}, {1428, "Right Shift"},
    {1430, "Right Ctrl"}, {1431, "Left Shift"}, {1433, "Left Ctrl"},
    {3000, "Marovant"}, {3001, "Play"}, {3002, "Load game"}, {3003, "Multiplayer"},
    {3004, "Options"}, {3005, "Credits"}, {3006, "Quit"}, {3007, "No"}, {3008, "Yes"},
    {3009, "Load"}, {3010, "Back"}, {3011, "Resume"}, {3012, "Controls"}, {3013, "Display"},
    {3014, "Controls file"}, {3015, "Name"}, {3016, "Start"}, {3017, "TCP/IP"}, {3018, "IPX"},
    {3019, "Host"}, {3020, "Join"}, {3021, "Chapter"}, {3022, "Mission"}, {3023, "New profile"},
    {3024, "Choose a mission"}, {3025, "Refresh"}, {3026, "Subtitles"}, {3027, "Dappling"},
    {3028, "Shadows"}, {3029, "Keep"}, {3030, "Cancel"}, {3031, "Level"}, {3032, "Players"},
    {3033, "Frag limit"}, {3035, "Game type"}, {3036, "Save"},
    {3037, "Steering: mouse (left) or joystick (right)"}, {3038, "Sensitivity"}, {3039, "Sound"}, {3040, "Effects"},
    {3041, "Speech"}, {3042, "Music"},
    // The actions of the controls menu's key fields, in item order.
    {3043, "Fire"}, {3044, "Use tool"}, {3045, "Next weapon"}, {3046, "Next tool"},
    {3047, "Forward"}, {3048, "Reverse"}, {3049, "Slide left"}, {3050, "Slide right"},
    {3051, "Climb"}, {3052, "Dive"}, {3066, "Turn left"}, {3067, "Turn right"}, {3068, "Nose up"},
    {3069, "Nose down"}, {3070, "Press Return, type a name, then Return"},
    {3071, "Fold wheels: Next tool, then Use tool"},
    // The boxes of the host and join pages.
    {3053, "Player name"}, {3054, "Session name"}, {3055, "Sessions"},
    // The chapters of the mission choice.
    {3061, "Chapter 1: The city"}, {3062, "Chapter 2: The reef"}, {3063, "Chapter 3: The trench"},
    {3064, "Chapter 4: The deep"}, {3065, "Chapter 5: The end"},
};

// The missions of the chapter screens by mission row (3100 + row): a number and a name each.
const struct {
    int32_t row;
    const char* name;
} kMissionNames[] = {
    {1, "The race"},       {2, "Radiation hunt"}, {3, "Cargo escort"},   {4, "Deep descent"},
    {5, "Patrol"},         {6, "Convoy"},         {7, "The meeting"},    {8, "Salvage"},
    {9, "Raiders"},        {14, "Reef survey"},   {15, "Lost drone"},    {16, "Kelp maze"},
    {17, "Pirate nest"},   {18, "Supply run"},    {19, "Rescue"},        {20, "Wreck dive"},
    {21, "Trench scout"},  {22, "Vent watch"},    {26, "Deep cargo"},    {27, "Ambush"},
    {28, "Cave run"},      {29, "Sentinel"},      {30, "Escape"},        {31, "Abyss gate"},
    {32, "Dark water"},    {33, "Sonar hunt"},    {34, "Last convoy"},   {35, "Breakthrough"},
    {36, "The hive"},      {37, "Stronghold"},    {38, "Countdown"},     {39, "Final dive"},
};
constexpr uint32_t kMissionTextBase = 3100;
constexpr uint32_t kChapterTextBase = 3060;

// The menu textures (menu textures chunk): a slider's track and its fill.
constexpr uint32_t kSliderTrackTexture = 1;
constexpr uint32_t kSliderFillTexture = 2;
const struct {
    uint32_t id;
    const char* name;
} kMenuTextures[] = {{kSliderTrackTexture, "mslider"}, {kSliderFillTexture, "msliderf"}};

ResItem Label(uint32_t id, int32_t y, uint32_t text) {
    return {id, 1, 320, y, 0, 400, 40, 0, 0, {{18, text}}};
}
// A label naming the box to its right: its text ends at `right` (the screens and this style
// align it to the right edge of a box 200 wide).
ResItem SideLabel(uint32_t id, int32_t right, int32_t y, uint32_t text) {
    return {id, 1, right - 100, y, 0, 200, 30, 2, 0, {{18, text}}};
}
ResItem Button(uint32_t id, int32_t y, uint32_t text) {
    return {id, 0, 320, y, 0, 240, 28, 0, text};
}
ResItem Field(uint32_t id, int32_t y, uint32_t capacity, int32_t x = 320, int32_t width = 200) {
    return {id, 4, x, y, 0, width, 22, 0, capacity};
}
uint32_t FloatWord(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return u;
}

ResItem List(uint32_t id, int32_t y, uint32_t capacity, int32_t height = 100, int32_t x = 320) {
    return {id, 3, x, y, 0, 300, height, 0, 0, {{81, capacity}, {82, 1}}};
}

// A slider in step mode from `minimum` to `maximum`: its track picture over the whole box and
// its fill picture over the groove of the track (the middle three quarters across, the middle
// three fifths down), as wide as the value's share of the range.
ResItem Slider(uint32_t id, int32_t y, int32_t minimum, int32_t maximum, uint32_t text) {
    const auto f = FloatWord;
    return {id, 2, 320, y, 0, 240, 20, 0, kSliderTrackTexture,
            {{10, f(0.0f)}, {11, f(0.0f)}, {12, f(1.0f)}, {13, f(1.0f)},
             {54, kSliderFillTexture}, {55, f(0.0f)}, {56, f(0.0f)}, {57, f(1.0f)}, {58, f(1.0f)},
             {59, f(0.125f)}, {60, f(0.2f)}, {61, f(0.875f)}, {62, f(0.8f)},
             {63, uint32_t(minimum)}, {64, uint32_t(maximum)}, {65, text}, {66, 1}}};
}

std::vector<ResMenu> Menus() {
    std::vector<ResMenu> menus;
    for (uint32_t id = 0; id <= 26; id++) menus.push_back({id, {Label(1, 60, 3000)}});
    auto items = [&](uint32_t menu) -> std::vector<ResItem>& { return menus[menu].items; };
    uint32_t labels[] = {3001, 3002, 3003, 3004, 3005, 3006};
    for (uint32_t i = 0; i < 6; i++) items(0).push_back(Button(2 + i, 160 + 40 * int32_t(i), labels[i]));
    items(1) = {Label(1, 120, 503), Button(2, 240, 3007), Button(3, 280, 3008)};
    items(2) = {Label(1, 60, 3002), List(2, 180, 8), Button(3, 320, 3009), Button(4, 360, 3010)};
    items(4) = {Label(1, 60, 3000), Button(2, 180, 3011), Button(3, 220, 3004), Button(4, 260, 3006)};
    // The key fields, each with its action named to its left, top to bottom: fire, the tool,
    // the weapon and tool choices, forward and reverse, turning and the nose (fields 24 to 27),
    // the slides, climb and dive.
    items(5) = {Label(1, 36, 3012)};
    const uint32_t fields[] = {12, 13, 14, 15, 16, 17, 24, 25, 26, 27, 18, 19, 20, 21};
    for (size_t row = 0; row < std::size(fields); row++) {
        const uint32_t k = fields[row];
        const int32_t y = 62 + 21 * int32_t(row);
        items(5).push_back(Field(k, y, 1, 400, 160));
        items(5).push_back(SideLabel(30 + k, 310, y, k < 22 ? 3043 + (k - 12) : 3066 + (k - 24)));
    }
    // The wheeled craft's keys, under the fields that name them and clear of the steering
    // slider's name.
    items(5).push_back(Label(60, 358, 3071));
    // The steering axis (0 mouse, 1 joystick) and its sensitivity level (0..8).
    items(5).push_back(Slider(22, 400, 0, 1, 3037));
    items(5).push_back(Slider(23, 442, 0, 8, 3038));
    items(6).push_back(Button(2, 200, 3009));
    items(6).push_back(Button(3, 240, 3036));
    // The name field takes typing after Return: the line under it says so.
    items(7) = {Label(1, 60, 3023), SideLabel(2, 210, 150, 3015), Field(3, 150, 16), Label(7, 184, 3070),
                List(4, 260, 8),
                Button(5, 380, 3016), Button(6, 420, 3010)};
    items(8) = {Label(1, 60, 3003), Button(2, 140, 3017), Field(3, 180, 3), Field(4, 210, 3),
                Field(5, 240, 3), Field(6, 270, 3), Button(7, 320, 3018), Button(8, 380, 3010)};
    items(9) = {Label(1, 60, 3003), Button(2, 180, 3019), Button(3, 220, 3020), Button(4, 280, 3010)};
    items(10).front() = Label(1, 60, 3024);
    for (uint32_t i = 2; i <= 6; i++)
        items(10).push_back(Button(i, 100 + 40 * int32_t(i), kChapterTextBase + i - 1));
    // Each chapter's missions, named, listed down the screen in the order of their mission
    // rows (the order a person moves through them too).
    for (uint32_t c = 0; c < 5; c++) {
        const int32_t menu = int32_t(11 + c);
        std::vector<std::pair<int32_t, uint32_t>> missions; // row, item
        for (uint32_t i = 2; i <= 10; i++)
            if (const int32_t row = MV2ChapterMissionRow(menu, int32_t(i))) missions.push_back({row, i});
        std::sort(missions.begin(), missions.end());
        items(11 + c).front() = Label(1, 60, kChapterTextBase + c + 1);
        for (size_t n = 0; n < missions.size(); n++)
            items(11 + c).push_back(Button(missions[n].second, 132 + 36 * int32_t(n),
                                           kMissionTextBase + uint32_t(missions[n].first)));
    }
    items(17) = {Label(1, 60, 3001), Button(2, 200, 3023), Button(3, 240, 3024)};
    // The boxes to the right of the middle, each named by a label to its left.
    items(20) = {Label(1, 40, 3019), Field(2, 90, 31, 400), Field(3, 130, 5, 400),
                 Field(4, 170, 29, 400), List(5, 250, 11, 80, 400), List(6, 330, 3, 60, 400),
                 Button(7, 400, 3016), Button(8, 440, 3010),
                 SideLabel(9, 280, 90, 3053), SideLabel(10, 280, 130, 3033),
                 SideLabel(11, 280, 170, 3054), SideLabel(12, 230, 250, 3031),
                 SideLabel(13, 230, 330, 3035)};
    items(21) = {Label(1, 40, 3020), Field(2, 90, 31, 400), List(3, 180, 8, 100, 400),
                 List(4, 290, 3, 60, 400), Button(5, 370, 3020), Button(6, 410, 3025),
                 Button(7, 450, 3010), SideLabel(8, 280, 90, 3053), SideLabel(9, 230, 180, 3055),
                 SideLabel(10, 230, 290, 3035), SideLabel(11, 550, 335, 3031)};
    items(22) = {Label(1, 60, 3004), Button(2, 180, 3012), Button(3, 220, 3013), Button(4, 260, 3014),
                 Button(6, 300, 3039), Button(5, 340, 3010)};
    // The sound options: effects, speech and music volumes in twenty steps.
    items(19) = {Label(1, 60, 3039), Slider(2, 180, 0, 20, 3040), Slider(3, 230, 0, 20, 3041),
                 Slider(4, 280, 0, 20, 3042), Button(5, 360, 3010)};
    items(23) = {Label(1, 60, 3013), Button(2, 160, 3026), Button(3, 200, 3027),
                 Slider(4, 260, 0, 3, 3028), Button(5, 360, 3029), Button(6, 400, 3030)};
    items(24) = {Label(1, 60, 3036), Label(2, 180, 0xFFFFFFFFu), Button(3, 300, 3008), Button(4, 340, 3007)};
    items(26) = {Label(1, 60, 3020), Label(2, 180, 0xFFFFFFFFu), Button(3, 300, 3010)};
    return menus;
}

} // namespace

void SampleDataAddFrontEnd(ResourceFile& file) {
    file.menus = Menus();
    for (const auto& t : kMenuTextures)
        file.textures.push_back({t.id, t.name, ""});
    auto text = [](uint32_t id, const char* words) {
        ResText r;
        r.id = id;
        r.lineHeight = kSampleLineHeight;
        for (const char* c = words; *c; ++c)
            r.units.push_back(*c == ' ' ? kMV2UnitGap : uint16_t(uint8_t(*c)));
        return r;
    };
    size_t missionTexts = 0;
    const SampleText* mission = SampleMissionTexts(&missionTexts);
    for (ResLanguage& language : file.languages) {
        for (const auto& t : kTexts)
            language.texts.push_back(text(t.id, t.text));
        for (size_t i = 0; i < missionTexts; ++i)
            language.texts.push_back(text(mission[i].id, mission[i].text));
        for (const auto& m : kMissionNames) {
            char line[48];
            std::snprintf(line, sizeof line, "%d. %s", int(m.row), m.name);
            language.texts.push_back(text(kMissionTextBase + uint32_t(m.row), line));
        }
    }
}

void SampleDataAddMenuTextures(std::vector<PackWriterEntry>& entries) {
    // The track: a dark groove (where the fill lies) in a slate frame; the fill: a bright
    // blue, lighter along its middle.
    const auto add = [&entries](const char* name, const std::function<uint32_t(int32_t, int32_t)>& pixel) {
        const std::vector<uint8_t> bmp = Bmp(128, 16, pixel);
        entries.push_back({std::string(name) + ".bmp", std::string(bmp.begin(), bmp.end())});
    };
    add(kMenuTextures[0].name, [](int32_t x, int32_t y) -> uint32_t {
        if (x < 2 || x >= 126 || y < 2 || y >= 14) return 0x5A7090;
        return x >= 16 && x < 112 && y >= 3 && y < 13 ? 0x101822 : 0x303C50;
    });
    add(kMenuTextures[1].name, [](int32_t, int32_t y) -> uint32_t {
        return y >= 5 && y < 11 ? 0x40B8F0 : 0x2080C8;
    });
}

void SampleDataAddFrontEndPictures(std::vector<PackWriterEntry>& entries) {
    // The picture behind the options menus in the front end.
    const std::vector<uint8_t> options = JpegFile(640, 480, 3, [](int32_t x, int32_t y) {
        return TvRGBA{uint8_t(20 + y / 8), uint8_t(30 + x / 16), 70, 255};
    });
    entries.push_back({"options.jpg", std::string(options.begin(), options.end())});
    AddInterfacePictures(entries);
}

void SampleDataAddMapTiles(std::vector<PackWriterEntry>& entries) {
    for (int32_t i = 0; i < 50; ++i) {
        char name[24];
        std::snprintf(name, sizeof name, "%s%02d.bmp", kSampleMapTiles, i);
        const std::vector<uint8_t> bmp = Bmp(64, 64, [i](int32_t x, int32_t y) -> uint32_t {
            if (x == 0 || y == 0) return 0x80C0FF; // the cell grid
            return uint32_t(0x10 + (i % 10) * 8) << 16 | uint32_t(0x30 + (i / 10) * 16) << 8 | 0x60;
        });
        entries.push_back({name, std::string(bmp.begin(), bmp.end())});
    }
}

bool SampleDataWriteFrontEnd(const std::string& folder) {
    const fs::path root(folder);
    bool ok = WriteMovies(root);
    ok = WriteFaceMovies(root) && ok;
    ok = WriteSubtitles(root) && ok;
    ok = SampleDataWriteBriefings(folder) && ok;
    return ok;
}

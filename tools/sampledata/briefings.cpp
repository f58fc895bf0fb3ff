// The console's choices, the messages of the campaign's first nine rows and their briefing
// movies with subtitles.
#include "tools/sampledata/briefings.h"

#include "platform/video/movie_writer.h"
#include "shell/bytes.h"
#include "tools/sampledata/fonts.h"
#include "tools/sampledata/sampledata.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr SampleText kTexts[] = {
    // The console's choices.
    {786, "Briefing"}, {787, "Equipment"}, {788, "Launch"},
    // The equipment screen: the craft's names, the labels of their three ratings and type
    // number, and those of a weapon's four ratings.
    {798, "Scout"}, {800, "Hauler"}, {804, "Lancer"}, {816, "Warden"}, {818, "Corsair"},
    {822, "Shade"}, {829, "Speed"}, {830, "Armour"}, {831, "Firepower"}, {882, "Type"},
    {884, "Damage"}, {885, "Range"}, {886, "Rate"}, {887, "Load"},
    // Shared by every row: the way home, the closed gate, the drive and the target groups.
    {283, "Return to the city now."}, {986, "The gate is closed."},
    {1072, "Silent drive on."}, {1073, "Silent drive off."}, {980, "Target group destroyed."},
    // Row 1: the collecting race.
    {288, "Collect the glowing rocks for the city."}, {723, "Use the geiger counter to find them."},
    {724, "The race lasts nine minutes."}, {317, "Crystal ore identified."},
    {296, "Bring what you carry to the collector."}, {297, "Your hold is filling up."},
    {299, "Unload at the marked collector."}, {300, "Switch on the suction tool."},
    {303, "Suck up the rocks you find."}, {908, "Thirty seconds left."},
    {914, "Rival one has unloaded."}, {897, "Rival one is in the lead."},
    {624, "Rival two has unloaded."}, {913, "Rival two is in the lead."},
    {898, "Rival two beat you."}, {899, "You beat rival two."},
    {621, "You delivered nothing."}, {305, "The race is over."},
    {323, "Rival two"}, {324, "Collector"}, {325, "Rival one"}, {53, "Ore"}, {394, "Gauge"},
    {732, "Rival two"}, {733, "Rival one"}, {737, "Carried"}, {738, "Delivered"}, {739, "You"},
    // Row 2: the radiation source.
    {96, "Find the source of the radiation."}, {126, "Follow the geiger reading."},
    {910, "The source lies in the old mine."}, {127, "The reading is strong here."},
    {128, "Identify the source first."}, {130, "Destroy the radiation source."},
    {132, "Return to the console for a new tool."}, {97, "Use the new tool on the source."},
    {135, "The source is destroyed."}, {112, "Clean up the spill."},
    {108, "Fill the gauge with waste."}, {116, "The gauge is half full."},
    {117, "Watch out for the creature."}, {118, "Report back to the city."},
    {119, "The gauge is full."}, {120, "The gauge is a quarter full."},
    {121, "Keep collecting the waste."}, {122, "The spill spreads."},
    {123, "Scan the area."}, {134, "Keep away from the source."}, {136, "Well done."},
    {195, "The mine is clean."}, {702, "The waste is safe."},
    // Row 3: the cargo escort.
    {597, "Escort the cargo drone."}, {598, "Keep the drone in sight."},
    {600, "Hold here and wait for the drone."}, {606, "Guide the drone to the station."},
    {608, "The cargo is delivered."}, {619, "The drone was lost."},
    {676, "The cargo is gone."}, {915, "Pirates are near the drone."},
    {916, "Protect the drone."}, {917, "Mission accomplished."},
    // Row 4: the raiders at the base.
    {232, "Raiders approach the base."}, {233, "The first raider attacks."},
    {234, "The second raider attacks."}, {235, "The third raider attacks."},
    {272, "Defend the base."}, {727, "The base is under fire."},
    {742, "Raider hit."}, {743, "Good shot."}, {746, "Keep firing."},
    {745, "All raiders are gone."}, {911, "The base is safe."}, {912, "Return to the city."},
    {941, "The base is lost."}, {1279, "Head for home."},
    // Row 5: the jellyfish trail.
    {166, "Follow the jellyfish trail down."}, {159, "Meet the escort."},
    {163, "Stay with the escort."}, {164, "Dive deeper."}, {150, "Follow the glowing trail."},
    {168, "The bottom is reached."}, {169, "Scan the wreck."}, {149, "The wreck is scanned."},
    {648, "Surface now."}, {796, "The escort is lost."}, {797, "Too deep for the hull."},
    {156, "The trail ends here."}, {1330, "Well done, pilot."}, {151, "Keep close to the trail."},
    {644, "A jellyfish stings."}, {645, "Avoid the jellyfish."}, {646, "The hull is stung."},
    // Row 6: the carrier convoy.
    {56, "Meet the carrier convoy."}, {57, "Guard the carriers."},
    {60, "Pick up the container."}, {63, "Take the container to the drop."},
    {64, "The container is dropped."}, {65, "The next carrier is ready."},
    {67, "Pirates attack the convoy."}, {69, "Drive off the pirates."},
    {71, "The convoy moves on."}, {73, "The drop point is marked."},
    {79, "Carry the second container."}, {81, "Carry the third container."},
    {84, "All containers are delivered."}, {88, "A carrier is under fire."},
    {94, "The convoy was lost."}, {95, "Follow the convoy."}, {640, "Wait for the carrier."},
    {653, "Release the container."}, {922, "The carrier is destroyed."},
    {923, "The container is lost."}, {925, "Hold your fire."}, {926, "Friendly fire."},
    {927, "Stop firing at the carrier."}, {929, "The carrier was shot down."},
    {1289, "The convoy is safe."},
    // Row 7: the escort through the rocks.
    {344, "Lead the escort through the rocks."}, {345, "Watch for falling rocks."},
    {346, "The escort is through."}, {347, "Take the second route."},
    {348, "The route is blocked."}, {349, "Clear the rocks."}, {687, "Rocks are falling."},
    {688, "Keep the escort moving."}, {689, "Hurry."}, {690, "The goal is near."},
    {691, "The escort is hit."}, {692, "The cut is open."}, {693, "Turn back."},
    {694, "The escort is safe."}, {695, "Follow the beacon."}, {696, "Take the first route."},
    {697, "Clear the way."}, {698, "The second route is open."}, {699, "Rocks ahead."},
    {700, "Keep going."}, {985, "The escort was lost."},
    // Row 8: the salvage.
    {244, "Salvage the wreck."}, {245, "All clear."}, {246, "Pirates are coming."},
    {252, "Defend the salvage."}, {253, "Salvage recovered."}, {254, "Find the wreck."},
    {256, "Lift the cargo."}, {260, "More pirates."}, {243, "The salvage was lost."},
    {261, "Not enough was saved."},
    // Row 9: the fifteen raiders.
    {931, "Defend the relay."}, {934, "Raiders incoming."}, {935, "Hold them off."},
    {932, "The relay is hit."}, {933, "The relay is destroyed."}, {937, "Wave cleared."},
    {943, "The relay was lost."}, {944, "Fifteen raiders in all."}, {946, "Last wave."},
    {947, "The raiders retreat."}, {948, "Raider down."}, {949, "Another one down."},
    {952, "Good hit."}, {953, "Keep it up."},
};

// What each row's briefing says, one line a subtitle.
constexpr const char* kBriefings[9][kSampleBriefingLines] = {
    {"Collect glowing rocks in a race", "Use the geiger counter to find them",
     "Deliver more than your rivals"},
    {"Find the radiation source", "Destroy it and clean up the spill", "Fill the gauge with waste"},
    {"Escort the cargo drone", "Keep pirates away from it", "Bring the cargo to the station"},
    {"Three raiders attack the base", "Defend the base", "Destroy every raider"},
    {"Follow the jellyfish trail", "Dive deep with the escort", "Scan the wreck on the bottom"},
    {"Guard the carrier convoy", "Carry the containers to the drop", "Hold your fire on carriers"},
    {"Lead the escort through the rocks", "Watch for falling rocks", "Bring the escort through"},
    {"Salvage the sunken wreck", "Pirates will attack", "Defend the salvage"},
    {"Defend the relay", "Fifteen raiders will come", "Destroy them all"},
};

constexpr uint32_t kMovieWidth = 320, kMovieHeight = 240, kMovieRate = 8;

// The movie's picture: a dark sea, the row's title and its lines in the sample's menu font,
// all in the upper part so that the subtitles below keep their place; a bar sweeps down.
void Paint(const std::vector<uint8_t>& coverage, const std::vector<SampleGlyphCell>& cells,
           int32_t row, uint32_t index, uint32_t* pixels, uint32_t width, uint32_t height) {
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            pixels[y * width + x] = 0xFF000000u | (8u + y / 16) << 16 | (24u + y / 8) << 8 | 64u;
    const uint32_t sweep = (index * 4) % height;
    for (uint32_t x = 0; x < width; ++x) pixels[sweep * width + x] = 0xFF305080u;
    auto write = [&](const char* text, int32_t left, int32_t top) {
        int32_t pen = left;
        for (const char* c = text; *c; ++c) {
            const SampleGlyphCell& g = cells[uint8_t(*c)];
            for (int32_t gy = 0; gy < 21; ++gy)
                for (int32_t gx = 0; gx < 16; ++gx) {
                    const int32_t x = pen + gx, y = top + gy;
                    if (x < 0 || y < 0 || x >= int32_t(width) || y >= int32_t(height)) continue;
                    const size_t at = size_t(g.y + gy) * kSampleFontPageSize + size_t(g.x + gx);
                    if (at >= coverage.size() || coverage[at] < 96) continue;
                    pixels[size_t(y) * width + size_t(x)] = 0xFFF0F0F0u;
                }
            pen += g.width;
        }
    };
    char title[32];
    std::snprintf(title, sizeof title, "Mission %d", int(row));
    write(title, 16, 16);
    for (size_t i = 0; i < kSampleBriefingLines; ++i)
        write(kBriefings[row - 1][i], 16, 56 + int32_t(i) * 28);
}

// The subtitle file: one entry a line, each kSampleBriefingLine seconds long.
std::vector<uint8_t> Subtitles(int32_t row) {
    std::vector<uint8_t> b(32, 0);
    MV2WriteU32(b.data(), uint32_t(kSampleBriefingLines));
    for (size_t i = 0; i < kSampleBriefingLines; ++i) {
        const char* text = kBriefings[row - 1][i];
        const uint32_t blocks = uint32_t(std::strlen(text) / 32 + 1);
        const size_t at = b.size();
        b.resize(at + 32 + blocks * 32, 0);
        const float start = float(i) * kSampleBriefingLine + 0.05f;
        const float end = float(i + 1) * kSampleBriefingLine;
        MV2WriteU32(b.data() + at + 20, blocks);
        std::memcpy(b.data() + at + 24, &start, 4);
        std::memcpy(b.data() + at + 28, &end, 4);
        std::memcpy(b.data() + at + 32, text, std::strlen(text));
    }
    return b;
}

} // namespace

const SampleText* SampleMissionTexts(size_t* count) {
    *count = sizeof kTexts / sizeof kTexts[0];
    return kTexts;
}

const char* const* SampleBriefingLines(int32_t row) {
    return row >= 1 && row <= 9 ? kBriefings[row - 1] : nullptr;
}

bool SampleDataWriteBriefings(const std::string& folder) {
    const fs::path root(folder);
    std::vector<uint8_t> coverage;
    std::vector<SampleGlyphCell> cells;
    if (!SampleMenuFont(&coverage, &cells) || cells.size() < 256) return false;
    std::error_code ec;
    fs::create_directories(root / "ANIMS", ec);
    bool ok = true;
    for (int32_t row = 1; row <= 9; ++row) {
        VidMovieSpec movie;
        movie.width = kMovieWidth;
        movie.height = kMovieHeight;
        movie.rate = kMovieRate;
        movie.frames = uint32_t(float(kSampleBriefingLines) * kSampleBriefingLine) * kMovieRate;
        char name[24];
        std::snprintf(name, sizeof name, "brief%d", int(row));
        const std::string path = (root / "ANIMS" / (std::string(name) + ".bik")).string();
        ok = VidWriteMovie(path.c_str(), movie,
                           [&](uint32_t index, uint32_t* pixels, uint32_t width, uint32_t height) {
                               Paint(coverage, cells, row, index, pixels, width, height);
                           }) &&
             ok;
        ok = SampleDataWriteFile((root / "DATA" / (std::string(name) + ".dat")).string(),
                                 Subtitles(row)) &&
             ok;
    }
    return ok;
}

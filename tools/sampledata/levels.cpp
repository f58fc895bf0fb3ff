#include <algorithm>
#include "tools/sampledata/levels.h"

#include <cmath>
#include <cstring>
#include <filesystem>

#include "tools/sampledata/bosses.h"
#include "tools/sampledata/campaign.h"
#include "tools/sampledata/campaign_row28.h"
#include "tools/sampledata/campaign_row35.h"
#include "tools/sampledata/campaign_row36.h"
#include "tools/sampledata/campaign_rows10_13.h"
#include "tools/sampledata/campaign_row17.h"
#include "tools/sampledata/campaign_rows18_20.h"
#include "tools/sampledata/campaign_rows21_22.h"
#include "tools/sampledata/campaign_row27.h"
#include "tools/sampledata/campaign_row37.h"
#include "tools/sampledata/expedition.h"
#include "tools/sampledata/leveldevices.h"
#include "tools/sampledata/level04.h"
#include "tools/sampledata/level11.h"
#include "tools/sampledata/level05.h"
#include "tools/sampledata/level09.h"
#include "tools/sampledata/level07.h"
#include "tools/sampledata/level06.h"
#include "tools/sampledata/level10.h"
#include "tools/sampledata/level02.h"
#include "tools/sampledata/levelobjects.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"
#include "tools/sampledata/race.h"
#include "tools/sampledata/sampledata.h"
#include "tools/sampledata/surfaces.h"
#include "tools/sampledata/tools.h"
#include "tools/writers/cutscene_writer.h"
#include "tools/writers/level_writer.h"
#include "tools/writers/pack_writer.h"
#include "tools/writers/world_stream_writer.h"

#include <cstring>

namespace {

namespace fs = std::filesystem;

// Objects on the level records are not spawned when a level loads, and level 0 names no default
// start point, until the object-type records and their models are in the sample data: every
// creation would fail without a model.
constexpr bool kSpawnAtLoad = false;
constexpr uint32_t kEveryLoad = kSpawnAtLoad ? 2 : 0;
constexpr uint32_t kFullLoad = kSpawnAtLoad ? 1 : 0;

bool Write(const fs::path& path, const std::vector<uint8_t>& bytes) {
    return SampleDataWriteFile(path.string(), bytes);
}

bool WriteText(const fs::path& path, const std::string& text) {
    return Write(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// The landscape's two materials: sand on the seabed's floor, rock on the crests of its swells.
constexpr uint8_t kSand = 0, kRock = 1;
constexpr float kRockAbove = 2.8f;
// Texture coordinates repeat every 6 units of the seabed.
constexpr float kTextureRepeat = 1.0f / 6.0f;

} // namespace

namespace {

constexpr int kCells = 7;
constexpr float kStep = 50.0f / float(kCells), kStepZ = 80.0f / float(kCells);

float SwellHeight(float phase, float wx, float wz) {
    return 2.0f + 1.5f * std::sin(wx * 0.13f + phase) * std::cos(wz * 0.11f);
}

// Each small level's swells are shifted by its own phase.
float SmallLevelPhase(uint8_t number) {
    return 0.4f * float(number);
}

} // namespace

float SampleSeabedHeight(uint8_t number, float x, float z) {
    const float phase = SmallLevelPhase(number);
    // The cell of the leaf (each leaf spans 50 units of x from its own edge) and where in it.
    const float x0 = x < 50.0f ? 0.0f : 50.0f;
    const float cx = std::clamp((x - x0) / kStep, 0.0f, float(kCells) - 1e-4f);
    const float cz = std::clamp(z / kStepZ, 0.0f, float(kCells) - 1e-4f);
    const float ix = std::floor(cx), iz = std::floor(cz), u = cx - ix, v = cz - iz;
    auto h = [&](float dx, float dz) { return SwellHeight(phase, x0 + (ix + dx) * kStep, (iz + dz) * kStepZ); };
    // The cell's two triangles meet on the diagonal from (x + 1, z) to (x, z + 1).
    if (u + v <= 1.0f) return h(0, 0) + u * (h(1, 0) - h(0, 0)) + v * (h(0, 1) - h(0, 0));
    return h(1, 1) + (1.0f - u) * (h(0, 1) - h(1, 1)) + (1.0f - v) * (h(1, 0) - h(1, 1));
}

// A 7 by 7 grid of cells, gently rolling; its 98 triangles fit one collision node (at most 127).
// Each vertex has its normal, texture coordinates and a pre-light colour (the level load lights
// it).
LeafRecord SampleSeabedLeaf(float x0, float phase) {
    auto height = [phase](float wx, float wz) { return SwellHeight(phase, wx, wz); };
    LeafRecord leaf;
    for (int z = 0; z <= kCells; z++)
        for (int x = 0; x <= kCells; x++) {
            const float wx = x0 + float(x) * kStep, wz = float(z) * kStepZ;
            leaf.vertices.push_back({wx, height(wx, wz), wz});
            // The surface's normal from its slopes along x and z.
            const float dx = 1.5f * 0.13f * std::cos(wx * 0.13f + phase) * std::cos(wz * 0.11f);
            const float dz = -1.5f * 0.11f * std::sin(wx * 0.13f + phase) * std::sin(wz * 0.11f);
            const float l = std::sqrt(dx * dx + 1.0f + dz * dz);
            for (float n : {-dx / l, 1.0f / l, -dz / l})
                leaf.normals.push_back(uint8_t(int8_t(std::lround(n * 127.0f))));
            leaf.normals.push_back(0);
            leaf.texCoords.push_back(wx * kTextureRepeat);
            leaf.texCoords.push_back(wz * kTextureRepeat);
            for (uint8_t c : {0, 0, 0, 255})
                leaf.preLight.push_back(c);
        }
    for (int z = 0; z < kCells; z++)
        for (int x = 0; x < kCells; x++) {
            const uint8_t a = uint8_t(z * (kCells + 1) + x), b = uint8_t(a + 1),
                          c = uint8_t(a + kCells + 1), d = uint8_t(c + 1);
            for (const std::array<uint8_t, 3>& t : {std::array<uint8_t, 3>{a, c, b}, {b, c, d}}) {
                float mean = 0;
                for (uint8_t v : t)
                    mean += leaf.vertices[v][1] / 3.0f;
                leaf.triangles.push_back({mean > kRockAbove ? kRock : kSand, t[0], t[1], t[2]});
            }
        }
    leaf.collisionTree = SingleNodeTree(uint8_t(leaf.triangles.size()));
    leaf.box = {{x0, 0, 0, x0 + 50.0f, 20.0f, 80.0f}};
    return leaf;
}

namespace {

// The gate marks' material: plain gold.
constexpr uint8_t kGold = 2;

// The mark of a gate between levels, which is not drawn itself: two gold rings lying level under
// its middle, the outer one as wide as the gate takes a craft in, at `height`. Each ring is a tube
// of four faces, lit as the seabed is. Its triangles come after those the leaf's collision node
// holds: they are drawn, and nothing collides with them or finds them in a query of the world.
// The rings stay within the box of the seabed's own vertices (the world's box, which the level's
// paths and flights are placed by, is that of all its vertices). Left out where the leaf's
// vertices would not number them.
void AddGateMark(LeafRecord& leaf, const float (&centre)[3], float height) {
    constexpr int kSegments = 16, kSides = 4;
    constexpr float kThickness = 0.15f, kTurn = 6.2831853f;
    if (leaf.vertices.size() + 2 * kSegments * kSides > 256) return;
    for (float radius : {kSampleGateReach, 0.6f * kSampleGateReach}) {
        const size_t first = leaf.vertices.size();
        for (int i = 0; i < kSegments; ++i) {
            const float a = kTurn * float(i) / kSegments;
            for (int k = 0; k < kSides; ++k) {
                // Across the tube: outward from the ring's middle and up.
                const float b = kTurn * (float(k) + 0.5f) / kSides, out = std::cos(b), up = std::sin(b);
                const std::array<float, 3> normal{out * std::cos(a), up, out * std::sin(a)};
                leaf.vertices.push_back({centre[0] + radius * std::cos(a) + kThickness * normal[0],
                                         height + kThickness * normal[1],
                                         centre[2] + radius * std::sin(a) + kThickness * normal[2]});
                for (float n : normal)
                    leaf.normals.push_back(uint8_t(int8_t(std::lround(n * 127.0f))));
                leaf.normals.push_back(0);
                leaf.texCoords.insert(leaf.texCoords.end(), {0.0f, 0.0f});
                for (uint8_t c : {0, 0, 0, 255})
                    leaf.preLight.push_back(c);
            }
        }
        const auto index = [&](int i, int k) {
            return uint8_t(first + size_t((i % kSegments) * kSides + k % kSides));
        };
        for (int i = 0; i < kSegments; ++i)
            for (int k = 0; k < kSides; ++k) {
                const uint8_t p = index(i, k), q = index(i + 1, k), r = index(i + 1, k + 1), s = index(i, k + 1);
                // Each face turned outward: its normal along the two sides' from the tube's core.
                const auto& P = leaf.vertices[p];
                const auto& Q = leaf.vertices[q];
                const auto& S = leaf.vertices[s];
                std::array<float, 3> e1{}, e2{};
                for (size_t c = 0; c < 3; ++c)
                    e1[c] = Q[c] - P[c], e2[c] = S[c] - P[c];
                const std::array<float, 3> n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                             e1[0] * e2[1] - e1[1] * e2[0]};
                float outward = 0;
                for (size_t c = 0; c < 3; ++c)
                    outward += n[c] * (float(int8_t(leaf.normals[4 * size_t(p) + c])) +
                                       float(int8_t(leaf.normals[4 * size_t(s) + c])));
                if (outward >= 0) {
                    leaf.triangles.push_back({kGold, p, q, r});
                    leaf.triangles.push_back({kGold, p, r, s});
                } else {
                    leaf.triangles.push_back({kGold, p, r, q});
                    leaf.triangles.push_back({kGold, p, s, r});
                }
            }
    }
}

// A plane sector on x = 50 with a leaf of seabed on each side, textured sand and rock, with
// normals so that the level's lights reach it; the marks of the level's gates, `gates`, in the
// leaves they stand over.
std::vector<uint8_t> Landscape(float phase, const std::vector<const float (*)[3]>& gates = {}) {
    constexpr uint32_t kTextured = 0x04, kPreLit = 0x08, kNormals = 0x10;
    WorldRecord w;
    w.format = kTextured | kPreLit | kNormals;
    w.materials = {MaterialRecord{{255, 255, 255, 255}, -1, kSampleSandTexture},
                   MaterialRecord{{255, 255, 255, 255}, -1, kSampleRockTexture},
                   MaterialRecord{{255, 255, 255, 255}, -1, kSampleGateMarkTexture}};
    LeafRecord west = SampleSeabedLeaf(0.0f, phase), east = SampleSeabedLeaf(50.0f, phase);
    // The marks' tubes reach no higher than the seabed's highest vertex.
    float top = 0;
    for (const LeafRecord* leaf : {&west, &east})
        for (const auto& v : leaf->vertices)
            top = std::max(top, v[1]);
    for (const float(*gate)[3] : gates)
        AddGateMark((*gate)[0] < 50.0f ? west : east, *gate, top - 0.15f);
    w.root = PlaneNode(0, 50.0f, 50.0f, 50.0f, LeafNode(std::move(west)), LeafNode(std::move(east)));
    return WorldBytes(w);
}

std::vector<uint8_t> Fog(int shift) {
    std::vector<uint8_t> table(256);
    for (int i = 0; i < 256; i++)
        table[size_t(i)] = uint8_t(std::min(255, (i * i) >> (8 - shift)));
    return table;
}

LevelDesc LevelZero() {
    LevelDesc l{0x00FFFFFF};
    l.flags = 1; // sky
    l.defaultStart = kSpawnAtLoad ? 0x00070001 : 0;
    l.darknessDepth = -20.0f;
    l.waterHeight = 30.0f;
    // The clouds hang low over the surface, so that they are seen from the surface and through it.
    l.skyHeight = 36.0f;
    l.farClip = 30;
    l.minimumLight = 0.2f;
    l.background = 0x00804010;
    l.ambient = 0x00404040;
    l.light = 0x00E0F0FF;
    l.levelName = "lev0";
    l.packName = "lev0";
    l.causticStrength = 0.5f;
    // The default start point and a second one.
    // With them, the in-sub console's eye and the point it looks at (the console respawns the
    // record as it opens): on the landscape's south edge, looking out of it, so that the console's
    // screen holds its own words alone and nothing of the level within its far clip.
    l.records.push_back({0x0007FFFF, 0,
                         {LevelItemAt(0x00070001, 433, 50, 10, 25), LevelItemAt(0x00070002, 433, 20, 10, 20),
                          LevelItemAt(0x00070021, 433, 50, 10, 2), LevelItemAt(0x00070022, 433, 50, 10, 1)}});
    // Objects of every load and of a full load, and a signal beacon, on record ids of their own:
    // the level switches and the missions spawn, respawn and destroy records and objects by
    // their ids, and must not find these in place of their own.
    l.records.push_back({0x0073FFFF, kEveryLoad, {LevelItemAt(0x00730000, 150, 30, 6, 30)}});
    l.records.push_back({0x0074FFFF, kFullLoad, {LevelItemAt(0x00740000, 376, 70, 8, 40)}});
    l.records.push_back({0x0075FFFF, kFullLoad, {LevelItemAt(0x00750000, 374, 60, 5, 15)}});
    // The first wall set: its four walls, group 0x22.
    LevelRecordDesc walls{0x0022FFFF};
    const uint32_t wallItems[4] = {0x220000, 0x220006, 0x22000A, 0x22000E};
    // Walls are model items: kind 6 names the clump each is made from.
    for (int i = 0; i < 4; i++) {
        LevelItem wall = LevelItemAt(wallItems[i], 5, 40.0f + 5.0f * float(i), 4, 45, 6);
        wall.kindData = {'B', 'A', 'L', 'L', 0, 0, 0, 0};
        walls.items.push_back(wall);
    }
    l.records.push_back(walls);
    SampleCreatureLevelRecords(l);
    SampleBossLevelRecords(l);
    SampleMissionLevelRecords(l);
    SampleWorldEffectLevelRecords(l);
    SampleLevelObjectLevelRecords(l);
    SampleMission1LevelRecords(l);
    SampleRaceLevelRecords(l);
    SampleRocksAndLeversLevelRecords(l);
    SampleLevelDeviceLevelRecords(l);
    SampleToolLevelRecords(l);
    SampleCampaignEarlyLevelRecords(l);
    SampleCampaignLateLevelRecords(l);
    SampleCampaignRows10LevelRecords(l);
    SampleCampaignRows14LevelRecords(l);
    SampleCampaignRows17LevelRecords(l);
    SampleCampaignRows18LevelRecords(l);
    SampleCampaignRows21LevelRecords(l);
    SampleLevelFourLevelZeroRecords(l);
    SampleCampaignRow27LevelRecords(l);
    SampleCampaignRow28LevelRecords(l);
    SampleCampaignRow35LevelRecords(l);
    return l;
}

// A small level of `number` with one start point, which the level names as its own (a row
// started on the level begins there): level 1, and the bare levels tests add.
LevelDesc SmallLevel(uint8_t number) {
    const uint32_t top = uint32_t(number) << 24;
    LevelDesc l{top | 0xFFFFFFu};
    l.defaultStart = SampleSmallLevelStartPoint(number);
    l.waterHeight = 25.0f;
    l.skyHeight = 50.0f;
    l.farClip = 30;
    l.levelName = "lev" + std::to_string(number);
    l.packName = l.levelName;
    l.records.push_back({SampleSmallLevelStartRecord(number), 0, {LevelItemAt(SampleSmallLevelStartPoint(number), 433, 25, 8, 25)}});
    return l;
}

LevelDesc LevelOne() {
    LevelDesc l = SmallLevel(1);
    SampleExpeditionLevelOneRecords(l);
    SampleCampaignRows10LevelOneRecords(l);
    SampleCampaignRows18LevelOneRecords(l);
    SampleCampaignRow36LevelOneRecords(l);
    return l;
}

// The levels the sample always carries besides 0 and 1, and what each carries, in the order it is added: its own rows' things, then
// the arrivals other levels' gates and passages lead to (the campaign's later rows lead to levels 3
// and 4; row 29 to level 2, and row 34 back to it; row 30 to 5, row 31 to 7 and 9, row 32 to 10,
// row 33 to 11, row 37 on to 6).
struct LevelContent {
    uint8_t number;
    void (*add[3])(LevelDesc&); // the later ones may be missing
};
const LevelContent kLevelContents[] = {
    {2, {SampleLevelTwoRecords, SampleLevelElevenLevelTwoRecords}},
    {3, {SampleCampaignRows21LevelThreeRecords, SampleLevelFourLevelThreeRecords, SampleCampaignRow37LevelThreeRecords}},
    {4, {SampleLevelFourRecords, SampleCampaignRows21LevelFourRecords}},
    {5, {SampleLevelFiveRecords}},
    {6, {SampleLevelSixRecords}},
    {7, {SampleLevelSevenRecords}},
    {9, {SampleLevelNineRecords, SampleLevelSevenLevelNineRecords}},
    {10, {SampleLevelTenRecords}},
    {11, {SampleLevelElevenRecords}},
};

bool IsSampleLevel(uint8_t number) {
    for (const LevelContent& c : kLevelContents)
        if (c.number == number) return true;
    return false;
}

LevelDesc SampleOtherLevel(uint8_t number) {
    LevelDesc l = SmallLevel(number);
    for (const LevelContent& c : kLevelContents)
        if (c.number == number)
            for (void (*add)(LevelDesc&) : c.add)
                if (add) add(l);
    return l;
}

// The numbers of the bare levels `additions` adds: 2 to 11, each once, in order, without the
// ones the sample always carries.
std::vector<uint8_t> AddedLevelNumbers(const SampleDataAdditions& additions) {
    std::vector<uint8_t> numbers;
    for (const auto& [number, edit] : additions.levels)
        if (number >= 2 && number <= 11 && !IsSampleLevel(number) &&
            std::find(numbers.begin(), numbers.end(), number) == numbers.end())
            numbers.push_back(number);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

void ApplyLevelAdditions(const SampleDataAdditions& additions, uint8_t number, LevelDesc& level) {
    for (const auto& [n, edit] : additions.levels)
        if (n == number && edit) edit(level);
}

// A small level's landscape, fog table and pack.
bool WriteSmallLevelFiles(const fs::path& root, uint8_t number, const std::string& whose) {
    const std::string name = "lev" + std::to_string(number);
    bool ok = Write(root / "BSP" / (name + ".bsp"), Landscape(SmallLevelPhase(number)));
    ok = Write(root / "DATA" / (name + ".fog"), Fog(1)) && ok;
    return Write(root / (name + ".pak"),
                 BuildPack({{"readme.txt", "Level " + std::to_string(number) + " of " + whose + ".\n"}})) && ok;
}

} // namespace

void SampleDeepLevelLook(LevelDesc& level, uint32_t background, uint32_t ambient, uint32_t light) {
    level.darknessDepth = -20.0f;
    level.background = background;
    level.ambient = ambient;
    level.light = light;
}

void SampleLevelArrival(LevelDesc& level, uint8_t number, uint32_t post, const float (&at)[3],
                        const CutSceneRecordDesc& flight, uint32_t start, uint32_t startRecord) {
    constexpr uint32_t kStartPointType = 433;
    for (LevelRecordDesc& record : level.records)
        if (record.id == SampleSmallLevelStartRecord(number))
            record.items.push_back(LevelItemAt(post, kSamplePostType, at[0], at[1], at[2]));
    level.rawRecords.push_back(BuildCutSceneRecord(flight));
    level.defaultStart = start;
    level.records.push_back({startRecord, 0, {LevelItemAt(start, kStartPointType, at[0], at[1], at[2])}});
}

// Level 0's map fields, in the header bytes after the pack name (stored without the id and
// size words): the tile set, two references (the start points) placed 32 map pixels to the
// world unit, and no rotation.
void PutMapFields(ResLevel& level) {
    std::vector<uint8_t>& b = level.body;
    auto word = [&b](size_t index, uint32_t v) {
        for (int k = 0; k < 4; ++k) b[4 * index - 8 + size_t(k)] = uint8_t(v >> (8 * k));
    };
    if (b.size() < 34 * 4 - 8) return;
    std::memset(&b[76 - 8], 0, 32);
    std::memcpy(&b[76 - 8], kSampleMapTiles, std::strlen(kSampleMapTiles));
    word(28, 0x00070001), word(31, 50 * 32), word(32, 25 * 32); // start point (50, 25)
    word(27, 0x00070002), word(29, 20 * 32), word(30, 20 * 32); // start point (20, 20)
    word(33, 0);
}

std::vector<uint32_t> SampleLevelItemTypes() {
    std::vector<uint32_t> types;
    std::vector<LevelDesc> levels{LevelZero(), LevelOne()};
    for (const LevelContent& c : kLevelContents) levels.push_back(SampleOtherLevel(c.number));
    for (const LevelDesc& level : levels)
        for (const LevelRecordDesc& record : level.records)
            for (const LevelItem& item : record.items)
                if (std::find(types.begin(), types.end(), item.type) == types.end())
                    types.push_back(item.type);
    return types;
}

std::vector<ResLevel> SampleLevels(const std::function<void(LevelDesc&)>& addToZero) {
    SampleDataAdditions additions;
    additions.levelZero = addToZero;
    return SampleLevels(additions);
}

std::vector<ResLevel> SampleLevels(const SampleDataAdditions& additions) {
    LevelDesc level = LevelZero();
    if (additions.levelZero) additions.levelZero(level);
    ResLevel zero = LevelResource(level);
    PutMapFields(zero);
    LevelDesc one = LevelOne();
    ApplyLevelAdditions(additions, 1, one);
    std::vector<ResLevel> levels{zero, LevelResource(one)};
    std::vector<uint8_t> numbers = AddedLevelNumbers(additions);
    for (const LevelContent& c : kLevelContents)
        if (std::find(additions.withoutLevels.begin(), additions.withoutLevels.end(), c.number) ==
            additions.withoutLevels.end())
            numbers.push_back(c.number);
    std::sort(numbers.begin(), numbers.end());
    for (uint8_t number : numbers) {
        LevelDesc added = SampleOtherLevel(number);
        ApplyLevelAdditions(additions, number, added);
        levels.push_back(LevelResource(added));
    }
    return levels;
}

bool SampleDataWriteLevels(const std::string& folder) {
    const fs::path root(folder);
    bool ok = Write(root / "BSP" / "lev0.bsp", Landscape(0.0f, {&kSampleGateToLevelOne}));
    ok = Write(root / "BSP" / "lev1.bsp", Landscape(1.7f, {&kSampleGateToLevelZero})) && ok;
    // Texture lists name textures of the texture pack, without masks.
    ok = WriteText(root / "DATA" / "lev0.LAT", "oily              \r\n") && ok;
    ok = WriteText(root / "DATA" / "lev0.CAT", "fp002             \r\n") && ok;
    ok = Write(root / "DATA" / "lev0.fog", Fog(0)) && ok;
    ok = Write(root / "DATA" / "lev1.fog", Fog(1)) && ok;
    ok = Write(root / "DATA" / "default.fog", Fog(0)) && ok;
    ok = Write(root / "lev0.pak", BuildPack({{"readme.txt", "Level 0 of the sample data.\n"}})) && ok;
    ok = Write(root / "lev1.pak", BuildPack({{"readme.txt", "Level 1 of the sample data.\n"}})) && ok;
    for (const LevelContent& c : kLevelContents) ok = WriteSmallLevelFiles(root, c.number, "the sample data") && ok;
    ok = SampleDataWriteMissions(folder) && ok;
    return ok;
}

bool SampleDataWriteLevels(const std::string& folder, const SampleDataAdditions& additions) {
    const bool ok = SampleDataWriteLevels(folder);
    return SampleDataWriteAddedLevels(folder, additions) && ok;
}

bool SampleDataWriteAddedLevels(const std::string& folder, const SampleDataAdditions& additions) {
    const fs::path root(folder);
    bool ok = true;
    for (uint8_t number : AddedLevelNumbers(additions)) ok = WriteSmallLevelFiles(root, number, "a test") && ok;
    return ok;
}

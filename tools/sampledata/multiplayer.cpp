#include "tools/sampledata/multiplayer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "tools/sampledata/objects.h"
#include "tools/sampledata/sampledata.h"
#include "tools/writers/level_writer.h"
#include "tools/writers/pack_writer.h"
#include "tools/writers/resfile_writer.h"
#include "tools/writers/world_stream_writer.h"

namespace {

namespace fs = std::filesystem;

// The first line is read and dropped; then, by the game's line numbers, the kill texts 0-8
// (killer, victim), joined (9) and left (10), what each pickup gives by the numbers the game's
// pickup and weapon tables name (11-33, 35-36), the host's closing text (34), the end of a
// match whose host went and that nobody took over (37), and the word to a player whose machine
// took the match over (38).
const char* const kTexts[] = {
    "Marovant network texts",
    "%s sank %s", "%s torpedoed %s", "%s holed %s", "%s sent %s to the bottom",
    "%s outgunned %s", "%s scuttled %s", "%s blasted %s", "%s hunted down %s",
    "%s finished %s",
    "%s joined the game", "%s left the game",
    // 11-14: the weapons of rows 0, 1, 2 and 4 (missile launcher, mine launcher, shotgun, rapid
    // pin gun); 15 and 16: the burst drive and the flares.
    "Missile launcher", "Mine launcher", "Shotgun", "Rapid pin gun", "Burst drive", "Flares",
    // 17-20: the ammunition of those rows.
    "Missiles", "Mines", "Shotgun shells", "Pins",
    // 21-33: the power-ups as they are given, and as they run out.
    "Energy", "Energy boost", "Quad damage", "Quad damage is over", "Invulnerable",
    "Invulnerability is over", "Cloak", "Cloak is over", "Heavy armour", "Armour", "Armour is over",
    "Controls jammed", "Controls back",
    "The host closed the game",
    // 35 and 36: the machine gun (row 3) and its rounds.
    "Machine gun", "Machine gun rounds",
    // 37: a match whose host went and that nobody took over ends.
    "The host left and nobody took the game over",
    // 38: this machine hosts the match its host left.
    "You host the game now; others may join",
};

// A type record of a small ball that every level group keeps, with `blocks` private records at a
// time (a pickup keeps its network id in its own).
std::vector<uint8_t> BallType(uint32_t type, uint32_t blocks) {
    std::vector<uint8_t> r = TypeRecord(type);
    SampleTypeSetName(r, 34, "BALL");
    SampleTypeSetFloat(r, 1, 100.0f);
    SampleTypeSetFloat(r, 10, 0.5f);
    SampleTypeSetFloat(r, 11, 0.5f);
    SampleTypeSetWord(r, 30, 0xFFFF);
    SampleTypeSetWord(r, 32, blocks << 16);
    SampleTypeSetWord(r, 69, 100);
    SampleTypeSetWord(r, 70, 100);
    return r;
}

LevelItem Item(uint32_t id, uint32_t type, float x, float y, float z, float atX = 0, float atZ = 1) {
    LevelItem item = LevelItemAt(id, type, x, y, z);
    item.at[0] = atX;
    item.at[2] = atZ;
    item.right[0] = atZ;
    item.right[2] = -atX;
    return item;
}

// A flat sandy floor from 0 to 340 on x and z, 2 units up, in two leaves up to the water.
constexpr float kFloorSize = 340.0f;
std::vector<uint8_t> Landscape() {
    constexpr float half = kFloorSize / 2;
    auto leaf = [](float x0) {
        LeafRecord l;
        l.vertices = {{x0, 2, 0}, {x0 + half, 2, 0}, {x0 + half, 2, kFloorSize}, {x0, 2, kFloorSize}};
        l.triangles = {{0, 0, 2, 1}, {0, 0, 3, 2}};
        l.collisionTree = SingleNodeTree(2);
        l.box = {{x0, 0, 0, x0 + half, 40.0f, kFloorSize}};
        return l;
    };
    WorldRecord w;
    MaterialRecord sand;
    sand.rgba = {170, 160, 110, 255};
    w.materials = {sand};
    w.root = PlaneNode(0, half, half, half, LeafNode(leaf(0.0f)), LeafNode(leaf(half)));
    return WorldBytes(w);
}

} // namespace

void SampleMultiplayerTypeRecords(std::vector<std::vector<uint8_t>>& types) {
    types.push_back(BallType(kSampleSpawnPointType, 0));
    for (uint32_t t : {kSampleShotgunPickupType, kSampleMachineGunPickupType, kSampleRoundsPickupType})
        types.push_back(BallType(t, 8));
}

ResLevel SampleMultiplayerLevel() {
    LevelDesc l{kSampleNetLevel};
    // The view darkens from the water down to the darkness depth: far below the floor, so that
    // a craft near the sand sees the level nearly as lit as one near the surface.
    l.darknessDepth = -200.0f;
    l.waterHeight = 30.0f;
    l.skyHeight = 60.0f;
    l.farClip = 30;
    l.levelName = "levmp";
    l.packName = "levmp";
    l.records.push_back({0x0C07FFFF, 0, {Item(0x0C070001, 433, 50, 10, 50)}});
    // Three spawn points, numbered in world order (the reverse of the list), on a ring 48 units
    // round the middle of the floor, each looking at the middle: the host's west of it and the
    // first joiner's east of it, looking at each other 96 units apart, and the second joiner's
    // north of it, 68 units from each. Every one lies out of reach of the others' guns (a shot
    // goes to the craft within 30 units of its shooter, the only ones it can strike): two players
    // who swim on from the first two meet in the middle in a few seconds, and a player who comes
    // back at any of them faces the middle, where the others meet. Three pickups, made at every
    // load, lie 20 units south of the middle, where the players fight, and out of the straight
    // line between any two spawns: a machine gun, a shotgun and the machine gun's rounds.
    constexpr float kMiddle = kFloorSize / 2, kRing = 48.0f;
    l.records.push_back({0x0C10FFFF,
                         2,
                         {Item(0x0C100004, kSampleSpawnPointType, kMiddle, 6, kMiddle + kRing, 0, -1),
                          Item(0x0C100000, kSampleSpawnPointType, kMiddle + kRing, 6, kMiddle, -1, 0),
                          Item(0x0C100001, kSampleSpawnPointType, kMiddle - kRing, 6, kMiddle, 1, 0),
                          Item(0x0C100002, kSampleMachineGunPickupType, kMiddle - 4, 6, kMiddle - 20),
                          Item(0x0C100003, kSampleShotgunPickupType, kMiddle + 4, 6, kMiddle - 20),
                          Item(0x0C100005, kSampleRoundsPickupType, kMiddle, 6, kMiddle - 24)}});
    return LevelResource(l);
}

bool SampleDataWriteMultiplayer(const std::string& folder) {
    const fs::path root(folder);
    std::string text;
    for (const char* line : kTexts)
        text += std::string(line) + "\r\n";
    bool ok = SampleDataWriteFile((root / "DATA" / "mplay.txt").string(),
                                  std::vector<uint8_t>(text.begin(), text.end()));
    ok = SampleDataWriteFile((root / "BSP" / "levmp.bsp").string(), Landscape()) && ok;
    std::vector<uint8_t> fog(256);
    for (int i = 0; i < 256; i++)
        fog[size_t(i)] = uint8_t(i);
    ok = SampleDataWriteFile((root / "DATA" / "levmp.fog").string(), fog) && ok;
    ok = SampleDataWriteFile((root / "levmp.pak").string(),
                             BuildPack({{"readme.txt", "The multiplayer level of the sample data.\n"}})) &&
         ok;
    return ok;
}

// The rock-shaft run of level 0 (row 28). The anchor hangs in open water at mid depth; the shaft
// runs from it north along +z, and the cut-scene flies the camera in along the shaft's way to the
// anchor. The rig is a grey ship whose hull (part 666) the run hides; what stays is its keel at
// the anchor, the boom that reaches forward under the turret, and the grille the boom holds
// across the shaft in front of the turret. The grille's bars stand closer than the smallest rock
// is wide, so every rock the player does not shoot first strikes the rig, which costs the craft;
// the gun fires through the grille's middle cell, straight ahead of its muzzles. Level 2 shows the
// whole ship. The run's craft is a turret: a pale hull with a gun barrel on top (part 2), the
// barrel carrying the two muzzles its machine guns fire from (mounts 0 and 2); it sits on a flat
// base.
#include "tools/sampledata/campaign_row28.h"

#include <algorithm>
#include <array>

#include "shell/bytes.h"
#include "shell/resfile.h"
#include "tools/sampledata/campaign.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"
#include "tools/sampledata/player.h"
#include "tools/sampledata/shapes.h"
#include "tools/sampledata/surfaces.h"
#include "tools/writers/cutscene_writer.h"
#include "tools/writers/level_writer.h"
#include "tools/writers/pack_writer.h"

namespace {

constexpr uint32_t kRigType = 4, kRunCraftType = 15, kTurretBaseType = 40, kShaftPieceType = 235;
constexpr uint32_t kAnchor = 0x0004029A, kHiddenAnchorType = 433, kLateRowsRecord = 0x002AFFFF;
constexpr uint32_t kCutScene = 0x000CFFFF;
constexpr float kAnchorAt[3] = {40, 16, 12};
constexpr float kFlightFrom[3] = {30, 21, 2}, kFlightTo[3] = {40, 17, 9};
// The part of the rig the run hides.
constexpr uint32_t kRigHull = 666;

constexpr std::array<uint8_t, 4> kShipColour{150, 155, 165, 255}, kTurretColour{225, 230, 240, 255};
// In the rig's own axes: the turret's mount lies 6.5 ahead of the anchor; its muzzles 0.55 above
// and 0.95 ahead of the mount; the grille 3 ahead of the mount. The bars stand 0.9 apart about
// the muzzles' line, 0.05 thick, so no opening is as wide as the smallest rock (1 across).
constexpr float kMount = 6.5f, kMuzzleHeight = 0.55f, kGrilleAhead = 3.0f;
constexpr float kBarPitch = 0.9f, kBarHalf = 0.025f, kGrilleHalf = 4.5f;

GeometryRecord Grille() {
    std::vector<SampleShapePart> bars;
    const float z = kMount + kGrilleAhead;
    for (int32_t i = -5; i < 5; ++i) {
        const float offset = (float(i) + 0.5f) * kBarPitch;
        bars.push_back({SampleBox({offset, kMuzzleHeight, z}, {kBarHalf, kGrilleHalf, kBarHalf}), kShipColour});
        bars.push_back({SampleBox({0, kMuzzleHeight + offset, z}, {kGrilleHalf, kBarHalf, kBarHalf}), kShipColour});
    }
    return SampleShapes(bars, kSampleHullTexture, 11.0f);
}

} // namespace

void SampleCampaignRow28TypeRecords(std::vector<std::vector<uint8_t>>& types) {
    // The rig (and level 2's ship, and the ship row 35 escorts) is a craft of the ship's
    // definition; what strikes it meets its parts' own shapes (a collision tree, every part
    // tested), so that the rocks find the grille's bars. The run's craft is one of the player's,
    // which carries the rounds its machine guns fire.
    std::vector<uint8_t> rig = SampleCraftType(kRigType, "RIG", "SHIP");
    SampleTypeSetWord(rig, 7, (1u << 0) | (1u << 1) | (1u << 2) | (1u << 4) | (1u << 20));
    SampleTypeSetWord(rig, 33, 2u << 12);
    SampleTypeSetName(rig, 42, "RIG.COL");
    // Row 28 gives its rig energy of its own. The ship row 35 escorts has little: hits from others
    // than the player's craft wear it down by a tenth of their damage, so that what bursts near
    // it costs little, but a drone's shot that strikes it sinks it on its way home.
    SampleTypeSetFloat(rig, 1, 8.0f);
    types.push_back(rig);
    types.push_back(SampleCraftType(kRunCraftType, "SHAFTSUB", "PLAYERSUB"));
    std::vector<uint8_t> base = SampleBallType(kTurretBaseType, false, 0.5f);
    SampleTypeSetName(base, 34, "TBASE");
    types.push_back(base);
    // The piece that rides up the shaft beside some rocks belongs to the spores of level 0; a
    // sample without them still gets a small loose piece of that type.
    const bool piece = std::any_of(types.begin(), types.end(), [](const std::vector<uint8_t>& t) {
        return t.size() >= kMV2ObjectTypeIdOffset + 4 && MV2ReadU32(&t[kMV2ObjectTypeIdOffset]) == kShaftPieceType;
    });
    if (!piece) types.push_back(SampleBallType(kShaftPieceType, true, 0.3f));
}

void SampleCampaignRow28Models(std::vector<PackWriterEntry>& clumpPack) {
    clumpPack.push_back(
        {"RIG.DFF", SampleCraftModel({{1, 0, 0, 0, -1, SampleDart(0.15f, 0.4f)},
                                      {kRigHull, 0, 0.8f, 0, 0, SampleSubmarine(1.0f, 2.6f, kShipColour)},
                                      {3, 0, -1.6f, 0.5f * kMount, 0,
                                       SampleShapes({{SampleBox({0, 0, 0}, {0.12f, 0.12f, 0.5f * kMount}), kShipColour}},
                                                    kSampleHullTexture, 0.5f * kMount)},
                                      {4, 0, 0, 0, 0, Grille()}},
                                     1.0f)});
    const GeometryRecord muzzle = SampleDart(0.03f, 0.05f);
    clumpPack.push_back(
        {"SHAFTSUB.DFF",
         SampleCraftModel({{1, 0, 0, 0, -1, SampleDart(0.6f, 1.2f), SampleSubmarine(0.6f, 1.2f, kTurretColour)},
                           {2, 0, 0.55f, 0.3f, 0, SampleDart(0.1f, 0.6f), SampleGunBarrel(0.1f, 0.6f)},
                           {200, -0.06f, 0, 0.65f, 1, muzzle},
                           {202, 0.06f, 0, 0.65f, 1, muzzle}},
                          0.6f)});
    clumpPack.push_back(
        {"TBASE.DFF", SampleCraftModel({{1, 0, 0, 0, -1, SampleDart(0.5f, 0.5f),
                                         SampleShapes({{SampleBox({0, -0.55f, 0}, {0.7f, 0.08f, 0.7f}), kShipColour}},
                                                      kSampleHullTexture, 0.5f)}},
                                       0.5f)});
}

void SampleCampaignRow28LevelRecords(LevelDesc& level) {
    // The anchor comes with the record level switch 10 spawns for the rows after 27 (row 27's
    // hive): an object made at every load of level 0 would draw on the random stream before
    // every earlier row's own draws.
    SampleJoinRecord(level, kLateRowsRecord, 0, {LevelItemAt(kAnchor, kHiddenAnchorType, kAnchorAt[0], kAnchorAt[1], kAnchorAt[2])});
    level.rawRecords.push_back(BuildCutSceneRecord(SampleLevelCameraFlight(kCutScene, 3000, kFlightFrom, kFlightTo)));
}

// Every weapon and tool the console can fit to the player's craft on a campaign mission of the
// sample folder makes objects of types the sample folder defines, each with a model: else the
// first shot of a newly fitted weapon stops the game with an error box.
#include <set>

#include "engine/core/raster.h"
#include "engine/core/texture.h"
#include "game/creatures/submarines.h"
#include "game/missions/missionflow.h"
#include "game/objects/objecttypes.h"
#include "game/player/loadout.h"
#include "game/player/tools.h"
#include "game/player/weapons.h"
#include "shell/pack.h"
#include "shell/resfile.h"
#include "tests/game/objects/object_fixture.h"
#include "tests/support/data_folder.h"
#include "tools/sampledata/player.h"
#include "tools/sampledata/sampledata.h"

namespace {

// The types' shadow maps are not what is checked here: any read gives a blank one.
TvTexture* BlankTexture(const char* name, const char* mask) {
    return TvTextureCreateNamed(TvRasterCreate(1, 1, 32, 0), name, mask);
}

class SampleEquipmentTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        savedRead_ = TvTextureGetReadCallBack();
        TvTextureSetReadCallBack(BlankTexture);
    }
    void TearDown() override {
        TvTextureSetReadCallBack(savedRead_);
        MV2FreeMenuResourceFile();
        MV2FreeSubDefinitions();
        ObjectTest::TearDown();
    }
    TvTextureReadCallBack savedRead_ = nullptr;
};

// The object types the equipment of sub record `r` up to equipment level `level` creates when
// it fires: each weapon's shot (and its muzzle flash), each tool's launched object.
void AddEquipmentTypes(const MV2SubRecord& r, uint32_t level, std::set<int32_t>& types) {
    auto fitted = [&](uint32_t entry) {
        return entry != kMV2EmptyLoadoutEntry && (entry >> 24) <= level;
    };
    auto weapon = [&](uint32_t entry) {
        const int32_t slot = fitted(entry) ? MV2WeaponSlotOfItem(entry & 0xFFFFFF) : -1;
        const MV2WeaponSlot* row = slot >= 0 ? MV2GetWeaponRow(slot) : nullptr;
        if (!row) return;
        if (row->shotType != kMV2NoShotType) types.insert(row->shotType);
        if (row->muzzleFlash) types.insert(331);
    };
    for (uint32_t entry : r.weapons) weapon(entry);
    for (const auto& group : r.alternatives)
        for (uint32_t entry : group) weapon(entry);
    for (uint32_t entry : r.tools) {
        const int32_t kind = fitted(entry) ? MV2ToolKindOfItem(entry & 0xFFFFFF) : -1;
        const MV2ToolKindRow* row = kind >= 0 ? MV2GetToolRow(kind) : nullptr;
        if (row && row->objectType != kMV2NoToolObject) types.insert(row->objectType);
    }
}

TEST_F(SampleEquipmentTest, EveryFittableWeaponAndToolMakesASampleType) {
    DataFolder folder;
    ASSERT_TRUE(SampleDataWrite(folder.path()));
    MV2PackFile* pack = MV2MountPackFile(".\\clump.pak");
    ASSERT_NE(pack, nullptr);
    ASSERT_EQ(MV2LoadMenuResourceFile(".\\DATA\\menu.mv2"), 1);
    ASSERT_EQ(MV2LoadSubDefinitions(), 1); // and the craft's handlers, the shots' among them
    ASSERT_EQ(MV2InitialiseObjectTypes(), 1);
    // The campaign rows flown in the sample's player craft, with their equipment levels.
    std::set<int32_t> made;
    for (int32_t row = 1; row < kMV2CampaignRows; ++row) {
        const MV2MissionTableRow& m = kMV2MissionTable[row];
        if (m.craftType != int32_t(kSamplePlayerCraftType)) continue;
        for (int32_t i = 0; i < kMV2SubRecords; ++i)
            if (const MV2SubRecord* r = MV2GetSubRecord(i); r && r->type == m.craftType)
                AddEquipmentTypes(*r, uint32_t(m.rankValue), made);
    }
    ASSERT_FALSE(made.empty());
    for (int32_t type : made) {
        const MV2ObjectType* t = MV2GetObjectType(type);
        ASSERT_NE(t, nullptr) << type;
        EXPECT_NE(t->model, nullptr) << type;
        const float at[3] = {0, 5, 0};
        EXPECT_NE(MV2CreateObject(type, at, nullptr), nullptr) << type;
    }
    EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
    MV2DestroyAllObjects();
    MV2UnmountPackFile(pack);
}

} // namespace

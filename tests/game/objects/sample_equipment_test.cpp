// Every craft a campaign mission gives the player, and every weapon and tool it is fitted with,
// makes objects of types the sample folder defines, each with a model: else the craft cannot be
// made, or the first shot of a newly fitted weapon stops the game with an error box.
#include <set>
#include <utility>
#include <vector>

#include "engine/core/frame.h"
#include "engine/core/raster.h"
#include "engine/core/texture.h"
#include "game/creatures/creaturemath.h"
#include "game/creatures/submarines.h"
#include "game/missions/leveldevices.h"
#include "game/missions/levelobjects.h"
#include "game/missions/missionflow.h"
#include "game/objects/levels.h"
#include "game/objects/objecttypes.h"
#include "game/player/loadout.h"
#include "game/player/pickups.h"
#include "game/player/playercraft.h"
#include "game/player/tools.h"
#include "game/player/weapons.h"
#include "shell/pack.h"
#include "shell/resfile.h"
#include "tests/game/objects/object_fixture.h"
#include "tests/support/data_folder.h"
#include "tools/sampledata/player.h"
#include "tools/sampledata/sampledata.h"
#include "tests/support/sample_folder.h"

namespace {

// The types' shadow maps are not what is checked here: any read gives a blank one.
TvTexture* BlankTexture(const char* name, const char* mask) {
    return TvTextureCreateNamed(TvRasterCreate(1, 1, 32, 0), name, mask);
}

class SampleEquipmentTest : public ObjectTest {
protected:
    // The sample copied into `folder`, its clump pack mounted, its texts, craft and object types
    // loaded.
    static void LoadSampleTypes(DataFolder& folder, MV2PackFile** pack) {
        ASSERT_TRUE(SampleDataCopy(folder.path()));
        *pack = MV2MountPackFile(".\\clump.pak");
        ASSERT_NE(*pack, nullptr);
        ASSERT_EQ(MV2LoadMenuResourceFile(".\\DATA\\menu.mv2"), 1);
        ASSERT_EQ(MV2LoadSubDefinitions(), 1);
        ASSERT_EQ(MV2InitialiseObjectTypes(), 1);
    }
    void SetUp() override {
        ObjectTest::SetUp();
        savedRead_ = TvTextureGetReadCallBack();
        TvTextureSetReadCallBack(BlankTexture);
        // The type handlers the game registers at start-up (the submarines' come with their
        // definitions).
        MV2RegisterLevelObjectHandlers();
        MV2RegisterLevelDeviceHandlers();
        MV2RegisterPlayerHandlers();
        MV2RegisterMissionObjectHandlers();
    }
    void TearDown() override {
        TvTextureSetReadCallBack(savedRead_);
        MV2FreeMenuResourceFile();
        MV2FreeSubDefinitions();
        ObjectTest::TearDown();
    }
    TvTextureReadCallBack savedRead_ = nullptr;
};

// The object types the fitted equipment of a craft creates when it fires: each weapon's shot
// (and its muzzle flash), each tool's launched object. Every weapon must have rounds to fire.
void AddFittedTypes(const MV2SubData& data, std::set<int32_t>& types) {
    for (const MV2WeaponRecord* w = data.weapons.first; w; w = w->next) {
        EXPECT_NE(w->ammunition, 0) << "weapon slot " << w->slot << " can never fire";
        if (w->row->shotType != kMV2NoShotType) types.insert(w->row->shotType);
        if (w->row->muzzleFlash) types.insert(int32_t(kSampleMuzzleFlashType));
    }
    for (const MV2Tool* t = data.tools.first; t; t = t->next) {
        if (t->row && t->row->objectType != kMV2NoToolObject) types.insert(t->row->objectType);
        if (t == data.tools.last) break;
    }
}

// Each of `types` is one the sample defines with a model, and makes at `at`.
void ExpectTypesMade(const std::set<int32_t>& types, const float* at) {
    for (int32_t type : types) {
        const MV2ObjectType* t = MV2GetObjectType(type);
        ASSERT_NE(t, nullptr) << type;
        EXPECT_NE(t->model, nullptr) << type;
        EXPECT_NE(MV2CreateObject(type, at, nullptr), nullptr) << type;
    }
}

// Every campaign row makes its craft the player's (the sample's own for craft type 0) and fits
// it at the row's equipment level, as a mission start does. The craft is a sample type with a
// model, it steers (a yaw part on a frame of its model behind its centre, and a body that turns),
// and every object its weapons and tools fire is a sample type with a model, made without an
// error box.
TEST_F(SampleEquipmentTest, EveryCampaignCraftAndWhatItFiresAreSampleTypes) {
    DataFolder folder;
    MV2PackFile* pack = nullptr;
    ASSERT_NO_FATAL_FAILURE(LoadSampleTypes(folder, &pack));
    const float at[3] = {0, 5, 0};
    MV2Object* first = MV2CreateObject(int32_t(kSamplePlayerCraftType), at, nullptr);
    ASSERT_NE(first, nullptr);
    MV2SetPlayerObject(first);
    MV2SetPlayerSub(first);
    std::set<int32_t> fired;
    for (int32_t row = 1; row < kMV2CampaignRows; ++row) {
        SCOPED_TRACE(testing::Message() << "row " << row);
        const MV2MissionTableRow& m = kMV2MissionTable[row];
        MV2SetEquipmentLevel(m.rankValue);
        MV2SelectSub(-1);
        MV2SelectSub(m.craftType);
        MV2Object* craft = MV2GetPlayerSub();
        ASSERT_NE(craft, nullptr);
        ASSERT_EQ(MV2TypeOf(craft), m.craftType);
        EXPECT_NE(craft->type->model, nullptr);
        const MV2SubDefinition* def = MV2GetSubDefinition(craft);
        ASSERT_NE(def, nullptr);
        EXPECT_EQ((craft->type->words[31] >> 28) & 3, 2u) << "linear and angular motion";
        const auto* data = static_cast<const MV2SubData*>(craft->privateData);
        bool steers = false;
        for (int32_t i = 0; i < def->partCount; ++i) {
            TvFrame* rudder = data->parts[i].second;
            steers |= (def->parts[i].flags & kMV2PartYaw) && rudder &&
                      TvFrameGetMatrix(rudder)->pos.z < -0.5f;
        }
        EXPECT_TRUE(steers) << "a yaw part pushing at a rudder behind the craft's centre";
        // Fitted with the record's defaults, then with each alternative the console offers for
        // a mount at this level.
        MV2SubRecord* record = MV2GetCurrentSubRecord();
        std::vector<std::pair<int32_t, uint32_t>> choices = {{-1, 0}};
        for (int32_t k = 0; k < 4; ++k)
            for (uint32_t entry : record->alternatives[k])
                if (entry != kMV2EmptyLoadoutEntry && int32_t(entry >> 24) <= m.rankValue)
                    choices.push_back({k, entry});
        for (const auto& [mount, entry] : choices) {
            if (mount >= 0) record->chosen[mount] = entry;
            MV2EquipPlayerSub(craft);
            AddFittedTypes(*data, fired);
        }
    }
    ASSERT_NO_FATAL_FAILURE(ExpectTypesMade(fired, at));
    EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
    MV2SetPlayerObject(nullptr);
    MV2SetPlayerSub(nullptr);
    MV2DestroyAllObjects();
    MV2UnmountPackFile(pack);
}

// Every weapon pickup the sample defines (those its multiplayer level places and those a craft
// dying with a weapon drops) gives a weapon with rounds whose shots the sample makes: the machine
// gun's and at least one more beside the bullet gun.
TEST_F(SampleEquipmentTest, EveryMultiplayerWeaponPickupGivesAWeaponThatFires) {
    DataFolder folder;
    MV2PackFile* pack = nullptr;
    ASSERT_NO_FATAL_FAILURE(LoadSampleTypes(folder, &pack));
    MV2LoadMPWeapons();
    const float at[3] = {0, 5, 0};
    const struct {
        int32_t pickup, slot;
    } kinds[] = {{447, 0}, {448, 5}, {453, 9}, {454, 10}, {455, 27}};
    std::set<int32_t> given, fired;
    for (const auto& k : kinds) {
        const MV2ObjectType* type = MV2GetObjectType(k.pickup);
        if (!type || !type->model) continue;
        SCOPED_TRACE(testing::Message() << "pickup " << k.pickup);
        MV2Object* craft = MV2CreateObject(int32_t(kSamplePlayerCraftType), at, nullptr);
        ASSERT_NE(craft, nullptr);
        auto* data = static_cast<MV2SubData*>(craft->privateData);
        MV2RemoveAllWeapons(&data->weapons);
        EXPECT_EQ(MV2GiveWeapon(craft, k.slot), 1);
        AddFittedTypes(*data, fired);
        given.insert(k.slot);
        MV2ObjectSendMessage(craft, 4, 0, 0);
    }
    EXPECT_TRUE(given.count(10)) << "no machine gun pickup";
    EXPECT_GE(given.size(), 2u) << "one weapon pickup only";
    ASSERT_NO_FATAL_FAILURE(ExpectTypesMade(fired, at));
    EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
    MV2DestroyAllObjects();
    MV2UnmountPackFile(pack);
}

} // namespace

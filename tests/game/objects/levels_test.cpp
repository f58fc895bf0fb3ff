/*
 * Tests the level code from raw header bytes up to whole level loads. Most tests describe a level
 * in a LevelDesc, turn it into header bytes with Use, spawn its records and then check the
 * objects, their private data and the messages that a recording handler collected. The fixture
 * replaces the model and texture loaders with stubs and makes a small grid world, with its origin
 * at (10, 20, 30), the landscape of level 0. Tests that load landscapes from files put that world
 * aside with BeginLoadTest and must finish with EndLoadTest. Much of the state is global, so
 * whatever a test changes has to be put back before the next one runs.
 */
#include <algorithm>
#include <iterator>
#include <map>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/core/resources.h"
#include "engine/world/light.h"
#include "engine/world/material.h"
#include "engine/world/world_plugin.h"
#include "game/objects/clumpdata.h"
#include "game/objects/levels.h"
#include "game/objects/levelswitch.h"
#include "game/objects/lighting.h"
#include "game/objects/modeltags.h"
#include "game/objects/utilities.h"
#include "game/objects/water.h"
#include "game/frontend/missionmap.h"
#include "shell/resfile.h"
#include "tests/game/objects/object_fixture.h"
#include "tests/support/data_folder.h"
#include "tools/writers/frame_list_writer.h"
#include "tools/writers/level_writer.h"
#include "tools/writers/pack_writer.h"
#include "shell/pack.h"
#include "tools/writers/world_stream_writer.h"
#include "engine/core/raster.h"
#include "engine/core/texture.h"
#include "tools/sampledata/levels.h"
#include "tools/sampledata/objects.h"
#include "tools/sampledata/sampledata.h"

namespace {

// Given to the fixture's base as a template argument. The chain stops at the first plugin that
// fails to attach.
bool AttachLevelPlugins() {
    return AttachObjectPlugins() && TpFrameTagPluginAttach() == 1 && TpCustonLightPluginAttach() == 1;
}

// One message as a handler saw it. The bytes behind p2 are copied during the call, so the checks
// do not depend on how long the sender's data lives.
struct Seen {
    int32_t type;
    int32_t message;
    intptr_t p1;
    std::vector<uint8_t> p2Bytes; // the float p2 points at for message 79, as handlers read it
};
std::vector<Seen> g_seen;

// Notes the message and then lets the default handler do its work, so that recorded objects are
// still created, moved and destroyed normally.
intptr_t Recording(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    Seen s{int32_t(object->typeWord & 0xFFFF), message, p1, {}};
    if (message == 79 && p2) {
        const auto* b = reinterpret_cast<const uint8_t*>(p2);
        s.p2Bytes.assign(b, b + 4);
    }
    // These three are left out so that the log holds just the messages the tests look for.
    if (message != 2 && message != 35 && message != 17) g_seen.push_back(s);
    return MV2ObjectDefaultHandler(object, message, p1, p2);
}

std::vector<std::string> g_modelPaths;

// Stands in for the model loader: it records the path asked for and returns a sphere, so no model
// file is needed.
TpClump* LoadModel(const char* path) {
    g_modelPaths.push_back(path);
    return MakeSphereClump(1.0f);
}

std::vector<std::pair<std::string, std::string>> g_textures;

// Returns no texture. The list tests still expect full counts, so an entry counts by its line and
// not by whether its texture was found.
TvTexture* RecordTexture(const char* name, const char* mask) {
    g_textures.emplace_back(name, mask);
    return nullptr;
}

// Reads the 4-byte word at an index of the private data. There is no range check: the type must
// have been registered with more words than the index.
uint32_t WordOf(const MV2Object* o, int32_t index) {
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(o->privateData) + 4 * index, 4);
    return v;
}

float FloatOf(const MV2Object* o, int32_t index) {
    float v;
    std::memcpy(&v, static_cast<const uint8_t*>(o->privateData) + 4 * index, 4);
    return v;
}

// Builds an item's kind data. It follows the 64 fixed bytes of the item, so the first word lands
// at offset 64, the second at 68 and so on.
std::vector<uint8_t> KindWords(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        PutWord(out, w);
    return out;
}

// Fixture with a current level 0, stubbed loaders and the types 5 to 11 ready to spawn.
class LevelTest : public ObjectTestWith<AttachLevelPlugins> {
protected:
    void SetUp() override {
        ObjectTestWith::SetUp();
        // The whole call table is saved, because tests also replace playerObject and TearDown has
        // to undo that too.
        saved_ = gMV2LevelCalls;
        gMV2LevelCalls.clumpLoad = LoadModel;
        gMV2LevelCalls.textureRead = RecordTexture;
        g_seen.clear();
        g_modelPaths.clear();
        g_textures.clear();
        gMV2Level.landscape = grid_.world;
        // Three different values, so that a spawned position shows which axis of the origin was
        // added to it.
        grid_.world->offset = {10.0f, 20.0f, 30.0f};
        // The top byte of an id is the level number, so this is level 0. Switch actions and the
        // same-level rule depend on it.
        gMV2Level.currentLevelId = 0x00FFFFFF;
        MV2ResetLevelSwitches();
        // These types start without private data; a test that needs some registers the type again
        // with a word count.
        for (int32_t t : {5, 6, 7, 8, 9, 10, 11})
            RecordingType(t, 0);
    }
    void TearDown() override {
        gMV2LevelCalls = saved_;
        gMV2Level.landscape = nullptr;
        gMV2Level.currentLevelId = kMV2NoLevel;
        MV2ClearLevelHeader();
        ObjectTestWith::TearDown();
    }

    // A type with a model, the recording handler and `words` words of private data.
    MV2ObjectType* RecordingType(int32_t t, uint32_t words) {
        // The size and the free list must agree, since the list hands out blocks of exactly that
        // size. With 0 words both are left alone.
        MV2ObjectType* type = ModelType(t);
        MV2SetObjectTypeHandler(t, Recording);
        if (words) {
            type->privateDataSize = words * 4;
            type->privateData = TvFreeListCreate(words * 4, 4);
        }
        return type;
    }

    void Use(const LevelDesc& level) {
        // The bytes are kept in a member so that they outlast this call and a test can copy and
        // damage them later.
        header_ = BuildLevelHeader(level);
        ASSERT_EQ(MV2SetLevelHeader(header_.data(), uint32_t(header_.size())), 1);
    }

    // Loads make their own landscape current; the grid world stands aside meanwhile.
    void BeginLoadTest() {
        gMV2Level.landscape = nullptr;
        gMV2Level.currentLevelId = kMV2NoLevel;
        // No world is current after this, so code between loads has to open an
        // MV2CurrentLevelWorld scope before it looks up or creates objects.
        TV_ENGINE->worldLibrary = nullptr;
    }
    void EndLoadTest() {
        {
            // Objects are destroyed while their landscape exists and is current. The scope ends
            // before the landscape is destroyed, so nothing is left to switch back from a dead
            // world.
            MV2CurrentLevelWorld current;
            MV2DestroyAllObjects();
        }
        MV2DestroyLandscape();
        MV2FreeTextureList(&gMV2Level.lat);
        MV2FreeTextureList(&gMV2Level.cat);
        MV2FreeMenuResourceFile();
        MV2UnmountAllPacks();
        // The base fixture's teardown expects its grid world to be current again.
        TV_ENGINE->worldLibrary = grid_.world;
    }

    // Returns the first match or null. The pointer goes into g_seen, so it is good only until
    // another message is recorded.
    const Seen* Find(int32_t type, int32_t message) {
        for (const Seen& s : g_seen)
            if (s.type == type && s.message == message) return &s;
        return nullptr;
    }

    MV2LevelCalls saved_{};
    std::vector<uint8_t> header_;
};

} // namespace

TEST(LevelHeaderBytes, HandWrittenHeaderRecordAndItem) {
    // The fixed part of a header is 140 bytes; the records follow directly after it.
    std::vector<uint8_t> b(140, 0);
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++)
            b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    put(0, 0x03FFFFFF);
    put(8, 1);
    put(12, 3);
    put(16, 0x030007);
    put(24, 0x41200000); // 10.0
    put(32, 45);
    put(40, 0x00332211);
    std::memcpy(&b[52], "abcdefghijkl", 12); // no terminator within the field
    std::memcpy(&b[64], "pack", 5);
    put(136, 0x3F000000); // 0.5
    // A record of one item of type 5, kind 0, flags bit 31.
    const uint8_t record[16] = {0xFF, 0xFF, 0x03, 0x03, 80, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0};
    // The record's size of 80 counts its own 16 bytes and the one item of 64. Its id is
    // 0x0303FFFF, its flags 2 and its item count 1.
    b.insert(b.end(), record, record + 16);
    std::vector<uint8_t> item(64, 0);
    // The id's bytes 07 00 03 03 read as 0x03030007, low byte first. A size of 64 means no kind
    // data, and byte 11 is the top of the type word, so 0x80 there is bit 31.
    item[0] = 0x07;
    item[2] = 0x03;
    item[3] = 0x03;
    item[4] = 64;
    item[8] = 5;
    item[11] = 0x80;
    item[19] = 0x3F; // x = 0.5 (0x3F000000)
    b.insert(b.end(), item.begin(), item.end());
    // The header's own size field covers the records too, so it is filled in last.
    put(4, uint32_t(b.size()));

    ASSERT_EQ(MV2SetLevelHeader(b.data(), uint32_t(b.size())), 1);
    const MV2LevelHeader& h = gMV2Level.header;
    EXPECT_EQ(h.id, 0x03FFFFFFu);
    EXPECT_EQ(h.flags, 3u);
    EXPECT_EQ(h.defaultStart, 0x030007u);
    EXPECT_EQ(h.waterHeight, 10.0f);
    EXPECT_EQ(h.farClip, 45);
    EXPECT_EQ(h.background, 0x332211u);
    // The name fills bytes 52 to 63 and the pack name starts at 64. Without a terminator added by
    // the reader the text would run on into "pack".
    EXPECT_STREQ(h.levelName, "abcdefghijkl");
    EXPECT_STREQ(h.packName, "pack");
    EXPECT_EQ(h.causticStrength, 0.5f);

    MV2LevelRecord r;
    ASSERT_EQ(MV2FindLevelRecord(0x0303FFFF, &r), 1);
    EXPECT_EQ(r.flags, 2u);
    MV2LevelRecordItem it;
    ASSERT_EQ(MV2FirstRecordItem(&r, &it), 1);
    EXPECT_EQ(it.id, 0x03030007u);
    EXPECT_EQ(MV2ItemType(&it), 5);
    EXPECT_EQ(MV2ItemKind(&it), 0u);
    EXPECT_TRUE(it.typeWord & kMV2ItemActivate);
    EXPECT_EQ(it.position.x, 0.5f);
    // The same item serves as input and output, so a walk needs just one variable. After the only
    // item it answers 0.
    EXPECT_EQ(MV2NextRecordItem(&r, &it, &it), 0);
    // One byte short of the fixed part is refused.
    EXPECT_EQ(MV2SetLevelHeader(b.data(), 139), 0);
    MV2ClearLevelHeader();
}

TEST_F(LevelTest, SpawnsEachKindWithItsData) {
    // The word counts leave room for the highest word each kind writes: 14 for kind 2, 12 for kind
    // 3 and 64 for kind 4.
    RecordingType(6, 16);
    RecordingType(7, 14);
    RecordingType(8, 66);
    LevelItem k1{0x010001, 5, 1};
    k1.kindData = KindWords({77, 0x11111111, 0x22222222});
    k1.position[0] = 1.0f;
    LevelItem k2{0x010002, 6, 2};
    // word 64: low byte 0xAB; 68: 5; 72: 4; 76: bytes 255, 0, 51, bits 24, 26 and 28
    k2.kindData = KindWords({0xAB, 5, 4, 0x150000FFu | 0x00330000u});
    LevelItem k3{0x010003, 7, 3};
    k3.kindData = KindWords({9, 0x3F800000, 0x40000000, 0xFF000033u, 0x00030066u});
    LevelItem k4{0x010004, 8, 4};
    k4.kindData = KindWords({1, 2, 3, 4});
    LevelItem k6{0x010006, 9, 6};
    k6.kindData = {'r', 'o', 'c', 'k', 0};
    LevelItem k8{0x010008, 10, 8};
    k8.kindData = KindWords({0x44444444, 0x55555555});
    LevelDesc level{0x01FFFFFF};
    level.records = {{0x0101FFFF, 0, {k1, k2, k3, k4, k6, k8}}};
    Use(level);
    // The second argument is the mission row, which ends up in each spawned object, as checked on
    // the first one below.
    ASSERT_EQ(MV2SpawnLevelRecord(0x0101FFFF, 3), 1);

    // Kind 1: 12 with the word at 64, 79 with the address of 68.
    const Seen* m12 = Find(5, 12);
    ASSERT_NE(m12, nullptr);
    EXPECT_EQ(m12->p1, 77);
    const Seen* m79 = Find(5, 79);
    ASSERT_NE(m79, nullptr);
    EXPECT_EQ(m79->p2Bytes, KindWords({0x11111111}));
    MV2Object* o1 = MV2FindObjectByScriptID(0x010001);
    ASSERT_NE(o1, nullptr);
    EXPECT_EQ(o1->matrix->pos.x, 11.0f); // the landscape origin added
    EXPECT_EQ(o1->matrix->pos.y, 20.0f);
    EXPECT_EQ(o1->missionRow, 3);

    MV2Object* o2 = MV2FindObjectByScriptID(0x010002);
    ASSERT_NE(o2, nullptr);
    // The bytes of offset 76 become negative fractions: 255 gives -1, 0 gives 0 and 51 gives -51 /
    // 255 = -0.2.
    EXPECT_EQ(FloatOf(o2, 1), -1.0f);
    EXPECT_EQ(FloatOf(o2, 2), 0.0f);
    EXPECT_FLOAT_EQ(FloatOf(o2, 3), -0.2f);
    // These two are stored in the opposite order to the file: offset 72 goes to word 4 and offset
    // 68 to word 5.
    EXPECT_EQ(WordOf(o2, 4), 4u);
    EXPECT_EQ(WordOf(o2, 5), 5u);
    // The low byte 0xAB is shifted up by 4 and bit 2 is set, so the masked value is 0xAB4. The
    // mask leaves bits 0 and 1 unchecked.
    EXPECT_EQ(WordOf(o2, 14) & 0xFFCu, 0xABu << 4 | 1u << 2);
    ASSERT_NE(Find(6, 11), nullptr);
    EXPECT_EQ(Find(6, 11)->p1, 1);

    MV2Object* o3 = MV2FindObjectByScriptID(0x010003);
    ASSERT_NE(o3, nullptr);
    EXPECT_EQ(WordOf(o3, 1), 9u);
    // The two floats at 68 and 72 go to words 3 and 7, not to neighbouring words, because colour
    // values lie between them.
    EXPECT_EQ(FloatOf(o3, 3), 1.0f);
    EXPECT_EQ(FloatOf(o3, 7), 2.0f);
    // Bytes become fractions of 255. From offset 76 the low byte 0x33 goes to word 4 and the top
    // byte 0xFF to word 8; offset 80 continues with 0x66 in word 9 and 0 in word 10.
    EXPECT_FLOAT_EQ(FloatOf(o3, 4), 0x33 / 255.0f);
    EXPECT_EQ(FloatOf(o3, 8), 1.0f);
    EXPECT_FLOAT_EQ(FloatOf(o3, 9), 0x66 / 255.0f);
    EXPECT_EQ(FloatOf(o3, 10), 0.0f);
    // The 3 in the upper half of offset 80 is two flag bits, which are spread over words 11 and 12
    // as 1 each.
    EXPECT_EQ(WordOf(o3, 11), 1u);
    EXPECT_EQ(WordOf(o3, 12), 1u);
    EXPECT_NE(Find(7, 24), nullptr);

    MV2Object* o4 = MV2FindObjectByScriptID(0x010004);
    ASSERT_NE(o4, nullptr);
    EXPECT_EQ(WordOf(o4, 1), 1u);
    // Kind 4 does not store its words in a row: the first goes to word 1, the second to word 62
    // and the fourth to word 64.
    EXPECT_EQ(WordOf(o4, 62), 2u);
    EXPECT_EQ(WordOf(o4, 64), 4u);

    // Of the six items just the kind 6 one goes through the model loader; its name is wrapped in
    // the folder and the extension.
    ASSERT_EQ(g_modelPaths.size(), 1u);
    EXPECT_EQ(g_modelPaths[0], ".\\clump\\rock.dff");
    EXPECT_NE(MV2FindObjectByScriptID(0x010006), nullptr);
    const Seen* m79b = Find(10, 79);
    ASSERT_NE(m79b, nullptr);
    EXPECT_EQ(m79b->p2Bytes, KindWords({0x44444444}));
}

TEST_F(LevelTest, ItemFlagBitsAndShortPrivateData) {
    RecordingType(8, 4); // words 0..3: kind 4's words 62-64 lie beyond it
    LevelItem plain{0x020001, 5};
    LevelItem flagged{0x020002, 5, 0, kMV2ItemMissionOwned | kMV2ItemCopyWord | kMV2ItemActivate,
                      0xCAFE};
    LevelItem k4{0x020003, 8, 4};
    k4.kindData = KindWords({1, 2, 3, 4});
    LevelDesc level{0x02FFFFFF};
    level.records = {{0x0202FFFF, 0, {plain, flagged, k4}}};
    Use(level);
    ASSERT_EQ(MV2SpawnLevelRecord(0x0202FFFF, -1), 1);
    MV2Object* p = MV2FindObjectByScriptID(0x020001);
    MV2Object* f = MV2FindObjectByScriptID(0x020002);
    ASSERT_TRUE(p && f);
    // The plain item has none of the three flag bits, so neither object flag is set and its extra
    // word is not copied.
    EXPECT_FALSE(p->flags & (kMV2ObjectMissionOwned | kMV2ObjectActive));
    EXPECT_NE(p->typeWord68, 0xCAFEu);
    EXPECT_TRUE(f->flags & kMV2ObjectMissionOwned);
    EXPECT_TRUE(f->flags & kMV2ObjectActive);
    EXPECT_EQ(f->typeWord68, 0xCAFEu);
    MV2Object* o4 = MV2FindObjectByScriptID(0x020003);
    ASSERT_NE(o4, nullptr);
    EXPECT_EQ(WordOf(o4, 1), 1u); // written; 62-64 skipped without touching memory
}

// Message 79 hands the handler a float at offset 68 (kind 1) or 64 (kind 8): an item whose kind
// data ends before it is refused, so no handler reads past the level header.
TEST_F(LevelTest, KindDataMustHoldWhatMessage79PointsAt) {
    // A 4-byte float at offset 68 ends at 72, so kind 1 needs 72 - 64 = 8 bytes of kind data. At
    // offset 64 it ends at 68, so kind 8 needs 4.
    const struct {
        uint32_t kind;
        size_t bytes;
        bool spawned;
    } cases[] = {{1, 4, false}, {1, 8, true}, {8, 0, false}, {8, 4, true}};
    uint32_t record = 0x0601FFFF;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", " << c.bytes << " bytes");
        // The item takes the record's upper half as its own, giving 0x06010001, then 0x06020001. A
        // new id per case keeps the lookup from finding an object of an earlier one.
        LevelItem item{(record & 0xFFFF0000u) | 1, 5, c.kind};
        item.kindData.assign(c.bytes, 0x3F);
        LevelDesc level{0x06FFFFFF};
        level.records = {{record, 0, {item}}};
        Use(level);
        EXPECT_EQ(MV2SpawnLevelRecord(record, -1), c.spawned ? 1 : 0);
        EXPECT_EQ(MV2FindObjectByScriptID(item.id) != nullptr, c.spawned);
        record += 0x10000;
    }
}

TEST_F(LevelTest, RecordWalkIsBoundedAndFailuresStop) {
    LevelItem ok{0x030001, 5};
    LevelItem shortKind{0x030002, 5, 3}; // kind 3 needs 20 bytes of kind data
    shortKind.kindData = KindWords({1});
    LevelItem after{0x030003, 5};
    LevelDesc level{0x03FFFFFF};
    level.records = {{0x0303FFFF, 0, {ok, shortKind, after}}, {0x0304FFFF}};
    Use(level);
    // The second item fails and the spawn stops there: the first object stays in the world and the
    // third is never made.
    EXPECT_EQ(MV2SpawnLevelRecord(0x0303FFFF, -1), 0);
    EXPECT_NE(MV2FindObjectByScriptID(0x030001), nullptr);
    EXPECT_EQ(MV2FindObjectByScriptID(0x030003), nullptr);
    // A record without items is a success, while a record that does not exist is a failure.
    EXPECT_EQ(MV2SpawnLevelRecord(0x0304FFFF, -1), 1); // no items
    EXPECT_EQ(MV2SpawnLevelRecord(0x0305FFFF, -1), 0); // missing
    EXPECT_EQ(MV2RespawnLevelRecord(0x0305FFFF, -1), 0);
    // The record exists but holds no item of this id.
    EXPECT_EQ(MV2SpawnLevelRecordItem(0x0303FFFF, -1, 0x030009), nullptr);

    // Corrupt sizes: an item claiming more than its record, a record below 16, a size of 0.
    struct Case {
        size_t at;
        uint32_t size;
    };
    // The first record follows the 140 header bytes, and its first item follows the record's own
    // 16.
    const size_t firstRecord = 140, firstItem = 156;
    // Sizes outside what the data allows: 5000 is more than the record holds, 63 is below an
    // item's fixed 64 bytes, 15 and 0 are below a record's 16, and 100000 runs past the header.
    for (Case c : {Case{firstItem, 5000}, Case{firstItem, 63}, Case{firstRecord, 15},
                   Case{firstRecord, 0}, Case{firstRecord, 100000}}) {
        // Each case damages a new copy, so header_ stays intact. The size field sits 4 bytes into
        // both records and items.
        std::vector<uint8_t> bad = header_;
        for (int i = 0; i < 4; i++)
            bad[c.at + 4 + size_t(i)] = uint8_t(c.size >> (8 * i));
        ASSERT_EQ(MV2SetLevelHeader(bad.data(), uint32_t(bad.size())), 1);
        MV2LevelRecord r;
        MV2LevelRecordItem item;
        const bool found = MV2FindLevelRecord(0x0303FFFF, &r);
        EXPECT_FALSE(found && MV2FirstRecordItem(&r, &item)) << c.at << " " << c.size;
        // A bad item size leaves the record findable but ends its walk before the first item, so
        // the spawn answers 1 as for an empty record. A bad record size hides the record, which
        // answers 0.
        EXPECT_EQ(MV2SpawnLevelRecord(0x0303FFFF, -1), found ? 1 : 0);
    }
}

TEST_F(LevelTest, RespawnAndDestroyByRecordGroup) {
    LevelDesc level{0x04FFFFFF};
    // Type 14 keeps its record on message 4: the destroying walk steps over it.
    ModelType(14);
    // Answering message 4 without passing it on keeps the object alive. The destroying walk must
    // move on to the next object then, or it would never end.
    MV2SetObjectTypeHandler(14, [](MV2Object* o, int32_t m, intptr_t p1, intptr_t p2) -> intptr_t {
        return m == 4 ? 1 : MV2ObjectDefaultHandler(o, m, p1, p2);
    });
    level.records = {{0x0405FFFF, 0, {{0x04050001, 5}, {0x04050003, 14}, {0x04050002, 5}}},
                     {0x0406FFFF, 0, {{0x04060001, 5}}}};
    Use(level);
    ASSERT_EQ(MV2SpawnLevelRecord(0x0405FFFF, -1), 1);
    ASSERT_EQ(MV2SpawnLevelRecord(0x0406FFFF, -1), 1);
    MV2Object* first = MV2FindObjectByScriptID(0x04050001);
    ASSERT_NE(first, nullptr);
    // The handle is kept because the new object may reuse the old one's memory; a pointer could
    // not tell the two apart.
    const MV2ObjectHandle oldHandle = first->handle;
    EXPECT_EQ(MV2RespawnLevelRecord(0x0405FFFF, -1), 1);
    EXPECT_FALSE(MV2ObjectHandleAlive(oldHandle));
    ASSERT_NE(MV2FindObjectByScriptID(0x04050001), nullptr);
    // Two of type 5 made anew, the kept type 14 and its second copy, and the one object of the
    // other record: 2 + 2 + 1 = 5.
    EXPECT_EQ(CountClumps(grid_.world), 5); // the kept object and its respawned copy

    // Objects belong to a record by the upper 16 bits of their id, here 0x0405, so 0x04060001 is
    // untouched.
    MV2DestroyLevelRecordObjects(0x0405FFFF);
    EXPECT_NE(MV2FindObjectByScriptID(0x04050003), nullptr);
    EXPECT_EQ(MV2FindObjectByScriptID(0x04050001), nullptr);
    EXPECT_EQ(MV2FindObjectByScriptID(0x04050002), nullptr);
    EXPECT_NE(MV2FindObjectByScriptID(0x04060001), nullptr);
}

// A switch that spawns a record, run again (set once more by a script, or by the load that runs
// every set switch), leaves one object per item, not a copy beside the first.
TEST_F(LevelTest, SpawningSwitchRunAgainMakesNoCopies) {
    LevelDesc level{0x00FFFFFF};
    level.records = {{0x002AFFFF, 0, {{0x002A0000, 5}, {0x002A0001, 5}}}};
    Use(level);
    // The world's own clumps are counted first, so the check measures only what the switch adds.
    const int32_t before = CountClumps(grid_.world);
    MV2SetLevelSwitch(10, 1);
    MV2SetLevelSwitch(10, 1);
    // The third run of the same action, this time called directly and not by setting the switch.
    MV2RunLevelSwitchAction(10);
    // Two items and three runs still give two more clumps.
    EXPECT_EQ(CountClumps(grid_.world), before + 2);
    EXPECT_NE(MV2FindObjectByScriptID(0x002A0000), nullptr);
    MV2ResetLevelSwitches();
}

TEST_F(LevelTest, StartPointRules) {
    LevelItem start{0x070005, 5};
    start.position[0] = 3.0f;
    LevelItem other{0x070006, 5};
    other.position[0] = 4.0f;
    LevelDesc level{0x00FFFFFF};
    level.defaultStart = 0x070005;
    level.records = {{0x0007FFFF, 0, {start, other}}};
    Use(level);
    // A whole-level id takes the default start point, spawned since it is not alive.
    MV2MovePlayerToStartPoint(0x00FFFFFF);
    // The item's 3 plus the landscape origin's 10.
    EXPECT_EQ(gMV2Level.startPosition.x, 13.0f);
    ASSERT_NE(MV2FindObjectByScriptID(0x070005), nullptr);
    // Another id of the level.
    MV2MovePlayerToStartPoint(0x070006);
    // 4 + 10. The rest of the record was not spawned with the first start point, so this one is
    // made on demand as well.
    EXPECT_EQ(gMV2Level.startPosition.x, 14.0f);
    // A start point that cannot be spawned leaves the position.
    MV2MovePlayerToStartPoint(0x070009);
    EXPECT_EQ(gMV2Level.startPosition.x, 14.0f);
}

TEST_F(LevelTest, SameLevelIdOnlyMovesTheStartPoint) {
    LevelItem a{0x070005, 5};
    a.position[2] = 2.0f;
    LevelItem b{0x070006, 5};
    b.position[2] = 5.0f;
    LevelDesc level{0x00FFFFFF};
    level.defaultStart = 0x070005;
    // The record is marked for every load, so a real load would rebuild its objects. The unchanged
    // clump count below shows that none ran.
    level.records = {{0x0007FFFF, kMV2RecordEveryLoad, {a, b}}};
    Use(level);
    ASSERT_EQ(MV2SpawnLevelRecord(0x0007FFFF, -1), 1);
    const int32_t clumps = CountClumps(grid_.world);
    EXPECT_EQ(MV2LoadLevel(0x070006, 0), 1);
    // The item's 5 plus the origin's 30.
    EXPECT_EQ(gMV2Level.startPosition.z, 35.0f);
    EXPECT_EQ(CountClumps(grid_.world), clumps);
    // The level sets no water height of its own, so what remains is the y of the landscape origin.
    EXPECT_EQ(gMV2Level.waterHeight, 20.0f);
    // The id is stored as asked for, not reduced to the whole-level form.
    EXPECT_EQ(gMV2Level.requestedLevelId, 0x070006u);

    // The level change does the same while a player exists.
    static MV2Object* player = MV2FindObjectByScriptID(0x070005);
    gMV2LevelCalls.playerObject = [] { return player; };
    gMV2Level.requestedLevelId = 0x070005;
    gMV2Level.changePending = 1;
    MV2CheckLevelChange();
    EXPECT_EQ(gMV2Level.changePending, 0);
    // Back at the first start point: 2 + 30.
    EXPECT_EQ(gMV2Level.startPosition.z, 32.0f);
}

TEST_F(LevelTest, TextureListLines) {
    std::string text;
    text += "CRATE    CMASKX   \r\n"; // five letters, six-letter mask, blank padded
    text += "ROCKWALL          \r\n";  // blank mask column
    text += "ABCDEFGHIJKLMNOPQR\r\n";  // no blanks: each column keeps its nine bytes
    // A line is 20 bytes: two columns of 9 and the line end.
    ASSERT_EQ(text.size(), 60u);
    MV2TextureList list{};
    // The length given is 67, which is three whole lines and 7 bytes more. A part of a line is not
    // parsed, so 67 / 20 leaves 3 entries.
    MV2ParseTextureList(reinterpret_cast<const uint8_t*>(text.data()), text.size() + 7, &list);
    ASSERT_EQ(list.count, 3);
    ASSERT_EQ(g_textures.size(), 3u);
    EXPECT_EQ(g_textures[0], std::make_pair(std::string("CRATE"), std::string("CMASKX")));
    EXPECT_EQ(g_textures[1], std::make_pair(std::string("ROCKWALL"), std::string()));
    // A full column has no blank to end it, so the name has to be cut at 9 bytes; otherwise the
    // mask would be joined to it.
    EXPECT_EQ(g_textures[2], std::make_pair(std::string("ABCDEFGHI"), std::string("JKLMNOPQR")));

    // A longer file: only the first 409 lines.
    std::string many;
    for (int i = 0; i < 500; i++)
        many += "T        M         \r\n";
    DataFolder folder;
    // The reader builds the path itself: folder DATA, then the level name and the extension.
    folder.Write("DATA/lev.LAT", many);
    // Forget the three names above, so that the size check counts this file alone.
    g_textures.clear();
    MV2ReadTextureList("lev", ".LAT", &list);
    EXPECT_EQ(list.count, kMV2TextureListEntries);
    EXPECT_EQ(g_textures.size(), size_t(kMV2TextureListEntries));
    MV2ReadTextureList("missing", ".CAT", &list);
    // A missing file empties the list and does not keep the 409 entries of the last read.
    EXPECT_EQ(list.count, 0);
}

TEST_F(LevelTest, SelectsTheHeaderOfAWriterMadeChunk) {
    DataFolder folder;
    ResourceFile file;
    LevelDesc zero{0x00FFFFFF};
    zero.levelName = "zero";
    LevelDesc one{0x01FFFFFF};
    one.levelName = "one";
    one.records = {{0x0101FFFF, 0, {{0x010001, 5}}}};
    file.levels = {LevelResource(zero), LevelResource(one)};
    folder.Write("data/menu.mv2", BuildResourceFile(file));
    ASSERT_EQ(MV2LoadMenuResourceFile(".\\data\\menu.mv2"), 1);
    // The top byte alone picks the level, so an id with any lower part will do.
    ASSERT_EQ(MV2SelectLevelHeader(0x01000005), 1);
    EXPECT_STREQ(gMV2Level.header.levelName, "one");
    EXPECT_EQ(MV2SpawnLevelRecord(0x0101FFFF, -1), 1);
    // Asking for a level the file does not have also drops the header selected before.
    EXPECT_EQ(MV2SelectLevelHeader(0x02FFFFFF), 0);
    EXPECT_EQ(MV2SpawnLevelRecord(0x0101FFFF, -1), 0); // no header: no record
    // TearDown does not free the menu file, so the test does it.
    MV2FreeMenuResourceFile();
}

TEST_F(LevelTest, SwitchesRunOnTheirLevelOnly) {
    LevelItem target{0x40222, 5};
    LevelItem other{0x100000A, 5};
    LevelDesc level{0x00FFFFFF};
    level.records = {{0x0004FFFF, 0, {target}}, {0x0100FFFF, 0, {other}}};
    // Static, because the handler below cannot capture a local variable.
    static float seenParameter = -1.0f;
    MV2SetObjectTypeHandler(5, [](MV2Object* o, int32_t m, intptr_t p1, intptr_t p2) -> intptr_t {
        if (m == 79 && o->scriptId == 0x40222) seenParameter = *reinterpret_cast<float*>(p2);
        // 99 would reveal a signal to the other level's object.
        if (m == 79 && o->scriptId == 0x100000A) seenParameter = 99.0f;
        return MV2ObjectDefaultHandler(o, m, p1, p2);
    });
    Use(level);
    ASSERT_EQ(MV2SpawnLevelRecord(0x0004FFFF, -1), 1);
    ASSERT_EQ(MV2SpawnLevelRecord(0x0100FFFF, -1), 1);

    // Clearing switch 17 signals with 0.0 and leaves the parameter at 12.0.
    MV2ClearLevelSwitch(17);
    EXPECT_EQ(seenParameter, 0.0f);
    EXPECT_EQ(gMV2LevelSwitchParameter, 12.0f);
    EXPECT_EQ(MV2TestLevelSwitch(17), 0);
    MV2SetLevelSwitch(17, 1);
    EXPECT_EQ(seenParameter, 12.0f);

    // Switch 20 belongs to level 1: nothing on level 0.
    seenParameter = -1.0f;
    MV2SetLevelSwitch(20, 1);
    EXPECT_EQ(seenParameter, -1.0f);
    // The bit is stored although the action did not run, so the switch is remembered for its own
    // level.
    EXPECT_EQ(MV2TestLevelSwitch(20), 1);

    uint8_t bytes[4];
    MV2GetLevelSwitchState(bytes);
    // Byte 2 holds switches 16 to 23: 17 is its bit 1 and 20 its bit 4, so 0x02 + 0x10 = 0x12.
    EXPECT_EQ(bytes[2], 0x12); // bits 17 and 20
    void* address = nullptr;
    size_t size = 0;
    // This overload copies nothing: it gives the address and size of the live switch word.
    MV2GetLevelSwitchState(&address, &size);
    EXPECT_EQ(address, &gMV2LevelSwitches);
    EXPECT_EQ(size, 4u);
    const uint8_t saved[4] = {1, 0, 0, 0x80};
    MV2SetLevelSwitchState(saved);
    // The first byte is the lowest, so 0x80 in the last byte becomes bit 31.
    EXPECT_EQ(gMV2LevelSwitches, 0x80000001u);
    MV2ResetLevelSwitches();
}

TEST_F(LevelTest, WallSetsStepThroughTheirItems) {
    EXPECT_EQ(gMV2WallSets[0].id, 0x1DBu);
    // The ids run on by one: 0x1DB + 20 = 0x1EF.
    EXPECT_EQ(gMV2WallSets[20].id, 0x1EFu);
    EXPECT_EQ(std::vector<uint32_t>(gMV2WallSets[0].items, gMV2WallSets[0].items + 4),
              (std::vector<uint32_t>{0x220000, 0x220006, 0x22000A, 0x22000E}));
    EXPECT_EQ(std::vector<uint32_t>(gMV2WallSets[20].items, gMV2WallSets[20].items + 4),
              (std::vector<uint32_t>{0x220005, 0x220015, 0x220017, 0x220013}));
    EXPECT_EQ(gMV2WallSets[20].next, 0);
    EXPECT_STREQ(MV2WallCollisionFile(0x220014), "mw5b.col");
    // One past the last wall item, 0x220017, has no file.
    EXPECT_EQ(MV2WallCollisionFile(0x220018), nullptr);

    // One item for every wall id that the tables use, 0x220000 to 0x220017, so that any set can be
    // spawned.
    std::vector<LevelItem> items;
    for (uint32_t i = 0; i <= 0x17; i++)
        items.push_back({0x220000 + i, 5});
    LevelDesc level{0x00FFFFFF};
    level.records = {{0x0022FFFF, 0, items}};
    Use(level);
    // The sets and slots are globals, so the test begins by clearing them.
    MV2FreeWallSets();
    MV2SelectWallSet(0);
    EXPECT_EQ(MV2GetActiveWallSet(), 0);
    EXPECT_EQ(gMV2WallSets[0].state, MV2_WALLSET_LOADED);
    MV2Object* wall = MV2GetObjectRef(&gMV2WallSlots[0]);
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(wall->typeWord & 0xFFFF, uint32_t(kMV2WallType));
    EXPECT_EQ(wall->flags & 0x2C, 0x2Cu);
    // Used below to tell whether the wall was left alone or replaced.
    const MV2ObjectHandle first = wall->handle;

    MV2SelectWallSet(0); // already active: nothing
    EXPECT_TRUE(MV2ObjectHandleAlive(first));
    MV2SelectWallSet(-1); // no set: nothing
    // The number of sets is one past the last valid index.
    MV2SelectWallSet(kMV2WallSets);
    EXPECT_TRUE(MV2ObjectHandleAlive(first));

    MV2SelectWallSet(3);
    EXPECT_EQ(MV2GetActiveWallSet(), 3);
    EXPECT_FALSE(MV2ObjectHandleAlive(first));
    // Jumping ahead marks all the sets skipped over as passed, even 1 and 2, which were never
    // loaded here.
    for (int n = 0; n < 3; n++)
        EXPECT_EQ(gMV2WallSets[n].state, MV2_WALLSET_PASSED);
    EXPECT_EQ(MV2GetObjectRef(&gMV2WallSlots[2])->scriptId, 0x22000B);
    EXPECT_EQ(MV2GetObjectRef(&gMV2WallSlots[0])->scriptId, 0x220001);

    // Without an argument it moves from the active set to its successor, 3 to 4.
    MV2LoadWallSets(); // the next stage
    EXPECT_EQ(MV2GetActiveWallSet(), 4);
    EXPECT_EQ(gMV2WallSets[3].state, MV2_WALLSET_PASSED);

    // Back to an earlier set: that set alone is loaded, every wall in the world sits in a slot
    // (the active set's successor is not loaded beside it into the same slots).
    MV2SelectWallSet(2);
    EXPECT_EQ(MV2GetActiveWallSet(), 2);
    for (int n = 0; n < kMV2WallSets; n++)
        if (n != 2) {
            EXPECT_NE(gMV2WallSets[n].state, MV2_WALLSET_LOADED) << "set " << n;
        }
    int walls = 0, slotted = 0;
    // TpWorldGetCurrent below needs the landscape to be the current world, and this scope makes it
    // so.
    MV2CurrentLevelWorld current;
    TpWorld* world = TpWorldGetCurrent();
    ASSERT_NE(world, nullptr);
    // Walls are counted twice, in the world and in the slots. A wall left in the world after its
    // slot was overwritten would make the first count larger.
    for (TpClump* c = MV2GetFirstWorldClump(world); c; c = MV2GetNextWorldClump(world, c))
        if (MV2Object* o = MV2GetClumpObject(c); o && (o->typeWord & 0xFFFF) == uint32_t(kMV2WallType)) ++walls;
    for (MV2ObjectRef& slot : gMV2WallSlots)
        if (MV2Object* o = MV2GetObjectRef(&slot)) {
            ++slotted;
            EXPECT_NE(std::find(std::begin(gMV2WallSets[2].items), std::end(gMV2WallSets[2].items),
                                uint32_t(o->scriptId)),
                      std::end(gMV2WallSets[2].items));
        }
    EXPECT_EQ(walls, slotted);
    // Removing the walls also clears the references, so a slot read afterwards gives null.
    MV2RemoveWallSets();
    EXPECT_EQ(MV2GetObjectRef(&gMV2WallSlots[0]), nullptr);
    MV2FreeWallSets();
}

TEST_F(LevelTest, LightingZoneAndCurrent) {
    // A zone of 13 words: factor A 0.5, colour A 1,0,0; factor B 1.0, colour B 0,0,1.
    MV2ObjectType* zoneType = RecordingType(12, 13);
    (void)zoneType;
    MV2Object* zone = MV2CreateObject(12, nullptr, nullptr);
    ASSERT_NE(zone, nullptr);
    // Word 3 is factor A, 4 to 6 colour A, 7 factor B and 8 to 10 colour B; word 11 is the blend
    // switch set further down.
    const float values[13] = {0, 0, 0, 0.5f, 1, 0, 0, 1.0f, 0, 0, 1, 0, 0};
    std::memcpy(zone->privateData, values, sizeof values);
    // The zone is held as pointer and handle together, so its death can be noticed. A weight of 0
    // is halfway between A and B.
    gMV2LightingZone = {zone, zone->handle, 0.0f};
    float f = 0.2f, r = 0.2f, g = 0.2f, b = 0.2f;
    MV2ApplyLightingZone(&f, &r, &g, &b);
    // Halfway from 0.5 to 1.0. Red goes from 1 to 0 and blue from 0 to 1, so both meet at 0.5.
    EXPECT_FLOAT_EQ(f, 0.75f);
    EXPECT_FLOAT_EQ(r, 0.5f);
    EXPECT_FLOAT_EQ(b, 0.5f);
    uint32_t blend = 1;
    // Byte 44 is word 11. With it set, the B end of the blend is what the caller passed in and not
    // the zone's colour B.
    std::memcpy(static_cast<uint8_t*>(zone->privateData) + 44, &blend, 4);
    gMV2LightingZone.weight = 1.0f; // t = 1: the values passed in
    f = r = g = b = 0.2f;
    MV2ApplyLightingZone(&f, &r, &g, &b);
    EXPECT_FLOAT_EQ(r, 0.2f);
    // The zone object is destroyed while the global still names it; the handle check is what keeps
    // its old data from being read.
    MV2ObjectSendMessage(zone, 4, 0, 0);
    gMV2LightingZone.weight = -1.0f;
    MV2ApplyLightingZone(&f, &r, &g, &b); // dead handle: unchanged
    EXPECT_FLOAT_EQ(f, 0.2f);
    MV2ResetLightingZone();
    EXPECT_EQ(gMV2LightingZone.object, nullptr);

    // The current pushes bodies inside its radius only.
    MV2ObjectType* current = ModelType(kMV2CurrentType, 0.5f);
    MV2SetObjectTypeHandler(kMV2CurrentType, MV2CurrentHandler);
    uint32_t size = 0;
    // Message 96 is sent without an object: the handler writes the private data size it needs
    // through the last argument. The type must have that size before anything is created.
    EXPECT_EQ(MV2CurrentHandler(nullptr, 96, 0, reinterpret_cast<intptr_t>(&size)), 1);
    current->privateDataSize = size;
    current->privateData = TvFreeListCreate(size, 2);
    MV2ObjectType* body = ModelType(13, 0.5f);
    body->words[31] = 2u << 28;
    MV2SetTypeFloat(body, 2, 1.0f);
    MV2SetTypeFloat(body, 3, 1.0f);
    const float at[3] = {3.0f, 5.0f, 3.0f};
    MV2Object* c = MV2CreateObject(kMV2CurrentType, at, nullptr);
    ASSERT_NE(c, nullptr);
    auto* data = static_cast<MV2CurrentData*>(c->privateData);
    EXPECT_EQ(data->radius, 5.0f);
    // The direction is a pointer to the object's own forward axis, so turning the object turns the
    // current.
    EXPECT_EQ(data->direction, &c->matrix->at);
    EXPECT_EQ(MV2CurrentHandler(c, 80, 0, 0), 1);
    EXPECT_EQ(MV2CurrentHandler(c, 75, 0, 0), 0);
    // The current stands at (3, 5, 3) with a radius of 5. The first body is 2 away, the second
    // exactly 5, which already counts as outside.
    const float inside[3] = {5.0f, 5.0f, 3.0f}, edge[3] = {8.0f, 5.0f, 3.0f};
    MV2Object* near = MV2CreateObject(13, inside, nullptr);
    MV2Object* rim = MV2CreateObject(13, edge, nullptr);
    ASSERT_TRUE(near && rim && near->body && rim->body);
    // The new objects' matrices must be up to date before distances are measured from them.
    TvFrameSyncDirty();
    TV_ENGINE->worldLibrary = grid_.world;
    gMV2FrameTimer.ticks = 1.0f;
    MV2ObjectSendMessage(c, 2, 0, 0);
    // The current was not rotated, so its forward axis is +z and the push shows there.
    EXPECT_GT(near->body->velocity.z, 0.0f);
    EXPECT_EQ(rim->body->velocity.z, 0.0f);
    EXPECT_EQ(rim->body->velocity.x, 0.0f);
}

TEST_F(LevelTest, FrameTagsAndCustomLights) {
    TvFrame* frame = TvFrameCreate();
    EXPECT_EQ(MV2FrameGetTag(frame), kMV2DefaultFrameTag);
    MV2FrameSetTag(frame, 7);
    TvFrame* copy = TvFrameCloneHierarchy(frame);
    // A cloned frame takes the tag with it and does not start from the default.
    EXPECT_EQ(MV2FrameGetTag(copy), 7u);
    TvFrameDestroyHierarchy(copy);
    TvFrameDestroy(frame);

    TpLight* uniform = TpLightCreate(kMV2UniformSphereLight);
    TpLight* facing = TpLightCreate(kMV2FacingSphereLight);
    ASSERT_TRUE(uniform && facing && uniform->lightFn && facing->lightFn);
    TpLightSetRadius(uniform, 2.0f);
    TpLightSetRadius(facing, 2.0f);
    TpLightSetColor(facing, 1.0f, 0.5f, 0.0f, 1.0f);
    // With a radius of 2 around the origin the distances are 1, 3 and 1: inside, outside, inside.
    // The third normal points away from the light.
    const TvV3d positions[3] = {{1, 0, 0}, {3, 0, 0}, {0, -1, 0}};
    const TvV3d normals[3] = {{-1, 0, 0}, {-1, 0, 0}, {0, -1, 0}};
    float colours[3][4] = {};
    const float surface[3] = {1, 1, 0.5f};
    TpLightBatch batch{positions, normals, 3, colours, nullptr, 1.0f, surface};
    uniform->lightFn(uniform, &batch);
    // (2 - 1) * 127.5: strength falls with distance and reaches 0 at the radius, so vertex 1 stays
    // dark.
    EXPECT_FLOAT_EQ(colours[0][0], 127.5f);
    EXPECT_FLOAT_EQ(colours[0][2], 127.5f); // grey: red to all three
    EXPECT_EQ(colours[1][0], 0.0f);
    // Lit in full although its normal points away: the uniform light ignores normals, which is the
    // difference from the facing one.
    EXPECT_FLOAT_EQ(colours[2][1], 127.5f);
    float lit[3][4] = {};
    // A separate zeroed buffer keeps the first light's results out of these checks.
    batch.colors = lit;
    facing->lightFn(facing, &batch);
    // Vertex 0: d = 1, N.D = 1, (2 - 1) x 1 x 127.5, times each channel.
    EXPECT_FLOAT_EQ(lit[0][0], 127.5f);
    EXPECT_FLOAT_EQ(lit[0][1], 63.75f);
    EXPECT_EQ(lit[2][0], 0.0f); // facing away
    TpLightDestroy(uniform);
    TpLightDestroy(facing);

    gMV2AmbientLight = TpLightCreate(kTpLightAmbient);
    MV2SetAmbientColour(1.0f, 0.5f, 0.0f, 1.0f);
    // 0.5 * 255 = 127.5, which is rounded up and not cut off.
    EXPECT_EQ(gMV2AmbientColour[1], 128);
    EXPECT_EQ(gMV2AmbientLight->green, 0.5f);
    TpLightDestroy(gMV2AmbientLight);
    // The global must not keep pointing at the destroyed light.
    gMV2AmbientLight = nullptr;
}

TEST_F(LevelTest, SignalBeaconAndHiddenAnchor) {
    MV2ObjectType* beacon = ModelType(kMV2SignalBeaconType);
    MV2SetObjectTypeHandler(kMV2SignalBeaconType, MV2SignalBeaconHandler);
    uint32_t size = 0;
    MV2SignalBeaconHandler(nullptr, 96, 0, reinterpret_cast<intptr_t>(&size));
    beacon->privateDataSize = size;
    beacon->privateData = TvFreeListCreate(size, 2);
    MV2Object* b = MV2CreateObject(kMV2SignalBeaconType, nullptr, nullptr);
    ASSERT_NE(b, nullptr);
    auto* d = static_cast<MV2SignalBeaconData*>(b->privateData);
    EXPECT_EQ(d->state, 0);
    gMV2FrameTimer.frameClock = 1000;
    MV2ObjectSendMessage(b, 12, 1, 0);
    EXPECT_EQ(d->state, 1);
    // The clock reads 1000 and the first blink is due 250 later.
    EXPECT_EQ(d->nextBlink, 1250u);
    MV2ObjectSendMessage(b, 12, 2, 0);
    MV2ObjectSendMessage(b, 12, 0, 0); // ignored in state 2
    EXPECT_EQ(d->state, 2);
    MV2Object* linked = nullptr;
    // Message 33 stores a link and 34 writes it back through the pointer given. Linking the beacon
    // to itself saves making another object.
    MV2ObjectSendMessage(b, 33, 0, reinterpret_cast<intptr_t>(b));
    MV2ObjectSendMessage(b, 34, 0, reinterpret_cast<intptr_t>(&linked));
    EXPECT_EQ(linked, b);

    ModelType(kMV2HiddenAnchorType);
    MV2SetObjectTypeHandler(kMV2HiddenAnchorType, MV2HiddenAnchorHandler);
    // The anchor asks for no private data, so its type is left without any.
    EXPECT_EQ(MV2HiddenAnchorHandler(nullptr, 96, 0, 0), 0);
    MV2Object* a = MV2CreateObject(kMV2HiddenAnchorType, nullptr, nullptr);
    ASSERT_NE(a, nullptr);
    // The flags were cleared when the object was created, which keeps the anchor from being drawn.
    EXPECT_EQ(MV2GetFirstAtomic(a->clump)->object.object.flags, 0);
    // The anchor has no private data, yet it answers the same pair of link messages as the beacon.
    MV2ObjectSendMessage(a, 33, 0, reinterpret_cast<intptr_t>(b));
    linked = nullptr;
    MV2ObjectSendMessage(a, 34, 0, reinterpret_cast<intptr_t>(&linked));
    EXPECT_EQ(linked, b);
}

namespace {

// Bytes of a small landscape: a flat square of 50 by 50 made of two triangles in one leaf, under a
// box 20 high.
std::vector<uint8_t> Landscape(float originY) {
    LeafRecord leaf;
    leaf.vertices = {{0, 0, 0}, {50, 0, 0}, {50, 0, 50}, {0, 0, 50}};
    leaf.triangles = {{0, 0, 1, 2}, {0, 0, 2, 3}};
    leaf.collisionTree = SingleNodeTree(2);
    leaf.box = {{0, 0, 0, 50, 20, 50}};
    WorldRecord w;
    // The file holds the origin negated: -5 and -10 here are read back as an offset of 5 and 10.
    w.origin = {-5.0f, originY, -5.0f};
    w.root = LeafNode(leaf);
    return WorldBytes(w);
}

} // namespace

TEST_F(LevelTest, FullLoadAndLevelChange) {
    BeginLoadTest();
    // The folder has to last for the whole test, since the level change further down reads files
    // again.
    DataFolder folder;
    folder.Write("BSP/lev0.bsp", Landscape(-10.0f));
    folder.Write("BSP/lev1.bsp", Landscape(-30.0f));
    folder.Write("DATA/lev0.LAT", std::string("SAND     SANDM    \r\nWEED     WEEDM    \r\n"));
    folder.Write("DATA/lev0.CAT", std::string("CAVE              \r\n"));
    folder.Write("lev0.pak", BuildPack({{"readme.txt", "level 0"}}));
    folder.Write("data/default.fog", std::string(256, '\x10'));

    LevelItem start{0x070005, 5};
    start.position[1] = 2.0f;
    LevelItem every{0x080001, 6};
    LevelItem full{0x090001, 6};
    LevelDesc zero{0x00FFFFFF};
    zero.levelName = "lev0";
    zero.packName = "lev0";
    zero.defaultStart = 0x070005;
    zero.waterHeight = 40.0f;
    zero.background = 0x00FF0000;
    zero.farClip = 60;
    zero.flags = 4; // the map's visited-cell chart
    // Three records with different load flags: the plain one with the start point, one marked for
    // every load and one for full loads.
    zero.records = {{0x0007FFFF, 0, {start}}, {0x0008FFFF, kMV2RecordEveryLoad, {every}},
                    {0x0009FFFF, kMV2RecordFullLoad, {full}}};
    LevelItem start1{0x01070001, 5};
    start1.position[0] = 7.0f;
    LevelDesc one{0x01FFFFFF};
    one.levelName = "lev1";
    one.defaultStart = 0x01070001;
    one.records = {{0x0107FFFF, 0, {start1}}};
    ResourceFile file;
    file.levels = {LevelResource(zero), LevelResource(one)};
    folder.Write("data/menu.mv2", BuildResourceFile(file));
    ASSERT_EQ(MV2LoadMenuResourceFile(".\\data\\menu.mv2"), 1);

    // A mark that the load has to wipe, set beforehand so that the check below means something.
    gMV2Map.visited[3][1] = 0xFF;
    // On failure the first message box is printed, as it usually names the missing file.
    ASSERT_EQ(MV2LoadLevel(0x00FFFFFF, 1), 1) << (Boxes().empty() ? "" : Boxes()[0]);
    ASSERT_NE(gMV2Level.landscape, nullptr);
    EXPECT_EQ(MV2GetCurrentLevelId(), 0x00FFFFFFu);
    // The map takes the header's fields and forgets the cells visited before.
    EXPECT_EQ(gMV2Map.level.flags, 4);
    EXPECT_EQ(gMV2Map.level.levelNumber, 0);
    EXPECT_EQ(gMV2Map.visited[3][1], 0);
    const TvV3d origin = *TpWorldGetOffset(gMV2Level.landscape);
    EXPECT_EQ(origin.y, 10.0f);
    // The header's 40 plus the landscape's y offset of 10; the start point below is 2 + 10 in the
    // same way.
    EXPECT_EQ(gMV2Level.waterHeight, 50.0f);
    EXPECT_EQ(gMV2Level.startPosition.y, 12.0f);
    // The colour is 0x00FF0000, so the full byte is the third one and goes to index 2.
    EXPECT_EQ(gMV2Level.background[2], 1.0f);
    EXPECT_EQ(gMV2Level.background[1], 0.0f);
    EXPECT_EQ(gMV2Level.background[0], 0.0f);
    EXPECT_EQ(gMV2Level.lat.count, 2);
    EXPECT_EQ(gMV2Level.cat.count, 1);
    ASSERT_GE(g_textures.size(), 3u);
    EXPECT_EQ(g_textures[0], std::make_pair(std::string("SAND"), std::string("SANDM")));
    {
        MV2CurrentLevelWorld current;
        EXPECT_EQ(MV2FindObjectByScriptID(0x080001), nullptr); // destroyed after pre-lighting
        EXPECT_NE(MV2FindObjectByScriptID(0x090001), nullptr); // respawned by the full load
        EXPECT_NE(MV2FindObjectByScriptID(0x070005), nullptr);
    }
    EXPECT_TRUE(Boxes().empty());

    // A change to level 1 with a player whose clump leaves and rejoins the world.
    static MV2Object* player = nullptr;
    {
        MV2CurrentLevelWorld current;
        player = MV2CreateObject(11, nullptr, nullptr);
    }
    ASSERT_NE(player, nullptr);
    // The handle proves later that the very same player survived, and not a new object at the same
    // address.
    const MV2ObjectHandle playerHandle = player->handle;
    gMV2LevelCalls.playerObject = [] { return player; };
    gMV2Level.requestedLevelId = 0x01FFFFFF;
    gMV2Level.changePending = 1;
    // The pending change destroys the old landscape, so the player's clump has to be taken out
    // before and added to the new one after.
    MV2CheckLevelChange();
    EXPECT_EQ(gMV2Level.changePending, 0);
    EXPECT_EQ(MV2GetCurrentLevelId(), 0x01FFFFFFu);
    EXPECT_TRUE(MV2ObjectHandleAlive(playerHandle));
    EXPECT_EQ(TpClumpGetWorld(player->clump), gMV2Level.landscape);
    // The item's 7 plus this landscape's x offset of 5.
    EXPECT_EQ(gMV2Level.startPosition.x, 12.0f);
    EXPECT_EQ(TpWorldGetOffset(gMV2Level.landscape)->y, 30.0f);
    EXPECT_EQ(gMV2Level.lat.count, 0); // lev1 has no lists
    EXPECT_EQ(gMV2Map.level.levelNumber, 1);
    EXPECT_EQ(gMV2Map.level.flags, 0);

    // A level without a header fails and keeps the loaded one.
    EXPECT_EQ(MV2LoadLevel(0x05FFFFFF, 1), 0);
    EXPECT_NE(gMV2Level.landscape, nullptr);
    EndLoadTest();
    // Destroying the landscape also resets the current level id.
    EXPECT_EQ(MV2GetCurrentLevelId(), kMV2NoLevel);
}

TEST_F(LevelTest, SampleLevelsLoadAndChange) {
    BeginLoadTest();
    DataFolder folder;
    ASSERT_TRUE(SampleDataWriteLevels(folder.path()));
    // The landscapes' materials name textures of the sample's texture pack, which is not
    // written here: each is a small stand-in.
    // The names read are counted: a load makes the water surface once, each frame read once.
    static std::map<std::string, int32_t> reads;
    reads.clear();
    // The callback is global to the engine, so the old one is kept and put back at the end.
    const TvTextureReadCallBack savedRead = TvTextureGetReadCallBack();
    TvTextureSetReadCallBack([](const char* name, const char*) -> TvTexture* {
        ++reads[name];
        TvRaster* r = TvRasterCreate(4, 4, 0, kTvRasterTypeTexture);
        TvTexture* t = r ? TvTextureCreate(r) : nullptr;
        // The name is set on the texture because the raster carries none.
        if (t) TvTextureSetName(t, name);
        return t;
    });
    ResourceFile file;
    file.levels = SampleLevels();
    folder.Write("DATA/menu.mv2", BuildResourceFile(file));
    ASSERT_EQ(MV2LoadMenuResourceFile(".\\DATA\\menu.mv2"), 1);
    // Every type the sample levels place gets a model: the type table is not loaded here.
    for (uint32_t t : SampleLevelItemTypes())
        if (!MV2GetObjectType(int32_t(t))->model) ModelType(int32_t(t), 0.5f);
    ASSERT_EQ(MV2LoadLevel(kMV2TitleLevel, 1), 1) << (Boxes().empty() ? "" : Boxes()[0]);
    {
        MV2CurrentLevelWorld current;
        EXPECT_NE(MV2FindObjectByScriptID(0x00300002), nullptr); // the pirate
        // The tools' placements: the pickup ahead of the start and the teleporter pair.
        for (uint32_t id : {0x00430000u, 0x00430001u, 0x00430002u})
            EXPECT_NE(MV2FindObjectByScriptID(id), nullptr) << std::hex << id;
    }
    TpWorld* first = gMV2Level.landscape;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(gMV2Level.lat.count, 1);
    EXPECT_EQ(gMV2Level.skyFlag, 1);
    // Run after the first load and again after the level change. Both must leave the same fresh
    // water surface.
    auto waterMadeOnce = [] {
        for (char frame : {'A', 'J', 'T'})
            EXPECT_EQ(reads[std::string("WATER") + frame], 1) << frame;
        // The surface a full load leaves: every frame there, starting from the first.
        EXPECT_NE(gMV2Water.textures[kMV2WaterFrames - 1], nullptr);
        ASSERT_NE(gMV2Water.material, nullptr);
        // The material has to show the first frame, in step with the frame counter of 0.
        EXPECT_EQ(gMV2Water.material->texture, gMV2Water.textures[0]);
        EXPECT_EQ(gMV2Water.frame, 0);
        // Cleared so that the next call counts the reads of the level change alone.
        reads.clear();
    };
    waterMadeOnce();

    static MV2Object* player = nullptr;
    {
        MV2CurrentLevelWorld current;
        player = MV2CreateObject(11, nullptr, nullptr);
    }
    ASSERT_NE(player, nullptr);
    gMV2LevelCalls.playerObject = [] { return player; };
    // The second sample level, reached through the same pending change that a running game uses.
    gMV2Level.requestedLevelId = 0x01FFFFFF;
    gMV2Level.changePending = 1;
    MV2CheckLevelChange();
    EXPECT_EQ(MV2GetCurrentLevelId(), 0x01FFFFFFu);
    EXPECT_EQ(TpClumpGetWorld(player->clump), gMV2Level.landscape);
    EXPECT_EQ(gMV2Level.waterHeight, 25.0f);
    waterMadeOnce();
    EXPECT_TRUE(Boxes().empty());
    TvTextureSetReadCallBack(savedRead);
    EndLoadTest();
}

TEST_F(LevelTest, FrameTagsTravelInModelFiles) {
    // Frames without a tag chunk keep 100; a tag chunk sets the tag; a short one fails the read.
    struct Case {
        std::vector<ExtensionData> extension;
        bool reads;
        uint32_t tag;
    };
    // The tag is 4 bytes, low byte first, so 7, 1, 0, 0 reads as 0x107. Two bytes are too few and
    // make the whole frame list fail.
    const Case cases[] = {
        {{}, true, kMV2DefaultFrameTag},
        {{{kMV2FrameTagPluginId, {7, 1, 0, 0}}}, true, 0x107},
        {{{kMV2FrameTagPluginId, {7, 1}}}, false, 0},
    };
    for (const Case& c : cases) {
        // A parent of -1 makes this the root, and the only frame of the list.
        FrameRecord frame = FrameAt(0, 0, 0, -1);
        frame.extension = c.extension;
        ChunkWriter writer;
        writer.Begin(TV_ID_FRAMELIST);
        WriteFrameList(writer, {frame}).End();
        TvStream* stream = OpenReadStream(writer.data());
        // Finding the chunk leaves the stream behind its header, where the frame list reader
        // starts.
        ASSERT_TRUE(stream && TvStreamFindChunk(stream, TV_ID_FRAMELIST, nullptr, nullptr));
        TvFrameList list{};
        const bool read = TvFrameListStreamRead(stream, &list) != nullptr;
        // Closed before the checks, so the case that fails to read closes its stream too.
        TvStreamClose(stream, nullptr);
        EXPECT_EQ(read, c.reads);
        if (!read) continue;
        ASSERT_EQ(list.numFrames, 1);
        EXPECT_EQ(MV2FrameGetTag(list.frames[0]), c.tag);
        // The list does not free its frames, so they are destroyed first, while the array still
        // gives access to them.
        TvFrameDestroyHierarchy(list.frames[0]);
        TvFrameListDeinit(&list);
    }
}

// Type records from the menu resource file, the clump loader and the per-type model set-up.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/core/texture.h"
#include "engine/core/engine.h"
#include "engine/core/file_interface.h"
#include "engine/core/raster.h"
#include "engine/core/stream.h"
#include "engine/world/anim.h"
#include "game/creatures/puppetboss.h"
#include "game/objects/collision.h"
#include "game/objects/levels.h"
#include "game/objects/utilities.h"
#include "shell/resfile.h"
#include "tests/game/objects/object_fixture.h"
#include "engine/core/memory.h"
#include "shell/pack.h"
#include "tests/support/data_folder.h"
#include "tests/support/fake_puppet.h"
#include "tools/writers/pack_writer.h"
#include "tools/writers/resfile_writer.h"
#include "tools/sampledata/animated.h"
#include "tools/sampledata/objects.h"
#include "tools/sampledata/surfaces.h"

namespace {

void SetWord(std::vector<uint8_t>& r, int32_t word, uint32_t v) {
    for (int i = 0; i < 4; i++)
        r[4 * word + i] = uint8_t(v >> (8 * i));
}

void SetFloat(std::vector<uint8_t>& r, int32_t word, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    SetWord(r, word, v);
}

void SetName(std::vector<uint8_t>& r, int32_t word, const char* name, size_t bytes) {
    std::memset(&r[4 * word], 0, bytes);
    std::memcpy(&r[4 * word], name, std::min(bytes, std::strlen(name)));
}

std::vector<uint8_t> U32(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

// A cube of side 2 about the origin, 12 triangles, `morphs` targets (target i scaled by i + 1).
GeometryRecord Cube(int32_t morphs = 1) {
    GeometryRecord g;
    g.numVertices = 8;
    for (int32_t m = 0; m < morphs; m++) {
        MorphRecord r;
        const float s = float(m + 1);
        for (int i = 0; i < 8; i++)
            r.vertices.push_back({i & 1 ? s : -s, i & 2 ? s : -s, i & 4 ? s : -s});
        r.sphere = {0, 0, 0, 1.8f * s};
        g.morphs.push_back(r);
    }
    const uint16_t faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                  {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (const auto& f : faces) {
        g.triangles.push_back({f[0], f[1], f[2], 0xFFFF});
        g.triangles.push_back({f[0], f[2], f[3], 0xFFFF});
    }
    return g;
}

// A model file of one part tagged `tag` (and stored collision-data bytes that must be skipped).
std::vector<uint8_t> CubeModel(uint32_t tag, int32_t morphs = 1) {
    ChunkWriter w;
    AtomicRecord a;
    a.geometry = Cube(morphs);
    a.extension = {{kMV2AtomicDataPluginId, U32(tag)},
                   {kMV2AtomicCollDataPluginId, U32(0xDEADBEEF)}};
    WriteClump(w, {FrameAt(0, 0, 0, -1)}, {a});
    return w.data();
}

struct ShadowReads {
    static inline std::vector<std::pair<std::string, std::string>> reads;
    static TvTexture* Read(const char* name, const char* mask) {
        reads.emplace_back(name, mask ? mask : "");
        return TvTextureCreateNamed(TvRasterCreate(1, 1, 32, 0), name, mask);
    }
};

class TypesTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        savedRead_ = TvTextureGetReadCallBack();
        TvTextureSetReadCallBack(ShadowReads::Read);
        ShadowReads::reads.clear();
    }
    void TearDown() override {
        MV2FreeMenuResourceFile();
        TvTextureSetReadCallBack(savedRead_);
        ObjectTest::TearDown();
    }
    bool LoadTypes(const std::vector<std::vector<uint8_t>>& types) {
        ResourceFile file;
        file.types = types;
        folder_.Write("data/menu.mv2", BuildResourceFile(file));
        return MV2LoadMenuResourceFile(".\\data\\menu.mv2") == 1;
    }
    // Type 5 of the cube (CubeType) in the level group of `level`, its model file written and
    // the types read; null when they cannot be.
    MV2ObjectType* CubeTypeOfAGroup(uint32_t level) {
        folder_.Write("CLUMP/CUBE.DFF", CubeModel(11));
        std::vector<uint8_t> r = CubeType(5);
        SetWord(r, 30, MV2LevelGroupBit(level));
        return LoadTypes({r}) && MV2InitialiseObjectTypes() == 1 ? MV2GetObjectType(5) : nullptr;
    }
    // A type whose model is CUBE (as "CUBE.X") colliding through "CUBE.COL".
    static std::vector<uint8_t> CubeType(uint32_t id, uint32_t mode = 2) {
        std::vector<uint8_t> r = TypeRecord(id);
        SetName(r, 34, "CUBE.X", 16);
        SetName(r, 42, "CUBE.COL", 16);
        SetWord(r, 33, mode << 12);
        SetFloat(r, 10, 0.5f);
        SetFloat(r, 11, 2.0f);
        return r;
    }

    DataFolder folder_;
    TvTextureReadCallBack savedRead_ = nullptr;
};

intptr_t PrivateDataHandler(MV2Object* object, int32_t message, intptr_t p1, intptr_t p2) {
    if (message == 96) {
        *reinterpret_cast<intptr_t*>(p2) = 24;
        return 1;
    }
    return MV2ObjectDefaultHandler(object, message, p1, p2);
}

TEST_F(TypesTest, TableIsFilledFromTheTypeRecords) {
    std::vector<uint8_t> a = TypeRecord(5, 0xAB);
    SetName(a, 38, "", 16);             // no sub-structure
    SetName(a, 46, "SHADOWMAP123", 12); // no terminator in its 12 bytes
    SetWord(a, 7, kMV2TypeModelLoaded | kMV2TypeCollidesWorld);
    SetWord(a, 32, 4u << 16);
    SetWord(a, 30, 0); // in no level group: no model at start-up
    std::vector<uint8_t> b = TypeRecord(7);
    SetName(b, 46, "ABC", 12);
    MV2SetObjectTypeHandler(5, PrivateDataHandler);
    ASSERT_TRUE(LoadTypes({a, b}));
    ASSERT_EQ(MV2InitialiseObjectTypes(), 1);

    const MV2ObjectType* t5 = MV2GetObjectType(5);
    EXPECT_EQ(t5->words[51], 5u);
    EXPECT_EQ(t5->words[2], 0xABABABABu);
    EXPECT_EQ(t5->words[7], kMV2TypeCollidesWorld); // the loaded flag is cleared
    // Stored run-time words mean nothing.
    EXPECT_EQ(t5->model, nullptr);
    EXPECT_EQ(t5->collisionData, nullptr);
    EXPECT_EQ(t5->subDefinition, nullptr);
    EXPECT_EQ(t5->words[0], 0u);
    EXPECT_EQ(t5->words[49], 0u);
    ASSERT_NE(t5->privateData, nullptr);
    EXPECT_EQ(t5->privateDataSize, 24u);
    ASSERT_NE(t5->shadowTexture, nullptr);
    EXPECT_EQ(t5->shadowTexture->filterMode, 2u);

    // Absent: all zero, and creating one asks the type handler (the default creates it).
    const MV2ObjectType* t6 = MV2GetObjectType(6);
    for (uint32_t w : t6->words)
        EXPECT_EQ(w, 0u);
    EXPECT_EQ(t6->privateData, nullptr);

    const std::vector<std::pair<std::string, std::string>> reads = {{"SHADALPH", "SHADOWMAP123"},
                                                                    {"ABCALPH", "ABC"}};
    EXPECT_EQ(ShadowReads::reads, reads);
    EXPECT_TRUE(Boxes().empty());
}

// The collision-check intervals come from the file: any stored value gives objects whose first
// checks fall within an hour, and an interval in range is kept.
TEST_F(TypesTest, CheckIntervalsOfTheFileAreHeldWithinAnHour) {
    const struct {
        uint32_t stored, kept;
    } cases[] = {{0x7FFFFFFFu, 3600000u}, {0x80000000u, 0u}, {0xFFFFFFFFu, 0u}, {5000u, 5000u}};
    for (const auto& c : cases) {
        std::vector<uint8_t> r = TypeRecord(5);
        SetWord(r, 69, c.stored);
        SetWord(r, 70, c.stored);
        ASSERT_TRUE(LoadTypes({r}));
        ASSERT_EQ(MV2InitialiseObjectTypes(), 1);
        MV2ObjectType* type = MV2GetObjectType(5);
        EXPECT_EQ(type->words[69], c.kept) << c.stored;
        EXPECT_EQ(type->words[70], c.kept) << c.stored;
        type->model = MakeSphereClump(1.0f);
        type->words[7] |= kMV2TypeModelLoaded;
        for (int32_t i = 0; i < 8; i++) {
            const float at[3] = {50, 50, 50};
            MV2Object* o = MV2CreateObject(5, at, nullptr);
            ASSERT_NE(o, nullptr);
            EXPECT_GE(o->nextWorldCheck, 0);
            EXPECT_LE(o->nextWorldCheck, int32_t(c.kept));
            EXPECT_GE(o->nextObjectCheck, 0);
            EXPECT_LE(o->nextObjectCheck, int32_t(c.kept));
            MV2ObjectSendMessage(o, 4, 0, 0);
        }
        TpClumpDestroy(type->model);
        type->model = nullptr;
        MV2FreeMenuResourceFile();
    }
}

// Every float of a record is outside input: one that is not a number or is infinite counts as
// 0, one beyond the range is held at its end, and the sizes are never negative. Objects of the
// type take their radius from the record; a model's extent scales the sizes within the range.
TEST_F(TypesTest, FloatsOfTheFileAreFiniteAndInRange) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float stored, kept, size;
    } cases[] = {{std::numeric_limits<float>::quiet_NaN(), 0, 0},
                 {inf, 0, 0},
                 {-inf, 0, 0},
                 {3e38f, 1e6f, 1e4f},
                 {-3e38f, -1e6f, 0},
                 {2.5f, 2.5f, 2.5f}};
    const int32_t floats[] = {1,  2,  3,  4,  5,  9,  12, 13, 14, 15, 16, 17, 18, 19, 20,
                              21, 22, 23, 24, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62,
                              63, 64, 65, 66, 67};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        std::vector<uint8_t> r = TypeRecord(5);
        for (int32_t w : floats)
            SetFloat(r, w, c.stored);
        SetFloat(r, 10, c.stored);
        SetFloat(r, 11, c.stored);
        ASSERT_TRUE(LoadTypes({r}));
        ASSERT_EQ(MV2InitialiseObjectTypes(), 1);
        MV2ObjectType* type = MV2GetObjectType(5);
        for (int32_t w : floats)
            EXPECT_EQ(MV2TypeFloat(type, w), c.kept) << "word " << w;
        EXPECT_EQ(MV2TypeFloat(type, 10), c.size);
        EXPECT_EQ(MV2TypeFloat(type, 11), c.size);
        // An object of the type (its class costs cleared, so the budgets take it).
        for (int32_t w = 52; w <= 67; w++)
            type->words[w] = 0;
        type->model = MakeSphereClump(1.0f);
        type->words[7] |= kMV2TypeModelLoaded;
        const float at[3] = {50, 50, 50};
        MV2Object* o = MV2CreateObject(5, at, nullptr);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->radius, c.size);
        MV2ObjectSendMessage(o, 4, 0, 0);
        TpClumpDestroy(type->model);
        type->model = nullptr;
        MV2FreeMenuResourceFile();
    }

    folder_.Write("CLUMP/CUBE.DFF", CubeModel(11));
    std::vector<uint8_t> big = CubeType(5);
    SetFloat(big, 10, 1e4f);
    ASSERT_TRUE(LoadTypes({big}));
    ASSERT_EQ(MV2InitialiseObjectTypes(), 1);
    MV2ObjectType* type = MV2GetObjectType(5);
    ASSERT_EQ(MV2LoadObjectTypeModel(type), 1);
    EXPECT_EQ(MV2TypeFloat(type, 10), 1e4f);
    EXPECT_FLOAT_EQ(MV2TypeFloat(type, 11), 2.0f * std::sqrt(3.0f));
}

TEST_F(TypesTest, StartupFailures) {
    // A sub-structure that cannot be found stops the fill.
    std::vector<uint8_t> a = TypeRecord(5);
    SetName(a, 38, "NOSUCHSUB", 16);
    ASSERT_TRUE(LoadTypes({a}));
    EXPECT_EQ(MV2InitialiseObjectTypes(), 0);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Could not read sub structure file"});
}

TEST_F(TypesTest, ModelLoadBuildsTheCollisionFileOnce) {
    folder_.Write("CLUMP/CUBE.DFF", CubeModel(11));
    ASSERT_TRUE(LoadTypes({CubeType(5)}));
    ASSERT_EQ(MV2InitialiseObjectTypes(), 1);
    MV2ObjectType* type = MV2GetObjectType(5);
    ASSERT_EQ(MV2LoadObjectTypeModel(type), 1) << (Boxes().empty() ? "" : Boxes()[0]);
    ASSERT_NE(type->model, nullptr);
    TpAtomic* atomic = MV2GetFirstAtomic(type->model);
    // The part tag came with the model; the stored tree word was skipped.
    EXPECT_EQ(MV2AtomicGetPartTag(atomic), 11u);
    EXPECT_EQ(MV2AtomicGetCollData(atomic), static_cast<uint8_t*>(type->collisionData) + 16 + 244);
    EXPECT_EQ(atomic->object.object.flags & 5, 5);
    EXPECT_FALSE(folder_.Read("CLUMP/CUBE.COL").empty());
    EXPECT_TRUE(type->words[7] & kMV2TypeModelLoaded);
    const float extent = std::sqrt(3.0f);
    EXPECT_FLOAT_EQ(MV2TypeFloat(type, 10), 0.5f * extent);
    EXPECT_FLOAT_EQ(MV2TypeFloat(type, 11), 2.0f * extent);
    EXPECT_FLOAT_EQ(TpGeometryGetMorphTarget(atomic->geometry, 0)->boundingSphere.radius, extent);

    // Dropped and loaded again: the radius is not scaled twice and the grid is linked again.
    TpClumpDestroy(type->model);
    type->model = nullptr;
    type->words[7] &= ~kMV2TypeModelLoaded;
    ASSERT_EQ(MV2LoadObjectTypeModel(type), 1);
    EXPECT_FLOAT_EQ(MV2TypeFloat(type, 10), 0.5f * extent);
    EXPECT_NE(MV2AtomicGetCollData(MV2GetFirstAtomic(type->model)), nullptr);
    EXPECT_TRUE(Boxes().empty());
}

// Opens of model files (names with `part`) through the engine's file interface, while a test
// counts them.
struct ModelOpens {
    static inline int count = 0;
    static inline const char* part = "";
    static inline decltype(TvFileInterface::open) saved = nullptr;
    static void* Open(const char* name, const char* mode) {
        if (name && std::strstr(name, part)) ++count;
        return saved(name, mode);
    }
    // Counts from now on (the test puts `saved` back).
    static void Count(const char* what) {
        TvFileInterface* files = TvEngineGetFileInterface();
        saved = files->open;
        count = 0;
        part = what;
        files->open = Open;
    }
};

// The level groups the kept-model tests move between.
constexpr uint32_t kWanted = 0x01000000, kOtherGroup = 0x02000000;

// A type left by a level change keeps its model: wanted again, it takes it back without reading
// the file, set up as before, unless the file that would be read is another or has changed.
TEST_F(TypesTest, ModelOfATypeLeftByALevelChangeIsTakenBackUnlessItsFileChanged) {
    MV2ObjectType* type = CubeTypeOfAGroup(kWanted);
    ASSERT_NE(type, nullptr);
    TvFileInterface* files = TvEngineGetFileInterface();
    ModelOpens::Count(".DFF");
    struct Step {
        std::vector<uint8_t> file; // written before the type is wanted again; empty: none
        const char* level;         // whose folder the model's textures are looked up in first
        int opens;                 // of the model file so far
    };
    // The same cube, longer by bytes after its chunk: a changed file. A model read under another
    // level's folder may carry that folder's textures: it is read again.
    std::vector<uint8_t> changed = CubeModel(11);
    changed.resize(changed.size() + 4, 0);
    const Step steps[] = {{{}, "REEF", 1}, {{}, "REEF", 1}, {changed, "REEF", 2}, {{}, "REEF", 2},
                          {{}, "WRECK", 3}, {{}, "WRECK", 3}};
    const MV2LevelState savedLevel = gMV2Level;
    gMV2Level.haveHeader = true;
    for (const auto& step : steps) {
        if (!step.file.empty()) folder_.Write("CLUMP/CUBE.DFF", step.file);
        std::snprintf(gMV2Level.header.levelName, sizeof gMV2Level.header.levelName, "%s", step.level);
        MV2LoadLevelObjectModels(kWanted);
        ASSERT_NE(type->model, nullptr);
        EXPECT_TRUE(type->words[7] & kMV2TypeModelLoaded);
        EXPECT_EQ(ModelOpens::count, step.opens);
        EXPECT_EQ(MV2AtomicGetPartTag(MV2GetFirstAtomic(type->model)), 11u);
        EXPECT_NE(MV2AtomicGetCollData(MV2GetFirstAtomic(type->model)), nullptr);
        // Objects of the type are made from it, and outlive the level that made them.
        const float at[3] = {0, 0, 0};
        MV2Object* o = MV2CreateObject(5, at, nullptr);
        ASSERT_NE(o, nullptr);
        MV2LoadLevelObjectModels(kOtherGroup);
        EXPECT_EQ(type->model, nullptr);
        EXPECT_FALSE(type->words[7] & kMV2TypeModelLoaded);
        EXPECT_EQ(MV2AtomicGetPartTag(MV2GetFirstAtomic(o->clump)), 11u);
        MV2ObjectSendMessage(o, 4, 0, 0);
    }
    gMV2Level = savedLevel;
    files->open = ModelOpens::saved;
    EXPECT_TRUE(Boxes().empty());
}

// A puppet boss's animation set outlives its last instance with the type's model: the next
// instance takes it back without reading its files, unless one of them changed or the model was
// read anew; freeing the kept models frees it.
TEST_F(TypesTest, PuppetSetOfAKeptModelIsTakenBackUnlessItsFilesOrModelChanged) {
    MV2ObjectType* type = CubeTypeOfAGroup(kWanted);
    ASSERT_NE(type, nullptr);
    MV2LoadLevelObjectModels(kWanted);
    ASSERT_NE(type->model, nullptr);
    const std::vector<FakePuppetNode> nodes = {{"jaw", {0.0f, 1.0f, 0.0f}}};
    WriteFakePuppet(folder_, "cubeboss", type->model, nodes);
    TvFileInterface* files = TvEngineGetFileInterface();
    ModelOpens::Count("puppet.pup");
    MV2PuppetBossKind kind{"cubeboss", nullptr, 0, 3.0f, {}, 0, 0, {}};
    // One instance made and ended; the puppet file's opens so far after it, and whether the set
    // stays.
    auto instance = [&](int opens, bool kept = true) {
        const float at[3] = {0, 0, 0};
        MV2Object* o = MV2CreateObject(5, at, nullptr);
        ASSERT_NE(o, nullptr);
        void* data = o->privateData;
        ASSERT_NE(MV2PuppetBossCreate(&kind, o), nullptr);
        EXPECT_NE(MV2PuppetFindNode(MV2PuppetBossInstance(o), "jaw"), nullptr);
        EXPECT_TRUE(type->words[7] & kMV2TypePuppet);
        MV2PuppetBossDestroy(&kind, o);
        o->privateData = data;
        MV2ObjectSendMessage(o, 4, 0, 0);
        EXPECT_EQ(ModelOpens::count, opens);
        EXPECT_EQ(kind.set.puppet != nullptr, kept);
    };
    instance(1);
    const MV2Puppet* first = kind.set.puppet;
    instance(1);
    EXPECT_EQ(kind.set.puppet, first);
    // A level that leaves the type and one that wants it again: the same model, the same set.
    MV2LoadLevelObjectModels(kOtherGroup);
    MV2LoadLevelObjectModels(kWanted);
    instance(1);
    // The puppet file changed (longer by bytes after its data): read again.
    std::vector<uint8_t> longer = FakePuppetBytes(type->model, nodes);
    longer.resize(longer.size() + 4, 0);
    folder_.Write("clump/cubeboss/puppet.pup", longer);
    instance(2);
    instance(2);
    // The model read anew (its file changed while the type was left): the set is read again.
    MV2LoadLevelObjectModels(kOtherGroup);
    std::vector<uint8_t> model = CubeModel(11);
    model.resize(model.size() + 4, 0);
    folder_.Write("CLUMP/CUBE.DFF", model);
    MV2LoadLevelObjectModels(kWanted);
    instance(3);
    instance(3);
    MV2FreeKeptModels();
    EXPECT_EQ(kind.set.puppet, nullptr);
    // The type's model is no longer one the kept models know: the set goes with its instance.
    instance(4, false);
    files->open = ModelOpens::saved;
}

TEST_F(TypesTest, DamagedCollisionFileIsRebuilt) {
    folder_.Write("CLUMP/CUBE.DFF", CubeModel(11));
    folder_.Write("CLUMP/CUBE.COL", std::vector<uint8_t>(300, 0x7F));
    ASSERT_TRUE(LoadTypes({CubeType(5)}));
    ASSERT_EQ(MV2InitialiseObjectTypes(), 1);
    MV2ObjectType* type = MV2GetObjectType(5);
    ASSERT_EQ(MV2LoadObjectTypeModel(type), 1);
    EXPECT_NE(type->collisionData, nullptr);
    EXPECT_EQ(folder_.Read("CLUMP/CUBE.COL")[0], 1);
}

TEST_F(TypesTest, CollisionFileOfAPackedModelIsKeptInTheDataFolder) {
    const std::vector<uint8_t> model = CubeModel(11);
    folder_.Write("clump.pak", BuildPack({{"CUBE.DFF", std::string(model.begin(), model.end())}}));
    folder_.Write("CLUMP/readme.txt", std::string("models are packed"));
    MV2PackFile* pack = MV2MountPackFile(".\\clump.pak");
    ASSERT_NE(pack, nullptr);
    ASSERT_TRUE(LoadTypes({CubeType(5)}));
    ASSERT_EQ(MV2InitialiseObjectTypes(), 1);
    MV2ObjectType* type = MV2GetObjectType(5);
    ASSERT_EQ(MV2LoadObjectTypeModel(type), 1);
    const std::vector<uint8_t> written = folder_.Read("CLUMP/CUBE.COL");
    EXPECT_FALSE(written.empty());
    // The next run reads it from the folder.
    TvFree(type->collisionData);
    type->collisionData = nullptr;
    TpClumpDestroy(type->model);
    type->model = nullptr;
    ASSERT_EQ(MV2LoadObjectTypeModel(type), 1);
    EXPECT_NE(type->collisionData, nullptr);
    EXPECT_TRUE(Boxes().empty());
    MV2FreeObjectTypes();
    MV2UnmountPackFile(pack);
}

TEST_F(TypesTest, RootAtomicModeAndMorphCycle) {
    folder_.Write("CLUMP/CUBE.DFF", CubeModel(0, 3));
    std::vector<uint8_t> r = CubeType(5, 1);
    SetWord(r, 33, (1u << 12) | (2u << 19));
    ASSERT_TRUE(LoadTypes({r}));
    ASSERT_EQ(MV2InitialiseObjectTypes(), 1);
    MV2ObjectType* type = MV2GetObjectType(5);
    ASSERT_EQ(MV2LoadObjectTypeModel(type), 1);
    EXPECT_EQ(type->collisionData, nullptr);
    EXPECT_TRUE(folder_.Read("CLUMP/CUBE.COL").empty());
    EXPECT_TRUE(type->words[7] & kMV2TypeAnimKeys);
    EXPECT_EQ((type->words[32] >> 8) & 0xFF, 3u);
    TpAtomic* atomic = MV2GetFirstAtomic(type->model);
    EXPECT_EQ(TpAnimSequenceAtomicGetCurrentKeyIndex(atomic), 0);
    // The last key runs from the last target back to the first.
    const TpAnimKey* last = TpAnimSequenceGeometryGetKey(atomic->geometry, 2);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->next, TpAnimSequenceGeometryGetKey(atomic->geometry, 0));
    // The extent is that of the first target.
    EXPECT_FLOAT_EQ(MV2TypeFloat(type, 10), 0.5f * std::sqrt(3.0f));
}

TEST_F(TypesTest, ClumpLoadFailures) {
    ChunkWriter geometryOnly;
    WriteGeometry(geometryOnly, Cube());
    folder_.Write("CLUMP/GEOM.DFF", geometryOnly.data());
    ChunkWriter broken;
    AtomicRecord bad;
    bad.geometry = Cube();
    bad.geometry.triangles[0].v2 = 99; // no such vertex
    WriteClump(broken, {FrameAt(0, 0, 0, -1)}, {bad});
    folder_.Write("CLUMP/CUT.DFF", broken.data());
    EXPECT_EQ(MV2ClumpLoad(".\\CLUMP\\NONE.DFF"), nullptr);
    EXPECT_EQ(MV2ClumpLoad(".\\CLUMP\\GEOM.DFF"), nullptr);
    EXPECT_EQ(MV2ClumpLoad(".\\CLUMP\\CUT.DFF"), nullptr);
    const std::vector<std::string> boxes = {"Cannot open clump .\\CLUMP\\NONE.DFF\n",
                                            "Clump in wrong format .\\CLUMP\\GEOM.DFF\n",
                                            "Clump chunk error .\\CLUMP\\CUT.DFF\n"};
    EXPECT_EQ(Boxes(), boxes);
    // A type whose model is missing does not load; its file has had its box.
    std::vector<uint8_t> r = CubeType(5);
    SetName(r, 34, "NONE", 16);
    ASSERT_TRUE(LoadTypes({r}));
    ASSERT_EQ(MV2InitialiseObjectTypes(), 1);
    PlatformClearMessageBoxes();
    EXPECT_EQ(MV2LoadObjectTypeModel(MV2GetObjectType(5)), 0);
    EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
}

// A model file cut in half, read again for each object of its type and by a level item that
// names it in other letters, is told of in one box; another damaged file has its own, and each is
// not told of again when a new level begins.
TEST_F(TypesTest, ADamagedModelFileHasOneBoxHoweverOftenItIsRead) {
    for (const char* name : {"CLUMP/CUBE.DFF", "CLUMP/OTHER.DFF"}) {
        std::vector<uint8_t> model = CubeModel(11);
        model.resize(model.size() / 2);
        folder_.Write(name, model);
    }
    ASSERT_TRUE(LoadTypes({CubeType(5, 0)}));
    ASSERT_EQ(MV2InitialiseObjectTypes(), 1);
    const std::string cube = "Clump in wrong format .\\CLUMP\\CUBE.DFF\n";
    for (int32_t level = 0; level < 2; ++level) {
        SCOPED_TRACE(level);
        PlatformClearMessageBoxes();
        const float at[3] = {0, 0, 0};
        for (int32_t i = 0; i < 9; ++i)
            EXPECT_EQ(MV2CreateObject(5, at, nullptr), nullptr);
        EXPECT_EQ(MV2ClumpLoad(".\\clump/cube.dff"), nullptr);
        EXPECT_EQ(MV2ClumpLoad(".\\CLUMP\\OTHER.DFF"), nullptr);
        EXPECT_EQ(MV2ClumpLoad(".\\CLUMP\\OTHER.DFF"), nullptr);
        // One box for each file in the run: a level load does not bring them again.
        EXPECT_EQ(Boxes(), level == 0 ? (std::vector<std::string>{
                                            cube, "Clump in wrong format .\\CLUMP\\OTHER.DFF\n"})
                                      : std::vector<std::string>{});
        MV2ForgetCreationFailures(); // as a level load does
    }
}

TEST_F(TypesTest, LevelGroupModelSets) {
    folder_.Write("CLUMP/CUBE.DFF", CubeModel(1));
    std::vector<uint8_t> a = CubeType(5, 0), b = CubeType(6, 0);
    SetWord(a, 30, 0x1); // group 0
    SetWord(b, 30, 0x4); // group 1
    ASSERT_TRUE(LoadTypes({a, b}));
    ASSERT_EQ(MV2InitialiseObjectTypes(), 1);
    MV2ObjectType* ta = MV2GetObjectType(5);
    MV2ObjectType* tb = MV2GetObjectType(6);
    MV2LoadLevelObjectModels(0x00000002);
    EXPECT_NE(ta->model, nullptr);
    EXPECT_EQ(tb->model, nullptr);
    TpClump* first = ta->model;
    MV2LoadLevelObjectModels(0x00FFFFFF); // same group: nothing changes
    EXPECT_EQ(ta->model, first);
    MV2LoadLevelObjectModels(0x01000000);
    EXPECT_EQ(ta->model, nullptr);
    EXPECT_FALSE(ta->words[7] & kMV2TypeModelLoaded);
    EXPECT_NE(tb->model, nullptr);
    EXPECT_EQ(MV2LevelGroupBit(0x0B000000), 0x800u);
    EXPECT_EQ(MV2LevelGroupBit(0x08000000), 0u);
}

} // namespace

namespace {

TEST_F(TypesTest, SampleTypesLoadTheirModels) {
    std::vector<PackWriterEntry> models;
    SampleObjectModels(models);
    for (const PackWriterEntry& m : models)
        folder_.Write("CLUMP/" + m.name, std::vector<uint8_t>(m.data.begin(), m.data.end()));
    std::vector<std::vector<uint8_t>> types;
    SampleObjectTypeRecords(types);
    ASSERT_TRUE(LoadTypes(types));
    ASSERT_EQ(MV2InitialiseObjectTypes(), 1);
    EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
    const MV2ObjectType* prop = MV2GetObjectType(int32_t(kSampleTreePropType));
    ASSERT_NE(prop->model, nullptr);
    EXPECT_NE(prop->collisionData, nullptr);
    EXPECT_NE(MV2GetObjectType(int32_t(kSampleBallType))->model, nullptr);
    // One shadow texture; every other read is a model's own surface texture.
    EXPECT_EQ(std::count_if(ShadowReads::reads.begin(), ShadowReads::reads.end(),
                            [](const auto& r) { return r.first == "SHADBALL" || r.first == "SHADALPH"; }),
              1);
    for (const auto& [name, mask] : ShadowReads::reads)
        EXPECT_TRUE(name == "SHADBALL" || name == "SHADALPH" || name == kSampleHullTexture ||
                    name == kSampleSkinTexture)
            << name;
    // A ball dropped onto the prop's plate rests on it.
    MV2Object* p = MV2CreateObject(int32_t(kSampleTreePropType), nullptr, nullptr);
    const float above[3] = {-2, 0.8f, 1};
    MV2Object* ball = MV2CreateObject(int32_t(kSampleBallType), above, nullptr);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(ball, nullptr);
    ASSERT_NE(ball->body, nullptr);
    TvFrameSyncDirty();
    EXPECT_TRUE(Boxes().empty());
}

// The sample's animation key table, byte by byte: plug-in 261; a key count, then per key word 0,
// the end and the start morph target, the duration and the next key's index (the keys go from
// one target to the other and back, the last leading to the first).
TEST(SampleAnimKeysLayout, CountThenTwentyByteKeys) {
    auto word = [](std::vector<uint8_t>& b, uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    std::vector<uint8_t> want;
    word(want, 2);
    const uint32_t half = 0x3F000000; // 0.5f
    const uint32_t keyWords[2][5] = {{0, 1, 0, half, 1}, {0, 0, 1, half, 0}};
    for (const auto& k : keyWords)
        for (uint32_t v : k) word(want, v);
    const ExtensionData keys = SampleAnimKeys(2, 0.5f);
    EXPECT_EQ(keys.pluginId, 261u);
    EXPECT_EQ(keys.body, want);
}

} // namespace

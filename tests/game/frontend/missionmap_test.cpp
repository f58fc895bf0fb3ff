/*
 * Checks the front-end map through its global state, gMV2Map: visited cells, labels, the
 * world-to-map transform, the level header fields and opening or closing the map. The transform
 * tests share one path: two reference objects are placed in the world, their script ids and map
 * pixels go into MV2LevelMapFields, MV2MapSetLevelFields stores them, and
 * MV2MapInitialiseTransform derives the mapping that MV2MapWorldToMap applies. Changed fields take
 * effect only after both calls are repeated in that order.
 */
#include "tests/game/frontend/hud_fixture.h"

#include "game/frontend/missionmap.h"
#include "game/player/playercraft.h"
#include "game/objects/camera.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr int32_t kRefType = 41;

// Starts each test from a zeroed, reset map, with one object type registered for the references
// and text 500 available to labels.
class MapTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        ModelType(kRefType, 0.5f);
        gMV2Map = {};
        // Must follow the zeroing: a free label slot is marked by id -1, whereas a zeroed one
        // would have id 0 and count as used.
        MV2MapReset();
        AddText(500, u"label");
        Install();
    }
    void TearDown() override {
        // The tiles are released while gMV2Map still holds its state, before the next line wipes
        // it.
        MV2MapFreeTiles();
        gMV2Map = {};
        HudTest::TearDown();
    }

    // Places an object at height 0 whose scriptId is what firstReference and secondReference name.
    // Returns null if creation fails, so callers assert on the result before using it.
    MV2Object* Reference(int32_t scriptId, float x, float z) {
        const float p[3] = {x, 0.0f, z};
        MV2Object* o = MV2CreateObject(kRefType, p, nullptr);
        if (o) o->scriptId = scriptId;
        return o;
    }

    // Sums the cell answers, so it is a count only while MV2MapCellVisited gives 1 for a visited
    // cell and 0 otherwise.
    int32_t VisitedCount() const {
        int32_t n = 0;
        for (int32_t r = 0; r < kMV2MapRows; ++r)
            for (int32_t c = 0; c < kMV2MapColumns; ++c) n += MV2MapCellVisited(c, r);
        return n;
    }
};

TEST_F(MapTest, VisitedCellsAroundThePlayerStayInsideTheGrid) {
    // The mark is a 3 x 3 block clipped to the grid: 9 cells at (5, 5), 2 x 3 = 6 on the left
    // edge, 3 x 2 = 6 on the top edge and 2 x 2 = 4 in the far corner. Cell (0, 0) is the
    // exception and flags nothing, not 4.
    const struct {
        int32_t column, row, flagged;
    } cases[] = {{0, 0, 0}, {39, 19, 4}, {5, 5, 9}, {0, 7, 6}, {20, 0, 6}};
    for (const auto& c : cases) {
        MV2MapClearVisited();
        MV2MapMarkVisitedAround(c.column, c.row);
        EXPECT_EQ(VisitedCount(), c.flagged) << c.column << "," << c.row;
    }
    EXPECT_EQ(MV2MapCellVisited(40, 0), 0);
    EXPECT_EQ(MV2MapCellVisited(-1, 0), 0);
}

TEST_F(MapTest, LabelsFillSixteenSlotsAndGoByIdAllAtOnce) {
    MV2Object* object = Reference(9, 3.0f, 4.0f);
    ASSERT_NE(object, nullptr);
    MV2MapAddLabel(object, 500);
    MV2MapAddLabel(object, 500);
    MV2MapAddLabel(object, 501);
    EXPECT_EQ(gMV2Map.labels[0].x, 3.0f);
    EXPECT_NE(gMV2Map.labels[0].text.text, nullptr);
    MV2MapRemoveLabel(500);
    EXPECT_EQ(gMV2Map.labels[0].id, -1);
    EXPECT_EQ(gMV2Map.labels[1].id, -1);
    EXPECT_EQ(gMV2Map.labels[2].id, 501);
    // Slot 2 still holds 501, so 21 labels compete for the slots. The number in use must end at
    // exactly kMV2MapLabels.
    for (int i = 0; i < 20; ++i) MV2MapAddLabel(object, 600 + i);
    int used = 0;
    for (const MV2MapLabel& l : gMV2Map.labels) used += l.id != -1;
    EXPECT_EQ(used, kMV2MapLabels);
    MV2MapReset();
    for (const MV2MapLabel& l : gMV2Map.labels) EXPECT_EQ(l.id, -1);
}

// References at world (0, 0) -> map (100, 50) and (100, 50) -> map (300, 250).
TEST_F(MapTest, TransformByRotation) {
    ASSERT_NE(Reference(0x101, 0.0f, 0.0f), nullptr);
    ASSERT_NE(Reference(0x102, 100.0f, 50.0f), nullptr);
    MV2LevelMapFields f = {};
    f.firstReference = 0x101, f.secondReference = 0x102;
    f.firstX = 100, f.firstY = 50, f.secondX = 300, f.secondY = 250;
    // World (50, 25) is halfway between the references, so map x is 100 + 0.5 * 200 = 200 and map
    // y is 50 + 0.5 * 200 = 150. World (25, 0) is a quarter along x only, giving (150, 50).
    // Rotation 2 must give the same pixels, because it negates the references and the position
    // alike.
    const struct {
        int32_t rotation;
        float x, z, mapX, mapY;
    } cases[] = {{0, 50.0f, 25.0f, 200.0f, 150.0f}, {2, 50.0f, 25.0f, 200.0f, 150.0f},
                 {0, 25.0f, 0.0f, 150.0f, 50.0f},  {2, 25.0f, 0.0f, 150.0f, 50.0f}};
    for (const auto& c : cases) {
        f.rotation = c.rotation;
        MV2MapSetLevelFields(&f);
        MV2MapInitialiseTransform();
        ASSERT_EQ(gMV2Map.transformSet, 1);
        float mx, my;
        ASSERT_EQ(MV2MapWorldToMap(c.x, c.z, &mx, &my), 1);
        EXPECT_FLOAT_EQ(mx, c.mapX);
        EXPECT_FLOAT_EQ(my, c.mapY);
    }
    // Rotation 2 turns the world pair into (-x, -z): both rotated axes mirror those of rotation 0.
    f.rotation = 0;
    MV2MapSetLevelFields(&f);
    MV2MapInitialiseTransform();
    // Copied out because the next MV2MapInitialiseTransform overwrites both values.
    const float a0 = gMV2Map.a1, b0 = gMV2Map.b1;
    f.rotation = 2;
    MV2MapSetLevelFields(&f);
    MV2MapInitialiseTransform();
    EXPECT_EQ(gMV2Map.a1, -a0);
    EXPECT_EQ(gMV2Map.b1, -b0);
    // Rotation 1 maps world z onto map x.
    f.rotation = 1;
    MV2MapSetLevelFields(&f);
    MV2MapInitialiseTransform();
    float mx, my;
    // This position is the second reference itself, so it must land on that reference's own pixel,
    // (300, 250).
    ASSERT_EQ(MV2MapWorldToMap(100.0f, 50.0f, &mx, &my), 1);
    EXPECT_FLOAT_EQ(mx, 300.0f);
    EXPECT_FLOAT_EQ(my, 250.0f);
}

// Both references have x = 10, so the world span along x is zero and gives no scale to divide by.
// The transform then stays unset and MV2MapWorldToMap answers 0.
TEST_F(MapTest, ReferencesSharingACoordinateLeaveTheTransformUnset) {
    ASSERT_NE(Reference(0x201, 10.0f, 0.0f), nullptr);
    ASSERT_NE(Reference(0x202, 10.0f, 40.0f), nullptr);
    MV2LevelMapFields f = {};
    f.firstReference = 0x201, f.secondReference = 0x202;
    f.secondX = 10, f.secondY = 10;
    MV2MapSetLevelFields(&f);
    MV2MapInitialiseTransform();
    EXPECT_EQ(gMV2Map.transformSet, 0);
    float mx, my;
    EXPECT_EQ(MV2MapWorldToMap(1.0f, 1.0f, &mx, &my), 0);
    f.secondReference = 0x999; // missing
    MV2MapSetLevelFields(&f);
    MV2MapInitialiseTransform();
    EXPECT_EQ(gMV2Map.transformSet, 0);
}

// Map pixels are any stored words: references at the ends of the integer range still place
// positions between them, and a position the chart cannot show is not placed at all.
TEST_F(MapTest, StoredPixelsOfAnyRangeAndFarPositions) {
    ASSERT_NE(Reference(0x301, 0.0f, 0.0f), nullptr);
    ASSERT_NE(Reference(0x302, 100.0f, 100.0f), nullptr);
    MV2LevelMapFields f = {};
    f.firstReference = 0x301, f.secondReference = 0x302;
    // The span between these pixels does not fit in an int32_t, so it cannot be computed as an
    // integer difference. As a float INT32_MAX rounds up to 2147483648, which puts the halfway
    // point at exactly 0 and not -0.5.
    f.firstX = INT32_MIN, f.secondX = INT32_MAX, f.firstY = INT32_MAX, f.secondY = INT32_MIN;
    MV2MapSetLevelFields(&f);
    MV2MapInitialiseTransform();
    ASSERT_EQ(gMV2Map.transformSet, 1);
    float mx = 0, my = 0;
    ASSERT_EQ(MV2MapWorldToMap(50.0f, 50.0f, &mx, &my), 1);
    EXPECT_FLOAT_EQ(mx, 0.0f);
    EXPECT_FLOAT_EQ(my, 0.0f);
    EXPECT_EQ(MV2MapWorldToMap(0.0f, 0.0f, &mx, &my), 0); // two billion pixels out

    // The scale is now 6.4 pixels per world unit along x and 3.2 along z, so (50, 50) lands on
    // (320, 160), away from the edges, and flags a full block of 9. At x = 3e38 the product
    // exceeds the float range, while 1e30 and -1e7 stay finite but fall far off the chart.
    f.firstX = f.firstY = 0, f.secondX = 640, f.secondY = 320;
    f.flags = 4; // the visited-cell chart
    MV2MapSetLevelFields(&f);
    MV2MapInitialiseTransform();
    const struct {
        float x, z;
        int32_t placed;
    } cases[] = {{50.0f, 50.0f, 1}, {1e30f, -1e30f, 0}, {3e38f, 0.0f, 0}, {-1e7f, 0.0f, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(MV2MapWorldToMap(c.x, c.z, &mx, &my), c.placed) << c.x;
        MV2Object* player = Reference(0x303, c.x, c.z);
        ASSERT_NE(player, nullptr);
        MV2SetPlayerObject(player);
        MV2MapClearVisited();
        MV2MapSetVisited(player); // a far player flags nothing, and reads no cell
        EXPECT_EQ(VisitedCount(), c.placed ? 9 : 0) << c.x;
        MV2SetPlayerObject(nullptr);
    }
}

TEST_F(MapTest, LevelFieldsReadBoundedNames) {
    // 136 bytes are 34 words, so word 33 is the last one. The two names take 16 bytes each, at 76
    // and 92, and end where word 27 begins at byte 108.
    std::vector<uint8_t> header(136, 0);
    auto put = [&](int word, uint32_t v) { std::memcpy(&header[size_t(word) * 4], &v, 4); };
    put(27, 0x22), put(28, 0x11), put(29, 5), put(30, 6), put(31, 7), put(32, 8), put(33, 6);
    std::memset(&header[76], 'a', 16); // no terminator before the second name
    std::memcpy(&header[92], "tiles", 6);
    MV2LevelMapFields f;
    ASSERT_EQ(MV2MapReadLevelFields(header.data(), header.size(), 4, 0, &f), 1);
    // The reference ids are stored second first: word 28 feeds firstReference and word 27 feeds
    // secondReference.
    EXPECT_EQ(f.firstReference, 0x11);
    EXPECT_EQ(f.secondReference, 0x22);
    EXPECT_EQ(f.firstX, 7);
    EXPECT_EQ(f.secondY, 6);
    // No word was given the value 2, so a reduced value is expected here, as 6 modulo 4 would
    // give.
    EXPECT_EQ(f.rotation, 2);
    // All 16 characters survive, so firstBase needs room for a terminator beyond the stored 16
    // bytes.
    EXPECT_EQ(std::string(f.firstBase), std::string(16, 'a'));
    EXPECT_STREQ(f.secondBase, "tiles");
    // One byte short cuts into the last word, and the header is refused.
    EXPECT_EQ(MV2MapReadLevelFields(header.data(), 135, 4, 0, &f), 0);
}

TEST_F(MapTest, MapModeFourTogglesAndTheCameraViewComesBack) {
    MV2SetCameraMode(0x102);
    MV2Object* player = Reference(0x301, 1.0f, 1.0f);
    ASSERT_EQ(MV2MapOpen(player), 1);
    EXPECT_EQ(MV2GetCameraMode(), 0x100);
    // Set by hand because no game loop runs here to carry out the requested switch. Mode 4 then
    // sees the map as showing and closes it, which restores camera mode 0x102 saved from before
    // the opening.
    gMV2GameState.current = 1; // the mode switch ran
    EXPECT_EQ(MV2SetMapMode(4), 1);
    EXPECT_EQ(gMV2GameState.requested, 0);
    EXPECT_EQ(MV2GetCameraMode(), 0x102);
    EXPECT_EQ(gMV2Map.open, 0);
    gMV2GameState.current = 0;
    // Back in play the second toggle opens the map again, unless it cannot: no player object,
    // no map, or a map not made available.
    EXPECT_EQ(MV2SetMapMode(4), 0);
    EXPECT_EQ(gMV2GameState.requested, 0);
    EXPECT_EQ(MV2SetMapMode(0), 0);
}

} // namespace

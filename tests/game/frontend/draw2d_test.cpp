/*
 * Checks the 2-D drawing calls by the vertices, colours and raster they hand to the engine, which
 * the recording sink keeps in place of drawing. The calls under test share global state: screen
 * scale, clip rectangle, two colours, the pen and the game mode. The fixture sets all of these but
 * the pen before a test, and a test then changes what it needs, draws, and reads the recorded
 * calls. Order matters within a test, since the pen, the colours and a bar's corners carry over
 * from one call to the next. Tests that draw in several steps clear the record between them, so
 * that counts and indexes start from zero again.
 */
#include "game/frontend/draw2d.h"
#include "shell/gamestate.h"
#include "tests/game/frontend/draw2d_sink.h"

#include "engine/core/raster.h"

#include <cmath>
#include <set>

namespace {

// Puts the global draw state at known values for each test. Only the mode is restored to what it
// was; the scale, clip and colours stay as the last test left them, and the next SetUp sets them
// again.
class Draw2DTest : public Sink2DTest {
protected:
    void SetUp() override {
        Sink2DTest::SetUp();
        savedMode = gMV2GameState.current;
        // The mode changes how a rectangle is sent: in mode 1 one inside the clip arrives as two
        // triangles, while in mode 0 it is a single call, which the gradient test relies on when
        // it takes the line as recorded[1].
        gMV2GameState.current = 0;
        // At this scale coordinates reach the sink unchanged, so tests can compare them directly;
        // at 1280 by 960 an x of 3 becomes 6.
        MV2Set2DScreenScale(640, 480);
        MV2Rect2D clip = {0, 0, 100, 100};
        MV2Set2DClipRect(&clip);
        MV2Set2DColour(255, 255, 255, 255);
        MV2Set2DSecondColour(0, 0, 0, 255);
        // Sprites take their size in pixels from the raster, so the page needs real dimensions.
        // Every texture row shares this one page, so the recorded raster cannot tell which row a
        // sprite came from.
        page.width = page.height = kMV2Texture2DSize;
        for (MV2Texture2D& row : gMV2Texture2D) row.raster = &page;
    }
    void TearDown() override {
        // The page is a member of the fixture and dies with it, so the global table must not keep
        // pointing at it.
        for (MV2Texture2D& row : gMV2Texture2D) row.raster = nullptr;
        gMV2GameState.current = savedMode;
        // The base comes last, undoing SetUp in reverse: the engine's own device record returns
        // once the 2-D state has been dealt with.
        Sink2DTest::TearDown();
    }

    // Half the absolute cross product of two sides, so the winding does not matter: (0,0), (10,0),
    // (0,10) gives 50 in either order.
    static float Area(const TvIm2DVertex& a, const TvIm2DVertex& b, const TvIm2DVertex& c) {
        return std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5f;
    }

    TvRaster page = {};
    int8_t savedMode = 0;
};

// Colours are packed as alpha, red, green, blue from the top byte down, so 0xFF112233 gives 0x11.
uint8_t Red(uint32_t colour) {
    return uint8_t(colour >> 16);
}

TEST_F(Draw2DTest, SpriteTableFollowsTheTextureRuns) {
    EXPECT_EQ(gMV2Sprite2D[0].texture, nullptr);
    EXPECT_EQ(gMV2Sprite2D[0].uRight, 1.0f);
    // Several entries sit on both sides of a change of row, such as 27 and 28 or 308 and 309. The
    // row does not rise with the sprite number: 109 is on row 3 but 170 on row 1.
    const struct {
        int32_t sprite, row;
    } cases[] = {{1, 0},    {27, 0},   {28, 2},   {83, 2},   {91, 5},   {109, 3},  {170, 1},
                 {186, 13}, {209, 14}, {213, 15}, {229, 19}, {233, 14}, {292, 16}, {293, 20},
                 {308, 21}, {309, 22}, {313, 23}, {319, 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sprite);
        EXPECT_EQ(gMV2Sprite2D[c.sprite].texture, &gMV2Texture2D[c.row]);
        EXPECT_EQ(MV2GetSpriteCell(c.sprite).textureRow, c.row);
    }
    // Within a page no two sprites share a cell, every cell lies on the page, and uv values
    // are multiples of 1/512.
    std::set<std::tuple<int32_t, int32_t, int32_t>> used;
    // Starts at 1 because sprite 0 has no texture and so no cell on a page.
    for (int32_t s = 1; s < kMV2Sprite2DRows; ++s) {
        MV2SpriteCell c = MV2GetSpriteCell(s);
        // The insert reports false when an earlier sprite already had the same row, left and top.
        EXPECT_TRUE(used.insert({c.textureRow, c.left, c.top}).second) << s;
        EXPECT_LE(c.right, kMV2Texture2DSize);
        EXPECT_LE(c.bottom, kMV2Texture2DSize);
        // Multiplying by a power of two is exact in a float, so the remainder can be compared with
        // zero without a tolerance.
        EXPECT_EQ(std::fmod(gMV2Sprite2D[s].uRight * 512.0f, 1.0f), 0.0f);
    }
    EXPECT_EQ(MV2GetSpriteCell(-1).textureRow, -1);
}

TEST_F(Draw2DTest, ClippedRectIsCutAtTheEdgesWithInterpolatedColour) {
    gMV2GameState.current = 1;
    MV2Set2DColour(200, 0, 0, 255);
    MV2Set2DSecondColour(0, 0, 0, 255);
    MV2Draw2DRect(-50, 50, 50, 150, 1); // left half and bottom half outside
    ASSERT_FALSE(recorded.empty());
    float area = 0.0f;
    bool cutAtBottom = false;
    for (const Sink2DCall& c : recorded) {
        ASSERT_EQ(c.kind, Sink2DCall::kTriangle);
        for (const TvIm2DVertex& v : c.vertices) {
            EXPECT_GE(v.x, 0.0f);
            EXPECT_LE(v.y, 100.0f);
            EXPECT_EQ(v.recipZ, 20.0f);
            // The gradient runs from red 200 at y 50 to 0 at y 150.
            EXPECT_NEAR(Red(v.colour), 200.0f * (150.0f - v.y) / 100.0f, 1.0f);
            if (v.y == 100.0f) cutAtBottom = true;
        }
        area += Area(c.vertices[0], c.vertices[1], c.vertices[2]);
    }
    EXPECT_TRUE(cutAtBottom);
    // What remains is x 0 to 50 by y 50 to 100. Summing the areas finds gaps and overlaps however
    // the clipper divides the shape.
    EXPECT_NEAR(area, 50.0f * 50.0f, 0.01f);

    recorded.clear();
    MV2Draw2DRect(120, 10, 150, 40, 0); // entirely right of the clip rectangle
    EXPECT_TRUE(recorded.empty());
    MV2Draw2DRect(10, 10, 40, 40, 0); // entirely inside: two whole triangles
    EXPECT_EQ(recorded.size(), 2u);
}

TEST_F(Draw2DTest, ClippingAtAllFourEdgesStaysWithinTheTriangleList) {
    gMV2GameState.current = 1;
    MV2Set2DScreenScale(640, 480);
    MV2Rect2D clip = {40, 40, 60, 60};
    MV2Set2DClipRect(&clip);
    TvIm2DVertex v[3] = {};
    // At y 40 the triangle already spans x -20 to 120 and it widens downwards, so the 20 by 20
    // clip square is wholly covered and all four edges cut. Each cut can leave more triangles than
    // it was given.
    v[0].x = 50, v[0].y = -100;
    v[1].x = -100, v[1].y = 200;
    v[2].x = 200, v[2].y = 200;
    MV2Draw2DTriangleClipped(v, nullptr);
    float area = 0.0f;
    for (const Sink2DCall& c : recorded) area += Area(c.vertices[0], c.vertices[1], c.vertices[2]);
    EXPECT_NEAR(area, 400.0f, 0.05f); // the whole clip square lies inside the triangle
}

TEST_F(Draw2DTest, SpriteIndexesOutsideTheTableDrawNothing) {
    MV2Set2DColour(1, 2, 3, 4);
    for (int32_t index : {-1, 320}) {
        MV2SpriteDraw q = {};
        q.sprite = index;
        // An empty range or a zero sweep draws nothing for any sprite, so these fields are filled
        // in to leave the index as the only reason for an empty record.
        q.scaleX = q.scaleY = 1.0f;
        q.right = q.bottom = 1.0f;
        q.sweep = 1.0f;
        MV2Draw2DSprite(&q);
        MV2Draw2DSpritePart(&q);
        MV2Draw2DSpriteBar(&q);
        MV2Draw2DSpriteSweep(&q);
        MV2Draw2DSpriteRotated(&q);
        MV2Draw2DIcon(0, 0, index, 0xFFFFFFFF);
        MV2Draw2DSpriteSized(0, 0, 5, 5, index, 0xFFFFFFFF);
    }
    EXPECT_TRUE(recorded.empty());
    // The refused calls, some of them given white, must leave the current colour alone. Red 1,
    // green 2, blue 3 and alpha 4 pack to 0x04010203.
    EXPECT_EQ(MV2Get2DColour(), 0x04010203u);
}

TEST_F(Draw2DTest, SpriteTakesItsSizeFromTheRasterAndItsColoursTopAndBottom) {
    MV2SpriteDraw q = {};
    q.x = 10, q.y = 20, q.sprite = 293, q.colour0 = 0xFF112233, q.colour1 = 0xFF445566;
    q.scaleX = 2.0f, q.scaleY = 1.0f;
    MV2Draw2DSprite(&q);
    ASSERT_EQ(recorded.size(), 1u);
    // Corners come in strip order: top left, bottom left, top right, bottom right. Hence 0 and 2
    // carry the top colour, and 3 is the far corner.
    const auto& v = recorded[0].vertices;
    MV2SpriteCell cell = MV2GetSpriteCell(293);
    float w = float(cell.right - cell.left), h = float(cell.bottom - cell.top);
    EXPECT_EQ(recorded[0].raster, intptr_t(&page));
    EXPECT_EQ(v[3].x, 10.0f + 2.0f * w);
    EXPECT_EQ(v[3].y, 20.0f + h);
    EXPECT_EQ(v[0].colour, 0xFF112233u);
    EXPECT_EQ(v[2].colour, 0xFF112233u);
    EXPECT_EQ(v[1].colour, 0xFF445566u);
    EXPECT_EQ(v[3].u, gMV2Sprite2D[293].uRight);
}

TEST_F(Draw2DTest, RingThickerThanItsHalfAxesIsAFilledEllipse) {
    // The half axes are 20 and 10, so a thickness of 30 would carry the inner edge past the
    // centre; it has to stop at (20, 10). The 72 quads take 5 degrees each.
    MV2Draw2DRing(0, 0, 40, 20, 30, 0);
    ASSERT_EQ(recorded.size(), 72u);
    // The first quad starts at the top and runs clockwise; inner corners sit on the centre.
    EXPECT_NEAR(recorded[0].vertices[0].x, 20.0f, 1e-4f);
    EXPECT_NEAR(recorded[0].vertices[0].y, 0.0f, 1e-4f);
    EXPECT_GT(recorded[0].vertices[2].x, 20.0f);
    for (const Sink2DCall& c : recorded) {
        EXPECT_EQ(c.vertices[1].x, 20.0f);
        EXPECT_EQ(c.vertices[1].y, 10.0f);
        EXPECT_EQ(c.vertices[3].x, 20.0f);
    }
}

TEST_F(Draw2DTest, SweepQuarterAndWhole) {
    MV2SpriteDraw q = {};
    // The scale fields stay zero, yet the cell is expected at its full W by H: a sweep does not
    // use them.
    q.x = 0, q.y = 0, q.sprite = 1, q.colour0 = 0xFFFFFFFF;
    MV2SpriteCell cell = MV2GetSpriteCell(1);
    const float W = float(cell.right - cell.left), H = float(cell.bottom - cell.top);
    q.sweep = 0.25f;
    MV2Draw2DSpriteSweep(&q);
    ASSERT_EQ(recorded.size(), 1u);
    // The lower quarter triangle; the side triangles of f = 0.25 have no area.
    const auto& t = recorded[0].vertices;
    ASSERT_EQ(t.size(), 9u);
    EXPECT_EQ(Area(t[3], t[4], t[5]) + Area(t[6], t[7], t[8]), 0.0f);
    EXPECT_EQ(t[0].x, W / 2);
    EXPECT_EQ(t[0].y, H / 2);
    EXPECT_NEAR(t[1].x, W, 1e-4f);
    EXPECT_EQ(t[1].y, H);
    EXPECT_NEAR(t[2].x, 0.0f, 1e-4f);
    EXPECT_EQ(t[2].y, H);
    EXPECT_NEAR(t[1].u, gMV2Sprite2D[1].uRight, 1e-6f);

    // The reference t points into the record and is dead after this clear, so the next sweep is
    // read through a new one.
    recorded.clear();
    q.sweep = 1.0f;
    MV2Draw2DSpriteSweep(&q);
    ASSERT_EQ(recorded.size(), 1u);
    const auto& all = recorded[0].vertices;
    ASSERT_EQ(all.size(), 15u);
    float area = 0.0f;
    // Five triangles make up the full sweep; their sum equals the cell only if they neither
    // overlap nor leave a gap.
    for (size_t i = 0; i < all.size(); i += 3) area += Area(all[i], all[i + 1], all[i + 2]);
    EXPECT_NEAR(area, W * H, 0.01f);

    recorded.clear();
    q.sweep = 0.0f;
    MV2Draw2DSpriteSweep(&q);
    EXPECT_TRUE(recorded.empty());
}

TEST_F(Draw2DTest, GradientColourCarriesIntoTheNextLine) {
    MV2Set2DColour(255, 0, 0, 255);
    MV2Set2DSecondColour(0, 0, 255, 255);
    MV2Draw2DRect(0, 0, 10, 10, 1);
    // No colour is set between the rectangle and the line, so the line's red start and blue end
    // come from the state the gradient left behind.
    MV2Move2DPen(10, 10);
    MV2Draw2DLineTo(50, 10);
    ASSERT_EQ(recorded.size(), 2u);
    const Sink2DCall& line = recorded[1];
    ASSERT_EQ(line.kind, Sink2DCall::kLine);
    EXPECT_EQ(line.vertices[0].x, 10.0f);
    EXPECT_EQ(line.vertices[0].colour, 0xFFFF0000u);
    EXPECT_EQ(line.vertices[1].colour, 0xFF0000FFu);
}

TEST_F(Draw2DTest, LinesAreClippedAndThePenTakesTheTarget) {
    MV2Set2DColour(255, 255, 255, 255);
    MV2Move2DPen(-10, 50);
    MV2Draw2DLineTo(200, 50);
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].vertices[0].x, 0.0f);
    EXPECT_EQ(recorded[0].vertices[1].x, 100.0f);
    recorded.clear();
    // The pen holds the unclipped target of the last call, (200, 50), not the point at x 100 where
    // that line was cut.
    MV2Draw2DLineTo(300, 60); // both ends right of the clip: nothing, but the pen moves
    EXPECT_TRUE(recorded.empty());
    MV2Draw2DLineTo(50, 60);
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].vertices[1].x, 100.0f);
    // The bottom edge itself counts as outside; the scaled form stops one pixel above it.
    recorded.clear();
    MV2Move2DPen(50, 0);
    MV2Draw2DLineToScaled(50, 200);
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].vertices[1].y, 99.0f);
}

TEST_F(Draw2DTest, BarModesPlaceTheSubRectangle) {
    MV2SpriteDraw q = {};
    q.x = 100, q.y = 50, q.sprite = 1, q.scaleX = q.scaleY = 1.0f;
    q.colour0 = 0xFF000001, q.colour1 = 0xFF000002;
    q.left = 0.0f, q.right = 0.5f, q.top = 0.0f, q.bottom = 1.0f;
    MV2SpriteCell cell = MV2GetSpriteCell(1);
    const float w = float(cell.right - cell.left) * 0.5f, h = float(cell.bottom - cell.top);
    // Mode 0 centres the bar on x, mode 1 ends it there and mode 2 starts it there; y is the
    // middle in all three. The width is half the cell, as the range runs from 0 to 0.5.
    const float starts[3] = {100.0f - w / 2, 100.0f - w, 100.0f};
    for (int32_t mode = 0; mode < 3; ++mode) {
        q.mode = mode;
        MV2Draw2DSpriteBar(&q);
        // Taken anew on each pass, because recording another call may move the vector's storage.
        const auto& v = recorded.back().vertices;
        EXPECT_EQ(v[0].x, starts[mode]) << mode;
        EXPECT_EQ(v[0].y, 50.0f - h / 2);
        EXPECT_EQ(v[1].colour, 0xFF000001u); // left corners first colour
        EXPECT_EQ(v[2].colour, 0xFF000002u);
    }
    // This must directly follow the loop: the corners kept are those of mode 2, which start at x
    // 100.
    q.mode = 7; // keeps the previous corners
    MV2Draw2DSpriteBar(&q);
    EXPECT_EQ(recorded.back().vertices[0].x, 100.0f);
    recorded.clear();
    q.right = 0.0f; // empty range
    MV2Draw2DSpriteBar(&q);
    MV2Draw2DSpritePart(&q);
    EXPECT_TRUE(recorded.empty());
}

TEST_F(Draw2DTest, PointsOutlineAndClipRectRoundTrip) {
    MV2Set2DScreenScale(1280, 960);
    MV2Rect2D clip = {10, 20, 300, 200}, back = {};
    MV2Set2DClipRect(&clip);
    MV2Get2DClipRect(&back);
    EXPECT_EQ(back.left, 10);
    EXPECT_EQ(back.bottom, 200);
    MV2Draw2DPoint(5, 100); // left of the clip
    EXPECT_TRUE(recorded.empty());
    MV2Draw2DPoint(20, 100);
    ASSERT_EQ(recorded.size(), 1u);
    // The point is a small quad around the scaled position: 20 becomes 40, less 1 is 39, and 100
    // becomes 200, plus 1 is 201.
    EXPECT_EQ(recorded[0].vertices[0].x, 39.0f);
    EXPECT_EQ(recorded[0].vertices[3].y, 201.0f);
    // The outline lies left of and above the clip rectangle but is still sent whole.
    MV2Draw2DRectOutline(1, 2, 3, 4);
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[1].type, kTvPrimitivePolyLine);
    // The corners are stored in strip order, so 0, 2, 3, 1 walks round the edge and the last 0
    // closes it.
    EXPECT_EQ(recorded[1].indices, (std::vector<uint16_t>{0, 2, 3, 1, 0}));
    EXPECT_EQ(recorded[1].vertices[3].x, 6.0f);
}

} // namespace

TEST_F(Draw2DTest, LineListClipsEachLineAsLineToAndSendsThemTogether) {
    // Four numbers a line, start then end: one inside, one cut at both sides, one wholly outside
    // and one drawn leftwards.
    const int32_t xy[] = {10, 10, 50, 20, -10, 50, 200, 50, 300, 60, 400, 70, 90, 90, 20, 95};
    const uint32_t colours[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0x80FFFFFFu};
    std::vector<Sink2DCall> single;
    for (int i = 0; i < 4; ++i) {
        MV2Set2DColourARGB(colours[i]);
        MV2Move2DPen(xy[4 * i], xy[4 * i + 1]);
        MV2Draw2DLineTo(xy[4 * i + 2], xy[4 * i + 3]);
    }
    // Keeps the single lines for comparison and leaves the record empty for the list call.
    single.swap(recorded);
    MV2Draw2DLineList(xy, colours, 4);
    ASSERT_EQ(single.size(), 3u) << "the line wholly outside draws nothing";
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].type, kTvPrimitiveLineList);
    ASSERT_EQ(recorded[0].vertices.size(), 6u);
    // The dropped third line leaves no hole in the list, so single[2], the fourth line given, is
    // matched with vertices 4 and 5.
    for (size_t i = 0; i < 3; ++i)
        for (size_t k = 0; k < 2; ++k) {
            const TvIm2DVertex& a = single[i].vertices[k];
            const TvIm2DVertex& b = recorded[0].vertices[2 * i + k];
            EXPECT_EQ(a.x, b.x);
            EXPECT_EQ(a.y, b.y);
            EXPECT_EQ(a.colour, b.colour);
        }
    recorded.clear();
    MV2Draw2DLineList(xy, colours, 0);
    EXPECT_TRUE(recorded.empty());
}

/*
 * Tests the mouse cursor without a window or a real mouse: button and movement calls go straight
 * to the cursor code, and the results are read from its functions and from the global
 * gMV2MouseCursor. The fixture resets that global and the 2D screen scale before each test, as
 * both carry over otherwise.
 */
#include "shell/cursor.h"

#include "game/frontend/draw2d.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

class CursorTest : public ::testing::Test {
protected:
    void SetUp() override {
        gMV2MouseCursor = {0, 0, 1, 320, 240, 0, 0, -1, 0, {}};
        MV2Set2DScreenScale(640, 480);
    }
};

TEST_F(CursorTest, ClicksNeedAStillMouse) {
    struct Case {
        int32_t dx, dy;
        bool click;
    } cases[] = {{0, 0, true}, {1, -1, true}, {2, 0, false}, {0, -2, false}};
    // A press and release make a click if the mouse moved at most one unit each way in between: 1,
    // -1 still counts, 2 does not.
    for (const Case& c : cases) {
        MV2MouseButton(0, 1);
        MV2MouseMoved(c.dx, c.dy);
        MV2MouseButton(0, 0);
        int32_t x = -1, y = -1;
        EXPECT_EQ(MV2GetMouseClick(0, &x, &y), c.click) << c.dx << "," << c.dy;
        if (c.click) {
            EXPECT_EQ(x, gMV2MouseCursor.x);
            EXPECT_FALSE(MV2GetMouseClick(0, &x, &y)); // taken once
        }
    }
    EXPECT_FALSE(MV2GetMouseClick(3, nullptr, nullptr));
    MV2MouseButton(-1, 1); // ignored
}

TEST_F(CursorTest, ShowCountModesAndTheEdgeClamp) {
    MV2ShowMouseCursor();
    MV2ShowMouseCursor();
    MV2HideMouseCursor();
    EXPECT_TRUE(MV2IsMouseCursorShown());
    MV2HideMouseCursor();
    EXPECT_FALSE(MV2IsMouseCursorShown());
    // One hide too many leaves the count at 0, so a later show takes effect at once.
    MV2HideMouseCursor();
    EXPECT_EQ(gMV2MouseCursor.showCount, 0);

    MV2MouseMoved(10000, 10000);
    EXPECT_EQ(gMV2MouseCursor.x, 607); // 639 - 32
    EXPECT_EQ(gMV2MouseCursor.y, 447);
    MV2Set2DScreenScale(1280, 960); // scale 2: 16 units from the edge
    MV2MouseMoved(10000, -100000);
    EXPECT_EQ(gMV2MouseCursor.x, 623);
    EXPECT_EQ(gMV2MouseCursor.y, 0);
    MV2Set2DScreenScale(0, 0); // no scale yet: taken as 1
    MV2MouseMoved(10000, 0);
    EXPECT_EQ(gMV2MouseCursor.x, 607);

    MV2SetMouseMode(2);
    EXPECT_EQ(gMV2MouseCursor.mode, 0);
    MV2MouseMoved(5, -3);
    MV2MouseMoved(1, 1);
    int32_t dx = 0, dy = 0;
    // Moves add up until taken, 5 + 1 = 6 and -3 + 1 = -2, and taking them starts again from 0.
    MV2TakeMouseDelta(&dx, &dy);
    EXPECT_EQ(dx, 6);
    EXPECT_EQ(dy, -2);
    MV2TakeMouseDelta(&dx, &dy);
    EXPECT_EQ(dx, 0);
    MV2SetMouseMode(2);
    EXPECT_EQ(gMV2MouseCursor.mode, 1);
    // Mode 2 switches between 0 and 1. It gives 1 again here, so 5 did not leave the mode at 1.
    MV2SetMouseMode(5);
    MV2SetMouseMode(2);
    EXPECT_EQ(gMV2MouseCursor.mode, 1);

    EXPECT_EQ(MV2SetMouseCursor(-1), -1);
    // A frame other than 0 is set so that the sprite change is seen to put it back.
    MV2SetMouseCursorFrame(4);
    EXPECT_EQ(MV2SetMouseCursor(10), kMV2DefaultCursorSprite);
    EXPECT_EQ(gMV2MouseCursor.frame, 0);
}

// A device may report any delta: the held button's movement sums, the cursor and the relative
// delta saturate instead of wrapping (a wrap reads as a still mouse, or as a jump to the far edge).
TEST_F(CursorTest, ExtremeMovesSaturate) {
    MV2MouseButton(0, 1);
    // The button sums sizes without sign, and INT32_MIN has no positive counterpart, so even the
    // first move must be held at INT32_MAX.
    for (int i = 0; i < 3; ++i)
        MV2MouseMoved(INT32_MIN, INT32_MAX);
    MV2MouseButton(0, 0);
    EXPECT_EQ(gMV2MouseCursor.buttons[0].movedX, INT32_MAX);
    EXPECT_EQ(gMV2MouseCursor.buttons[0].movedY, INT32_MAX);
    EXPECT_FALSE(MV2GetMouseClick(0, nullptr, nullptr));
    EXPECT_EQ(gMV2MouseCursor.x, 0);
    EXPECT_EQ(gMV2MouseCursor.y, 447);

    // The relative delta must start from 0 here: a leftover INT32_MIN would end at INT32_MAX - 1.
    MV2SetMouseMode(0);
    MV2MouseMoved(INT32_MAX, INT32_MIN);
    MV2MouseMoved(INT32_MAX, INT32_MIN);
    int32_t dx = 0, dy = 0;
    MV2TakeMouseDelta(&dx, &dy);
    EXPECT_EQ(dx, INT32_MAX);
    EXPECT_EQ(dy, INT32_MIN);
}

} // namespace

// World-library attach and registration: refused attaches, registrations refused once their
// module is open, and the default pipes the modules make at open.
#include <gtest/gtest.h>

#include "engine/core/error.h"
#include "engine/core/pipe.h"
#include "engine/world/clump.h"
#include "engine/world/geometry.h"
#include "engine/world/light.h"
#include "engine/world/world_plugin.h"
#include "tests/support/engine_checks.h"
#include "tools/writers/null_device.h"
#include "tools/writers/world_writer.h"

namespace {

// These three callbacks move no data and report a size of 0. They exist so that RegisterEarly can
// pass non-null stream pointers, all three together in one call and the reader alone in another.
TvStream* ReadNothing(TvStream* s, int32_t, void*, int32_t, int32_t) {
    return s;
}
TvStream* WriteNothing(TvStream* s, int32_t, const void*, int32_t, int32_t) {
    return s;
}
int32_t SizeNothing(const void*, int32_t, int32_t) {
    return 0;
}

// RegisterEarly can hand back only a bool, so it leaves its four results here for the test to
// check once the engine is up.
int32_t g_registerBeforeOpen[4];
bool RegisterEarly() {
    // The order counts: the geometry plug-in 0x7E10 must be registered by the second call before
    // the fourth attaches its stream callbacks, which then returns the same offset.
    g_registerBeforeOpen[0] = TpWorldRegisterPlugin(-1, 0x7E10, nullptr, nullptr, nullptr);
    g_registerBeforeOpen[1] = TpGeometryRegisterPlugin(8, 0x7E10, nullptr, nullptr, nullptr);
    g_registerBeforeOpen[2] = TpGeometryRegisterPluginStream(0x7E10, ReadNothing, nullptr, nullptr);
    g_registerBeforeOpen[3] =
        TpGeometryRegisterPluginStream(0x7E10, ReadNothing, WriteNothing, SizeNothing);
    return true;
}

TEST(WorldPluginTest, AttachAfterTheEngineOpenedFails) {
    NullEngine engine;
    ASSERT_TRUE(engine.ok());
    EXPECT_EQ(TpWorldPluginAttach(), 0);
    EXPECT_EQ(TpAtomicGetDefaultPipe(), nullptr); // nothing was registered, nothing opened
}

TEST(WorldPluginTest, RegistrationsBeforeAndAfterOpen) {
    WorldEngine engine(RegisterEarly);
    ASSERT_TRUE(engine.ok());
    EXPECT_EQ(g_registerBeforeOpen[0], -1); // negative size
    // The returned offset places the plug-in's bytes behind the geometry's own fields, and it is a
    // multiple of the strictest standard alignment.
    EXPECT_GE(g_registerBeforeOpen[1], int32_t(sizeof(TpGeometry)));
    EXPECT_EQ(g_registerBeforeOpen[1] % int32_t(alignof(std::max_align_t)), 0);
    EXPECT_EQ(g_registerBeforeOpen[2], -1); // null stream callbacks
    EXPECT_EQ(g_registerBeforeOpen[3], g_registerBeforeOpen[1]);
}

TEST(WorldPluginTest, WorldRegistrationRefusedWhileTheWorldModuleIsOpen) {
    WorldEngine engine;
    ASSERT_TRUE(engine.ok());
    // Size 4 is acceptable in itself, so the refusal comes from the open module, as the error code
    // confirms.
    EXPECT_EQ(TpWorldRegisterPlugin(4, 0x7E11, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(LastErrorCode(), E_TV_PLUGINENGINEOPEN);
}

TEST(WorldPluginTest, OpenMakesTheDefaultAtomicPipeAndStamps) {
    WorldEngine engine;
    ASSERT_TRUE(engine.ok());
    TvPipe* pipe = TpAtomicGetDefaultPipe();
    ASSERT_NE(pipe, nullptr);
    EXPECT_EQ(pipe->stage4, TpAtomicLightingStage);
    EXPECT_EQ(TpWorldGetRenderFrame(), 1);
    // Advancing returns the new stamp, so 1 becomes 2.
    EXPECT_EQ(TpWorldAdvanceRenderFrame(), 2);
}

} // namespace

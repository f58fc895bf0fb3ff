// Creates whose plug-in constructor fails: null, the earlier constructors undone, and the block
// back on its free list.
#include <gtest/gtest.h>

#include "engine/core/image.h"
#include "engine/core/plugin.h"
#include "engine/world/light.h"
#include "engine/world/material.h"
#include "engine/world/world_plugin.h"
#include "tools/writers/world_writer.h"

namespace {

// Calls of the counting constructor, compared with g_gone: equal counts mean that each
// construction was undone.
int g_creatorsMade = 0;
int g_gone = 0;
bool g_fail = false;

void* CreatorMade(void* o, int32_t, int32_t) {
    ++g_creatorsMade;
    return o;
}
void* Gone(void* o, int32_t, int32_t) {
    ++g_gone;
    return o;
}
// Returning null is how a constructor refuses; with g_fail clear it accepts the object unchanged.
void* CreatorRefuses(void* o, int32_t, int32_t) {
    return g_fail ? nullptr : o;
}
// The refusing plug-in's destructor leaves g_gone alone, so that the counter speaks for the
// counting plug-in by itself.
void* Nothing(void* o, int32_t, int32_t) {
    return o;
}

// Each registry gets a counting plug-in and, after it, one that can refuse.
bool AttachPlugins() {
    // The order matters: the counting constructor must have run before the refusal for its undoing
    // to be seen.
    return TvImageRegisterPlugin(4, 0x7E11, CreatorMade, Gone, nullptr) >= 0 &&
           TvImageRegisterPlugin(4, 0x7E12, CreatorRefuses, Nothing, nullptr) >= 0 &&
           TvPluginRegister(&TpMaterialRegistry, 4, 0x7E11, CreatorMade, Gone, nullptr) >= 0 &&
           TvPluginRegister(&TpMaterialRegistry, 4, 0x7E12, CreatorRefuses, Nothing, nullptr) >= 0 &&
           TpLightRegisterPlugin(4, 0x7E11, CreatorMade, Gone, nullptr) >= 0 &&
           TpLightRegisterPlugin(4, 0x7E12, CreatorRefuses, Nothing, nullptr) >= 0;
}

// Untyped create and destroy calls, so that one test body serves each type.
struct Kind {
    const char* name;
    void* (*create)();
    void (*destroy)(void*);
};
const Kind kKinds[] = {
    {"image", [] { return static_cast<void*>(TvImageCreate(4, 4, 32)); },
     [](void* o) { TvImageDestroy(static_cast<TvImage*>(o)); }},
    {"material", [] { return static_cast<void*>(TpMaterialCreate()); },
     [](void* o) { TpMaterialDestroy(static_cast<TpMaterial*>(o)); }},
    {"light", [] { return static_cast<void*>(TpLightCreate(1)); },
     [](void* o) { TpLightDestroy(static_cast<TpLight*>(o)); }},
};

TEST(CreateFailure, AFailingPluginConstructorUndoesTheCreate) {
    g_creatorsMade = g_gone = 0;
    WorldEngine engine(AttachPlugins);
    ASSERT_TRUE(engine.ok());
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        g_creatorsMade = g_gone = 0;
        g_fail = false;
        void* first = kind.create();
        ASSERT_NE(first, nullptr);
        kind.destroy(first); // its block is on top of the free list now
        g_fail = true;
        EXPECT_EQ(kind.create(), nullptr);
        // One construction from the first object and one from the refused create. The two
        // destructions are likewise the explicit destroy and the undoing.
        EXPECT_EQ(g_creatorsMade, 2);
        EXPECT_EQ(g_gone, 2) << "the counting constructor was not undone";
        g_fail = false;
        void* again = kind.create();
        // The free list gives out the block returned last, so getting the first address again
        // shows that the refused create put its block back.
        EXPECT_EQ(again, first) << "the failed create kept its block";
        kind.destroy(again);
        EXPECT_EQ(g_creatorsMade, g_gone);
    }
}

} // namespace

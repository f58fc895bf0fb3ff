// Sprites, the corona batch, light flares, blood clouds, the letterbox and the effect hooks.
#include <string>

#include "tests/game/effects/effects_fixture.h"

namespace {

// Intensity defaults to full strength, so a test can vary the flags alone. The tests below queue a
// light when 0x0004 and 0x1000 are both set, and 0x2000 is the fade flag.
MV2CoronaLight Light(uint32_t flags, float intensity = 1.0f) {
    return {1.0f, 0.5f, 0.25f, 0.5f, intensity, flags};
}

} // namespace

TEST_F(EffectsTest, ASpriteFacesTheCameraAndFadesWithDepth) {
    const TvV3d at = Rel(0, 0, 15);
    // The two sizes are half extents: 2 and 1 give a quad from at.x - 2 to at.x + 2 whose lower
    // edge is at at.y - 1.
    MV2DrawSprite(gMV2CoronaTexture, &at, 2.0f, 1.0f, 0.5f);
    ASSERT_EQ(recorder_.calls.size(), 1u);
    const Im3DCall& c = recorder_.calls[0];
    EXPECT_EQ(c.raster, intptr_t(TvTextureGetRaster(gMV2CoronaTexture)));
    // Two triangles share the edge between corners 2 and 0.
    EXPECT_EQ(c.indices, (std::vector<uint16_t>{2, 1, 0, 2, 0, 3}));
    ASSERT_EQ(c.vertices.size(), 4u);
    // Corner 0 = P - R - U with the camera's right axis (1, 0, 0).
    EXPECT_FLOAT_EQ(c.vertices[0].objVertex.x, at.x - 2.0f);
    EXPECT_FLOAT_EQ(c.vertices[0].objVertex.y, at.y - 1.0f);
    EXPECT_FLOAT_EQ(c.vertices[2].objVertex.x, at.x + 2.0f);
    EXPECT_FLOAT_EQ(c.vertices[1].u, 0.0f);
    EXPECT_FLOAT_EQ(c.vertices[1].v, 1.0f);
    // Half way to the far clip: 127.5 x brightness 0.5, truncated.
    EXPECT_EQ(c.vertices[0].red, 63);
    // Alpha stays full at the depth where red has dropped to 63, so the fade is carried by the
    // colour.
    EXPECT_EQ(c.vertices[3].alpha, 255);
    recorder_.refuse = true;
    MV2DrawSprite(gMV2CoronaTexture, &at, 2.0f, 1.0f, 0.5f);
    EXPECT_EQ(recorder_.calls.size(), 1u); // a failed transform draws nothing
}

TEST_F(EffectsTest, TheCoronaBatchHoldsAHundredAndTwentyAndAlwaysEmpties) {
    const TvV3d at = Rel(0, 0, 10);
    // One light more than the queue holds, so the last call meets a full queue.
    std::vector<MV2CoronaLight> lights(121, Light(0x1004));
    for (MV2CoronaLight& l : lights)
        MV2QueueCorona(&l, &at);
    EXPECT_EQ(MV2QueuedCoronas(), kMV2MaxCoronas);
    EXPECT_FLOAT_EQ(lights[120].intensity, 1.0f); // the 121st was not touched
    MV2FlushCoronas();
    ASSERT_EQ(recorder_.calls.size(), 1u);
    // 120 quads at 6 indices and 4 vertices each give 720 and 480, all sent in one call.
    EXPECT_EQ(recorder_.calls[0].indices.size(), 720u);
    EXPECT_EQ(recorder_.calls[0].vertices.size(), 480u);
    // Index 6 is the first of quad 1, whose base b is 4, hence b + 2 = 6. A wrong base would join
    // corners of different quads.
    EXPECT_EQ(recorder_.calls[0].indices[6], 6); // quad 1: b + 2, b + 1, b, b + 2, b, b + 3
    EXPECT_EQ(MV2QueuedCoronas(), 0);
    // A flush whose transform fails empties the queue all the same.
    MV2QueueCorona(&lights[0], &at);
    recorder_.refuse = true;
    MV2FlushCoronas();
    EXPECT_EQ(MV2QueuedCoronas(), 0);
    EXPECT_EQ(recorder_.calls.size(), 1u);
}

TEST_F(EffectsTest, CoronasNeedTheLightOnAndFadeOutWithTheFadeFlag) {
    const TvV3d at = Rel(0, 0, 10);
    // Each light has just one of the two bits that queueing needs, so both are turned away.
    MV2CoronaLight off = Light(0x1000), plain = Light(0x0004);
    MV2QueueCorona(&off, &at);
    MV2QueueCorona(&plain, &at);
    EXPECT_EQ(MV2QueuedCoronas(), 0);
    MV2CoronaLight fading = Light(0x3004);
    int32_t frames = 0;
    // The cap of 100 ends the loop if the intensity fails to reach 0.
    while (fading.intensity > 0.0f && frames < 100) {
        const float before = fading.intensity;
        MV2QueueCorona(&fading, &at);
        // The last step cuts the intensity to 0 instead of scaling it by 0.9, so it is left out of
        // this check.
        if (fading.intensity > 0.0f) {
            EXPECT_NEAR(fading.intensity, before * 0.9f, 1e-6f);
        }
        frames++;
        MV2FlushCoronas();
    }
    EXPECT_EQ(frames, 44); // 0.9^44 < 0.01 <= 0.9^43
    const size_t drawn = recorder_.calls.size();
    MV2QueueCorona(&fading, &at); // intensity 0 with the fade flag: nothing more
    MV2FlushCoronas();
    EXPECT_EQ(recorder_.calls.size(), drawn);
    // Without the flag it comes back by 0.1 a frame up to 1.
    fading.flags = 0x1004;
    // Queueing itself steps the intensity, so one call from 0 gives 0.1 before any flush.
    MV2QueueCorona(&fading, &at);
    EXPECT_FLOAT_EQ(fading.intensity, 0.1f);
}

TEST_F(EffectsTest, AFlareFadesWhenTheWorldHidesIt) {
    MV2CoronaLight light = Light(0x1004, 0.5f);
    // The camera is at height 15 and the floor at 10. The first point is at height 5, behind the
    // floor, and the second at 20, in plain view.
    const TvV3d below = Rel(0, -10, 10), free = Rel(0, 5, 10);
    MV2DrawLightFlare(&light, &below); // the floor lies between
    // A hidden light is scaled by 0.9, from 0.5 to 0.45, and is still drawn while some intensity
    // is left. A visible one gains 0.1, which gives the 0.55 below.
    EXPECT_FLOAT_EQ(light.intensity, 0.45f);
    EXPECT_EQ(recorder_.calls.size(), 1u);
    MV2DrawLightFlare(&light, &free);
    EXPECT_FLOAT_EQ(light.intensity, 0.55f);
    EXPECT_EQ(recorder_.State(kTvRenderStateZTestEnable), 1);
    // A null light is accepted and draws nothing: the count stays at the two flares above.
    MV2DrawLightFlare(nullptr, &free);
    EXPECT_EQ(recorder_.calls.size(), 2u);
}

TEST_F(EffectsTest, BloodCloudsTakeTheOldestSlotButNotOneBornThisFrame) {
    MV2ResetBloodClouds();
    const TvV3d centre = Rel(0, 0, 10);
    const float at[3] = {centre.x, centre.y, centre.z};
    // A new frame after each cloud gives every slot its own birth frame, which makes slot 0 the
    // oldest.
    for (int32_t i = 0; i < kMV2BloodClouds; i++) {
        MV2CreateBloodCloud(at, 1.0f);
        NextFrame();
    }
    const uint32_t oldest = gMV2BloodClouds[0].birthFrame;
    MV2CreateBloodCloud(at, 1.0f); // the sixth replaces the first
    EXPECT_EQ(gMV2BloodClouds[0].birthFrame, gMV2FrameTimer.updateCounter);
    EXPECT_NE(gMV2BloodClouds[0].birthFrame, oldest);
    for (const MV2BloodPuff& p : gMV2BloodClouds[0].puffs) {
        EXPECT_GE(p.position.x, centre.x - 1.0f);
        EXPECT_LE(p.position.x, centre.x);
        // The direction of a puff may vary but its speed is fixed, so the length of the velocity
        // is checked and not its parts.
        EXPECT_NEAR(MV2EffectLength(p.velocity), 0.005f, 1e-6f);
    }
    // All five born in one frame: a further cloud that frame is dropped.
    MV2ResetBloodClouds();
    // The <= makes one attempt more than there are slots.
    for (int32_t i = 0; i <= kMV2BloodClouds; i++)
        MV2CreateBloodCloud(at, 1.0f);
    int32_t live = 0;
    for (const MV2BloodCloud& c : gMV2BloodClouds)
        live += c.active ? 1 : 0;
    EXPECT_EQ(live, kMV2BloodClouds);
    // Drawing fades them by 0.9 a frame until they go.
    for (int32_t i = 0; i < 44; i++)
        MV2DrawBloodClouds();
    // After 44 draws at 0.9 each, under 0.01 of the starting strength is left, and the slot has
    // been released.
    for (const MV2BloodCloud& c : gMV2BloodClouds)
        EXPECT_EQ(c.active, 0u);
}

TEST_F(EffectsTest, TheLetterboxSlidesAndKeepsTheCockpitView) {
    MV2ClearLetterbox();
    MV2SetLetterbox(3);
    MV2UpdateLetterbox();
    EXPECT_FLOAT_EQ(gMV2Letterbox.amount, 2.0f);
    // The window widens with the bars: 0.25 x 2 x 0.02 adds 0.01, giving 0.56.
    EXPECT_FLOAT_EQ(camera_->viewWindow.x, 0.55f + 0.25f * 2.0f * 0.02f);
    MV2SetCameraMode(kMV2CameraCockpit);
    // Thirty more steps of 2 would reach 62, so this also shows the stop at 50. In cockpit mode
    // the window stays at 0.55 even with the bars fully in.
    for (int32_t i = 0; i < 30; i++)
        MV2UpdateLetterbox();
    EXPECT_FLOAT_EQ(gMV2Letterbox.amount, 50.0f);
    EXPECT_FLOAT_EQ(camera_->viewWindow.x, 0.55f);
    EXPECT_FLOAT_EQ(camera_->viewWindow.y, 0.55f);
    EXPECT_EQ(MV2IsLetterboxShown(), 1);
    MV2SetLetterbox(0); // without the slide bit the bars go at once
    MV2UpdateLetterbox();
    EXPECT_FLOAT_EQ(gMV2Letterbox.amount, 0.0f);
    EXPECT_EQ(MV2IsLetterboxShown(), 0);
}

namespace {
// Hooks are plain functions that receive only the camera, so they reach the running test's trace
// through this pointer. It must be set before any walk that calls them.
std::vector<std::string>* g_hookTrace = nullptr;
void HookA(TvCamera*) {
    g_hookTrace->push_back("A");
}
// The removal goes by name, so this function must be registered as "B" to remove itself.
void HookB(TvCamera*) {
    g_hookTrace->push_back("B");
    MV2RemoveEffectHook("B"); // removes itself while the walk runs
}
} // namespace

TEST_F(EffectsTest, HooksRefuseClashingAndLongNamesAndMayRemoveThemselves) {
    std::vector<std::string> trace;
    g_hookTrace = &trace;
    // A fills the update slot and one of the other two. The null slot is skipped, which is why the
    // three walks further down add only two entries.
    EXPECT_EQ(MV2AddEffectHook("A", HookA, nullptr, HookA), 1);
    EXPECT_EQ(MV2AddEffectHook("B", HookB, nullptr, nullptr), 1);
    // The name alone decides a clash; a different function under "A" is still refused.
    EXPECT_EQ(MV2AddEffectHook("A", HookB, nullptr, nullptr), 0);
    EXPECT_EQ(MV2AddEffectHook(std::string(32, 'x').c_str(), HookA, nullptr, nullptr), 0);
    // 31 characters is the longest name accepted. An entry without functions is valid and adds
    // nothing to the trace.
    EXPECT_EQ(MV2AddEffectHook(std::string(31, 'x').c_str(), nullptr, nullptr, nullptr), 1);
    MV2UpdateEffectHooks(camera_);
    EXPECT_EQ(trace, (std::vector<std::string>{"B", "A"})); // newest first
    trace.clear();
    MV2UpdateEffectHooks(camera_);
    MV2DrawEffectHooks(camera_);
    MV2RenderEffectHooks(camera_);
    EXPECT_EQ(trace, (std::vector<std::string>{"A", "A"}));
    MV2RemoveEffectHook("absent");
    MV2InitialiseEffectHooks(); // empties the list
    trace.clear();
    MV2UpdateEffectHooks(camera_);
    EXPECT_TRUE(trace.empty());
    // Clearing the list also frees the names, so "A" can be added again.
    EXPECT_EQ(MV2AddEffectHook("A", HookA, nullptr, nullptr), 1);
    g_hookTrace = nullptr;
}

namespace {
// Removes a different entry from the one running, which is the entry the walk would reach next.
void HookRemovingA(TvCamera*) {
    g_hookTrace->push_back("R");
    MV2RemoveEffectHook("A");
}
void HookClearingAll(TvCamera*) {
    g_hookTrace->push_back("C");
    MV2InitialiseEffectHooks();
}
} // namespace

TEST_F(EffectsTest, HookWalkNeverCallsAHookAnEarlierOneRemoved) {
    std::vector<std::string> trace;
    g_hookTrace = &trace;
    struct Case {
        const char* name;
        MV2EffectHookFn first; // added last, so called first
        std::vector<std::string> called;
        std::vector<std::string> next; // a second walk
    };
    // The walk order is first, A, B. In the first case R removes A and the walk goes on to B,
    // which removes itself, leaving R for the second walk. In the second case C clears the list,
    // itself included, so nothing follows.
    const Case cases[] = {
        {"the next hook removed", HookRemovingA, {"R", "B"}, {"R"}},
        {"every hook cleared", HookClearingAll, {"C"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case leaves its "first" entry registered, and adding that name again would be
        // refused without this reset.
        MV2InitialiseEffectHooks();
        ASSERT_EQ(MV2AddEffectHook("B", HookB, nullptr, nullptr), 1);
        ASSERT_EQ(MV2AddEffectHook("A", HookA, nullptr, nullptr), 1);
        ASSERT_EQ(MV2AddEffectHook("first", c.first, nullptr, nullptr), 1);
        trace.clear();
        MV2UpdateEffectHooks(camera_);
        EXPECT_EQ(trace, c.called);
        trace.clear();
        MV2UpdateEffectHooks(camera_);
        EXPECT_EQ(trace, c.next);
    }
    // No hook may stay registered once the trace pointer is null, because each of them writes
    // through it.
    MV2InitialiseEffectHooks();
    g_hookTrace = nullptr;
}

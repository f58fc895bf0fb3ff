/*
 * Exercises pipe creation and the pipe stack on a null device that logs driver requests and
 * refuses those it is told to. A pipe is a set of stage functions: execution takes the pipe on top
 * of the stack, hands the caller's data to its start stage and passes the resulting work record
 * through the later stages. The stages append to a shared trace string, and both stack hooks
 * answer with one shared result, so the fixture resets the two before each test.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/error.h"
#include "engine/core/pipe.h"
#include "tests/support/engine_checks.h"
#include "tools/writers/null_device.h"

namespace {

std::string g_trace;
int32_t g_hookResult = 1;

int32_t PushHook(TvPipe*) {
    return g_hookResult;
}
int32_t PopHook() {
    return g_hookResult;
}

class PipeTest : public ::testing::Test {
protected:
    NullEngine engine;
    void SetUp() override {
        ASSERT_TRUE(engine.ok());
        g_trace.clear();
        g_hookResult = 1;
        TvPipeStackSetHooks(PushHook, PopHook);
    }
};

TEST_F(PipeTest, CreateAsksTheDriverToFillThePipe) {
    TvPipe* pipe = TvPipeCreate();
    ASSERT_NE(pipe, nullptr);
    EXPECT_EQ(NullDeviceGet().requests.back(), TV_DEVICE_BUILD_IM3D_PIPE);
    int data = 0;
    // The built pipe already has a callable start stage, which gives no work record for this data.
    EXPECT_EQ(pipe->start(&data), nullptr);
    TvPipeDestroy(pipe);
    NullDeviceGet().refused = {TV_DEVICE_BUILD_IM3D_PIPE};
    EXPECT_EQ(TvPipeCreate(), nullptr);
}

TEST_F(PipeTest, ExecuteRunsTheTopPipesStagesInOrder) {
    TvPipe* below = TvPipeCreate();
    TvPipe* top = TvPipeCreate();
    // The start stage returns the work record for the later stages; a zero in the caller's int
    // makes it return null.
    top->start = [](void* data) -> void* {
        g_trace += "0";
        return *static_cast<int*>(data) ? data : nullptr;
    };
    top->stage1 = [](void* w) -> void* { return g_trace += "1", w; };
    top->stage2 = [](void* w) -> void* { return g_trace += "2", w; };
    top->param = 7;
    // Stage 4 alone also receives the pipe's param, so it traces "7", which lands between "2" and
    // "5".
    top->stage4 = [](void* w, intptr_t p) -> void* { return g_trace += std::to_string(p), w; };
    top->stage5 = [](void* w) -> void* { return g_trace += "5", w; };
    // The last stage returns null, yet execution is expected to return the caller's data pointer,
    // so a stage's result must not leak out.
    top->stage6 = [](void*) -> void* { return g_trace += "6", nullptr; };
    ASSERT_EQ(TvPipeStackPush(below), below);
    ASSERT_EQ(TvPipeStackPush(top), top);
    int work = 1;
    EXPECT_EQ(TvPipeStackExecute(&work), &work);
    EXPECT_EQ(g_trace, "012756");
    int none = 0;
    EXPECT_EQ(TvPipeStackExecute(&none), &none);
    EXPECT_EQ(g_trace, "0127560") << "no work record: no further stages";
    EXPECT_EQ(TvPipeStackExecute(nullptr), nullptr);
    EXPECT_EQ(LastErrorCode(), E_TV_NULLP);

    EXPECT_EQ(TvPipeStackPop(), top);
    EXPECT_EQ(TvPipeStackPop(), below);
    TvPipeDestroy(top);
    TvPipeDestroy(below);
}

TEST_F(PipeTest, StackHoldsTenAndHooksDecide) {
    TvPipe* pipe = TvPipeCreate();
    TvPipe* other = TvPipeCreate();
    EXPECT_EQ(TvPipeStackPop(), nullptr) << "nothing pushed";
    for (int i = 0; i < kTvPipeStackSize; ++i)
        ASSERT_EQ(TvPipeStackPush(pipe), pipe) << i;
    EXPECT_EQ(TvPipeStackPush(other), nullptr);
    EXPECT_EQ(TvPipeStackPop(), pipe) << "the refused push wrote nothing";

    // A refusing pop hook changes nothing; a refusing push hook leaves the pipe pushed.
    g_hookResult = 0;
    EXPECT_EQ(TvPipeStackPop(), nullptr);
    EXPECT_EQ(TvPipeStackPush(other), nullptr);
    g_hookResult = 1;
    EXPECT_EQ(TvPipeStackPop(), other);
    // Ten pipes were pushed and one was popped before the hook tests, so nine remain beneath the
    // other pipe.
    for (int i = 0; i < kTvPipeStackSize - 1; ++i)
        EXPECT_EQ(TvPipeStackPop(), pipe) << i;
    EXPECT_EQ(TvPipeStackPop(), nullptr);
    TvPipeDestroy(pipe);
    TvPipeDestroy(other);
}

} // namespace

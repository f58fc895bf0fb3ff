// Engine instance: bring-up order against the recording null device, wrapper defaults, failure
// paths of open, start, close and term, and what the static default instance carries.
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/error.h"
#include "engine/core/file_interface.h"
#include "tools/writers/null_device.h"

namespace {

using Requests = std::vector<int32_t>;

// Returns a copy of the current record. Reading doesn't clear it, so a test can call this once for
// the plug-in id and again for the code.
TvErrorRecord LastEngineError() {
    TvErrorRecord record;
    return *TvErrorGet(&record);
}

TEST(EngineInstance, RequestsComeInOrderOverARun) {
    NullDeviceInstall();
    NullDevice& device = NullDeviceGet();
    uintptr_t window = 0x1234;
    ASSERT_TRUE(TvEngineInit(nullptr));
    ASSERT_TRUE(TvEngineOpen(&window));
    // Opening sends exactly these three requests, in this order. A new request in the open path
    // has to be added here.
    EXPECT_EQ(device.requests, (Requests{4, 0, 11}));
    EXPECT_EQ(device.openParameter, &window);
    EXPECT_EQ(TvEngineGetOpenCount(), 1);
    EXPECT_NE(TvEngineInstancePtr->deviceRecord.deviceControl, nullptr);

    // Queries may come between open and start; a stop before the start has nothing to end.
    EXPECT_EQ(TvEngineGetNumVideoModes(), 3);
    // The mode count query above has reached the device too, so the log is emptied before the next
    // check.
    device.requests.clear();
    EXPECT_FALSE(TvEngineStop());
    EXPECT_TRUE(device.requests.empty());
    ASSERT_TRUE(TvEngineStart());
    // Request 9 builds the immediate 3-D module's pipe as that module opens.
    EXPECT_EQ(device.requests, (Requests{2, 9, 17}));
    device.requests.clear();
    ASSERT_TRUE(TvEngineStop());
    // Stopping sends 18 before 3, the reverse of starting, where 2 comes first and 17 last.
    EXPECT_EQ(device.requests, (Requests{18, 3}));
    device.requests.clear();
    ASSERT_TRUE(TvEngineClose());
    EXPECT_EQ(device.requests, (Requests{1}));
    EXPECT_EQ(TvEngineGetOpenCount(), 0);
    EXPECT_TRUE(TvEngineTerm());
    NullDeviceRemove();
}

// The null device offers no sub system requests of its own, so the answers come from the engine's
// wrapper: one sub system with index 0 and a fixed name.
TEST(EngineInstance, DriverWithoutSubSystemsGetsTheDefaults) {
    NullEngine engine;
    ASSERT_TRUE(engine.ok());
    EXPECT_EQ(TvEngineGetNumSubSystems(), 1);
    TvSubSystemInfo info{};
    ASSERT_EQ(TvEngineGetSubSystemInfo(&info, 0), &info);
    EXPECT_STREQ(info.name, "Only rendering sub system");
    // Starts at -1 so that the 0 found afterwards must have been written by the request.
    int32_t current = -1;
    EXPECT_EQ(TvEngineDeviceControl(&TvEngineInstancePtr->deviceRecord, 15, &current, nullptr, 0),
              1);
    EXPECT_EQ(current, 0);
    EXPECT_TRUE(TvEngineSetSubSystem(0));
    EXPECT_EQ(LastEngineError().errorCode, E_TV_NOERROR);

    // With one sub system, index 1 is the first one out of range. Asking for it gives null and
    // sets an error, unlike the calls before.
    EXPECT_EQ(TvEngineGetSubSystemInfo(&info, 1), nullptr);
    EXPECT_EQ(LastEngineError().pluginID, kTvPluginIdCore);
    EXPECT_EQ(LastEngineError().errorCode, E_TV_UNSUPPORTEDREQUEST);
    EXPECT_FALSE(TvEngineSetSubSystem(1));
}

TEST(EngineInstance, VideoModeQueriesReachTheDevice) {
    NullEngine engine(nullptr, false);
    ASSERT_TRUE(engine.ok());
    TvVideoMode mode{};
    // The device has three modes, so 2 is the last valid index and 3 is refused.
    ASSERT_EQ(TvEngineGetVideoModeInfo(&mode, 2), &mode);
    EXPECT_EQ(mode.width, 1024u);
    EXPECT_EQ(mode.height, 768u);
    EXPECT_EQ(TvEngineGetVideoModeInfo(&mode, 3), nullptr);
    EXPECT_TRUE(TvEngineSetVideoMode(1));
    EXPECT_EQ(NullDeviceGet().currentMode, 1);

    // Request 5 asks for the number of modes. A refusal is reported as -1, which can't be mistaken
    // for a count of zero.
    NullDeviceGet().refused = {5};
    EXPECT_EQ(TvEngineGetNumVideoModes(), -1);
}

TEST(EngineInstance, RefusedDeviceOpenLeavesTheEngineInitialised) {
    NullDeviceInstall();
    ASSERT_TRUE(TvEngineInit(nullptr));
    TvEngineInstance* before = TvEngineInstancePtr;
    // These are the first two requests of an open. Whichever is refused, the open count stays 0
    // and the instance pointer is the one from before.
    for (int32_t refused : {4, 0}) {
        NullDeviceGet().refused = {refused};
        EXPECT_FALSE(TvEngineOpen(nullptr)) << "request " << refused;
        EXPECT_EQ(TvEngineGetOpenCount(), 0);
        EXPECT_EQ(TvEngineInstancePtr, before);
    }
    // Opening again without a new TvEngineInit shows that the failed attempts left the engine
    // usable.
    NullDeviceGet().refused.clear();
    ASSERT_TRUE(TvEngineOpen(nullptr));
    EXPECT_TRUE(TvEngineClose());
    EXPECT_TRUE(TvEngineTerm());
    NullDeviceRemove();
}

TEST(EngineInstance, RefusedCloseKeepsTheInstance) {
    NullEngine engine(nullptr, false);
    ASSERT_TRUE(engine.ok());
    TvEngineInstance* instance = TvEngineInstancePtr;
    // Request 1 closes the device. If it is refused the engine stays open, with the same instance
    // and an open count of 1.
    NullDeviceGet().refused = {1};
    EXPECT_FALSE(TvEngineClose());
    EXPECT_EQ(TvEngineInstancePtr, instance);
    EXPECT_EQ(TvEngineGetOpenCount(), 1);
    // Lifted so that the teardown of NullEngine can close the device.
    NullDeviceGet().refused.clear();
}

TEST(EngineInstance, TermWhileOpenKeepsTheRegistries) {
    NullEngine engine(nullptr, false);
    ASSERT_TRUE(engine.ok());
    int32_t size = TvEngineRegistry.sizeOfStruct;
    // Modules registered during init have added their data to the instance size, so a registry
    // that was reset would show as a smaller number.
    EXPECT_GT(size, TvEngineRegistry.origSizeOfStruct);
    EXPECT_FALSE(TvEngineTerm());
    EXPECT_EQ(TvEngineRegistry.sizeOfStruct, size);
    ASSERT_TRUE(TvEngineClose());
    ASSERT_TRUE(TvEngineTerm());
    // Once the engine is closed, termination brings the size back to its starting value and
    // empties the entry list.
    EXPECT_EQ(TvEngineRegistry.sizeOfStruct, TvEngineRegistry.origSizeOfStruct);
    EXPECT_EQ(TvEngineRegistry.firstRegEntry, nullptr);
    // Let the fixture's teardown find nothing left to undo.
    ASSERT_TRUE(TvEngineInit(nullptr));
    ASSERT_TRUE(TvEngineOpen(nullptr));
}

TEST(EngineInstance, PluginRegistrationIsRefusedWhileOpenAndDuplicatesDoNotGrow) {
    NullDeviceInstall();
    ASSERT_TRUE(TvEngineInit(nullptr));
    int32_t size = TvEngineRegistry.sizeOfStruct;
    // This id is registered already, so the call returns the existing offset. The 64 bytes asked
    // for are not added.
    EXPECT_EQ(TvEngineRegisterPlugin(64, 0x40F, nullptr, nullptr),
              TvEngineRegistry.firstRegEntry->offset); // the error module's id
    EXPECT_EQ(TvEngineRegistry.sizeOfStruct, size);
    ASSERT_TRUE(TvEngineOpen(nullptr));
    // An unused id, so the refusal comes from the engine being open. The instance has its size by
    // then and can't grow.
    EXPECT_EQ(TvEngineRegisterPlugin(4, 0x7777, nullptr, nullptr), -1);
    EXPECT_EQ(LastEngineError().pluginID, 0u);
    EXPECT_EQ(LastEngineError().errorCode, E_TV_PLUGINENGINEOPEN);
    EXPECT_TRUE(TvEngineClose());
    EXPECT_TRUE(TvEngineTerm());
    NullDeviceRemove();
}

// One log shared by the module callbacks below. It outlives a test, so each test that uses it
// clears it first.
struct Counter {
    static inline std::vector<std::string> log;
};
// Handing the object back reports success; the log entry is made first through the comma operator.
void* OpenA(void* o, int32_t, int32_t) {
    return Counter::log.push_back("open A"), o;
}
void* CloseA(void* o, int32_t, int32_t) {
    return Counter::log.push_back("close A"), o;
}
// Null reports failure. The attempt is logged all the same, so the order of the calls can be
// checked.
void* OpenFails(void*, int32_t, int32_t) {
    return Counter::log.push_back("open B"), nullptr;
}

TEST(EngineInstance, ModuleFailingToOpenStopsTheDevice) {
    Counter::log.clear();
    NullDeviceInstall();
    ASSERT_TRUE(TvEngineInit(nullptr));
    ASSERT_GE(TvEngineRegisterPlugin(8, 0x7001, OpenA, CloseA), 0);
    ASSERT_GE(TvEngineRegisterPlugin(8, 0x7002, OpenFails, nullptr), 0);
    ASSERT_TRUE(TvEngineOpen(nullptr));
    NullDeviceGet().requests.clear();
    EXPECT_FALSE(TvEngineStart());
    // The device is started with 2 and the 3-D module sends 9 as it opens. Then module B fails and
    // 3 stops the device. Request 17 comes only after a full start, so it is missing here.
    EXPECT_EQ(NullDeviceGet().requests, (Requests{2, 9, 3}));
    // Module A was open when B failed and is closed again.
    EXPECT_EQ(Counter::log, (std::vector<std::string>{"open A", "open B", "close A"}));
    EXPECT_TRUE(TvEngineClose());
    EXPECT_TRUE(TvEngineTerm());
    NullDeviceRemove();
}

TEST(EngineInstance, ModuleDataIsAlignedAndOpensOnStart) {
    Counter::log.clear();
    NullDeviceInstall();
    ASSERT_TRUE(TvEngineInit(nullptr));
    // A size of 3 would upset the layout if offsets were not rounded up. The offset must also lie
    // behind the instance structure, because module data follows it in the same block.
    int32_t offset = TvEngineRegisterPlugin(3, 0x7003, OpenA, CloseA);
    ASSERT_GE(offset, int32_t(sizeof(TvEngineInstance)));
    EXPECT_EQ(offset % int32_t(alignof(std::max_align_t)), 0);
    ASSERT_TRUE(TvEngineOpen(nullptr));
    // Opening the engine doesn't open the modules; that waits for the start.
    EXPECT_TRUE(Counter::log.empty());
    ASSERT_TRUE(TvEngineStart());
    EXPECT_EQ(Counter::log, (std::vector<std::string>{"open A"}));
    ASSERT_TRUE(TvEngineStop());
    EXPECT_EQ(Counter::log, (std::vector<std::string>{"open A", "close A"}));
    EXPECT_TRUE(TvEngineClose());
    EXPECT_TRUE(TvEngineTerm());
    NullDeviceRemove();
}

bool AlwaysThere(const char*) {
    return true;
}

TEST(EngineInstance, ReplacedFileSlotsSurviveCloseAndReopen) {
    NullEngine engine(nullptr, false);
    ASSERT_TRUE(engine.ok());
    // The slot is changed on the open instance. It must still be there after the close, when the
    // default instance is current, and after a new open.
    TvEngineGetFileInterface()->exists = AlwaysThere;
    ASSERT_TRUE(TvEngineClose());
    EXPECT_EQ(TvEngineGetFileInterface()->exists, AlwaysThere);
    ASSERT_TRUE(TvEngineOpen(nullptr));
    EXPECT_EQ(TvEngineGetFileInterface()->exists, AlwaysThere);
}

TEST(EngineInstance, StandardFunctionsComeFromRequest11) {
    NullEngine engine;
    ASSERT_TRUE(engine.ok());
    // The table was filled by request 11 during the open. Slot 5 reaches the device as standard
    // call 5 and gives 1, while the refused 21 gives 0 but is logged as well.
    EXPECT_EQ(TvEngineInstancePtr->standardFunctions[5](nullptr, nullptr, 0), 1);
    NullDeviceGet().refusedStandard = {21};
    EXPECT_EQ(TvEngineInstancePtr->standardFunctions[21](nullptr, nullptr, 0), 0);
    EXPECT_EQ(NullDeviceGet().standardCalls, (Requests{5, 21}));
}

TEST(EngineInstance, StartStopAndCloseNeedAnOpenEngine) {
    NullDeviceInstall();
    ASSERT_TRUE(TvEngineInit(nullptr));
    EXPECT_FALSE(TvEngineStart());
    EXPECT_FALSE(TvEngineStop());
    EXPECT_FALSE(TvEngineClose());
    // All three calls are turned down by the engine itself, before anything reaches the device.
    EXPECT_TRUE(NullDeviceGet().requests.empty());
    EXPECT_TRUE(TvEngineTerm());
    NullDeviceRemove();
}

} // namespace

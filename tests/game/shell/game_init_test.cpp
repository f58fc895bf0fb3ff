// The game-system initialisation on the sample folder, each step that can end it made to fail
// in turn: the step's own box (or none), nothing after it run, and the game not initialised.
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "framework/core/framework.h"
#include "platform/win32/win32.h"
#include "platform/winmm/winmm.h"
#include "game/objects/objecttypes.h"
#include "shell/enginestart.h"
#include "shell/gameinit.h"
#include "shell/gamemain.h"
#include "shell/gamestate.h"
#include "shell/heapcount.h"
#include "shell/render.h"
#include "shell/window.h"
#include "tests/support/forkable_gl.h"
#include "tests/support/fresh_start.h"
#include "tools/sampledata/sampledata.h"
#include "tests/support/sample_folder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct StepCase {
    int32_t step;
    const char* box; // null: the step ends the start without a box
};

const StepCase kStoppingSteps[] = {
    {1, nullptr},
    {3, "Could not open missions functionality"},
    {4, "Could not initialise planktum"},
    {5, "Could not initialise stars"},
    {6, "Could not open menu resource files"},
    {7, "MV2CreateLanguage failed"},
    {8, "Cannot initialise bubbles"},
    {9, "Cannot initialise fire balls"},
    {10, "Cannot initialise smoke"},
    {11, "Cannot initialise tracers"},
    {12, "Cannot initialise ink"},
    {13, "Cannot initialise sonic distortions"},
    {14, "Cannot initialise SFX"},
    {15, "Cannot initialise explosions"},
    {16, "Cannot initialise sparks"},
    {17, "Cannot initialise sun & moon beams"},
    {18, "Cannot initialise sun rays"},
    {19, "Cannot initialise Blood"},
    {20, nullptr},
    {21, "Could not initialise network"},
    {23, "Cannot initialise scorches"},
    {24, "Cannot initialise gravel"},
    {25, "Could not create the HUD"},
    {26, nullptr},
    {27, nullptr},
    {29, nullptr},
    {31, "Cannot load samples"},
};
constexpr int32_t kSteps = 34;
constexpr int32_t kTypesStep = 26;
constexpr int32_t kTypeLoadingSteps = (kMV2ObjectTypes - 1) / 28;

// The sample folder, the window and the engine, once for the whole test.
class GameInitTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartAsANewProcess();
        NoShaderCacheThread();
        char tmpl[] = "/tmp/marovant-init-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        home_ = std::filesystem::current_path();
        setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
        ASSERT_TRUE(SampleDataCopy(dir_ + "/data"));
        ASSERT_EQ(chdir((dir_ + "/data").c_str()), 0);
        PlatformUseManualClock(true, 1000);
        gMV2Window.captureMode = 1;
        HWND window = MV2CreateMainWindow(nullptr, SW_SHOWNORMAL);
        ASSERT_NE(window, nullptr);
        auto* memory = const_cast<TvMemoryFunctions*>(MV2HeapLogMemoryFunctions());
        ASSERT_TRUE(MV2EngineStart(window, memory));
        engine_ = true;
        MV2ParseCommandLine("");
    }

    void TearDown() override {
        MV2FailInitialisationStepForTest(0);
        if (engine_) MV2EngineStop();
        PlatformUseManualClock(false);
        std::error_code ignored;
        std::filesystem::current_path(home_, ignored);
        std::filesystem::remove_all(dir_, ignored);
    }

    // One start of the display and of the game systems behind the loading picture, with the step
    // asked to fail, in a child process made from the state the engine start left (each start
    // begins from the same state, as the program's only one does); the result, the boxes of the
    // game's caption and the bar's progress.
    struct Run {
        int32_t result = -1;
        std::vector<std::string> boxes;
        float progress = 0.0f;
        int32_t initialised = -1;
    };
    Run Start(int32_t failing) {
        int fds[2];
        if (pipe(fds) != 0) {
            ADD_FAILURE() << "no pipe";
            return {};
        }
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            std::string out;
            if (MV2OpenDisplay()) {
                gMV2GameState.sequence = 5;
                gMV2Render.progress = 0.0f;
                PlatformClearMessageBoxes();
                MV2FailInitialisationStepForTest(failing);
                const int32_t result = MV2InitialiseGame();
                char line[64];
                std::snprintf(line, sizeof line, "%d %d %a\n", int(result), int(gMV2GameInitialised),
                              double(gMV2Render.progress));
                out = line;
                for (const PlatformMessageBoxRecord& box : PlatformMessageBoxes())
                    if (box.caption == "Marovant Error !") out += box.text + "\n";
            }
            if (write(fds[1], out.data(), out.size()) != ssize_t(out.size())) _exit(2);
            _exit(0);
        }
        close(fds[1]);
        std::string in;
        char buffer[512];
        for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
            in.append(buffer, size_t(n));
        close(fds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        Run run;
        std::istringstream lines(in);
        std::string first;
        if (!std::getline(lines, first)) {
            ADD_FAILURE() << "the start reported nothing (the display did not open?)";
            return run;
        }
        double progress = 0;
        std::sscanf(first.c_str(), "%d %d %la", &run.result, &run.initialised, &progress);
        run.progress = float(progress);
        for (std::string box; std::getline(lines, box);)
            run.boxes.push_back(box);
        return run;
    }

    std::string dir_;
    std::filesystem::path home_;
    bool engine_ = false;
};

TEST_F(GameInitTest, EachFailingStepShowsItsBoxAndEndsTheStartThere) {
    for (const StepCase& c : kStoppingSteps) {
        SCOPED_TRACE(c.step);
        const Run run = Start(c.step);
        EXPECT_EQ(run.result, 0);
        EXPECT_EQ(run.initialised, 0);
        // One loading step precedes each step, and the object types' step makes one of its own
        // for every 28 types: the bar stands at the failed step's.
        const int32_t steps = c.step + (c.step >= kTypesStep ? kTypeLoadingSteps : 0);
        EXPECT_FLOAT_EQ(run.progress, float(steps) / 64.0f);
        if (c.box) {
            ASSERT_EQ(run.boxes.size(), 1u);
            EXPECT_EQ(run.boxes[0], c.box);
        } else {
            EXPECT_TRUE(run.boxes.empty()) << run.boxes[0];
        }
    }
    // With no failure every step runs and the game is initialised. Saves the program left
    // between writing and putting in place (any letter case) are removed; saves are kept.
    const char* const unfinished[] = {"MAROVANT.002.tmp", "marovant.017.TMP"};
    const char* const kept[] = {"MAROVANT.002", "MAROVANT.tmp", "MAROVANT.02.tmp"};
    for (const char* name : unfinished)
        std::ofstream(name) << "a save cut off before its rename";
    for (const char* name : kept)
        std::ofstream(name) << "kept";
    const Run run = Start(0);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.initialised, 1);
    EXPECT_FLOAT_EQ(run.progress, float(kSteps + kTypeLoadingSteps) / 64.0f);
    EXPECT_TRUE(run.boxes.empty()) << run.boxes[0];
    for (const char* name : unfinished)
        EXPECT_FALSE(std::filesystem::exists(name)) << name;
    for (const char* name : kept)
        EXPECT_TRUE(std::filesystem::exists(name)) << name;
}

} // namespace

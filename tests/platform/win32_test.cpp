/*
 * Holds the Win32 layer to what a Windows program expects of it: named mutexes, message boxes, the
 * message queue, keys, drops, focus, mouse moves and a few system queries. The window tests share
 * a fixture that resets the layer and creates one popup, whose procedure records what is delivered
 * to it. Input goes in as SDL events or posted messages and comes out through PeekMessageA, so a
 * test pushes first and reads after. A message that is only taken from the queue is not recorded;
 * it has to be sent or dispatched to reach the procedure.
 */
#include "platform/win32/win32_sdl.h"

#include <gtest/gtest.h>

#include "platform/win32/registry.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {
// What the window procedure received, oldest first. It is shared by the whole process, so a test
// that counts entries relies on the clearing in SetUp.
std::vector<MSG> g_seen;

// Records first and then lets the default procedure answer, so results such as the 0 for WM_USER
// are the layer's own. Time and point are filled with zeros and tell nothing.
LRESULT Recorder(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    g_seen.push_back(MSG{hwnd, message, wParam, lParam, 0, {0, 0}});
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// One registered class and one top-level window per test, both made afresh and reset afterwards.
class Win32Test : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes before the registration because every test registers the same class name
        // and needs that to succeed.
        PlatformResetWindows();
        g_seen.clear();
        WNDCLASSA wc{};
        wc.lpfnWndProc = Recorder;
        wc.lpszClassName = "TestClass";
        ASSERT_NE(RegisterClassA(&wc), 0);
        hwnd = CreateWindowExA(0, "TestClass", "t", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                               nullptr, nullptr);
        ASSERT_NE(hwnd, nullptr);
        // Creating a window may itself send messages. They are dropped here, so that a test can
        // expect, say, exactly one entry after one dispatch.
        g_seen.clear();
    }
    void TearDown() override { PlatformResetWindows(); }

    // Pushes an SDL key event and returns the window messages it became.
    std::vector<MSG> KeyMessages(SDL_Scancode code, Uint16 mod, bool down, bool repeat = false) {
        // The event names the SDL window behind hwnd, which is how it finds its way to this
        // window's messages.
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = SDL_GetWindowID(Win32SdlWindow(hwnd));
        e.key.keysym.scancode = code;
        e.key.keysym.mod = mod;
        e.key.repeat = repeat;
        SDL_PushEvent(&e);
        std::vector<MSG> out;
        MSG m;
        // Empties the queue, so nothing is left over for the next key. Paint messages are taken
        // out too but not returned, which lets callers demand exactly one message per key.
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            if (m.message != WM_PAINT) out.push_back(m);
        return out;
    }

    HWND hwnd = nullptr;
};
} // namespace

// A second creation of a held name still returns a usable handle; only the last error tells the
// two apart. That is why each creation is followed by a look at GetLastError before any other
// call.
TEST(Win32Mutex, NamedMutexIsExclusiveUntilClosed) {
    char tmpl[] = "/tmp/marovant-mutex-XXXXXX";
    // A new runtime folder keeps the lock apart from those of other processes. mkdtemp writes the
    // name into its argument, so the template has to be a writable array.
    setenv("XDG_RUNTIME_DIR", mkdtemp(tmpl), 1);
    HANDLE first = CreateMutexA(nullptr, TRUE, "Test\\Mutex");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    HANDLE second = CreateMutexA(nullptr, TRUE, "Test\\Mutex");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(ReleaseMutex(second), FALSE); // never owned
    EXPECT_EQ(CloseHandle(second), TRUE);
    EXPECT_EQ(ReleaseMutex(first), TRUE);
    EXPECT_EQ(CloseHandle(first), TRUE);
    EXPECT_EQ(CloseHandle(first), FALSE); // a closed handle is not trusted again
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // With both handles closed the name is free, so this creation counts as a first one again.
    HANDLE again = CreateMutexA(nullptr, TRUE, "Test\\Mutex");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    CloseHandle(again);
}

// Walks down the places for the lock: the runtime folder is missing in every case, then the
// settings folder fails as well, then the name in /tmp. The backslash of the mutex name appears as
// an underscore in the file names.
TEST(Win32Mutex, UnusableFoldersFallBackToPerUserOnes) {
    char tmpl[] = "/tmp/marovant-mutex-XXXXXX";
    std::string root = mkdtemp(tmpl);
    std::string settings = root + "/config/marovant";
    std::string inTmp = "/tmp/marovant-" + std::to_string(geteuid()) + "-Fallback_Test.lock";
    // A lock file or folder left by an earlier run would change the outcome, so it goes first.
    std::filesystem::remove_all(inTmp);
    // A plain file stands where the later cases need a folder, so no settings folder can be made
    // beneath it.
    std::ofstream(root + "/plain") << "x";
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    std::string savedRuntime = runtime ? runtime : "";
    setenv("XDG_RUNTIME_DIR", (root + "/missing").c_str(), 1);
    struct Case {
        const char* what;
        std::string settingsFile;
        bool tmpUsable;
        std::string lockFile; // empty: no lock at all
    } cases[] = {
        {"settings folder", settings + "/settings.reg", true,
         settings + "/marovant-Fallback_Test.lock"},
        {"per-user name in /tmp", root + "/plain/settings.reg", true, inTmp},
        {"nowhere", root + "/plain/settings.reg", false, ""},
    };
    for (const Case& c : cases) {
        PlatformSetRegistryFile(c.settingsFile);
        if (!c.tmpUsable) std::filesystem::create_directory(inTmp); // a folder holds no lock
        testing::internal::CaptureStderr();
        HANDLE first = CreateMutexA(nullptr, TRUE, "Fallback\\Test");
        // Read at once and kept, since the second creation sets the error anew.
        DWORD firstError = GetLastError();
        HANDLE second = CreateMutexA(nullptr, TRUE, "Fallback\\Test");
        DWORD secondError = GetLastError();
        std::string warnings = testing::internal::GetCapturedStderr();
        EXPECT_NE(first, nullptr) << c.what;
        EXPECT_EQ(firstError, ERROR_SUCCESS) << c.what;
        if (c.lockFile.empty()) {
            // With no place for a lock the second creation cannot see the first: both report
            // success, and the warning is the only sign.
            EXPECT_EQ(secondError, ERROR_SUCCESS) << c.what; // both start, with a warning
            EXPECT_NE(warnings.find("Warning: no folder can hold the lock"), std::string::npos);
        } else {
            EXPECT_EQ(secondError, ERROR_ALREADY_EXISTS) << c.what;
            EXPECT_TRUE(std::filesystem::is_regular_file(c.lockFile)) << c.what;
            EXPECT_EQ(warnings, "") << c.what;
        }
        // Both handles are closed before the lock's path is removed, so the next case starts with
        // the name free and nothing in /tmp.
        CloseHandle(second);
        CloseHandle(first);
        std::filesystem::remove_all(inTmp);
    }
    PlatformSetRegistryFile("");
    // The pointer from getenv only tells whether the variable was set. Its text was copied
    // beforehand, because setenv may invalidate it.
    if (runtime)
        setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::remove_all(root);
}

TEST(Win32MessageBox, HeadlessBoxesReturnTheirDefaultButton) {
    // Boxes shown by earlier tests are forgotten, so that the record below holds one entry per
    // case.
    PlatformClearMessageBoxes();
    // The default is the button that MB_DEFBUTTON picks, counted from the first: the second of Yes
    // and No is No. A number beyond the buttons, as in the last case, falls back to the first.
    struct Case {
        UINT type;
        int result;
    } cases[] = {{MB_OK, IDOK},
                 {MB_OKCANCEL | MB_ICONEXCLAMATION, IDOK},
                 {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
                 {MB_YESNO, IDYES},
                 {MB_YESNO | MB_DEFBUTTON2, IDNO},
                 {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
                 {MB_RETRYCANCEL, IDRETRY},
                 {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
                 {MB_OK | MB_DEFBUTTON3, IDOK}};
    for (const Case& c : cases) EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", c.type), c.result);
    ASSERT_EQ(PlatformMessageBoxes().size(), std::size(cases));
    EXPECT_EQ(PlatformMessageBoxes()[0].text, "text");
    EXPECT_EQ(PlatformMessageBoxes()[0].caption, "caption");
    EXPECT_TRUE(PlatformIsHeadless());
}

TEST_F(Win32Test, QuitSignalEndsAnOpenBoxWithItsCancelAnswer) {
    // A box that stays up until released, or for ten seconds at most.
    struct Box {
        std::mutex lock;
        std::condition_variable released;
        bool free = false, shown = false;
    };
    // Owned jointly with the lambda: Win32RunBox returns while the box is still waiting, so the
    // box's state must not depend on this function's scope.
    auto box = std::make_shared<Box>();
    auto show = [box] {
        std::unique_lock<std::mutex> hold(box->lock);
        box->shown = true;
        // The wait gives up the lock, which lets the test take it below. The condition is checked
        // on each wake-up, so a spurious one does not end the box.
        box->released.wait_for(hold, std::chrono::seconds(10), [&] { return box->free; });
        return IDOK;
    };
    // The delay gives the box time to come up, so that the signal meets an open box and not one
    // yet to be shown.
    std::thread signaller([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        kill(getpid(), SIGTERM);
    });
    // The box is not released until later, and by itself it would answer IDOK. IDCANCEL therefore
    // shows that the signal ended the wait.
    int answer = Win32RunBox(show, IDCANCEL);
    signaller.join();
    EXPECT_EQ(answer, IDCANCEL);
    {
        std::lock_guard<std::mutex> hold(box->lock);
        EXPECT_TRUE(box->shown);
        box->free = true;
        box->released.notify_all();
    }
    // The request stays pending: a second box answers at once without showing, and the
    // pump then asks the top-level window to close.
    bool shownAgain = false;
    EXPECT_EQ(Win32RunBox([&] { return shownAgain = true, IDOK; }, IDNO), IDNO);
    EXPECT_FALSE(shownAgain);
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_CLOSE);
    EXPECT_EQ(m.hwnd, hwnd);
    // Turning the request into WM_CLOSE uses it up, so the next box is shown normally.
    EXPECT_FALSE(Win32QuitRequested());
    // Without a request the box's own answer comes back.
    EXPECT_EQ(Win32RunBox([] { return IDRETRY; }, IDCANCEL), IDRETRY);
}

// The quit is posted first on purpose: it must still wait until the posted messages are gone.
TEST_F(Win32Test, QueueKeepsOrderAndQuitComesLast) {
    PostQuitMessage(3);
    PostMessageA(hwnd, WM_USER, 1, 0);
    PostMessageA(nullptr, WM_USER + 1, 2, 0);
    MSG m;
    // The filter looks past the WM_USER ahead of it, and PM_NOREMOVE leaves the order as it was
    // for the reads that follow.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER + 1, WM_USER + 1, PM_NOREMOVE));
    EXPECT_EQ(m.wParam, 2u);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER);
    EXPECT_EQ(DispatchMessageA(&m), 0);
    ASSERT_EQ(g_seen.size(), 1u);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 1u);
    EXPECT_EQ(DispatchMessageA(&m), 0); // thread messages have no window
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_QUIT);
    // The exit code given to PostQuitMessage travels in wParam.
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PostMessageA(reinterpret_cast<HWND>(&m), WM_USER, 0, 0)); // not a window
}

// The message posted beforehand must vanish with its window, or the pump would later dispatch it
// to a dead handle.
TEST_F(Win32Test, DestroyRemovesTheWindowAndItsMessages) {
    PostMessageA(hwnd, WM_USER, 0, 0);
    EXPECT_TRUE(DestroyWindow(hwnd));
    // Only the last entry is checked, as other messages may precede WM_DESTROY.
    ASSERT_EQ(g_seen.back().message, WM_DESTROY);
    MSG m;
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(DestroyWindow(hwnd));
    EXPECT_EQ(SendMessageA(hwnd, WM_USER, 0, 0), 0);
}

TEST_F(Win32Test, KeysBecomeSetOneScanCodes) {
    ASSERT_TRUE(Win32EnsureVideo());
    // Some keys share a scan code and differ in the extended bit alone: Up and keypad 8 are both
    // 0x48, Num Lock and Pause both 0x45. Alt held, F10 and Alt itself give the system form of the
    // message.
    struct Case {
        SDL_Scancode code;
        Uint16 mod;
        UINT message;
        uint32_t scan;
        bool extended;
    } cases[] = {
        {SDL_SCANCODE_A, 0, WM_KEYDOWN, 0x1E, false},
        {SDL_SCANCODE_UP, 0, WM_KEYDOWN, 0x48, true},
        {SDL_SCANCODE_KP_8, 0, WM_KEYDOWN, 0x48, false},
        {SDL_SCANCODE_RCTRL, 0, WM_KEYDOWN, 0x1D, true},
        {SDL_SCANCODE_NONUSBACKSLASH, 0, WM_KEYDOWN, 0x56, false},
        {SDL_SCANCODE_NUMLOCKCLEAR, 0, WM_KEYDOWN, 0x45, true},
        {SDL_SCANCODE_PAUSE, 0, WM_KEYDOWN, 0x45, false},
        {SDL_SCANCODE_X, KMOD_LALT, WM_SYSKEYDOWN, 0x2D, false},
        {SDL_SCANCODE_F10, 0, WM_SYSKEYDOWN, 0x44, false},
        {SDL_SCANCODE_LALT, 0, WM_SYSKEYDOWN, 0x38, false},
    };
    for (const Case& c : cases) {
        std::vector<MSG> msgs = KeyMessages(c.code, c.mod, true);
        ASSERT_EQ(msgs.size(), 1u) << c.code;
        EXPECT_EQ(msgs[0].message, c.message) << c.code;
        // Bits 16 to 23 hold the scan code and bit 24 the extended mark: Up has 0x48 and 1, which
        // together make 0x01480000.
        uint32_t lp = static_cast<uint32_t>(msgs[0].lParam);
        EXPECT_EQ((lp >> 16) & 0xFF, c.scan) << c.code;
        EXPECT_EQ((lp >> 24) & 1, c.extended ? 1u : 0u) << c.code;
    }
    std::vector<MSG> up = KeyMessages(SDL_SCANCODE_A, 0, false);
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].message, WM_KEYUP);
    // Bit 30 says the key was down before and bit 31 that it is being released, so a key-up has
    // both and the shift leaves 3.
    EXPECT_EQ(static_cast<uint32_t>(up[0].lParam) >> 30, 3u);
    std::vector<MSG> repeat = KeyMessages(SDL_SCANCODE_A, 0, true, true);
    ASSERT_EQ(repeat.size(), 1u);
    // A held key's repeat is still a key-down, told from the first press by bit 30.
    EXPECT_EQ((static_cast<uint32_t>(repeat[0].lParam) >> 30) & 1, 1u);
}

TEST_F(Win32Test, DropQueriesRespectTheBuffer) {
    ASSERT_TRUE(Win32EnsureVideo());
    DragAcceptFiles(hwnd, TRUE);
    uint32_t id = SDL_GetWindowID(Win32SdlWindow(hwnd));
    SDL_Event e{};
    e.type = SDL_DROPFILE;
    e.drop.windowID = id;
    // SDL hands the file name over to whoever takes the event, to be freed with SDL_free, so it
    // must come from SDL's allocator and not be a literal.
    e.drop.file = SDL_strdup("/data/LONGNAME.SAV");
    SDL_PushEvent(&e);
    e = SDL_Event{};
    // The end of the drop is an event of its own; the message is read only after both are pushed.
    e.type = SDL_DROPCOMPLETE;
    e.drop.windowID = id;
    SDL_PushEvent(&e);
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_DROPFILES, WM_DROPFILES, PM_REMOVE));
    HDROP drop = reinterpret_cast<HDROP>(m.wParam);
    // The index 0xFFFFFFFF asks for the number of files. A null buffer with a real index asks for
    // the length without the terminator: 6 for "/data/", 8 and 4 make 18.
    EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0), 1u);
    EXPECT_EQ(DragQueryFileA(drop, 0, nullptr, 0), 18u);
    char small[8];
    // Filled with a letter, so that a missing terminator would show in the comparison. Eight bytes
    // hold seven characters and the zero.
    memset(small, 'x', sizeof(small));
    EXPECT_EQ(DragQueryFileA(drop, 0, small, sizeof(small)), 7u);
    EXPECT_STREQ(small, "/data/L");
    EXPECT_EQ(DragQueryFileA(drop, 1, small, sizeof(small)), 0u);
    DragFinish(drop);
    EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0), 0u); // finished drops are gone
}

TEST_F(Win32Test, FocusMessagesFollowSetFocus) {
    // SetFocus returns the window that had the focus before, here none.
    EXPECT_EQ(SetFocus(hwnd), nullptr);
    ASSERT_GE(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].message, WM_ACTIVATE);
    EXPECT_EQ(g_seen[1].message, WM_SETFOCUS);
    EXPECT_EQ(GetFocus(), hwnd);
    g_seen.clear();
    EXPECT_EQ(SetFocus(hwnd), hwnd); // no change, no messages
    EXPECT_TRUE(g_seen.empty());
    SetFocus(nullptr);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].message, WM_KILLFOCUS);
}

TEST(Win32System, KeyboardLayoutFollowsTheLocale) {
    const char* saved = getenv("LC_ALL");
    // Copied before the loop, since each setenv may invalidate what getenv returned.
    std::string keep = saved ? saved : "";
    struct Case {
        const char* locale;
        WORD lang;
    } cases[] = {{"de_DE.UTF-8", 1031}, {"en_US.UTF-8", 1033}, {"fr_FR", 1036},
                 {"it_IT", 1040},       {"en_GB.UTF-8", 2057}, {"C", 2057}};
    // The low word is the language identifier. A locale counts with or without its encoding
    // suffix, and "C", which names no language, gives the same 2057 as British English.
    for (const Case& c : cases) {
        setenv("LC_ALL", c.locale, 1);
        EXPECT_EQ(LOWORD(GetKeyboardLayout(0)), c.lang) << c.locale;
    }
    if (saved)
        setenv("LC_ALL", keep.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

TEST(Win32System, ModuleFileNameIsCutAndTerminated) {
    char full[512];
    DWORD n = GetModuleFileNameA(nullptr, full, sizeof(full));
    // The path must be longer than four characters, or the five-byte buffer below would cut
    // nothing.
    ASSERT_GT(n, 4u);
    EXPECT_EQ(strlen(full), n);
    char cut[5];
    // Five bytes take four characters and the terminator, and the count returned leaves the
    // terminator out.
    EXPECT_EQ(GetModuleFileNameA(nullptr, cut, sizeof(cut)), 4u);
    EXPECT_EQ(strncmp(cut, full, 4), 0);
    EXPECT_EQ(cut[4], '\0');
}

TEST_F(Win32Test, SystemControlsAreChildrenDestroyedWithTheirParent) {
    // The test registers neither control class; both come with the layer. One child is visible and
    // one is not, and both must go with the parent.
    HWND bar = CreateWindowExA(0, "msctls_progress32", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                               hwnd, nullptr, nullptr, nullptr);
    HWND text = CreateWindowExA(0, "static", "", WS_CHILD, 0, 0, 10, 10, hwnd, nullptr, nullptr,
                                nullptr);
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(Win32SdlWindow(bar), nullptr); // drawn inside the parent, no window of its own
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                              nullptr),
              nullptr);
    DestroyWindow(hwnd);
    EXPECT_FALSE(IsWindow(bar));
    EXPECT_FALSE(IsWindow(text));
}

// The pointer's reports become mouse-move messages only when it has moved: a report of the place
// it was last reported at (a pointer resting at the window's edge) sends nothing, whether or not
// the cursor is hidden and held; each real move is one message at its place.
TEST_F(Win32Test, APointerThatDoesNotMoveSendsNoMoves) {
    ASSERT_TRUE(Win32EnsureVideo());
    const uint32_t id = SDL_GetWindowID(Win32SdlWindow(hwnd));
    // Pushes one motion event and collects the moves it became. The filter leaves other messages
    // in the queue, so they do not disturb the counts.
    auto moves = [&](int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = id;
        e.motion.x = x, e.motion.y = y;
        SDL_PushEvent(&e);
        std::vector<MSG> out;
        MSG m;
        while (PeekMessageA(&m, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE)) out.push_back(m);
        return out;
    };
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held);
        if (held) {
            ShowCursor(FALSE);
            SetCapture(hwnd);
        }
        // Puts the pointer somewhere other than the resting place, and in the second round also
        // away from 7, where the first round left it.
        moves(held ? 30 : 40, 50);
        // The first report at 0 may be a real move from 40 or 30 and is allowed one message; the
        // two repeats are allowed none.
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(moves(0, 50).size() <= size_t(i == 0)) << "a resting pointer sends moves";
        const std::vector<MSG> moved = moves(7, 50);
        ASSERT_EQ(moved.size(), 1u);
        // Mouse coordinates are signed 16-bit halves of lParam, with x in the low one, hence the
        // cast before comparing.
        EXPECT_EQ(static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(moved[0].lParam))), 7);
    }
    // Capture and the hidden cursor would outlast the loop, so both are undone here.
    ReleaseCapture();
    ShowCursor(TRUE);
}

// A host whose session cannot open: the real program on a screen of its own with a person at it,
// its session port held by another socket. The person goes to the host form from the menus and
// presses Start; the note over the form reads that the game could not be hosted (tesseract) and
// the program's log names the port and the cause. Return dismisses the note and nothing else:
// the form stays with Start lit and takes the next key. With the port free, Start hosts and the
// program plays. Shots are kept under the test's working folder in realtime/.
#include <gtest/gtest.h>

#include "game/frontend/screens.h"
#include "platform/dplay/dplay.h"
#include "tests/game/multiplayer/realtime_machine.h"
#include "tests/game/ocr_words.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace realtime_host_test {

namespace {
using namespace realtime;

// The note's words: white over the dark box it draws across the menus, whose own words it dims.
bool NoteInk(const uint8_t* p) {
    return p[0] > 230 && p[1] > 230 && p[2] > 230;
}

// A socket holding a UDP port on the loopback address, as another program may.
struct HeldPort {
    // Kept from the programs the test starts (they would hold it too).
    explicit HeldPort(uint16_t port) : fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        held = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
    }
    ~HeldPort() { Free(); }
    void Free() {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    int fd;
    bool held = false;
};

TEST(RealTime, AHostWhosePortIsHeldIsToldSoAndHostsOnceItIsFree) {
    const uint16_t port = PlatformDplayFreePort();
    ASSERT_NE(port, 0);
    HeldPort other(port);
    ASSERT_TRUE(other.held) << "port " << port << " could not be held";
    Machine host;
    std::string why;
    if (!host.Start(port, &why)) FAIL() << why;
    Person& p = *host.run.person;
    ASSERT_TRUE(host.ToConnectionMenu(true)) << "no connection menu: " << ReadFile(host.run.err);
    p.Press("Return");
    ASSERT_TRUE(p.WaitFor([](const State& s) { return s.menu == 20; }, 20)) << "no host form";
    ASSERT_TRUE(host.Light(20, 7)) << "Start never lit";
    p.Press("Return", 0);

    // The person looks at the middle of the screen for the note, reading each look, for up to
    // 20 s of the program's clock.
    bool told = false;
    std::string read;
    for (Person::Since looking(p); !told && looking.Seconds() < 20.0 && p.Still() < Person::kStoppedS;) {
        host.run.Shoot("host-note");
        if (!host.run.shots.count("host-note")) continue;
        const Screenshot& shot = host.run.shots["host-note"];
        read = ocr::ReadPart(shot, shot.width / 6, shot.height * 5 / 16, shot.width * 5 / 6, shot.height * 11 / 16,
                             host.run.kept / "host-note-read.ppm", NoteInk);
        told = ocr::ReadsWhole(read, kMV2HostFailedText);
    }
    EXPECT_TRUE(told) << "\"" << kMV2HostFailedText << "\" not read over the host form; the last look read: " << read;
    const std::string said = ReadFile(host.run.err);
    EXPECT_NE(said.find("cannot host on UDP port " + std::to_string(port)), std::string::npos) << said;

    // Return takes the note away, and only the note: Start stays lit under it, not pressed.
    p.Press("Return", 0);
    p.Wait(2.0);
    host.run.Shoot("host-form-again");
    ASSERT_TRUE(host.run.shots.count("host-form-again"));
    const Screenshot& again = host.run.shots["host-form-again"];
    const std::string after = ocr::ReadPart(again, again.width / 6, again.height * 5 / 16, again.width * 5 / 6,
                                            again.height * 11 / 16, host.run.kept / "host-form-again-read.ppm",
                                            NoteInk);
    EXPECT_FALSE(ocr::ReadsWhole(after, kMV2HostFailedText)) << "the note stayed after Return: " << after;
    const State form = p.Look();
    EXPECT_TRUE(form.menu == 20 && form.item == 7) << "the host form left, menu " << form.menu << " item " << form.item;
    const std::string later = ReadFile(host.run.err);
    EXPECT_EQ(later.find("cannot host", later.find("cannot host") + 1), std::string::npos)
        << "Return on the note started the host again: " << later;
    // The form takes the next key.
    p.Press("Up", 0);
    EXPECT_TRUE(p.WaitFor([](const State& s) { return s.menu == 20 && s.item != 7; }, 10))
        << "Up after the note did not move the form's light";

    // The port free, Start hosts and the program plays.
    other.Free();
    ASSERT_TRUE(host.Light(20, 7)) << "Start never lit again";
    p.Press("Return", 0);
    EXPECT_TRUE(p.WaitFor(InPlay, 90)) << "the host never played once its port was free: " << ReadFile(host.run.err);
    EXPECT_EQ(host.End(), 0);
}

} // namespace

} // namespace realtime_host_test

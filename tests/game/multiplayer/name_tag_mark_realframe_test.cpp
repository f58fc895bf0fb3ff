// Another player's craft beyond the level's far clip, in the game's own frames: the sample's match
// level hosted from the menus; a second machine of the session (a Network component of this
// process, on its own thread) joins, answers the host's name request and sends its craft's state,
// 40 units out along the host's view and a little aside. The craft is not drawn there, only its
// name tag; the drawn frame shows the tag's bar and, under it, the cross at the craft's own point
// on the screen. The frame is kept as screenshots/name-tag-mark.ppm.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/frame.h"
#include "engine/world/world.h"
#include "game/frontend/radar.h"
#include "game/multiplayer/multiplayer.h"
#include "game/objects/camera.h"
#include "game/objects/objects.h"
#include "game/objects/utilities.h"
#include "platform/ddraw/ddraw_gl.h"
#include "platform/dplay/dplay.h"
#include "shell/gameinit.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tests/game/missions/frames/row_message_shot.h"
#include "tests/game/multiplayer/match_menus.h"
#include "tests/game/multiplayer/session_machine.h"
#include "tests/support/camera_shot.h"

namespace name_tag_mark_realframe_test {

namespace {

// The joining machine: its network, its player's machine id, and where its craft is (set once the
// host's view is known).
struct Joiner {
    static inline IVkNetwork* net = nullptr;
    static inline uint32_t local = 0;
    static inline std::atomic<bool> placed{false};
    static inline float at[3] = {0.0f, 0.0f, 0.0f};

    static std::vector<uint8_t> Word(uint8_t type) {
        std::vector<uint8_t> b(kMV2NetPayloadSize[type], 0);
        VkNetPutU32(&b[0], kMV2NetGameKind);
        b[4] = type;
        return b;
    }
    // The host asks the new player's name: the answer names it.
    static int32_t Hears(VkNetMessage* m) {
        if (m->length < 5 || VkNetGetU32(m->payload) != kMV2NetGameKind ||
            m->payload[4] != kMV2NetNameRequest)
            return 0;
        std::vector<uint8_t> name = Word(kMV2NetNameAnswer);
        const char kName[] = "FARAWAY";
        std::memcpy(&name[5], kName, sizeof kName);
        session_machine::Send(net, local, m->sender, name);
        return 0;
    }
    // Its craft's state to everyone: upright, facing +z, energy 200 of 255.
    static void SendState(uint8_t sequence) {
        std::vector<uint8_t> state = Word(kMV2NetPlayerState);
        std::memcpy(&state[8], at, sizeof at);
        state[20] = state[24] = state[28] = 127;
        state[31] = 200;
        state[32] = sequence;
        session_machine::Send(net, local, 0, state);
    }
};

// The record of the joiner's player once its craft is in the game and named.
MV2NetRemotePlayer* NamedRemote() {
    for (MV2NetRemotePlayer& r : gMV2NetPlayers)
        if (r.inUse && r.named && r.craft && MV2ObjectHandleAlive(r.handle) &&
            r.networkId != gMV2Net.localId)
            return &r;
    return nullptr;
}

// The mean red, green and blue of the picture's pixels that `in` takes, by their offset from
// (x, y).
template <typename In> std::array<double, 3> Mean(const Screenshot& shot, int x, int y, In in) {
    std::array<double, 3> sum{};
    int n = 0;
    for (int dy = -10; dy <= 10; ++dy)
        for (int dx = -10; dx <= 10; ++dx) {
            const int px = x + dx, py = y + dy;
            if (!in(dx, dy) || px < 0 || py < 0 || px >= shot.width || py >= shot.height) continue;
            const uint8_t* p = &shot.rgb[(size_t(py) * size_t(shot.width) + size_t(px)) * 3];
            for (int c = 0; c < 3; ++c)
                sum[c] += p[c];
            ++n;
        }
    for (double& c : sum)
        c = n ? c / n : 0.0;
    return sum;
}

// The game's frames until `done`, each taking no less than 10 ms of the real clock, so that the
// joiner's thread keeps up; false after 30 s.
template <typename Done> bool RunUntilReal(RealFrameGame& g, Done done) {
    const auto by = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > by) return false;
        g.Frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace

TEST(MatchNameTagRealFrames, ACraftBeyondTheFarClipIsMarkedUnderItsTag) {
    KeepDisplayChoice keep;
    PlatformDplaySetPort(PlatformDplayFreePort());
    RealFrameGame g;
    ASSERT_TRUE(RowStartAtMode(g, 640, 480));
    ASSERT_EQ(RowQuitToTheMenus(g), "") << "did not reach the main menu";
    ASSERT_EQ(HostFromTheMainMenu(g), "");
    g.Frames(30);

    std::atomic<bool> joined{false}, stop{false};
    std::thread joiner([&] {
        IVkNetwork* n = session_machine::Open(Joiner::Hears);
        Joiner::net = n;
        uint32_t count = 0, player = 0;
        void* entry = nullptr;
        for (int tries = 0; n && tries < 100 && !stop && count == 0; ++tries) {
            n->EnumSessions(&count);
            if (count == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        joined = count > 0 && n->GetSessionDesc(0, &entry) == VK_OK &&
                 n->JoinSession(static_cast<char*>(entry), &Joiner::local) == VK_OK &&
                 n->CreatePlayer(Joiner::local, &player, 0) == VK_OK;
        for (uint8_t sequence = 1; joined && !stop; ++sequence) {
            n->Poll();
            if (Joiner::placed) Joiner::SendState(sequence);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (n) n->Release();
        Joiner::net = nullptr;
    });
    struct Join {
        std::atomic<bool>& stop;
        std::thread& thread;
        ~Join() {
            stop = true;
            thread.join();
        }
    } join{stop, joiner};
    ASSERT_TRUE(RunUntilReal(g, [&] { return joined.load(); })) << "the joiner never joined";

    // The craft's place: 40 units out from the host's view, 8 degrees or more aside (the middle of
    // the view carries the aim), in the water, with nothing of the level between.
    const TvMatrix* view = TvFrameGetLTM(gMV2MainCamera->object.frame);
    const TvV3d eye = view->pos;
    ASSERT_GT(gMV2FarClip.distance, 0.0f);
    const float distance = gMV2FarClip.distance + 9.0f;
    bool clear = false;
    TvV3d place{};
    for (const float angle : {0.14f, -0.14f, 0.25f, -0.25f, 0.35f, -0.35f}) {
        const TvV3d way = TvV3dAdd(TvV3dScale(view->at, std::cos(angle)),
                                   TvV3dScale(view->right, std::sin(angle)));
        place = TvV3dAdd(eye, TvV3dScale(way, distance));
        clear = MV2NetInLevel(place) &&
                !MV2IntersectWorldLine(MV2World, &eye, &place, nullptr, nullptr);
        if (clear) break;
    }
    ASSERT_TRUE(clear) << "no clear water ahead of the host's view";
    std::memcpy(Joiner::at, &place.x, sizeof Joiner::at);
    Joiner::placed = true;
    MV2NetRemotePlayer* remote = nullptr;
    ASSERT_TRUE(RunUntilReal(g, [&] {
        remote = NamedRemote();
        return remote && TvV3dLength(&remote->craft->matrix->pos) > 0.0f && [&] {
            const TvV3d off = TvV3dSub(remote->craft->matrix->pos, place);
            return TvV3dLength(&off) < 0.5f;
        }();
    })) << "the joiner's craft never came to its place, named";

    DDrawGlSetDrawing(true);
    g.Frames(2);
    Screenshot shot;
    const bool drawn = CameraShot(&shot);
    DDrawGlSetDrawing(false);
    ASSERT_TRUE(drawn);
    WritePpm((RowShotFolder() / "name-tag-mark.ppm").string(), shot);
    // Out of sight: the craft wholly beyond the far clip.
    const TvV3d craftAt = remote->craft->matrix->pos;
    const TvV3d seen = TvV3dSub(craftAt, TvFrameGetLTM(gMV2MainCamera->object.frame)->pos);
    EXPECT_GT(TvV3dLength(&seen), gMV2FarClip.distance + remote->craft->radius);
    float sx = 0.0f, sy = 0.0f;
    ASSERT_TRUE(MV2HudProject(craftAt, &sx, &sy));
    const int x = int(sx), y = int(sy);
    ASSERT_TRUE(x > 10 && y > 30 && x < shot.width - 10 && y < shot.height - 10) << x << ", " << y;

    // The cross: its four arms (4 pixels out from a clear middle of 2) against the water around it
    // (6 to 10 pixels out, below the bar), in the bar's colour for energy 200, cyan, where the
    // water is blue; the bar itself 6 to 8 pixels above.
    const auto arms = [](int dx, int dy) {
        const bool across = dy >= -1 && dy <= 0 && ((dx >= -5 && dx <= -2) || (dx >= 1 && dx <= 4));
        const bool upright =
            dx >= -1 && dx <= 0 && ((dy >= -4 && dy <= -2) || (dy >= 1 && dy <= 4));
        return across || upright;
    };
    const auto around = [](int dx, int dy) {
        return std::max(std::abs(dx), std::abs(dy)) >= 6 && dy >= -2;
    };
    const auto bar = [](int dx, int dy) { return dy >= -8 && dy <= -6 && dx >= -3 && dx <= 2; };
    const std::array<double, 3> mark = Mean(shot, x, y, arms), water = Mean(shot, x, y, around),
                                tag = Mean(shot, x, y, bar);
    const auto rgb = [](const std::array<double, 3>& c) {
        return std::to_string(int(c[0])) + " " + std::to_string(int(c[1])) + " " +
               std::to_string(int(c[2]));
    };
    std::printf("the craft %.1f units off, the far clip %.1f; at its point (%d, %d) the mark %s, "
                "the bar %s, "
                "the water %s\n",
                TvV3dLength(&seen), gMV2FarClip.distance, x, y, rgb(mark).c_str(), rgb(tag).c_str(),
                rgb(water).c_str());
    EXPECT_GT(tag[1], water[1] + 80.0)
        << "no bar over the craft: " << rgb(tag) << " on " << rgb(water);
    EXPECT_GT(mark[1], water[1] + 60.0)
        << "no mark at the craft's point: " << rgb(mark) << " on " << rgb(water);
    EXPECT_LT(mark[0], mark[1] - 60.0) << "the mark is not the bar's colour: " << rgb(mark);
    MV2NetLeaveGame();
}

} // namespace name_tag_mark_realframe_test

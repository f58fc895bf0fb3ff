// What a match leaves lying goes: the wreckage of sunk craft and the pickups dropped for dying
// players leave after their time, never more than a fixed number lie at once, and a player comes
// back where no other craft is near.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "game/objects/objectupdate.h"
#include "game/player/boltgun.h"
#include "game/player/pickups.h"
#include "game/player/playercraft.h"
#include "platform/winmm/winmm.h"
#include "tests/game/multiplayer/net_fixture.h"
#include "tests/support/mesh_clump.h"

namespace {

constexpr int32_t kParts = 10; // the debris pieces a sunk craft of the test breaks into

int32_t ObjectsInWorld() {
    int32_t n = 0;
    MV2NetForEachWorldObject(
        [](MV2Object*, void* data) {
            ++*static_cast<int32_t*>(data);
            return true;
        },
        &n);
    return n;
}

class NetLeftovers : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        BodyType(3, 0, 0.2f);
        BodyType(447, sizeof(MV2PickupData), 0.3f);
        // This machine hosts the match.
        gMV2NetHost = 1;
        net_.hostId = kLocal;
        gMV2Net.running = 1;
    }
    // This machine's craft in play, and craft of type 0 made in parts from then on, every part
    // but the root a piece of its wreckage.
    MV2Object* SpawnAmongPartedCraft() {
        MV2Object* mine = SpawnPlayer();
        std::vector<MeshPart> parts;
        for (int32_t i = 0; i <= kParts; ++i) {
            MeshPart box = BoxMesh(0.2f);
            box.offset = {0.5f * float(i) - 2.5f, 0.0f, 0.0f};
            parts.push_back(box);
        }
        MV2GetObjectType(0)->model = MakeMeshClump(parts);
        return mine;
    }
    // One frame of the match: the objects, the network update, then the clocks move on.
    static void MatchFrame() {
        gMV2FrameTimer.ticks = 1.0f;
        ++gMV2FrameTimer.updateCounter;
        MV2UpdateActiveObjects();
        MV2NetUpdate();
        gMV2FrameTimer.frameClock += 33;
        PlatformAdvanceClock(33);
    }
    // A machine comes into the match with its craft at `at` and asks for `drops` pickups to be
    // dropped; the player's Network id.
    uint32_t Arrive(uint32_t machine, TvV3d at, int32_t drops) {
        const uint32_t player = net_.nextPlayer;
        net_.Seat(machine);
        FeedLayer({kVkNetPlayerRequest, 0}, machine);
        Feed(machine, StateMessage(at, 1));
        for (int32_t i = 0; i < drops; ++i) {
            std::vector<uint8_t> request = Game(kMV2NetCreateRequest, 20);
            request[6] = uint8_t(447 & 0xFF);
            request[7] = uint8_t(447 >> 8);
            PutV(request, 8, TvV3dAdd(at, {0.0f, 1.0f, float(i)}));
            Feed(machine, request);
        }
        return player;
    }
    // Its player is destroyed: the session's word, as when its machine drops it.
    void Go(uint32_t machine, uint32_t player) {
        FeedLayer({kVkNetPlayerRemoved, player});
        net_.Unseat(machine);
    }
};

} // namespace

// One connection destroys its player and is granted a new one, 500 times, a second apart (as the
// session paces it), each craft sinking and breaking up and each life asking for pickups to be
// dropped: the objects on the host stay bounded, the wreckage and the drops within their limits.
TEST_F(NetLeftovers, AConnectionThatComesAndGoesLeavesTheHostBoundedWreckage) {
    ASSERT_NE(SpawnAmongPartedCraft(), nullptr);
    const int32_t fresh = ObjectsInWorld();
    int32_t most = 0, mostWreckage = 0, mostDrops = 0;
    for (uint32_t cycle = 0; cycle < 500; ++cycle) {
        const uint32_t machine = 1000 + cycle;
        const uint32_t player = Arrive(machine, P(10.0f, 0.0f, float(cycle % 20)), 3);
        ASSERT_NE(Record(machine), nullptr) << cycle;
        for (int32_t frame = 0; frame < 15; ++frame)
            MatchFrame();
        Go(machine, player);
        for (int32_t frame = 0; frame < 15; ++frame)
            MatchFrame();
        most = std::max(most, ObjectsInWorld());
        mostWreckage = std::max(mostWreckage, ObjectsOfType(3));
        mostDrops = std::max(mostDrops, ObjectsOfType(447));
    }
    std::printf("objects on the host: %d fresh, at most %d over 500 comings and goings "
                "(wreckage %d, dropped pickups %d)\n",
                fresh, most, mostWreckage, mostDrops);
    EXPECT_GT(mostWreckage, kParts) << "the craft broke into no wreckage";
    EXPECT_LE(mostWreckage, int32_t(kMV2NetMostLeftovers[kMV2NetWreckage]));
    EXPECT_GT(mostDrops, 0) << "no pickup was dropped";
    EXPECT_LE(mostDrops, int32_t(kMV2NetMostLeftovers[kMV2NetDroppedPickup]));
    EXPECT_LE(most, fresh + int32_t(kMV2NetMostLeftovers[kMV2NetWreckage] +
                                    kMV2NetMostLeftovers[kMV2NetDroppedPickup]) + 4);
}

// A sunk craft's wreckage and the pickups dropped for its player lie 20 s of game time and then
// go, the pickups from every machine (the host's word that they went); outside a match wreckage
// stays.
TEST_F(NetLeftovers, WreckageAndDropsGoAfterTheirTime) {
    ASSERT_NE(SpawnAmongPartedCraft(), nullptr);
    const uint32_t player = Arrive(kPeer + 5, P(10.0f, 0.0f, 0.0f), 2);
    MatchFrame();
    Go(kPeer + 5, player);
    int32_t frames = 0;
    while (ObjectsOfType(3) == 0 && frames++ < 30 * 30)
        MatchFrame();
    ASSERT_GE(ObjectsOfType(3), kParts) << "the craft never broke up";
    ASSERT_EQ(ObjectsOfType(447), 2);
    net_.sent.clear();
    for (int32_t frame = 0; frame < int32_t(kMV2NetLeftoverLifeMs / 33) - 31; ++frame)
        MatchFrame();
    EXPECT_GE(ObjectsOfType(3), kParts) << "the wreckage went early";
    for (int32_t frame = 0; frame < 60; ++frame)
        MatchFrame();
    EXPECT_EQ(ObjectsOfType(3), 0);
    EXPECT_EQ(ObjectsOfType(447), 0);
    EXPECT_EQ(net_.OfType(kMV2NetObjectRemoved).size(), 2u);

    gMV2Net.running = 0;
    gMV2GameType = 0;
    MV2Object* craft = Make(0, P(0.0f, 0.0f, 5.0f));
    ASSERT_NE(craft, nullptr);
    MV2BreakIntoDebris(craft, 0);
    MV2ObjectSendMessage(craft, 4, 0, 0);
    for (int32_t frame = 0; frame < int32_t(2 * kMV2NetLeftoverLifeMs / 33); ++frame)
        MatchFrame();
    EXPECT_EQ(ObjectsOfType(3), kParts) << "wreckage outside a match went";
}

// The player comes back at the spawn point farthest from the other craft in play; with a craft on
// every spawn point, at the one whose craft lies farthest from it, clear of that craft and never
// below the spawn point.
TEST_F(NetLeftovers, ThePlayerComesBackFarthestFromTheOthers) {
    ModelType(450, 0.5f);
    const TvV3d spawns[3] = {P(-20.0f, 0.0f, 0.0f), P(20.0f, 0.0f, 0.0f), P(0.0f, 0.0f, 30.0f)};
    for (const TvV3d& at : spawns)
        ASSERT_NE(Make(450, at), nullptr);
    const struct {
        const char* what;
        std::vector<TvV3d> others;
        int32_t spawn;
    } cases[] = {
        {"one craft beside the second", {P(18.0f, 0.0f, 0.0f)}, 0},
        {"craft beside the first and the third", {P(-18.0f, 0.0f, 0.0f), P(0.0f, 0.0f, 28.0f)}, 1},
        {"a craft on each", {spawns[0], spawns[1], P(0.0f, 0.0f, 30.5f)}, 2},
        {"a craft on each, one above its spawn", {spawns[0], spawns[1], P(0.0f, 0.5f, 30.0f)}, 2},
    };
    const uint32_t machines[3] = {kPeer, kPeer + 1, kHost};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MV2NetClearRecords();
        for (size_t i = 0; i < c.others.size(); ++i)
            Feed(machines[i], StateMessage(c.others[i], 1));
        for (int32_t round = 0; round < 4; ++round) { // whatever the draws
            if (MV2Object* mine = MV2GetPlayerObject()) MV2ObjectSendMessage(mine, 4, 0, 0);
            MV2SetPlayerObject(nullptr);
            MV2NetUpdate();
            MV2Object* mine = MV2GetPlayerObject();
            ASSERT_NE(mine, nullptr);
            const TvV3d at = mine->matrix->pos;
            float nearestSpawn = 1e30f;
            int32_t spawn = -1;
            for (int32_t s = 0; s < 3; ++s) {
                const TvV3d d = TvV3dSub(at, spawns[s]);
                if (TvV3dDot(d, d) < nearestSpawn) nearestSpawn = TvV3dDot(d, d), spawn = s;
            }
            EXPECT_EQ(spawn, c.spawn);
            EXPECT_GE(at.y, spawns[c.spawn].y - 1e-3f) << "below the spawn point, into its floor";
            for (const MV2NetRemotePlayer& r : gMV2NetPlayers) {
                if (!r.inUse || !r.craft) continue;
                const TvV3d d = TvV3dSub(at, r.craft->matrix->pos);
                EXPECT_GE(std::sqrt(TvV3dDot(d, d)), kMV2NetRespawnClearance + r.craft->radius - 1e-3f)
                    << "inside another craft";
            }
        }
        for (MV2NetRemotePlayer& r : gMV2NetPlayers)
            if (r.inUse && r.craft && MV2ObjectHandleAlive(r.handle))
                MV2ObjectSendMessage(r.craft, 4, 0, 0);
    }
}

// A joining machine lets the pickups its host drops go itself, without a word, once they have lain
// their time since they came here, and holds no more than a host lets lie, whether or not the
// host's word that they went reaches it. When the host leaves and this machine takes the match
// over, each drop it holds goes from every machine once it has lain its time since it came here;
// the level's own pickups, whatever the host says of them, stay.
TEST_F(NetLeftovers, DropsOfAHostThatLeftGoOnceThisMachineTakesOver) {
    gMV2NetHost = 0;
    net_.hostId = kHost;
    ASSERT_NE(SpawnPlayer(), nullptr);
    // The level's pickups, numbered from 1 at the level's start as on every machine.
    const uint32_t levelIds[2] = {1, 2};
    for (uint32_t id : levelIds) {
        MV2Object* pickup = Make(447, P(-5.0f, 0.0f, float(id)));
        ASSERT_NE(pickup, nullptr);
        MV2ObjectSendMessage(pickup, 100, intptr_t(id), 0);
    }
    std::vector<uint32_t> dropIds;
    auto drop = [&](uint32_t id) {
        std::vector<uint8_t> spawned = SpawnedMessage(447);
        Put32(spawned, 8, id);
        PutV(spawned, 16, P(10.0f, 0.0f, float(dropIds.size())));
        Feed(kHost, spawned);
        dropIds.push_back(id);
    };
    auto removedIds = [&] {
        std::vector<uint32_t> ids;
        for (const NetSent& s : net_.OfType(kMV2NetObjectRemoved)) {
            EXPECT_EQ(s.to, 0u) << "a removal told to one machine only";
            ids.push_back(Get32(s.payload, 8));
        }
        return ids;
    };
    const auto dropsLying = [&] { return ObjectsOfType(447) - 2; };
    auto runUntil = [&](uint32_t clock) {
        while (int32_t(gMV2FrameTimer.frameClock - clock) < 0)
            MatchFrame();
    };

    // Two drops and the host's word of the level's pickups (as a newcomer hears it), then past the
    // drops' time as a joiner whose host's words that they went were lost.
    const uint32_t cap = kMV2NetMostLeftovers[kMV2NetDroppedPickup];
    drop(20);
    drop(21);
    for (uint32_t id : levelIds) {
        std::vector<uint8_t> spawned = SpawnedMessage(447);
        Put32(spawned, 8, id);
        Feed(kHost, spawned);
    }
    ASSERT_EQ(dropsLying(), 2);
    const uint32_t first = gMV2FrameTimer.frameClock;
    runUntil(first + kMV2NetLeftoverLifeMs - 500);
    EXPECT_EQ(dropsLying(), 2) << "went early";
    runUntil(first + kMV2NetLeftoverLifeMs + 500);
    EXPECT_EQ(dropsLying(), 0) << "a joiner kept drops past their time";
    // Then one more than a host lets lie, all fresh: the oldest goes here too.
    const uint32_t later = gMV2FrameTimer.frameClock;
    for (uint32_t i = 0; i <= cap; ++i)
        drop(30 + i);
    EXPECT_EQ(dropsLying(), int32_t(cap));
    EXPECT_TRUE(removedIds().empty()) << "a joiner told of a drop it let go";

    // The host's machine goes; the session makes this one its host.
    uint32_t hostPlayer = 0;
    for (const auto& [player, owner] : net_.owners)
        if (owner == kHost) hostPlayer = player;
    ASSERT_NE(hostPlayer, 0u);
    FeedLayer({kVkNetPlayerRemoved, hostPlayer});
    net_.Unseat(kHost);
    net_.hostId = kLocal;
    MatchFrame();
    ASSERT_EQ(gMV2NetHost, 1) << "this machine did not take over";
    MatchFrame();
    EXPECT_TRUE(removedIds().empty());
    EXPECT_EQ(dropsLying(), int32_t(cap));

    runUntil(later + kMV2NetLeftoverLifeMs - 500);
    EXPECT_EQ(dropsLying(), int32_t(cap)) << "went early";
    runUntil(later + kMV2NetLeftoverLifeMs + 500);
    EXPECT_EQ(dropsLying(), 0);
    std::vector<uint32_t> removed = removedIds(), held(dropIds.end() - cap, dropIds.end());
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, held) << "each drop held removed from every machine once, no level pickup";
    for (uint32_t id : levelIds) {
        struct Look {
            uint32_t id;
            bool found;
        } look{id, false};
        MV2NetForEachWorldObject(
            [](MV2Object* o, void* data) {
                auto& l = *static_cast<Look*>(data);
                l.found = l.found || uint32_t(MV2ObjectSendMessage(o, 99, 0, 0)) == l.id;
                return true;
            },
            &look);
        EXPECT_TRUE(look.found) << "the level's pickup " << id << " went";
    }
}

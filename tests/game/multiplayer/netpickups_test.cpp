// The pickups of a match: only the host takes one off every machine, judging a joining machine's
// word that its player took one; a newcomer holds only what the host holds; a machine that takes
// a match over says so and numbers its drops apart from every id another host gave.
#include <set>
#include <vector>

#include "game/player/pickups.h"
#include "game/player/tools.h"
#include "platform/winmm/winmm.h"
#include "tests/game/multiplayer/net_fixture.h"

namespace net_pickups_test {
namespace {

constexpr int32_t kFlares = 449; // a pickup any craft takes

// The network ids of the objects that lie in the world.
std::set<uint32_t> IdsHeld() {
    std::set<uint32_t> ids;
    MV2NetForEachWorldObject(
        [](MV2Object* o, void* data) {
            if (const auto id = uint32_t(MV2ObjectSendMessage(o, 99, 0, 0)))
                static_cast<std::set<uint32_t>*>(data)->insert(id);
            return true;
        },
        &ids);
    return ids;
}

MV2Object* WithId(uint32_t id) {
    struct Look {
        uint32_t id;
        MV2Object* found;
    } look{id, nullptr};
    MV2NetForEachWorldObject(
        [](MV2Object* o, void* data) {
            auto* l = static_cast<Look*>(data);
            if (uint32_t(MV2ObjectSendMessage(o, 99, 0, 0)) == l->id) l->found = o;
            return !l->found;
        },
        &look);
    return look.found;
}

// The network id of the pickup at `at` (the level start numbers them in world order).
uint32_t IdAt(const TvV3d& at) {
    struct Look {
        TvV3d at;
        uint32_t id;
    } look{at, 0};
    MV2NetForEachWorldObject(
        [](MV2Object* o, void* data) {
            auto* l = static_cast<Look*>(data);
            const TvV3d d = TvV3dSub(o->matrix ? o->matrix->pos : TvV3d{1e9f, 0, 0}, l->at);
            if (TvV3dDot(d, d) < 1e-6f) l->id = uint32_t(MV2ObjectSendMessage(o, 99, 0, 0));
            return !l->id;
        },
        &look);
    return look.id;
}

std::vector<uint8_t> Removed(uint32_t id) {
    std::vector<uint8_t> b = Game(kMV2NetObjectRemoved, 12);
    Put32(b, 8, id);
    return b;
}

// The network id a "removed" or "spawned" word names.
uint32_t IdOf(const NetSent& s) {
    return Get32(s.payload, 8);
}

class NetPickups : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        BodyType(kFlares, sizeof(MV2PickupData), 0.3f);
    }

    // One machine of the match, this one hosting or not, with the level's pickups laid as the
    // level start lays them on every machine: made, counted, numbered 1.. in world order. Nothing
    // sent yet.
    void Machine(bool hosts, std::initializer_list<TvV3d> level) {
        std::vector<MV2Object*> pickups;
        MV2NetForEachWorldObject(
            [](MV2Object* o, void* data) {
                if (o->typeHandler == MV2PickupHandler) static_cast<std::vector<MV2Object*>*>(data)->push_back(o);
                return true;
            },
            &pickups);
        for (MV2Object* o : pickups)
            MV2ObjectSendMessage(o, 4, 0, 0);
        HostAfresh(3);
        gMV2NetHost = hosts ? 1 : 0;
        net_.hostId = hosts ? gMV2Net.localId : kHost;
        gMV2GameType = hosts ? 3 : 4;
        gMV2Net.running = 1;
        for (const TvV3d& at : level)
            Make(kFlares, at);
        MV2NetNumberSpawnPoints();
        uint32_t counter = 1;
        MV2NetForEachWorldObject(
            [](MV2Object* o, void* data) {
                auto& n = *static_cast<uint32_t*>(data);
                if (MV2ObjectSendMessage(o, 100, intptr_t(n), 0)) ++n;
                return true;
            },
            &counter);
        gMV2Net.nextObjectId = counter;
        net_.sent.clear();
    }

    // What this machine sent of a type, to one machine (0: to all).
    std::vector<NetSent> SentTo(uint8_t type, uint32_t to) const {
        std::vector<NetSent> out;
        for (const NetSent& s : net_.OfType(type))
            if (s.to == to) out.push_back(s);
        return out;
    }
};

} // namespace

// The host judges each joining machine's word that its player took a pickup: a word for a pickup
// its craft is not near, for ids guessed, or from a machine without a player takes nothing off any
// machine (a pickup that still lies goes back to the one machine that let its copy go); the word
// of a craft beside it, or whose copy lags a few units behind, takes it off every machine.
TEST_F(NetPickups, OnlyTheHostTakesAPickupOffEveryMachineForACraftNearIt) {
    Machine(true, {P(0, 0, 0), P(20, 0, 0)});
    const uint32_t a = IdAt(P(0, 0, 0)), b = IdAt(P(20, 0, 0));
    ASSERT_EQ(IdsHeld(), (std::set<uint32_t>{a, b}));
    Feed(kPeer, StateMessage(P(20.5f, 0, 0), 1));   // beside b
    Feed(kPeer + 1, StateMessage(P(-40, 0, 0), 1)); // far from both
    Feed(kHost, StateMessage(P(6, 0, 0), 1));       // a lagging copy, 6 units off a
    struct Claim {
        const char* what;
        uint32_t from;
        std::vector<uint32_t> ids;
        std::set<uint32_t> left; // what lies here after it
        std::set<uint32_t> sentBack;
    };
    const Claim claims[] = {
        {"a pickup far from the claimant's craft", kPeer + 1, {a}, {a, b}, {a}},
        {"guessed ids", kPeer + 1, {3, 4, 5, 6, 7, 8, 9, 10, 0, 0xFFFFFFFFu}, {a, b}, {}},
        {"the pickup beside another player's craft", kPeer + 1, {b}, {a, b}, {b}},
        {"a machine with no player", 900, {a, b}, {a, b}, {}},
        {"the claimant's own, beside its craft", kPeer, {b}, {a}, {}},
        {"one taken already", kPeer + 1, {b}, {a}, {}},
        {"a lagging copy's", kHost, {a}, {}, {}},
    };
    std::set<uint32_t> removed;
    for (const Claim& c : claims) {
        SCOPED_TRACE(c.what);
        net_.sent.clear();
        for (uint32_t id : c.ids)
            Feed(c.from, Removed(id));
        EXPECT_EQ(IdsHeld(), c.left);
        std::set<uint32_t> sentBack;
        for (const NetSent& s : net_.OfType(kMV2NetObjectSpawned)) {
            EXPECT_EQ(s.to, c.from) << "a pickup sent to a machine that did not take it";
            sentBack.insert(IdOf(s));
        }
        EXPECT_EQ(sentBack, c.sentBack);
        for (const NetSent& s : net_.OfType(kMV2NetObjectRemoved)) {
            EXPECT_EQ(s.to, 0u) << "a removal goes to every machine";
            EXPECT_EQ(s.flags, 1u);
            removed.insert(IdOf(s));
        }
    }
    EXPECT_EQ(removed, (std::set<uint32_t>{a, b}));
}

// A joining machine: a peer's word that a pickup went changes nothing, the host's takes it. Its
// own player takes a pickup: the goods at once, its copy gone, and the word only to the host; a
// pickup the host sends back lies here again as one of the level's, for good.
TEST_F(NetPickups, AJoinerTakesAPickupOffOnlyByTheHostsWordAndAsksForItsOwn) {
    Machine(false, {P(0, 0, 0), P(20, 0, 0)});
    const uint32_t a = IdAt(P(0, 0, 0)), b = IdAt(P(20, 0, 0));
    Feed(kHost, StateMessage(P(-40, 0, 0), 1));
    for (uint32_t id : {a, b})
        Feed(kPeer, Removed(id));
    EXPECT_EQ(IdsHeld(), (std::set<uint32_t>{a, b})) << "a peer's word took a pickup";
    Feed(kHost, Removed(a));
    EXPECT_EQ(IdsHeld(), (std::set<uint32_t>{b}));

    MV2Object* craft = SpawnPlayer();
    ASSERT_NE(craft, nullptr);
    craft->matrix->pos = P(20.2f, 0, 0);
    MV2Object* pickup = WithId(b);
    ASSERT_NE(pickup, nullptr);
    Frame(pickup);
    EXPECT_NE(MV2FindTool(&Sub(craft)->tools, 9), nullptr) << "the flares were not given";
    EXPECT_EQ(IdsHeld(), (std::set<uint32_t>{}));
    EXPECT_TRUE(SentTo(kMV2NetObjectRemoved, 0).empty()) << "a joiner told every machine";
    const std::vector<NetSent> asked = SentTo(kMV2NetObjectRemoved, kHost);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(IdOf(asked[0]), b);

    // The host did not grant it: the pickup comes back, and stays past a dropped pickup's time.
    craft->matrix->pos = P(-20, 0, 0);
    std::vector<uint8_t> back = SpawnedMessage(kFlares);
    Put32(back, 8, b);
    PutV(back, 16, P(20, 0, 0));
    Feed(kHost, back);
    EXPECT_EQ(IdsHeld(), (std::set<uint32_t>{b}));
    PlatformAdvanceClock(kMV2NetLeftoverLifeMs + 1000);
    gMV2FrameTimer.frameClock += kMV2NetLeftoverLifeMs + 1000;
    MV2NetAgeLeftovers();
    EXPECT_EQ(IdsHeld(), (std::set<uint32_t>{b})) << "a level's pickup went as a drop goes";
}

// A machine joins after pickups of the level were taken: the host's word to it leaves it holding
// what the host holds, the level's pickups still there and the drops.
TEST_F(NetPickups, ANewcomerHoldsOnlyThePickupsTheHostHolds) {
    Machine(true, {P(0, 0, 0), P(20, 0, 0), P(40, 0, 0)});
    Feed(kPeer, StateMessage(P(20, 0, 0), 1));
    Feed(kPeer, Removed(IdAt(P(20, 0, 0))));
    std::vector<uint8_t> drop = Game(kMV2NetCreateRequest, 20);
    drop[6] = uint8_t(kFlares);
    drop[7] = uint8_t(kFlares >> 8);
    PutV(drop, 8, P(60, 0, 0));
    Feed(kPeer, drop);
    const std::set<uint32_t> hosts = IdsHeld();
    ASSERT_EQ(hosts.size(), 3u);
    ASSERT_EQ(hosts.count(4), 1u) << "the drop";
    net_.sent.clear();
    std::vector<uint8_t> hello = Game(kMV2NetHello, 40);
    Feed(kPeer + 1, hello);
    std::vector<NetSent> told;
    for (const NetSent& s : net_.sent)
        if (s.to == kPeer + 1 && (s.Type() == kMV2NetObjectSpawned || s.Type() == kMV2NetObjectRemoved))
            told.push_back(s);

    // The newcomer's machine, its level laid whole.
    gMV2Net.localId = kPeer + 1;
    Machine(false, {P(0, 0, 0), P(20, 0, 0), P(40, 0, 0)});
    for (const NetSent& s : told) {
        EXPECT_EQ(s.flags, 1u);
        Feed(kHost, s.payload);
    }
    EXPECT_EQ(IdsHeld(), hosts);
}

// The joiner left in a match whose host went takes it over: its player reads that it hosts, the
// others hear its frag table (at once and for a while after, as they reach it), and its drops
// carry ids no host gave before: a slower machine that still shows an old drop the new host let
// go makes the new one, and the new one's removal leaves the old.
TEST_F(NetPickups, AMachineThatTakesAMatchOverSaysSoAndNumbersItsDropsApart) {
    std::snprintf(gMV2Net.texts[kMV2NetTakenOverText], kMV2NetTextSize, "You host now");
    Machine(false, {P(0, 0, 0)});
    for (uint32_t id : {5u, 6u}) {
        std::vector<uint8_t> dropped = SpawnedMessage(kFlares);
        Put32(dropped, 8, id);
        Feed(kHost, dropped);
    }
    ASSERT_EQ(IdsHeld(), (std::set<uint32_t>{1, 5, 6}));
    MV2ObjectSendMessage(WithId(6), 4, 0, 0); // gone here (its time was up), not yet on the slower machine
    Feed(kPeer, StateMessage(P(10, 0, 0), 1));

    net_.hostId = kLocal;
    MV2NetUpdate();
    ASSERT_EQ(gMV2NetHost, 1);
    EXPECT_TRUE(TickerHas("You host now"));
    EXPECT_EQ(SentTo(kMV2NetScores, 0).size(), 1u);
    PlatformAdvanceClock(1100);
    MV2NetUpdate();
    EXPECT_EQ(SentTo(kMV2NetScores, 0).size(), 2u) << "a machine that reaches the new host later hears nothing";

    std::vector<uint8_t> drop = Game(kMV2NetCreateRequest, 20);
    drop[6] = uint8_t(kFlares);
    drop[7] = uint8_t(kFlares >> 8);
    PutV(drop, 8, P(10, 1, 0));
    Feed(kPeer, drop);
    const std::vector<NetSent> made = SentTo(kMV2NetObjectSpawned, 0);
    ASSERT_EQ(made.size(), 1u);
    const uint32_t id = IdOf(made[0]);
    EXPECT_GT(id, 6u) << "the new host numbered its drop as the old host did";

    // The slower machine, the old drop 6 still lying there.
    gMV2Net.localId = kPeer + 1;
    Machine(false, {P(0, 0, 0)});
    for (uint32_t old : {5u, 6u}) {
        std::vector<uint8_t> dropped = SpawnedMessage(kFlares);
        Put32(dropped, 8, old);
        Feed(kHost, dropped);
    }
    net_.hostId = kLocal; // the machine that took the match over
    Feed(kLocal, made[0].payload);
    EXPECT_EQ(IdsHeld(), (std::set<uint32_t>{1, 5, 6, id}));
    Feed(kLocal, Removed(id));
    EXPECT_EQ(IdsHeld(), (std::set<uint32_t>{1, 5, 6}));
}

} // namespace net_pickups_test

// Who may say what in a network game: what only the host sends is taken from the session's host
// alone, a game ends once, and a peer holds no more records, slots, frags or pickups than its
// own player needs.
#include <algorithm>
#include <functional>
#include <limits>

#include "game/missions/lightobject.h"
#include "game/player/flares.h"
#include "game/player/pickups.h"
#include "game/player/playercraft.h"
#include "game/player/shots.h"
#include "game/player/weapons.h"
#include "platform/win32/win32.h"
#include "tests/game/multiplayer/net_fixture.h"
#include "tests/support/mesh_clump.h"

namespace {

int32_t LocalRows() {
    int32_t n = 0;
    for (const MV2NetRemotePlayer& r : gMV2NetPlayers)
        n += r.inUse && r.networkId == 100 ? 1 : 0;
    return n;
}

// A joining machine's word to the host of its player's hit on `victim` in its life `life` (0: not
// counted).
std::vector<uint8_t> HitOn(uint32_t victim, uint16_t life = 0) {
    std::vector<uint8_t> b = Game(kMV2NetHitOn, 12);
    b[6] = uint8_t(life);
    b[7] = uint8_t(life >> 8);
    Put32(b, 8, victim);
    return b;
}

// A machine's word of its craft's death in its life `life` (0: not counted), naming `killer`.
std::vector<uint8_t> Killed(uint32_t killer, uint16_t life = 0) {
    std::vector<uint8_t> b = Game(kMV2NetKilled, 12);
    b[6] = uint8_t(life);
    b[7] = uint8_t(life >> 8);
    Put32(b, 8, killer);
    return b;
}

std::vector<uint8_t> Request(uint16_t type) {
    std::vector<uint8_t> b = Game(11, 20);
    b[6] = uint8_t(type);
    b[7] = uint8_t(type >> 8);
    PutV(b, 8, {50, 50, 50});
    return b;
}

} // namespace

// Each type only the host sends, from a player of the session that does not host (and, on the
// host, from anybody) changes nothing; from the session's host it is applied. The sender of a
// spawn never becomes the host.
TEST_F(NetTest, HostOnlyMessagesAreTakenOnlyFromTheSessionsHost) {
    ModelType(450, 0.5f);
    std::vector<uint8_t> spawn = Game(0, 36);
    PutV(spawn, 8, {1, 2, 3});
    PutV(spawn, 20, {1, 0, 0});
    Put32(spawn, 32, 0x0CFFFFFF);
    std::vector<uint8_t> limit = Game(13, 8);
    limit[5] = 9;
    std::vector<uint8_t> table = Game(kMV2NetScores, 16);
    table[5] = 1;
    Put32(table, 8, 100); // this machine's player
    Put32(table, 12, 5);
    int32_t spawnedBefore = 0;
    struct Case {
        const char* name;
        std::vector<uint8_t> message;
        std::function<bool()> applied;
    };
    const Case cases[] = {
        {"spawn", spawn, [] { return gMV2Net.spawnData == 1 && gMV2LevelToLoad == 0x0CFFFFFFu; }},
        {"session closed", Game(8, 8), [] { return gMV2Net.gameOver == 1 && LocalRows() == 1; }},
        {"object spawned", SpawnedMessage(450), [&] { return ObjectsOfType(450) > spawnedBefore; }},
        {"frag limit", limit, [] { return gMV2Net.fragLimit == 9; }},
        {"game over", Game(kMV2NetGameOver, 8), [] { return gMV2Net.gameOver == 1; }},
        {"frag table", table, [] { return gMV2Net.frags == 5; }},
    };
    for (const Case& c : cases) {
        for (int32_t host : {0, 1}) {
            for (uint32_t sender : {kPeer, kHost}) {
                MV2NetReset();
                gMV2Net.gameEnded = 0;
                gMV2Net.spawnData = 0;
                gMV2Net.fragLimit = 3;
                gMV2LevelToLoad = 0;
                gMV2NetHost = host;
                spawnedBefore = ObjectsOfType(450);
                Feed(sender, c.message);
                const bool expected = !host && sender == kHost;
                EXPECT_EQ(c.applied(), expected) << c.name << " from " << sender << " host " << host;
            }
        }
    }
    // The host is the session's, whoever sent the spawn: a request follows it when it moves.
    gMV2NetHost = 0;
    const float at[3] = {1, 2, 3};
    MV2NetRequestObject(456, at);
    net_.hostId = kPeer + 1;
    MV2NetRequestObject(456, at);
    const std::vector<NetSent> asks = net_.OfType(kMV2NetCreateRequest);
    ASSERT_EQ(asks.size(), 2u);
    EXPECT_EQ(asks[0].to, kHost);
    EXPECT_EQ(asks[1].to, kPeer + 1);
}

// Game over and session closed, each said three times: one row for this machine in the score
// table, one ticker line.
TEST_F(NetTest, GameOverAndSessionClosedAreActedOnOnce) {
    for (uint8_t type : {kMV2NetGameOver, kMV2NetSessionClosed}) {
        MV2NetReset();
        gMV2Net.gameEnded = 0;
        gMV2Net.fragLimit = 1;
        const uint32_t sender = kHost;
        Feed(sender, StateMessage(P(0, 0, 0), 1));
        Feed(kPeer + 1, StateMessage(P(1, 0, 0), 1));
        MV2NetRemotePlayer* r = Record(sender);
        ASSERT_NE(r, nullptr);
        const int32_t before = r->frags;
        for (int32_t i = 0; i < 3; ++i) {
            Feed(sender, Game(type, 8));
            MV2NetUpdate(); // the game is not running here: the flag stays for the HUD
        }
        EXPECT_EQ(gMV2Net.gameOver, 1) << int(type);
        EXPECT_EQ(LocalRows(), 1) << int(type);
        EXPECT_EQ(r->frags, before) << int(type);
        int32_t closed = 0;
        for (const MV2NetTickerLine& l : gMV2NetTicker)
            closed += std::strcmp(l.text, "The host closed the game") == 0;
        EXPECT_EQ(closed, type == kMV2NetSessionClosed ? 1 : 0);
    }
}

// The host quits: a joining machine's end-of-game table keeps the host's row as it stood, every
// row, and says the host closed the game, whether the session's word of the host's going comes
// before its goodbye or not at all.
TEST_F(NetTest, TheTableAfterTheHostQuitsKeepsEveryRowAndSaysWhy) {
    uint32_t hostsPlayer = 0;
    for (const auto& [player, machine] : net_.owners)
        if (machine == kHost) hostsPlayer = player;
    ASSERT_NE(hostsPlayer, 0u);
    for (const bool removedFirst : {false, true}) {
        SCOPED_TRACE(removedFirst ? "the session's word first" : "the goodbye alone");
        MV2NetReset();
        gMV2Net.gameEnded = 0;
        gMV2Net.closedByHost = 0;
        Feed(kHost, StateMessage(P(0, 0, 0), 1));
        Feed(kPeer, StateMessage(P(1, 0, 0), 1));
        std::snprintf(Record(kHost)->name, 32, "HOST");
        std::snprintf(Record(kPeer)->name, 32, "PEER");
        std::vector<uint8_t> table = Game(kMV2NetScores, 32);
        table[5] = 3;
        const uint32_t rows[3][2] = {{kHost, 2}, {kLocal, 1}, {kPeer, 0}};
        for (size_t i = 0; i < 3; ++i) {
            Put32(table, 8 + 8 * i, rows[i][0]);
            Put32(table, 12 + 8 * i, rows[i][1]);
        }
        Feed(kHost, table);
        if (removedFirst) FeedLayer({kVkNetPlayerRemoved, hostsPlayer});
        Feed(kHost, Game(kMV2NetPlayerLeft, 8));
        Feed(kHost, Game(kMV2NetSessionClosed, 8));
        ASSERT_EQ(gMV2Net.gameOver, 1);
        int32_t order[8];
        const int32_t n = MV2NetScoreOrder(order);
        ASSERT_EQ(n, 3);
        const char* names[3] = {"HOST", "LOCAL", "PEER"};
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_STREQ(gMV2NetPlayers[order[i]].name, names[i]);
            EXPECT_EQ(gMV2NetPlayers[order[i]].frags, int32_t(rows[i][1]));
        }
        EXPECT_EQ(gMV2Net.closedByHost, 1);
        EXPECT_TRUE(TickerHas("The host closed the game"));
    }
}

// The host's machine leaves the session (or the session is lost) while the match runs: a joining
// machine waits for a new host that plays the match on, and without one ends the match with the
// line that says so; the new host's frag table within the wait keeps it. A successor that only
// plays (its player's states) hosts nothing: the match ends at the wait's end all the same.
TEST_F(NetTest, AMatchWhoseHostWentEndsUnlessANewHostPlaysItOn) {
    uint32_t hostsPlayer = 0;
    for (const auto& [player, machine] : net_.owners)
        if (machine == kHost) hostsPlayer = player;
    ASSERT_NE(hostsPlayer, 0u);
    std::snprintf(gMV2Net.texts[kMV2NetUnhostedText], kMV2NetTextSize, "Nobody took over");
    enum Case { kMachineLeft, kSessionLost, kNewHostPlays, kSuccessorOnlyPlays };
    for (const Case c : {kMachineLeft, kSessionLost, kNewHostPlays, kSuccessorOnlyPlays}) {
        SCOPED_TRACE(c == kMachineLeft   ? "the host's machine left"
                     : c == kSessionLost ? "the session was lost"
                     : c == kNewHostPlays ? "a new host plays on"
                                          : "the successor only plays");
        MV2NetReset();
        gMV2Net.gameEnded = gMV2Net.gameOver = gMV2Net.unhosted = gMV2Net.hostAwaited = 0;
        gMV2Net.created = gMV2Net.inSession = gMV2Net.running = 1;
        net_.hostId = kHost;
        net_.pollResult = VK_OK;
        Feed(kHost, StateMessage(P(0, 0, 0), 1));
        if (c == kSessionLost) {
            net_.pollResult = VK_E_FAIL;
            MV2NetUpdate();
        } else {
            FeedLayer({kVkNetPlayerRemoved, hostsPlayer});
        }
        if (c >= kNewHostPlays) net_.hostId = kPeer;
        for (uint8_t sequence = 1; sequence <= 3; ++sequence) {
            PlatformAdvanceClock((kMV2NetTakeOverWait - 100) / 3);
            if (c >= kNewHostPlays) Feed(kPeer, StateMessage(P(1, 0, 0), sequence));
        }
        if (c == kNewHostPlays) {
            std::vector<uint8_t> table = Game(kMV2NetScores, 16);
            table[5] = 1;
            Put32(table, 8, kPeer);
            Feed(kPeer, table);
        }
        MV2NetUpdate();
        EXPECT_EQ(gMV2Net.gameOver, 0) << "the match ended before the wait was over";
        PlatformAdvanceClock(200);
        MV2NetUpdate();
        const bool ends = c != kNewHostPlays;
        EXPECT_EQ(gMV2Net.gameOver, ends ? 1 : 0);
        EXPECT_EQ(gMV2Net.unhosted, ends ? 1 : 0);
        EXPECT_EQ(TickerHas("Nobody took over"), ends ? 1 : 0);
    }
}

// A peer holds what its own player needs and no more: one admission slot, freed when it leaves
// however it leaves; a record only with a player in the session; one frag per life of its craft;
// the pickups its craft may drop, bad requests refused without a box.
TEST_F(NetTest, APeerHoldsNoMoreThanItsPlayerNeeds) {
    gMV2NetHost = 1;
    net_.hostId = kLocal;
    // Slots: one per machine whatever it asks; a goodbye or the layer's notice frees it once.
    constexpr uint32_t kGreedy = 700;
    for (int32_t i = 0; i < 6; ++i)
        FeedLayer({kVkNetPlayerRequest, 0}, kGreedy);
    EXPECT_EQ(gMV2Net.playerCount, 1);
    for (int32_t i = 0; i < 3; ++i)
        Feed(kGreedy, Game(16, 8));
    EXPECT_EQ(gMV2Net.playerCount, 0);
    FeedLayer({kVkNetPlayerRequest, 0}, kGreedy);
    net_.Seat(kGreedy);
    EXPECT_EQ(FeedLayer({kVkNetPlayerRequest, 0}, kGreedy), kMV2NetRefusePlayer);
    const uint32_t player = net_.nextPlayer - 1;
    FeedLayer({kVkNetPlayerRemoved, player});
    EXPECT_EQ(gMV2Net.playerCount, 0);

    // Ghosts: machines without a player get no record.
    for (uint32_t g = 0; g < 8; ++g)
        Feed(800 + g, StateMessage(P(float(g), 0, 0), 1));
    EXPECT_EQ(MV2NetFirstFreeRecord(), &gMV2NetPlayers[0]);

    // Frags: told by a victim this machine's player's shot struck, once a life; player-left only
    // about the sender.
    ASSERT_NE(SpawnPlayer(), nullptr);
    Feed(kPeer, StateMessage(P(0, 0, 0), 1));
    Feed(kPeer + 1, StateMessage(P(1, 0, 0), 1));
    Feed(kPeer, Killed(kLocal));
    EXPECT_EQ(gMV2Net.frags, 0) << "a death this machine's player never caused";
    Feed(kPeer, StateMessage(P(0, 0, 0), 2, 0x80)); // dead
    Feed(kPeer, StateMessage(P(0, 0, 0), 3));       // back in play
    FireAt(kPeer);
    for (int32_t i = 0; i < 3; ++i) {
        Feed(kPeer, Killed(kLocal));
        Feed(kPeer, Game(7, 8)); // the old "frag" word counts for nothing
        Feed(900, Killed(kLocal)); // no player of the session
    }
    EXPECT_EQ(gMV2Net.frags, 1);
    EXPECT_EQ(gMV2Net.gameOver, 0);
    Feed(kPeer, StateMessage(P(0, 0, 0), 4, 0x80));
    Feed(kPeer, StateMessage(P(0, 0, 0), 5));
    Feed(kPeer, Killed(kLocal));
    EXPECT_EQ(gMV2Net.frags, 1) << "a new life not shot at";
    Feed(kPeer, Game(16, 8));
    Feed(kPeer, Game(16, 8));
    EXPECT_EQ(Record(kPeer), nullptr);
    EXPECT_NE(Record(kPeer + 1), nullptr);

    // Create requests: a player's dropped pickups; anything else is refused quietly.
    ModelType(456, 0.5f);
    PlatformClearMessageBoxes();
    for (int32_t i = 0; i < 500; ++i) {
        Feed(900, Request(456));                                  // no player here
        Feed(kPeer + 1, Request(uint16_t(i % 2 ? 65535 : 447))); // no such pickup here
    }
    EXPECT_EQ(ObjectsOfType(456), 0);
    for (int32_t i = 0; i < 100; ++i)
        Feed(kPeer + 1, Request(456));
    EXPECT_EQ(ObjectsOfType(456), 16); // what one life may drop, with room to spare
    EXPECT_TRUE(PlatformMessageBoxes().empty());
}

// A remote player's flare (tool kinds 7 to 9) leaves toward the point its message aims at, not
// along the craft it comes from.
TEST_F(NetTest, ARemoteFlareTurnsTowardTheAimPoint) {
    BodyType(296, sizeof(MV2FlareData), 0.1f);
    BodyType(69, sizeof(MV2LightObjectData), 0.1f);
    ModelType(70, 1.0f);
    BodyType(3, 0, 0.1f);
    MV2Object* local = SpawnPlayer();
    ASSERT_NE(local, nullptr);
    Feed(kPeer, StateMessage(P(0, 0, 0), 1)); // faces +z
    MV2NetRemotePlayer* r = Record(kPeer);
    ASSERT_NE(r, nullptr);
    r->craft->type->words[7] |= kMV2TypeNoSpin; // carries tools
    std::vector<MV2Object*> seen;
    for (uint8_t kind : {7, 8, 9}) {
        const TvV3d from = r->craft->matrix->pos;
        const TvV3d aim = TvV3dAdd(from, {10.0f, 0.0f, 0.0f}); // square to the craft's at axis
        std::vector<uint8_t> hit = Game(4, 24);
        PutV(hit, 8, TvV3dSub(local->matrix->pos, aim));
        hit[20] = kind;
        Feed(kPeer, hit);
        MV2Object* flare = nullptr;
        for (MV2Object* o = MV2FirstActiveObject(); o; o = MV2NextActiveObject(o))
            if (MV2ShotTypeOf(o) == 296 && std::find(seen.begin(), seen.end(), o) == seen.end())
                flare = o;
        ASSERT_NE(flare, nullptr) << int(kind);
        seen.push_back(flare);
        EXPECT_NEAR(flare->matrix->at.x, 1.0f, 1e-4f) << int(kind);
        EXPECT_NEAR(flare->matrix->at.z, 0.0f, 1e-4f) << int(kind);
        ASSERT_NE(flare->body, nullptr);
        EXPECT_GT(flare->body->velocity.x, 0.0f) << int(kind);
        EXPECT_NEAR(flare->body->velocity.z, 0.0f, 1e-4f) << int(kind);
    }
}

// The movement freeze of a network level's start holds the craft until the first network update
// of play; steering stays free meanwhile.
TEST_F(NetTest, PlayLiftsTheLevelStartsMovementFreeze) {
    MV2Object* craft = SpawnPlayer();
    ASSERT_NE(craft, nullptr);
    MV2SetMultiplayerFreeze(1);
    Press(2, 1.0f);
    Press(3, 1.0f);
    Frame(craft);
    EXPECT_EQ(Sub(craft)->thrust, 0.0f);
    EXPECT_NE(Sub(craft)->yawRate, 0.0f);
    gMV2Net.running = 1;
    MV2NetUpdate();
    Frame(craft);
    EXPECT_GT(Sub(craft)->thrust, 0.0f);
    ClearActions();
    MV2SetMultiplayerFreeze(0);
}

// A network game without a craft makes the player a new one at the next network update: the
// player's own, chased by the camera from its vector's start (1 up, 3 behind), whatever the
// vector had become.
TEST_F(NetTest, RespawnSetsTheCameraVectorBack) {
    gMV2GameCamera.chaseOffset = {2.0f, 0.0f, -8.0f};
    gMV2Net.running = 1;
    ASSERT_EQ(MV2GetPlayerObject(), nullptr);
    MV2NetUpdate();
    MV2Object* craft = MV2GetPlayerObject();
    ASSERT_NE(craft, nullptr);
    EXPECT_EQ(MV2GetCameraMode(), kMV2CameraChase);
    EXPECT_EQ(gMV2GameCamera.chaseOffset.x, 0.0f);
    EXPECT_EQ(gMV2GameCamera.chaseOffset.y, 1.0f);
    EXPECT_EQ(gMV2GameCamera.chaseOffset.z, -3.0f);
    gMV2Net.running = 0;
    MV2ResetGameCamera();
}

// Game over is the host's word alone: a player's claim, whatever its states or the deaths told
// say of its frags, ends nothing on a joining machine nor on the host; the host ends the game
// itself when its own count of a player reaches the limit.
TEST_F(NetTest, GameOverIsTheHostsWord) {
    struct Case {
        int32_t host;
        uint32_t sender;
        int8_t claimed;
        bool ends;
    };
    const Case cases[] = {
        {0, kPeer, 5, false}, {0, kHost, 0, true}, {1, kPeer, 5, false}, {1, kHost, 3, false},
    };
    for (const Case& c : cases) {
        MV2NetReset();
        gMV2Net.gameEnded = 0;
        gMV2Net.fragLimit = 3;
        gMV2NetHost = c.host;
        net_.hostId = c.host ? kLocal : kHost;
        for (uint32_t machine : {c.sender, kPeer + 1})
            Feed(machine, StateMessage(P(0, 0, 0), 1));
        Feed(c.sender, StateMessage(P(0, 0, 0), 2, 0, 0, c.claimed));
        Feed(c.sender, Game(kMV2NetGameOver, 8));
        EXPECT_EQ(gMV2Net.gameOver == 1, c.ends) << "host " << c.host << " sender " << c.sender;
    }
    // The host: the third frag counted ends the game for everyone, with no word from the player.
    MV2NetReset();
    gMV2Net.gameEnded = 0;
    gMV2Net.fragLimit = 3;
    gMV2NetHost = 1;
    net_.hostId = kLocal;
    uint8_t seq = 1;
    for (uint32_t machine : {kPeer, kPeer + 1})
        Feed(machine, StateMessage(P(0, 0, 0), seq));
    for (int32_t life = 0; life < 3; ++life) {
        Feed(kPeer, HitOn(kPeer + 1));
        Feed(kPeer + 1, Killed(kPeer));
        Feed(kPeer + 1, Killed(kPeer)); // once a life
        EXPECT_EQ(gMV2Net.gameOver, life == 2 ? 1 : 0) << life;
        Feed(kPeer + 1, StateMessage(P(0, 0, 0), ++seq, 0x80));
        Feed(kPeer + 1, StateMessage(P(0, 0, 0), ++seq));
    }
    EXPECT_EQ(Record(kPeer)->frags, 3);
    ASSERT_EQ(net_.OfType(kMV2NetGameOver).size(), 1u);
    EXPECT_EQ(net_.OfType(kMV2NetGameOver)[0].to, 0u);
}

// On the host, a death one player's machine tells of its craft, naming another, counts for the
// one named only where the named player's own machine told a hit on that craft in that life,
// wherever the two craft were, whichever word came first and whether or not the host showed the
// killer in play: the victim's word alone, a hit told on another craft, a third player's hit or
// one in the victim's last or next life give no frag, and a second word of the death none more.
// Here the machines count no lives (their words carry none): the host reckons a life by the
// states it saw. A life keeps its newest shooters: of nine in one life, the ninth is credited.
// Three blamed deaths end nothing. Each frag counted goes to everyone as the frag table.
TEST_F(NetTest, ARemoteFragNeedsTheKillersHitAndTheVictimsWord) {
    constexpr uint32_t kKiller = kPeer, kVictim = kPeer + 1, kThird = kHost;
    using Step = std::function<void(uint8_t& seq)>;
    struct Case {
        const char* name;
        Step before; // what happens in the victim's life before its death is told
        Step after;  // and after it
        int32_t frags;
    };
    auto hit = [this](uint32_t from, uint32_t victim) { Feed(from, HitOn(victim)); };
    auto move = [this](uint32_t who, TvV3d at, uint8_t& seq, uint8_t flags = 0) {
        Feed(who, StateMessage(at, seq++, flags));
    };
    const Step none = [](uint8_t&) {};
    const Step killersHit = [&](uint8_t&) { hit(kKiller, kVictim); };
    // The victim's craft sinks and comes back.
    const Step nextLife = [&](uint8_t& seq) {
        move(kVictim, P(1, 0, 0), seq, 0x80);
        move(kVictim, P(1, 0, 0), seq);
    };
    // Eight players each join, hit the victim and leave.
    auto eightOthers = [&](uint8_t&) {
        for (uint32_t other = 700; other < 708; ++other) {
            net_.Seat(other);
            Feed(other, StateMessage(P(3, 0, 0), 1));
            hit(other, kVictim);
            Feed(other, Game(kMV2NetPlayerLeft, 8));
            net_.Unseat(other);
        }
    };
    const Case cases[] = {
        {"the victim's word alone", none, none, 0},
        {"the killer's hit", killersHit, none, 1},
        {"the killer's hit, before the death and after", killersHit, killersHit, 1},
        {"the killer's hit told after the death", none, killersHit, 1},
        {"the killer's hit told twice after the death", none,
         [&](uint8_t& seq) {
             killersHit(seq);
             killersHit(seq);
         },
         1},
        {"the killer's hit, the two far apart",
         [&](uint8_t& seq) {
             move(kKiller, P(3000, 0, 0), seq);
             hit(kKiller, kVictim);
         },
         none, 1},
        {"the killer's hit on another craft", [&](uint8_t&) { hit(kKiller, kThird); }, none, 0},
        {"a third player's hit", [&](uint8_t&) { hit(kThird, kVictim); }, none, 0},
        {"a third player's hit after the death", none, [&](uint8_t&) { hit(kThird, kVictim); }, 0},
        {"a hit while the host showed the killer dead (a trade)",
         [&](uint8_t& seq) {
             move(kKiller, P(0, 0, 0), seq, 0x80);
             hit(kKiller, kVictim);
         },
         none, 1},
        {"a hit in the victim's last life",
         [&](uint8_t& seq) {
             hit(kKiller, kVictim);
             nextLife(seq);
         },
         none, 0},
        {"a hit in the victim's next life", none,
         [&](uint8_t& seq) {
             nextLife(seq);
             hit(kKiller, kVictim);
         },
         0},
        {"the ninth of nine shooters",
         [&](uint8_t& seq) {
             eightOthers(seq);
             hit(kKiller, kVictim);
         },
         none, 1},
    };
    // A new match on this machine as its host, the killer and the victim in play.
    auto afresh = [&](uint8_t& seq) {
        HostAfresh(3);
        move(kKiller, P(0, 0, 0), seq);
        move(kVictim, P(1, 0, 0), seq);
    };
    for (const Case& c : cases) {
        uint8_t seq = 1;
        afresh(seq);
        move(kThird, P(2, 0, 0), seq);
        c.before(seq);
        Feed(kVictim, Killed(kKiller));
        Feed(kVictim, Killed(kKiller)); // a second word of the same death
        c.after(seq);
        EXPECT_EQ(Record(kKiller)->frags, c.frags) << c.name;
        EXPECT_EQ(net_.OfType(kMV2NetScores).size(), size_t(c.frags)) << c.name;
    }
    // Three blamed deaths, each in a life of its own, leave the host's match going.
    uint8_t seq = 1;
    afresh(seq);
    for (int32_t life = 0; life < 3; ++life) {
        Feed(kVictim, Killed(kKiller));
        move(kVictim, P(1, 0, 0), seq, 0x80);
        move(kVictim, P(1, 0, 0), seq);
    }
    EXPECT_EQ(Record(kKiller)->frags, 0);
    EXPECT_EQ(gMV2Net.gameOver, 0);
    EXPECT_TRUE(net_.OfType(kMV2NetGameOver).empty());
}

// Machines that count their player's lives: each state and death names the life, and a hit
// names the life the victim's last state gave the shooter's machine. On the host a death counts
// for the killer it names when the killer's hit in that life came, before or after, whatever
// states the host saw or missed: a trade, a kill at the killer's spawn, a victim killed just
// after it came back, a death whose dead state never reached the host. Each counts once, and the
// table that says so goes to everyone. A hit in another life, a life told again or out of order,
// and a flood of words for other lives give no frag.
TEST_F(NetTest, AFragCountsInTheVictimsLifeWhateverTheHostSaw) {
    constexpr uint32_t kKiller = kPeer, kVictim = kPeer + 1, kThird = kHost;
    uint8_t seq = 1;
    auto state = [&](uint32_t who, uint16_t life, bool dead = false) {
        Feed(who, StateMessage(P(who == kKiller ? 0.0f : 1.0f, 0, 0), seq++, dead ? 0x80 : 0, 0, 0,
                               200, life));
    };
    auto hit = [&](uint32_t from, uint16_t life) { Feed(from, HitOn(kVictim, life)); };
    auto death = [&](uint32_t killer, uint16_t life) { Feed(kVictim, Killed(killer, life)); };
    struct Case {
        const char* name;
        std::function<void()> steps;
        int32_t frags;
    };
    const Case cases[] = {
        {"a trade: the killer's hit told after the host saw it die",
         [&] {
             state(kKiller, 1, true);
             hit(kKiller, 1);
             death(kKiller, 1);
         },
         1},
        {"a trade, the victim's word first",
         [&] {
             state(kKiller, 1, true);
             death(kKiller, 1);
             hit(kKiller, 1);
         },
         1},
        {"a kill at the killer's spawn, before its state in play reached the host",
         [&] {
             state(kKiller, 1, true);
             hit(kKiller, 1);
             death(kKiller, 1);
             state(kKiller, 2);
         },
         1},
        {"the victim killed at its spawn, its new life's state seen",
         [&] {
             death(kThird, 1);
             state(kVictim, 1, true);
             state(kVictim, 2);
             hit(kKiller, 2);
             death(kKiller, 2);
         },
         1},
        {"the victim killed just after it came back, no state of that life seen",
         [&] {
             death(kThird, 1);
             state(kVictim, 1, true);
             hit(kKiller, 2);
             death(kKiller, 2);
         },
         1},
        {"the same, the victim's word first",
         [&] {
             death(kThird, 1);
             death(kKiller, 2);
             hit(kKiller, 2);
         },
         1},
        {"two kills, the first death's dead state never seen",
         [&] {
             hit(kKiller, 1);
             death(kKiller, 1);
             hit(kKiller, 2);
             death(kKiller, 2);
         },
         2},
        {"two kills, no state of either death or the second life seen, words crossed",
         [&] {
             death(kKiller, 1);
             hit(kKiller, 1);
             death(kKiller, 2);
             hit(kKiller, 2);
         },
         2},
        {"a hit in the victim's last life",
         [&] {
             hit(kKiller, 1);
             state(kVictim, 1, true);
             state(kVictim, 2);
             death(kKiller, 2);
         },
         0},
        {"a hit in the victim's next life",
         [&] {
             death(kKiller, 1);
             hit(kKiller, 2);
         },
         0},
        {"a life's death told twice",
         [&] {
             hit(kKiller, 1);
             death(kKiller, 1);
             death(kKiller, 1);
             hit(kKiller, 1);
         },
         1},
        {"an earlier life's death told after a later one's",
         [&] {
             hit(kKiller, 1);
             state(kVictim, 2);
             death(kThird, 2);
             death(kKiller, 1);
         },
         0},
        {"a life far past any the victim told",
         [&] {
             hit(kKiller, 40);
             death(kKiller, 40);
         },
         0},
        {"a third player's words for two hundred other lives between the hit and the death",
         [&] {
             hit(kKiller, 1);
             for (uint32_t life = 2; life < 202; ++life)
                 hit(kThird, uint16_t(life));
             hit(kThird, uint16_t(-1));
             hit(kThird, uint16_t(-2));
             death(kKiller, 1);
         },
         1},
    };
    for (const Case& c : cases) {
        HostAfresh(9);
        for (uint32_t who : {kKiller, kVictim, kThird})
            state(who, 1);
        c.steps();
        EXPECT_EQ(Record(kKiller)->frags, c.frags) << c.name;
        const std::vector<NetSent> tables = net_.OfType(kMV2NetScores);
        EXPECT_EQ(tables.size(), size_t(c.frags)) << c.name;
        if (tables.empty()) continue;
        EXPECT_EQ(tables.back().to, 0u) << c.name;
        const std::vector<uint8_t>& t = tables.back().payload;
        for (size_t row = 0; row < t[5]; ++row) {
            if (Get32(t, 8 + 8 * row) == kKiller) {
                EXPECT_EQ(int32_t(Get32(t, 12 + 8 * row)), c.frags) << c.name;
            }
        }
    }
}

// A joining machine tells the host of each craft its player's shot went to on a line that may
// strike it there, whether or not the shot struck the craft's copy here (which trails the craft):
// the machine gun, fired with the fire key along the craft's heading, strikes the player 10 units
// ahead; the player 20 units ahead and a little aside, behind the first, is told of as well, and
// so is the player 26 units ahead and 9 aside, whom a missile may turn to; the player 10 units
// aside and the host's craft behind, both sent the shot too, are told of by nobody (the shot sent
// to the host's craft is its own word there). One craft's word goes at most
// every 100 ms. On the host its player's shots are noted as they go without a word, and the
// deaths of the players on their line make the host's player's frags.
TEST_F(NetTest, AShotTellsTheHostOfTheCraftOnItsLine) {
    MV2Object* craft = SpawnPlayer();
    ASSERT_NE(craft, nullptr);
    // The remote players' craft get a hull a shot can strike.
    MV2ObjectType* hull = MV2GetObjectType(0);
    TpClumpDestroy(hull->model);
    hull->model = MakeMeshClump({BoxMesh(1.0f)});
    MV2SetAllAtomicFlags(hull->model, kTpAtomicCollisionTest | kTpAtomicRender);
    const TvMatrix m = *craft->matrix;
    auto at = [&](float ahead, float aside) {
        return TvV3dAdd(m.pos, TvV3dAdd(TvV3dScale(m.at, ahead), TvV3dScale(m.right, aside)));
    };
    constexpr uint32_t kBehindFirst = kPeer + 1, kAside = kPeer + 2, kTurnedTo = kPeer + 3;
    net_.Seat(kAside);
    net_.Seat(kTurnedTo);
    Feed(kPeer, StateMessage(at(10, 0), 1));
    Feed(kBehindFirst, StateMessage(at(20, 2.5f), 1));
    Feed(kAside, StateMessage(at(0, 10), 1));
    Feed(kTurnedTo, StateMessage(at(26, -9), 1));
    Feed(kHost, StateMessage(at(-10, 0), 1));
    TvFrameSyncDirty();
    MV2SubData* sub = Sub(craft);
    ASSERT_NE(MV2AddWeapon(&sub->weapons, sub, nullptr, 10, 0, craft), nullptr);
    net_.sent.clear();
    const float before = Record(kPeer)->craft->energy, behind = Record(kBehindFirst)->craft->energy;
    Press(0);
    for (int32_t frame = 0; frame < 12; ++frame)
        Frame(craft);
    const size_t shots = net_.OfType(kMV2NetWeaponHit).size() / 5;
    EXPECT_GE(shots, 2u) << "the gun fires every 100 ms, each shot sent to all five";
    EXPECT_LT(Record(kPeer)->craft->energy, before) << "the shot struck the player ahead";
    EXPECT_EQ(Record(kBehindFirst)->craft->energy, behind) << "the first took every shot";
    auto told = [&](uint32_t victim) {
        std::vector<uint8_t> b = Game(kMV2NetHitOn, 12);
        Put32(b, 8, victim);
        return b;
    };
    const std::vector<NetSent> hits = net_.OfType(kMV2NetHitOn);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].payload, told(kPeer));
    EXPECT_EQ(hits[1].payload, told(kBehindFirst));
    EXPECT_EQ(hits[2].payload, told(kTurnedTo));
    for (const NetSent& hit : hits) {
        EXPECT_EQ(hit.to, kHost);
        EXPECT_EQ(hit.flags, 1u);
    }
    // 100 ms on, the next shot's words go.
    PlatformAdvanceClock(100);
    for (int32_t frame = 0; frame < 4; ++frame)
        Frame(craft);
    EXPECT_EQ(net_.OfType(kMV2NetHitOn).size(), 6u);
    net_.sent.clear();
    MV2DamageObject(craft, Record(kAside)->craft, nullptr, 1.0f, 0);
    EXPECT_TRUE(net_.OfType(kMV2NetHitOn).empty()) << "a copy struck here is no word";
    Release(0);
    // The same shots from the host's player.
    gMV2NetHost = 1;
    net_.hostId = kLocal;
    Press(0);
    for (int32_t frame = 0; frame < 4; ++frame)
        Frame(craft);
    EXPECT_TRUE(net_.OfType(kMV2NetHitOn).empty());
    Feed(kAside, Killed(kLocal));
    EXPECT_EQ(gMV2Net.frags, 0) << "the player aside was never on the shot's line";
    Feed(kBehindFirst, Killed(kLocal));
    Feed(kPeer, Killed(kLocal));
    EXPECT_EQ(gMV2Net.frags, 2);
    Release(0);
}

// A joining machine shows the host's frag table: each row's player its frags, its own player's
// included, and a record made later takes its row; a table from another player, one whose rows
// pass its size, and its own count of deaths told change nothing. Its own player's death by its
// own doing goes to the host, which takes one frag off and tells everyone.
TEST_F(NetTest, EveryMachineShowsTheHostsFragTable) {
    auto table = [](std::vector<std::pair<uint32_t, int32_t>> rows) {
        std::vector<uint8_t> b = Game(kMV2NetScores, 8 + 8 * rows.size());
        b[5] = uint8_t(rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            Put32(b, 8 + 8 * i, rows[i].first);
            Put32(b, 12 + 8 * i, uint32_t(rows[i].second));
        }
        return b;
    };
    Feed(kPeer, StateMessage(P(0, 0, 0), 1));
    Feed(kHost, StateMessage(P(1, 0, 0), 1));
    Feed(kHost, table({{kHost, 2}, {kLocal, 1}, {kPeer, 4}, {kPeer + 1, 3}}));
    EXPECT_EQ(Record(kHost)->frags, 2);
    EXPECT_EQ(Record(kPeer)->frags, 4);
    EXPECT_EQ(gMV2Net.frags, 1);
    Feed(kPeer + 1, StateMessage(P(2, 0, 0), 1));
    EXPECT_EQ(Record(kPeer + 1)->frags, 3) << "a record made after the table";
    Feed(kPeer, table({{kPeer, 9}, {kLocal, 9}}));
    std::vector<uint8_t> cut = table({{kPeer, 7}, {kLocal, 7}});
    cut[5] = 3; // a row more than the message holds
    Feed(kHost, cut);
    cut[5] = uint8_t(kMV2NetScoreRows + 1);
    Feed(kHost, cut);
    Feed(kPeer + 1, Killed(kPeer));
    EXPECT_EQ(Record(kPeer)->frags, 4);
    EXPECT_EQ(gMV2Net.frags, 1);
    // A frag lost by its own doing.
    net_.sent.clear();
    MV2NetAddLocalFrags(-1);
    ASSERT_EQ(net_.OfType(kMV2NetKilled).size(), 1u);
    EXPECT_EQ(net_.OfType(kMV2NetKilled)[0].to, 0u) << "every machine tells it; the host counts it";
    EXPECT_EQ(Get32(net_.OfType(kMV2NetKilled)[0].payload, 8), 0u);
    gMV2NetHost = 1;
    net_.hostId = kLocal;
    net_.sent.clear();
    Feed(kPeer, Killed(0));
    Feed(kPeer, Killed(0)); // once a life
    EXPECT_EQ(Record(kPeer)->frags, 3);
    ASSERT_EQ(net_.OfType(kMV2NetScores).size(), 1u);
    EXPECT_EQ(net_.OfType(kMV2NetScores)[0].to, 0u);
}

// The level's pickups are made on every machine and numbered alike: the host's word of one this
// machine holds under its id makes no second, while one under a new id is made; the word that it
// went removes the one held.
TEST_F(NetTest, AHostsObjectHeldUnderItsIdIsNotMadeTwice) {
    BodyType(447, sizeof(MV2PickupData), 0.3f);
    const std::vector<uint8_t> first = SpawnedMessage(447); // id 17
    std::vector<uint8_t> other = SpawnedMessage(447);
    Put32(other, 8, 18);
    std::vector<uint8_t> removed = Game(kMV2NetObjectRemoved, 12);
    Put32(removed, 8, 17);
    const struct {
        std::vector<uint8_t> message;
        int32_t held;
    } steps[] = {{first, 1}, {first, 1}, {other, 2}, {removed, 1}, {removed, 1}};
    for (const auto& step : steps) {
        Feed(kHost, step.message);
        EXPECT_EQ(ObjectsOfType(447), step.held) << "after type " << int(step.message[4]);
    }
}

// A host that floods a joining machine with objects: those it cannot make give one box for the
// session, the rest a line per type; it makes no more than its share a second; places outside
// the level or not numbers make nothing, and a spawn point far outside the level is not used.
TEST_F(NetTest, AHostsObjectsAreBoundedAndRefusedQuietly) {
    ModelType(450, 0.5f);
    PlatformClearMessageBoxes();
    for (int32_t i = 0; i < 10000; ++i)
        Feed(kHost, SpawnedMessage(uint16_t(447 + i % 3))); // no model here
    EXPECT_EQ(ObjectsOfType(447) + ObjectsOfType(448) + ObjectsOfType(449), 0);
    ASSERT_EQ(PlatformMessageBoxes().size(), 1u);
    EXPECT_STREQ(PlatformMessageBoxes()[0].text.c_str(), "Nothing to create");

    for (int32_t i = 0; i < 10000; ++i)
        Feed(kHost, SpawnedMessage(450));
    EXPECT_EQ(ObjectsOfType(450), int32_t(kMV2NetSpawnsPerSecond));
    EXPECT_EQ(PlatformMessageBoxes().size(), 1u);

    MV2NetReset();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        TvV3d at;
        bool made;
    } places[] = {{{1e30f, 50, 50}, false}, {{50, -1e30f, 50}, false}, {{50, 50, inf}, false},
                  {{5000, 50, 50}, false},  {{150, 50, 50}, true}};
    for (const auto& place : places) {
        const int32_t before = ObjectsOfType(450);
        std::vector<uint8_t> m = SpawnedMessage(450);
        PutV(m, 16, place.at);
        Feed(kHost, m);
        EXPECT_EQ(ObjectsOfType(450) > before, place.made) << place.at.x << " " << place.at.y;
    }

    std::vector<uint8_t> spawn = Game(0, 36);
    PutV(spawn, 8, {1e30f, 1e30f, 1e30f});
    PutV(spawn, 20, {1, 0, 0});
    Put32(spawn, 32, 0x0CFFFFFF);
    Feed(kHost, spawn);
    ASSERT_EQ(gMV2Net.spawnData, 1);
    TvV3d at{}, direction{};
    MV2NetGetSpawnPoint(&at, &direction);
    EXPECT_TRUE(MV2NetInLevel(at)) << at.x;
}

// A killer is not carried into its victim's next life: the host's shot sinks this machine's
// craft, whose death names the host; struck again in its dead second or not, the next craft's
// death with no attacker of its own (its hull failing) names nobody and costs its own frag.
TEST_F(NetTest, AKillerIsNotCarriedIntoTheNextLife) {
    const MV2MPWeaponRow saved = *MV2GetMPWeaponRow(0);
    MV2GetMPWeaponRow(0)->damage = 1.0f;
    gMV2Net.running = 1;
    for (const bool struckWhileDead : {false, true}) {
        SCOPED_TRACE(struckWhileDead ? "struck in its dead second" : "not struck again");
        MV2NetReset();
        MV2Object* craft = SpawnPlayer();
        ASSERT_NE(craft, nullptr);
        Feed(kHost, StateMessage(TvV3dAdd(craft->matrix->pos, {0, 0, 5}), 1));
        MV2Object* killer = Record(kHost)->craft;
        ASSERT_NE(killer, nullptr);
        auto shot = [&](MV2Object* target) {
            MV2SetDamageSource(killer);
            MV2DamageObject(killer, target, nullptr, 1e6f, 0);
            MV2SetDamageSource(nullptr);
        };
        auto lastDeath = [&] {
            const std::vector<NetSent> deaths = net_.OfType(kMV2NetKilled);
            return deaths.empty() ? uint32_t(-1) : Get32(deaths.back().payload, 8);
        };
        Frame(craft); // in play
        net_.sent.clear();
        shot(craft);
        Frame(craft);
        EXPECT_EQ(lastDeath(), kHost) << "the host's kill";
        if (struckWhileDead) shot(craft);
        // The dead second passes and the wreck goes; the next network update makes a new craft.
        const MV2ObjectHandle wreck = craft->handle;
        for (int32_t frame = 0; frame < 60 && MV2ObjectHandleAlive(wreck); ++frame)
            Frame(craft);
        ASSERT_FALSE(MV2ObjectHandleAlive(wreck)) << "the wreck stayed";
        ASSERT_EQ(MV2GetPlayerObject(), nullptr);
        MV2NetUpdate();
        MV2Object* next = MV2GetPlayerObject();
        ASSERT_NE(next, nullptr);
        Frame(next);
        net_.sent.clear();
        next->energy = -1.0f;
        Frame(next);
        EXPECT_EQ(lastDeath(), 0u) << "the next life's death";
        MV2ObjectSendMessage(next, 4, 0, 0);
    }
    *MV2GetMPWeaponRow(0) = saved;
}

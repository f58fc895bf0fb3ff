// Deaths in a match between two machines, played one machine after the other in this process:
// the victim's machine dies of the shot its copy of the killer's craft fires there, and what it
// sends is handed to the killer's machine. Every death is named, counted and told on both.
#include <cstring>
#include <string>

#include "game/creatures/pirates.h"
#include "engine/core/raster.h"
#include "engine/core/texture.h"
#include "game/effects/explosions.h"
#include "shell/frametimer.h"
#include "game/player/bulletgun.h"
#include "game/player/machinegun.h"
#include "game/player/pickups.h"
#include "game/player/shotgun.h"
#include "game/player/shots.h"
#include "game/player/weapons.h"
#include "tests/game/multiplayer/net_fixture.h"
#include "tests/support/mesh_clump.h"

namespace netkills_test {

class NetKillTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        net_.Seat(kLocal); // this machine, when it plays the session's host
        // The bullets' blasts, their pictures plain rasters.
        savedRead_ = TvTextureGetReadCallBack();
        TvTextureSetReadCallBack([](const char* name, const char*) {
            TvTexture* t = TvTextureCreate(TvRasterCreate(4, 4, 0, kTvRasterTypeTexture));
            if (t) TvTextureSetName(t, name);
            return t;
        });
        ASSERT_EQ(MV2InitialiseExplosions(), 1);
        BodyType(145, sizeof(MV2BulletData), 0.05f); // the bullet gun's shot
        BodyType(292, sizeof(MV2PinRecord), 0.1f)->words[7] |= kMV2TypeCollidesObjects; // the pin gun's
        // Every craft a hull that a shot's line strikes.
        MV2ObjectType* hull = CraftType(0);
        TpClumpDestroy(hull->model);
        hull->model = MakeMeshClump({BoxMesh(1.0f)});
        MV2SetAllAtomicFlags(hull->model, kTpAtomicCollisionTest | kTpAtomicRender);
        for (int32_t row = 0; row < 6; ++row) {
            saved_[row] = *MV2GetMPWeaponRow(row);
            MV2GetMPWeaponRow(row)->damage = 1.0f;
        }
    }
    void TearDown() override {
        for (int32_t row = 0; row < 6; ++row)
            *MV2GetMPWeaponRow(row) = saved_[row];
        std::snprintf(gMV2Settings.playerName, sizeof gMV2Settings.playerName, "LOCAL");
        MV2ShutdownExplosions();
        TvTextureSetReadCallBack(savedRead_);
        NetTest::TearDown();
    }

    // This process becomes machine `id` of a fresh match that `host` hosts, its player `name`.
    void Become(uint32_t id, uint32_t host, const char* name) {
        for (MV2NetRemotePlayer& r : gMV2NetPlayers)
            if (r.inUse && r.craft && MV2ObjectHandleAlive(r.handle)) MV2ObjectSendMessage(r.craft, 4, 0, 0);
        if (MV2Object* craft = MV2GetPlayerObject()) MV2ObjectSendMessage(craft, 4, 0, 0);
        gMV2Net.localId = id;
        gMV2NetHost = id == host ? 1 : 0;
        net_.hostId = host;
        std::snprintf(gMV2Settings.playerName, sizeof gMV2Settings.playerName, "%s", name);
        MV2NetReset();
        gMV2Net.gameEnded = 0;
        gMV2Net.fragLimit = 5;
        gMV2Net.running = 1;
        gMV2GameType = gMV2NetHost ? 3 : 4;
        net_.sent.clear();
    }
    // This machine's craft in play.
    MV2Object* InPlay() {
        if (!MV2SpawnPlayer()) return nullptr;
        MV2Object* craft = MV2GetPlayerObject();
        MV2RemoveAllWeapons(&Sub(craft)->weapons);
        MV2RemoveAllTools(&Sub(craft)->tools);
        Frame(craft);
        return craft;
    }
    // This process becomes machine `id` of a match `host` hosts, its player the victim with its
    // craft in play, and player `killer` comes into play 4 units ahead of it. Null when the craft
    // never came into play.
    MV2Object* VictimFacingKiller(uint32_t id, uint32_t host, uint32_t killer) {
        Become(id, host, "VICTIM");
        MV2Object* craft = InPlay();
        if (craft) Meet(killer, "KILLER", TvV3dAdd(craft->matrix->pos, {0, 0, -4}));
        return craft;
    }
    // Player `id` called `name` comes into play here at `at`.
    void Meet(uint32_t id, const char* name, TvV3d at) {
        Feed(id, StateMessage(at, 1));
        std::vector<uint8_t> answer = Game(kMV2NetNameAnswer, 40);
        std::memcpy(&answer[5], name, std::strlen(name));
        Feed(id, answer);
        Ready();
    }
    // A third of a second of the game's frames of the craft: their guns ready to fire.
    static void Ready() {
        for (int32_t frame = 0; frame < 10; ++frame) {
            for (const MV2NetRemotePlayer& r : gMV2NetPlayers)
                if (r.inUse && r.craft && MV2ObjectHandleAlive(r.handle)) MV2ObjectSendMessage(r.craft, 2, 0, 0);
            Frame(MV2GetPlayerObject());
        }
        TvFrameSyncDirty();
    }
    // Player `from` fires its weapon of slot `slot` at this machine's craft, as its machine tells.
    void ShotFrom(uint32_t from, uint8_t slot) {
        std::vector<uint8_t> hit = Game(kMV2NetWeaponHit, 24);
        PutV(hit, 8, {0, 0, 0});
        hit[20] = slot;
        TvFrameSyncDirty(); // the craft's places for the shot's queries
        Feed(from, hit);
    }
    // Frames of this machine's craft and of the shots in flight, until the craft has died (at most
    // two seconds).
    static void PlayUntilDead(MV2Object* craft) {
        for (int32_t frame = 0; frame < 60 && MV2GetPlayerObject() == craft && craft->energy < 1000.0f;
             ++frame) {
            for (int32_t type : {145, 292})
                for (MV2Object* shot : Objects(type))
                    MV2ObjectSendMessage(shot, 2, 0, 0);
            Frame(craft);
        }
    }
    static std::vector<MV2Object*> Objects(int32_t type) {
        struct Found {
            int32_t type;
            std::vector<MV2Object*> list;
        } found{type, {}};
        MV2NetForEachWorldObject(
            [](MV2Object* o, void* data) {
                auto* f = static_cast<Found*>(data);
                if (int32_t(o->typeWord & kMV2ObjectTypeMask) == f->type) f->list.push_back(o);
                return true;
            },
            &found);
        return found.list;
    }
    // Whether a line of the ticker says `text`.
    static bool Tells(const std::string& text) {
        for (const MV2NetTickerLine& l : gMV2NetTicker)
            if (std::strstr(l.text, text.c_str())) return true;
        return false;
    }
    // The last message of `type` this machine sent.
    std::vector<uint8_t> Last(uint8_t type) const {
        const std::vector<NetSent> all = net_.OfType(type);
        return all.empty() ? std::vector<uint8_t>{} : all.back().payload;
    }
    int32_t FragsOf(uint32_t id) {
        if (id == gMV2Net.localId) return gMV2Net.frags;
        MV2NetRemotePlayer* r = Record(id);
        return r ? r->frags : -99;
    }

    // A wide world of water, the bullet's flight across it; hulls of half a unit, a gun's mount 0.8
    // beside the middle, as the sample's crafts carry their guns.
    void WideWaterAndMountedGuns() {
        TpWorldDestroy(world_);
        world_ = LeafWorld(600.0f, 1.0f);
        ASSERT_NE(world_, nullptr);
        TV_ENGINE->worldLibrary = MV2World = world_;
        MV2SetWaterHeight(590.0f);
        gMV2Level.startPosition = {300.0f, 300.0f, 300.0f};
        MV2ObjectType* hull = CraftType(0);
        TpClumpDestroy(hull->model);
        MeshPart mount = BoxMesh(0.05f, 200);
        mount.offset = {0.8f, 0.0f, 0.5f};
        hull->model = MakeMeshClump({mount, BoxMesh(0.5f)}); // the hull its root part, the last
        MV2SetAllAtomicFlags(hull->model, kTpAtomicCollisionTest | kTpAtomicRender);
    }
    // The shooter's machine's shots gone, this process becomes the victim's machine, the host,
    // its craft in play.
    MV2Object* VictimsMachine() {
        for (int32_t type : {145, 292})
            for (MV2Object* shot : Objects(type))
                MV2ObjectSendMessage(shot, 4, 1, 0);
        Become(kLocal, kLocal, "VICTIM");
        return InPlay();
    }
    // Frames of this machine's craft and of the shots in flight, until `done` (at most two
    // seconds).
    template <typename Done> static void PlayShots(MV2Object* craft, Done done) {
        for (int32_t frame = 0; frame < 60 && !done(); ++frame) {
            for (int32_t type : {145, 292})
                for (MV2Object* shot : Objects(type))
                    MV2ObjectSendMessage(shot, 2, 0, 0);
            Frame(craft);
        }
    }

    MV2MPWeaponRow saved_[6];
    TvTextureReadCallBack savedRead_ = nullptr;
};

// One kill by each weapon of a match: the host's craft dies of the shot the joiner's machine
// tells and the host's copy of the joiner's craft, behind it and facing it, fires. Both machines
// name the killer, count its frag and leave the victim's row alone.
TEST_F(NetKillTest, EachMatchWeaponsKillIsTheKillersFragOnBothMachines) {
    struct Case {
        const char* weapon;
        uint8_t slot;
    };
    const Case cases[] = {{"bullet gun", 21}, {"shotgun", 9}, {"machine gun", 10}, {"rapid pin gun", 27}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weapon);
        // The victim's machine, the host.
        MV2Object* craft = VictimFacingKiller(kLocal, kLocal, kPeer);
        ASSERT_NE(craft, nullptr);
        ASSERT_NE(Record(kPeer), nullptr);
        craft->energy = 0.01f;
        ShotFrom(kPeer, c.slot);
        PlayUntilDead(craft);
        const std::vector<uint8_t> killed = Last(kMV2NetKilled), table = Last(kMV2NetScores);
        ASSERT_FALSE(killed.empty()) << "the craft did not die";
        EXPECT_EQ(Get32(killed, 8), kPeer) << "the death names nobody";
        EXPECT_TRUE(Tells("KILLER killed VICTIM"));
        EXPECT_EQ(FragsOf(kPeer), 1);
        EXPECT_EQ(FragsOf(kLocal), 0);

        // The killer's machine hears the victim's word and the host's table.
        Become(kPeer, kLocal, "KILLER");
        ASSERT_NE(InPlay(), nullptr);
        Meet(kLocal, "VICTIM", P(0, 0, 20));
        Feed(kLocal, killed);
        if (!table.empty()) Feed(kLocal, table);
        EXPECT_TRUE(Tells("KILLER killed VICTIM"));
        EXPECT_EQ(FragsOf(kPeer), 1);
        EXPECT_EQ(FragsOf(kLocal), 0);
    }
}

// Every weapon a match gives strikes on the victim's machine where it struck on its shooter's:
// the shooter aims its craft's middle (in a match the middle of its view) at the victim, which
// lies off every axis as far off as the weapon reaches, and fires with the fire key; the victim's
// machine, told of the shot, plays it from its copy of the shooter's craft, which faces elsewhere
// (its states' way), and its craft is struck. The crafts carry their guns on mounts beside their
// middle, as the sample's do (the machine gun's line left the mount and passed beside a craft 6
// units ahead). Aimed beside the victim, the shot misses on both.
TEST_F(NetKillTest, EveryMatchWeaponStrikesAsFarAsItReachesOnBothMachines) {
    WideWaterAndMountedGuns();
    struct Case {
        const char* weapon;
        uint8_t slot;
        float distance;
        TvV3d way;          // from the shooter to the victim
        float beside = 0.0f; // how far beside the victim's middle the shooter aims
        bool struck = true;
    };
    const TvV3d ways[] = {{0.48f, 0.36f, -0.8f}, {-0.6f, -0.48f, 0.64f}, {0.64f, -0.6f, 0.48f}, {-0.36f, 0.8f, 0.48f}};
    const Case cases[] = {
        {"machine gun, the victim in the middle of the view", 10, 6.0f, ways[0]},
        {"machine gun, as far as its line runs", 10, kMV2MachineGunReach - 0.4f, ways[1]},
        {"machine gun, beside the victim", 10, 20.0f, ways[2], 2.0f, false},
        {"shotgun, as far as its pellets run", 9, kMV2ShotgunReach - 0.4f, ways[3]},
        // (A bullet's first frames go on leaving its craft.)
        {"bullet gun, as far as its bullets fly", 21, kMV2BulletSpeed * kMV2BulletLife - 10.0f, ways[0]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weapon);
        TvV3d way;
        ASSERT_GT(TvV3dNormalize(&way, &c.way), 0.99f);
        // The shooter's machine: its volleys at the victim, until one strikes there (a hitscan
        // gun's) or four have gone (shots in flight strike later).
        Become(kPeer, kLocal, "KILLER");
        MV2Object* craft = InPlay();
        ASSERT_NE(craft, nullptr);
        const TvV3d from = craft->matrix->pos;
        Meet(kLocal, "VICTIM", TvV3dAdd(from, TvV3dScale(way, c.distance)));
        MV2NetRemotePlayer* victim = Record(kLocal);
        ASSERT_TRUE(victim && victim->craft);
        victim->craft->energy = 1.0e6f; // as every frame of a match keeps it
        const TvV3d across = TvV3dCross(way, {0.0f, 1.0f, 0.0f});
        const TvV3d aim = TvV3dAdd(victim->craft->matrix->pos, TvV3dScale(across, c.beside / MV2ShotLength(across)));
        MV2SubData* sub = Sub(craft);
        MV2AddWeapon(&sub->weapons, sub, nullptr, c.slot, 0, craft)->ammunition = 30;
        Ready();
        const bool hitscan = c.slot == 9 || c.slot == 10;
        std::vector<std::vector<uint8_t>> words;
        bool struckHere = false;
        for (int32_t volley = 0; volley < 4 && !struckHere; ++volley) {
            const float before = victim->craft->energy;
            net_.sent.clear();
            MV2ShotFaceAlong(craft->matrix, MV2ShotUnit(TvV3dSub(aim, craft->matrix->pos)));
            MV2ShotSyncFrame(craft);
            TvFrameSyncDirty();
            Press(0);
            Frame(craft);
            Release(0);
            for (int32_t frame = 0; frame < 20; ++frame)
                Frame(craft);
            struckHere = hitscan && victim->craft->energy < before;
            for (const NetSent& sent : net_.OfType(kMV2NetWeaponHit))
                if (sent.to == kLocal) words.push_back(sent.payload);
            PlatformAdvanceClock(700);
        }
        ASSERT_FALSE(words.empty()) << "the shot's word never went to the victim " << c.distance << " units off";
        if (hitscan) EXPECT_EQ(struckHere, c.struck) << "on the shooter's screen";

        // The victim's machine: its copy of the shooter's craft, where the shooter's states put it
        // and facing their way, plays the shots it is told of.
        MV2Object* target = VictimsMachine();
        ASSERT_NE(target, nullptr);
        Meet(kPeer, "KILLER", TvV3dSub(target->matrix->pos, TvV3dScale(way, c.distance)));
        target->energy = 100.0f;
        // Struck: its energy fell, or it sank.
        const auto struck = [&] { return MV2GetPlayerObject() != target || target->energy < 100.0f; };
        for (const std::vector<uint8_t>& word : words) {
            Feed(kPeer, word);
            PlayShots(target, struck);
            PlatformAdvanceClock(700);
        }
        EXPECT_EQ(struck(), c.struck) << "on the victim's machine";
    }
}

// A shot strikes on the victim's machine only what it struck on its shooter's, however far that
// machine's copy of the shooter's craft lies from where the shooter's screen had it: each weapon of
// a match is fired along the shooter's nose (world +z) with a craft 5 units behind it, one 5 units
// beside it and one 8 units ahead of it. The victim's machine plays the shot from its copy of the
// shooter, put 0, 1.5 and 3 units off: ahead along the nose for the craft behind, ahead and away
// for the craft beside (60 degrees off the nose), the ways a copy's lag once turned the shot on
// them; across the nose for the craft ahead. Or, with no copy put off, the
// game's own smoothing makes the difference: the victim swims away at 6 units a second, and the
// shooter's machine shows its copy trailing. The crafts behind and beside lose nothing; the craft
// ahead is struck on both.
TEST_F(NetKillTest, AShotStrikesOnTheVictimsMachineOnlyWhatItStruckOnTheShooters) {
    WideWaterAndMountedGuns();
    const TvV3d nose{0.0f, 0.0f, 1.0f}, across{1.0f, 0.0f, 0.0f};
    struct Place {
        const char* name;
        TvV3d way; // from the shooter to the victim
        float distance;
        TvV3d off; // the way the victim's machine has its copy of the shooter off
        bool struck;
    };
    const Place places[] = {{"behind", {0.0f, 0.0f, -1.0f}, 5.0f, nose, false},
                            {"beside", across, 5.0f, {-0.8660254f, 0.0f, 0.5f}, false},
                            {"ahead", nose, 8.0f, across, true}};
    const struct {
        const char* name;
        uint8_t slot;
    } weapons[] = {{"machine gun", 10}, {"shotgun", 9}, {"bullet gun", 21}, {"rapid pin gun", 27}};
    constexpr float kSmoothed = -1.0f; // the copy off as the game's smoothing leaves it
    for (const auto& weapon : weapons)
        for (const Place& place : places)
            for (const float off : {0.0f, 1.5f, 3.0f, kSmoothed}) {
                char trace[96];
                std::snprintf(trace, sizeof trace, "%s, the victim %s, the copy off %s%.1f",
                              weapon.name, place.name, off == kSmoothed ? "by the smoothing" : "",
                              off == kSmoothed ? 0.0 : off);
                SCOPED_TRACE(trace);
                // The shooter's machine: its craft faces along the nose, the victim's copy where
                // its states put it.
                Become(kPeer, kLocal, "KILLER");
                MV2Object* craft = InPlay();
                ASSERT_NE(craft, nullptr);
                MV2ShotFaceAlong(craft->matrix, nose);
                MV2ShotSyncFrame(craft);
                const TvV3d from = craft->matrix->pos;
                TvV3d truth = TvV3dAdd(from, TvV3dScale(place.way, place.distance));
                Meet(kLocal, "VICTIM", truth);
                MV2NetRemotePlayer* victim = Record(kLocal);
                ASSERT_TRUE(victim && victim->craft);
                MV2SubData* sub = Sub(craft);
                MV2WeaponRecord* gun =
                    MV2AddWeapon(&sub->weapons, sub, nullptr, weapon.slot, 0, craft);
                ASSERT_NE(gun, nullptr);
                gun->ammunition = 30;
                Ready();
                for (int32_t frame = 0; frame < 60 && gun->reloadCountdown > 0; ++frame)
                    Frame(craft);
                if (off == kSmoothed) {
                    // The victim swims away at 6 units a second, its state here every 100 ms, for
                    // two seconds of the game's frames.
                    uint8_t sequence = 2;
                    for (int32_t frame = 1; frame <= 60; ++frame) {
                        truth = TvV3dAdd(truth, TvV3dScale(place.way, 6.0f * 0.033f));
                        if (frame % 3 == 0) Feed(kLocal, StateMessage(truth, sequence++));
                        gMV2FrameTimer.ticks = 1.0f;
                        MV2NetUpdate();
                        PlatformAdvanceClock(33);
                        Frame(craft);
                    }
                    ASSERT_GT(MV2ShotLength(TvV3dSub(truth, victim->craft->matrix->pos)), 1.5f)
                        << "the copy does not trail";
                }
                victim->craft->energy = 1.0e6f; // as every frame of a match keeps it
                TvFrameSyncDirty();
                net_.sent.clear();
                Press(0);
                Frame(craft);
                Release(0);
                PlayShots(craft, [] { return false; });
                // The pin gun's pins leave its mount, 0.8 beside the middle, and pass beside the
                // hull ahead on both screens; every other gun's shot leaves the middle.
                const bool strikes = place.struck && weapon.slot != 27;
                EXPECT_EQ(victim->craft->energy < 1.0e6f, strikes) << "on the shooter's screen";
                std::vector<std::vector<uint8_t>> words;
                for (const NetSent& sent : net_.OfType(kMV2NetWeaponHit))
                    if (sent.to == kLocal) words.push_back(sent.payload);
                ASSERT_FALSE(words.empty()) << "the shot's word never went to the victim";

                // The victim's machine: its craft where it truly is, the copy of the shooter's
                // craft where the shooter's screen had it, or off.
                MV2Object* target = VictimsMachine();
                ASSERT_NE(target, nullptr);
                const TvV3d copy = TvV3dSub(target->matrix->pos, TvV3dSub(truth, from));
                Meet(kPeer, "KILLER",
                     TvV3dAdd(copy, TvV3dScale(place.off, off == kSmoothed ? 0.0f : off)));
                MV2Object* shooter = Record(kPeer) ? Record(kPeer)->craft : nullptr;
                ASSERT_NE(shooter, nullptr);
                target->energy = 100.0f;
                const auto struck = [&] {
                    return MV2GetPlayerObject() != target || target->energy < 100.0f;
                };
                for (const std::vector<uint8_t>& word : words) {
                    TvFrameSyncDirty();
                    Feed(kPeer, word);
                    const MV2WeaponRecord* gun = MV2GetCurrentWeapon(shooter);
                    ASSERT_TRUE(gun && gun->slot == weapon.slot && gun->reloadCountdown > 0)
                        << "the copy did not fire";
                    PlayShots(target, struck);
                    PlatformAdvanceClock(700);
                }
                EXPECT_EQ(struck(), strikes)
                    << "on the victim's machine: " << 100.0f - target->energy << " lost";
            }
}

// A player's death counts as the host's kill only where the host's shot may have struck the craft:
// the host fires its machine gun along its nose with a joiner's craft 3 units behind it, or 6
// ahead, and the joiner's machine then tells that its craft died, naming the host.
TEST_F(NetKillTest, ADeathBehindTheShooterIsNotItsKill) {
    for (const float ahead : {-3.0f, 6.0f}) {
        SCOPED_TRACE(ahead);
        Become(kLocal, kLocal, "KILLER");
        MV2Object* craft = InPlay();
        ASSERT_NE(craft, nullptr);
        MV2ShotFaceAlong(craft->matrix, {0.0f, 0.0f, 1.0f});
        MV2ShotSyncFrame(craft);
        Meet(kPeer, "VICTIM", TvV3dAdd(craft->matrix->pos, {0.0f, 0.0f, ahead}));
        MV2SubData* sub = Sub(craft);
        ASSERT_NE(MV2AddWeapon(&sub->weapons, sub, nullptr, 10, 0, craft), nullptr);
        TvFrameSyncDirty();
        MV2NetSendWeaponHit();
        std::vector<uint8_t> killed = Game(kMV2NetKilled, 12);
        Put32(killed, 8, kLocal);
        Feed(kPeer, killed);
        EXPECT_EQ(FragsOf(kLocal), ahead > 0.0f ? 1 : 0);
    }
}

// A word may put its shot's start where its shooter's machine had it, but no further than a lag
// from the copy of the shooter's craft: a forged word that puts it 3 units from the craft, a
// hundred from the copy, with its line through the craft, strikes nothing, whether it says the
// line ran away from the craft or passed it (its line then far off the copy's way to the craft).
TEST_F(NetKillTest, AShotLeavesNoFurtherFromItsShootersCopyThanALag) {
    const struct {
        uint8_t passed;
        uint8_t axis; // the byte of the line's direction that is 1: +x or +z
    } cases[] = {{0, 23}, {2, 21}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.passed));
        Become(kLocal, kLocal, "VICTIM");
        MV2Object* craft = InPlay();
        ASSERT_NE(craft, nullptr);
        Meet(kPeer, "KILLER", TvV3dAdd(craft->matrix->pos, {0, 0, -100}));
        craft->energy = 100.0f;
        std::vector<uint8_t> hit = Game(kMV2NetWeaponHit, 24);
        PutV(hit, 8, {0, 0, 0}); // the shot's point: the craft's middle
        hit[20] = 10;
        hit[5] = uint8_t(1 | c.passed);
        hit[6] = 48; // three units along the line
        hit[c.axis] = 127;
        TvFrameSyncDirty();
        Feed(kPeer, hit);
        EXPECT_EQ(craft->energy, 100.0f);
    }
}

// A hit that names no player (the level's, a creature's) leaves the player who struck the craft
// before in that life its killer.
TEST_F(NetKillTest, AHitWithoutASourceKeepsTheShooterNamedBefore) {
    MV2Object* craft = VictimFacingKiller(kLocal, kLocal, kPeer);
    ASSERT_NE(craft, nullptr);
    craft->energy = 100.0f;
    ShotFrom(kPeer, 10);
    ASSERT_LT(craft->energy, 100.0f) << "the shot missed";
    craft->energy = 0.01f;
    MV2DamageObject(nullptr, craft, nullptr, 1.0f, 0);
    PlayUntilDead(craft);
    const std::vector<uint8_t> killed = Last(kMV2NetKilled);
    ASSERT_FALSE(killed.empty());
    EXPECT_EQ(Get32(killed, 8), kPeer);
    EXPECT_EQ(FragsOf(kPeer), 1);
}

// A player's hit counts for a kill only while it is recent: the machine gun strikes the craft once,
// the game's frames run on, and then the craft, at its last gasp, rams a third player's craft
// swimming ahead of it and dies of the blow. Five seconds on, the death is the shooter's kill; a
// minute on, it names nobody: told as the player's own loss, a frag less for it and none for the
// shooter.
TEST_F(NetKillTest, ARamLongAfterAHitIsThePlayersOwnDeath) {
    // The game's frame (the objects, their bodies and blows, the network), then the clocks move
    // on.
    const auto frame = [] {
        gMV2FrameTimer.ticks = 1.0f;
        MV2UpdateGameFrame();
        gMV2FrameTimer.frameClock += 33;
        PlatformAdvanceClock(33);
    };
    const struct {
        uint32_t afterMs;
        bool shootersKill;
    } cases[] = {{5000, true}, {60000, false}};
    MV2GetObjectType(0)->words[7] |= kMV2TypeCollidesObjects; // craft meet craft
    for (const auto& c : cases) {
        SCOPED_TRACE(c.afterMs);
        // The match brings the player's craft into play; the shooter comes 4 units off.
        Become(kLocal, kLocal, "VICTIM");
        frame();
        MV2Object* craft = MV2GetPlayerObject();
        ASSERT_NE(craft, nullptr);
        Meet(kPeer, "KILLER", TvV3dAdd(craft->matrix->pos, {0, 0, -4}));
        craft->energy = 100.0f;
        ShotFrom(kPeer, 10);
        ASSERT_LT(craft->energy, 100.0f) << "the shot missed";
        const uint32_t hit = gMV2FrameTimer.frameClock;
        while (gMV2FrameTimer.frameClock - hit < c.afterMs)
            frame();
        ASSERT_EQ(MV2GetPlayerObject(), craft) << "the craft died before the ram";
        net_.sent.clear();
        // The third player's craft lies just ahead, and the craft swims into it.
        Meet(kPeer + 1, "THIRD", TvV3dAdd(craft->matrix->pos, TvV3dScale(craft->matrix->at, 2.5f)));
        craft->energy = 0.001f;
        craft->body->velocity = TvV3dScale(craft->matrix->at, 0.3f);
        for (int32_t f = 0; f < 90 && Last(kMV2NetKilled).empty(); ++f)
            frame();
        const std::vector<uint8_t> killed = Last(kMV2NetKilled);
        ASSERT_FALSE(killed.empty()) << "the ram did not sink the craft";
        EXPECT_LT(gMV2FrameTimer.frameClock - hit, c.afterMs + 3000) << "the ram came late";
        if (c.shootersKill) {
            EXPECT_EQ(Get32(killed, 8), kPeer);
            EXPECT_TRUE(Tells("KILLER killed VICTIM"));
            EXPECT_EQ(FragsOf(kPeer), 1);
            EXPECT_EQ(FragsOf(kLocal), 0);
        } else {
            EXPECT_EQ(Get32(killed, 8), 0u) << "the death names a player";
            EXPECT_TRUE(Tells("VICTIM was lost"));
            EXPECT_FALSE(Tells("killed VICTIM"));
            EXPECT_EQ(FragsOf(kPeer), 0);
            EXPECT_EQ(FragsOf(kLocal), -1);
        }
        EXPECT_EQ(FragsOf(kPeer + 1), 0);
    }
}

// Each machine breaks a sunk craft up by its own draws, so the wreckage of a match lies otherwise
// on each: a shot that strikes the victim on its killer's screen strikes it through wreckage on the
// victim's too.
TEST_F(NetKillTest, AShotStrikesThroughTheWreckageOfAMatch) {
    BodyType(3, 0, 0.3f); // the wreckage's pieces
    std::vector<MeshPart> parts;
    for (int32_t i = 0; i < 5; ++i) {
        MeshPart box = BoxMesh(0.3f);
        box.offset = {0.6f * float(i) - 1.2f, 0.0f, 0.0f};
        parts.push_back(box);
    }
    MV2ObjectType* wrecked = ModelType(450, 1.0f);
    TpClumpDestroy(wrecked->model);
    wrecked->model = MakeMeshClump(parts);
    MV2SetAllAtomicFlags(wrecked->model, kTpAtomicCollisionTest | kTpAtomicRender);
    for (const uint8_t slot : {uint8_t(21), uint8_t(10)}) {
        SCOPED_TRACE(int(slot));
        MV2Object* craft = VictimFacingKiller(kLocal, kLocal, kPeer);
        ASSERT_NE(craft, nullptr);
        // A craft sunk between them, broken up where it lay.
        const TvV3d between = TvV3dAdd(craft->matrix->pos, {0, 0, -2});
        const float at[3] = {between.x, between.y, between.z};
        MV2Object* wreck = MV2CreateObject(450, at, nullptr);
        ASSERT_NE(wreck, nullptr);
        MV2BreakIntoDebris(wreck, 1);
        MV2ObjectSendMessage(wreck, 4, 0, 0);
        ASSERT_FALSE(Objects(3).empty()) << "no wreckage";
        craft->energy = 100.0f;
        ShotFrom(kPeer, slot);
        for (int32_t frame = 0; frame < 30; ++frame) {
            for (MV2Object* shot : Objects(145))
                MV2ObjectSendMessage(shot, 2, 0, 0);
            Frame(craft);
        }
        EXPECT_LT(craft->energy, 100.0f) << "the wreckage stopped the shot";
        for (MV2Object* piece : Objects(3))
            MV2ObjectSendMessage(piece, 4, 1, 0);
    }
}

// The killer's bullet bursts on its victim a unit before its own craft: the victim dies naming it
// and the killer dies of its own blast. Each death is told on both screens, and both tables, the
// killer's frag for the kill and its frag lost for its own death, agree.
TEST_F(NetKillTest, AKillerLostToItsOwnBlastIsToldOnBothScreens) {
    // The victim's machine: the killer's copy of the shot kills its craft there.
    MV2Object* victim = VictimFacingKiller(kPeer, kLocal, kLocal);
    ASSERT_NE(victim, nullptr);
    victim->energy = 0.01f;
    ShotFrom(kLocal, 21);
    PlayUntilDead(victim);
    const std::vector<uint8_t> victimsWord = Last(kMV2NetKilled);
    ASSERT_FALSE(victimsWord.empty()) << "the victim did not die";
    EXPECT_EQ(Get32(victimsWord, 8), kLocal);
    EXPECT_TRUE(Tells("KILLER killed VICTIM"));
    const uint16_t victimsLife = uint16_t(victimsWord[6] | victimsWord[7] << 8);

    // The killer's machine, the host: its own bullet, fired by the fire key, and the victim's word.
    Become(kLocal, kLocal, "KILLER");
    MV2Object* craft = InPlay();
    ASSERT_NE(craft, nullptr);
    MV2SubData* sub = Sub(craft);
    MV2AddWeapon(&sub->weapons, sub, nullptr, 21, 0, craft);
    Feed(kPeer, StateMessage(TvV3dAdd(craft->matrix->pos, TvV3dScale(craft->matrix->at, 1.6f)), 1, 0, 0,
                             0, 200, victimsLife));
    std::vector<uint8_t> answer = Game(kMV2NetNameAnswer, 40);
    std::memcpy(&answer[5], "VICTIM", 6);
    Feed(kPeer, answer);
    Ready();
    craft->energy = 0.01f;
    Press(0);
    Frame(craft);
    Release(0);
    PlayUntilDead(craft);
    const std::vector<uint8_t> ownDeath = Last(kMV2NetKilled);
    ASSERT_FALSE(ownDeath.empty()) << "the killer did not die";
    EXPECT_EQ(Get32(ownDeath, 8), 0u) << "the killer's own death";
    EXPECT_TRUE(Tells("KILLER was lost"));
    EXPECT_EQ(FragsOf(kLocal), -1);
    Feed(kPeer, victimsWord);
    EXPECT_TRUE(Tells("KILLER killed VICTIM"));
    EXPECT_EQ(FragsOf(kLocal), 0);
    EXPECT_EQ(FragsOf(kPeer), 0);
    const std::vector<uint8_t> table = Last(kMV2NetScores);
    ASSERT_FALSE(table.empty());

    // The victim's machine hears the killer's death and the host's table.
    Become(kPeer, kLocal, "VICTIM");
    ASSERT_NE(InPlay(), nullptr);
    Meet(kLocal, "KILLER", P(0, 0, 20));
    Feed(kLocal, ownDeath);
    EXPECT_TRUE(Tells("KILLER was lost"));
    Feed(kLocal, table);
    EXPECT_EQ(FragsOf(kLocal), 0);
    EXPECT_EQ(FragsOf(kPeer), 0);
}

} // namespace netkills_test

// The stage switches of the level-3 descent act on the two puppets of the level: a named
// animation is played or stopped itself, while a named state flag is only set for the puppet's
// own script to act on.
#include "game/creatures/eel.h"
#include "game/creatures/puppetboss.h"
#include "game/objects/levels.h"
#include "game/objects/levelswitch.h"
#include "tests/game/creatures/boss_fixture.h"
#include "tools/writers/puppet_writer.h"

namespace {

// An animation of the fake puppet's root node (id 1), one keyframe over 0..10.
AnimRecord Still(const std::string& name) {
    return {name, {1}, {{0, 0, {0, 0, 0, 0, 0, 0}}, {0, 10, {0, 0, 0, 0, 0, 0}}}};
}

class Mission22BossTest : public BossTest {
protected:
    void SetUp() override {
        BossTest::SetUp();
        MV2ResetEel();
        MV2ResetLevelSwitches();
        savedLevel = gMV2Level.currentLevelId;
        gMV2Level.currentLevelId = 0x03FFFFFF; // the switches act in level 3 only
        MV2RegisterEelHandlers();
        PuppetType(166, "bosseel", {{"neck2", {0.0f, 2.0f, 0.0f}}});
        std::vector<AnimRecord> anims;
        for (const char* name : {"deadpose", "intro", "t1dead", "t2dead", "t3dead", "t4dead", "mdead"})
            anims.push_back(Still(name));
        data_.Write("clump/bosseel/anims.bin", AnimsFileBytes(anims));
    }
    void TearDown() override {
        gMV2Level.currentLevelId = savedLevel;
        MV2ResetLevelSwitches();
        MV2ResetEel();
        BossTest::TearDown();
    }
    static bool Playing(MV2Object* boss, const char* name) {
        MV2PuppetInstance* in = MV2PuppetBossInstance(boss);
        const MV2PuppetAnim* a = in ? MV2PuppetFindAnim(in->puppet, name) : nullptr;
        return a && in->states[a->index].playing;
    }
    uint32_t savedLevel = 0;
};

TEST_F(Mission22BossTest, StageSwitchesPlayAndStopThePuppetsAnimationsByName) {
    MV2Object* boss = Create(166, {0.0f, -10.0f, 0.0f});
    ASSERT_NE(boss, nullptr);
    ASSERT_NE(MV2PuppetBossInstance(boss), nullptr);
    MV2ObjectSendMessage(boss, 36, 0x3080003, 0);

    // Stage 23: "deadpose" plays; "lookat" and "dying" are flags, not animations.
    FakePuppetSet(boss, "lookat", 1);
    MV2SetLevelSwitch(23, 1);
    EXPECT_TRUE(Playing(boss, "deadpose"));
    EXPECT_EQ(MV2PuppetBossFired(boss, "lookat"), 0);
    EXPECT_EQ(MV2PuppetBossFired(boss, "dying"), 1);
    EXPECT_EQ(MV2PuppetBossFired(boss, "deadpose"), 0) << "an animation, not a flag";

    // Stage 24 on the other puppet: "intro" stops, the five death animations play, "dodie" is set.
    MV2ObjectSendMessage(boss, 36, 0x3080000, 0);
    MV2PuppetBossAnim(boss, "intro", 1);
    ASSERT_TRUE(Playing(boss, "intro"));
    MV2SetLevelSwitch(24, 1);
    EXPECT_FALSE(Playing(boss, "intro"));
    for (const char* name : {"t1dead", "t2dead", "t3dead", "t4dead", "mdead"})
        EXPECT_TRUE(Playing(boss, name)) << name;
    EXPECT_EQ(MV2PuppetBossFired(boss, "dodie"), 1);
    MV2ObjectSendMessage(boss, 4, 0, 0);
}

} // namespace

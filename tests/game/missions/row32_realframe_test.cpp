// Row 32 in the game's own frames on a level 9 of its own: the three light beams start from their
// mirrors pointing away from their receivers; each of the player's shots turns a mirror a step
// (an eighth of a turn), and two steps bring each beam onto its receiver. With all three in, the
// column stands over the collector; the player touches it and the way-out cut-scene leads into
// level 10, where row 33 starts. The row has no loss of its own.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/matrix.h"
#include "game/missions/mission32.h"
#include "game/objects/levels.h"
#include "game/objects/objects.h"
#include "tests/game/missions/realframe_game.h"
#include "tests/game/missions/realframe_rows.h"
#include "tools/sampledata/mission1.h"
#include "tools/sampledata/objects.h"

namespace {

constexpr uint32_t kMirrorType = 54, kReceiverType = 325;
constexpr uint32_t kCollector = 0x0900002D;
// The three traced beams: the mirror each starts from and its receiver.
constexpr uint32_t kMirrors[3] = {0x09000024, 0x09000028, 0x0900001C};
constexpr uint32_t kReceivers[3] = {0x0900002C, 0x0900002B, 0x0900002A};

// The mirrors on a model whose tag-2 part is the turning face (the sample craft's, whose parts
// face +z at rest); receivers on the sample ball, the collector a post. Each mirror's receiver lies
// where its beam goes after a quarter turn: mirror 1 sends its +z beam back along -z at rest,
// mirror 2 lets its -x beam pass at rest, mirror 3 sends its -z beam back along +z.
RealFrameLevel BeamHall() {
    RealFrameLevel level;
    std::vector<uint8_t> mirror = SampleBallType(kMirrorType, false, 1.0f);
    SampleTypeSetName(mirror, 34, "PLAYSUB");
    level.types.push_back(mirror);
    // The receivers' root atomics answer world queries: the traced beams meet them.
    std::vector<uint8_t> receiver = SampleBallType(kReceiverType, false, 1.0f);
    SampleTypeSetWord(receiver, 33, 1u << 12);
    level.types.push_back(receiver);
    LevelRecordDesc hall{0x0901FFFE, 1};
    hall.items.push_back(LevelItemAt(kMirrors[0], kMirrorType, 20, 12, 20));
    hall.items.push_back(LevelItemAt(kReceivers[0], kReceiverType, 20, 12, 32));
    hall.items.push_back(LevelItemAt(kMirrors[1], kMirrorType, 40, 12, 40));
    hall.items.push_back(LevelItemAt(kReceivers[1], kReceiverType, 52, 12, 40));
    hall.items.push_back(LevelItemAt(kMirrors[2], kMirrorType, 30, 12, 60));
    hall.items.push_back(LevelItemAt(kReceivers[2], kReceiverType, 30, 12, 48));
    hall.items.push_back(LevelItemAt(kCollector, kSamplePostType, 45, 10, 25));
    level.levels.push_back({9, {hall}, {RowCameraFlight(0x0903FFFF, 3000, {40, 14, 20}, {45, 10, 25})}});
    level.levels.push_back({10, {}, {RowCameraFlight(0x0A02FFFF, 3000, {20, 12, 20}, {25, 9, 25})}});
    return level;
}

TEST(Row32RealFrames, TheMirrorsTurnedByShotsCompleteTheBeamsAndTheCollectorLeadsIntoLevel10) {
    RealFrameGame g;
    ASSERT_TRUE(g.Start(BeamHall()));
    ASSERT_TRUE(RowChosenFromPlay(g, 32));
    ASSERT_EQ(MV2GetCurrentLevelId() >> 24, 9u);
    const size_t boxes = g.Boxes().size();
    g.PlacePlayer({10, 12, 45});
    g.Frames(10);
    EXPECT_FALSE(gMV2Mission32.beamsComplete);
    for (int i = 0; i < 3; ++i) {
        MV2Object* mirror = g.Find(kMirrors[i]);
        ASSERT_NE(mirror, nullptr);
        // Two shots, the second after the mirror's half-second turn.
        RowDamage(g.Player(), mirror, 1.0f);
        g.Frames(20);
        RowDamage(g.Player(), mirror, 1.0f);
        g.Frames(60);
        EXPECT_EQ(gMV2Mission32.beamsComplete, i == 2 ? 1u : 0u) << i;
    }
    ASSERT_TRUE(gMV2Mission32.beamsComplete) << "all three beams reach their receivers";
    MV2Object* collector = g.Find(kCollector);
    ASSERT_NE(collector, nullptr);
    g.PlacePlayer(collector->matrix->pos);
    EXPECT_TRUE(g.RunUntil([] { return MV2GetCurrentLevelId() >> 24 == 10; }, 20000)) << "level 10 loads";
    EXPECT_TRUE(g.RunUntil([&g] { return g.Logged("restart", 33); }, 5000)) << "the campaign goes on with row 33";
    EXPECT_EQ(g.Boxes().size(), boxes);
}

} // namespace

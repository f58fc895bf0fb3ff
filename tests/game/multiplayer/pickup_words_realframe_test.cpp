// A match hosted from the menus in the game's own frames, its pickups taken as a person takes
// them: the host flies into the machine gun, the shotgun and the machine gun's rounds of the
// sample's level in turn, and each time the line the ticker draws says what was taken, read from
// the drawn frame by tesseract. The frames are kept as screenshots/pickup-<name>.ppm.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "game/multiplayer/multiplayer.h"
#include "game/objects/objects.h"
#include "platform/ddraw/ddraw_gl.h"
#include "platform/dplay/dplay.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/missions/frames/realframe_rows.h"
#include "tests/game/missions/frames/row_message_shot.h"
#include "tests/game/multiplayer/match_menus.h"
#include "tests/game/ocr_words.h"
#include "tests/support/camera_shot.h"
#include "tools/sampledata/multiplayer.h"

namespace pickup_words_realframe_test {

namespace {
namespace fs = std::filesystem;

constexpr uint8_t kTurnLeft = 0x1E, kTurnRight = 0x20, kThrust = 0x11, kClimb = 0x10,
                  kDescend = 0x2C;
constexpr uint32_t kVkA = 0x41, kVkD = 0x44, kVkW = 0x57, kVkQ = 0x51, kVkZ = 0x5A;

// The player flies its craft into `pickup` as a person does, turning toward it (A and D) and
// thrusting (W) once it faces it, climbing (Q) or descending (Z) to its height; true once the
// pickup is taken (at most 60 s of play).
bool FlyInto(RealFrameGame& g, MV2Object* pickup) {
    const MV2ObjectHandle handle = pickup->handle;
    const TvV3d at = pickup->matrix->pos;
    uint8_t held[3] = {0, 0, 0}; // turn, thrust, climb
    auto hold = [&](int slot, uint8_t scan, uint32_t key) {
        if (held[slot] == scan) return;
        if (held[slot]) {
            const uint32_t old = held[slot] == kTurnLeft ? kVkA : held[slot] == kTurnRight ? kVkD
                                 : held[slot] == kThrust ? kVkW : held[slot] == kClimb ? kVkQ : kVkZ;
            g.KeyUp(held[slot], old);
        }
        held[slot] = scan;
        if (scan) g.KeyDown(scan, key);
    };
    const bool taken = g.RunUntil(
        [&] {
            if (!MV2ObjectHandleAlive(handle)) return true;
            MV2Object* craft = g.Player();
            if (!craft) return false;
            const TvV3d to = TvV3dSub(at, craft->matrix->pos);
            const TvV3d ahead = craft->matrix->at;
            const float side = ahead.x * to.z - ahead.z * to.x; // > 0: the pickup lies to the right
            const float along = ahead.x * to.x + ahead.z * to.z;
            const float across = std::atan2(std::fabs(side), along);
            if (across > 0.12f) hold(0, side > 0 ? kTurnRight : kTurnLeft, side > 0 ? kVkD : kVkA);
            else hold(0, 0, 0);
            if (across < 0.5f) hold(1, kThrust, kVkW);
            else hold(1, 0, 0);
            if (to.y > 0.3f) hold(2, kClimb, kVkQ);
            else if (to.y < -0.3f) hold(2, kDescend, kVkZ);
            else hold(2, 0, 0);
            return false;
        },
        60000);
    for (int slot = 0; slot < 3; ++slot)
        hold(slot, 0, 0);
    return taken;
}

} // namespace

TEST(MatchPickupRealFrames, EachPickupTakenSaysWhatItGivesOnTheDrawnTicker) {
    ASSERT_TRUE(ocr::HaveTesseract()) << "tesseract is needed to read the shots";
    const fs::path kept = RowShotFolder();
    KeepDisplayChoice keep;
    PlatformDplaySetPort(PlatformDplayFreePort());
    RealFrameGame g;
    ASSERT_TRUE(RowStartAtMode(g, 640, 480));
    const std::string quit = RowQuitToTheMenus(g);
    ASSERT_EQ(quit, "") << "did not reach the main menu";
    const std::string hosted = HostFromTheMainMenu(g);
    ASSERT_EQ(hosted, "");
    ASSERT_EQ(MV2GetCurrentLevelId(), kSampleNetLevel);
    g.Frames(30);
    const struct {
        const char* name;
        uint32_t type;
        const char* says;
    } pickups[] = {{"machine-gun", kSampleMachineGunPickupType, "Machine gun"},
                   {"shotgun", kSampleShotgunPickupType, "Shotgun"},
                   {"rounds", kSampleRoundsPickupType, "Machine gun rounds"}};
    for (const auto& p : pickups) {
        SCOPED_TRACE(p.name);
        const std::vector<MV2Object*> lying = g.OfType(int32_t(p.type));
        ASSERT_EQ(lying.size(), 1u) << "the level's pickup is not there";
        ASSERT_TRUE(FlyInto(g, lying.front())) << "never taken";
        DDrawGlSetDrawing(true);
        g.Frames(2);
        Screenshot shot;
        const bool taken = CameraShot(&shot);
        DDrawGlSetDrawing(false);
        ASSERT_TRUE(taken);
        WritePpm((kept / ("pickup-" + std::string(p.name) + ".ppm")).string(), shot);
        // The ticker's lines run across the bottom of the view, the newest lowest: that line alone.
        const int top = shot.height * 450 / 480;
        std::string line = ocr::ReadPart(shot, 0, top, shot.width, shot.height,
                                         kept / ("pickup-" + std::string(p.name) + "-line.ppm"));
        if (!ReadsWhole(line, p.says))
            line = ocr::ReadPart(shot, 0, top, shot.width, shot.height,
                                 kept / ("pickup-" + std::string(p.name) + "-ink.ppm"),
                                 [](const uint8_t* q) { return q[0] > 200 && q[1] > 200 && q[2] > 200; });
        EXPECT_TRUE(ReadsWhole(line, p.says)) << "\"" << p.says << "\" not read in: " << line;
    }
    MV2NetLeaveGame();
}

} // namespace pickup_words_realframe_test

// Header-only: a row's message as a person reads it in the game's own frames: drawn until the
// HUD has revealed it whole, shot, kept as <name>.ppm and read back by tesseract, every word of
// the sample's text. And the game started in a display mode chosen as a person chooses it, and a
// frame of play shot and kept.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "game/frontend/hudmessages.h"
#include "platform/ddraw/ddraw_gl.h"
#include "tests/game/missions/frames/realframe_game.h"
#include "tests/game/ocr_words.h"
#include "tests/support/camera_shot.h"
#include "tools/sampledata/briefings.h"

// The sample's text of id `id` (empty when it has none).
inline std::string RowSampleWords(uint32_t id) {
    size_t count = 0;
    const SampleText* texts = SampleMissionTexts(&count);
    for (size_t i = 0; i < count; ++i)
        if (texts[i].id == id) return texts[i].text;
    return {};
}

// Every word of `wanted` is in what was read (a letter misread in four allowed).
inline bool ReadsWhole(const std::string& read, const std::string& wanted) {
    const std::vector<std::string> seen = ocr::Words(read), words = ocr::Words(wanted);
    return !words.empty() && std::all_of(words.begin(), words.end(), [&](const std::string& w) {
        return std::any_of(seen.begin(), seen.end(), [&](const std::string& s) {
            return ocr::EditDistance(s, w) <= std::max<size_t>(1, w.size() / 4);
        });
    });
}

// Message `id`, queued or showing, drawn until it shows whole (the HUD reveals it a character a
// frame slice as frames are drawn), then shot, kept in `kept` (a folder outside the game's own,
// which goes with the game) and read in the lower third of the screen, where the message line
// runs.
inline void ExpectRowMessageRead(RealFrameGame& g, uint32_t id, int width, const std::filesystem::path& kept,
                                 const std::string& name) {
    const std::string wanted = RowSampleWords(id);
    ASSERT_FALSE(wanted.empty()) << "the sample has no text " << id;
    ASSERT_TRUE(ocr::HaveTesseract()) << "tesseract is needed to read the shots";
    DDrawGlSetDrawing(true);
    const bool whole = g.RunUntil(
        [id, &wanted] {
            const MV2HudMessage& m = gMV2HudMessages.slots[gMV2HudMessages.read];
            return m.state == kMV2MessageShowing && m.text.id == id && m.text.text &&
                   m.text.revealCount > int32_t(wanted.size());
        },
        30000);
    // The frame on screen was drawn before the last step of the reveal: one more shows it whole.
    if (whole) g.Frames(1);
    Screenshot shot;
    const bool taken = whole && CameraShot(&shot);
    DDrawGlSetDrawing(false);
    ASSERT_TRUE(whole) << "message " << id << " never showed whole";
    ASSERT_TRUE(taken);
    EXPECT_EQ(shot.width, width);
    ASSERT_TRUE(WritePpm((kept / (name + ".ppm")).string(), shot));
    std::string line =
        ocr::ReadPart(shot, 0, shot.height * 2 / 3, shot.width, shot.height, kept / (name + "-line.ppm"));
    // Over a bright seabed the words stand out to a person by their colour more than by their
    // brightness: read them again by the HUD's text colour alone.
    if (!ReadsWhole(line, wanted))
        line = ocr::ReadPart(shot, 0, shot.height * 2 / 3, shot.width, shot.height,
                             kept / (name + "-ink.ppm"), ocr::HudTextInk);
    EXPECT_TRUE(ReadsWhole(line, wanted)) << "\"" << wanted << "\" not read whole in: " << line;
}

// The folder the rows' shots are kept in: screenshots/ in the working folder (outside the game's
// own folder), made when missing.
inline std::filesystem::path RowShotFolder() {
    const std::filesystem::path kept = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(kept);
    return kept;
}

// The next frame drawn, shot, `width` wide, and kept as <kept>/<name>.ppm (and in `out` when
// given).
inline void ExpectRowShotKept(RealFrameGame& g, int width, const std::filesystem::path& kept,
                              const std::string& name, Screenshot* out = nullptr) {
    DDrawGlSetDrawing(true);
    g.Frames(1);
    Screenshot shot;
    const bool taken = CameraShot(&shot);
    DDrawGlSetDrawing(false);
    ASSERT_TRUE(taken);
    EXPECT_EQ(shot.width, width);
    EXPECT_TRUE(WritePpm((kept / (name + ".ppm")).string(), shot));
    if (out) *out = shot;
}

// Where a point of the world falls on a `width` x `height` picture of the main camera, by the
// camera's own view matrix (x and y over z run 0..1 across the picture); false behind the camera
// or off the picture.
inline bool RowOnScreen(const TvV3d& w, int width, int height, int* x, int* y) {
    const TvMatrix* v = gMV2MainCamera ? TvCameraGetViewMatrix(gMV2MainCamera) : nullptr;
    if (!v) return false;
    const float sx = w.x * v->right.x + w.y * v->up.x + w.z * v->at.x + v->pos.x;
    const float sy = w.x * v->right.y + w.y * v->up.y + w.z * v->at.y + v->pos.y;
    const float sz = w.x * v->right.z + w.y * v->up.z + w.z * v->at.z + v->pos.z;
    if (!(sz > 0.0f)) return false;
    *x = int(float(width) * sx / sz);
    *y = int(float(height) * sy / sz);
    return *x >= 0 && *y >= 0 && *x < width && *y < height;
}

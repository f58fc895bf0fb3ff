// The tests' looks at a real X server: a known picture on a window grabbed back exactly, whole
// and in parts, and a server that ended answered by a failed grab, not a hang or the process's
// end. And the reading of looks: a picture read before is not given to the reader again.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/game/ocr_words.h"
#include "tests/support/screenshot.h"
#include "tests/support/xvfb.h"

namespace {

// The known picture: every pixel of its own colour, each channel telling x and y apart.
uint8_t GrabRed(int x, int) { return uint8_t(x * 3); }
uint8_t GrabGreen(int, int y) { return uint8_t(y * 5); }
uint8_t GrabBlue(int x, int y) { return uint8_t((x * 7) ^ (y * 11)); }

Screenshot GrabCrop(const Screenshot& shot, int x, int y, int w, int h) {
    Screenshot out;
    out.width = w, out.height = h;
    for (int r = y; r < y + h; ++r)
        out.rgb.insert(out.rgb.end(), shot.At(x, r), shot.At(x, r) + size_t(w) * 3);
    return out;
}

// On a server that shares memory for the pixels and on one that sends them on the connection.
class ScreenGrabTest : public ::testing::TestWithParam<bool> {};

TEST_P(ScreenGrabTest, AWindowsPictureComesBackExactlyWholeAndInParts) {
    XvfbServer server("640x480x24", GetParam() ? std::vector<std::string>{} : std::vector<std::string>{"-extension", "MIT-SHM"});
    ASSERT_TRUE(server.Running()) << "Xvfb did not start";
    Display* d = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(d, nullptr);
    constexpr int kX = 100, kY = 50, kW = 64, kH = 48;
    const int screen = DefaultScreen(d);
    const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), kX, kY, kW, kH, 0, 0, 0);
    XMapWindow(d, window);
    XSync(d, False);
    Visual* visual = DefaultVisual(d, screen);
    XImage* image = XCreateImage(d, visual, unsigned(DefaultDepth(d, screen)), ZPixmap, 0, nullptr, kW, kH, 32, 0);
    ASSERT_NE(image, nullptr);
    image->data = static_cast<char*>(std::malloc(size_t(image->bytes_per_line) * kH));
    const auto channel = [](unsigned long mask, uint8_t v) {
        int shift = 0;
        while (!(mask >> shift & 1)) ++shift;
        return (unsigned long)v << shift & mask;
    };
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            XPutPixel(image, x, y,
                      channel(visual->red_mask, GrabRed(x, y)) | channel(visual->green_mask, GrabGreen(x, y)) |
                          channel(visual->blue_mask, GrabBlue(x, y)));
    XPutImage(d, window, DefaultGC(d, screen), image, 0, 0, 0, 0, kW, kH);
    XSync(d, False);
    XDestroyImage(image);

    Screenshot shot;
    ASSERT_TRUE(GrabScreen(server.Display(), std::to_string(window), &shot));
    ASSERT_EQ(shot.width, kW);
    ASSERT_EQ(shot.height, kH);
    int wrong = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint8_t* p = shot.At(x, y);
            wrong += p[0] != GrabRed(x, y) || p[1] != GrabGreen(x, y) || p[2] != GrabBlue(x, y);
        }
    EXPECT_EQ(wrong, 0) << "pixels of the window grabbed wrong";

    // The screen holds the window where it stands; a part of the screen or of the window is that
    // crop of the whole, clipped to what there is.
    Screenshot whole, part;
    ASSERT_TRUE(GrabScreen(server.Display(), "root", &whole));
    ASSERT_EQ(whole.width, 640);
    ASSERT_EQ(whole.height, 480);
    EXPECT_EQ(GrabCrop(whole, kX, kY, kW, kH).rgb, shot.rgb);
    ASSERT_TRUE(GrabPart(server.Display(), "root", kX - 10, kY - 7, 30, 20, &part));
    EXPECT_EQ(part.rgb, GrabCrop(whole, kX - 10, kY - 7, 30, 20).rgb);
    ASSERT_TRUE(GrabPart(server.Display(), "root", 620, 470, 50, 50, &part));
    EXPECT_EQ(part.width, 20);
    EXPECT_EQ(part.rgb, GrabCrop(whole, 620, 470, 20, 10).rgb);
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%lx", window);
    ASSERT_TRUE(GrabPart(server.Display(), hex, kW - 4, kH - 8, 10, 10, &part));
    EXPECT_EQ(part.width, 4);
    EXPECT_EQ(part.height, 8);
    EXPECT_EQ(part.rgb, GrabCrop(shot, kW - 4, kH - 8, 4, 8).rgb);

    EXPECT_FALSE(GrabPart(server.Display(), "root", 640, 0, 10, 10, &part)) << "nothing left of the part";
    EXPECT_FALSE(GrabScreen(server.Display(), std::to_string(window + 1000), &part)) << "no such window";
    XUnmapWindow(d, window);
    XSync(d, False);
    EXPECT_FALSE(GrabScreen(server.Display(), std::to_string(window), &part)) << "the window is not shown";
    XCloseDisplay(d);
}

INSTANTIATE_TEST_SUITE_P(ScreenGrab, ScreenGrabTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Shared" : "Sent"; });

// A server that ended between two grabs (its connection kept by the first) fails the second; a
// server started after it, likely on the same display, is grabbed again.
TEST(ScreenGrab, AServerThatEndedFailsTheGrabAndTheNextServerIsGrabbed) {
    auto first = std::make_unique<XvfbServer>("320x240x24");
    ASSERT_TRUE(first->Running()) << "Xvfb did not start";
    const std::string display = first->Display();
    Screenshot shot;
    ASSERT_TRUE(GrabScreen(display, "root", &shot));
    first.reset();
    EXPECT_FALSE(GrabScreen(display, "root", &shot));
    EXPECT_FALSE(GrabPart(display, "root", 0, 0, 8, 8, &shot));
    XvfbServer second("200x100x24");
    ASSERT_TRUE(second.Running()) << "Xvfb did not start again";
    ASSERT_TRUE(GrabScreen(second.Display(), "root", &shot));
    EXPECT_EQ(shot.width, 200);
    EXPECT_EQ(shot.height, 100);
    EXPECT_FALSE(GrabScreen(":4999", "root", &shot)) << "no server there";
}

// A reader standing in for tesseract's for one test: it counts its readings and reads a checksum
// of the picture it is given, so a wrong picture's remembered text shows; it fails when told to.
class OcrMemoTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("ocr-memo-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        static int runs = 0;
        run_ = ++runs;
        reads_ = 0, fail_ = false;
        OcrStandIn(&Reader);
    }
    void TearDown() override {
        OcrStandIn(nullptr);
        std::filesystem::remove_all(dir_);
    }
    static bool Reader(const std::string& picture, bool, std::string* text) {
        ++reads_;
        if (fail_) return false;
        *text = std::to_string(std::hash<std::string>{}(picture)) + "\n";
        return true;
    }
    int Runs() const { return reads_; }
    // Pictures of this run of the test alone (the process remembers the readings of earlier runs).
    Screenshot Picture(uint8_t seed) const {
        Screenshot s;
        s.width = 40, s.height = 30;
        for (int i = 0; i < s.width * s.height * 3; ++i) s.rgb.push_back(uint8_t(i * seed + run_));
        return s;
    }
    std::filesystem::path dir_;
    int run_ = 0;
    static inline int reads_ = 0;
    static inline bool fail_ = false;
};

TEST_F(OcrMemoTest, APictureReadBeforeIsNotReadAgainAndAFailedReadingIsNotKept) {
    const Screenshot a = Picture(3), b = Picture(5);
    const std::filesystem::path ppm = dir_ / "part.ppm";
    const std::string readA = ocr::ReadPart(a, 0, 0, 40, 30, ppm);
    ASSERT_FALSE(readA.empty());
    EXPECT_EQ(Runs(), 1);
    // The same pixels, looked at again: the text read before, and the kept files as a reading
    // leaves them.
    std::filesystem::remove(ppm);
    EXPECT_EQ(ocr::ReadPart(a, 0, 0, 40, 30, ppm), readA);
    EXPECT_EQ(Runs(), 1);
    EXPECT_TRUE(std::filesystem::exists(ppm));
    std::ifstream kept(ppm.string() + ".ocr.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), readA);
    // Other pixels, another part of the same picture, or the same pixels read for their ink
    // alone, are read.
    const std::string readB = ocr::ReadPart(b, 0, 0, 40, 30, ppm);
    EXPECT_NE(readB, readA);
    EXPECT_EQ(Runs(), 2);
    EXPECT_NE(ocr::ReadPart(a, 0, 0, 39, 30, ppm), readA);
    EXPECT_EQ(Runs(), 3);
    ocr::ReadInk(dir_ / "whole.ppm", a);
    EXPECT_EQ(Runs(), 4);
    // A failed reading reads nothing and is tried again the next time.
    fail_ = true;
    const Screenshot c = Picture(7);
    EXPECT_EQ(ocr::ReadPart(c, 0, 0, 40, 30, ppm), "");
    fail_ = false;
    EXPECT_FALSE(ocr::ReadPart(c, 0, 0, 40, 30, ppm).empty());
    EXPECT_EQ(Runs(), 6);
}

} // namespace

// The generated sample data folder holds every picture that the world modules read, each
// with its mask where one is read.
#include <cstdio>

#include "engine/core/bmp.h"
#include "engine/core/image.h"
#include "shell/pack.h"
#include "tests/game/objects/object_fixture.h"
#include "tests/support/data_folder.h"
#include "tools/sampledata/sampledata.h"
#include "tests/support/sample_folder.h"

class WorldSampleTest : public ObjectTest {};

// Builds a list of 80 name and mask pairs, then reads each from the mounted pack. An empty mask
// means the picture is read alone.
TEST_F(WorldSampleTest, EveryWorldTextureIsInTheSamplePack) {
    DataFolder folder;
    // The pack is mounted by a relative path, so the sample data must be copied in before the
    // mount.
    ASSERT_TRUE(SampleDataCopy(folder.path()));
    TvImageRegisterImageFormat("bmp", TvImageReadBMP, nullptr);
    MV2PackFile* pack = MV2MountPackFile(".\\texture.pak");
    ASSERT_NE(pack, nullptr);
    TvImageSetPath(".\\texture\\");
    std::vector<std::pair<std::string, std::string>> wanted = {
        {"RIPPLE", ""}, {"NWSPLASH", ""}, {"DROP", ""},   {"CLOUDS", ""},
        {"SUN", "SUNM"}, {"MOON", "MOONM"}};
    char name[32], mask[32];
    // Gives WATERA to WATERT, with masks WATERAM to WATERTM.
    for (int32_t i = 0; i < 20; i++) {
        std::snprintf(name, sizeof name, "WATER%c", char('A' + i));
        std::snprintf(mask, sizeof mask, "WATER%cM", char('A' + i));
        wanted.push_back({name, mask});
    }
    for (int32_t i = 0; i < 32; i++) {
        std::snprintf(name, sizeof name, "CAUST%02d", i);
        std::snprintf(mask, sizeof mask, "CAUST%02dm", i);
        wanted.push_back({name, mask});
    }
    for (int32_t i = 1; i <= 8; i++) {
        // There are six rock pictures but eight clouds, so rounds 7 and 8 add clouds only.
        if (i <= 6) {
            std::snprintf(name, sizeof name, "vrocks%d", i);
            wanted.push_back({name, ""});
        }
        std::snprintf(name, sizeof name, "cloud%dm", i);
        // A cloud picture serves as its own mask, so the same name stands in both places.
        wanted.push_back({name, name});
        std::snprintf(name, sizeof name, "CLOUD%dM", i); // the waterfall spray's spelling
        wanted.push_back({name, name});
    }
    for (const auto& [n, m] : wanted) {
        const std::string file = n + ".bmp", maskFile = m + ".bmp";
        TvImage* image = m.empty() ? TvImageRead(file.c_str())
                                   : TvImageReadMasked(file.c_str(), maskFile.c_str());
        // A failed read is noted by name and the loop goes on, so one run reports every missing
        // picture.
        EXPECT_NE(image, nullptr) << n;
        if (image) TvImageDestroy(image);
    }
    // Unmounted only after the last read, since the images come out of the pack.
    MV2UnmountPackFile(pack);
}

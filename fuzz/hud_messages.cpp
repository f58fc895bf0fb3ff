// The menu resource file comes from the data folder: load any bytes, create the language, then
// use its texts the way the HUD's message ring does: queue each, ask its duration (read from
// the speech sample its record names), let the ring run through them on the clock (speaker
// words, speech bits and names, the talking face of the speaker), and draw the subtitle box at
// each screen size and the message history. Drawing goes to a stand-in device that reads
// every vertex it is given.
#include "fuzz/input_file.h"
#include "fuzz/reading_device.h"
#include "game/frontend/hudmessages.h"
#include "platform/win32/win32.h"
#include "platform/winmm/winmm.h"
#include "shell/bytes.h"
#include "shell/frametimer.h"
#include "shell/resfile.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using reading_device::g_sum;

bool Start() {
    if (!reading_device::Start()) return false;
    PlatformUseManualClock(true, 1000);
    MV2SetSubtitles(2);
    return true;
}

void RunTheRing() {
    const MV2MenuResource& r = gMV2MenuResource;
    MV2ResetHudMessages();
    for (uint32_t i = 0; r.language.textIndex && i < r.dir[MV2_CHUNK_LANGUAGES].count2 && i < 12;
         i++) {
        const uint32_t id = MV2ReadU32(r.language.textIndex + 8 * i);
        MV2AddHudMessage(id);
        MV2TextDescriptor d{};
        d.id = id;
        MV2GetText(&d);
        g_sum = float(MV2GetHudMessageDuration(&d));
    }
    // Each message shows for at most 5.5 s without a sample: steps of 3 s reach them all.
    for (int32_t step = 0; step < 30 && !MV2HudMessagesFinished(); ++step) {
        MV2UpdateHudMessages();
        for (int32_t width : {640, 800, 1024})
            MV2DrawBuiltInSubtitle(width);
        MV2DrawHudMessageHistory();
        PlatformAdvanceClock(3000);
        gMV2FrameTimer.frameClock += 3000;
        gMV2FrameTimer.milliseconds = 60;
    }
    MV2ClearHudMessages();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = Start();
    if (!ready) return 0;
    const std::string path = FuzzFolder("hudmessages") + "/menu.mv2";
    FuzzWriteFile(path, data, size);
    if (MV2LoadMenuResourceFile(path.c_str())) {
        if (MV2CreateLanguage(2057)) RunTheRing();
        MV2DestroyLanguage();
        MV2FreeMenuResourceFile();
    }
    PlatformClearMessageBoxes();
    return 0;
}

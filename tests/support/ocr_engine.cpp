#include "tests/support/ocr_engine.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <atomic>
#include <memory>

namespace {

std::atomic<OcrReader> g_standIn{nullptr};

struct Reader {
    tesseract::TessBaseAPI api;
    bool ready = false;
    Reader() {
        ready = api.Init(nullptr, "eng") == 0;
        // Its notes (a picture's resolution guessed, say) would fill the test's log a reading.
        if (ready) api.SetVariable("debug_file", "/dev/null");
    }
    ~Reader() { api.End(); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
};

Reader& ThreadReader() {
    thread_local Reader reader;
    return reader;
}

} // namespace

bool OcrReady() {
    return g_standIn.load() || ThreadReader().ready;
}

void OcrStandIn(OcrReader reader) {
    g_standIn = reader;
}

bool OcrRead(const std::string& picture, bool oneBlock, std::string* text) {
    // Loaded once into a local, so another thread's reset to null cannot fall between the test and
    // the call.
    if (const OcrReader standIn = g_standIn.load()) return standIn(picture, oneBlock, text);
    Reader& reader = ThreadReader();
    if (!reader.ready || picture.empty()) return false;
    Pix* pix = pixReadMem(reinterpret_cast<const l_uint8*>(picture.data()), picture.size());
    if (!pix) return false;
    reader.api.SetPageSegMode(oneBlock ? tesseract::PSM_SINGLE_BLOCK : tesseract::PSM_AUTO);
    reader.api.SetImage(pix);
    // GetUTF8Text hands over a new[] array, which the array form of unique_ptr frees.
    std::unique_ptr<char[]> read(reader.api.GetUTF8Text());
    reader.api.Clear();
    pixDestroy(&pix);
    if (!read) return false;
    *text = read.get();
    return true;
}

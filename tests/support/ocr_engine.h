// Reads the words in a picture with tesseract's library inside the test's own process. Loading
// the reader and its English model is most of a reading's cost (some 0.4 s of a core, where the
// reading of a line takes a few hundredths), so each thread loads them once and keeps them. A
// picture is read as tesseract's program reads the same picture from a file: decoded by the same
// image library, its page laid out automatically or taken as one block of text.
#pragma once

#include <string>

// Whether the reader and its English model load here.
bool OcrReady();

// The text read in `picture` (a whole PGM or PPM file's bytes), as one block of text when
// `oneBlock` (else laid out automatically); false when the reader or the picture failed.
bool OcrRead(const std::string& picture, bool oneBlock, std::string* text);

// A reader that stands in for tesseract's (the tests of the readings' memory count and fail
// readings with one); null puts tesseract's back.
using OcrReader = bool (*)(const std::string& picture, bool oneBlock, std::string* text);
void OcrStandIn(OcrReader reader);

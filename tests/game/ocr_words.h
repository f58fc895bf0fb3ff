// Header-only: what OCR read compared with the words a person must read, word by word (not
// letter by letter): lower-case words of letters and digits, each allowed a letter misread in
// four.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/ocr_engine.h"
#include "tests/support/screenshot.h"

namespace ocr {

// Lower-case words of letters and digits.
inline std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> out;
    std::string word;
    for (char c : text + " ") {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            word += char(std::tolower(static_cast<unsigned char>(c)));
        } else if (!word.empty()) {
            out.push_back(word);
            word.clear();
        }
    }
    return out;
}

inline size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// Whether OCR's `read` holds the words of `wanted` as a person reads them: at least two thirds
// of its words each found, allowing a letter misread in four.
inline bool ReadsAs(const std::string& read, const std::string& wanted) {
    const std::vector<std::string> seen = Words(read), words = Words(wanted);
    size_t found = 0;
    for (const std::string& w : words)
        found += std::any_of(seen.begin(), seen.end(), [&w](const std::string& s) {
            return EditDistance(s, w) <= std::max<size_t>(1, w.size() / 4);
        });
    return !words.empty() && found * 3 >= words.size() * 2;
}

// Whether OCR's `read` holds every word of `wanted`, each allowing a letter misread in four: a
// line drawn whole, not caught while the HUD still reveals it.
inline bool ReadsWhole(const std::string& read, const std::string& wanted) {
    const std::vector<std::string> seen = Words(read), words = Words(wanted);
    return !words.empty() && std::all_of(words.begin(), words.end(), [&seen](const std::string& w) {
        return std::any_of(seen.begin(), seen.end(), [&w](const std::string& s) {
            return EditDistance(s, w) <= std::max<size_t>(1, w.size() / 4);
        });
    });
}

// Whether one line of OCR's `read` holds the words of `wanted` in their order (others may stand
// between them), each allowing a letter misread in four: where the order is what a line says
// ("nose up / down" against "nose down / up").
inline bool ReadsInOrderOnALine(const std::string& read, const std::string& wanted) {
    const std::vector<std::string> words = Words(wanted);
    size_t start = 0;
    while (start <= read.size() && !words.empty()) {
        size_t end = read.find('\n', start);
        if (end == std::string::npos) end = read.size();
        size_t next = 0;
        for (const std::string& s : Words(read.substr(start, end - start)))
            if (next < words.size() && EditDistance(s, words[next]) <= std::max<size_t>(1, words[next].size() / 4))
                ++next;
        if (next == words.size()) return true;
        start = end + 1;
    }
    return false;
}

inline bool HaveTesseract() {
    return OcrReady();
}

namespace detail {

// What tesseract read in the pictures read last, by a hash of the exact bytes it was given and the
// way it read them: a test polling an unchanged screen pays a hash, not a reader started. Shared
// by the threads of a process (tests read in reader threads); the least recently read is let go.
struct Reading {
    uint64_t key;
    std::string text;
};
struct ReadingMemo {
    static constexpr size_t kKept = 64;
    std::mutex lock;
    std::list<Reading> recent; // the most recently read first
    // The picture each kept file holds, by its key: a poll of an unchanged screen leaves the file
    // as it is rather than writing it again. Forgotten whole when it grows past kKept files.
    std::map<std::string, uint64_t> written;
};
inline ReadingMemo& Memo() {
    static ReadingMemo memo;
    return memo;
}
inline uint64_t PictureKey(char way, std::string_view picture) {
    return std::hash<std::string_view>{}(picture) * 31 + uint64_t(uint8_t(way));
}
inline bool Recall(uint64_t key, std::string* text) {
    ReadingMemo& m = Memo();
    std::lock_guard<std::mutex> hold(m.lock);
    for (auto it = m.recent.begin(); it != m.recent.end(); ++it)
        if (it->key == key) {
            m.recent.splice(m.recent.begin(), m.recent, it);
            *text = it->text;
            return true;
        }
    return false;
}
inline void Remember(uint64_t key, const std::string& text) {
    ReadingMemo& m = Memo();
    std::lock_guard<std::mutex> hold(m.lock);
    for (const Reading& r : m.recent)
        if (r.key == key) return;
    m.recent.push_front({key, text});
    if (m.recent.size() > ReadingMemo::kKept) m.recent.pop_back();
}

// Writes `picture` (a whole PGM or PPM file) to `image` and returns what tesseract reads in it,
// as one block of text when `oneBlock`, its text also kept as `image`.ocr.txt; "" when the reader
// failed (not kept). A picture read before is not read again.
inline std::string Tesseract(char way, const std::string& picture, const std::filesystem::path& image,
                             bool oneBlock) {
    const uint64_t key = PictureKey(way, picture);
    std::string text;
    const bool known = Recall(key, &text);
    {
        ReadingMemo& m = Memo();
        std::lock_guard<std::mutex> hold(m.lock);
        const auto kept = m.written.find(image.string());
        if (known && kept != m.written.end() && kept->second == key && std::filesystem::exists(image))
            return text;
        if (m.written.size() >= ReadingMemo::kKept) m.written.clear();
        m.written[image.string()] = key;
    }
    {
        std::ofstream file(image, std::ios::binary);
        file.write(picture.data(), std::streamsize(picture.size()));
        if (!file) return "";
    }
    if (!known && !OcrRead(picture, oneBlock, &text)) return "";
    std::ofstream(image.string() + ".ocr.txt", std::ios::binary) << text;
    Remember(key, text);
    return text;
}

} // namespace detail

// The words tesseract reads in a shot kept as `ppm` (lower case, one string). The reader is given
// the shot's pale and yellow ink (the pictures' and menus' text colours) as black on white,
// twice the size.
inline std::string ReadInk(const std::filesystem::path& ppm, const Screenshot& shot) {
    std::string picture = "P5\n" + std::to_string(shot.width * 2) + " " + std::to_string(shot.height * 2) + "\n255\n";
    const size_t header = picture.size(), stride = size_t(shot.width) * 2;
    picture.resize(header + stride * size_t(shot.height) * 2);
    for (int y = 0; y < shot.height; ++y) {
        char* row = &picture[header + stride * size_t(y) * 2];
        for (int x = 0; x < shot.width; ++x) {
            const uint8_t* p = shot.At(x, y);
            row[size_t(x) * 2] = row[size_t(x) * 2 + 1] = (p[0] > 150 && p[1] > 150) ? '\0' : '\xff';
        }
        std::copy_n(row, stride, row + stride);
    }
    std::string text = detail::Tesseract('i', picture, ppm.string() + ".ink.pgm", false);
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The words tesseract reads, as one block of text, in a rectangle of a shot (clipped to it),
// enlarged `scale` times (three unless given) first as a person leans in; the part read is kept
// as `ppm`. With `ink`, the pixels it takes are given as black on white, as a person's eye picks
// out text of one colour from the scene behind it.
inline std::string ReadPart(const Screenshot& shot, int x0, int y0, int x1, int y1,
                            const std::filesystem::path& ppm,
                            const std::function<bool(const uint8_t*)>& ink = nullptr, int scale = 3) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, shot.width), y1 = std::min(y1, shot.height);
    if (x1 <= x0 || y1 <= y0 || scale < 1) return {};
    const int width = (x1 - x0) * scale, height = (y1 - y0) * scale;
    std::string picture = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    const size_t header = picture.size(), stride = size_t(width) * 3;
    picture.resize(header + stride * size_t(height));
    static const uint8_t kBlack[3] = {0, 0, 0}, kWhite[3] = {255, 255, 255};
    for (int y = 0; y < height; y += scale) {
        char* row = &picture[header + stride * size_t(y)];
        for (int x = 0; x < width; x += scale) {
            const uint8_t* p = shot.At(x0 + x / scale, y0 + y / scale);
            if (ink) p = ink(p) ? kBlack : kWhite;
            for (int k = 0; k < scale; ++k)
                std::copy_n(p, 3, row + (size_t(x) + size_t(k)) * 3);
        }
        for (int k = 1; k < scale; ++k)
            std::copy_n(row, stride, row + stride * size_t(k));
    }
    return detail::Tesseract('p', picture, ppm, true);
}

// The HUD's text colour (97, 189, 255) as the frame shows it: far more blue than red, over the
// grey seabed and the dark water alike.
inline bool HudTextInk(const uint8_t* p) {
    return p[2] >= 170 && p[2] - p[0] >= 70 && p[1] >= 120;
}

// The words a person reads on the help picture that F1 puts up in play.
inline const std::vector<const char*> kHelpPictureWords = {"controls", "forward", "fire", "next tool",
                                                          "folds or unfolds them",
                                                          "while the wheel tool is current",
                                                          "return to play"};

} // namespace ocr

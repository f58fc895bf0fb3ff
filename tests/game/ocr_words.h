// Header-only: what OCR read compared with the words a person must read, word by word (not
// letter by letter): lower-case words of letters and digits, each allowed a letter misread in
// four.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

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

} // namespace ocr

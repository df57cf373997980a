// Word masking over GBK text. The scan walks whole characters: a byte
// 0x81-0xFE followed by a trail byte 0x40-0xFE (not 0x7F) is one character,
// anything else is a single byte. Matching starts only at a character
// start and compares character by character, so a word can never begin or
// end inside a double-byte character, and ASCII folding never touches trail
// bytes (they span the letters' codes).
#include "platform/Lexmund.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct WordList {
    std::mutex lock;
    std::string file;  // empty: the default
    bool loaded = false;
    bool missingLogged = false;
    std::vector<std::string> words;  // longest first
};

WordList& List() {
    static WordList* list = new WordList;
    return *list;
}

size_t CharLength(const unsigned char* p) {
    if (p[0] >= 0x81 && p[0] <= 0xFE && p[1] >= 0x40 && p[1] <= 0xFE && p[1] != 0x7F) return 2;
    return 1;
}

unsigned char Fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

// Characters of `word` matched at `text`; 0 when it does not match there.
size_t MatchAt(const unsigned char* text, const std::string& word) {
    const auto* w = reinterpret_cast<const unsigned char*>(word.data());
    const unsigned char* end = w + word.size();
    size_t chars = 0;
    while (w < end) {
        size_t wl = CharLength(w);
        size_t tl = *text ? CharLength(text) : 0;
        if (tl != wl || w + wl > end) return 0;
        if (wl == 1) {
            if (Fold(*w) != Fold(*text)) return 0;
        } else if (w[0] != text[0] || w[1] != text[1]) {
            return 0;
        }
        w += wl;
        text += tl;
        ++chars;
    }
    return chars;
}

void LoadLocked(WordList& list) {
    list.loaded = true;
    list.words.clear();
    std::string path = list.file.empty() ? std::string("Lexmund.txt") : list.file;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (!list.missingLogged) {
            list.missingLogged = true;
            std::fprintf(stderr, "Lexmund: no word list at %s; chat text is not filtered\n", path.c_str());
        }
        return;
    }
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos) continue;
        line.erase(0, start);
        if (line.find('\0') != std::string::npos) continue;
        list.words.push_back(line);
    }
    std::stable_sort(list.words.begin(), list.words.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

}  // namespace

namespace Lexmund {

void SetWordListFile(const std::string& hostPath) {
    WordList& list = List();
    std::lock_guard<std::mutex> guard(list.lock);
    list.file = hostPath;
    list.loaded = false;
    list.missingLogged = false;
    list.words.clear();
}

void Filtrate(char* out, unsigned size, const char* in) {
    if (!out || size == 0) return;
    if (!in) {
        out[0] = '\0';
        return;
    }
    WordList& list = List();
    std::lock_guard<std::mutex> guard(list.lock);
    if (!list.loaded) LoadLocked(list);

    // `in` may overlap `out` (the lobby filters a buffer over itself), so
    // the text is read from a copy.
    std::string text(in);
    const auto* p = reinterpret_cast<const unsigned char*>(text.c_str());
    size_t written = 0;
    size_t masked = 0;  // characters still to mask
    while (*p) {
        if (masked == 0) {
            for (const std::string& word : list.words) {
                masked = MatchAt(p, word);
                if (masked) break;
            }
        }
        size_t len = CharLength(p);
        if (masked) {
            if (written + 1 > size - 1) break;
            out[written++] = '*';
            --masked;
        } else {
            if (written + len > size - 1) break;
            std::memcpy(out + written, p, len);
            written += len;
        }
        p += len;
    }
    out[written] = '\0';
}

}  // namespace Lexmund

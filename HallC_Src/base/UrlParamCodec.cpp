/*
 * Holds the codec's symbol table, the web key and the signing salt. The free helpers build on
 * UrlParamCodec: EncodeWebParam wraps one Encode call, EncodeWebParamText widens ASCII and narrows
 * the result, and the Sign functions hash a text with the salt appended.
 */
#include "UrlParamCodec.h"

#include "MachineCode.h"

namespace {

constexpr char16_t kTable[] = u"4K9M2Q7R1X8B5N3P";
constexpr char16_t kWebKey[] = u"Qw7#Lp2!Zr9$Tx4^Vn6&Bk1*Hs8(Jd3)Mf5~Gc0@Ry2%Uo7#Nea";
static_assert(sizeof kTable / sizeof kTable[0] == 17, "16 symbols");
static_assert(sizeof kWebKey / sizeof kWebKey[0] == 52, "a 51-character key");
constexpr char kSalt[] = "7k3m9x2q8w4z6r1t5";

}  // namespace

UrlParamCodec::UrlParamCodec() : m_table(kTable) {}

UrlParamCodec::~UrlParamCodec() = default;

int UrlParamCodec::IndexOf(char16_t symbol) const {
    const size_t at = m_table.find(symbol);
    return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

bool UrlParamCodec::Encode(const std::u16string& clear, const std::u16string& key, std::u16string& symbols) const {
    if (clear.size() > key.size()) return false;
    std::u16string out;
    for (size_t i = 0; i < clear.size(); ++i) {
        // Worked case: c 65 and k 50 give v 115, which is written as table[3] (115 mod 16) and
        // then table[7] (115 div 16).
        const unsigned v = static_cast<unsigned>(clear[i]) + static_cast<unsigned>(key[i]);
        if (v >= 256) return false;
        out += m_table[v % 16];
        out += m_table[v / 16];
    }
    // The output is assigned only on success, so a refused text leaves `symbols` unchanged.
    symbols = out;
    return true;
}

bool UrlParamCodec::Decode(const std::u16string& symbols, const std::u16string& key, std::u16string& clear) const {
    if (symbols.size() % 2 != 0 || symbols.size() / 2 > key.size()) return false;
    std::u16string out;
    for (size_t i = 0; i < symbols.size() / 2; ++i) {
        const int low = IndexOf(symbols[2 * i]);
        const int high = IndexOf(symbols[2 * i + 1]);
        if (low < 0 || high < 0) return false;
        const int v = 16 * high + low;
        // A clear character must be at least 1, so a pair whose sum is at or below its key
        // character is refused.
        if (v <= static_cast<int>(key[i])) return false;
        out += static_cast<char16_t>(v - key[i]);
    }
    clear = out;
    return true;
}

const std::u16string& WebParamKey() {
    static const auto* key = new std::u16string(kWebKey);
    return *key;
}

const std::u16string& WebLoginKey() {
    // The login key is the web key twice, 102 characters, so login values may be up to twice as
    // long.
    static const auto* key = new std::u16string(std::u16string(kWebKey) + kWebKey);
    return *key;
}

std::u16string EncodeWebParam(const std::u16string& clear, const std::u16string& key) {
    UrlParamCodec codec;
    std::u16string symbols;
    if (!codec.Encode(clear, key, symbols)) return std::u16string();
    return symbols;
}

std::string EncodeWebParamText(const std::string& ascii) {
    std::u16string wide;
    for (char c : ascii) {
        // Any byte of 0x80 or more refuses the whole text; an empty input also gives an empty
        // result.
        if (static_cast<unsigned char>(c) >= 0x80) return std::string();
        wide += static_cast<char16_t>(c);
    }
    const std::u16string symbols = EncodeWebParam(wide, WebParamKey());
    // Every symbol is a table character below 0x80, so narrowing each one to a byte loses nothing.
    return std::string(symbols.begin(), symbols.end());
}

std::string SignWebNumbers(int32_t a, int32_t b) {
    // For example, a 12 and b -3 hash the text "12-3" with the salt after it.
    return MD5HexString((std::to_string(a) + std::to_string(b) + kSalt).c_str());
}

std::string SignWebText(const std::string& text) { return MD5HexString((text + kSalt).c_str()); }

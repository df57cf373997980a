// Encoding and signing of the query values of the lobby's web pages, and
// decoding of the values the web-login page hands back.
//
// Each character c of the clear text is added to the key character at the
// same position, k, and the sum v is written as two symbols of the table
// "4K9M2Q7R1X8B5N3P": table[v mod 16], then table[v div 16]. The key is not
// repeated, so a text longer than the key, or a character with c + k of
// 256 or more, cannot be encoded and is refused. Decoding refuses what the
// encoder cannot have made: an odd length, more pairs than the key has
// characters, a symbol outside the table, a pair below its key character
// or one that decodes to a zero.
//
// The key and salt are shared with the web servers, which is all they
// protect: anyone with the program can read or forge these values, so the
// servers must not rely on them. They live here only and are never logged.
#pragma once

#include <cstdint>
#include <string>

class UrlParamCodec {
public:
    UrlParamCodec();
    virtual ~UrlParamCodec();
    UrlParamCodec(const UrlParamCodec&) = delete;
    UrlParamCodec& operator=(const UrlParamCodec&) = delete;

    bool Encode(const std::u16string& clear, const std::u16string& key, std::u16string& symbols) const;
    bool Decode(const std::u16string& symbols, const std::u16string& key, std::u16string& clear) const;

private:
    int IndexOf(char16_t symbol) const;
    std::u16string m_table;
};

// The web key (51 characters) and its doubled form for the web-login page.
const std::u16string& WebParamKey();
const std::u16string& WebLoginKey();

// The symbol text of `clear` under `key`; empty when it cannot be encoded.
std::u16string EncodeWebParam(const std::u16string& clear, const std::u16string& key);
// An ASCII text encoded with the web key, as an 8-bit query value; empty
// when it cannot be encoded.
std::string EncodeWebParamText(const std::string& ascii);

// MD5Hex of decimal a, decimal b and the salt, joined.
std::string SignWebNumbers(int32_t a, int32_t b);
// MD5Hex of the text and the salt, joined.
std::string SignWebText(const std::string& text);

/*
 * Checks the library's MD5 against the RFC 1321 vectors and against OpenSSL's EVP MD5. The three
 * helpers hash the same input by different routes and return lowercase hex, so each test compares
 * plain strings. Encode takes NUL-terminated text and hashes only the first length mod 256 bytes,
 * while Digest and Update/Final hash every byte. A SecretWatch checks that a password's block is
 * wiped.
 */
#include "Base/MD5.h"
#include "support/SecretWatch.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Ostrel3::MD5;

// Renders MD5::DIGEST_SIZE bytes as two lowercase hex digits each; buf holds two digits plus the
// NUL that snprintf writes.
std::string Hex(const unsigned char* d) {
    std::string s;
    char buf[3];
    for (size_t i = 0; i < MD5::DIGEST_SIZE; ++i) {
        std::snprintf(buf, sizeof(buf), "%02x", d[i]);
        s += buf;
    }
    return s;
}

std::string DigestHex(const void* data, size_t size) {
    unsigned char out[16];
    MD5::Digest(out, data, size);
    return Hex(out);
}

std::string EncodeHex(const char* text) {
    unsigned char out[16];
    MD5::Encode(out, text);
    return Hex(out);
}

// out is sized EVP_MAX_MD_SIZE because EVP_Digest may write up to that much, and len must then be
// 16. EXPECT rather than ASSERT lets the function still return a string.
std::string OpenSslHex(const void* data, size_t size) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EXPECT_EQ(EVP_Digest(data, size, out, &len, EVP_md5(), nullptr), 1);
    EXPECT_EQ(len, 16u);
    return Hex(out);
}

struct Vector {
    const char* text;
    const char* hex;
};

// The RFC 1321 test suite.
const Vector kRfc1321[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(MD5, Rfc1321Suite) {
    for (const Vector& v : kRfc1321) {
        SCOPED_TRACE(v.text);
        EXPECT_EQ(EncodeHex(v.text), v.hex);
        EXPECT_EQ(DigestHex(v.text, std::strlen(v.text)), v.hex);
    }
}

// Encode hashes only the first (length mod 256) bytes; Digest hashes all.
TEST(MD5, EncodeKeepsTheLengthModulo256Rule) {
    struct Case {
        size_t length;
        size_t hashed;
    };
    // The hashed lengths are length mod 256: for example 300 - 256 = 44 and 600 - 2*256 = 88.
    const Case cases[] = {{255, 255}, {256, 0}, {257, 1}, {300, 44}, {512, 0}, {600, 88}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string text;
        // The letters cycle A to Z and contain no NUL, so Encode sees exactly c.length characters.
        for (size_t i = 0; i < c.length; ++i) text += static_cast<char>('A' + i % 26);
        EXPECT_EQ(EncodeHex(text.c_str()), DigestHex(text.data(), c.hashed));
        EXPECT_EQ(DigestHex(text.data(), text.size()), OpenSslHex(text.data(), text.size()));
    }
    EXPECT_EQ(EncodeHex(std::string(256, 'x').c_str()), "d41d8cd98f00b204e9800998ecf8427e");
    // A null text hashes like the empty string, the first RFC vector.
    EXPECT_EQ(EncodeHex(nullptr), "d41d8cd98f00b204e9800998ecf8427e");
}

// A password's digest leaves no copy of it in the context: the block that
// held it is wiped through the one wipe of secrets, which tests watch.
TEST(MD5, ThePasswordsBlockIsWiped) {
    testsupport::SecretWatch watch({"pa55-Word-md5"});
    EXPECT_EQ(EncodeHex("pa55-Word-md5"), DigestHex("pa55-Word-md5", 13));
    EXPECT_GE(watch.Wiped(0), 2);
    EXPECT_EQ(0, watch.LeftReadable());
}

// Random lengths around every padding boundary, with zero bytes, fed whole
// and in random pieces, against OpenSSL.
TEST(MD5, MatchesOpenSsl) {
    // A fixed seed makes every length, byte and piece size repeat from run to run.
    std::mt19937 rng(12345);
    std::vector<size_t> lengths;
    // Every length from 0 to 130 crosses the 56-byte padding boundary and the 64-byte block size,
    // twice.
    for (size_t n = 0; n <= 130; ++n) lengths.push_back(n);
    for (size_t n : {1000u, 4095u, 4096u, 65537u, 1048576u}) lengths.push_back(n);
    for (int i = 0; i < 20; ++i) lengths.push_back(rng() % 20000);

    for (size_t n : lengths) {
        SCOPED_TRACE(testing::Message() << "length " << n);
        std::vector<unsigned char> data(n);
        // Roughly one byte in four is zero, so embedded NULs are hashed and not treated as
        // terminators.
        for (auto& b : data) b = static_cast<unsigned char>(rng() % 4 == 0 ? 0 : rng());
        const std::string expected = OpenSslHex(data.data(), n);
        ASSERT_EQ(DigestHex(data.data(), n), expected);

        MD5 md;
        size_t at = 0;
        while (at < n) {
            // rng() % 150 can be 0, so empty Update calls are exercised too. The loop still ends
            // because later pieces are nonzero.
            size_t piece = std::min<size_t>(n - at, rng() % 150);
            md.Update(data.data() + at, piece);
            at += piece;
        }
        unsigned char out[16];
        md.Final(out);
        ASSERT_EQ(Hex(out), expected);
        // Final starts over: the same object digests the next input afresh.
        md.Update("abc", 3);
        md.Final(out);
        ASSERT_EQ(Hex(out), "900150983cd24fb0d6963f7d28e17f72");
    }
}

}  // namespace

// MD4, MD5 and DES of the tunnel: published answers, then agreement with
// nettle over many lengths and keys.
#include "Des.h"
#include "Md4.h"
#include "Md5.h"

#include <gtest/gtest.h>
#include <nettle/des.h>
#include <nettle/md4.h>
#include <nettle/md5.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace Cormish;

namespace {

// Formats n bytes as lower-case two-digit hex, so digests compare as readable strings in failure
// messages.
std::string Hex(const uint8_t* p, size_t n) {
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", p[i]);
        s += b;
    }
    return s;
}

// Known MD4 and MD5 digests for the empty text, "abc" and an 80-digit text that runs past one
// 64-byte block, then one DES block with a known ciphertext.
TEST(TunnelCrypto, PublishedAnswers) {
    struct Case {
        const char* text;
        const char* md4;
        const char* md5;
    } cases[] = {
        {"", "31d6cfe0d16ae931b73c59d7e0c089c0", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "a448017aaf21d8525fc10ae87aa6729d", "900150983cd24fb0d6963f7d28e17f72"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "e33b4ddc9c38f2199c3e7b164fcc0536", "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        uint8_t d[16];
        Md4(c.text, std::strlen(c.text), d);
        EXPECT_EQ(c.md4, Hex(d, 16)) << c.text;
        Md5(c.text, std::strlen(c.text), d);
        EXPECT_EQ(c.md5, Hex(d, 16)) << c.text;
    }
    const uint8_t key[8] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};
    const uint8_t pt[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    uint8_t ct[8];
    DesEncrypt(key, pt, ct);
    EXPECT_EQ("85e813540f0ab405", Hex(ct, 8));
}

// Lengths 0 to 300 reach every fill of the last 64-byte block, including the 55 and 56 byte edge
// where padding spills into a second block. Each length is compared with nettle; the fixed seed
// makes every run use the same data.
TEST(TunnelCrypto, AgreesWithNettleOnEveryLengthAcrossBlockEdges) {
    std::mt19937 rng(7);
    std::vector<uint8_t> data(300);
    for (auto& b : data) b = uint8_t(rng());
    for (size_t n = 0; n <= data.size(); ++n) {
        uint8_t ours[16], theirs[16];
        Md4(data.data(), n, ours);
        md4_ctx c4;
        md4_init(&c4);
        md4_update(&c4, n, data.data());
        md4_digest(&c4, 16, theirs);
        ASSERT_EQ(Hex(theirs, 16), Hex(ours, 16)) << "md4 length " << n;
        Md5(data.data(), n, ours);
        md5_ctx c5;
        md5_init(&c5);
        md5_update(&c5, n, data.data());
        md5_digest(&c5, 16, theirs);
        ASSERT_EQ(Hex(theirs, 16), Hex(ours, 16)) << "md5 length " << n;
    }
}

// For 200 random 7-byte seeds and plaintexts, DesKeyFrom7 must give odd-parity bytes, and
// DesEncrypt under that key must match nettle.
TEST(TunnelCrypto, DesAgreesWithNettleAndKeysCarryOddParity) {
    std::mt19937 rng(11);
    for (int i = 0; i < 200; ++i) {
        uint8_t seven[7], key[8], pt[8], ours[8], theirs[8];
        for (auto& b : seven) b = uint8_t(rng());
        for (auto& b : pt) b = uint8_t(rng());
        DesKeyFrom7(seven, key);
        // Each key byte must hold an odd count of set bits.
        for (uint8_t b : key) ASSERT_EQ(1, __builtin_popcount(b) & 1);
        DesEncrypt(key, pt, ours);
        des_ctx ctx;
        des_set_key(&ctx, key);  // false only for weak keys; encryption still runs
        des_encrypt(&ctx, 8, theirs, pt);
        ASSERT_EQ(Hex(theirs, 8), Hex(ours, 8));
    }
    // The 56 bits land 7 to a byte, high bits first.
    const uint8_t ones[7] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const uint8_t zeros[7] = {};
    uint8_t k[8];
    // Seven one-bits already make each byte odd, so the low parity bit stays clear: fe.
    DesKeyFrom7(ones, k);
    EXPECT_EQ("fefefefefefefefe", Hex(k, 8));
    // With no bits from the seed, the parity bit is set in every byte: 01.
    DesKeyFrom7(zeros, k);
    EXPECT_EQ("0101010101010101", Hex(k, 8));
}

}  // namespace

// NTLM negotiate, challenge and authenticate messages.
#include "Cormish/Base64.h"
#include "Cormish/NtlmAuth.h"

#include <gtest/gtest.h>
#include <nettle/des.h>
#include <nettle/md4.h>
#include <nettle/md5.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Cormish;

namespace {

// Turns hex text into bytes two digits at a time, skipping blanks so expected values can be
// grouped by field; each group must hold an even count of digits.
std::vector<uint8_t> Bytes(const char* hex) {
    std::vector<uint8_t> v;
    for (const char* p = hex; *p;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        unsigned b;
        std::sscanf(p, "%2x", &b);
        v.push_back(uint8_t(b));
        p += 2;
    }
    return v;
}

// Little-endian reads of 16 and 32 bits at a byte offset, the order the message fields use.
uint16_t U16(const std::vector<uint8_t>& m, size_t at) { return uint16_t(m[at] | m[at + 1] << 8); }
uint32_t U32(const std::vector<uint8_t>& m, size_t at) {
    return uint32_t(m[at]) | uint32_t(m[at + 1]) << 8 | uint32_t(m[at + 2]) << 16 | uint32_t(m[at + 3]) << 24;
}

// A challenge message built by hand from the byte layout.
std::vector<uint8_t> Challenge(uint32_t flags, const uint8_t ch[8]) {
    // 48 zero bytes: the signature with its terminating zero, type 2 at offset 8, flags
    // little-endian at 20 and the server challenge at 24; every other byte stays zero.
    std::vector<uint8_t> m(48, 0);
    std::memcpy(m.data(), "NTLMSSP", 8);
    m[8] = 2;
    for (int i = 0; i < 4; ++i) m[20 + i] = uint8_t(flags >> (8 * i));
    std::memcpy(&m[24], ch, 8);
    return m;
}

// The negotiate message has fixed bytes. Its base64 text is the same value the tunnel test expects
// in the first NTLM Proxy-Authorization header.
TEST(Ntlm, NegotiateBytesAndBase64) {
    uint8_t n[NTLM_NEGOTIATE_SIZE];
    NtlmNegotiate(n);
    EXPECT_EQ(Bytes("4e544c4d53535000 01000000 078208a2 0000000000000000 0000000000000000 0501280a0000000f"),
              std::vector<uint8_t>(n, n + sizeof n));
    EXPECT_EQ("TlRMTVNTUAABAAAAB4IIogAAAAAAAAAAAAAAAAAAAAAFASgKAAAADw==",
              Base64Encode(n, sizeof n));
}

// A hand-made challenge is accepted and its flags and server challenge are read back. Then each
// broken copy must be refused: empty, one byte short of 32, type 1 or type 3 at offset 8, or a bad
// signature.
TEST(Ntlm, ChallengeIsReadOnlyWhenWellFormed) {
    const uint8_t ch[8] = {0, 1, 2, 3, 4, 5, 6, 7};  // a zero first byte is a valid challenge
    std::vector<uint8_t> good = Challenge(0x12345678, ch);
    NtlmChallenge c;
    ASSERT_TRUE(NtlmParseChallenge(good.data(), good.size(), c));
    EXPECT_EQ(0x12345678u, c.flags);
    EXPECT_EQ(0, std::memcmp(c.serverChallenge, ch, 8));

    struct Bad {
        const char* why;
        std::vector<uint8_t> bytes;
    };
    std::vector<Bad> bad = {
        {"empty", {}},
        {"31 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 31)},
        {"type 1", good},
        {"type 3", good},
        {"signature", good},
    };
    // The broken copies are changed after the list is built, since each one starts as a copy of
    // good.
    bad[2].bytes[8] = 1;
    bad[3].bytes[8] = 3;
    bad[4].bytes[0] = 'X';
    for (const Bad& b : bad) {
        // Copy into an exact-size heap block so any read past the end trips ASan.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[b.bytes.size() + (b.bytes.empty() ? 1 : 0)]);
        std::copy(b.bytes.begin(), b.bytes.end(), exact.get());
        EXPECT_FALSE(NtlmParseChallenge(exact.get(), b.bytes.size(), c)) << b.why;
    }
    // Exactly 32 bytes are enough to parse: bytes 32 to 47 of the hand-made message are not
    // needed.
    std::unique_ptr<uint8_t[]> exact32(new uint8_t[32]);
    std::copy(good.begin(), good.begin() + 32, exact32.get());
    EXPECT_TRUE(NtlmParseChallenge(exact32.get(), 32, c));
}

TEST(Ntlm, SessionResponseMatchesThePublishedExample) {
    // "NTLM v1 with client challenge": password "Password", server challenge
    // 0123456789abcdef, client challenge aaaaaaaaaaaaaaaa.
    uint8_t hash[16];
    // The hash is checked first, so a fault in it is told apart from a fault in the response.
    NtlmNtHash(u"Password", hash);
    EXPECT_EQ(Bytes("a4f49c406510bdcab6824ee7c30fd852"), std::vector<uint8_t>(hash, hash + 16));
    const auto server = Bytes("0123456789abcdef");
    const auto client = Bytes("aaaaaaaaaaaaaaaa");
    uint8_t lm[24], nt[24];
    // The LM output is the client challenge followed by 16 zero bytes; the NT output is checked
    // against the known 24 bytes.
    NtlmSessionResponse(hash, server.data(), client.data(), lm, nt);
    EXPECT_EQ(Bytes("aaaaaaaaaaaaaaaa 00000000000000000000000000000000"), std::vector<uint8_t>(lm, lm + 24));
    EXPECT_EQ(Bytes("7537f803ae367128ca458204bde7caf81e97ed2683267232"), std::vector<uint8_t>(nt, nt + 24));
}

// The response for any password, long ones included, computed with nettle.
std::vector<uint8_t> ReferenceNt(const std::u16string& password, const uint8_t server[8],
                                 const uint8_t client[8]) {
    // The password as UTF-16 little-endian bytes, the input the NT hash is taken over.
    std::vector<uint8_t> le;
    for (char16_t c : password) {
        le.push_back(uint8_t(c));
        le.push_back(uint8_t(c >> 8));
    }
    // 21 bytes with the last five zero, so three 7-byte slices at 0, 7 and 14 give the three DES
    // keys.
    uint8_t hash[21] = {};
    md4_ctx m4;
    md4_init(&m4);
    md4_update(&m4, le.size(), le.data());
    md4_digest(&m4, 16, hash);
    // MD5 over server challenge then client challenge; each DES key encrypts only its first 8
    // bytes.
    uint8_t both[16], session[16];
    std::memcpy(both, server, 8);
    std::memcpy(both + 8, client, 8);
    md5_ctx m5;
    md5_init(&m5);
    md5_update(&m5, 16, both);
    md5_digest(&m5, 16, session);
    std::vector<uint8_t> nt(24);
    for (int i = 0; i < 3; ++i) {
        uint8_t key[8];
        // Spreads the 56 bits of a slice over 8 bytes, seven per byte from the top; nettle then
        // sets each byte's parity bit.
        const uint8_t* s = hash + 7 * i;
        key[0] = s[0];
        key[1] = uint8_t(s[0] << 7 | s[1] >> 1);
        key[2] = uint8_t(s[1] << 6 | s[2] >> 2);
        key[3] = uint8_t(s[2] << 5 | s[3] >> 3);
        key[4] = uint8_t(s[3] << 4 | s[4] >> 4);
        key[5] = uint8_t(s[4] << 3 | s[5] >> 5);
        key[6] = uint8_t(s[5] << 2 | s[6] >> 6);
        key[7] = uint8_t(s[6] << 1);
        des_fix_parity(8, key, key);
        des_ctx ctx;
        des_set_key(&ctx, key);
        des_encrypt(&ctx, 8, &nt[8 * i], session);
    }
    return nt;
}

// The authenticate message has a 72-byte header followed by domain, user, workstation, LM and NT
// data in that order, each string two bytes per character.
TEST(Ntlm, AuthenticateMessageLayout) {
    const uint8_t server[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t client[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    NtlmChallenge ch;
    ch.flags = 0xA2898205;
    std::memcpy(ch.serverChallenge, server, 8);

    struct Case {
        NtlmIdentity id;
    } cases[] = {
        {{u"User", u"DOMAIN", u"HOST", u"Password"}},
        {{u"u", u"", u"", u""}},                                        // empty domain at offset 72
        {{u"user", u"D", u"W", u"a-password-of-twenty"}},              // longer than 14
        {{u"\u5f20\u4e09", u"\u57df", u"ws", u"\u5bc6\u7801123456789012345"}},  // not ASCII
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> m = NtlmAuthenticate(ch, c.id, client);
        // Byte lengths of the UTF-16 strings: "DOMAIN" takes 12, an empty domain 0.
        const size_t d = c.id.domain.size() * 2, u = c.id.user.size() * 2, w = c.id.workstation.size() * 2;
        // Header, the three strings, then 24 bytes of LM and 24 of NT.
        ASSERT_EQ(72 + d + u + w + 48, m.size());
        EXPECT_EQ(0, std::memcmp(m.data(), "NTLMSSP", 8));
        EXPECT_EQ(3u, U32(m, 8));
        // domain, user, workstation, LM, NT, one after the other from 72
        const size_t fields[5] = {28, 36, 44, 12, 20};
        const size_t lens[5] = {d, u, w, 24, 24};
        size_t at = 72;
        // Both length words must equal the data length, and each offset must follow the end of the
        // field before it, starting at 72.
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(lens[i], U16(m, fields[i]));
            EXPECT_EQ(lens[i], U16(m, fields[i] + 2));
            EXPECT_EQ(at, U32(m, fields[i] + 4));
            at += lens[i];
        }
        // Each user character must equal the 16-bit unit at the user's place in the data.
        for (size_t i = 0; i < c.id.user.size(); ++i) EXPECT_EQ(c.id.user[i], U16(m, 72 + d + 2 * i));
        // The 32-bit words at 52 and 56 must be zero.
        EXPECT_EQ(0u, U32(m, 52));
        EXPECT_EQ(0u, U32(m, 56));
        // The challenge's flags 0xA2898205 come back with the third byte replaced by 0x88 and the
        // rest unchanged.
        EXPECT_EQ(0xA2888205u, U32(m, 60));  // third byte forced to 0x88
        // The 8 bytes at 64 equal the last 8 bytes of the negotiate message.
        EXPECT_EQ(Bytes("0501280a0000000f"), std::vector<uint8_t>(m.begin() + 64, m.begin() + 72));
        // The LM field begins with the client challenge.
        EXPECT_EQ(0, std::memcmp(&m[72 + d + u + w], client, 8));
        // The NT response, the last 24 bytes, must match the nettle reference for every password,
        // including ones over 14 characters and non-ASCII ones.
        std::vector<uint8_t> nt(m.end() - 24, m.end());
        EXPECT_EQ(ReferenceNt(c.id.password, server, client), nt);
    }
}

// Two calls must both succeed and give different 8-byte values.
TEST(Ntlm, ClientChallengeDiffersBetweenAttempts) {
    uint8_t a[8], b[8];
    ASSERT_TRUE(NtlmClientChallenge(a));
    ASSERT_TRUE(NtlmClientChallenge(b));
    EXPECT_NE(0, std::memcmp(a, b, 8));
}

}  // namespace

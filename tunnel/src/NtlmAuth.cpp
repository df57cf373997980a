/*
 * Builds and reads the NTLM messages of a proxy handshake: a fixed Negotiate, the server's
 * Challenge flags and 8-byte challenge, and an Authenticate carrying an NTLM2 session response.
 * The NT hash, MD4 of the UTF-16LE password, supplies three DES keys that encrypt an MD5 of both
 * challenges. The client challenge comes from getrandom.
 */
#include "Cormish/NtlmAuth.h"

#include "Des.h"
#include "Md4.h"
#include "Md5.h"

#include "platform/Secret.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace Cormish {
namespace {

const uint8_t kSignature[8] = {'N', 'T', 'L', 'M', 'S', 'S', 'P', 0};
const uint8_t kVersion[8] = {0x05, 0x01, 0x28, 0x0A, 0x00, 0x00, 0x00, 0x0F};

void Put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Each code unit is written low byte first; u"A" becomes 41 00.
std::vector<uint8_t> Utf16Le(const std::u16string& s) {
    std::vector<uint8_t> out(s.size() * 2);
    for (size_t i = 0; i < s.size(); ++i) Put16(&out[2 * i], static_cast<uint16_t>(s[i]));
    return out;
}

}  // namespace

// Every byte besides signature, type 1, flags and the version at 32 stays zero.
void NtlmNegotiate(uint8_t out[NTLM_NEGOTIATE_SIZE]) {
    std::memset(out, 0, NTLM_NEGOTIATE_SIZE);
    std::memcpy(out, kSignature, 8);
    Put32(out + 8, 1);
    Put32(out + 12, NTLM_NEGOTIATE_FLAGS);
    std::memcpy(out + 32, kVersion, 8);
}

// Reads only the flags at 20 and the challenge at 24..31 and ignores any target info.
bool NtlmParseChallenge(const uint8_t* data, size_t size, NtlmChallenge& out) {
    if (!data || size < 32) return false;
    if (std::memcmp(data, kSignature, 8) != 0) return false;
    if (Get32(data + 8) != 2) return false;
    out.flags = Get32(data + 20);
    std::memcpy(out.serverChallenge, data + 24, 8);
    return true;
}

void NtlmNtHash(const std::u16string& password, uint8_t out[16]) {
    std::vector<uint8_t> bytes = Utf16Le(password);
    Md4(bytes.data(), bytes.size(), out);
    // A plain fill before the free may be dropped as a dead store.
    platform::WipeSecret(bytes.data(), bytes.size());
}

// The LM response is the client challenge followed by 16 zeros. The NT response encrypts the first
// 8 bytes of MD5(server || client challenge) under keys cut from the NT hash padded with zeros to
// 21 bytes.
void NtlmSessionResponse(const uint8_t ntHash[16], const uint8_t serverChallenge[8],
                         const uint8_t clientChallenge[8], uint8_t lm[24], uint8_t nt[24]) {
    std::memcpy(lm, clientChallenge, 8);
    std::memset(lm + 8, 0, 16);

    uint8_t both[16];
    std::memcpy(both, serverChallenge, 8);
    std::memcpy(both + 8, clientChallenge, 8);
    uint8_t session[16];
    Md5(both, sizeof both, session);

    uint8_t padded[21] = {};
    std::memcpy(padded, ntHash, 16);
    for (int i = 0; i < 3; ++i) {
        uint8_t key[8];
        // Keys come from bytes 0..6, 7..13 and 14..20, the last being two hash bytes and five
        // zeros.
        DesKeyFrom7(padded + 7 * i, key);
        DesEncrypt(key, session, nt + 8 * i);
    }
    platform::WipeSecret(padded, sizeof padded);
}

std::vector<uint8_t> NtlmAuthenticate(const NtlmChallenge& challenge, const NtlmIdentity& id,
                                      const uint8_t clientChallenge[8]) {
    const std::vector<uint8_t> domain = Utf16Le(id.domain);
    const std::vector<uint8_t> user = Utf16Le(id.user);
    const std::vector<uint8_t> host = Utf16Le(id.workstation);
    // Lengths are written in 16 bits, so an oversize string yields an empty message, not a
    // truncated one.
    if (domain.size() > 0x7FFF || user.size() > 0x7FFF || host.size() > 0x7FFF) return {};

    uint8_t ntHash[16];
    NtlmNtHash(id.password, ntHash);
    uint8_t lm[24], nt[24];
    NtlmSessionResponse(ntHash, challenge.serverChallenge, clientChallenge, lm, nt);
    platform::WipeSecret(ntHash, sizeof ntHash);

    std::vector<uint8_t> msg(NTLM_AUTHENTICATE_HEAD + domain.size() + user.size() + host.size() + 48);
    uint8_t* p = msg.data();
    std::memcpy(p, kSignature, 8);
    Put32(p + 8, 3);
    uint32_t offset = NTLM_AUTHENTICATE_HEAD;
    // Writes the length twice and the payload offset, copies the bytes there and advances offset,
    // so call order sets payload order.
    auto field = [&](size_t at, const uint8_t* bytes, size_t len) {
        Put16(p + at, uint16_t(len));
        Put16(p + at + 2, uint16_t(len));
        Put32(p + at + 4, offset);
        if (len) std::memcpy(p + offset, bytes, len);
        offset += uint32_t(len);
    };
    // Payload order: domain, user, workstation, LM, NT.
    field(28, domain.data(), domain.size());
    field(36, user.data(), user.size());
    field(44, host.data(), host.size());
    field(12, lm, 24);
    field(20, nt, 24);
    // Session key: empty (52..59 stay zero).
    uint32_t flags = (challenge.flags & 0xFF00FFFFu) | 0x00880000u;
    Put32(p + 60, flags);
    std::memcpy(p + 64, kVersion, 8);
    return msg;
}

// Loops over short reads and retries on EINTR; any other error returns false with out partly
// filled.
bool NtlmClientChallenge(uint8_t out[8]) {
    size_t got = 0;
    while (got < 8) {
        ssize_t n = getrandom(out + got, 8 - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        got += size_t(n);
    }
    return true;
}

}  // namespace Cormish

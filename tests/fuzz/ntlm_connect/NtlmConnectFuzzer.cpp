// A proxy's answer as the tunnel reads it: the response head, the offered
// schemes, the NTLM challenge inside, and the authenticate message built
// from whatever challenge decoded.
#include "Cormish/Base64.h"
#include "Cormish/HttpConnect.h"
#include "Cormish/NtlmAuth.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    Cormish::HttpResponse r;
    if (!Cormish::ParseResponseHead(text, r)) return 0;
    (void)r.ContentLength();
    (void)r.IsChunked();
    Cormish::AuthOffer offer = Cormish::ParseAuthOffer(r);
    std::vector<uint8_t> decoded;
    if (!Cormish::Base64Decode(offer.ntlmToken, decoded, 4096)) return 0;
    Cormish::NtlmChallenge ch;
    if (!Cormish::NtlmParseChallenge(decoded.data(), decoded.size(), ch)) return 0;
    Cormish::NtlmIdentity id{u"user", u"DOMAIN", u"host", u"password"};
    const uint8_t client[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<uint8_t> msg = Cormish::NtlmAuthenticate(ch, id, client);
    std::string b64 = Cormish::Base64Encode(msg.data(), msg.size());
    volatile size_t sink = b64.size();
    (void)sink;
    return 0;
}

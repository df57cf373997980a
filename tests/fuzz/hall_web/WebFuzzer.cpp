// Closing addresses, percent and codec decoding, and address templates:
// the first byte picks the reader, the rest is its text.
#include "HallConfig.h"
#include "UrlParamCodec.h"
#include "WebClosingAddress.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    WebCredentials out;
    // The selector is taken modulo 5. Residue 4 falls to the default, which is the template
    // expander.
    switch (data[0] % 5) {
    case 0:
        // An accepted login address must give an account and a password of 1 to 47 bytes each.
        if (ParseWebLoginAddress(text, "passport.kestova.test", out) &&
            (out.account.empty() || out.account.size() > 47 || out.password.empty() || out.password.size() > 47))
            std::abort();
        break;
    case 1:
        // Only Accepted is checked. Here the password may be empty, unlike the login case.
        if (ParseRegisterClosingAddress(text, "reg.kestova.test", out) == RegisterClosing::Accepted &&
            (out.account.empty() || out.account.size() > 47 || out.password.size() > 47))
            std::abort();
        break;
    case 2: {
        std::string decoded;
        // A successful decode may not grow the text and may not contain a NUL.
        if (PercentDecode(text, decoded) && (decoded.size() > text.size() || decoded.find('\0') != std::string::npos))
            std::abort();
        break;
    }
    case 3: {
        UrlParamCodec codec;
        std::u16string clear, symbols;
        // Each input byte becomes one UTF-16 unit, with no charset decoding.
        const std::u16string wide(text.begin(), text.end());
        if (codec.Decode(wide, WebLoginKey(), clear)) {
            // Whatever decodes encodes back to the same symbols.
            if (!codec.Encode(clear, WebLoginKey(), symbols) || symbols != wide) std::abort();
        }
        break;
    }
    default: {
        std::string expanded;
        // The output is bounded at 8 bytes per template byte plus 64. For example, a 10-byte
        // template may expand to at most 144 bytes.
        if (ExpandUrlTemplate(text, {1, 2, 3, 4}, {"a b", "\xD5\xC5"}, expanded) &&
            expanded.size() > text.size() * 8 + 64)
            std::abort();
        break;
    }
    }
    return 0;
}

// OpenSSL's MD5 as the oracle for the lobby's digests.
#pragma once

#include <openssl/evp.h>

#include <cstdio>
#include <string>

inline std::string OpenSslMd5Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr);
    char hex[2 * EVP_MAX_MD_SIZE + 1] = {};
    for (unsigned int i = 0; i < size; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return hex;
}

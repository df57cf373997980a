// Checking downloaded packages before they are used: a detached Ed25519
// signature over the whole file, verified with the installation's public
// key (a PEM "PUBLIC KEY" file, "keys\update.pub"), through OpenSSL's
// libcrypto. The updater checks "hallpack.zip" with "hallpack.zip.sig",
// the web control's download dialog an installer with "<object>.sig"; the
// hall shell checks what it downloads the same way.
//
// A signature file holds the 64 signature bytes as they are (what
// `openssl pkeyutl -sign -rawin` writes). Anything else - a missing or
// unreadable file, a key that is not Ed25519, a signature of another size -
// is a failed check, never a pass.
#pragma once

#include "platform/PlatformApi.h"

#include <cstddef>
#include <string>

namespace platform {

enum class SignatureCheck {
    Valid,
    NoKey,         // the public key file is missing or not an Ed25519 key
    NoSignature,   // the signature file is missing or not 64 bytes
    NoFile,        // the signed file cannot be read
    Invalid,       // the signature does not match the file
};

PLATFORM_API const char* SignatureCheckText(SignatureCheck result);

// Verifies `signature` (64 bytes) over `data` with the PEM public key text.
PLATFORM_API SignatureCheck VerifyEd25519(const void* data, size_t size, const std::string& signature,
                             const std::string& publicKeyPem);

// Verifies the file at `path` (host path) with the signature file and the
// public key file (host paths). The file is mapped, not copied.
PLATFORM_API SignatureCheck VerifyFileSignature(const std::string& path, const std::string& signaturePath,
                                   const std::string& publicKeyPath);

}  // namespace platform

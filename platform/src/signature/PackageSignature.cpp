// Ed25519 checks of downloaded packages over OpenSSL's libcrypto.
#include "platform/PackageSignature.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>

namespace platform {

namespace {

// A raw Ed25519 signature; the signature file must hold exactly these 64 bytes with nothing around
// them.
constexpr size_t kSignatureSize = 64;
constexpr size_t kMaxSmallFile = 64 * 1024;  // key and signature files are tiny

// Reads the whole file into out, then fails if it holds more than 64 KiB; out keeps the contents
// even then.
bool ReadSmallFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return out.size() <= kMaxSmallFile;
}

// Deleters so the OpenSSL objects are released on every return path.
struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};

}  // namespace

const char* SignatureCheckText(SignatureCheck result) {
    switch (result) {
    case SignatureCheck::Valid: return "valid";
    case SignatureCheck::NoKey: return "no usable public key";
    case SignatureCheck::NoSignature: return "no usable signature";
    case SignatureCheck::NoFile: return "the signed file cannot be read";
    case SignatureCheck::Invalid: return "the signature does not match";
    }
    return "?";
}

// The checks run in this order: key, then signature length, then the match. A bad key therefore
// reports NoKey even when the signature is bad too.
SignatureCheck VerifyEd25519(const void* data, size_t size, const std::string& signature,
                             const std::string& publicKeyPem) {
    if (publicKeyPem.empty() || publicKeyPem.size() > kMaxSmallFile) return SignatureCheck::NoKey;
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(publicKeyPem.data(), static_cast<int>(publicKeyPem.size())));
    if (!bio) return SignatureCheck::NoKey;
    std::unique_ptr<EVP_PKEY, PkeyFree> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    // Only an Ed25519 public key is accepted; a well-formed key of another type still gives NoKey.
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) return SignatureCheck::NoKey;
    if (signature.size() != kSignatureSize) return SignatureCheck::NoSignature;
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    // Ed25519 takes no separate digest, hence the null digest; a context that cannot be set up
    // reports Invalid.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return SignatureCheck::Invalid;
    static const unsigned char kEmpty = 0;
    // An empty message is given a valid one-byte address instead of a possibly null data pointer,
    // with size still 0.
    const unsigned char* bytes = size ? static_cast<const unsigned char*>(data) : &kEmpty;
    int r = EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                             bytes, size);
    return r == 1 ? SignatureCheck::Valid : SignatureCheck::Invalid;
}

SignatureCheck VerifyFileSignature(const std::string& path, const std::string& signaturePath,
                                   const std::string& publicKeyPath) {
    std::string key, signature;
    // The key is read first, so a missing key gives NoKey even when the signature file is missing
    // too.
    if (!ReadSmallFile(publicKeyPath, key)) return SignatureCheck::NoKey;
    if (!ReadSmallFile(signaturePath, signature)) return SignatureCheck::NoSignature;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return SignatureCheck::NoFile;
    struct stat st {};
    // Only a regular file is verified; a directory or device gives NoFile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return SignatureCheck::NoFile;
    }
    const size_t size = static_cast<size_t>(st.st_size);
    void* map = nullptr;
    // An empty file is not mapped, since mmap rejects a zero length; it is verified as zero bytes.
    if (size > 0) {
        map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map == MAP_FAILED) {
            close(fd);
            return SignatureCheck::NoFile;
        }
    }
    // The mapping stays readable after its descriptor is closed.
    close(fd);
    SignatureCheck result = VerifyEd25519(map, size, signature, key);
    if (map) munmap(map, size);
    return result;
}

}  // namespace platform

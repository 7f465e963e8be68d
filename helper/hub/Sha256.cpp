/*
 * Hashes an open file as a stream: sha256File pulls pieces through platform::readFile, feeds them
 * to a Hasher and spells the digest in hexadecimal. The build picks one of two Hasher classes with
 * the same methods, over the Windows crypto API or over OpenSSL. A failed setup stays recorded in
 * m_ok, so update and finish report failure and the caller gets nothing instead of a wrong digest.
 * Reading starts at the handle's current position, so a file already read must be rewound first.
 */
#include "hub/Sha256.h"

#include "hub/Platform.h"

#include <array>
#include <memory>

#ifdef _WIN32
#include <windows.h>

#include <bcrypt.h>
#else
#include <openssl/evp.h>
#endif

namespace vantrel::helper {

namespace {

constexpr std::size_t piece = 4096;
constexpr std::size_t digestSize = 32;
using Digest = std::array<unsigned char, digestSize>;

#ifdef _WIN32
// MinGW has no OpenSSL, so the Windows build uses the system's own SHA-256.
class Hasher final {
public:
    Hasher()
    {
        if (::BCryptOpenAlgorithmProvider(&m_algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) == 0) {
            m_ok = ::BCryptCreateHash(m_algorithm, &m_hash, nullptr, 0, nullptr, 0, 0) == 0;
        }
    }
    ~Hasher()
    {
        // The hash object goes first, because it was created from the provider closed after it.
        if (m_hash) {
            ::BCryptDestroyHash(m_hash);
        }
        if (m_algorithm) {
            ::BCryptCloseAlgorithmProvider(m_algorithm, 0);
        }
    }
    Hasher(const Hasher &) = delete;
    Hasher &operator=(const Hasher &) = delete;

    // `data` is not const here because BCryptHashData takes a pointer to mutable bytes.
    bool update(unsigned char *data, std::size_t size)
    {
        return m_ok && ::BCryptHashData(m_hash, data, static_cast<ULONG>(size), 0) == 0;
    }
    bool finish(Digest &out) { return m_ok && ::BCryptFinishHash(m_hash, out.data(), digestSize, 0) == 0; }

private:
    BCRYPT_ALG_HANDLE m_algorithm = nullptr;
    BCRYPT_HASH_HANDLE m_hash = nullptr;
    bool m_ok = false;
};
#else
class Hasher final {
public:
    Hasher()
        : m_context(EVP_MD_CTX_new())
    {
        m_ok = m_context && EVP_DigestInit_ex(m_context.get(), EVP_sha256(), nullptr) == 1;
    }

    bool update(const unsigned char *data, std::size_t size)
    {
        return m_ok && EVP_DigestUpdate(m_context.get(), data, size) == 1;
    }
    bool finish(Digest &out) { return m_ok && EVP_DigestFinal_ex(m_context.get(), out.data(), nullptr) == 1; }

private:
    struct Free {
        void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> m_context;
    bool m_ok = false;
};
#endif

} // namespace

std::optional<std::string> sha256File(const OwnedHandle &file)
{
    Hasher hasher;
    std::array<unsigned char, piece> chunk {};
    for (;;) {
        const long got = platform::readFile(file, chunk.data(), chunk.size());
        if (got < 0) {
            return std::nullopt;
        }
        // Zero bytes mean the end of the file; an empty file still gets the digest of empty input.
        if (got == 0) {
            break;
        }
        if (!hasher.update(chunk.data(), static_cast<std::size_t>(got))) {
            return std::nullopt;
        }
    }
    Digest digest {};
    if (!hasher.finish(digest)) {
        return std::nullopt;
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(digestSize * 2);
    for (const unsigned char byte : digest) {
        // The high half comes first: byte 0xa7 becomes "a7".
        text.push_back(hex[byte >> 4]);
        text.push_back(hex[byte & 0x0f]);
    }
    return text;
}

} // namespace vantrel::helper

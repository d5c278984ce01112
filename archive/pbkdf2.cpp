// PBKDF2-HMAC-SHA1 with the two HMAC pad blocks hashed once per password instead of twice per
// iteration. The EVP layer cannot copy a SHA-1 state cheaply, so this uses OpenSSL's low-level
// SHA-1 (same assembly block function, deprecated only as an API style).
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstring>

#include "archive/hash.h"

namespace korvant::archive {

namespace {

void putBig32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

void stateBytes(const SHA_CTX& c, std::uint8_t* out) {
    putBig32(out, c.h0);
    putBig32(out + 4, c.h1);
    putBig32(out + 8, c.h2);
    putBig32(out + 12, c.h3);
    putBig32(out + 16, c.h4);
}

// One 64-byte block holding a 20-byte message that follows one block already hashed: the
// message, the 0x80 end mark and the bit length of 84 bytes.
void padAfterOneBlock(std::uint8_t* block) {
    std::memset(block + 20, 0, 44);
    block[20] = 0x80;
    block[62] = (84 * 8) >> 8;
    block[63] = (84 * 8) & 0xFF;
}

struct Scrub {
    void* p;
    std::size_t n;
    ~Scrub() { OPENSSL_cleanse(p, n); }
};

}  // namespace

void Pbkdf2HmacSha1(std::string_view password, const std::uint8_t* salt, std::size_t saltSize,
                    unsigned iterations, std::uint8_t* out, std::size_t outSize) {
    if (iterations == 0) throw EHashError("PBKDF2: iteration count 0");
    constexpr std::size_t kBlock = 64, kDigest = 20;
    std::uint8_t key[kBlock] = {}, pad[kBlock];
    SHA_CTX inner, outer, c;
    std::uint8_t innerBlock[kBlock], outerBlock[kBlock], u[kDigest], t[kDigest];
    const Scrub scrub[] = {{key, sizeof key},
                           {pad, sizeof pad},
                           {&inner, sizeof inner},
                           {&outer, sizeof outer},
                           {&c, sizeof c},
                           {innerBlock, sizeof innerBlock},
                           {outerBlock, sizeof outerBlock},
                           {u, sizeof u},
                           {t, sizeof t}};
    (void)scrub;

    // HMAC keys longer than a block are hashed first.
    if (password.size() > kBlock)
        SHA1(reinterpret_cast<const unsigned char*>(password.data()), password.size(), key);
    else
        std::memcpy(key, password.data(), password.size());
    for (std::size_t i = 0; i < kBlock; ++i) pad[i] = key[i] ^ 0x36;
    SHA1_Init(&inner);
    SHA1_Update(&inner, pad, kBlock);
    for (std::size_t i = 0; i < kBlock; ++i) pad[i] = key[i] ^ 0x5c;
    SHA1_Init(&outer);
    SHA1_Update(&outer, pad, kBlock);
    padAfterOneBlock(innerBlock);
    padAfterOneBlock(outerBlock);

    for (std::uint32_t index = 1; outSize > 0; ++index) {
        // U1 = HMAC(password, salt || index)
        std::uint8_t counter[4];
        putBig32(counter, index);
        c = inner;
        SHA1_Update(&c, salt, saltSize);
        SHA1_Update(&c, counter, 4);
        SHA1_Final(outerBlock, &c);
        c = outer;
        SHA1_Update(&c, outerBlock, kDigest);
        SHA1_Final(u, &c);
        std::memcpy(t, u, kDigest);
        // U2 ... Un: each a 20-byte message, so one block per hash after the pad block.
        std::memcpy(innerBlock, u, kDigest);
        for (unsigned n = 1; n < iterations; ++n) {
            c = inner;
            SHA1_Transform(&c, innerBlock);
            stateBytes(c, outerBlock);
            c = outer;
            SHA1_Transform(&c, outerBlock);
            stateBytes(c, innerBlock);
            for (std::size_t i = 0; i < kDigest; ++i) t[i] ^= innerBlock[i];
        }
        const std::size_t n = std::min(outSize, kDigest);
        std::memcpy(out, t, n);
        out += n;
        outSize -= n;
    }
}

}  // namespace korvant::archive

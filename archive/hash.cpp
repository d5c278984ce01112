#include "archive/hash.h"

#include <climits>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <zlib.h>

namespace korvant::archive {

void TCustomHash::Final(void* buffer, std::size_t size) {
    if (size != HashSize()) throw EHashError("Feil størrelse på hash");
    DoFinal(static_cast<std::uint8_t*>(buffer));
}

std::unique_ptr<THashingFilter> TCustomHash::InsertFilter(std::shared_ptr<TStream> below) {
    return std::make_unique<THashingFilter>(std::move(below), *this);
}

std::size_t THashingFilter::Read(void* buffer, std::size_t count) {
    const std::size_t n = below_->Read(buffer, count);
    hash_.Update(buffer, n);
    return n;
}

std::size_t THashingFilter::Write(const void* buffer, std::size_t count) {
    hash_.Update(buffer, count);
    return below_->Write(buffer, count);
}

void TCRC32hash::Reset() { crc_ = static_cast<std::uint32_t>(crc32(0L, Z_NULL, 0)); }

void TCRC32hash::Update(const void* data, std::size_t size) {
    const auto* p = static_cast<const Bytef*>(data);
    while (size > 0) {
        const uInt n = static_cast<uInt>(std::min<std::size_t>(size, UINT_MAX));
        crc_ = static_cast<std::uint32_t>(crc32(crc_, p, n));
        p += n;
        size -= n;
    }
}

void TCRC32hash::DoFinal(std::uint8_t* buffer) {
    for (int i = 0; i < 4; ++i) buffer[i] = static_cast<std::uint8_t>(crc_ >> (8 * i));
}

std::uint32_t TCRC32hash::Of(const void* data, std::size_t size) {
    TCRC32hash h;
    h.Update(data, size);
    return h.Value();
}

struct HMAC_SHA1Hash::Ctx {
    EVP_MAC* mac = nullptr;
    EVP_MAC_CTX* ctx = nullptr;
    ~Ctx() {
        EVP_MAC_CTX_free(ctx);
        EVP_MAC_free(mac);
    }
};

HMAC_SHA1Hash::HMAC_SHA1Hash(const void* key, std::size_t keySize)
    : key_(static_cast<const std::uint8_t*>(key), static_cast<const std::uint8_t*>(key) + keySize),
      ctx_(std::make_unique<Ctx>()) {
    ctx_->mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (ctx_->mac) ctx_->ctx = EVP_MAC_CTX_new(ctx_->mac);
    if (!ctx_->ctx) throw EHashError("HMAC-SHA1 not available");
    Reset();
}

HMAC_SHA1Hash::~HMAC_SHA1Hash() { OPENSSL_cleanse(key_.data(), key_.size()); }

void HMAC_SHA1Hash::Reset() {
    char digest[] = "SHA1";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    // An empty key is legal for HMAC; OpenSSL wants a non-null pointer for it.
    static const unsigned char empty = 0;
    if (!EVP_MAC_init(ctx_->ctx, key_.empty() ? &empty : key_.data(), key_.size(), params))
        throw EHashError("HMAC-SHA1 init failed");
}

void HMAC_SHA1Hash::Update(const void* data, std::size_t size) {
    if (size > 0 && !EVP_MAC_update(ctx_->ctx, static_cast<const unsigned char*>(data), size))
        throw EHashError("HMAC-SHA1 update failed");
}

void HMAC_SHA1Hash::DoFinal(std::uint8_t* buffer) {
    std::size_t len = 0;
    if (!EVP_MAC_final(ctx_->ctx, buffer, &len, kSize) || len != kSize)
        throw EHashError("HMAC-SHA1 final failed");
}

HMAC_SHA1Stream::HMAC_SHA1Stream(std::shared_ptr<TStream> below, const void* key,
                                 std::size_t keySize)
    : HMAC_SHA1Stream(std::move(below), std::make_unique<HMAC_SHA1Hash>(key, keySize)) {}

HMAC_SHA1Stream::HMAC_SHA1Stream(std::shared_ptr<TStream> below,
                                 std::unique_ptr<HMAC_SHA1Hash> hash)
    : THashingFilter(std::move(below), *hash), hash_(std::move(hash)) {}

}  // namespace korvant::archive

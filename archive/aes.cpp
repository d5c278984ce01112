#include "archive/aes.h"

#include <algorithm>
#include <cstring>

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace korvant::archive {

namespace {
// Key stream made ahead in blocks of this size, so OpenSSL runs many AES blocks per call.
constexpr std::size_t kBatch = 4096;
}  // namespace

struct TRijnDaelCTR::Ctx {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~Ctx() { EVP_CIPHER_CTX_free(ctx); }
};

std::size_t TRijnDaelCTR::KeyLength(int strength) {
    switch (strength) {
        case 1: return 16;
        case 2: return 24;
        case 3: return 32;
        default: throw EFilterError("Invalid AES key strength");
    }
}

TRijnDaelCTR::TRijnDaelCTR(const std::uint8_t* key, int strength)
    : ctx_(std::make_unique<Ctx>()), counters_(kBatch), keystream_(kBatch + 16) {
    const std::size_t len = KeyLength(strength);
    const EVP_CIPHER* cipher = len == 16   ? EVP_aes_128_ecb()
                               : len == 24 ? EVP_aes_192_ecb()
                                           : EVP_aes_256_ecb();
    if (!ctx_->ctx || !EVP_EncryptInit_ex(ctx_->ctx, cipher, nullptr, key, nullptr))
        throw EFilterError("AES init failed");
    EVP_CIPHER_CTX_set_padding(ctx_->ctx, 0);
    used_ = kBatch;  // nothing made yet
}

TRijnDaelCTR::~TRijnDaelCTR() { OPENSSL_cleanse(keystream_.data(), keystream_.size()); }

void TRijnDaelCTR::Refill() {
    for (std::size_t b = 0; b < kBatch; b += 16) {
        for (int i = 0; i < 8; ++i) {
            counters_[b + i] = static_cast<std::uint8_t>(counterLo_ >> (8 * i));
            counters_[b + 8 + i] = static_cast<std::uint8_t>(counterHi_ >> (8 * i));
        }
        if (++counterLo_ == 0) ++counterHi_;
    }
    int out = 0;
    if (!EVP_EncryptUpdate(ctx_->ctx, keystream_.data(), &out, counters_.data(),
                           static_cast<int>(kBatch)) ||
        out != static_cast<int>(kBatch))
        throw EFilterError("AES encryption failed");
    used_ = 0;
}

void TRijnDaelCTR::Process(std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        if (used_ == kBatch) Refill();
        const std::size_t n = std::min(size, kBatch - used_);
        const std::uint8_t* ks = keystream_.data() + used_;
        for (std::size_t i = 0; i < n; ++i) data[i] ^= ks[i];
        data += n;
        size -= n;
        used_ += n;
    }
}

TAESEncryptionFilter::TAESEncryptionFilter(std::shared_ptr<TStream> below, const std::uint8_t* key,
                                           int strength)
    : TStreamWrapper2(std::move(below)), cipher_(key, strength) {}

std::size_t TAESEncryptionFilter::Read(void* buffer, std::size_t count) {
    const std::size_t n = below_->Read(buffer, count);
    cipher_.Process(static_cast<std::uint8_t*>(buffer), n);
    return n;
}

std::size_t TAESEncryptionFilter::Write(const void* buffer, std::size_t count) {
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    buffer_.resize(std::min<std::size_t>(count, 64 * 1024));
    std::size_t left = count;
    while (left > 0) {
        const std::size_t n = std::min(left, buffer_.size());
        std::memcpy(buffer_.data(), p, n);
        cipher_.Process(buffer_.data(), n);
        below_->Write(buffer_.data(), n);
        p += n;
        left -= n;
    }
    return count;
}

}  // namespace korvant::archive

// Checksums and message authentication, and the filter that feeds a stream's bytes into them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "archive/filters.h"

namespace korvant::archive {

class EHashError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class THashingFilter;

class TCustomHash {
public:
    virtual ~TCustomHash() = default;
    virtual void Reset() = 0;
    virtual void Update(const void* data, std::size_t size) = 0;
    virtual std::size_t HashSize() const = 0;
    // The value into `buffer`, which must be exactly HashSize() bytes.
    void Final(void* buffer, std::size_t size);

    // A filter over `below` that feeds this hash; the hash must outlive it.
    std::unique_ptr<THashingFilter> InsertFilter(std::shared_ptr<TStream> below);

protected:
    virtual void DoFinal(std::uint8_t* buffer) = 0;
};

// Feeds every byte that passes, read or written, into its hash.
class THashingFilter : public TIdentityFilter {
public:
    THashingFilter(std::shared_ptr<TStream> below, TCustomHash& hash)
        : TIdentityFilter(std::move(below)), hash_(hash) {}
    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;

private:
    TCustomHash& hash_;
};

// CRC-32 as zip uses it; Final gives the value little-endian.
class TCRC32hash : public TCustomHash {
public:
    TCRC32hash() { Reset(); }
    void Reset() override;
    void Update(const void* data, std::size_t size) override;
    std::size_t HashSize() const override { return 4; }
    std::uint32_t Value() const { return crc_; }

    static std::uint32_t Of(const void* data, std::size_t size);

protected:
    void DoFinal(std::uint8_t* buffer) override;

private:
    std::uint32_t crc_ = 0;
};

class HMAC_SHA1Hash : public TCustomHash {
public:
    static constexpr std::size_t kSize = 20;
    explicit HMAC_SHA1Hash(const void* key, std::size_t keySize);
    ~HMAC_SHA1Hash() override;
    HMAC_SHA1Hash(const HMAC_SHA1Hash&) = delete;
    HMAC_SHA1Hash& operator=(const HMAC_SHA1Hash&) = delete;

    void Reset() override;
    void Update(const void* data, std::size_t size) override;
    std::size_t HashSize() const override { return kSize; }

protected:
    void DoFinal(std::uint8_t* buffer) override;

private:
    std::vector<std::uint8_t> key_;
    struct Ctx;
    std::unique_ptr<Ctx> ctx_;
};

// HMAC-SHA1 over what passes through.
class HMAC_SHA1Stream : public THashingFilter {
public:
    HMAC_SHA1Stream(std::shared_ptr<TStream> below, const void* key, std::size_t keySize);
    HMAC_SHA1Hash& Hash() { return *hash_; }

private:
    HMAC_SHA1Stream(std::shared_ptr<TStream> below, std::unique_ptr<HMAC_SHA1Hash> hash);
    std::unique_ptr<HMAC_SHA1Hash> hash_;
};

// PBKDF2-HMAC-SHA1 (RFC 8018): `outSize` bytes of key material into `out`.
void Pbkdf2HmacSha1(std::string_view password, const std::uint8_t* salt, std::size_t saltSize,
                    unsigned iterations, std::uint8_t* out, std::size_t outSize);

}  // namespace korvant::archive

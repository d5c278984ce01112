// AES in the counter mode of WinZip AES: the counter is a 16-byte little-endian number that
// starts at 1 (OpenSSL's own counter mode counts big-endian, so the mode is ours).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "archive/filters.h"

namespace korvant::archive {

class TRijnDaelCTR {
public:
    // Key strength as WinZip AES numbers it: 1, 2, 3 for 128, 192, 256 bits.
    static std::size_t KeyLength(int strength);

    TRijnDaelCTR(const std::uint8_t* key, int strength);
    ~TRijnDaelCTR();
    TRijnDaelCTR(const TRijnDaelCTR&) = delete;
    TRijnDaelCTR& operator=(const TRijnDaelCTR&) = delete;

    // Encrypts or decrypts in place (the same operation).
    void Process(std::uint8_t* data, std::size_t size);

private:
    void Refill();

    struct Ctx;
    std::unique_ptr<Ctx> ctx_;
    std::uint64_t counterLo_ = 1, counterHi_ = 0;
    std::vector<std::uint8_t> counters_, keystream_;
    std::size_t used_ = 0;
};

// Applies the cipher to what passes through, in either direction.
class TAESEncryptionFilter : public TStreamWrapper2 {
public:
    TAESEncryptionFilter(std::shared_ptr<TStream> below, const std::uint8_t* key, int strength);
    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;

private:
    TRijnDaelCTR cipher_;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace korvant::archive

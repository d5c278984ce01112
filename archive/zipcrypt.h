// The two zip ciphers as stream filters: the traditional PKWARE stream cipher and WinZip AES
// (PBKDF2-HMAC-SHA1 key derivation, AES counter mode, HMAC-SHA1 over the encrypted data).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "archive/aes.h"
#include "archive/filters.h"
#include "archive/hash.h"

namespace korvant::archive {

// Every failure of the zip layer carries its text in one exception type.
class EZip : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Bytes from the operating system's secure random source.
void SecureRandom(void* buffer, std::size_t size);

class TZip20Keys {
public:
    explicit TZip20Keys(const std::string& password);
    std::uint8_t Encrypt(std::uint8_t plain);
    std::uint8_t Decrypt(std::uint8_t cipher);

private:
    std::uint8_t StreamByte() const;
    void Update(std::uint8_t plain);
    std::uint32_t k0_ = 0x12345678, k1_ = 0x23456789, k2_ = 0x34567890;
};

constexpr std::size_t kZip20HeaderSize = 12;

// Writes the 12-byte header (11 random bytes and `checkByte`) at once, then encrypts.
class TZip20EncryptFilter : public TStreamWrapper2 {
public:
    TZip20EncryptFilter(std::shared_ptr<TStream> below, const std::string& password,
                        std::uint8_t checkByte);
    std::size_t Write(const void* buffer, std::size_t count) override;

private:
    TZip20Keys keys_;
    std::vector<std::uint8_t> buffer_;
};

// Reads and checks the header at once ("Feil passord for zip-fil"). `altCheckByte`, when not
// negative, is a second accepted check byte (writers that stream use the time's high byte).
class TZip20DecryptFilter : public TStreamWrapper2 {
public:
    TZip20DecryptFilter(std::shared_ptr<TStream> below, const std::string& password,
                        std::uint8_t checkByte, int altCheckByte = -1);
    std::size_t Read(void* buffer, std::size_t count) override;

private:
    TZip20Keys keys_;
};

struct TWinZipKeys {
    std::vector<std::uint8_t> aesKey, macKey;
    std::array<std::uint8_t, 2> verifier{};
    ~TWinZipKeys();
};
std::size_t WinZipSaltLength(int strength);
TWinZipKeys WinZipDeriveKeys(const std::string& password, const std::uint8_t* salt, int strength);

constexpr std::size_t kWinZipMacSize = 10;

// Writes salt and password verifier at once; Finish writes the 10-byte authentication code.
class TWinZipStrongEncryptFilter : public TStreamWrapper2 {
public:
    TWinZipStrongEncryptFilter(std::shared_ptr<TStream> below, const std::string& password,
                               int strength = 1);
    std::size_t Write(const void* buffer, std::size_t count) override;
    void Finish() override;

private:
    std::unique_ptr<TRijnDaelCTR> cipher_;
    std::unique_ptr<HMAC_SHA1Hash> mac_;
    std::vector<std::uint8_t> buffer_;
    bool finished_ = false;
};

// Reads salt and verifier at once ("Feil passord!"); reads at most the encrypted data of
// an entry whose stored (compressed) size is `storedSize`; Finish checks the code
// ("Autentisering feila!!").
class TWinZipStrongDecryptFilter : public TStreamWrapper2 {
public:
    TWinZipStrongDecryptFilter(std::shared_ptr<TStream> below, const std::string& password,
                               int strength, std::uint64_t storedSize);
    std::size_t Read(void* buffer, std::size_t count) override;
    void Finish() override;

private:
    std::unique_ptr<TRijnDaelCTR> cipher_;
    std::unique_ptr<HMAC_SHA1Hash> mac_;
    std::uint64_t left_ = 0;
};

}  // namespace korvant::archive

/*
 * Encrypts and decrypts entry data as it streams between a caller and the stream below, with the
 * traditional zip cipher or WinZip AES. Each filter's constructor derives its keys from the
 * password and at once writes or reads the bytes that precede the data, so the stream below must
 * already stand at that place. Cipher state advances with the data, which therefore has to pass
 * through once and in order. The AES filters also feed the encrypted bytes to an HMAC; their
 * Finish, called after the last byte, writes or checks the code that ends the entry.
 */
#include "archive/zipcrypt.h"

#include <cstring>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <zlib.h>

namespace korvant::archive {

namespace {
const z_crc_t* crcTable() {
    static const z_crc_t* table = get_crc_table();
    return table;
}
// The bare table step, without the inversions a full CRC-32 applies before and after, because the
// cipher runs it directly on its keys.
inline std::uint32_t crcStep(std::uint32_t crc, std::uint8_t b) {
    return (crc >> 8) ^ static_cast<std::uint32_t>(crcTable()[(crc ^ b) & 0xFF]);
}
}  // namespace

// RAND_bytes reports success only with 1; anything else throws, so a salt or header is not written
// from unfilled memory.
void SecureRandom(void* buffer, std::size_t size) {
    if (size > 0 && RAND_bytes(static_cast<unsigned char*>(buffer), static_cast<int>(size)) != 1)
        throw EZip("No secure random source");
}

TZip20Keys::TZip20Keys(const std::string& password) {
    for (unsigned char c : password) Update(c);
}

// The order matters: k1_ takes the low byte of the new k0_, and k2_ takes the high byte of the new
// k1_. The arithmetic wraps modulo 2^32.
void TZip20Keys::Update(std::uint8_t plain) {
    k0_ = crcStep(k0_, plain);
    k1_ = (k1_ + (k0_ & 0xFF)) * 134775813u + 1;
    k2_ = crcStep(k2_, static_cast<std::uint8_t>(k1_ >> 24));
}

// Keeping 16 bits bounds the product at 65535 * 65534, which still fits in 32 bits. The keys stay
// as they are until Update.
std::uint8_t TZip20Keys::StreamByte() const {
    const std::uint32_t t = (k2_ | 2) & 0xFFFF;
    return static_cast<std::uint8_t>((t * (t ^ 1)) >> 8);
}

// The stream byte comes from the state before Update, and Update takes the plain byte. Decrypt
// feeds back the plain byte it recovered, so both sides stay in step.
std::uint8_t TZip20Keys::Encrypt(std::uint8_t plain) {
    const std::uint8_t c = plain ^ StreamByte();
    Update(plain);
    return c;
}

std::uint8_t TZip20Keys::Decrypt(std::uint8_t cipher) {
    const std::uint8_t p = cipher ^ StreamByte();
    Update(p);
    return p;
}

TZip20EncryptFilter::TZip20EncryptFilter(std::shared_ptr<TStream> below,
                                         const std::string& password, std::uint8_t checkByte)
    : TStreamWrapper2(std::move(below)), keys_(password) {
    std::uint8_t header[kZip20HeaderSize];
    SecureRandom(header, kZip20HeaderSize - 1);
    header[kZip20HeaderSize - 1] = checkByte;
    // The header moves the keys on just as data does, so the data's encryption depends on these
    // random bytes.
    for (auto& b : header) b = keys_.Encrypt(b);
    below_->WriteBuffer(header, sizeof header);
}

std::size_t TZip20EncryptFilter::Write(const void* buffer, std::size_t count) {
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    // The caller's buffer is const, so bytes are encrypted in a copy of at most 64 KiB: 150000
    // bytes go down as 65536, 65536 and 18928.
    buffer_.resize(std::min<std::size_t>(count, 64 * 1024));
    std::size_t left = count;
    while (left > 0) {
        const std::size_t n = std::min(left, buffer_.size());
        for (std::size_t i = 0; i < n; ++i) buffer_[i] = keys_.Encrypt(p[i]);
        below_->Write(buffer_.data(), n);
        p += n;
        left -= n;
    }
    return count;
}

TZip20DecryptFilter::TZip20DecryptFilter(std::shared_ptr<TStream> below,
                                         const std::string& password, std::uint8_t checkByte,
                                         int altCheckByte)
    : TStreamWrapper2(std::move(below)), keys_(password) {
    std::uint8_t header[kZip20HeaderSize];
    if (below_->Read(header, sizeof header) != sizeof header)
        throw EZip("Feil passord for zip-fil");
    // All 12 bytes are decrypted though only the last is compared, because the data needs the key
    // state they leave behind.
    for (auto& b : header) b = keys_.Decrypt(b);
    const std::uint8_t last = header[kZip20HeaderSize - 1];
    if (last != checkByte && (altCheckByte < 0 || last != static_cast<std::uint8_t>(altCheckByte)))
        throw EZip("Feil passord for zip-fil");
}

std::size_t TZip20DecryptFilter::Read(void* buffer, std::size_t count) {
    auto* p = static_cast<std::uint8_t*>(buffer);
    const std::size_t n = below_->Read(p, count);
    for (std::size_t i = 0; i < n; ++i) p[i] = keys_.Decrypt(p[i]);
    return n;
}

TWinZipKeys::~TWinZipKeys() {
    // OPENSSL_cleanse is not optimised away as a dead store, so the keys are overwritten before
    // the vectors free their memory.
    OPENSSL_cleanse(aesKey.data(), aesKey.size());
    OPENSSL_cleanse(macKey.data(), macKey.size());
}

std::size_t WinZipSaltLength(int strength) {
    TRijnDaelCTR::KeyLength(strength);  // refuses an unknown strength
    // Strengths 1, 2 and 3 give 8, 12 and 16 bytes; the fixed buffers in the filter constructors
    // are sized for 16.
    return 4 * static_cast<std::size_t>(strength) + 4;
}

TWinZipKeys WinZipDeriveKeys(const std::string& password, const std::uint8_t* salt, int strength) {
    const std::size_t keyLen = TRijnDaelCTR::KeyLength(strength);
    // One derivation yields the AES key, the HMAC key and two verifier bytes, in that order;
    // 16-byte keys need 34 bytes.
    std::vector<std::uint8_t> material(2 * keyLen + 2);
    Pbkdf2HmacSha1(password, salt, WinZipSaltLength(strength), 1000, material.data(),
                   material.size());
    TWinZipKeys keys;
    keys.aesKey.assign(material.begin(), material.begin() + keyLen);
    keys.macKey.assign(material.begin() + keyLen, material.begin() + 2 * keyLen);
    keys.verifier = {material[2 * keyLen], material[2 * keyLen + 1]};
    OPENSSL_cleanse(material.data(), material.size());
    return keys;
}

TWinZipStrongEncryptFilter::TWinZipStrongEncryptFilter(std::shared_ptr<TStream> below,
                                                       const std::string& password, int strength)
    : TStreamWrapper2(std::move(below)) {
    std::uint8_t salt[16];
    const std::size_t saltLen = WinZipSaltLength(strength);
    SecureRandom(salt, saltLen);
    const TWinZipKeys keys = WinZipDeriveKeys(password, salt, strength);
    cipher_ = std::make_unique<TRijnDaelCTR>(keys.aesKey.data(), strength);
    mac_ = std::make_unique<HMAC_SHA1Hash>(keys.macKey.data(), keys.macKey.size());
    below_->WriteBuffer(salt, saltLen);
    below_->WriteBuffer(keys.verifier.data(), keys.verifier.size());
}

std::size_t TWinZipStrongEncryptFilter::Write(const void* buffer, std::size_t count) {
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    buffer_.resize(std::min<std::size_t>(count, 64 * 1024));
    std::size_t left = count;
    while (left > 0) {
        const std::size_t n = std::min(left, buffer_.size());
        std::memcpy(buffer_.data(), p, n);
        cipher_->Process(buffer_.data(), n);
        // The HMAC covers encrypted bytes, so it runs after the cipher here and before it when
        // reading.
        mac_->Update(buffer_.data(), n);
        below_->Write(buffer_.data(), n);
        p += n;
        left -= n;
    }
    return count;
}

void TWinZipStrongEncryptFilter::Finish() {
    if (finished_) return;
    std::uint8_t code[HMAC_SHA1Hash::kSize];
    mac_->Final(code, sizeof code);
    // Only the first 10 bytes of the HMAC-SHA1 result are stored.
    below_->WriteBuffer(code, kWinZipMacSize);
    finished_ = true;
}

TWinZipStrongDecryptFilter::TWinZipStrongDecryptFilter(std::shared_ptr<TStream> below,
                                                       const std::string& password, int strength,
                                                       std::uint64_t storedSize)
    : TStreamWrapper2(std::move(below)) {
    const std::size_t saltLen = WinZipSaltLength(strength);
    if (storedSize < saltLen + 2 + kWinZipMacSize) throw EZip("Autentisering feila!!");
    // What remains is the encrypted data alone: at strength 1, a stored size of 120 leaves 120 - 8
    // - 2 - 10 = 100.
    left_ = storedSize - saltLen - 2 - kWinZipMacSize;
    std::uint8_t head[18];
    below_->ReadBuffer(head, saltLen + 2);
    const TWinZipKeys keys = WinZipDeriveKeys(password, head, strength);
    if (CRYPTO_memcmp(keys.verifier.data(), head + saltLen, 2) != 0) throw EZip("Feil passord!");
    cipher_ = std::make_unique<TRijnDaelCTR>(keys.aesKey.data(), strength);
    mac_ = std::make_unique<HMAC_SHA1Hash>(keys.macKey.data(), keys.macKey.size());
}

std::size_t TWinZipStrongDecryptFilter::Read(void* buffer, std::size_t count) {
    // Stopping at left_ keeps the authentication code from being handed out as data.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(count, left_));
    if (want == 0) return 0;
    auto* p = static_cast<std::uint8_t*>(buffer);
    const std::size_t n = below_->Read(p, want);
    mac_->Update(p, n);
    cipher_->Process(p, n);
    left_ -= n;
    return n;
}

// Call it once: it consumes the stored code from below and closes the HMAC.
void TWinZipStrongDecryptFilter::Finish() {
    // Whatever the consumer left unread still belongs to the authenticated data.
    std::vector<std::uint8_t> rest(
        static_cast<std::size_t>(std::min<std::uint64_t>(left_, 64 * 1024)));
    while (left_ > 0) {
        const std::size_t n = below_->Read(
            rest.data(), static_cast<std::size_t>(std::min<std::uint64_t>(left_, rest.size())));
        // The stream ended before the declared size was reached.
        if (n == 0) throw EZip("Autentisering feila!!");
        mac_->Update(rest.data(), n);
        left_ -= n;
    }
    std::uint8_t stored[kWinZipMacSize];
    if (below_->Read(stored, sizeof stored) != sizeof stored) throw EZip("Autentisering feila!!");
    std::uint8_t code[HMAC_SHA1Hash::kSize];
    mac_->Final(code, sizeof code);
    if (CRYPTO_memcmp(code, stored, kWinZipMacSize) != 0) throw EZip("Autentisering feila!!");
}

}  // namespace korvant::archive

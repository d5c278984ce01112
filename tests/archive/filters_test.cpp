#include <gtest/gtest.h>

#include "../common/expect_throw.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "archive/aes.h"
#include "archive/filters.h"
#include "archive/hash.h"
#include "archive/rc4.h"
#include "archive/zipcrypt.h"
#include "archive/zlibstream.h"
#include "test_util.h"

#include <openssl/evp.h>

using namespace korvant::archive;
using archive_test::mixedData;

namespace {

std::string hex(const std::uint8_t* p, std::size_t n) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

std::string readAll(TStream& s) {
    TMemoryStream out;
    out.CopyFrom(s);
    return out.Bytes();
}

}  // namespace

TEST(Checksums, Crc32KnownAnswersAndHashSizeRule) {
    EXPECT_EQ(TCRC32hash::Of("abc", 3), 0x352441C2u);
    EXPECT_EQ(TCRC32hash::Of("", 0), 0u);
    TCRC32hash h;
    h.Update("a", 1);
    h.Update("bc", 2);
    std::uint8_t le[4];
    h.Final(le, 4);
    EXPECT_EQ(hex(le, 4), "c2412435");
    std::uint8_t big[8];
    EXPECT_THROW_MSG(h.Final(big, 8), EHashError, "Feil størrelse på hash");
}

TEST(Checksums, HmacSha1KnownAnswerDirectAndAsFilter) {
    // RFC 2202 test cases 1 and 2
    const std::vector<std::uint8_t> key1(20, 0x0b);
    HMAC_SHA1Hash h(key1.data(), key1.size());
    h.Update("Hi There", 8);
    std::uint8_t out[20];
    h.Final(out, 20);
    EXPECT_EQ(hex(out, 20), "b617318655057264e28bc0b6fb378c8ef146be00");

    TMemoryStream below;
    HMAC_SHA1Stream f(Borrow(below), "Jefe", 4);
    const std::string msg = "what do ya want for nothing?";
    f.Write(msg.data(), 10);
    f.Write(msg.data() + 10, msg.size() - 10);
    f.Hash().Final(out, 20);
    EXPECT_EQ(hex(out, 20), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
    EXPECT_EQ(below.Bytes(), msg);

    // The hashing filter sees reads as well
    TMemoryStream src(msg.data(), msg.size());
    TCRC32hash crc;
    auto reader = crc.InsertFilter(Borrow(src));
    EXPECT_EQ(readAll(*reader), msg);
    EXPECT_EQ(crc.Value(), TCRC32hash::Of(msg.data(), msg.size()));
}

TEST(Filters, BaseRaisesAndIdentityPassesThrough) {
    TMemoryStream m;
    TStreamWrapper2 base(Borrow(m));
    char c = 0;
    const std::string text = "Invalid stream operation or override methode missing";
    EXPECT_THROW_MSG(base.Read(&c, 1), EFilterError, text);
    EXPECT_THROW_MSG(base.Write(&c, 1), EFilterError, text);
    EXPECT_THROW_MSG(base.Seek(0, TSeekOrigin::Beginning), EFilterError, text);

    TIdentityFilter id(Borrow(m));
    id.Write("xyz", 3);
    EXPECT_EQ(id.Seek(5, TSeekOrigin::Beginning), 0);
    EXPECT_EQ(m.Bytes(), "xyz");
}

TEST(Filters, SubStreamWindow) {
    TMemoryStream m(std::string("0123456789").data(), 10);
    m.Seek(3, TSeekOrigin::Beginning);
    {
        TSubStreamFilter empty(Borrow(m), 0);
        char buf[4];
        EXPECT_EQ(empty.Read(buf, 4), 0u);
        EXPECT_EQ(empty.Write("ab", 2), 0u);
    }
    TSubStreamFilter w(Borrow(m), 4);
    EXPECT_EQ(readAll(w), "3456");
    EXPECT_EQ(w.Seek(1, TSeekOrigin::Beginning), 1);
    EXPECT_EQ(readAll(w), "456");
    EXPECT_EQ(w.Seek(-1, TSeekOrigin::End), 3);
    EXPECT_EQ(readAll(w), "6");
    EXPECT_THROW_MSG(w.Seek(5, TSeekOrigin::Beginning), EFilterError, "SubStream seek error.");
    EXPECT_THROW_MSG(w.Seek(-1, TSeekOrigin::Beginning), EFilterError, "SubStream seek error.");
}

TEST(Zlib, RoundTripsEveryLevelRawAndWithHeader) {
    const std::vector<std::string> inputs = {"", "abc", std::string(300000, 'x'),
                                             mixedData(700000, 7)};
    for (bool header : {false, true})
        for (auto level : {TCompressionLevel::None, TCompressionLevel::Fastest,
                           TCompressionLevel::Default, TCompressionLevel::Max})
            for (const std::string& in : inputs) {
                TMemoryStream packed;
                {
                    TDeflationStream d(Borrow(packed), level, header);
                    // uneven pieces, as a caller copying blocks would write them
                    for (std::size_t pos = 0; pos < in.size(); pos += 70001)
                        d.Write(in.data() + pos, std::min<std::size_t>(70001, in.size() - pos));
                    d.Finish();
                }
                ASSERT_FALSE(packed.Bytes().empty());
                if (header) {
                    EXPECT_EQ(static_cast<std::uint8_t>(packed.Bytes()[0]), 0x78);
                }
                if (level != TCompressionLevel::None && in.size() == 300000) {
                    EXPECT_LT(packed.Bytes().size(), 2000u);
                }
                // trailing bytes after the compressed stream are not part of it
                packed.Write("junk", 4);
                packed.Seek(0, TSeekOrigin::Beginning);
                TInflationStream inf(Borrow(packed), header);
                EXPECT_EQ(readAll(inf), in) << "size " << in.size() << " header " << header;
                EXPECT_TRUE(inf.AtEnd());
            }
}

TEST(Zlib, BadAndTruncatedInputRaiseDecompressionError) {
    TMemoryStream packed;
    {
        TDeflationStream d(Borrow(packed));
        const std::string in = mixedData(50000, 3);
        d.Write(in.data(), in.size());
        d.Finish();
    }
    TMemoryStream truncated(packed.Bytes().substr(0, packed.Bytes().size() / 2));
    TInflationStream a(Borrow(truncated));
    EXPECT_THROW_MSG(readAll(a), EDecompressionError, "error");

    const std::uint8_t garbage[] = {0xff, 0xff, 0xff, 0xff, 0x00, 0x12};
    TMemoryStream bad(garbage, sizeof garbage);
    TInflationStream b(Borrow(bad));
    EXPECT_THROW(readAll(b), EDecompressionError);
}

TEST(Ciphers, AesCounterIsLittleEndianFromOne) {
    std::uint8_t key[16];
    for (int i = 0; i < 16; ++i) key[i] = static_cast<std::uint8_t>(i);
    // AES-128 of the counter blocks 01 00..00 and 02 00..00 under that key
    const std::string expected = "e37cd363dd7c87a09aff0e3e60e09c82fb8ae31ba5db9cad97364d8722d47326";
    std::uint8_t data[32] = {};
    TRijnDaelCTR ctr(key, 1);
    ctr.Process(data, 5);  // pieces that cross block edges
    ctr.Process(data + 5, 27);
    EXPECT_EQ(hex(data, 32), expected);

    // The filter: encrypting twice gives the plain text back, and a long run stays in step.
    const std::string plain = mixedData(10000, 1);
    TMemoryStream enc;
    TAESEncryptionFilter(Borrow(enc), key, 1).Write(plain.data(), plain.size());
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(static_cast<std::uint8_t>(enc.Bytes()[i]),
                  static_cast<std::uint8_t>(plain[i]) ^ data[i])
            << i;
    enc.Seek(0, TSeekOrigin::Beginning);
    TAESEncryptionFilter dec(Borrow(enc), key, 1);
    EXPECT_EQ(readAll(dec), plain);
    EXPECT_THROW(TRijnDaelCTR(key, 4), EFilterError);
}

// The published RC4 test vectors; the same call decrypts.
TEST(Ciphers, Rc4KnownAnswers) {
    struct Case {
        const char *key, *plain, *cipher;
    } cases[] = {
        {"Key", "Plaintext", "bbf316e8d940af0ad3"},
        {"Wiki", "pedia", "1021bf0420"},
        {"Secret", "Attack at dawn", "45a01f645fc35b383552544b9bf5"},
    };
    for (const Case& c : cases) {
        const std::string enc = Rc4(c.key, c.plain);
        EXPECT_EQ(hex(reinterpret_cast<const std::uint8_t*>(enc.data()), enc.size()), c.cipher);
        EXPECT_EQ(Rc4(c.key, enc), c.plain);
    }
}

TEST(Ciphers, TraditionalRoundTripAndWrongPassword) {
    const std::string plain = mixedData(5000, 2);
    TMemoryStream enc;
    {
        TZip20EncryptFilter f(Borrow(enc), "hemmelig", 0xA7);
        f.Write(plain.data(), plain.size());
    }
    ASSERT_EQ(enc.Bytes().size(), plain.size() + 12);
    enc.Seek(0, TSeekOrigin::Beginning);
    TZip20DecryptFilter dec(Borrow(enc), "hemmelig", 0xA7);
    EXPECT_EQ(readAll(dec), plain);
    // the second check byte is accepted as well
    enc.Seek(0, TSeekOrigin::Beginning);
    EXPECT_NO_THROW(TZip20DecryptFilter(Borrow(enc), "hemmelig", 0x00, 0xA7));
    enc.Seek(0, TSeekOrigin::Beginning);
    EXPECT_THROW_MSG(TZip20DecryptFilter(Borrow(enc), "Hemmelig", 0xA7), EZip,
                     "Feil passord for zip-fil");
}

TEST(Ciphers, WinZipAesRoundTripWrongPasswordAndTampering) {
    const std::string plain = mixedData(20000, 4);
    TMemoryStream enc;
    {
        TWinZipStrongEncryptFilter f(Borrow(enc), "passord", 1);
        f.Write(plain.data(), plain.size());
        f.Finish();
    }
    const std::size_t stored = enc.Bytes().size();
    ASSERT_EQ(stored, 8 + 2 + plain.size() + 10);

    auto decrypt = [&](TMemoryStream& s, const std::string& pw) {
        s.Seek(0, TSeekOrigin::Beginning);
        TWinZipStrongDecryptFilter d(Borrow(s), pw, 1, stored);
        std::string out = readAll(d);
        d.Finish();
        return out;
    };
    EXPECT_EQ(decrypt(enc, "passord"), plain);
    EXPECT_THROW_MSG(decrypt(enc, "Passord"), EZip, "Feil passord!");

    for (std::size_t at : {std::size_t(10), stored / 2, stored - 1}) {  // data and code bytes
        TMemoryStream bad(enc.Bytes());
        bad.Seek(static_cast<std::int64_t>(at), TSeekOrigin::Beginning);
        const auto b = static_cast<std::uint8_t>(enc.Bytes()[at] ^ 0x01);
        bad.Write(&b, 1);
        EXPECT_THROW_MSG(decrypt(bad, "passord"), EZip, "Autentisering feila!!");
    }

    // Two encryptions of the same data differ: the salt is random.
    TMemoryStream again;
    TWinZipStrongEncryptFilter(Borrow(again), "passord", 1).Write("abc", 3);
    TMemoryStream again2;
    TWinZipStrongEncryptFilter(Borrow(again2), "passord", 1).Write("abc", 3);
    EXPECT_NE(again.Bytes(), again2.Bytes());
}

TEST(Ciphers, Pbkdf2MatchesOpenSsl) {
    // RFC 6070 test vector 2, then the call OpenSSL offers over keys of every length class
    // (empty, short, one block, longer than a block), the WinZip salts and odd output sizes.
    std::uint8_t rfc[20];
    Pbkdf2HmacSha1("password", reinterpret_cast<const std::uint8_t*>("salt"), 4, 2, rfc, 20);
    EXPECT_EQ(hex(rfc, 20), "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957");

    const std::string passwords[] = {"",
                                     "pw",
                                     "blåbærsyltetøy",
                                     std::string(64, 'k'),
                                     std::string(65, 'k'),
                                     std::string(200, 'x')};
    const std::uint8_t salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    struct Case {
        std::size_t saltSize;
        unsigned iterations;
        std::size_t outSize;
    };
    const Case cases[] = {{8, 1000, 34}, {12, 1000, 50}, {16, 1000, 66}, {8, 1, 20},
                          {16, 2, 21},   {4, 3, 1},      {0, 1000, 40}};
    for (const std::string& pw : passwords)
        for (const Case& c : cases) {
            std::vector<std::uint8_t> ours(c.outSize), theirs(c.outSize);
            Pbkdf2HmacSha1(pw, salt, c.saltSize, c.iterations, ours.data(), ours.size());
            ASSERT_EQ(
                PKCS5_PBKDF2_HMAC(pw.data(), static_cast<int>(pw.size()), salt,
                                  static_cast<int>(c.saltSize), static_cast<int>(c.iterations),
                                  EVP_sha1(), static_cast<int>(c.outSize), theirs.data()),
                1);
            EXPECT_EQ(ours, theirs)
                << pw.size() << " " << c.saltSize << " " << c.iterations << " " << c.outSize;
        }
}

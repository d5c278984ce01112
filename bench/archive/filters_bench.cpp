// Throughput of the pieces an entry passes: CRC-32, deflate, inflate, AES counter mode.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "archive/aes.h"
#include "archive/hash.h"
#include "archive/zlibstream.h"

#include <openssl/evp.h>

using namespace korvant::archive;

namespace {

// The fixed seed gives the same compressible text on every run, so results can be compared between
// runs.
std::string sample(std::size_t size) {
    std::mt19937 rng(1);
    static const char* words[] = {"leasing ", "termin ", "rente ", "mva ", "\r\n", "12345 "};
    std::string s;
    while (s.size() < size) s += words[rng() % 6];
    // The last word may run past size, so the excess is cut off.
    s.resize(size);
    return s;
}

const std::string& data() {
    static const std::string d = sample(8 << 20);
    return d;
}

// Takes every write whole and keeps nothing, so BM_Deflate times compression without the cost of
// storing its output.
class NullStream : public TStream {
public:
    std::size_t Read(void*, std::size_t) override { return 0; }
    std::size_t Write(const void*, std::size_t count) override { return count; }
    std::int64_t Seek(std::int64_t, TSeekOrigin) override { return 0; }
};

void BM_Crc32(benchmark::State& state) {
    // DoNotOptimize keeps the compiler from dropping a checksum nobody reads.
    for (auto _ : state) benchmark::DoNotOptimize(TCRC32hash::Of(data().data(), data().size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data().size()));
}
BENCHMARK(BM_Crc32);

void BM_Deflate(benchmark::State& state) {
    NullStream sink;
    for (auto _ : state) {
        // A finished stream refuses more writes, so each iteration makes a new one and its zlib
        // setup is timed too.
        TDeflationStream d(Borrow(sink));
        d.Write(data().data(), data().size());
        d.Finish();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data().size()));
}
BENCHMARK(BM_Deflate)->Unit(benchmark::kMillisecond);

void BM_Inflate(benchmark::State& state) {
    TMemoryStream packed;
    {
        // Packed once, outside the timed loop; the rate reported below counts uncompressed bytes.
        TDeflationStream d(Borrow(packed));
        d.Write(data().data(), data().size());
        d.Finish();
    }
    std::string out(256 * 1024, '\0');
    for (auto _ : state) {
        packed.Seek(0, TSeekOrigin::Beginning);
        TInflationStream inf(Borrow(packed));
        // 8 MiB through a 256 KiB buffer is 32 full reads, then one that returns 0 and ends the
        // loop.
        while (inf.Read(out.data(), out.size()) > 0) {}
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data().size()));
}
BENCHMARK(BM_Inflate)->Unit(benchmark::kMillisecond);

void BM_AesCtr(benchmark::State& state) {
    // A copy, since Process gets a writable pointer and the other benchmarks share data().
    std::string buf = data();
    const std::uint8_t key[16] = {1, 2, 3};
    TRijnDaelCTR ctr(key, 1);
    for (auto _ : state) ctr.Process(reinterpret_cast<std::uint8_t*>(buf.data()), buf.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buf.size()));
}
BENCHMARK(BM_AesCtr)->Unit(benchmark::kMillisecond);

// The key derivation of one WinZip AES entry (34 bytes for AES-128, 66 for AES-256): ours
// against the generic OpenSSL call it replaces. The ratio of the two times is the saving.
void BM_Pbkdf2Ours(benchmark::State& state) {
    const std::uint8_t salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    std::uint8_t out[66];
    const auto size = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        // The output size also picks the salt length, as in WinZip AES: 34 = 16 + 16 + 2 goes with
        // 8 bytes of salt, 66 = 32 + 32 + 2 with 16. The sums are two keys and a 2-byte password
        // check.
        Pbkdf2HmacSha1("hemmelig passord", salt, size == 34 ? 8 : 16, 1000, out, size);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_Pbkdf2Ours)->Arg(34)->Arg(66)->Unit(benchmark::kMicrosecond);

void BM_Pbkdf2OpenSsl(benchmark::State& state) {
    const std::uint8_t salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    std::uint8_t out[66];
    const int size = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // The first 16 is the length of the password. Password, salt, iteration count and sizes
        // must stay equal to those in BM_Pbkdf2Ours, or the ratio means nothing.
        PKCS5_PBKDF2_HMAC("hemmelig passord", 16, salt, size == 34 ? 8 : 16, 1000, EVP_sha1(), size,
                          out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_Pbkdf2OpenSsl)->Arg(34)->Arg(66)->Unit(benchmark::kMicrosecond);

}  // namespace

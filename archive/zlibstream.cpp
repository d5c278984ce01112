/*
 * Runs zlib as a filter over another stream, with one fixed buffer between the two. Written data
 * goes from Write to Pump, which passes compressed bytes down, and Finish must follow the last
 * Write to end the compressed stream. Read inflates straight into the caller's memory and refills
 * the buffer from below. The z_stream keeps its place between calls, so one object handles one
 * compressed stream.
 */
#include "archive/zlibstream.h"

#include <climits>
#include <cstring>

#include <zlib.h>

namespace korvant::archive {

// Zero-filled because zlib reads the allocator pointers on init, null choosing its own, and
// inflateInit2 also looks at the input fields.
struct TCustomZlibStream::State {
    z_stream s{};
};

namespace {
// zlib can leave msg null on an error, and a std::string must not be built from null.
std::string zlibMessage(const z_stream& s) { return s.msg ? s.msg : "error"; }

int zlibLevel(TCompressionLevel level) {
    switch (level) {
        case TCompressionLevel::None: return 0;
        case TCompressionLevel::Fastest: return 1;
        case TCompressionLevel::Max: return 9;
        case TCompressionLevel::Default: break;
    }
    return Z_DEFAULT_COMPRESSION;
}
}  // namespace

TCustomZlibStream::TCustomZlibStream(std::shared_ptr<TStream> below)
    : TStreamWrapper2(std::move(below)), z_(std::make_unique<State>()), buffer_(kBufferSize) {}

TCustomZlibStream::~TCustomZlibStream() = default;

TDeflationStream::TDeflationStream(std::shared_ptr<TStream> below, TCompressionLevel level,
                                   bool zlibHeader)
    : TCustomZlibStream(std::move(below)) {
    // Negative window bits make zlib write raw deflate, with no header or Adler-32 trailer.
    if (deflateInit2(&z_->s, zlibLevel(level), Z_DEFLATED, zlibHeader ? 15 : -15, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        throw ECompressionError(zlibMessage(z_->s));
    z_->s.next_out = buffer_.data();
    z_->s.avail_out = static_cast<uInt>(buffer_.size());
}

// Frees zlib's memory only; output that Finish has not passed down is lost.
TDeflationStream::~TDeflationStream() { deflateEnd(&z_->s); }

void TDeflationStream::Pump(int flush) {
    for (;;) {
        const int rc = deflate(&z_->s, flush);
        if (rc == Z_STREAM_ERROR) throw ECompressionError(zlibMessage(z_->s));
        // Small output gathers until the buffer is full; only finishing passes on a part-filled
        // one.
        if (z_->s.avail_out == 0 || (flush == Z_FINISH && rc == Z_STREAM_END)) {
            const std::size_t have = buffer_.size() - z_->s.avail_out;
            if (have > 0) below_->Write(buffer_.data(), have);
            z_->s.next_out = buffer_.data();
            z_->s.avail_out = static_cast<uInt>(buffer_.size());
        }
        if (flush == Z_FINISH) {
            if (rc == Z_STREAM_END) return;
            if (rc != Z_OK && rc != Z_BUF_ERROR) throw ECompressionError(zlibMessage(z_->s));
        } else if (z_->s.avail_in == 0) {
            // The input is used up, though output may still wait in the buffer or inside zlib for
            // a later call.
            return;
        } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
            throw ECompressionError(zlibMessage(z_->s));
        }
    }
}

std::size_t TDeflationStream::Write(const void* buffer, std::size_t count) {
    if (finished_) throw ECompressionError("error");
    const auto* p = static_cast<const Bytef*>(buffer);
    std::size_t left = count;
    while (left > 0) {
        // avail_in is a uInt, so a large write goes in pieces: with 32 bits, 5 GiB takes passes of
        // 2147483647, 2147483647 and 1073741826 bytes.
        const uInt n = static_cast<uInt>(std::min<std::size_t>(left, UINT_MAX / 2));
        z_->s.next_in = const_cast<Bytef*>(p);
        z_->s.avail_in = n;
        Pump(Z_NO_FLUSH);
        p += n;
        left -= n;
    }
    return count;
}

void TDeflationStream::Finish() {
    if (finished_) return;
    z_->s.next_in = nullptr;
    z_->s.avail_in = 0;
    Pump(Z_FINISH);
    finished_ = true;
}

TInflationStream::TInflationStream(std::shared_ptr<TStream> below, bool zlibHeader)
    : TCustomZlibStream(std::move(below)) {
    if (inflateInit2(&z_->s, zlibHeader ? 15 : -15) != Z_OK)
        throw EDecompressionError(zlibMessage(z_->s));
}

TInflationStream::~TInflationStream() { inflateEnd(&z_->s); }

// Fills the whole request, capped at UINT_MAX / 2, unless the compressed stream ends first. After
// a read that takes exactly the last byte, AtEnd can still be false; the next Read then finds the
// end and returns 0.
std::size_t TInflationStream::Read(void* buffer, std::size_t count) {
    if (ended_ || count == 0) return 0;
    z_->s.next_out = static_cast<Bytef*>(buffer);
    z_->s.avail_out = static_cast<uInt>(std::min<std::size_t>(count, UINT_MAX / 2));
    const uInt wanted = z_->s.avail_out;
    while (z_->s.avail_out > 0) {
        if (z_->s.avail_in == 0) {
            // Reads ahead, so the stream below may be left past the end of the compressed data.
            const std::size_t n = below_->Read(buffer_.data(), buffer_.size());
            if (n == 0)  // the data ends before the compressed stream does
                throw EDecompressionError("error");
            z_->s.next_in = buffer_.data();
            z_->s.avail_in = static_cast<uInt>(n);
        }
        const int rc = inflate(&z_->s, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            ended_ = true;
            break;
        }
        if (rc == Z_NEED_DICT) throw EDecompressionError("error");
        if (rc != Z_OK && rc != Z_BUF_ERROR) throw EDecompressionError(zlibMessage(z_->s));
    }
    return wanted - z_->s.avail_out;
}

}  // namespace korvant::archive

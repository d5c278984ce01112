// Deflate and inflate filters on zlib: raw deflate (as zip stores it) unless a zlib header is
// asked for, 15-bit window, memory level 8, default strategy.
#pragma once

#include <memory>
#include <stdexcept>
#include <vector>

#include "archive/filters.h"

namespace korvant::archive {

class EZlibError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class ECompressionError : public EZlibError {
public:
    using EZlibError::EZlibError;
};
class EDecompressionError : public EZlibError {
public:
    using EZlibError::EZlibError;
};

enum class TCompressionLevel { None, Fastest, Default, Max };

class TCustomZlibStream : public TStreamWrapper2 {
public:
    static constexpr std::size_t kBufferSize = 64 * 1024;
    ~TCustomZlibStream() override;

protected:
    explicit TCustomZlibStream(std::shared_ptr<TStream> below);
    struct State;
    std::unique_ptr<State> z_;
    std::vector<unsigned char> buffer_;
};

// Compresses what is written to it; Finish writes the end of the compressed stream.
class TDeflationStream : public TCustomZlibStream {
public:
    TDeflationStream(std::shared_ptr<TStream> below,
                     TCompressionLevel level = TCompressionLevel::Default, bool zlibHeader = false);
    ~TDeflationStream() override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    void Finish() override;

private:
    void Pump(int flush);
    bool finished_ = false;
};

// Decompresses what is read from it; reading ends with the compressed stream.
class TInflationStream : public TCustomZlibStream {
public:
    explicit TInflationStream(std::shared_ptr<TStream> below, bool zlibHeader = false);
    ~TInflationStream() override;
    std::size_t Read(void* buffer, std::size_t count) override;
    bool AtEnd() const { return ended_; }

private:
    bool ended_ = false;
};

}  // namespace korvant::archive

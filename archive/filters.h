// Stream filters: streams that sit on another stream and pass the bytes on to it, transforming
// or observing them on the way. They stack, so the zip code builds one chain per entry.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>

#include "archive/stream.h"

namespace korvant::archive {

class EFilterError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A handle on a stream the caller keeps alive itself.
std::shared_ptr<TStream> Borrow(TStream& stream);

// The filter base. The stream below is shared: owned when the creator hands over ownership,
// borrowed (see Borrow) otherwise.
class TStreamWrapper2 : public TStream {
public:
    explicit TStreamWrapper2(std::shared_ptr<TStream> below);
    TStreamWrapper2(const TStreamWrapper2&) = delete;
    TStreamWrapper2& operator=(const TStreamWrapper2&) = delete;

    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    // Writes what the filter still holds (compressed tail, authentication code). Does not
    // finish the stream below: each filter of a chain is finished by its creator, top first.
    virtual void Finish() {}

    TStream& Below() { return *below_; }

protected:
    std::shared_ptr<TStream> below_;
};

class TIdentityFilter : public TStreamWrapper2 {
public:
    using TStreamWrapper2::TStreamWrapper2;
    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
};

// A window of `length` bytes on the stream below, starting at its current position.
class TSubStreamFilter : public TStreamWrapper2 {
public:
    TSubStreamFilter(std::shared_ptr<TStream> below, std::uint64_t length);
    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

private:
    std::int64_t start_;
    std::uint64_t length_;
    std::uint64_t pos_ = 0;
};

}  // namespace korvant::archive

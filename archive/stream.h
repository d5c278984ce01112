// The byte streams the filters and the zip code work on: an abstract stream, a file stream
// and a memory stream. Filters (filters.h) are streams themselves and stack on these.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace korvant::archive {

class EStreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TSeekOrigin { Beginning, Current, End };

class TStream {
public:
    virtual ~TStream() = default;
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    // Reads up to `count` bytes; fewer only at the end of the data.
    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
    // Writes `count` bytes or raises.
    virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
    // Returns the new position.
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;

    // Cuts the stream off at the current position (streams that can; others ignore it).
    virtual void Truncate() {}

    std::int64_t Position() { return Seek(0, TSeekOrigin::Current); }
    std::int64_t Size();

    // Exactly `count` bytes, or EStreamError.
    void ReadBuffer(void* buffer, std::size_t count);
    void WriteBuffer(const void* buffer, std::size_t count) { Write(buffer, count); }
    // Copies everything `source` still yields; returns the number of bytes copied.
    std::uint64_t CopyFrom(TStream& source);
};

// A file on disk, unbuffered: every caller here moves large blocks.
class TFileStream : public TStream {
public:
    enum class Mode { Read, ReadWrite, Create };
    TFileStream(const std::filesystem::path& path, Mode mode);
    // Takes over an open descriptor.
    TFileStream(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
    // A new, empty file next to `near` with a unique name (mode 0600); its path into `path`.
    static std::unique_ptr<TFileStream> CreateTemporary(const std::filesystem::path& near,
                                                        std::filesystem::path& path);
    ~TFileStream() override;

    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    void Truncate() override;
    // Pushes the written data to the disk.
    void Sync();
    int Handle() const { return fd_; }

private:
    int fd_ = -1;
    std::string name_;
};

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<std::uint8_t> data) : data_(std::move(data)) {}
    TMemoryStream(const void* data, std::size_t size);

    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    void Truncate() override { data_.resize(std::min(pos_, data_.size())); }

    const std::vector<std::uint8_t>& Data() const { return data_; }
    // Hands the data over and leaves the stream empty.
    std::vector<std::uint8_t> TakeData() {
        pos_ = 0;
        return std::exchange(data_, {});
    }
    std::string Text() const { return std::string(data_.begin(), data_.end()); }

private:
    std::vector<std::uint8_t> data_;
    std::size_t pos_ = 0;
};

}  // namespace korvant::archive

// The byte streams of the whole program: an abstract stream, a file stream and a memory stream.
// The zip filters stack on them (archive/filters.h); the RTF engine reads and writes them
// (report/rtf_stream.h). A stream never interprets its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace korvant::platform {

// Opening, reading, writing or moving in a stream failed.
class EStreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TSeekOrigin { Beginning, Current, End };

class TStream {
public:
    TStream() = default;
    virtual ~TStream() = default;

    // Reads up to `count` bytes; fewer only at the end of the data.
    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
    // Writes all `count` bytes or raises; returns `count`.
    virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
    // Returns the new position. In memory and file streams a position beyond the end is
    // allowed; the next write fills the gap with zero bytes.
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
    // Cuts or extends (with zero bytes) the stream, keeping the position within the new size.
    // A stream that cannot raises EStreamError.
    virtual void SetSize(std::uint64_t size);
    // Cuts the stream off at the current position (streams that can; others ignore it).
    virtual void Truncate() {}

    std::uint64_t Position() { return static_cast<std::uint64_t>(Seek(0, TSeekOrigin::Current)); }
    void SetPosition(std::uint64_t position) {
        Seek(static_cast<std::int64_t>(position), TSeekOrigin::Beginning);
    }
    std::uint64_t Size();
    void Rewind() { SetPosition(0); }
    void Clear() {
        SetSize(0);
        SetPosition(0);
    }

    // Exactly `count` bytes, or EStreamError.
    void ReadBuffer(void* buffer, std::size_t count);
    void WriteBuffer(const void* buffer, std::size_t count) { Write(buffer, count); }
    void WriteText(std::string_view text) { Write(text.data(), text.size()); }
    // Copies `count` bytes (all that `source` still yields when npos) from the position of
    // `source` to the position of this stream; returns the number copied.
    std::uint64_t CopyFrom(TStream& source, std::uint64_t count = npos);

    static constexpr std::uint64_t npos = ~std::uint64_t{0};

protected:
    // Memory streams copy and move; the others forbid it themselves.
    TStream(const TStream&) = default;
    TStream& operator=(const TStream&) = default;
    TStream(TStream&&) = default;
    TStream& operator=(TStream&&) = default;
};

// A growable stream in memory over a std::string.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string bytes) : data_(std::move(bytes)) {}
    TMemoryStream(const void* data, std::size_t size)
        : data_(static_cast<const char*>(data), size) {}

    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override {
        // Appending is what writers do nearly always; single bytes go straight in.
        if (pos_ == data_.size()) {
            if (count == 1)
                data_.push_back(*static_cast<const char*>(buffer));
            else
                data_.append(static_cast<const char*>(buffer), count);
            pos_ += count;
            return count;
        }
        return WriteInside(buffer, count);
    }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    void SetSize(std::uint64_t size) override;
    void Truncate() override { SetSize(pos_); }

    // All bytes, whatever the position.
    const std::string& Bytes() const { return data_; }
    std::string& Bytes() { return data_; }
    // Replaces the content and rewinds.
    void Assign(std::string bytes) {
        data_ = std::move(bytes);
        pos_ = 0;
    }
    // Hands the bytes over and leaves the stream empty.
    std::string TakeBytes() {
        pos_ = 0;
        return std::exchange(data_, {});
    }

private:
    std::size_t WriteInside(const void* buffer, std::size_t count);
    std::string data_;
    std::size_t pos_ = 0;
};

// A file on disk, unbuffered: its users move whole blocks (the RTF engine reads through its
// tokenizer's buffer and writes merged documents from memory).
class TFileStream : public TStream {
public:
    // Read opens an existing file; ReadWrite opens one for reading and writing; Create makes a
    // new file or empties an existing one.
    enum class TMode { Read, ReadWrite, Create };

    TFileStream(const std::filesystem::path& path, TMode mode);
    // Takes over an open descriptor; `path` names it in messages.
    TFileStream(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;
    // A new, empty file next to `near` with a unique name (mode 0600); its path into `path`.
    static std::unique_ptr<TFileStream> CreateTemporary(const std::filesystem::path& near,
                                                        std::filesystem::path& path);
    ~TFileStream() override;

    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    void SetSize(std::uint64_t size) override;
    void Truncate() override;
    // Pushes the written data to the disk.
    void Sync();
    int Handle() const { return fd_; }
    const std::filesystem::path& Path() const { return path_; }

private:
    int fd_ = -1;
    std::filesystem::path path_;
};

}  // namespace korvant::platform

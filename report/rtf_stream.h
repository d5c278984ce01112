// Byte streams of the RTF engine: an abstract stream, a memory stream, a file stream and the
// string stream that the parsers read from and copy into. Bytes are Windows-1252 text or
// binary data; a stream never interprets them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace korvant::report {

// Opening, reading or writing a stream failed.
class EStreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TStream {
public:
    virtual ~TStream() = default;

    // Reads up to `count` bytes; fewer only at the end of the stream.
    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
    virtual void Write(const void* buffer, std::size_t count) = 0;
    virtual std::uint64_t Position() const = 0;
    // A position beyond the end is allowed; the next write fills the gap with zero bytes.
    virtual void SetPosition(std::uint64_t position) = 0;
    virtual std::uint64_t Size() const = 0;
    // Cuts or extends (with zero bytes) the stream; the position is kept within the new size.
    virtual void SetSize(std::uint64_t size) = 0;

    void Rewind() { SetPosition(0); }
    void Clear() {
        SetSize(0);
        SetPosition(0);
    }
    void WriteText(std::string_view text) { Write(text.data(), text.size()); }
    // Copies `count` bytes (all remaining bytes when count is npos) from the current position of
    // `source` to the current position of this stream; returns the number copied.
    std::uint64_t CopyFrom(TStream& source, std::uint64_t count = npos);

    static constexpr std::uint64_t npos = ~std::uint64_t{0};
};

// A growable in-memory stream over a std::string.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string bytes) : data_(std::move(bytes)) {}

    std::size_t Read(void* buffer, std::size_t count) override;
    void Write(const void* buffer, std::size_t count) override {
        // Appending is what writers do nearly always; single bytes go straight in.
        if (pos_ == data_.size()) {
            if (count == 1)
                data_.push_back(*static_cast<const char*>(buffer));
            else
                data_.append(static_cast<const char*>(buffer), count);
            pos_ += count;
            return;
        }
        WriteInside(buffer, count);
    }
    std::uint64_t Position() const override { return pos_; }
    void SetPosition(std::uint64_t position) override { pos_ = static_cast<std::size_t>(position); }
    std::uint64_t Size() const override { return data_.size(); }
    void SetSize(std::uint64_t size) override;

    // Direct access to all bytes (independent of the position).
    const std::string& Bytes() const { return data_; }
    std::string& Bytes() { return data_; }
    // Replaces the content and rewinds.
    void Assign(std::string bytes) {
        data_ = std::move(bytes);
        pos_ = 0;
    }

private:
    void WriteInside(const void* buffer, std::size_t count);
    std::string data_;
    std::size_t pos_ = 0;
};

// A file on disk. Read opens an existing file; Create makes a new file or empties an existing
// one; Update opens an existing file for reading and writing.
class TFileStream : public TStream {
public:
    enum class TMode { Read, Create, Update };

    TFileStream(const std::filesystem::path& path, TMode mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    std::size_t Read(void* buffer, std::size_t count) override;
    void Write(const void* buffer, std::size_t count) override;
    std::uint64_t Position() const override;
    void SetPosition(std::uint64_t position) override;
    std::uint64_t Size() const override;
    void SetSize(std::uint64_t size) override;
    // Writes buffered bytes through to the file (raises EStreamError when that fails).
    void Flush();
    const std::filesystem::path& Path() const { return path_; }

private:
    std::FILE* file_ = nullptr;
    std::filesystem::path path_;
};

// A memory stream with text access; the parsers copy groups into it and read from it.
class TRtfStringStream : public TMemoryStream {
public:
    TRtfStringStream() = default;
    explicit TRtfStringStream(std::string text) : TMemoryStream(std::move(text)) {}

    // The whole content, independent of the position.
    const std::string& Text() const { return Bytes(); }
    // The first 256 bytes (fewer when the stream is shorter), independent of the position.
    std::string FirstText() const { return Bytes().substr(0, 256); }
    // Reads up to `count` bytes from the position as text.
    std::string ReadText(std::size_t count);
};

}  // namespace korvant::report

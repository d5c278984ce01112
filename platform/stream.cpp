/*
 * Implements the stream operations that are not inline: helpers built only on the virtual Read,
 * Write and Seek, a stream over a string, and a stream over a file descriptor. Size, ReadBuffer
 * and CopyFrom work for each stream class because they go through those virtual calls, with a
 * shortcut when the source is a memory stream. Each stream has one position shared by reading and
 * writing, so a read moves the place of the next write. File operations turn a failed system call
 * into EStreamError with the text of errno.
 */
#include "platform/stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace korvant::platform {

void TStream::SetSize(std::uint64_t) { throw EStreamError("Stream size cannot be changed"); }

// Found by moving to the end and back, so the stream must be able to seek; the caller's position
// is restored by the last call.
std::uint64_t TStream::Size() {
    const std::int64_t here = Seek(0, TSeekOrigin::Current);
    const std::int64_t end = Seek(0, TSeekOrigin::End);
    Seek(here, TSeekOrigin::Beginning);
    return static_cast<std::uint64_t>(end);
}

// Read may return less than asked, so the loop continues until the count is met. When the data
// ends early it throws, with the bytes read so far already in the buffer and the position moved
// past them.
void TStream::ReadBuffer(void* buffer, std::size_t count) {
    auto* p = static_cast<std::uint8_t*>(buffer);
    while (count > 0) {
        const std::size_t n = Read(p, count);
        if (n == 0) throw EStreamError("Stream read error");
        p += n;
        count -= n;
    }
}

std::uint64_t TStream::CopyFrom(TStream& source, std::uint64_t count) {
    auto* mem = dynamic_cast<TMemoryStream*>(&source);
    // A stream copied into itself takes the buffered path below, because growing its string while
    // writing could move the very bytes being read.
    if (mem && mem != this) {
        // Straight from the bytes, without a bounce buffer.
        const std::string& bytes = mem->Bytes();
        const std::uint64_t pos = mem->Position();
        // A position beyond the end is legal after a seek; returning here also keeps the
        // subtraction below from wrapping around.
        if (pos >= bytes.size()) return 0;
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, bytes.size() - pos));
        Write(bytes.data() + pos, n);
        mem->SetPosition(pos + n);
        return n;
    }
    // Memory use stays at 256 KiB whatever the count, and npos simply means that the loop runs
    // until the source yields nothing.
    constexpr std::size_t kChunk = 256 * 1024;
    std::vector<char> buffer(kChunk);
    std::uint64_t done = 0;
    while (done < count) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, count - done));
        const std::size_t got = source.Read(buffer.data(), want);
        if (got == 0) break;
        Write(buffer.data(), got);
        done += got;
    }
    return done;
}

// ---- Memory ----------------------------------------------------------------------------------

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
    if (pos_ >= data_.size()) return 0;
    const std::size_t n = std::min(count, data_.size() - pos_);
    std::memcpy(buffer, data_.data() + pos_, n);
    pos_ += n;
    return n;
}

// Handles writes that do not start at the end. With 4 bytes held and the position at 6, writing 2
// bytes resizes to 8, and resize leaves bytes 4 and 5 zero.
std::size_t TMemoryStream::WriteInside(const void* buffer, std::size_t count) {
    // An empty write past the end must not extend the data.
    if (count == 0) return 0;
    if (pos_ + count > data_.size()) data_.resize(pos_ + count);
    std::memcpy(data_.data() + pos_, buffer, count);
    pos_ += count;
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    const std::int64_t base = origin == TSeekOrigin::Beginning ? 0
                              : origin == TSeekOrigin::Current
                                  ? static_cast<std::int64_t>(pos_)
                                  : static_cast<std::int64_t>(data_.size());
    const std::int64_t target = base + offset;
    // Checked before pos_ changes, so a refused seek leaves the position alone. With 10 bytes, -3
    // from the end gives 7, while -11 gives -1 and throws.
    if (target < 0) throw EStreamError("Stream seek error");
    pos_ = static_cast<std::size_t>(target);
    return target;
}

void TMemoryStream::SetSize(std::uint64_t size) {
    data_.resize(static_cast<std::size_t>(size));
    pos_ = std::min(pos_, data_.size());
}

// ---- Files -----------------------------------------------------------------------------------

namespace {

// Takes the reason from errno, so it has to be called directly after the system call that failed.
[[noreturn]] void fail(const char* what, const std::filesystem::path& path) {
    throw EStreamError(std::string(what) + " (" + path.string() + "): " + std::strerror(errno));
}

}  // namespace

TFileStream::TFileStream(const std::filesystem::path& path, TMode mode) : path_(path) {
    // With O_CLOEXEC, programs started by this process do not inherit the descriptor.
    int flags = O_CLOEXEC;
    switch (mode) {
        case TMode::Read: flags |= O_RDONLY; break;
        case TMode::ReadWrite: flags |= O_RDWR; break;
        case TMode::Create: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    }
    fd_ = ::open(path.c_str(), flags, 0666);
    if (fd_ < 0) {
        // errno stays as open left it: callers decide on it (a file in use is retried).
        const int err = errno;
        throw EStreamError(
            std::string(mode == TMode::Create ? "Cannot create file \"" : "Cannot open file \"") +
            path.string() + "\". " + std::strerror(err));
    }
}

std::unique_ptr<TFileStream> TFileStream::CreateTemporary(const std::filesystem::path& near,
                                                          std::filesystem::path& path) {
    std::string pattern = near.string() + ".XXXXXX";
    // mkostemp replaces the X characters in the string itself, so afterwards pattern holds the
    // real file name. The file outlives the stream: the destructor closes the descriptor but
    // removes nothing.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        throw EStreamError("Cannot create file \"" + pattern + "\". " + std::strerror(err));
    }
    path = pattern;
    return std::make_unique<TFileStream>(fd, pattern);
}

TFileStream::~TFileStream() {
    if (fd_ >= 0) ::close(fd_);
}

std::size_t TFileStream::Read(void* buffer, std::size_t count) {
    auto* p = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    // A single read call may deliver less than asked, so only a return of 0 counts as the end; a
    // call interrupted by a signal is repeated.
    while (done < count) {
        const ssize_t n = ::read(fd_, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("Stream read error", path_);
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::size_t TFileStream::Write(const void* buffer, std::size_t count) {
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd_, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("Stream write error", path_);
        }
        // The system may accept only part of the block; the next round continues after the bytes
        // already taken.
        done += static_cast<std::size_t>(n);
    }
    return count;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    const int whence = origin == TSeekOrigin::Beginning ? SEEK_SET
                       : origin == TSeekOrigin::Current ? SEEK_CUR
                                                        : SEEK_END;
    const off_t r = ::lseek(fd_, static_cast<off_t>(offset), whence);
    if (r < 0) fail("Stream seek error", path_);
    return r;
}

void TFileStream::SetSize(std::uint64_t size) {
    const off_t here = ::lseek(fd_, 0, SEEK_CUR);
    if (here < 0 || ::ftruncate(fd_, static_cast<off_t>(size)) != 0)
        fail("Stream write error", path_);
    // ftruncate does not move the file offset. Cutting to 40 bytes with the offset at 100 would
    // make the next write leave a gap of zeros, so the offset is moved back to 40.
    if (static_cast<std::uint64_t>(here) > size)
        Seek(static_cast<std::int64_t>(size), TSeekOrigin::Beginning);
}

void TFileStream::Truncate() {
    const off_t here = ::lseek(fd_, 0, SEEK_CUR);
    if (here < 0) fail("Stream write error", path_);
    SetSize(static_cast<std::uint64_t>(here));
}

void TFileStream::Sync() {
    if (::fsync(fd_) != 0) fail("Stream write error", path_);
}

}  // namespace korvant::platform

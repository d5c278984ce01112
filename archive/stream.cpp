#include "archive/stream.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace korvant::archive {

std::int64_t TStream::Size() {
    const std::int64_t here = Position();
    const std::int64_t end = Seek(0, TSeekOrigin::End);
    Seek(here, TSeekOrigin::Beginning);
    return end;
}

void TStream::ReadBuffer(void* buffer, std::size_t count) {
    auto* p = static_cast<std::uint8_t*>(buffer);
    while (count > 0) {
        const std::size_t n = Read(p, count);
        if (n == 0) throw EStreamError("Stream read error");
        p += n;
        count -= n;
    }
}

std::uint64_t TStream::CopyFrom(TStream& source) {
    std::vector<std::uint8_t> buffer(256 * 1024);
    std::uint64_t total = 0;
    for (;;) {
        const std::size_t n = source.Read(buffer.data(), buffer.size());
        if (n == 0) return total;
        Write(buffer.data(), n);
        total += n;
    }
}

namespace {
[[noreturn]] void fail(const std::string& what, const std::string& name) {
    throw EStreamError(what + " (" + name + "): " + std::strerror(errno));
}
}  // namespace

TFileStream::TFileStream(const std::filesystem::path& path, Mode mode) : name_(path.string()) {
    int flags = O_CLOEXEC;
    switch (mode) {
        case Mode::Read: flags |= O_RDONLY; break;
        case Mode::ReadWrite: flags |= O_RDWR; break;
        case Mode::Create: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    }
    fd_ = ::open(path.c_str(), flags, 0666);
    if (fd_ < 0) fail(mode == Mode::Create ? "Cannot create file" : "Cannot open file", name_);
}

std::unique_ptr<TFileStream> TFileStream::CreateTemporary(const std::filesystem::path& near,
                                                          std::filesystem::path& path) {
    std::string pattern = near.string() + ".XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) fail("Cannot create file", pattern);
    path = pattern;
    return std::make_unique<TFileStream>(fd, pattern);
}

TFileStream::~TFileStream() {
    if (fd_ >= 0) ::close(fd_);
}

std::size_t TFileStream::Read(void* buffer, std::size_t count) {
    auto* p = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(fd_, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("Read error", name_);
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
            fail("Write error", name_);
        }
        done += static_cast<std::size_t>(n);
    }
    return count;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    const int whence = origin == TSeekOrigin::Beginning ? SEEK_SET
                       : origin == TSeekOrigin::Current ? SEEK_CUR
                                                        : SEEK_END;
    const off_t r = ::lseek(fd_, static_cast<off_t>(offset), whence);
    if (r < 0) fail("Seek error", name_);
    return r;
}

void TFileStream::Truncate() {
    const off_t here = ::lseek(fd_, 0, SEEK_CUR);
    if (here < 0 || ::ftruncate(fd_, here) != 0) fail("Write error", name_);
}

void TFileStream::Sync() {
    if (::fsync(fd_) != 0) fail("Write error", name_);
}

TMemoryStream::TMemoryStream(const void* data, std::size_t size)
    : data_(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size) {
}

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
    if (pos_ >= data_.size()) return 0;
    const std::size_t n = std::min(count, data_.size() - pos_);
    std::memcpy(buffer, data_.data() + pos_, n);
    pos_ += n;
    return n;
}

std::size_t TMemoryStream::Write(const void* buffer, std::size_t count) {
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
    if (target < 0) throw EStreamError("Seek error");
    pos_ = static_cast<std::size_t>(target);
    return target;
}

}  // namespace korvant::archive

#include "report/rtf_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace korvant::report {

std::uint64_t TStream::CopyFrom(TStream& source, std::uint64_t count) {
    auto* mem = dynamic_cast<TMemoryStream*>(&source);
    if (mem && mem != this) {
        // Straight from the bytes, without a bounce buffer.
        const std::string& bytes = mem->Bytes();
        std::uint64_t pos = mem->Position();
        if (pos >= bytes.size()) return 0;
        std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(count, bytes.size() - pos));
        Write(bytes.data() + pos, n);
        mem->SetPosition(pos + n);
        return n;
    }
    constexpr std::size_t chunk = 64 * 1024;
    auto buf = std::make_unique<char[]>(chunk);
    std::uint64_t done = 0;
    while (done < count) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, count - done));
        std::size_t got = source.Read(buf.get(), want);
        if (got == 0) break;
        Write(buf.get(), got);
        done += got;
    }
    return done;
}

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
    if (pos_ >= data_.size()) return 0;
    std::size_t n = std::min(count, data_.size() - pos_);
    std::memcpy(buffer, data_.data() + pos_, n);
    pos_ += n;
    return n;
}

void TMemoryStream::WriteInside(const void* buffer, std::size_t count) {
    if (count == 0) return;
    if (pos_ + count > data_.size()) data_.resize(pos_ + count);
    std::memcpy(data_.data() + pos_, buffer, count);
    pos_ += count;
}

void TMemoryStream::SetSize(std::uint64_t size) {
    data_.resize(static_cast<std::size_t>(size));
    pos_ = std::min(pos_, data_.size());
}

namespace {
std::string OpenFailure(const std::filesystem::path& path, int err) {
    return "Cannot open file \"" + path.string() + "\". " + std::strerror(err);
}
}  // namespace

TFileStream::TFileStream(const std::filesystem::path& path, TMode mode) : path_(path) {
    const char* how = mode == TMode::Read ? "rb" : mode == TMode::Create ? "wb+" : "rb+";
    file_ = std::fopen(path.c_str(), how);
    if (!file_) throw EStreamError(OpenFailure(path, errno));
}

TFileStream::~TFileStream() {
    if (file_) std::fclose(file_);
}

std::size_t TFileStream::Read(void* buffer, std::size_t count) {
    std::size_t n = std::fread(buffer, 1, count, file_);
    if (n < count && std::ferror(file_)) {
        std::clearerr(file_);
        throw EStreamError("Stream read error: " + path_.string());
    }
    return n;
}

void TFileStream::Write(const void* buffer, std::size_t count) {
    if (count && std::fwrite(buffer, 1, count, file_) != count) {
        std::clearerr(file_);
        throw EStreamError("Stream write error: " + path_.string());
    }
}

std::uint64_t TFileStream::Position() const {
    off_t p = ftello(file_);
    return p < 0 ? 0 : static_cast<std::uint64_t>(p);
}

void TFileStream::SetPosition(std::uint64_t position) {
    if (fseeko(file_, static_cast<off_t>(position), SEEK_SET) != 0)
        throw EStreamError("Stream seek error: " + path_.string());
}

std::uint64_t TFileStream::Size() const {
    std::fflush(file_);
    off_t here = ftello(file_);
    if (fseeko(file_, 0, SEEK_END) != 0) return 0;
    off_t size = ftello(file_);
    fseeko(file_, here, SEEK_SET);
    return size < 0 ? 0 : static_cast<std::uint64_t>(size);
}

void TFileStream::SetSize(std::uint64_t size) {
    Flush();
    std::uint64_t here = Position();
    if (ftruncate(fileno(file_), static_cast<off_t>(size)) != 0)
        throw EStreamError("Stream size error: " + path_.string());
    SetPosition(std::min(here, size));
}

void TFileStream::Flush() {
    if (std::fflush(file_) != 0) throw EStreamError("Stream write error: " + path_.string());
}

std::string TRtfStringStream::ReadText(std::size_t count) {
    std::string out;
    std::uint64_t pos = Position();
    if (pos < Size()) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, Size() - pos));
        out.assign(Bytes(), static_cast<std::size_t>(pos), n);
        SetPosition(pos + n);
    }
    return out;
}

}  // namespace korvant::report

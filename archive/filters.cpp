#include "archive/filters.h"

#include <algorithm>

namespace korvant::archive {

namespace {
constexpr const char* kNoOverride = "Invalid stream operation or override methode missing";
}

std::shared_ptr<TStream> Borrow(TStream& stream) {
    return std::shared_ptr<TStream>(&stream, [](TStream*) {});
}

TStreamWrapper2::TStreamWrapper2(std::shared_ptr<TStream> below) : below_(std::move(below)) {
    if (!below_) throw EFilterError(kNoOverride);
}

std::size_t TStreamWrapper2::Read(void*, std::size_t) { throw EFilterError(kNoOverride); }
std::size_t TStreamWrapper2::Write(const void*, std::size_t) { throw EFilterError(kNoOverride); }
std::int64_t TStreamWrapper2::Seek(std::int64_t, TSeekOrigin) { throw EFilterError(kNoOverride); }

std::size_t TIdentityFilter::Read(void* buffer, std::size_t count) {
    return below_->Read(buffer, count);
}
std::size_t TIdentityFilter::Write(const void* buffer, std::size_t count) {
    return below_->Write(buffer, count);
}
std::int64_t TIdentityFilter::Seek(std::int64_t, TSeekOrigin) { return 0; }

TSubStreamFilter::TSubStreamFilter(std::shared_ptr<TStream> below, std::uint64_t length)
    : TStreamWrapper2(std::move(below)), length_(length) {
    start_ = below_->Position();
}

std::size_t TSubStreamFilter::Read(void* buffer, std::size_t count) {
    const std::uint64_t n = std::min<std::uint64_t>(count, length_ - pos_);
    if (n == 0) return 0;
    const std::size_t got = below_->Read(buffer, static_cast<std::size_t>(n));
    pos_ += got;
    return got;
}

std::size_t TSubStreamFilter::Write(const void* buffer, std::size_t count) {
    const std::uint64_t n = std::min<std::uint64_t>(count, length_ - pos_);
    if (n == 0) return 0;
    const std::size_t put = below_->Write(buffer, static_cast<std::size_t>(n));
    pos_ += put;
    return put;
}

std::int64_t TSubStreamFilter::Seek(std::int64_t offset, TSeekOrigin origin) {
    std::int64_t target = offset;
    if (origin == TSeekOrigin::Current)
        target += static_cast<std::int64_t>(pos_);
    else if (origin == TSeekOrigin::End)
        target += static_cast<std::int64_t>(length_);
    if (target < 0 || static_cast<std::uint64_t>(target) > length_)
        throw EFilterError("SubStream seek error.");
    if (static_cast<std::uint64_t>(target) != pos_ || origin != TSeekOrigin::Current)
        below_->Seek(start_ + target, TSeekOrigin::Beginning);
    pos_ = static_cast<std::uint64_t>(target);
    return target;
}

}  // namespace korvant::archive

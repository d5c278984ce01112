#include "report/rtf_stream.h"

#include <algorithm>
#include <cstring>

namespace korvant::report {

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

std::size_t TRtfTextView::Read(void* buffer, std::size_t count) {
    if (pos_ >= text_.size()) return 0;
    const std::size_t n = std::min(count, text_.size() - pos_);
    std::memcpy(buffer, text_.data() + pos_, n);
    pos_ += n;
    return n;
}

std::size_t TRtfTextView::Write(const void*, std::size_t) {
    throw EStreamError("the text is read only");
}

std::int64_t TRtfTextView::Seek(std::int64_t offset, TSeekOrigin origin) {
    const std::int64_t base = origin == TSeekOrigin::Beginning ? 0
                              : origin == TSeekOrigin::Current
                                  ? static_cast<std::int64_t>(pos_)
                                  : static_cast<std::int64_t>(text_.size());
    const std::int64_t to = base + offset;
    if (to < 0) throw EStreamError("position before the start of the text");
    pos_ = static_cast<std::size_t>(to);
    return to;
}

}  // namespace korvant::report

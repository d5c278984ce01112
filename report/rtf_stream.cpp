#include "report/rtf_stream.h"

#include <algorithm>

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

}  // namespace korvant::report

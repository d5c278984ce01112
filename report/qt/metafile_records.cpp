#include "report/qt/metafile_records.h"

#include <cstdint>
#include <cstring>

extern "C" {
#include <uemf.h>
#include <uemf_safe.h>
#include <uwmf.h>
}

namespace korvant::reportqt {

namespace {

std::uint32_t Le32(const char* p) {
    std::uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return v;
}

std::uint16_t Le16(const char* p) {
    std::uint16_t v = 0;
    std::memcpy(&v, p, 2);
    return v;
}

}  // namespace

bool WindowsRecordsFit(const std::string& bytes) {
    const char* begin = bytes.data();
    const char* limit = begin + bytes.size();
    U_WMRPLACEABLE placeable{};
    U_WMRHEADER header{};
    const int headerSize = wmfheader_get(begin, limit, &placeable, &header);
    if (headerSize <= 0 || placeable.Key != 0x9AC6CDD7u) return false;
    if (std::uint64_t{header.maxSize} * 2 > bytes.size()) return false;
    for (const char* p = begin + headerSize; p < limit;) {
        const std::size_t size = U_WMRRECSAFE_get(p, limit);
        if (size < 6) return false;
        if (Le16(p + 4) == 0) return true;  // the end record (function 0)
        p += size;
    }
    return false;
}

std::size_t EnhancedRecordsLength(const std::string& bytes) {
    const char* begin = bytes.data();
    const std::size_t size = bytes.size();
    if (size < 88) return 0;  // the header of the first version
    if (Le32(begin) != U_EMR_HEADER || Le32(begin + 40) != U_ENHMETA_SIGNATURE) return 0;
    std::size_t at = 0;
    while (size - at >= 8) {
        const char* record = begin + at;
        const std::uint32_t type = Le32(record);
        const std::uint32_t length = Le32(record + 4);
        if (length < 8 || length % 4 != 0 || length > size - at) return 0;
        if (at > 0 && type == U_EMR_HEADER) return 0;
        if (!U_emf_record_safe(record)) return 0;
        at += length;
        if (type == U_EMR_EOF) return at;
    }
    return 0;
}

}  // namespace korvant::reportqt

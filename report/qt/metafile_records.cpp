#include "report/qt/metafile_records.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" {
#include <uemf.h>
#include <uemf_safe.h>
#include <uwmf.h>
}

namespace korvant::reportqt {

namespace {

// The most pixels a bitmap inside a Windows metafile may have (64 MB at four bytes a pixel).
constexpr std::int64_t kBitmapPixelLimit = 16LL * 1024 * 1024;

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

// A bitmap of a Windows metafile record: its header within the record, its pixels within the
// cap, and an uncompressed one no larger than the record holds (libwmf decodes whatever the
// header claims).
bool BitmapFits(const char* dib, const char* recordEnd) {
    if (!dib) return true;  // a record without bitmap
    if (dib < recordEnd && recordEnd - dib < 40) return false;
    if (dib >= recordEnd) return false;
    uint32_t headerSize = 0, planes = 0, bits = 0, compression = 0, sizeImage = 0, used = 0,
             important = 0;
    int32_t width = 0, height = 0, xppm = 0, yppm = 0;
    U_BITMAPINFOHEADER_get(dib, &headerSize, &width, &height, &planes, &bits, &compression,
                           &sizeImage, &xppm, &yppm, &used, &important);
    const std::int64_t w = width < 0 ? -std::int64_t{width} : width;
    const std::int64_t h = height < 0 ? -std::int64_t{height} : height;
    const std::int64_t room = recordEnd - dib;
    if (headerSize < 40 || headerSize > room) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    if (w * h > kBitmapPixelLimit) return false;
    switch (compression) {
        case U_BI_RGB:
        case U_BI_BITFIELDS: return (w * bits + 31) / 32 * 4 * h <= room;
        // a run of two bytes gives at most 255 pixels
        case U_BI_RLE8:
        case U_BI_RLE4: return w * h <= room * 128;
        default: return false;  // JPEG and PNG inside a bitmap: nothing the player reads
    }
}

// The bitmap of a record whose function carries one, else nullptr; `damaged` when the record is
// too short for the fields in front of its bitmap.
const char* RecordBitmap(const char* record, std::size_t size, std::uint16_t function,
                         bool& damaged) {
    // The fields in front of the bitmap: 22 bytes for DIBBITBLT (24 without bitmap), up to 28.
    std::size_t fields = 0;
    switch (function) {
        case 0x0940: fields = size == 24 ? 0 : 22; break;
        case 0x0B41: fields = 26; break;
        case 0x0F43: fields = 28; break;
        case 0x0D33: fields = 24; break;
        case 0x0142: fields = 10; break;
        default: return nullptr;
    }
    if (fields == 0) return nullptr;
    if (size < fields + 40) {
        damaged = true;
        return nullptr;
    }
    U_POINT16 a{}, b{}, c{}, d{};
    uint32_t rop = 0;
    uint16_t usage = 0, style = 0, scans = 0, start = 0;
    const char* dib = nullptr;
    const char* bitmap16 = nullptr;
    switch (function) {
        case 0x0940: U_WMRDIBBITBLT_get(record, &a, &b, &c, &rop, &dib); break;
        case 0x0B41: U_WMRDIBSTRETCHBLT_get(record, &a, &b, &c, &d, &rop, &dib); break;
        case 0x0F43: U_WMRSTRETCHDIB_get(record, &a, &b, &c, &d, &usage, &rop, &dib); break;
        case 0x0D33: U_WMRSETDIBTODEV_get(record, &a, &b, &c, &usage, &scans, &start, &dib); break;
        case 0x0142: U_WMRDIBCREATEPATTERNBRUSH_get(record, &style, &usage, &bitmap16, &dib); break;
        default: break;
    }
    return dib;
}

}  // namespace

std::size_t WindowsRecordsLength(const std::string& bytes) {
    const char* begin = bytes.data();
    const char* limit = begin + bytes.size();
    U_WMRPLACEABLE placeable{};
    U_WMRHEADER header{};
    const int headerSize = wmfheader_get(begin, limit, &placeable, &header);
    if (headerSize <= 0 || placeable.Key != 0x9AC6CDD7u) return 0;
    if (std::uint64_t{header.maxSize} * 2 > bytes.size()) return 0;
    // libwmf does not stop at a record of function 0 whose size is not that of the end record,
    // so every record up to the last end record is checked, and the player gets no more.
    std::size_t length = 0;
    for (const char* p = begin + headerSize; p < limit;) {
        const std::size_t size = U_WMRRECSAFE_get(p, limit);
        if (size < 6) break;
        const std::uint16_t function = Le16(p + 4);
        bool damaged = false;
        const char* dib = RecordBitmap(p, size, function, damaged);
        if (damaged || !BitmapFits(dib, p + size)) return 0;
        p += size;
        if (function == 0 && size == 6) length = static_cast<std::size_t>(p - begin);
    }
    return length;
}

void KeepTextFromFontFiles(std::string& emf) {
    for (std::size_t at = 0; at + 8 <= emf.size();) {
        char* record = emf.data() + at;
        const std::uint32_t type = Le32(record);
        const std::uint32_t length = Le32(record + 4);
        if (length < 8 || length > emf.size() - at) return;
        // fOptions of the text record, after the bounds, the mode, both scales, the reference
        // point, the count and the string's offset; in the small one after the point and count
        std::size_t options = 0;
        if (type == U_EMR_EXTTEXTOUTA || type == U_EMR_EXTTEXTOUTW) options = 52;
        if (type == U_EMR_SMALLTEXTOUT) options = 20;
        if (options && options + 4 <= length && (Le32(record + options) & U_ETO_GLYPH_INDEX)) {
            const std::uint32_t ignored = U_EMR_GLSRECORD;
            std::memcpy(record, &ignored, 4);
        }
        if (type == U_EMR_EOF) return;
        at += length;
    }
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
        if (type == U_EMR_HEADER) continue;
    }
    return 0;
}

namespace {

int Clamped(std::int64_t twips) {
    constexpr std::int64_t kMax = 1'000'000'000;
    return static_cast<int>(twips < 0 ? 0 : twips > kMax ? kMax : twips);
}

}  // namespace

TTwipSize WindowsHeaderSize(const std::string& bytes) {
    U_WMRPLACEABLE placeable{};
    U_WMRHEADER header{};
    if (wmfheader_get(bytes.data(), bytes.data() + bytes.size(), &placeable, &header) <= 0 ||
        placeable.Inch == 0)
        return {};
    const std::int64_t w = std::int64_t{placeable.Dst.right} - placeable.Dst.left;
    const std::int64_t h = std::int64_t{placeable.Dst.bottom} - placeable.Dst.top;
    return {Clamped(w * 1440 / placeable.Inch), Clamped(h * 1440 / placeable.Inch)};
}

TTwipSize EnhancedFrameSize(const std::string& bytes) {
    if (bytes.size() < 88) return {};
    U_RECTL frame{};
    std::memcpy(&frame, bytes.data() + offsetof(U_EMRHEADER, rclFrame), sizeof frame);
    const std::int64_t pixelsW = (std::int64_t{frame.right} - frame.left) * 96 / 2540;
    const std::int64_t pixelsH = (std::int64_t{frame.bottom} - frame.top) * 96 / 2540;
    return {Clamped(pixelsW * 1440 / 96), Clamped(pixelsH * 1440 / 96)};
}

}  // namespace korvant::reportqt

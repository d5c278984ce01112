// Test fixtures: a small Windows metafile and a small enhanced metafile written with libuemf's
// record writers, each with a red (left) and a blue (right) half, so that a rendering shows
// where each half went. The placeable header is taken off the Windows metafile, as a document's
// \wmetafile data carries it, and its record offsets are given for tests that spoil them.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <uemf.h>
#include <uemf_utf.h>
#include <uwmf.h>
}

namespace metafiletest {

inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline std::filesystem::path ScratchFile(const char* name) {
    return std::filesystem::temp_directory_path() /
           (std::string("korvant-metafile-") + std::to_string(::getpid()) + "-" + name);
}

// 192 x 96 pixels (two inches by one at 96 per inch): a red square, then a blue ellipse.
// With `text` also that text (UTF-8) and a small bitmap.
inline std::string EnhancedMetafile(const char* text = nullptr) {
    const auto path = ScratchFile("fixture.emf");
    EMFTRACK* et = nullptr;
    EMFHANDLES* eht = nullptr;
    emf_start(path.c_str(), 4096, 4096, &et);
    emf_htable_create(16, 16, &eht);
    auto add = [&](char* rec) { emf_append(reinterpret_cast<PU_ENHMETARECORD>(rec), et, 1); };
    size_t descLength = 0;
    uint16_t* desc = U_Utf8ToUtf16le("Korvant", 0, &descLength);
    add(U_EMRHEADER_set(rectl_set(point32_set(0, 0), point32_set(191, 95)),
                        rectl_set(point32_set(0, 0), point32_set(5080, 2540)), nullptr,
                        static_cast<U_CBSTR>(descLength + 1), desc, sizel_set(1920, 1080),
                        sizel_set(508, 286), 0));
    std::free(desc);
    uint32_t pen = 0, red = 0, blue = 0;
    add(createpen_set(&pen, eht, logpen_set(U_PS_NULL, point_set(0, 0), colorref3_set(0, 0, 0))));
    add(selectobject_set(pen, eht));
    add(createbrushindirect_set(&red, eht, logbrush_set(U_BS_SOLID, colorref3_set(255, 0, 0), 0)));
    add(selectobject_set(red, eht));
    add(U_EMRRECTANGLE_set(rectl_set(point32_set(0, 0), point32_set(96, 96))));
    add(createbrushindirect_set(&blue, eht, logbrush_set(U_BS_SOLID, colorref3_set(0, 0, 255), 0)));
    add(selectobject_set(blue, eht));
    add(U_EMRELLIPSE_set(rectl_set(point32_set(96, 0), point32_set(192, 96))));
    if (text) {  // the text in a font, and a 2 x 2 bitmap stretched over the square's corner
        uint16_t* face = U_Utf8ToUtf16le("Arial", 0, nullptr);
        U_LOGFONT lf = logfont_set(-24, 0, 0, 0, U_FW_BOLD, 0, 0, 0, U_ANSI_CHARSET,
                                   U_OUT_DEFAULT_PRECIS, U_CLIP_DEFAULT_PRECIS, U_DEFAULT_QUALITY,
                                   U_DEFAULT_PITCH | U_FF_SWISS, face);
        std::free(face);
        uint32_t font = 0;
        add(extcreatefontindirectw_set(&font, eht, reinterpret_cast<const char*>(&lf), nullptr));
        add(selectobject_set(font, eht));
        add(U_EMRSETTEXTCOLOR_set(colorref3_set(0, 128, 0)));
        add(U_EMRSETBKMODE_set(U_TRANSPARENT));
        size_t chars = 0;
        uint16_t* wide = U_Utf8ToUtf16le(text, 0, &chars);
        std::vector<uint32_t> dx(chars, 12);
        char* emrtext = emrtext_set(point32_set(10, 40), static_cast<U_NUM_STR>(chars), 2, wide, 0,
                                    rectl_set(point32_set(0, 0), point32_set(-1, -1)), dx.data());
        std::free(wide);
        add(U_EMREXTTEXTOUTW_set(rectl_set(point32_set(10, 40), point32_set(94, 64)),
                                 U_GM_COMPATIBLE, 1.0f, 1.0f,
                                 reinterpret_cast<PU_EMRTEXT>(emrtext)));
        std::free(emrtext);
        const char px[16] = {0, 0,      0, 0, '\xff', '\xff', '\xff', 0,
                             0, '\xff', 0, 0, 0,      0,      '\xff', 0};
        PU_BITMAPINFO bmi = bitmapinfo_set(
            bitmapinfoheader_set(2, 2, 1, 24, U_BI_RGB, 16, 2835, 2835, 0, 0), nullptr);
        add(U_EMRSTRETCHDIBITS_set(rectl_set(point32_set(0, 0), point32_set(15, 15)),
                                   point32_set(0, 0), point32_set(16, 16), point32_set(0, 0),
                                   point32_set(2, 2), U_DIB_RGB_COLORS, U_SRCCOPY, bmi, 16,
                                   const_cast<char*>(px)));
        std::free(bmi);
    }
    add(U_EMREOF_set(0, nullptr, et));
    emf_finish(et, eht);
    emf_free(&et);
    emf_htable_free(&eht);
    std::string bytes = ReadFile(path);
    std::filesystem::remove(path);
    return bytes;
}

// The Windows metafile: 2880 x 1440 logical units, a red square and a blue ellipse, without the
// placeable header (as a document carries it). The header's largest-record field is at
// kWindowsMaxRecordAt.
constexpr std::size_t kWindowsMaxRecordAt = 12;
constexpr std::uint16_t kWindowsRectangle = 0x041B;

// Assembled here rather than with wmf_start/wmf_finish: libuemf's wmf_free has the name of
// libwmf's, and the process must keep libwmf's.
// With `text` also that text (Windows-1252) and a small bitmap. `more` adds records last (each
// given to its `add`) and returns how many objects it made.
using TMoreRecords = std::function<int(const std::function<void(char*)>& add, WMFHANDLES* wht)>;
inline std::string WindowsMetafile(const char* text = nullptr, const TMoreRecords& more = {}) {
    WMFHANDLES* wht = nullptr;
    wmf_htable_create(16, 16, &wht);
    std::string records;
    std::uint32_t largest = 0;
    auto add = [&](char* rec) {
        const std::uint32_t words = U_WMRRECSAFE_get(rec, rec + 65536) / 2;
        records.append(rec, words * 2);
        largest = std::max(largest, words);
        std::free(rec);
    };
    add(U_WMRSETMAPMODE_set(U_MM_ANISOTROPIC));
    add(U_WMRSETWINDOWORG_set(point16_set(0, 0)));
    add(U_WMRSETWINDOWEXT_set(point16_set(2880, 1440)));
    uint32_t pen = 0, red = 0, blue = 0;
    add(wcreatepenindirect_set(&pen, wht, U_PEN_set(U_PS_NULL, 0, colorref3_set(0, 0, 0))));
    add(wselectobject_set(pen, wht));
    add(wcreatebrushindirect_set(&red, wht,
                                 U_WLOGBRUSH_set(U_BS_SOLID, colorref3_set(255, 0, 0), 0)));
    add(wselectobject_set(red, wht));
    add(U_WMRRECTANGLE_set(U_RECT16_set(point16_set(0, 0), point16_set(1440, 1440))));
    add(wcreatebrushindirect_set(&blue, wht,
                                 U_WLOGBRUSH_set(U_BS_SOLID, colorref3_set(0, 0, 255), 0)));
    add(wselectobject_set(blue, wht));
    add(U_WMRELLIPSE_set(U_RECT16_set(point16_set(1440, 0), point16_set(2880, 1440))));
    int objects = 3;
    if (text) {
        U_FONT* font = U_FONT_set(-240, 0, 0, 0, U_FW_BOLD, 0, 0, 0, U_ANSI_CHARSET,
                                  U_OUT_DEFAULT_PRECIS, U_CLIP_DEFAULT_PRECIS, U_DEFAULT_QUALITY,
                                  U_DEFAULT_PITCH | U_FF_SWISS, const_cast<char*>("Arial"));
        uint32_t ih = 0;
        add(wcreatefontindirect_set(&ih, wht, font));
        std::free(font);
        add(wselectobject_set(ih, wht));
        add(U_WMRSETTEXTCOLOR_set(colorref3_set(0, 128, 0)));
        add(U_WMRSETBKMODE_set(U_TRANSPARENT));
        add(U_WMRTEXTOUT_set(point16_set(100, 400), const_cast<char*>(text)));
        const char px[16] = {0, 0,      0, 0, '\xff', '\xff', '\xff', 0,
                             0, '\xff', 0, 0, 0,      0,      '\xff', 0};
        PU_BITMAPINFO bmi = bitmapinfo_set(
            bitmapinfoheader_set(2, 2, 1, 24, U_BI_RGB, 16, 2835, 2835, 0, 0), nullptr);
        add(U_WMRSTRETCHDIB_set(point16_set(0, 0), point16_set(240, 240), point16_set(0, 0),
                                point16_set(2, 2), U_DIB_RGB_COLORS, U_SRCCOPY, bmi, 16, px));
        std::free(bmi);
        ++objects;
    }
    if (more) objects += more(add, wht);
    add(U_WMREOF_set());
    wmf_htable_free(&wht);
    // The header record: type 1, 9 words, version 3.0, then the sizes in words.
    std::string header(18, '\0');
    header[0] = 1;
    header[2] = 9;
    header[5] = 3;
    const std::uint32_t total = static_cast<std::uint32_t>(9 + records.size() / 2);
    for (int i = 0; i < 4; ++i) {
        header[6 + i] = static_cast<char>(total >> (8 * i));
        header[12 + i] = static_cast<char>(largest >> (8 * i));
    }
    header[10] = static_cast<char>(objects);  // a pen, two brushes and the font
    return header + records;
}

// Where the first record of `function` starts in a Windows metafile without placeable header.
inline std::size_t WindowsRecordAt(const std::string& wmf, std::uint16_t function) {
    std::size_t at = 18;  // the header record
    while (at + 6 <= wmf.size()) {
        const auto b = [&](std::size_t i) { return static_cast<unsigned char>(wmf[at + i]); };
        const std::uint32_t words = b(0) | b(1) << 8 | b(2) << 16 | std::uint32_t{b(3)} << 24;
        if ((b(4) | b(5) << 8) == function) return at;
        if (words < 3) break;
        at += std::size_t{words} * 2;
    }
    return std::string::npos;
}

inline std::uint32_t LE32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
    return v;
}

// Where the first record of `type` starts in an enhanced metafile.
inline std::size_t EnhancedRecordAt(const std::string& emf, std::uint32_t type) {
    for (std::size_t at = 0; at + 8 <= emf.size();) {
        if (LE32(emf, at) == type) return at;
        const std::uint32_t size = LE32(emf, at + 4);
        if (size < 8) break;
        at += size;
    }
    return std::string::npos;
}

inline void PutLE32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace metafiletest

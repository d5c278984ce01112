// Any bytes through the UTF-8 decoder and the Windows-1252 conversions: a sequence cut off at
// the end of the text, overlong forms and surrogates must be refused without reading past the
// end, valid text must decode and encode back to itself, and every Windows-1252 text must
// survive the round trip through UTF-8.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_util.h"
#include "platform/cp1252.h"
#include "platform/utf8.h"

using namespace korvant::platform;

namespace {

void Check(bool ok, const char* what) { fuzz_util::Check(ok, "utf8_fuzz", what); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly `size` bytes, so that AddressSanitizer sees any read past the end.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string_view s(bytes);

    bool valid = true;
    std::string again;
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp = 0;
        const std::size_t len = DecodeUtf8(s, i, cp);
        Check(len <= 4 && i + len <= s.size(), "a sequence longer than the text");
        if (len == 0) {
            valid = false;
            ++i;
            continue;
        }
        Check(cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF), "a code point that is not one");
        std::string one;
        AppendUtf8(one, cp);
        Check(one.size() == len && s.compare(i, len, one) == 0, "not the shortest form");
        again += one;
        i += len;
    }
    Check(IsValidUtf8(s) == valid, "IsValidUtf8 disagrees with the decoder");
    if (valid) Check(again == s, "valid text does not encode back to itself");

    // Every byte is a Windows-1252 character and comes back.
    const std::string utf8 = cp1252ToUtf8(s);
    Check(IsValidUtf8(utf8), "cp1252ToUtf8 made invalid UTF-8");
    Check(utf8ToCp1252(utf8) == s, "Windows-1252 text lost in the round trip");

    // UTF-8 that the code page can hold comes back; anything else still converts.
    const std::string cp = utf8ToCp1252(s);
    if (valid) {
        bool representable = true;
        for (std::size_t i = 0; i < s.size();) {
            char32_t c = 0;
            i += DecodeUtf8(s, i, c);
            if (unicodeToCp1252(c) < 0) representable = false;
        }
        if (representable) Check(cp1252ToUtf8(cp) == s, "UTF-8 text lost in the round trip");
    }
    return 0;
}

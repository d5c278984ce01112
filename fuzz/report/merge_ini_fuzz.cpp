// A merge with an INI data file: random bytes up to the first NUL are the data file, the rest
// is appended to a template that reads "section.key" fields and uses @INISECTIONS. No input may
// crash, hang or leave the engine unusable; failures are the engine's own.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/fuzz_util.h"
#include "report/merge_engine.h"
#include "report/rtf_stream.h"

namespace fs = std::filesystem;
using namespace korvant::report;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 200000) return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\0');
    const std::string ini = input.substr(0, cut);
    const std::string tail = cut == std::string::npos ? std::string() : input.substr(cut + 1);
    std::ofstream(fuzz_util::ScratchFolder("merge-ini-fuzz") / "data.ini",
                  std::ios::binary | std::ios::trunc)
        .write(ini.data(), static_cast<std::streamsize>(ini.size()));

    static TRtfExtended engine;
    engine.MergeIniFile = fuzz_util::ScratchFolder("merge-ini-fuzz") / "data.ini";
    engine.OnGetField = [](std::string_view name) -> std::optional<TMergeValue> {
        if (name.size() % 2) return std::int64_t{1234};
        return std::nullopt;
    };
    const std::string text = "{\\rtf1\\ansi \\{Kunde.Navn\\} \\{Navn\\} " + tail + "}";
    TRtfStringStream source(text);
    TMemoryStream target;
    try {
        engine.Convert(source, target);
    } catch (const std::runtime_error&) {
        // The engine's errors, and INI files it cannot read.
    }
    return 0;
}

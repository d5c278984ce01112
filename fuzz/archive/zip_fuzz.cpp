// Opens random bytes as a zip archive and extracts every entry into memory, with a password,
// so both ciphers are reached.
#include <cstdint>
#include <exception>
#include <memory>

#include "archive/zipfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvant::archive;
    try {
        TZipFile zip(std::make_shared<TMemoryStream>(data, size), TZipFile::TOpenMode::Read);
        for (std::size_t i = 0; i < zip.Count(); ++i) {
            try {
                TMemoryStream out;
                zip.ExtractEntry(i, out, "pw");
            } catch (const std::exception&) {}
        }
    } catch (const std::exception&) {}
    return 0;
}

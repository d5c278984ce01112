// The program's own version information, from the version record compiled into the program
// and the date of the program file.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvant::support {

class TVersionInfo {
public:
    // The running program: the compiled-in record and the date of the program file.
    TVersionInfo();

    std::uint16_t Language = 0;
    std::uint16_t CodePage = 0;
    std::string Comments, CompanyName, FileDescription, FileVersion, InternalName, LegalCopyright,
        LegalTrademarks, OriginalFilename, PrivateBuild, ProductName, ProductVersion, SpecialBuild;
    // The program file's date (local, day precision); empty when the file cannot be found.
    std::optional<std::chrono::year_month_day> FileDate;
    // "DD.MM.YYYY  -  " + FileVersion (the file version alone without a date).
    std::string FileDateText;

    // Fills ProductVersion (normalised) and FileDateText from the other fields.
    void Finish(std::string_view rawProductVersion);

    // The display version: rawProductVersion trimmed and normalised against fileVersion.
    static std::string NormalizeProductVersion(std::string_view rawProductVersion,
                                               std::string_view fileVersion);
};

}  // namespace korvant::support

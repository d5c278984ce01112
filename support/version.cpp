#include "support/version.h"

#include "korvant_version.h"
#include "support/system.h"

#include <sys/stat.h>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <vector>

namespace korvant::support {

namespace {

std::string Trim(std::string_view s) {
    std::size_t a = 0, b = s.size();
    while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
    while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
    return std::string(s.substr(a, b - a));
}

std::vector<std::string> Fields(std::string_view s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = s.find('.', start);
        out.emplace_back(s.substr(start, dot == std::string_view::npos ? s.npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return out;
}

std::string Field(const std::vector<std::string>& f, std::size_t i) {
    return i < f.size() ? f[i] : std::string();
}

}  // namespace

std::string TVersionInfo::NormalizeProductVersion(std::string_view rawProductVersion,
                                                  std::string_view fileVersion) {
    const auto fv = Fields(fileVersion);
    const std::string f1 = Field(fv, 0), f2 = Field(fv, 1), f3 = Field(fv, 2);
    std::string v = Trim(rawProductVersion);
    if (v.empty() || v == "1.0.0.0") v = f1 + "." + f2 + f3;
    while (!v.empty() && v.back() == '0' && Field(Fields(v), 1).size() >= 3) v.pop_back();
    if (v.find_first_of("xX") != std::string::npos) v = f1 + "." + f2 + (f2.size() < 2 ? f3 : "");
    return v;
}

void TVersionInfo::Finish(std::string_view rawProductVersion) {
    ProductVersion = NormalizeProductVersion(rawProductVersion, FileVersion);
    if (FileDate) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%02u.%02u.%04d", static_cast<unsigned>(FileDate->day()),
                      static_cast<unsigned>(FileDate->month()), static_cast<int>(FileDate->year()));
        FileDateText = std::string(buf) + "  -  " + FileVersion;
    } else {
        FileDateText = FileVersion;
    }
}

TVersionInfo::TVersionInfo() {
    namespace v = korvant::version;
    Language = static_cast<std::uint16_t>(v::Language);
    CodePage = static_cast<std::uint16_t>(v::CodePage);
    Comments = v::Comments;
    CompanyName = v::CompanyName;
    FileDescription = v::FileDescription;
    FileVersion = v::FileVersion;
    InternalName = v::InternalName;
    LegalCopyright = v::LegalCopyright;
    LegalTrademarks = v::LegalTrademarks;
    OriginalFilename = v::OriginalFilename;
    PrivateBuild = v::PrivateBuild;
    ProductName = v::ProductName;
    SpecialBuild = v::SpecialBuild;

    const std::filesystem::path program = SystemInputs().ProgramFile();
    struct stat st {};
    if (!program.empty() && ::stat(program.c_str(), &st) == 0) {
        std::tm tm{};
        const std::time_t t = st.st_mtime;
        localtime_r(&t, &tm);
        FileDate =
            std::chrono::year_month_day(std::chrono::year(tm.tm_year + 1900),
                                        std::chrono::month(static_cast<unsigned>(tm.tm_mon + 1)),
                                        std::chrono::day(static_cast<unsigned>(tm.tm_mday)));
    }
    Finish(v::ProductVersion);
}

}  // namespace korvant::support

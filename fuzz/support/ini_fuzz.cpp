// Loads any bytes as an INI file, changes one key, saves, reloads, and checks that the change
// is there and that every other section kept its lines.
#include "platform/cp1252.h"
#include "support/ini.h"

#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace korvant::support;
using korvant::operator""_cp1252;

namespace {

// The initialiser runs once per process, so one folder serves all inputs and each input overwrites
// the same file. mkdtemp fills in the X's in place, which gives processes running side by side
// separate folders.
std::filesystem::path WorkFile() {
    static const std::filesystem::path file = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "ini-fuzz-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        return std::filesystem::path(tmpl) / "fuzz.ini";
    }();
    return file;
}

using TShape = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Copies names and lines in file order, so the picture taken before the change is unaffected by
// later edits.
TShape Shape(const TIniFile& f) {
    TShape out;
    for (const auto& s : f.Sections) out.emplace_back(s.Name, s.Lines());
    return out;
}

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "ini_fuzz: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path p = WorkFile();
    {
        // The block closes the stream, so the bytes are written out before the file is loaded.
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // The section and key are chosen from the input, so existing names get hit too.
    const std::string section = size > 0 && data[0] % 2 ? "S" : "Fuzz";
    // The size is tested before the byte is read. Empty input gives "Fuzz" and "Nøkkel"; the bytes
    // 1, 3 give "S" and "K".
    const std::string key = size > 1 && data[1] % 2 ? "K" : "Nøkkel"_cp1252;
    // The line break makes the save and the reload carry a value of two lines.
    const std::string value = "verdi " + std::to_string(size) + "\r\nlinje å 2"_cp1252;

    TShape before;
    std::size_t target = 0;
    {
        TBrixIni ini(p, true);
        // Taken before UseSection, which may add a section.
        before = Shape(ini.File());
        ini.UseSection(section);
        auto& sections = ini.File().Sections;
        // An index equal to before.size() means that the section is new. With three sections
        // before, target 3 demands four after the reload, while target 1 demands three.
        target = static_cast<std::size_t>(
            std::distance(sections.begin(), ini.File().FindSection(section)));
        ini.WriteString(key, value);
        Check(ini.ReadString(key) == value, "value not read back before saving");
    }
    // The first object is destroyed by now, so this one shows what reached the file.
    TBrixIni again(p, false);
    Check(again.SelectSection(section), "section lost");
    Check(again.ReadString(key) == value, "value not read back after saving");
    const TShape after = Shape(again.File());
    Check(after.size() == before.size() + (target == before.size() ? 1 : 0),
          "section count changed");
    for (std::size_t i = 0; i < before.size(); ++i) {
        Check(after[i].first == before[i].first, "section name changed");
        if (i != target)
            Check(after[i].second == before[i].second, "lines of another section changed");
    }
    return 0;
}

// Any bytes as an INI file, then the typed readers and the section operations on it, steered
// by the input's first bytes: every section is visited and every key read as text, number,
// decimal and truth value; typed values written must read back, deleted keys and erased
// sections must be gone, section lines written must read back, and after a save and a reload
// the written values must still be there.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_util.h"
#include "support/ini.h"

using namespace korvant::support;

namespace {

void Check(bool ok, const char* what) { fuzz_util::Check(ok, "ini_ops_fuzz", what); }

// Takes bytes from the front of the input.
struct TInput {
    const std::uint8_t* p;
    std::size_t n;
    std::uint8_t Byte() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    std::uint32_t Word() {
        return Byte() | (Byte() << 8) | (Byte() << 16) | (std::uint32_t(Byte()) << 24);
    }
    // A name such as the program uses: letters, digits, Norwegian letters and blanks.
    std::string Name() {
        static const char kChars[] = "abcKLMxyz019 \xe6\xf8\xe5\xc6\xd8\xc5_";
        std::string s;
        for (int len = 1 + Byte() % 6; len > 0; --len) s += kChars[Byte() % (sizeof kChars - 1)];
        return s;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TInput in{data, std::min<std::size_t>(size, 32)};
    const std::size_t head = std::min<std::size_t>(size, 32);
    const std::filesystem::path file = fuzz_util::ScratchFolder("ini-ops-fuzz") / "ops.ini";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + head),
                  static_cast<std::streamsize>(size - head));
    }
    const std::string section = in.Name() + "s", intKey = in.Name() + "i",
                      boolKey = in.Name() + "b", floatKey = in.Name() + "f", gone = in.Name() + "d";
    const auto number = static_cast<std::int32_t>(in.Word());
    const bool truth = in.Byte() & 1;
    const double decimal = static_cast<std::int32_t>(in.Word()) / 1000.0;
    const std::string erased = in.Name() + "e";
    std::vector<std::string> lines;
    for (int n = in.Byte() % 4; n > 0; --n) lines.push_back(in.Name() + "=" + in.Name() + "\r\nx");

    try {
        TBrixIni ini(file, true);
        // Every section, every key, through every reader. The names first: selecting a
        // section by name takes the first of that name, and files may repeat names.
        std::vector<std::string> sections;
        for (bool more = ini.FirstSection(); more; more = ini.NextSection())
            sections.push_back(ini.CurrentSection());
        for (const std::string& name : sections) {
            std::vector<std::string> keys;
            ini.ReadSectionLines(name, keys);
            for (const std::string& line : keys) {
                const std::string key = line.substr(0, line.find('='));
                std::string text;
                if (ini.TryReadString(key, text))
                    Check(ini.ReadString(key) == text, "two readings differ");
                (void)ini.ReadInteger(key);
                (void)ini.ReadBool(key);
                Check(!std::isnan(ini.ReadFloat(key)), "a decimal that is not a number");
            }
        }
        ini.UseSection(section);
        ini.WriteInteger(intKey, number);
        ini.WriteBool(boolKey, truth);
        ini.WriteFloat(floatKey, decimal);
        ini.WriteString(gone, "x");
        Check(ini.DeleteKey(gone), "a written key could not be deleted");
        std::string text;
        Check(!ini.TryReadString(gone, text), "a deleted key is still there");
        Check(ini.ReadInteger(intKey) == number, "whole number not read back");
        Check(ini.ReadBool(boolKey) == truth, "truth value not read back");
        Check(std::fabs(ini.ReadFloat(floatKey) - decimal) < 1e-6, "decimal not read back");

        ini.WriteSectionLines(erased, lines);
        std::vector<std::string> back;
        ini.ReadSectionLines(erased, back);
        Check(back == lines, "section lines not read back");
        ini.EraseSection(erased);
        Check(!ini.SelectSection(erased), "an erased section is still there");
        ini.Close();
    } catch (const EIniCreateError&) {
        return 0;  // the work folder is not the fuzzer's subject
    }

    TBrixIni again(file, false);
    Check(again.SelectSection(section), "section lost in the save");
    Check(again.ReadInteger(intKey) == number, "whole number lost in the save");
    Check(again.ReadBool(boolKey) == truth, "truth value lost in the save");
    Check(std::fabs(again.ReadFloat(floatKey) - decimal) < 1e-6, "decimal lost in the save");
    return 0;
}

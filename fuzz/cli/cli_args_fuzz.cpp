// korvant-cli's argument handling with random argument lists (parts split at NUL bytes; what
// follows two NUL bytes is standard input), run inside a scratch folder with a few files to act
// on. Arguments that name anything outside that folder are skipped. Every run must end with
// exit code 0, 1 or 2, a usage error with a "korvant-cli: " line, any failure with a message,
// and the output in UTF-8 whenever the arguments were.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "fuzz/fuzz_util.h"
#include "platform/utf8.h"

namespace fs = std::filesystem;

namespace {

void Check(bool ok, const char* what) { fuzz_util::Check(ok, "cli_args_fuzz", what); }

void Write(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    std::vector<std::string> args(1);
    std::string input;
    bool inInput = false;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (inInput) {
            input += c;
        } else if (c == '\0') {
            if (args.back().empty() && args.size() > 1) {
                args.pop_back();
                inInput = true;
            } else {
                args.emplace_back();
            }
        } else {
            args.back() += c;
        }
    }
    if (!inInput && args.back().empty()) args.pop_back();
    if (args.size() > 24) return 0;
    bool utf8 = true;
    for (const std::string& a : args) {
        // Only names inside the scratch folder: the fuzzer must not write the machine's files.
        if (a.find('/') != std::string::npos || a.find("..") != std::string::npos) return 0;
        utf8 = utf8 && korvant::platform::IsValidUtf8(a);
    }

    const fs::path work = fuzz_util::ScratchFolder("cli-args-fuzz");
    for (const auto& e : fs::directory_iterator(work)) fs::remove_all(e.path());
    Write(work / "a.txt", "en fil\n");
    Write(work / "mal.rtf", "{\\rtf1\\ansi Kunde: {kunde} {Kunde.Navn}\\par}");
    Write(work / "data.ini", "[Kunde]\r\nNavn=Kari Nordmann\r\n");
    fs::create_directories(work / "mappe");
    Write(work / "mappe" / "b.txt", "to");

    // Relative names act in the scratch folder; the fuzzer's own folder is restored after.
    const fs::path home = fs::current_path();
    fs::current_path(work);
    std::istringstream in(input);
    std::ostringstream out, err;
    const int rc = korvant::cli::Run(args, in, out, err);
    fs::current_path(home);
    Check(rc == 0 || rc == 1 || rc == 2, "an exit code outside 0, 1, 2");
    // A result with a fault is printed with its text on standard output, other failures on
    // standard error.
    if (rc != 0) Check(!err.str().empty() || !out.str().empty(), "a failure without a message");
    if (rc == 2)
        Check(err.str().rfind("korvant-cli: ", 0) == 0, "a usage error without the program name");
    if (utf8) {
        Check(korvant::platform::IsValidUtf8(out.str()), "output that is not UTF-8");
        Check(korvant::platform::IsValidUtf8(err.str()), "a message that is not UTF-8");
    }
    return 0;
}

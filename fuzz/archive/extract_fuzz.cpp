// Random bytes as an archive on disk, extracted with ExtractFromZip into a fresh folder that
// holds a link to a folder outside it: whatever the names, nothing may appear outside the target
// folder, nothing may be written through the link, and a failed run leaves no temporary file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "archive/zip.h"
#include "fuzz/fuzz_util.h"

namespace fs = std::filesystem;
using namespace korvant::archive;

namespace {

void Check(bool ok, const char* what) { fuzz_util::Check(ok, "extract_fuzz", what); }

std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename());
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path root = fuzz_util::ScratchFolder("extract-fuzz");
    const fs::path archive = root / "in.zip", target = root / "out", outside = root / "outside";
    fs::remove_all(target);
    fs::create_directories(outside);
    fs::create_directories(target);
    fs::create_directory_symlink(outside, target / "link");
    {
        std::ofstream out(archive, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    TExtractLimits limits;
    limits.MaxTotalBytes = 64u << 20;  // the fuzzer's disk is not the test
    const std::string password = size % 2 ? "pw" : "";
    std::string error;
    const int rc = ExtractFromZip(archive, target, {}, password, &error, limits);
    Check(rc == 0 || !error.empty(), "a failure without a reason");
    Check(Names(root) == std::set<std::string>{"in.zip", "out", "outside"},
          "something written beside the target folder");
    Check(fs::is_empty(outside), "something written through a link");
    Check(fs::is_symlink(target / "link"), "the link was replaced");
    for (const auto& e : fs::recursive_directory_iterator(target)) {
        const std::string name = e.path().filename();
        Check(name.rfind(".korvant-unzip", 0) != 0, "a temporary file left behind");
        Check(!e.is_symlink() || e.path() == target / "link", "extraction made a link");
    }
    return 0;
}

// Shared by the fuzz targets: a scratch folder of their own and the check that turns a broken
// promise into a finding.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz_util {

// A folder made once per process under the temporary folder, named after the target.
inline const std::filesystem::path& ScratchFolder(const char* target) {
    static const std::filesystem::path folder = [target] {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / (std::string(target) + "-XXXXXX")).string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        return std::filesystem::path(tmpl);
    }();
    return folder;
}

// Aborts, so that the fuzzer keeps the input, when `ok` is false.
inline void Check(bool ok, const char* target, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "%s: %s\n", target, what);
        std::abort();
    }
}

}  // namespace fuzz_util

// Temporary folders and small file helpers for the archive tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/stream.h"

namespace archive_test {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "korvant-archive-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

// The bytes of a memory stream as the tests index them, and a stream over such bytes.
inline std::vector<std::uint8_t> BytesOf(const korvant::platform::TMemoryStream& m) {
    return {m.Bytes().begin(), m.Bytes().end()};
}
inline std::shared_ptr<korvant::platform::TMemoryStream> MemoryOf(
    const std::vector<std::uint8_t>& bytes) {
    return std::make_shared<korvant::platform::TMemoryStream>(bytes.data(), bytes.size());
}

inline void writeFile(const fs::path& p, const std::string& data) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary)
        .write(data.data(), static_cast<std::streamsize>(data.size()));
}

inline std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Text with words and bursts of noise, so it compresses somewhat, like real files.
inline std::string mixedData(std::size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s;
    s.reserve(size);
    const char* words[] = {"leasing ", "termin ", "rente ", "mva ", "\n", "kr 1.234,00 "};
    while (s.size() < size) {
        if (rng() % 3 == 0)
            for (int i = 0; i < 64; ++i) s += static_cast<char>(rng());
        else
            s += words[rng() % 6];
    }
    s.resize(size);
    return s;
}

}  // namespace archive_test

// Driver for zip_peers_bench: packs and extracts with the archive module, and makes the
// mixed data set that the comparison runs on.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "archive/zip.h"

namespace fs = std::filesystem;

namespace {

// Text like the program's own files: words, numbers, line breaks.
std::string text(std::mt19937& rng, std::size_t size) {
    static const char* words[] = {"leasing",  "termin",   "rente",     "mva",       "kunde",
                                  "objekt",   "avgift",   "restverdi", "Nordmann",  "Bergen",
                                  "effektiv", "kontrakt", "=",         "[Leasing]", "kr"};
    std::string s;
    // The longest word is 9 characters and a space follows each piece, so the last append ends at
    // most 9 characters past size. The spare 32 bytes therefore keep the string from reallocating.
    s.reserve(size + 32);
    while (s.size() < size) {
        switch (rng() % 5) {
            case 0: s += std::to_string(rng() % 1000000); break;
            case 1: s += "\r\n"; break;
            // Draws 2, 3 and 4 all land here, so about three pieces in five are words. The 15 must
            // equal the number of entries in words, or the index runs past the table.
            default: s += words[rng() % 15]; break;
        }
        s += ' ';
    }
    // The last piece usually overshoots; the cut gives the exact size and may split a word or a
    // line break.
    s.resize(size);
    return s;
}

// Records with small numbers: compresses, but not like text.
std::string records(std::mt19937& rng, std::size_t size) {
    std::string s(size, '\0');
    // Only whole 8-byte records are filled. With size 20, records start at 0 and 8, and bytes 16
    // to 19 keep their zeros.
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const std::uint32_t v = rng() % 4096;
        std::memcpy(&s[i], &v, 4);
        // The fifth byte cycles through 0 to 6 with the record number; the three bytes after it
        // stay zero.
        s[i + 4] = static_cast<char>(i / 8 % 7);
    }
    return s;
}

std::string noise(std::mt19937& rng, std::size_t size) {
    std::string s(size, '\0');
    // Each byte is the low 8 bits of a fresh draw, so a compressor finds next to nothing to
    // shorten.
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

int generate(const fs::path& dir, std::size_t megabytes) {
    // The fixed seed makes the same megabyte count give the same files on each run.
    std::mt19937 rng(2026);
    const std::size_t total = megabytes << 20;
    std::size_t made = 0;
    for (int i = 0; made < total; ++i) {
        // Sizes run from 16 KB to just under 1552 KB. The cap on what remains makes the sum end
        // exactly at total, so the last file can be smaller than 16 KB.
        const std::size_t size =
            std::min<std::size_t>(total - made, 16 * 1024 + rng() % (1536 * 1024));
        const int kind = i % 4;  // half text, a quarter records, a quarter noise
        // For example, file 5 has kind 1 and becomes tekst/fil5.txt, while file 6 becomes
        // data/fil6.bin and file 7 bilder/fil7.bin.
        const fs::path p = dir /
                           (kind <= 1   ? "tekst"
                            : kind == 2 ? "data"
                                        : "bilder") /
                           ("fil" + std::to_string(i) + (kind <= 1 ? ".txt" : ".bin"));
        fs::create_directories(p.parent_path());
        const std::string data = kind <= 1   ? text(rng, size)
                                 : kind == 2 ? records(rng, size)
                                             : noise(rng, size);
        // The stream is a temporary, so the file is closed at the end of this statement, before
        // the next one is made.
        std::ofstream(p, std::ios::binary)
            .write(data.data(), static_cast<std::streamsize>(data.size()));
        made += size;
    }
    return 0;
}

// Many small files, as a folder of calculations and letters: 0.5 to 8 KB, mostly text.
int generateSmall(const fs::path& dir, std::size_t count) {
    std::mt19937 rng(7);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t size = 512 + rng() % (7 * 1024 + 512);
        // A hundred files share a folder, and every eighth is noise: file 207 goes to
        // mappe2/kalkyle207.bin, since 207 % 8 is 7.
        const fs::path p = dir / ("mappe" + std::to_string(i / 100)) /
                           ("kalkyle" + std::to_string(i) + (i % 8 == 7 ? ".bin" : ".ls"));
        fs::create_directories(p.parent_path());
        const std::string data = i % 8 == 7 ? noise(rng, size) : text(rng, size);
        std::ofstream(p, std::ios::binary)
            .write(data.data(), static_cast<std::streamsize>(data.size()));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: %s pack <zip> <folder> [--threads N] [--password P] [--aes256]\n"
                     "       %s extract <zip> <folder> [--password P]\n"
                     "       %s gen <folder> <MB> | gen-small <folder> <count>\n",
                     argv[0], argv[0], argv[0]);
        return 2;
    }
    const std::string cmd = argv[1];
    unsigned threads = 0;
    std::string password;
    bool aes256 = false;
    // Options are parsed for every command before any work starts. An unknown option, or --threads
    // or --password as the last argument with no value after it, falls through to the final else
    // and ends with 2.
    for (int i = 4; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--threads" && i + 1 < argc)
            threads = static_cast<unsigned>(std::stoul(argv[++i]));
        else if (a == "--password" && i + 1 < argc)
            password = argv[++i];
        else if (a == "--aes256")
            aes256 = true;
        else
            return 2;
    }
    try {
        if (cmd == "pack") {
            korvant::archive::TZip zip;
            zip.FileName = argv[2];
            zip.Files = {argv[3]};
            zip.Threads = threads;
            zip.Password = password;
            if (aes256) zip.AesStrength = 3;
            zip.ZipFiles();
            return 0;
        }
        if (cmd == "extract") {
            std::string error;
            const int rc = korvant::archive::ExtractFromZip(argv[2], argv[3], {}, password, &error);
            if (rc != 0) std::fprintf(stderr, "%s\n", error.c_str());
            // Every failure code becomes 1, because 2 is kept for wrong usage.
            return rc == 0 ? 0 : 1;
        }
        // std::stoul throws on text that does not start with a number; the handler below prints
        // the message and returns 1.
        if (cmd == "gen") return generate(argv[2], std::stoul(argv[3]));
        if (cmd == "gen-small") return generateSmall(argv[2], std::stoul(argv[3]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    // Reached only when the command matched none of the names above.
    return 2;
}

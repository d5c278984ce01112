// Packing files into a zip archive and extracting an archive into a folder.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive/zipfile.h"

namespace korvant::archive {

// Extracts every entry (or those named in `names`) below `targetFolder`, creating it and the
// sub-folders the entry names ask for. Returns 0, or -1 when anything failed; `error`, when
// given, then gets the reason. Entry names that would land outside the folder are refused.
int ExtractFromZip(const std::filesystem::path& zipFile, const std::filesystem::path& targetFolder,
                   const std::vector<std::string>& names = {}, const std::string& password = {},
                   std::string* error = nullptr);

class TZip {
public:
    std::filesystem::path FileName;
    // Files, folders and patterns with * or ? in their last part.
    std::vector<std::filesystem::path> Files;
    std::string Password;
    // How entries with a password are protected; WinZip AES unless a caller needs the old cipher.
    TZipEncryption Encryption = TZipEncryption::WinZipAES;
    // Called with each file before it is added.
    std::function<void(const std::filesystem::path&)> OnProgress;

    // Writes the archive anew (the old one is replaced only when the new one is complete).
    void ZipFiles();
};

}  // namespace korvant::archive

// Packing files into a zip archive and extracting an archive into a folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive/zipfile.h"

namespace korvant::archive {

// Free and total bytes of a file system; both 0 when unknown.
struct TDiskSpace {
    std::uint64_t Free = 0;
    std::uint64_t Total = 0;
};
// The space of the file system that holds `folder` (statvfs: what a user may still write).
TDiskSpace DiskSpaceOf(const std::filesystem::path& folder);

// The most bytes one extraction writes unless the caller sets its own: 20 times the archive's
// size or 2 GiB, whichever is larger. An archive that declares more is a bomb, not a backup.
std::uint64_t DefaultExtractLimit(std::uint64_t archiveSize);

struct TExtractLimits {
    // Most bytes one extraction may write; 0 takes DefaultExtractLimit of the archive's size.
    std::uint64_t MaxTotalBytes = 0;
    // Extraction stops rather than leave less than this part of the target's file system free.
    double MinFreeShare = 0.05;
    // Replaces DiskSpaceOf (tests).
    std::function<TDiskSpace(const std::filesystem::path&)> DiskSpace;
};

// Extracts every entry (or those named in `names`) below `targetFolder`, creating it and the
// sub-folders the entry names ask for. Returns 0, or -1 when anything failed; `error`, when
// given, then gets the reason. Entry names that would land outside the folder are refused.
// A failure leaves the entries extracted before it and removes the partial file and the
// folders made for nothing. An extraction that would pass `limits` stops before the entry
// that would pass them and removes everything it wrote (files it replaced come back).
int ExtractFromZip(const std::filesystem::path& zipFile, const std::filesystem::path& targetFolder,
                   const std::vector<std::string>& names = {}, const std::string& password = {},
                   std::string* error = nullptr, const TExtractLimits& limits = {});

class TZip {
public:
    std::filesystem::path FileName;
    // Files, folders and patterns with * or ? in their last part. A folder's files keep the
    // folder's own name in front ("d1/x.txt"); a pattern's files are named from the pattern's
    // folder; a file goes under its bare name.
    std::vector<std::filesystem::path> Files;
    std::string Password;
    // How entries with a password are protected; WinZip AES unless a caller needs the old cipher.
    TZipEncryption Encryption = TZipEncryption::WinZipAES;
    // WinZip AES key strength: 1 (AES-128) or 3 (AES-256).
    int AesStrength = 1;
    // Threads compressing entries side by side; 0: one per core, at most 8. The archive's
    // bytes are the same for every count.
    unsigned Threads = 0;
    // Memory for entries compressed ahead of the one being written: at most this much of their
    // size at once, and only files up to LargestBuffered bytes (larger ones are written
    // straight into the archive at their turn).
    std::uint64_t BufferBudget = 32u << 20;
    std::uint64_t LargestBuffered = 8u << 20;
    // Called with each file before it is added.
    std::function<void(const std::filesystem::path&)> OnProgress;

    // Writes the archive anew (the old one is replaced only when the new one is complete).
    // Refuses, keeping the old archive: nothing to pack, the archive named as one of its own
    // files, two different files that would get the same entry name.
    void ZipFiles();

    // After ZipFiles: the most bytes of compressed entries held in memory at once.
    std::uint64_t PeakBufferedBytes() const { return peakBuffered_; }

private:
    std::uint64_t peakBuffered_ = 0;
};

}  // namespace korvant::archive

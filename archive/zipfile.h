// One zip archive: its central directory in memory, entries added through a filter chain
// (CRC-32, deflate, optional encryption) and extracted through the reverse chain.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/stream.h"
#include "archive/zipcrypt.h"

namespace korvant::archive {

enum class TZipEncryption { None = 0, Traditional = 1, WinZipAES = 2, Strong = 3 };

// One entry: the fields of its central directory record and what belongs to it.
struct TZipHdr {
    std::uint16_t VersionMadeBy = 20;
    std::uint16_t VersionNeeded = 20;
    std::uint16_t Flags = 0;
    std::uint16_t Method = 8;
    std::uint16_t Time = 0;
    std::uint16_t Date = 0;
    std::uint32_t Crc32 = 0;
    std::uint32_t CompressedSize = 0;
    std::uint32_t UncompressedSize = 0;
    std::uint16_t DiskStart = 0;
    std::uint16_t InternalAttributes = 0;
    std::uint32_t ExternalAttributes = 0;
    std::uint32_t LocalOffset = 0;

    std::string Name;     // UTF-8, "/" between folders
    std::string RawName;  // the bytes the archive stores
    std::string Extra;    // central directory extra field
    std::string Comment;
    std::string Password;
    TZipEncryption Encryption = TZipEncryption::None;
    // WinZip AES key strength of a new entry: 1 (AES-128) or 3 (AES-256).
    int AesStrength = 1;

    bool IsFolder() const { return !Name.empty() && Name.back() == '/'; }
};

// The DOS date and time (local time) of a moment and back; years before 1980 become 1980.
void ToDosTime(std::time_t t, std::uint16_t& dosTime, std::uint16_t& dosDate);
std::time_t FromDosTime(std::uint16_t dosTime, std::uint16_t dosDate);

// An entry whose data has been made away from the archive (on another thread, say), ready to
// be written as it is: the header complete, the data what follows the local header.
struct TPackedEntry {
    TZipHdr Header;
    std::string Data;
};

class TZipFile {
public:
    enum class TOpenMode { Read, ReadWrite, Create };

    TZipFile(const std::filesystem::path& fileName, TOpenMode mode);
    TZipFile(std::shared_ptr<TStream> stream, TOpenMode mode);
    // Writes the central directory when the archive was changed and Close was not called;
    // errors are lost there, so callers that care call Close.
    ~TZipFile();
    TZipFile(const TZipFile&) = delete;
    TZipFile& operator=(const TZipFile&) = delete;

    const std::filesystem::path& FileName() const { return fileName_; }
    std::size_t Count() const { return entries_.size(); }
    const TZipHdr& Entry(std::size_t index) const { return entries_.at(index); }
    // -1 when no entry has that name.
    int IndexOf(std::string_view name) const;

    // The header of a new entry: deflate, the given time, WinZip AES when a password is given.
    // Encryption and AesStrength may still be changed before its data is written.
    static TZipHdr NewEntry(std::string_view name, std::time_t modified,
                            const std::string& password = {});
    // Starts a new entry (see NewEntry); its header may be changed until WriteEntry.
    TZipHdr& AddEntry(std::string_view name, std::time_t modified,
                      const std::string& password = {});
    // Writes the data of the entry being added and puts it in the directory. On failure the
    // entry is dropped and the write position put back, so the next entry overwrites it.
    // Data that deflate would make larger is stored instead when `source` can seek back.
    void WriteEntry(TStream& source);

    // Compresses and encrypts an entry's data into memory, touching no archive, so entries
    // can be made in parallel. The bytes are those WriteEntry would write.
    static TPackedEntry PackEntry(TZipHdr header, TStream& source);
    // Appends a packed entry.
    void WritePacked(TPackedEntry entry);

    // Extracts an entry into `target` through its filter chain.
    void ExtractEntry(std::size_t index, TStream& target, const std::string& password = {});

    // Writes the central directory and the end record when the archive was changed.
    void Close();

private:
    void ReadDirectory();
    void WriteEntryData(TZipHdr& h, TStream& source);
    void Added(TZipHdr h, std::uint64_t end);

    std::filesystem::path fileName_;
    std::shared_ptr<TStream> stream_;
    TOpenMode mode_;
    std::vector<TZipHdr> entries_;
    std::vector<std::uint32_t> offsets_;  // local header offsets, sorted
    std::uint64_t directoryOffset_ = 0;   // where the next entry is written
    bool changed_ = false;
    bool closed_ = false;
    std::optional<TZipHdr> adding_;
};

}  // namespace korvant::archive

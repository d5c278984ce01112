// A table of records in one INI file that several users change at once, often from several
// machines through a shared folder (SMB or NFS).
//
// Every change reaches the disk at once and is made under the file's lock (TLockFile on
// "<file>.lock") on top of the file as it is on the disk at that moment:
//   - a new id is the highest one in use (or handed out) plus one, stored before the record is
//     edited, so ids stay unique across users;
//   - posting a record compares the file's size, modification time and content hash with what
//     was read last; when another user changed the file, it is read again and the one record is
//     applied on top (records are independent). When the other user changed or deleted that same
//     record, the post is refused (ESharedTableError) and the edits stay in the section;
//   - deleting a record works the same way.
// A file that cannot be written opens read-only: its records can be read, every change is
// refused with ReadOnlyReason().
//
// A damaged header is read for what is consistent: the RecordID keys actually present in index
// order, each id once and only when its record exists, then records the header lost; the next
// change writes the header again from that list. Nothing is dropped from the file by reading it.
//
// Use it through this class: Append and Delete are not virtual in TIniTableDb.
#pragma once

#include "app/persist/ini_db.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace korvant::persist {

// A change refused because of what another user did, or because the file cannot be written.
class ESharedTableError : public EIniDbError {
public:
    enum class TKind {
        ReadOnly,    // the file cannot be written
        Unreadable,  // the file cannot be read any more
        Changed,     // another user changed the same record
        Deleted,     // another user deleted the same record
        LockLost,    // our lock was taken over as stale while we wrote
    };
    ESharedTableError(TKind kind, const std::string& text) : EIniDbError(text), kind_(kind) {}
    TKind Kind() const { return kind_; }

private:
    TKind kind_;
};

// The words the messages use.
struct TSharedTableTexts {
    std::string Subject = "Registeret";  // begins a sentence: "Saksbehandlerregisteret"
    std::string Record = "Posten";       // begins a sentence: "Saksbehandleren"
    std::string NameKey = "Navn";        // the key that names a record in messages
};

// The file as read from the disk: what is compared before writing.
struct TFileStamp {
    bool Exists = false;
    std::uint64_t Size = 0;
    std::int64_t MtimeNs = 0;
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::array<unsigned char, 32> Hash{};  // SHA-256 of the content

    bool operator==(const TFileStamp&) const = default;
};

class TLockFile;

namespace detail {
// Holds the file db, so that it is made before and freed after the table section.
struct TSharedTableFile {
    std::unique_ptr<TIniFileDb> OwnFile = std::make_unique<TIniFileDb>();
};
}  // namespace detail

class TSharedTableDb : private detail::TSharedTableFile, public TIniTableDb {
public:
    // Opens the table `name` of `fileName` at once; a missing file is created. A file (or
    // folder) that cannot be written, or a file that cannot be read, opens read-only.
    TSharedTableDb(const std::filesystem::path& fileName, std::string name,
                   TSharedTableTexts texts = {});
    // A record still being edited is posted (a failure is reported through the message hook).
    ~TSharedTableDb() override;

    const std::filesystem::path& FileName() const { return fileName_; }
    std::filesystem::path LockFileName() const;
    bool ReadOnly() const { return !readOnlyReason_.empty(); }
    // Why the table cannot be changed (UTF-8), empty when it can.
    const std::string& ReadOnlyReason() const { return readOnlyReason_; }
    const TSharedTableTexts& Texts() const { return texts_; }

    // Reads the file again when another user changed it; the current record stays current when
    // it still exists and shows its stored values. Does nothing while a record is being edited.
    // Returns whether anything changed. Throws when the file can no longer be read.
    bool Refresh();

    // A new record with an id that no user has had; the id is stored at once.
    void Append();
    // Removes the current record from the file at once.
    void Delete();

    void FileOpened() override;
    // Both write the current record under the lock, on top of the file as it is now.
    void WriteSection() override;
    void Post() override;
    // Discards the edits (a new record is dropped again) and reads the file again.
    void Reload() override;

    // The value of `key` in the record at `index` (the current record with its edits), without
    // moving to it.
    std::string RecordValue(int index, std::string_view key);

    // The record ids of a file's table, read for what is consistent (see above).
    std::vector<std::int32_t> ConsistentIds(support::TIniFile& file) const;

private:
    struct TDiskCopy {
        TFileStamp Stamp;
        std::unique_ptr<support::TIniFile> File;
    };
    void OpenFile();
    TDiskCopy ReadDisk() const;
    // Makes `disk` the content in memory and the base of the next change. The current record
    // keeps its place by id (a new one stays at the end); its values are not read again.
    void Adopt(TDiskCopy disk);
    // Reads the current record (or clears the controls when there is none) after Adopt.
    void ShowCurrent();
    void RefuseIfReadOnly() const;
    // Refuses the change of record `id` when another user changed or deleted it since `base_`.
    void CheckUnchanged(support::TIniFile& fresh, std::int32_t id, bool deleting) const;
    std::int32_t NextFreeId(support::TIniFile& file) const;
    // The header from Ids: other lines kept, then NextID, RecordCount and RecordID0 ...
    void WriteHeader(std::int32_t nextId);
    // Writes the content in memory under `lock`, and makes it the base.
    void Commit(const TLockFile& lock);
    std::string RecordName(std::int32_t id) const;
    std::string NameOf(support::TIniFile& file, std::int32_t id) const;

    std::filesystem::path fileName_;
    TSharedTableTexts texts_;
    std::string readOnlyReason_;
    std::unique_ptr<support::TIniFile> base_;  // the file as last read or written
    TFileStamp stamp_;
};

}  // namespace korvant::persist

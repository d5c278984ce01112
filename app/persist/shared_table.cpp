#include "app/persist/shared_table.h"

#include "app/persist/file_util.h"
#include "app/persist/lock_file.h"
#include "platform/safe_file.h"
#include "support/folders.h"
#include "support/message.h"

#include <openssl/evp.h>
#include <sys/stat.h>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <limits>
#include <map>
#include <set>
#include <system_error>

namespace korvant::persist {

namespace fs = std::filesystem;
using support::NormalizeName;
using support::TIniFile;
using support::TIniSection;

namespace {

std::array<unsigned char, 32> Sha256(std::string_view bytes) {
    std::array<unsigned char, 32> out{};
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), out.data(), &size, EVP_sha256(), nullptr) != 1)
        throw EIniDbError("SHA-256 er ikke tilgjengelig");
    return out;
}

TFileStamp StampOf(const struct stat& st, std::string_view bytes) {
    TFileStamp s;
    s.Exists = true;
    s.Size = static_cast<std::uint64_t>(st.st_size);
    s.MtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.Device = st.st_dev;
    s.Inode = st.st_ino;
    s.Hash = Sha256(bytes);
    return s;
}

// A whole positive number written plainly (no sign, no leading zeros).
bool ParseId(std::string_view text, std::int32_t& id) {
    if (text.empty() || text[0] == '0') return false;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), id);
    return r.ec == std::errc() && r.ptr == text.data() + text.size() && id > 0;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

// The index of a folded header key "RECORDID<n>", or -1.
long RecordIdIndex(std::string_view foldedKey) {
    static const std::string prefix = NormalizeName("RecordID");
    if (foldedKey.size() <= prefix.size() || foldedKey.substr(0, prefix.size()) != prefix)
        return -1;
    const std::string_view digits = foldedKey.substr(prefix.size());
    long index = -1;
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    return r.ec == std::errc() && r.ptr == digits.data() + digits.size() ? index : -1;
}

// One line of a table's header as the table reads it.
struct THeaderEntry {
    std::string Line;
    std::string Key;        // folded; empty for a line without "="
    bool Readable = false;  // the INI layer finds the key (a blank before "=" hides it)
    long RecordIndex = -1;  // n of a key RecordID<n>
    std::int32_t Id = 0;    // the value when it is a plain positive whole number
};

std::vector<THeaderEntry> HeaderEntries(const TIniSection* header) {
    std::vector<THeaderEntry> entries;
    if (!header) return entries;
    for (std::string& line : header->Lines()) {
        THeaderEntry e;
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos && eq > 0) {
            e.Key = NormalizeName(std::string_view(line).substr(0, eq));
            e.Readable = line[eq - 1] != ' ' && !e.Key.empty();
            e.RecordIndex = RecordIdIndex(e.Key);
            if (!ParseId(Trim(std::string_view(line).substr(eq + 1)), e.Id)) e.Id = 0;
        }
        e.Line = std::move(line);
        entries.push_back(std::move(e));
    }
    return entries;
}

const TIniSection* FindConst(TIniFile& file, std::string_view name) {
    auto it = file.FindSection(name);
    return it == file.Sections.end() ? nullptr : &*it;
}

// Makes the shared copy's sections those of `fresh`, through the handle so that every handle on
// the copy stays on a section that exists.
void ReplaceContents(support::TBrixIni& ini, const TIniFile& fresh) {
    TIniFile& file = ini.File();
    std::map<std::string, const TIniSection*> wanted;  // first of each name, as lookups find
    for (const TIniSection& s : fresh.Sections) wanted.emplace(s.FoldedName, &s);
    std::vector<std::string> gone;
    for (const TIniSection& s : file.Sections)
        if (!s.Name.empty() && !wanted.count(s.FoldedName)) gone.push_back(s.Name);
    for (const std::string& name : gone)
        while (file.FindSection(name) != file.Sections.end()) ini.EraseSection(name);
    for (const TIniSection& s : fresh.Sections) {
        if (wanted[s.FoldedName] != &s) continue;  // a second section of a name is never read
        auto it = s.Name.empty() ? file.Sections.begin() : file.FindSection(s.Name);
        if (it == file.Sections.end()) it = file.AppendSection(s.Name);
        const std::vector<std::string> lines = s.Lines();
        if (it->Lines() != lines) it->SetLines(lines);
    }
    file.Scrambled = fresh.Scrambled;
    file.ClearModified();
}

std::string Quoted(const std::string& name) {
    return name.empty() ? std::string() : " «" + name + "»";
}

}  // namespace

// ---- Opening --------------------------------------------------------------------------------

TSharedTableDb::TSharedTableDb(const fs::path& fileName, std::string name, TSharedTableTexts texts)
    : TIniTableDb(OwnFile.get(), std::move(name)),
      fileName_(fileName),
      texts_(std::move(texts)),
      base_(std::make_unique<TIniFile>(fileName)) {
    OwnFile->AddSection(this);
    AfterCreate();
    OpenFile();
}

TSharedTableDb::~TSharedTableDb() {
    if (Modified && RecNo >= 0 && !ReadOnly()) {
        try {
            Post();
        } catch (const std::exception& e) {
            support::ShowMessage(support::TMessageKind::Error, "Error", e.what());
        }
    }
    // Nothing is ever written without the lock: what the copy in memory still holds goes.
    if (Owner && Owner->Ini) Owner->Ini->File().ClearModified();
    if (Owner) Owner->Modified = false;
}

fs::path TSharedTableDb::LockFileName() const {
    fs::path p = fileName_;
    p += ".lock";
    return p;
}

void TSharedTableDb::OpenFile() {
    std::error_code ec;
    const bool exists = fs::exists(fileName_, ec);
    const fs::path folder = FolderOf(fileName_);
    std::string reason;
    if (exists && !IsAppendable(fileName_))
        reason = "Har ikke skriveaksess til filen " + PathText(fileName_);
    else if (!support::IsWritableFolder(folder))
        reason = "Har ikke skriveaksess til katalogen " + PathText(folder);
    TIniFileDb& db = *Owner;
    if (reason.empty()) {
        // As a stand-alone table's file db, so that a missing file is created.
        db.OwnedBySection = true;
        try {
            db.Open(fileName_);
        } catch (const std::exception& e) {
            reason = e.what();
        }
        db.OwnedBySection = false;  // it is saved under the lock, never by the db itself
    }
    bool readable = true;
    if (!reason.empty()) {
        // Read-only: the file as it is, or nothing when it cannot be read at all.
        try {
            if (!exists) throw EIniDbError("");
            db.Ini = std::make_unique<support::TBrixIni>(fileName_, false);
            db.FileName = fileName_;
            db.Untitled = false;
            db.Active = true;
            db.ReloadAll();
            db.Modified = false;
        } catch (const std::exception& e) {
            if (exists) reason = e.what();
            readable = false;
            db.New();  // an empty table in memory
        }
        readOnlyReason_ = reason + ". " + texts_.Subject +
                          (readable ? " kan leses, men ikke endres." : " kan ikke endres.");
    }
    // The base of the first change is the file exactly as read now.
    try {
        if (readable) Adopt(ReadDisk());
    } catch (const std::exception&) {
        // Read by the INI layer but not now: the copy in memory is the base.
    }
    RecNo = -1;
    FirstRecord();
}

// ---- Reading --------------------------------------------------------------------------------

TSharedTableDb::TDiskCopy TSharedTableDb::ReadDisk() const {
    TDiskCopy d;
    d.File = std::make_unique<TIniFile>(fileName_);
    try {
        platform::TReadFile in(fileName_, platform::ReadLimits().DataFiles);
        struct stat st {};
        if (::fstat(in.Handle(), &st) != 0)
            throw platform::EFileError("Kan ikke lese", fileName_, platform::TFileFault::System,
                                       platform::ErrnoText(errno), errno);
        const std::string bytes = in.ReadAll();
        d.Stamp = StampOf(st, bytes);
        d.File->LoadFromBytes(bytes);
    } catch (const platform::EFileError& e) {
        // A file removed by someone reads as an empty table; posting makes it again.
        if (e.Fault() == platform::TFileFault::System && e.Errno() == ENOENT) return d;
        throw ESharedTableError(ESharedTableError::TKind::Unreadable, e.what());
    }
    return d;
}

std::string TSharedTableDb::RecordName(std::int32_t id) const {
    return Name + "#" + std::to_string(id);
}

std::vector<std::int32_t> TSharedTableDb::ConsistentIds(TIniFile& file) const {
    std::set<std::string> sections;
    for (const TIniSection& s : file.Sections) sections.insert(s.FoldedName);
    auto exists = [&](std::int32_t id) {
        return sections.count(NormalizeName(RecordName(id))) > 0;
    };

    std::map<long, std::int32_t> byIndex;  // the first key of each index
    for (const THeaderEntry& e : HeaderEntries(FindConst(file, Name)))
        if (e.Readable && e.RecordIndex >= 0 && e.Id > 0) byIndex.emplace(e.RecordIndex, e.Id);
    std::vector<std::int32_t> ids;
    std::set<std::int32_t> seen;
    for (const auto& [index, id] : byIndex)
        if (exists(id) && seen.insert(id).second) ids.push_back(id);
    // Records whose header entry was lost.
    const std::string prefix = NormalizeName(Name + "#");
    for (const TIniSection& s : file.Sections) {
        std::int32_t id = 0;
        const std::string_view folded(s.FoldedName);
        if (folded.size() > prefix.size() && folded.substr(0, prefix.size()) == prefix &&
            ParseId(folded.substr(prefix.size()), id) && seen.insert(id).second)
            ids.push_back(id);
    }
    return ids;
}

std::int32_t TSharedTableDb::NextFreeId(TIniFile& file) const {
    std::int64_t highest = 0;
    const std::string nextKey = NormalizeName("NextID");
    for (const THeaderEntry& e : HeaderEntries(FindConst(file, Name)))
        if (e.Readable && e.Id > 0 && (e.Key == nextKey || e.RecordIndex >= 0))
            highest = std::max<std::int64_t>(highest, e.Id);
    for (std::int32_t id : ConsistentIds(file)) highest = std::max<std::int64_t>(highest, id);
    for (std::int32_t id : Ids) highest = std::max<std::int64_t>(highest, id);
    if (highest >= std::numeric_limits<std::int32_t>::max())
        throw EIniDbError(texts_.Subject + " har ikke flere ledige løpenumre.");
    return static_cast<std::int32_t>(highest + 1);
}

std::string TSharedTableDb::NameOf(TIniFile& file, std::int32_t id) const {
    std::string_view value;
    if (const TIniSection* s = FindConst(file, RecordName(id)))
        if (s->FindValue(NormalizeName(texts_.NameKey), value)) return std::string(value);
    return {};
}

std::string TSharedTableDb::RecordValue(int index, std::string_view key) {
    if (index < 0 || index >= RecordCount()) return {};
    if (index == RecNo) return Values.Value(key);
    std::string_view value;
    if (const TIniSection* s =
            FindConst(Ini().File(), RecordName(Ids[static_cast<std::size_t>(index)])))
        if (s->FindValue(NormalizeName(key), value)) return support::DecodeLineBreaks(value);
    return {};
}

void TSharedTableDb::FileOpened() {
    Ids = ConsistentIds(Ini().File());
    RecNo = -1;
}

// ---- Keeping in step with the disk -----------------------------------------------------------

void TSharedTableDb::Adopt(TDiskCopy disk) {
    const std::int32_t id = CurrentId();
    const bool isNew = Missing && RecNo >= 0;
    ReplaceContents(Ini(), *disk.File);
    base_ = std::move(disk.File);
    stamp_ = disk.Stamp;
    Ids = ConsistentIds(Ini().File());
    if (isNew && std::find(Ids.begin(), Ids.end(), id) == Ids.end()) Ids.push_back(id);
    const auto it = std::find(Ids.begin(), Ids.end(), id);
    RecNo = id >= 0 && it != Ids.end() ? static_cast<int>(it - Ids.begin()) : -1;
    if (RecNo < 0) Missing = false;
}

void TSharedTableDb::ShowCurrent() {
    const int index = RecNo;
    RecNo = -2;  // so that the move reads the record even at its old index
    if (index >= 0) {
        GoTo(index);
    } else {
        GoTo(-1);
        LoadControls();
    }
}

bool TSharedTableDb::Refresh() {
    if (Modified) return false;
    TDiskCopy disk = ReadDisk();
    if (disk.Stamp == stamp_) return false;
    Adopt(std::move(disk));
    ShowCurrent();
    return true;
}

void TSharedTableDb::RefuseIfReadOnly() const {
    if (ReadOnly()) throw ESharedTableError(ESharedTableError::TKind::ReadOnly, readOnlyReason_);
}

void TSharedTableDb::CheckUnchanged(TIniFile& fresh, std::int32_t id, bool deleting) const {
    using K = ESharedTableError::TKind;
    const std::string kept =
        " Endringene dine er ikke lagret, men står fortsatt i skjermbildet. Velg Avbryt for å "
        "hente det som er lagret nå";
    const std::vector<std::int32_t> freshIds = ConsistentIds(fresh);
    if (std::find(freshIds.begin(), freshIds.end(), id) == freshIds.end()) {
        if (deleting) return;  // already gone: what the user wanted
        throw ESharedTableError(K::Deleted, texts_.Record + Quoted(ReadValue(texts_.NameKey)) +
                                                " er slettet av en annen bruker etter at du "
                                                "begynte å redigere." +
                                                kept +
                                                "; opplysningene kan legges inn på nytt med Ny.");
    }
    const TIniSection* now = FindConst(fresh, RecordName(id));
    const TIniSection* before = base_ ? FindConst(*base_, RecordName(id)) : nullptr;
    const std::vector<std::string> nowLines = now ? now->Lines() : std::vector<std::string>{};
    const std::vector<std::string> beforeLines =
        before ? before->Lines() : std::vector<std::string>{};
    if (nowLines == beforeLines && (now != nullptr) == (before != nullptr)) return;
    if (deleting)
        throw ESharedTableError(K::Changed, texts_.Record + Quoted(NameOf(fresh, id)) +
                                                " er endret av en annen bruker og er ikke slettet. "
                                                "Se over det som er lagret nå, og slett på nytt om "
                                                "du vil.");
    throw ESharedTableError(K::Changed, texts_.Record + Quoted(NameOf(fresh, id)) +
                                            " er endret av en annen bruker etter at du begynte "
                                            "å redigere." +
                                            kept + ", og gjør endringene på nytt.");
}

void TSharedTableDb::WriteHeader(std::int32_t nextId) {
    support::TBrixIni& ini = Ini();
    TIniFile& file = ini.File();
    const std::string nextKey = NormalizeName("NextID");
    const std::string countKey = NormalizeName("RecordCount");
    std::vector<std::string> lines;
    std::int64_t next = nextId;
    // The table's own keys are written anew; a line whose blank before "=" hides its key from
    // lookups goes as well, so it cannot shadow the new one later.
    for (THeaderEntry& e : HeaderEntries(FindConst(file, Name))) {
        if (e.Key == nextKey || e.Key == countKey || e.RecordIndex >= 0) {
            if (e.Key == nextKey && e.Readable) next = std::max<std::int64_t>(next, e.Id);
            continue;
        }
        lines.push_back(std::move(e.Line));
    }
    for (std::int32_t id : Ids) next = std::max<std::int64_t>(next, id);
    lines.push_back("NextID=" + std::to_string(next));
    lines.push_back("RecordCount=" + std::to_string(Ids.size()));
    for (std::size_t i = 0; i < Ids.size(); ++i)
        lines.push_back("RecordID" + std::to_string(i) + "=" + std::to_string(Ids[i]));
    auto it = file.FindSection(Name);
    if (it == file.Sections.end()) {
        // The header goes before the records, as in a file the table made itself.
        it = file.Sections.insert(std::next(file.Sections.begin()), TIniSection(Name));
    }
    it->SetLines(lines);
}

void TSharedTableDb::Commit(const TLockFile& lock) {
    using K = ESharedTableError::TKind;
    TIniFile& file = Ini().File();
    const std::string bytes = file.SaveToBytes();
    // Taken over as stale while we worked: the new holder may be writing, so we do not.
    if (!lock.Held())
        throw ESharedTableError(K::LockLost, texts_.Subject +
                                                 " ble låst av en annen bruker mens endringen "
                                                 "ble lagret. Endringen er ikke lagret; prøv "
                                                 "igjen.");
    file.Modified = true;  // written even when the content is what was read
    file.Save();
    struct stat st {};
    if (::stat(fileName_.c_str(), &st) != 0) {
        stamp_ = TFileStamp{};
    } else {
        stamp_ = StampOf(st, bytes);
    }
    base_ = std::make_unique<TIniFile>(fileName_);
    base_->LoadFromBytes(bytes);
}

// ---- Changing ---------------------------------------------------------------------------------

void TSharedTableDb::WriteSection() { Post(); }

void TSharedTableDb::Post() {
    if (!Modified) return;
    if (RecNo < 0) throw EIniDbError("Kan ikke lagre NULL-record");
    RefuseIfReadOnly();
    TLockFile lock(LockFileName(), texts_.Subject);
    TDiskCopy disk = ReadDisk();
    const bool wasNew = Missing;
    std::int32_t id = CurrentId();
    if (!(disk.Stamp == stamp_)) {
        if (!wasNew) CheckUnchanged(*disk.File, id, false);
        Adopt(std::move(disk));
        // A new record whose id someone else wrote meanwhile (a program that ignores the lock)
        // takes the next free one; the other record keeps its place.
        if (wasNew && FindConst(Ini().File(), RecordName(id))) {
            id = NextFreeId(Ini().File());
            Ids.push_back(id);
            RecNo = RecordCount() - 1;
        }
    }
    auto before = std::make_unique<TIniFile>(*base_);
    try {
        Ini().WriteSectionLines(RecordName(id), Values.Lines());
        WriteHeader(id);
        Commit(lock);
    } catch (...) {
        // The copy in memory goes back to the disk's; the edits stay in the section.
        TDiskCopy back{stamp_, std::move(before)};
        Adopt(std::move(back));
        Missing = wasNew;
        throw;
    }
    Missing = false;
    Modified = false;
    if (Owner) Owner->Modified = false;
}

void TSharedTableDb::Append() {
    RefuseIfReadOnly();
    if (Modified) Post();  // the record being left is stored before the new one is made
    std::int32_t id = 0;
    {
        TLockFile lock(LockFileName(), texts_.Subject);
        TDiskCopy disk = ReadDisk();
        if (!(disk.Stamp == stamp_)) {
            Adopt(std::move(disk));
            ShowCurrent();
        }
        id = NextFreeId(Ini().File());
        auto before = std::make_unique<TIniFile>(*base_);
        try {
            WriteHeader(id);
            Commit(lock);
        } catch (...) {
            Adopt(TDiskCopy{stamp_, std::move(before)});
            throw;
        }
    }
    Ids.push_back(id);
    GoTo(RecordCount() - 1);
    SetModified();
}

void TSharedTableDb::Delete() {
    const std::int32_t id = CurrentId();
    if (id < 0) return;
    RefuseIfReadOnly();
    // The deleted record's edits go with it.
    Modified = false;
    const int place = RecNo;
    {
        TLockFile lock(LockFileName(), texts_.Subject);
        TDiskCopy disk = ReadDisk();
        if (!(disk.Stamp == stamp_)) {
            try {
                CheckUnchanged(*disk.File, id, true);
            } catch (...) {
                Adopt(std::move(disk));
                ShowCurrent();
                throw;
            }
            Adopt(std::move(disk));
        }
        const auto it = std::find(Ids.begin(), Ids.end(), id);
        if (it != Ids.end()) {
            auto before = std::make_unique<TIniFile>(*base_);
            try {
                Ids.erase(it);
                RecNo = -1;
                Ini().EraseSection(RecordName(id));
                WriteHeader(0);
                Commit(lock);
            } catch (...) {
                Adopt(TDiskCopy{stamp_, std::move(before)});
                const auto back = std::find(Ids.begin(), Ids.end(), id);
                RecNo = back == Ids.end() ? -1 : static_cast<int>(back - Ids.begin());
                ShowCurrent();
                throw;
            }
        }
    }
    RecNo = std::min(place, RecordCount() - 1);
    ShowCurrent();
}

void TSharedTableDb::Reload() {
    if (Missing && RecNo >= 0) {
        Ids.erase(Ids.begin() + RecNo);
        RecNo = -1;
    }
    Missing = false;
    Modified = false;
    if (Owner) Owner->Modified = false;
    try {
        TDiskCopy disk = ReadDisk();
        if (!(disk.Stamp == stamp_)) Adopt(std::move(disk));
    } catch (const std::exception&) {
        // Not readable now: the last content read stays.
    }
    if (RecNo >= 0) {
        ShowCurrent();
    } else {
        ReadSection();  // no current record: the first becomes current
    }
}

}  // namespace korvant::persist

// The program's INI file layer. Each open file is held once in memory as an ordered list of
// sections, each a block of text lines; any number of handles (TBrixIni) share that copy.
// Values are edited in place, and a file is written back only when something changed.
//
// All texts (section names, keys, values, lines) are Windows-1252 bytes. File names are
// paths. The layer is used from one thread; between processes it takes a shared advisory
// lock while it reads a file and an exclusive one while it replaces it.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace korvant::support {

// Failures to open or create a file.
class EFOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class EFCreateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "Cannot open file <name>" (the name as UTF-8), then ": " and the reason when one is known
// ("Cannot open file a.ini: finnes ikke").
class EIniOpenError : public EFOpenError {
public:
    explicit EIniOpenError(const std::filesystem::path& fileName, const std::string& reason = {});
};
// "Cannot create file <name>[: <reason>]": a writable open or a save failed.
class EIniCreateError : public EFCreateError {
public:
    explicit EIniCreateError(const std::filesystem::path& fileName, const std::string& reason = {});
};

// ---- Name folding --------------------------------------------------------------------------

// 256 entries over Windows-1252: entry 0 is 0, every other entry the upper case of its byte,
// with '_' turned into a blank.
const std::array<unsigned char, 256>& FoldTable();

// Upper-cased through FoldTable, underscores as blanks, every blank dropped, at most 255 bytes.
std::string NormalizeName(std::string_view name);

// ---- Line-break encoding and the scrambled forms ---------------------------------------------

// CR LF, a lone CR and a lone LF each become " \n " (blank, backslash, n, blank).
std::string EncodeLineBreaks(std::string_view text);
// Every " \n " becomes CR LF.
std::string DecodeLineBreaks(std::string_view text);

// Both forms are their own inverse. Form 1 is read only; files are written in form 2.
void ScrambleForm1(std::string& bytes);
void ScrambleForm2(std::string& bytes);

// ---- Retries on a locked file ----------------------------------------------------------------

// How long a file locked by another process is waited for: Retries more attempts, Delay apart.
struct TIniRetryPolicy {
    int Retries = 50;
    std::chrono::milliseconds Delay{100};
    // Waits one delay; empty: sleeps. Tests put a clock of their own here.
    std::function<void(std::chrono::milliseconds)> Wait;
};
TIniRetryPolicy IniRetryPolicy();
void SetIniRetryPolicy(const TIniRetryPolicy& policy);

// ---- Sections and files ----------------------------------------------------------------------

class TIniSection {
public:
    explicit TIniSection(std::string name);

    std::string Name;        // as written in the header; empty for the nameless section
    std::string FoldedName;  // NormalizeName(Name)
    std::string Text;        // the lines, each followed by CR LF
    bool Modified = false;

    // The raw value of the first line whose key matches foldedKey (blanks after '=' and
    // trailing blanks removed, nothing decoded); false when no line matches.
    bool FindValue(std::string_view foldedKey, std::string_view& value) const;
    // Every key of the section once, folded, with the raw value FindValue gives for it, in the
    // order of their lines (for readers that look many keys up).
    std::vector<std::pair<std::string, std::string_view>> KeyValues() const;
    // Replaces the value in place (or appends key=value); `value` is stored as given.
    void SetValue(std::string_view key, std::string_view foldedKey, std::string_view value);
    bool DeleteKey(std::string_view foldedKey);

    // The lines as stored, split at every run of characters below 32.
    std::vector<std::string> Lines() const;
    // Replaces the text by these lines (stored as given), each followed by CR LF.
    void SetLines(const std::vector<std::string>& lines);
    void Clear();

    // Appends one line with CR LF (used while loading; does not mark the section modified).
    void AppendLoadedLine(std::string_view line);

    // Makes room for `extra` more bytes by the growth rule of section buffers.
    void Reserve(std::size_t extra);
    std::size_t Capacity() const { return Text.capacity(); }

    // Initial buffer sizes of a section made by the program.
    static constexpr std::size_t NamedCapacity = 8192;
    static constexpr std::size_t NamelessCapacity = 255;
    static constexpr std::size_t MinFree = 4096;
    static constexpr std::size_t GrowBy = 8192;
};

class TIniFile {
public:
    explicit TIniFile(std::filesystem::path fileName);

    std::filesystem::path FileName;
    std::uint8_t Scrambled = 0;  // 0 plain, 1 first scrambled form, 2 second form
    bool Writable = false;
    int IoResult = 0;                 // errno of the last failed file operation, 0 when fine
    std::string IoReason;             // its reason in words, for the messages
    std::list<TIniSection> Sections;  // file order; the nameless section is always first
    bool Modified = false;            // set when a section is erased

    bool IsModified() const;
    void ClearModified();

    // The first section whose folded name matches; Sections.end() when none.
    std::list<TIniSection>::iterator FindSection(std::string_view name);
    // Appends an empty named section.
    std::list<TIniSection>::iterator AppendSection(std::string_view name);

    // Replaces the contents by the parsed bytes of a file (all flags cleared).
    void LoadFromBytes(std::string_view bytes);
    // The bytes that saving writes.
    std::string SaveToBytes() const;

    // Reads the file from disk (with the shared lock and the retries); false with IoResult and
    // IoReason set on failure. Only a regular file of at most
    // platform::ReadLimits().DataFiles bytes is read.
    // When `writable`, the file must be writable, and a missing file is created empty.
    bool Load(bool writable);
    // Writes the file through platform::SafeWriteFile under the exclusive lock. Throws
    // EIniCreateError; the flags stay set on failure.
    void Save();
};

class TBrixIni;

// The process-wide registry of open files and handles. Main thread only, as are the handles
// and files it holds: they share state without locks.
class TIniFileList {
public:
    TIniFileList() = default;
    TIniFileList(const TIniFileList&) = delete;
    TIniFileList& operator=(const TIniFileList&) = delete;
    ~TIniFileList();

    // The shared file for this name, loaded on first open. Throws as TBrixIni's constructor.
    TIniFile& Open(const std::filesystem::path& fileName, bool writable, TBrixIni* handle);
    // Drops a handle; the last handle on a file saves it when modified (may throw) and frees it.
    void Close(TBrixIni* handle);

    std::size_t OpenFileCount() const { return files_.size(); }
    int RefCount(const std::filesystem::path& fileName) const;
    const std::vector<TBrixIni*>& Handles() const { return handles_; }

private:
    struct TEntry {
        std::unique_ptr<TIniFile> File;
        int RefCount = 0;
    };
    // Names are compared exactly: on Linux two spellings that differ in case are two files.
    std::map<std::string, TEntry> files_;
    std::vector<TBrixIni*> handles_;
};

TIniFileList& IniFileList();

// One handle on a shared file. Value operations act on the current section.
class TBrixIni {
public:
    // Opens a handle. Throws EIniCreateError when `writable` and the file can neither be opened
    // for writing nor created, else EIniOpenError.
    TBrixIni(const std::filesystem::path& fileName, bool writable);
    // Closes the handle; a failed save of the last handle is reported through the message hook.
    ~TBrixIni();
    TBrixIni(const TBrixIni&) = delete;
    TBrixIni& operator=(const TBrixIni&) = delete;

    // Closes now, so that a failed save throws (EIniCreateError). Later calls do nothing;
    // no other operation may be used on a closed handle.
    void Close();

    const std::filesystem::path& FileName() const { return fileName_; }
    TIniFile& File() const { return *file_; }

    std::string CurrentSection() const;
    bool SelectSection(std::string_view name);
    void UseSection(std::string_view name);
    bool FirstSection();
    bool NextSection();

    std::string ReadString(std::string_view key) const;
    bool TryReadString(std::string_view key, std::string& value) const;
    void WriteString(std::string_view key, std::string_view value);
    std::int32_t ReadInteger(std::string_view key) const;  // 0 when missing or not a number
    void WriteInteger(std::string_view key, std::int32_t value);
    double ReadFloat(std::string_view key) const;         // decimal comma
    void WriteFloat(std::string_view key, double value);  // up to 6 decimals, decimal comma
    bool ReadBool(std::string_view key) const;
    void WriteBool(std::string_view key, bool value);  // "Ja" / "Nei"
    bool DeleteKey(std::string_view key);

    void EraseSection(std::string_view name);
    void ReadSectionLines(std::string_view name, std::vector<std::string>& lines);
    void WriteSectionLines(std::string_view name, const std::vector<std::string>& lines);

    // Writes the file now when it is modified.
    void UpdateFile();

private:
    friend class TIniFileList;
    friend class TBrixIniAccess;
    std::filesystem::path fileName_;
    TIniFile* file_ = nullptr;
    std::list<TIniSection>::iterator current_;
    bool open_ = false;
};

// Create with writable false / true; on any failure `ini` is empty and the result false.
bool TryOpenIni(std::unique_ptr<TBrixIni>& ini, const std::filesystem::path& fileName);
bool TryOpenIniForWrite(std::unique_ptr<TBrixIni>& ini, const std::filesystem::path& fileName);

// `value` is set to `defaultValue`, then to the key's value when the file, the section and the
// key exist; true only then.
bool IniReadKey(const std::filesystem::path& fileName, std::string_view section,
                std::string_view key, std::string_view defaultValue, std::string& value);
// Opens for writing (creating the file), sets the key and closes; false on any failure.
bool IniWriteKey(const std::filesystem::path& fileName, std::string_view section,
                 std::string_view key, std::string_view value);

}  // namespace korvant::support

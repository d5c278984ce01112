/*
 * Keeps INI files in memory as raw section text and gives out handles to read and change them. A
 * TIniFile splits the bytes into a list of sections and writes them back as a whole, while
 * TIniFileList shares one copy per path and saves a modified copy when its last handle closes. A
 * TBrixIni points at a current section of that shared copy, so a change made through one handle is
 * at once visible through the others. Keys are found by scanning the text with folded characters,
 * so names must go through NormalizeName before a lookup.
 */
#include "support/ini.h"

#include "text/cp1252_case.h"
#include "text/numbers.h"
#include "text/strings.h"

#include "platform/safe_file.h"
#include "support/message.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>
#include <unordered_set>

namespace korvant::support {

namespace {

constexpr unsigned char kMask1 = 0xA7;  // first scrambled form
constexpr unsigned char kMask2 = 0x5C;  // second scrambled form

inline bool IsCtl(unsigned char c) { return c < 32; }

std::array<unsigned char, 256> BuildFoldTable() {
    std::array<unsigned char, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = text::UpperCp1252(static_cast<unsigned char>(i));
    // An underscore folds to a space, and matching skips spaces, so "Local_Path", "local path" and
    // "LOCALPATH" are one name.
    t['_'] = ' ';
    t[0] = 0;
    return t;
}

const std::array<unsigned char, 256> kFold = BuildFoldTable();

TIniRetryPolicy gRetry;

// The fd closes with the object, which also releases its lock.
class TFd {
public:
    TFd() = default;
    explicit TFd(int fd) : fd_(fd) {}
    ~TFd() { reset(); }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    // The source is left at -1, so exactly one object closes the descriptor.
    TFd(TFd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    TFd& operator=(TFd&& o) noexcept {
        if (this != &o) {
            reset();
            fd_ = o.fd_;
            o.fd_ = -1;
        }
        return *this;
    }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int get() const { return fd_; }
    // Ownership passes to the caller, who must close the descriptor from here on.
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

void Pause() {
    if (gRetry.Wait)
        gRetry.Wait(gRetry.Delay);
    else
        std::this_thread::sleep_for(gRetry.Delay);
}

// Opens `path` for reading and takes the lock; another process's conflicting lock is waited
// out by the retry policy. A file replaced while we waited is opened again. Only a regular file
// of at most `limit` bytes is opened. Returns 0, or an errno with `reason` set.
int OpenLocked(const std::filesystem::path& path, int lockOp, std::uint64_t limit,
               std::optional<platform::TReadFile>& out, std::string& reason) {
    // Counts refused locks and replaced files together. With Retries at 3, the fourth failure ends
    // the loop with EWOULDBLOCK.
    int attempts = 0;
    auto busy = [&] {
        reason = platform::ErrnoText(EWOULDBLOCK);
        return EWOULDBLOCK;
    };
    for (;;) {
        std::optional<platform::TReadFile> file;
        try {
            file.emplace(path, limit);
        } catch (const platform::EFileError& e) {
            reason = e.Reason();
            return e.Errno() != 0 ? e.Errno() : EINVAL;
        }
        // LOCK_NB keeps the kernel from waiting, so the length of the wait is decided by the retry
        // policy alone.
        if (::flock(file->Handle(), lockOp | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) {
                reason = platform::ErrnoText(errno);
                return errno;
            }
            if (attempts++ >= gRetry.Retries) return busy();
            // Closed before the pause, so the next round opens whatever file the path names by
            // then.
            file.reset();
            Pause();
            continue;
        }
        struct stat a {
        }, b{};
        if (::fstat(file->Handle(), &a) != 0) {
            reason = platform::ErrnoText(errno);
            return errno;
        }
        // The lock belongs to the opened file, not to its name. If the path now leads to another
        // inode or device, the lock guards a file that is no longer in use. A path that has
        // vanished counts the same way, and the next open reports it.
        if (::stat(path.c_str(), &b) != 0 || a.st_ino != b.st_ino || a.st_dev != b.st_dev) {
            if (attempts++ >= gRetry.Retries) return busy();
            continue;  // replaced while we waited: take the new file
        }
        out.emplace(std::move(*file));
        return 0;
    }
}

// Length of the line that starts at `pos` (up to the first character below 32).
inline std::size_t LineEnd(std::string_view t, std::size_t pos) {
    // The result is an offset from the start of `t`, not a count from `pos`. A tab is below 32
    // too, so it ends a line just as CR and LF do.
    const auto* begin = reinterpret_cast<const unsigned char*>(t.data());
    const auto* p = begin + pos;
    const auto* end = begin + t.size();
    while (p < end && *p >= 32) ++p;
    return static_cast<std::size_t>(p - begin);
}

// Finds the line whose key matches; returns the offset of the line start and the offset just
// after its '='.
bool MatchKey(std::string_view t, std::string_view key, std::size_t& lineStart,
              std::size_t& valueStart) {
    // Without this test an empty key would match a line that starts with "=", because the key
    // would count as fully matched from the start.
    if (key.empty()) return false;
    const auto* const b = reinterpret_cast<const unsigned char*>(t.data());
    const auto* const e = b + t.size();
    const auto* const kb = reinterpret_cast<const unsigned char*>(key.data());
    const auto* const ke = kb + key.size();
    const unsigned char* fold = kFold.data();
    const unsigned char* p = b;
    while (p < e) {
        while (p < e && *p < 32) ++p;
        const unsigned char* const start = p;
        const unsigned char* k = kb;
        for (; p < e; ++p) {
            const unsigned char raw = *p;
            if (raw < 32) break;
            // Once the key is used up, the very next character must be "=". "Pa th=x" is therefore
            // found as PATH, but "Path =x" is not. The first matching line wins, so later
            // duplicates stay hidden.
            if (k == ke) {
                if (raw != '=') break;
                lineStart = static_cast<std::size_t>(start - b);
                valueStart = static_cast<std::size_t>(p + 1 - b);
                return true;
            }
            const unsigned char c = fold[raw];
            if (c == ' ') continue;
            // The second test stops a key that itself holds "=" from matching on into the value.
            if (c != *k || c == '=') break;
            ++k;
        }
        while (p < e && *p >= 32) ++p;
    }
    return false;
}

std::string ToText(const std::filesystem::path& p) { return p.string(); }

}  // namespace

// ---- Exceptions ----------------------------------------------------------------------------

namespace {
std::string WithReason(std::string text, const std::string& reason) {
    if (!reason.empty()) text += ": " + reason;
    return text;
}
}  // namespace

EIniOpenError::EIniOpenError(const std::filesystem::path& fileName, const std::string& reason)
    : EFOpenError(WithReason("Cannot open file " + ToText(fileName), reason)) {}
EIniCreateError::EIniCreateError(const std::filesystem::path& fileName, const std::string& reason)
    : EFCreateError(WithReason("Cannot create file " + ToText(fileName), reason)) {}

// ---- Folding, encoding, scrambling ---------------------------------------------------------

const std::array<unsigned char, 256>& FoldTable() { return kFold; }

// Gives the form that MatchKey and FindSection compare: "my_key 1" becomes "MYKEY1". The limit of
// 255 counts the characters kept, not those skipped.
std::string NormalizeName(std::string_view name) {
    std::string out;
    out.reserve(std::min<std::size_t>(name.size(), 255));
    for (unsigned char c : name) {
        const unsigned char f = kFold[c];
        if (f == ' ') continue;
        out.push_back(static_cast<char>(f));
        if (out.size() == 255) break;
    }
    return out;
}

std::string EncodeLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            // CR LF is one break, so its LF is skipped; "a\r\nb" is stored as "a \n b", with a
            // backslash and an n between two blanks.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += " \\n ";
        } else if (c == '\n') {
            // A bare LF (the line end of Linux texts) would otherwise split the stored line.
            out += " \\n ";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Each marker comes back as CR LF, so a text that was written with bare LF reads back with CR LF.
std::string DecodeLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    for (;;) {
        const std::size_t hit = text.find(" \\n ", i);
        if (hit == std::string_view::npos) break;
        out.append(text, i, hit - i);
        out += "\r\n";
        i = hit + 4;
    }
    out.append(text, i);
    return out;
}

// Applying it twice restores the text, so the same function scrambles and restores: 0x41 becomes
// 0xE6 and then 0x41 again. The exempt bytes must stay the same in both directions, or line ends
// would appear or vanish.
void ScrambleForm1(std::string& bytes) {
    for (char& ch : bytes) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // CR, LF, NUL and the bytes that would become one of them stay as they are.
        if (c == '\r' || c == '\n' || c == 0 || c == kMask1 || c == (kMask1 ^ '\r') ||
            c == (kMask1 ^ '\n'))
            continue;
        ch = static_cast<char>(c ^ kMask1);
    }
}

// Its own inverse as well. 'a' (0x61) becomes '=' (0x3D) and back, while 'A' (0x41) would become
// 0x1D, below 32, and so stays 'A'. Line breaks are neither changed nor created.
void ScrambleForm2(std::string& bytes) {
    for (char& ch : bytes) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 32) continue;
        const unsigned char x = c ^ kMask2;
        if (x >= 32) ch = static_cast<char>(x);
    }
}

TIniRetryPolicy IniRetryPolicy() { return gRetry; }
void SetIniRetryPolicy(const TIniRetryPolicy& policy) { gRetry = policy; }

// ---- TIniSection ---------------------------------------------------------------------------

TIniSection::TIniSection(std::string name)
    : Name(std::move(name)), FoldedName(NormalizeName(Name)) {}

void TIniSection::Reserve(std::size_t extra) {
    // Grows from the current capacity, not the current size, so a run of small additions does not
    // reallocate on each one.
    const std::size_t freeBytes = Text.capacity() - Text.size();
    if (freeBytes < MinFree || freeBytes < extra) Text.reserve(Text.capacity() + GrowBy + extra);
}

namespace {

// The raw value that starts just after a key's '=' at `v`: blanks after '=' and at the end
// removed, nothing decoded.
std::string_view ValueAt(std::string_view t, std::size_t v) {
    const std::size_t end = LineEnd(t, v);
    std::size_t s = v;
    while (s < end && t[s] == ' ') ++s;
    std::size_t e = end;
    while (e > s && t[e - 1] == ' ') --e;
    // Keep a line break encoded at either edge whole, though its outer blank was trimmed.
    if (s > v && s + 3 <= end && t.compare(s - 1, 4, " \\n ") == 0) --s;
    // The front edge must be handled first. For a value that is a single break, `s` has just moved
    // back to 0 and `e` is 3, so `e >= s + 3` holds and the last blank is restored; with `s` still
    // at 1 the marker would stay cut and DecodeLineBreaks would miss it.
    if (e < end && e >= s + 3 && t.compare(e - 3, 3, " \\n") == 0) ++e;
    return t.substr(s, e - s);
}

}  // namespace

// Expects a key already folded by NormalizeName. The value is a view into Text, still encoded, and
// ends its life with the next change to the section.
bool TIniSection::FindValue(std::string_view foldedKey, std::string_view& value) const {
    std::size_t line = 0, v = 0;
    const std::string_view t(Text);
    if (!MatchKey(t, foldedKey, line, v)) return false;
    value = ValueAt(t, v);
    return true;
}

std::vector<std::pair<std::string, std::string_view>> TIniSection::KeyValues() const {
    // The keys as MatchKey finds them: the folded characters before the first '=', with the
    // blanks that fold to a space skipped, except right before the '='.
    std::vector<std::pair<std::string, std::string_view>> out;
    // A repeated key is listed once with its first value, the same one FindValue returns.
    std::unordered_set<std::string> seen;
    const std::string_view t(Text);
    const unsigned char* fold = kFold.data();
    std::size_t p = 0;
    while (p < t.size()) {
        while (p < t.size() && IsCtl(static_cast<unsigned char>(t[p]))) ++p;
        std::string key;
        bool blankLast = false;
        for (; p < t.size(); ++p) {
            const auto raw = static_cast<unsigned char>(t[p]);
            if (raw < 32) break;
            if (raw == '=') {
                // A blank or underscore right before "=" leaves the key out, since MatchKey would
                // not find it either.
                if (!key.empty() && !blankLast && seen.insert(key).second)
                    out.emplace_back(key, ValueAt(t, p + 1));
                break;
            }
            const unsigned char c = fold[raw];
            blankLast = c == ' ';
            if (!blankLast) key.push_back(static_cast<char>(c));
        }
        p = LineEnd(t, p);
    }
    return out;
}

// The value must already have its line breaks encoded, because a raw break would end the line
// early. When the key exists, its line keeps the spelling it has; `key` as given is written for
// new lines.
void TIniSection::SetValue(std::string_view key, std::string_view foldedKey,
                           std::string_view value) {
    std::size_t line = 0, v = 0;
    if (MatchKey(Text, foldedKey, line, v)) {
        const std::size_t end = LineEnd(Text, v);
        const std::size_t room = end - v;
        // A value that fits is written over the old one, and the rest is filled with blanks that
        // ValueAt trims again: setting 7 in "Size=1200" gives "Size=7" and three blanks.
        if (value.size() <= room) {
            std::memcpy(Text.data() + v, value.data(), value.size());
            std::fill(Text.begin() + static_cast<std::ptrdiff_t>(v + value.size()),
                      Text.begin() + static_cast<std::ptrdiff_t>(end), ' ');
        } else {
            Reserve(value.size() - room);
            Text.replace(v, room, value);
        }
    } else {
        // If the last line had no line end, the new key would be joined to its value.
        const bool needBreak = !Text.empty() && !IsCtl(static_cast<unsigned char>(Text.back()));
        // The 5 covers the "=" and up to two CR LF pairs.
        Reserve(key.size() + value.size() + 5);
        if (needBreak) Text += "\r\n";
        Text.append(key);
        Text.push_back('=');
        Text.append(value);
        Text += "\r\n";
    }
    Modified = true;
}

bool TIniSection::DeleteKey(std::string_view foldedKey) {
    std::size_t line = 0, v = 0;
    if (!MatchKey(Text, foldedKey, line, v)) return false;
    // The line ends after it go too, so no empty line is left behind. One line is removed per
    // call; a later duplicate of the key then becomes the one that is found.
    std::size_t end = LineEnd(Text, v);
    while (end < Text.size() && IsCtl(static_cast<unsigned char>(Text[end]))) ++end;
    Text.erase(line, end - line);
    Modified = true;
    return true;
}

std::vector<std::string> TIniSection::Lines() const {
    std::vector<std::string> out;
    const std::string_view t(Text);
    std::size_t pos = 0;
    while (pos < t.size()) {
        while (pos < t.size() && IsCtl(static_cast<unsigned char>(t[pos]))) ++pos;
        if (pos >= t.size()) break;
        const std::size_t end = LineEnd(t, pos);
        out.emplace_back(t.substr(pos, end - pos));
        pos = end;
    }
    return out;
}

void TIniSection::SetLines(const std::vector<std::string>& lines) {
    Text.clear();
    std::size_t need = 0;
    // The 2 is for the CR LF put after each line.
    for (const auto& l : lines) need += l.size() + 2;
    Reserve(need);
    for (const auto& l : lines) {
        Text += l;
        Text += "\r\n";
    }
    Modified = true;
}

void TIniSection::Clear() {
    Text.clear();
    Modified = true;
}

// Leaves Modified alone, since loading is not a change that needs saving.
void TIniSection::AppendLoadedLine(std::string_view line) {
    Text.append(line);
    Text += "\r\n";
}

// ---- TIniFile ------------------------------------------------------------------------------

TIniFile::TIniFile(std::filesystem::path fileName) : FileName(std::move(fileName)) {
    // The list starts with a nameless section for lines before the first header. SaveToBytes,
    // EraseSection and the handles all count on it being first.
    Sections.emplace_back(std::string());
}

// The file's own flag records an erased section, which can no longer carry a flag itself; changes
// to the text are flagged on the section.
bool TIniFile::IsModified() const {
    if (Modified) return true;
    for (const auto& s : Sections)
        if (s.Modified) return true;
    return false;
}

void TIniFile::ClearModified() {
    Modified = false;
    for (auto& s : Sections) s.Modified = false;
}

std::list<TIniSection>::iterator TIniFile::FindSection(std::string_view name) {
    // An empty name, or one of blanks and underscores, folds to nothing and finds the nameless
    // section. Where a header occurs twice, the first section is found.
    const std::string folded = NormalizeName(name);
    return std::find_if(Sections.begin(), Sections.end(),
                        [&](const TIniSection& s) { return s.FoldedName == folded; });
}

std::list<TIniSection>::iterator TIniFile::AppendSection(std::string_view name) {
    // Adding to a std::list leaves existing iterators valid, so the current sections of other
    // handles are not disturbed. No Modified flag is set here; writing a key sets it.
    Sections.emplace_back(std::string(name));
    auto it = std::prev(Sections.end());
    it->Text.reserve(TIniSection::NamedCapacity);
    return it;
}

void TIniFile::LoadFromBytes(std::string_view bytes) {
    // This destroys the sections that handles hold iterators to, so it has to run before a handle
    // is attached; Open loads a file before handing it out.
    Sections.clear();
    Sections.emplace_back(std::string());
    Scrambled = 0;
    TIniSection* current = &Sections.back();
    std::string scratch;
    std::size_t pos = 0;
    bool first = true;
    const char* data = bytes.data();
    while (pos < bytes.size()) {
        // A line ends at LF, CR LF or a lone CR; a lone CR keeps the lines of old
        // CR-only files apart instead of joining them.
        const std::size_t rest = bytes.size() - pos;
        const void* lf = std::memchr(data + pos, '\n', rest);
        const std::size_t lfAt =
            lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - data) : bytes.size();
        const void* cr = std::memchr(data + pos, '\r', lfAt - pos);
        std::size_t end = lfAt;
        if (cr) end = static_cast<std::size_t>(static_cast<const char*>(cr) - data);
        std::string_view line(data + pos, end - pos);
        // A CR directly before the LF counts with it as one line end: in "a\r\nb" the line ends at
        // 1, the LF is at 2 and the next line starts at 3.
        pos = (cr && end + 1 == lfAt) ? lfAt + 1 : end + 1;
        if (first) {
            first = false;
            if (line == "@@@@") {
                Scrambled = 1;
                continue;
            }
            if (line == "@@@@@") {
                Scrambled = 2;
                continue;
            }
        }
        if (line.empty()) continue;
        if (Scrambled) {
            // Lines can be split before they are restored, because both forms leave CR and LF
            // alone and never produce them. The copy is needed since the input is read-only;
            // AppendLoadedLine copies the result before the buffer is used again.
            scratch.assign(line);
            if (Scrambled == 1)
                ScrambleForm1(scratch);
            else
                ScrambleForm2(scratch);
            line = scratch;
        }
        if (line[0] == '[') {
            // Text after the "]" is dropped, and a header without one opens a section with an
            // empty name. For "[Config]" the bracket is at 7, so 6 characters are taken.
            const std::size_t close = line.find(']');
            std::string name = close == std::string_view::npos
                                   ? std::string()
                                   : std::string(line.substr(1, close - 1));
            Sections.emplace_back(std::move(name));
            current = &Sections.back();
        } else {
            current->AppendLoadedLine(line);
        }
    }
    ClearModified();
}

std::string TIniFile::SaveToBytes() const {
    std::size_t total = 8;
    for (const auto& s : Sections) total += s.Name.size() + s.Text.size() + 8;
    std::string out;
    out.reserve(total);
    bool first = true;
    for (const auto& s : Sections) {
        // Every section after the nameless one keeps its header, even an empty name, so its
        // lines do not slide into the section before it.
        if (!first) {
            out += '[';
            out += s.Name;
            out += "]\r\n";
        }
        first = false;
        // The line ends at the end of the text are cut and replaced by one line end and one empty
        // line, so repeated saving does not add empty lines.
        std::size_t n = s.Text.size();
        while (n > 0 && IsCtl(static_cast<unsigned char>(s.Text[n - 1]))) --n;
        if (n > 0) {
            out.append(s.Text, 0, n);
            out += "\r\n\r\n";
        }
    }
    if (Scrambled) {
        // The marker is put in after scrambling, so it stays readable for LoadFromBytes. A file
        // loaded in the first form is written back in the second.
        ScrambleForm2(out);
        out.insert(0, "@@@@@\r\n");
    } else {
        // A plain first line that reads like the scrambled marker goes behind an empty line,
        // which loading skips, so the file does not come back scrambled.
        const std::string_view first(out.data(), std::min(out.find_first_of("\r\n"), out.size()));
        if (first == "@@@@" || first == "@@@@@") out.insert(0, "\r\n");
    }
    return out;
}

bool TIniFile::Load(bool writable) {
    IoResult = 0;
    IoReason.clear();
    Writable = writable;
    // Records the error for the caller and returns false; Open builds its exception from IoReason.
    auto fail = [this](int error, std::string reason) {
        IoResult = error;
        IoReason = std::move(reason);
        return false;
    };
    if (writable) {
        // Never blocks on a FIFO; a file that is not regular is refused by the read below.
        TFd probe(
            ::open(FileName.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!probe) {
            // ENXIO: a FIFO without a reader.
            if (errno == ENXIO) return fail(errno, "er ikke en vanlig fil");
            if (errno != ENOENT) return fail(errno, platform::ErrnoText(errno));
            // O_EXCL creates the file only if it is still absent. EEXIST means that another
            // process made it in the meantime, and then it is read like an existing one.
            TFd created(::open(FileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            if (!created && errno != EEXIST) return fail(errno, platform::ErrnoText(errno));
            if (created) {
                LoadFromBytes({});
                return true;
            }
        }
    }
    std::optional<platform::TReadFile> file;
    std::string reason;
    if (int rc = OpenLocked(FileName, LOCK_SH, platform::ReadLimits().DataFiles, file, reason);
        rc != 0)
        return fail(rc, reason);
    std::string bytes;
    try {
        bytes = file->ReadAll();
    } catch (const platform::EFileError& e) {
        return fail(e.Errno() != 0 ? e.Errno() : EIO, e.Reason());
    }
    // The bytes are already copied, so the shared lock is given up before the parsing.
    file.reset();
    LoadFromBytes(bytes);
    return true;
}

void TIniFile::Save() {
    const std::string bytes = SaveToBytes();
    // The exclusive lock on the old file keeps readers out until the new one is in place.
    std::optional<platform::TReadFile> lock;
    std::string reason;
    // ENOENT is accepted because a file that has vanished is simply written anew, with nothing to
    // lock. No size limit applies, as the old contents are not read here.
    if (int rc = OpenLocked(FileName, LOCK_EX, UINT64_MAX, lock, reason); rc != 0 && rc != ENOENT) {
        IoResult = rc;
        IoReason = reason;
        throw EIniCreateError(FileName, reason);
    }
    try {
        // Keeps the old file's mode and owner; a link is written at its destination.
        platform::SafeWriteFile(FileName, bytes);
    } catch (const platform::EFileError& e) {
        IoResult = e.Errno() != 0 ? e.Errno() : EINVAL;
        IoReason = e.Reason();
        throw EIniCreateError(FileName, e.Reason());
    }
    IoResult = 0;
    IoReason.clear();
    // Reached only after a successful write. When Save throws, the flags stay set and a later Save
    // tries again.
    ClearModified();
}

// ---- Registry ------------------------------------------------------------------------------

TIniFileList& IniFileList() {
    static TIniFileList list;
    return list;
}

TIniFileList::~TIniFileList() {
    // Files still open at exit are written when modified, as their last close would.
    for (auto& [name, entry] : files_) {
        // An exception leaving a destructor would end the program, so each file has its own try
        // block and one failure does not keep the others from being saved.
        try {
            if (entry.File->IsModified()) entry.File->Save();
        } catch (const std::exception& e) {
            // At exit no message box can be shown any more.
            std::fprintf(stderr, "Error: %s\n", e.what());
        }
    }
}

TIniFile& TIniFileList::Open(const std::filesystem::path& fileName, bool writable,
                             TBrixIni* handle) {
    // The key is the path as spelled, so two spellings of one file get separate copies.
    const std::string key = fileName.string();
    auto it = files_.find(key);
    if (it == files_.end()) {
        auto file = std::make_unique<TIniFile>(fileName);
        // Loaded before it is entered in the map, so a failed load leaves neither an entry nor a
        // count behind.
        if (!file->Load(writable)) {
            if (writable) throw EIniCreateError(fileName, file->IoReason);
            throw EIniOpenError(fileName, file->IoReason);
        }
        it = files_.emplace(key, TEntry{std::move(file), 0}).first;
    } else if (writable) {
        it->second.File->Writable = true;
    }
    ++it->second.RefCount;
    // EraseSection walks this list to find other handles that stand on the section being erased.
    handles_.push_back(handle);
    return *it->second.File;
}

void TIniFileList::Close(TBrixIni* handle) {
    auto h = std::find(handles_.begin(), handles_.end(), handle);
    // A handle that is not registered is ignored, so the count cannot drop twice for the same one.
    if (h == handles_.end()) return;
    handles_.erase(h);
    auto it = files_.find(handle->fileName_.string());
    if (it == files_.end()) return;
    if (--it->second.RefCount > 0) return;
    // The last handle: write when modified, then free the copy whatever the outcome.
    std::unique_ptr<TIniFile> file = std::move(it->second.File);
    files_.erase(it);
    // Save may throw. The entry is already gone by then, so the next Open reads the file from disk
    // again.
    if (file->IsModified()) file->Save();
}

int TIniFileList::RefCount(const std::filesystem::path& fileName) const {
    auto it = files_.find(fileName.string());
    return it == files_.end() ? 0 : it->second.RefCount;
}

// ---- TBrixIni ------------------------------------------------------------------------------

TBrixIni::TBrixIni(const std::filesystem::path& fileName, bool writable) : fileName_(fileName) {
    // If Open throws, the handle is not registered and the destructor does not run, so there is
    // nothing to undo.
    file_ = &IniFileList().Open(fileName, writable, this);
    current_ = file_->Sections.begin();
    open_ = true;
}

TBrixIni::~TBrixIni() {
    try {
        Close();
    } catch (const std::exception& e) {
        // A failed write ends as a message here, because a destructor must not throw. Code that
        // has to know the outcome calls Close itself, as IniWriteKey does.
        ShowMessage(TMessageKind::Error, "Error", e.what());
    }
}

void TBrixIni::Close() {
    if (!open_) return;
    // Cleared first, so that the destructor does not try again after a Close that threw. A closed
    // handle must not be used for reading or writing, since its section may be freed.
    open_ = false;
    IniFileList().Close(this);
    file_ = nullptr;
}

std::string TBrixIni::CurrentSection() const { return current_->Name; }

bool TBrixIni::SelectSection(std::string_view name) {
    auto it = file_->FindSection(name);
    // On failure the current section stays the one it was.
    if (it == file_->Sections.end()) return false;
    current_ = it;
    return true;
}

void TBrixIni::UseSection(std::string_view name) {
    if (!SelectSection(name)) current_ = file_->AppendSection(name);
}

bool TBrixIni::FirstSection() {
    current_ = file_->Sections.begin();
    return true;
}

// At the last section it returns false and stays there, so a walk calls FirstSection, handles that
// section and goes on while this returns true.
bool TBrixIni::NextSection() {
    auto next = std::next(current_);
    if (next == file_->Sections.end()) return false;
    current_ = next;
    return true;
}

std::string TBrixIni::ReadString(std::string_view key) const {
    std::string v;
    TryReadString(key, v);
    return v;
}

bool TBrixIni::TryReadString(std::string_view key, std::string& value) const {
    std::string_view raw;
    // `value` is left untouched when the key is missing, which lets a caller tell a missing key
    // from an empty one; ReadString gives an empty string for both.
    if (!current_->FindValue(NormalizeName(key), raw)) return false;
    value = DecodeLineBreaks(raw);
    return true;
}

void TBrixIni::WriteString(std::string_view key, std::string_view value) {
    current_->SetValue(key, NormalizeName(key), EncodeLineBreaks(value));
}

std::int32_t TBrixIni::ReadInteger(std::string_view key) const {
    std::string_view raw;
    if (!current_->FindValue(NormalizeName(key), raw)) return 0;
    // std::from_chars does not accept a leading plus sign, so it is taken off first.
    if (!raw.empty() && raw[0] == '+') raw.remove_prefix(1);
    std::int32_t v = 0;
    auto r = std::from_chars(raw.data(), raw.data() + raw.size(), v);
    // The whole value must be a number within 32 bits: "12 px" and "3000000000" both give 0, the
    // same as a missing key.
    if (r.ec != std::errc() || r.ptr != raw.data() + raw.size()) return 0;
    return v;
}

void TBrixIni::WriteInteger(std::string_view key, std::int32_t value) {
    current_->SetValue(key, NormalizeName(key), std::to_string(value));
}

double TBrixIni::ReadFloat(std::string_view key) const {
    std::string_view raw;
    if (!current_->FindValue(NormalizeName(key), raw)) return 0;
    return text::CommaStrToFloat(raw);
}

void TBrixIni::WriteFloat(std::string_view key, double value) {
    // NaN and infinity are stored as 0.
    current_->SetValue(key, NormalizeName(key),
                       text::FloatToTrimmedStr(std::isfinite(value) ? value : 0.0, 0, 6));
}

bool TBrixIni::ReadBool(std::string_view key) const {
    std::string_view raw;
    if (!current_->FindValue(NormalizeName(key), raw)) return false;
    return text::StrToBoolDef(raw, false);
}

void TBrixIni::WriteBool(std::string_view key, bool value) {
    current_->SetValue(key, NormalizeName(key), value ? "Ja" : "Nei");
}

bool TBrixIni::DeleteKey(std::string_view key) { return current_->DeleteKey(NormalizeName(key)); }

void TBrixIni::EraseSection(std::string_view name) {
    auto it = file_->FindSection(name);
    if (it == file_->Sections.end()) return;
    // Set on the file, because the section's own flag disappears with it.
    file_->Modified = true;
    if (it == file_->Sections.begin()) {
        // The nameless section always exists: erasing it empties it.
        it->Clear();
        return;
    }
    // Every handle on this section, this one included, is moved to the nameless section before the
    // erase, or its iterator would point at freed memory.
    for (TBrixIni* h : IniFileList().Handles())
        if (h->file_ == file_ && h->current_ == it) h->current_ = file_->Sections.begin();
    file_->Sections.erase(it);
}

void TBrixIni::ReadSectionLines(std::string_view name, std::vector<std::string>& lines) {
    lines.clear();
    // The section found stays selected afterwards. If it is missing, `lines` is empty and the
    // selection does not change.
    if (!SelectSection(name)) return;
    lines = current_->Lines();
    for (auto& l : lines) l = DecodeLineBreaks(l);
}

void TBrixIni::WriteSectionLines(std::string_view name, const std::vector<std::string>& lines) {
    // Creates the section when it is missing and leaves it selected; SetLines then replaces all
    // that it held.
    UseSection(name);
    std::vector<std::string> encoded;
    encoded.reserve(lines.size());
    for (const auto& l : lines) encoded.push_back(EncodeLineBreaks(l));
    current_->SetLines(encoded);
}

void TBrixIni::UpdateFile() {
    // Writes the shared copy at once instead of at the last close, including changes made through
    // other handles on the same file.
    if (file_->IsModified()) file_->Save();
}

// ---- One-call helpers ----------------------------------------------------------------------

bool TryOpenIni(std::unique_ptr<TBrixIni>& ini, const std::filesystem::path& fileName) {
    // Closes the handle held before, which may save its file. After a failed open the pointer
    // stays empty.
    ini.reset();
    try {
        ini = std::make_unique<TBrixIni>(fileName, false);
        return true;
    } catch (...) {
        return false;
    }
}

bool TryOpenIniForWrite(std::unique_ptr<TBrixIni>& ini, const std::filesystem::path& fileName) {
    ini.reset();
    try {
        // Opening for writing creates a missing file, while TryOpenIni fails on one.
        ini = std::make_unique<TBrixIni>(fileName, true);
        return true;
    } catch (...) {
        return false;
    }
}

bool IniReadKey(const std::filesystem::path& fileName, std::string_view section,
                std::string_view key, std::string_view defaultValue, std::string& value) {
    value.assign(defaultValue);
    try {
        // If the file is already open under the same path, this reads the shared copy, with
        // changes that are not yet on disk.
        TBrixIni ini(fileName, false);
        if (!ini.SelectSection(section)) return false;
        std::string v;
        if (!ini.TryReadString(key, v)) return false;
        value = std::move(v);
        return true;
    } catch (...) {
        value.assign(defaultValue);
        return false;
    }
}

bool IniWriteKey(const std::filesystem::path& fileName, std::string_view section,
                 std::string_view key, std::string_view value) {
    try {
        TBrixIni ini(fileName, true);
        ini.UseSection(section);
        ini.WriteString(key, value);
        // Closed explicitly, so that a failed write is caught below and returns false. If another
        // handle still has the file open, the value is in the shared copy and reaches the disk
        // with a later save.
        ini.Close();
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace korvant::support

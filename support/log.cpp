#include "support/log.h"

#include "support/folders.h"
#include "support/system.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace korvant::support {

namespace {

std::string TwoDigits(std::int64_t v) {
    std::string s = std::to_string(v);
    if (s.size() < 2) s.insert(0, "0");
    return s;
}

std::string StartTimeText() {
    const std::time_t t = std::chrono::system_clock::to_time_t(SystemInputs().Now());
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%d.%m.%Y %H:%M:%S", &tm);
    return buf;
}

}  // namespace

TLogFile::TLogFile(std::filesystem::path fileName, bool enabled)
    : fileName_(std::move(fileName)), enabled_(enabled) {}

TLogFile::~TLogFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::string TLogFile::TimePrefix(std::int64_t elapsedMs) {
    if (elapsedMs < 0) elapsedMs = 0;
    const std::int64_t t = elapsedMs / 10;
    const std::int64_t hours = t / 360000;
    const std::int64_t minutes = (t % 360000) / 6000;
    const std::int64_t seconds = (t % 6000) / 100;
    const std::int64_t hundredths = t % 100;
    return "[" + TwoDigits(hours) + ":" + TwoDigits(minutes) + ":" + TwoDigits(seconds) + ":" +
           TwoDigits(hundredths) + "] ";
}

bool TLogFile::IsOpen() const {
    std::lock_guard lock(mutex_);
    return fd_ >= 0;
}

bool TLogFile::AtLineStart() const {
    std::lock_guard lock(mutex_);
    return atLineStart_;
}

int TLogFile::IoResult() const {
    std::lock_guard lock(mutex_);
    return ioResult_;
}

// Opens the file on first use; false when the log must stay silent.
bool TLogFile::Ready() {
    if (!enabled_ || ioResult_ != 0) return false;
    if (fd_ >= 0) return true;
    fd_ = ::open(fileName_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        ioResult_ = errno ? errno : EIO;
        return false;
    }
    startTick_ = SystemInputs().TickMs();
    atLineStart_ = true;
    Write("StartTime " + StartTimeText(), true);
    return ioResult_ == 0;
}

// Unbuffered: each write reaches the file at once.
void TLogFile::Put(std::string_view bytes) {
    while (!bytes.empty() && ioResult_ == 0) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            ioResult_ = errno;
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// One write per call, so the text of one call stays whole next to those of other threads.
void TLogFile::Write(std::string_view text, bool endLine) {
    std::string out;
    if (atLineStart_) out = TimePrefix(SystemInputs().TickMs() - startTick_);
    out.append(text);
    if (endLine) out += "\r\n";
    Put(out);
    atLineStart_ = endLine;
}

void TLogFile::WriteText(std::string_view text) {
    std::lock_guard lock(mutex_);
    if (Ready()) Write(text, false);
}

void TLogFile::WriteLine(std::string_view text) {
    std::lock_guard lock(mutex_);
    if (Ready()) Write(text, true);
}

void TLogFile::Clear() {
    std::lock_guard lock(mutex_);
    if (!Ready()) return;
    if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) < 0) {
        ioResult_ = errno ? errno : EIO;
        return;
    }
    atLineStart_ = true;
}

// ---- The program-wide log ------------------------------------------------------------------

namespace {

std::unique_ptr<TLogFile>& ProgramLogSlot() {
    static std::unique_ptr<TLogFile> log;
    return log;
}

std::mutex& ProgramLogMutex() {
    static std::mutex mutex;
    return mutex;
}

std::filesystem::path ProgramLogName() {
    const std::string name = BaseName() + ".log";
    for (const auto& folder : {LocalDataDir(), DocumentsFolder(), TempFolder()})
        if (!folder.empty() && IsWritableFolder(folder)) return folder / name;
    return name;
}

}  // namespace

bool IsCommandLineSwitch(std::string_view arg, std::string_view name) {
    if (arg.size() == name.size() + 1 && (arg[0] == '-' || arg[0] == '/')) arg.remove_prefix(1);
    if (arg.size() != name.size()) return false;
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; };
    for (std::size_t i = 0; i < name.size(); ++i)
        if (lower(arg[i]) != lower(name[i])) return false;
    return true;
}

bool HasCommandLineSwitch(std::string_view name) {
    for (const std::string& arg : SystemInputs().CommandLine())
        if (IsCommandLineSwitch(arg, name)) return true;
    return false;
}

TLogFile& ProgramLog() {
    std::lock_guard lock(ProgramLogMutex());
    auto& slot = ProgramLogSlot();
    if (!slot) {
        // The name is found also for a disabled log: other logs are kept next to it.
        slot = std::make_unique<TLogFile>(ProgramLogName(), HasCommandLineSwitch("LOGG"));
    }
    return *slot;
}

bool LogEnabled() { return ProgramLog().Enabled(); }

void LogLine(std::string_view text) {
    TLogFile& log = ProgramLog();
    if (log.Enabled()) log.WriteLine(text);
}

void LogFmt(const char* format, ...) {
    TLogFile& log = ProgramLog();
    if (!log.Enabled()) return;
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (n > 0) {
        std::vector<char> buf(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(buf.data(), buf.size(), format, args);
        text.assign(buf.data(), static_cast<std::size_t>(n));
    }
    va_end(args);
    log.WriteLine(text);
}

void ResetProgramLog() {
    std::lock_guard lock(ProgramLogMutex());
    ProgramLogSlot().reset();
}

}  // namespace korvant::support

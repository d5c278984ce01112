// Plain-text trace files. Silent unless enabled; each line carries the time elapsed since the
// log was opened; every write reaches the file at once, so a trace survives a crash. A log
// never raises: its first failing file operation silences it for good.
//
// Threads: every member of TLogFile may be called from any thread; each call writes whole
// (a line from one thread never splits a line of another).
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

namespace korvant::support {

class TLogFile {
public:
    // The file is not touched until the first write or Clear. A name without a folder is
    // relative to the current folder.
    TLogFile(std::filesystem::path fileName, bool enabled);
    ~TLogFile();
    TLogFile(const TLogFile&) = delete;
    TLogFile& operator=(const TLogFile&) = delete;

    // Text is written as given (Windows-1252 bytes). A text that begins a line gets the prefix.
    void WriteText(std::string_view text);
    void WriteLine(std::string_view text);  // then CR LF
    void Clear();                           // empties the file; the next text begins a line

    const std::filesystem::path& FileName() const { return fileName_; }
    bool Enabled() const { return enabled_; }
    bool IsOpen() const;
    bool AtLineStart() const;
    int IoResult() const;

    // "[hh:mm:ss:cc] " for the milliseconds elapsed.
    static std::string TimePrefix(std::int64_t elapsedMs);

private:
    // Both with mutex_ held.
    bool Ready();
    void Write(std::string_view text, bool endLine);
    void Put(std::string_view bytes);

    const std::filesystem::path fileName_;
    const bool enabled_;
    mutable std::mutex mutex_;
    bool atLineStart_ = true;
    int ioResult_ = 0;
    std::int64_t startTick_ = 0;
    int fd_ = -1;
};

// The program-wide log: folder + base name + ".log", the folder the first writable of the
// local data directory, the documents folder and the temporary folder (none: the current
// folder). Enabled by the switch LOGG, alone or after '-' or '/', in any case.
// Its first use resolves the program's folders, which belongs to the main thread: the program
// touches the log at start, before other threads run. After that ProgramLog, LogEnabled,
// LogLine and LogFmt are safe from any thread.
TLogFile& ProgramLog();
bool LogEnabled();
void LogLine(std::string_view text);
void LogFmt(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Frees the program log, so the next use builds it again from the current inputs (tests, while
// no other thread logs).
void ResetProgramLog();

// True when the argument is the switch: name, -name or /name, in any case.
bool IsCommandLineSwitch(std::string_view arg, std::string_view name);
// True when the command line holds the switch.
bool HasCommandLineSwitch(std::string_view name);

}  // namespace korvant::support

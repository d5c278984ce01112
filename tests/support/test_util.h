// Shared helpers of the support tests: a temporary folder, file access and a fake process.
#pragma once

#include "support/folders.h"
#include "support/log.h"
#include "support/message.h"
#include "support/system.h"

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace korvant::support::test {

// Owns a uniquely named folder and deletes it with its contents at the end of its life. It cannot
// be copied, since the first copy destroyed would remove the folder under the other.
class TTempDir {
public:
    TTempDir() {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "korvant-support-XXXXXX").string();
        // mkdtemp writes the final name over the X's in place, so tmpl must be a modifiable
        // string, and it is stored in path_ only after the call.
        if (!::mkdtemp(tmpl.data())) std::abort();
        path_ = tmpl;
    }
    ~TTempDir() {
        // The overloads taking an error code report failures there instead of throwing, which a
        // destructor must not do.
        std::error_code ec;
        // A test may have taken away rights to the folder, and without them its entries could not
        // be removed. This reaches the folder itself, not its subfolders.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Opening at the end lets tellg give the size for a single read. Binary mode keeps \r\n visible to
// the tests. A file that cannot be opened gives the same empty text as an empty file, so existence
// must be checked separately.
inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary | std::ios::ate);
    if (!in) return {};
    std::string s(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(s.data(), static_cast<std::streamsize>(s.size()));
    return s;
}

// Replaces any earlier contents. The parent folder must exist, and a failed write is not reported.
inline void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace korvant::support::test

namespace korvant::support::test {

// A program installed in a temporary folder, with its own home, configuration and temporary
// folders, command line and clock. Messages shown are collected.
class TFakeProcess {
public:
    // The folders and the program file are made first, then the inputs are replaced, and the
    // resets come last so that folders and log are worked out again from the fake values.
    TFakeProcess() {
        ProgramDir = root_ / "prog";
        Home = root_ / "home";
        std::filesystem::create_directories(ProgramDir);
        std::filesystem::create_directories(Home / ".config");
        std::filesystem::create_directories(root_ / "tmp");
        ProgramFile = ProgramDir / "Korvant";
        WriteFile(ProgramFile, "program");
        ::setenv("TZ", "UTC", 1);  // dates in texts are local time
        ::tzset();
        Env["HOME"] = Home.string();
        Env["TMPDIR"] = (root_ / "tmp").string();
        // These inputs are shared by the whole process, so only one fake should live at a time.
        // The functions read the members when called, which lets a test change Args, Env or Tick
        // afterwards.
        auto& s = SystemInputs();
        s.ProgramFile = [this] { return ProgramFile; };
        s.CommandLine = [this] { return Args; };
        s.GetEnv = [this](const std::string& n) -> std::optional<std::string> {
            auto it = Env.find(n);
            if (it == Env.end()) return std::nullopt;
            return it->second;
        };
        s.TickMs = [this] { return Tick; };
        // 18.12.2025 12:00:00 in UTC, the time the log tests expect after StartTime. It stays
        // fixed even when Tick moves.
        s.Now = [] { return std::chrono::system_clock::from_time_t(1766059200); };
        oldHook_ = SetMessageHook(
            [this](TMessageKind kind, std::string_view caption, std::string_view text) {
                Shown.push_back(std::string(caption) + "|" + std::string(text));
                Kinds.push_back(kind);
            });
        ResetFolders();
        ResetProgramLog();
    }
    // The installed functions point to this object, so they are taken out before its members go.
    // The log is dropped while the folder still exists; root_ deletes it after this body has run.
    ~TFakeProcess() {
        ResetProgramLog();
        ResetFolders();
        ResetSystemInputs();
        SetMessageHook(oldHook_);
    }
    const std::filesystem::path& Root() const { return root_.path(); }
    std::filesystem::path Dir(const std::string& name) const {
        auto p = root_ / name;
        std::filesystem::create_directories(p);
        return p;
    }

    std::filesystem::path ProgramDir, Home, ProgramFile;
    std::vector<std::string> Args;
    std::map<std::string, std::string> Env;
    // Starts away from zero, so a log that used the raw tick instead of the time elapsed would
    // show 00:16:40:00.
    std::int64_t Tick = 1000000;
    std::vector<std::string> Shown;
    // Filled together with Shown, so the same index describes the same message.
    std::vector<TMessageKind> Kinds;

private:
    TTempDir root_;
    TMessageHook oldHook_;
};

// Adds a slash only where one is lacking; an empty path becomes "/".
inline std::string Slash(const std::filesystem::path& p) {
    std::string s = p.string();
    if (s.empty() || s.back() != '/') s += '/';
    return s;
}

}  // namespace korvant::support::test

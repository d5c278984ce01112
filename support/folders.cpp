/*
 * Works out where the program, its data and its settings lie, and keeps the answer in one
 * process-wide state that the getters read. The first getter, or InitializeFolders, triggers the
 * resolving: program folder and base name come first, because the folder file is found through
 * them, and then the local data directory is picked from the command line, the settings files or
 * the program folder. Data, settings and folder file paths are built on these values. A clean-up
 * step compares the local data directory with the program folder and deletes stray copies from the
 * former.
 */
#include "support/folders.h"

#include "platform/cp1252.h"
#include "platform/remove_on_signal.h"
#include "support/ini.h"
#include "support/message.h"
#include "support/system.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace korvant::support {

namespace fs = std::filesystem;

namespace {

// Resolved is set last in Resolve, so a filled ProgramFolder with Resolved still false means that
// resolving is under way; FolderFile relies on that.
struct TFolderState {
    bool Resolved = false;
    bool CleanedUp = false;
    fs::path ProgramFolder;
    std::string BaseName;
    fs::path LocalDataDir;
};

TFolderState& State() {
    static TFolderState state;
    return state;
}

// An empty path becomes "/", and a path that already ends in a slash is left as it is.
fs::path WithSlash(const fs::path& p) {
    std::string s = p.string();
    if (s.empty() || s.back() != '/') s.push_back('/');
    return s;
}

std::string Env(const char* name) {
    auto v = SystemInputs().GetEnv(name);
    return v ? *v : std::string();
}

// Falls back from HOME to the user's entry in the password database, and then to "/", so the
// result is not empty.
fs::path HomeFolder() {
    std::string home = Env("HOME");
    if (home.empty())
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) home = pw->pw_dir;
    return home.empty() ? fs::path("/") : fs::path(home);
}

// The error_code overload turns a missing or unreadable path into false instead of an exception.
bool IsFolder(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::is_directory(p, ec);
}

bool IsFile(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::is_regular_file(p, ec);
}

// A folder named in a settings file (Windows-1252); relative names are taken from the
// program folder, where the folder files lie.
fs::path SettingPath(const std::string& cp1252, const fs::path& programFolder) {
    fs::path p(platform::cp1252ToUtf8(cp1252));
    if (!p.empty() && p.is_relative()) p = programFolder / p;
    return p;
}

// IniReadKey hands back the default on failure, so a missing file, section or key reads as an
// empty string here, which SettingPath keeps empty.
std::string ReadPathKey(const fs::path& file, std::string_view key) {
    std::string v;
    IniReadKey(file, "Path", key, "", v);
    return v;
}

void Resolve() {
    TFolderState& st = State();
    fs::path program = SystemInputs().ProgramFile();
    if (program.empty()) {
        std::error_code ec;
        program = fs::current_path(ec) / "Korvant";
    }
    st.ProgramFolder = WithSlash(program.parent_path());
    const std::string file = program.filename().string();
    // "Korvant.bin.old" gives "Korvant"; without a dot, find returns npos and substr takes the
    // whole name.
    st.BaseName = file.substr(0, file.find('.'));

    bool warned = false;
    // A configured folder that does not exist is dropped; only the first drop is shown.
    auto accept = [&](const fs::path& candidate) {
        if (candidate.empty()) return false;
        if (IsFolder(candidate)) return true;
        if (!warned) {
            warned = true;
            ShowMessage(TMessageKind::Warning, "Advarsel",
                        "Angitt katalog for applikasjonsdata og konfigurasjon eksisterer ikke!");
        }
        return false;
    };

    fs::path local;
    // The first "/path=" argument decides, even when its folder is then rejected. A relative one
    // is taken from the current directory, unlike the names in settings files, which start at the
    // program folder.
    for (const std::string& arg : SystemInputs().CommandLine()) {
        if (arg.size() >= 6 && arg.compare(0, 6, "/path=") == 0) {
            local = fs::path(arg.substr(6));
            std::error_code ec;
            if (!local.empty() && local.is_relative()) local = fs::absolute(local, ec);
            break;
        }
    }
    if (!accept(local)) local.clear();

    // Resolved is still false here. FolderFile must find ProgramFolder already set, or it would
    // call Resolve again without end.
    const fs::path folderFile = FolderFile();
    if (local.empty() && IsFile(folderFile)) {
        const fs::path config =
            SettingPath(ReadPathKey(folderFile, "LocalConfigFile"), st.ProgramFolder);
        if (IsFile(config)) {
            // The LocalPath of the separate configuration file goes before the one in the folder
            // file, which is tried when the first is missing or rejected.
            local = SettingPath(ReadPathKey(config, "LocalPath"), st.ProgramFolder);
            if (!accept(local)) local.clear();
        }
        if (local.empty()) {
            local = SettingPath(ReadPathKey(folderFile, "LocalPath"), st.ProgramFolder);
            if (!accept(local)) local.clear();
        }
    }
    if (local.empty()) local = st.ProgramFolder;
    st.LocalDataDir = WithSlash(local);
    st.Resolved = true;
}

TFolderState& Resolved() {
    if (!State().Resolved) Resolve();
    return State();
}

}  // namespace

void InitializeFolders(bool cleanUp) {
    Resolved();
    if (cleanUp && !State().CleanedUp) {
        // Set before the call, so the clean-up runs at most once until ResetFolders clears the
        // state.
        State().CleanedUp = true;
        CleanUpWrongInstallation();
    }
}

void ResetFolders() { State() = TFolderState(); }

fs::path ProgramFolder() { return Resolved().ProgramFolder; }
std::string BaseName() { return Resolved().BaseName; }
fs::path LocalDataDir() { return Resolved().LocalDataDir; }

fs::path DataDir() {
    std::string v;
    IniReadKey(ProgramSettingsFile(), "Config", "Datadir", "", v);
    const fs::path dir = SettingPath(v, ProgramFolder());
    return IsFolder(dir) ? WithSlash(dir) : LocalDataDir();
}

fs::path UserConfigFolder() {
    const std::string xdg = Env("XDG_CONFIG_HOME");
    if (!xdg.empty() && fs::path(xdg).is_absolute()) return WithSlash(xdg);
    return WithSlash(HomeFolder() / ".config");
}

fs::path DocumentsFolder() {
    const fs::path home = HomeFolder();
    // The XDG user folders file: XDG_DOCUMENTS_DIR="$HOME/Dokumenter"
    std::ifstream in(UserConfigFolder() / "user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_DOCUMENTS_DIR=";
        if (line.compare(0, key.size(), key) != 0) continue;
        std::string v = line.substr(key.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        // Five is the length of "$HOME": with home "/home/x", "$HOME/Dokumenter" becomes
        // "/home/x/Dokumenter".
        if (v.compare(0, 5, "$HOME") == 0) v = home.string() + v.substr(5);
        // By the XDG convention an entry equal to the home folder means the folder is not in use,
        // so it is passed over and "Documents" is the fallback.
        if (!v.empty() && fs::path(v).is_absolute() && fs::path(v) != home) return WithSlash(v);
    }
    return WithSlash(home / "Documents");
}

fs::path TempFolder() {
    const std::string tmp = Env("TMPDIR");
    return WithSlash(tmp.empty() ? fs::path("/tmp") : fs::path(tmp));
}

fs::path UserSettingsFile() {
    const std::string base = BaseName();
    const fs::path folder = UserConfigFolder() / "Tavlo" / base;
    std::error_code ec;
    fs::create_directories(folder, ec);
    return folder / (base + ".ini");
}

fs::path ProgramSettingsFile() { return LocalDataDir() / (BaseName() + ".ini"); }

fs::path FolderFile() {
    // Also used while resolving, once the program folder and base name are known.
    if (State().ProgramFolder.empty()) Resolved();
    const TFolderState& st = State();
    const fs::path w = st.ProgramFolder / (st.BaseName + "w.dir");
    return IsFile(w) ? w : st.ProgramFolder / (st.BaseName + ".dir");
}

fs::path FindDataFile(std::string_view name) {
    const fs::path local = LocalDataDir() / fs::path(std::string(name));
    std::error_code ec;
    if (fs::exists(local, ec)) return local;
    const fs::path program = ProgramFolder() / fs::path(std::string(name));
    if (fs::exists(program, ec)) return program;
    return local;
}

bool IsWritableFolder(const fs::path& folder) {
    if (!IsFolder(folder)) return false;
    // A unique name, so that a file the user keeps there is never overwritten.
    std::string tmpl = (folder / "TESTXXXXXX.TMP").string();
    // A signal waits until the probe is gone again.
    const platform::TSignalBlock block;
    // The 4 is the length of ".TMP". The call replaces the X characters in `tmpl` itself, so the
    // same string names the file for unlink.
    const int fd = ::mkostemps(tmpl.data(), 4, O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return ::unlink(tmpl.c_str()) == 0;
}

int CleanUpWrongInstallation() {
    const fs::path local = LocalDataDir();
    const fs::path program = ProgramFolder();
    std::error_code ec;
    // The same folder under another spelling (a link, "..") is no wrong installation.
    if (local == program || fs::equivalent(local, program, ec) || ec) return 0;
    const fs::path programFile = SystemInputs().ProgramFile();
    if (programFile.empty()) return 0;
    // The status is taken without following links: a link to the program in the local folder is
    // not a copy of it and stops the clean-up.
    const auto copy = fs::symlink_status(local / programFile.filename(), ec);
    if (ec || !fs::is_regular_file(copy)) return 0;

    const std::string caption = BaseName() + " - ADVARSEL!";
    if (!IsWritableFolder(local)) {
        ShowMessage(TMessageKind::Warning, caption,
                    "Det er funnet en feilinstallasjon plassert på " + local.string() +
                        ", men det er ikke tilgang til å rydde oppp. Kontakt Tavlo!");
        return 0;
    }
    ShowMessage(TMessageKind::Warning, caption,
                "Det er funnet en feilinstallasjon plassert på " + local.string() +
                    ". Det vil bli foretatt automatisk opprydding for at " +
                    "den sentrale installasjonen skal fungere korrekt");

    // Names are checked and removed relative to the opened folder, without following links:
    // only regular files directly inside it are ever deleted.
    const int dir = ::open(local.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return 0;
    int deleted = 0;
    for (fs::directory_iterator it(local, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        struct stat st {};
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        std::error_code ec2;
        // A file goes when the program folder has a non-folder entry of the same name; contents
        // are not compared. Files found in the local directory alone stay.
        const auto there = fs::symlink_status(program / name, ec2);
        if (ec2 || !fs::exists(there) || fs::is_directory(there)) continue;
        if (::unlinkat(dir, name.c_str(), 0) == 0) ++deleted;
    }
    ::close(dir);
    return deleted;
}

}  // namespace korvant::support

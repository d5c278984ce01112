/*
 * Registers a file type with a Linux desktop by writing its icons, MIME description and desktop
 * entry below the given data folder, then bringing the desktop's lookup files up to date. Files
 * are rewritten only when their content differs, and that result decides whether the desktop's own
 * tools are started. Where the MIME database or desktop cache tool is absent or fails, the text
 * helpers here merge the needed lines into the lookup files instead. The user's default
 * application list comes last and is merged without replacing an existing entry. Tools are found
 * and run with the environment the caller passes in, not the process's own.
 */
#include "platform/xdg.h"

#include "platform/safe_file.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cctype>
#include <chrono>
#include <system_error>
#include <thread>

namespace korvant::platform {

namespace fs = std::filesystem;

namespace {

// 4 MiB; for a larger file ReadRegularFile throws and ReadOrEmpty returns an empty string.
constexpr std::uint64_t kReadLimit = 4u << 20;
// A desktop tool that hangs must not hold up the program for long.
constexpr auto kToolTimeout = std::chrono::seconds(30);

// Callers merge into whatever comes back, so a file that does not exist yet is treated as empty
// text and gets its first lines that way.
std::string ReadOrEmpty(const fs::path& file) {
    std::error_code ec;
    if (!fs::exists(file, ec)) return {};
    try {
        return ReadRegularFile(file, kReadLimit);
    } catch (const EFileError&) {
        return {};
    }
}

// Writes the file when its content differs; true when it was written.
bool WriteIfChanged(const fs::path& file, const std::string& content) {
    std::error_code ec;
    // The existence test matters when the content is empty: a missing file also reads as empty and
    // would otherwise pass for unchanged.
    if (fs::exists(file, ec) && ReadOrEmpty(file) == content) return false;
    fs::create_directories(file.parent_path(), ec);
    // An EFileError from the write is not caught here and ends the whole registration.
    SafeWriteFile(file, content);
    return true;
}

// Works for element text and for attribute values in double quotes, which is why the apostrophe
// needs no entity. Each input character is handled once, so an ampersand that was just inserted is
// not escaped again.
std::string XmlEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// Icon files are named after the type with a dash, since a slash would be taken as a folder:
// "text/plain" becomes "text-plain".
std::string MimeIconName(const std::string& mime) {
    std::string s = mime;
    for (char& c : s)
        if (c == '/') c = '-';
    return s;
}

// A final newline produces no extra empty line, and a carriage return at a line's end is dropped:
// "a\r\nb\n" gives "a" and "b".
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        pos = end + 1;
    }
    return lines;
}

// Ends each line with a newline, the last one too. Splitting and joining a text therefore gives a
// normal form, which the comparisons below use so that differing line endings do not count as a
// change.
std::string JoinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

// The list value of a key file with `first` in front and no other copy of it.
std::string ListWithFirst(const std::string& value, const std::string& first) {
    std::string out = first + ";";
    std::size_t pos = 0;
    while (pos < value.size()) {
        std::size_t end = value.find(';', pos);
        if (end == std::string::npos) end = value.size();
        const std::string item = value.substr(pos, end - pos);
        // Empty items vanish, so a missing or doubled semicolon does no harm: "x;;y" with y first
        // becomes "y;x;".
        if (!item.empty() && item != first) out += item + ";";
        pos = end + 1;
    }
    return out;
}

// Puts `first` at the head of the list `key` in `group` of a key file (mimeapps.list,
// mimeinfo.cache), keeping every other line. With `onlyIfMissing` a key that is there stays
// as it is (a default the user chose).
std::string MergeKeyFileList(const std::string& text, const std::string& group,
                             const std::string& key, const std::string& first,
                             bool onlyIfMissing = false) {
    std::vector<std::string> lines = SplitLines(text);
    const std::string header = "[" + group + "]";
    std::size_t g = 0;
    while (g < lines.size() && lines[g] != header) ++g;
    if (g == lines.size()) {
        // A blank line sets the new group off from the text before it, unless the file is empty or
        // already ends with one.
        if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
        lines.push_back(header);
        lines.push_back(key + "=" + first + ";");
        return JoinLines(lines);
    }
    std::size_t i = g + 1;
    // The search stops at the next group header, because the same key may occur in other groups
    // with another meaning.
    for (; i < lines.size() && !(lines[i].size() > 0 && lines[i][0] == '['); ++i) {
        // The equals sign is part of the comparison, so a longer key that merely begins with this
        // one does not match.
        if (lines[i].rfind(key + "=", 0) == 0) {
            if (onlyIfMissing) return JoinLines(lines);
            lines[i] = key + "=" + ListWithFirst(lines[i].substr(key.size() + 1), first);
            return JoinLines(lines);
        }
    }
    // Here i is the next group's header or the end of the file, so the inserted line still belongs
    // to the wanted group.
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(i), key + "=" + first + ";");
    return JoinLines(lines);
}

// Adds a line to a plain list file (globs2, types) unless it is there.
std::string MergeLine(const std::string& text, const std::string& line) {
    std::vector<std::string> lines = SplitLines(text);
    for (const auto& l : lines)
        if (l == line) return text;
    lines.push_back(line);
    return JoinLines(lines);
}

// The entry counts as present when merging it would change nothing, so it must stand at the head
// of the list, not just somewhere in it: for y, "x;y;" gives false and "y;x;" gives true.
bool HasListItem(const std::string& text, const std::string& group, const std::string& key,
                 const std::string& first) {
    return MergeKeyFileList(text, group, key, first) == JoinLines(SplitLines(text)) &&
           !text.empty();
}

}  // namespace

// The text depends only on the fields of the type, so an unchanged type yields identical bytes and
// WriteIfChanged leaves the package file alone.
std::string XdgMimePackage(const TXdgFileType& type) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
           "  <mime-type type=\"" +
           XmlEscape(type.MimeType) +
           "\">\n"
           "    <comment>" +
           XmlEscape(type.Comment) +
           "</comment>\n"
           "    <icon name=\"" +
           XmlEscape(type.IconName) +
           "\"/>\n"
           "    <glob pattern=\"" +
           XmlEscape(type.Glob) +
           "\"/>\n"
           "  </mime-type>\n"
           "</mime-info>\n";
}

// Builds the text in two layers: first the quoting of the Exec argument, then the escaping of the
// desktop file's string value. The path /a$b is first quoted as "/a\$b" and then stored as
// "/a\\$b". An empty path becomes a pair of quotes, so it remains an argument.
std::string DesktopExecQuote(const std::string& path) {
    bool plain = !path.empty();
    for (char c : path)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '.' || c == '-' ||
              c == '_' || c == '+' || static_cast<unsigned char>(c) >= 0x80))
            plain = false;
    std::string out;
    if (plain) {
        out = path;
    } else {
        out = "\"";
        for (char c : path) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
            out += c;
        }
        out += '"';
    }
    // A desktop file reads "\\" in a string as one backslash, so escapes are doubled there.
    std::string escaped;
    for (char c : out) {
        if (c == '\\') escaped += '\\';
        // A percent sign starts a field code in an Exec line; doubled, it stands for itself.
        if (c == '%') escaped += '%';
        escaped += c;
    }
    return escaped;
}

// Searches the PATH of the given environment; if it holds several, the last one counts. An empty
// result means not found.
fs::path FindProgram(const std::string& name, const std::vector<std::string>& environment) {
    std::string path;
    for (const auto& e : environment)
        if (e.rfind("PATH=", 0) == 0) path = e.substr(5);
    std::size_t pos = 0;
    while (pos <= path.size() && !path.empty()) {
        std::size_t end = path.find(':', pos);
        if (end == std::string::npos) end = path.size();
        const std::string dir = path.substr(pos, end - pos);
        // Empty and relative entries are skipped, so the result does not depend on the current
        // folder.
        if (!dir.empty() && dir[0] == '/') {
            const fs::path candidate = fs::path(dir) / name;
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        pos = end + 1;
    }
    return {};
}

// Starts the program directly, without a shell, so arguments need no quoting. Returns its exit
// code, or -1 when it could not be started, ran past the time limit or was ended by a signal.
int RunProgram(const fs::path& program, const std::vector<std::string>& args,
               const std::vector<std::string>& environment) {
    std::vector<std::string> argvText{program.string()};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of argvText, which must not be changed or destroyed
    // before posix_spawn has returned. The same holds for envText below.
    for (auto& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText = environment;
    std::vector<char*> envp;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With all three standard streams on /dev/null, a tool cannot wait for terminal input or mix
    // its messages into the program's output.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc =
        ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;

    const auto deadline = std::chrono::steady_clock::now() + kToolTimeout;
    int status = 0;
    for (;;) {
        // WNOHANG makes the wait return at once, so the loop can watch the deadline, sleeping 10
        // ms between looks.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) return -1;
        // After the kill, a blocking wait collects the child so that no zombie process remains.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TXdgResult RegisterXdgFileType(const TXdgFileType& type, const TXdgPlace& place) {
    TXdgResult result;
    const fs::path mime = place.DataHome / "mime";
    const fs::path apps = place.DataHome / "applications";
    const fs::path icons = place.DataHome / "icons" / "hicolor" / "scalable";
    // False means either that the tool was not found or that it did not exit with 0, and the
    // callers fall back the same way for both. The name is recorded before the start, so ToolsRun
    // also lists tools that failed.
    auto run = [&](const std::string& tool, const std::vector<std::string>& args) {
        const fs::path program = FindProgram(tool, place.Environment);
        if (program.empty()) return false;
        result.ToolsRun.push_back(tool);
        return RunProgram(program, args, place.Environment) == 0;
    };

    bool iconsChanged = WriteIfChanged(icons / "apps" / (type.IconName + ".svg"), type.IconSvg);
    // The operator |= always evaluates its right side; with || the second icon would not be
    // written whenever the first had changed.
    iconsChanged |=
        WriteIfChanged(icons / "mimetypes" / (MimeIconName(type.MimeType) + ".svg"), type.IconSvg);
    const bool mimeChanged =
        WriteIfChanged(mime / "packages" / (type.IconName + ".xml"), XdgMimePackage(type));
    const bool desktopChanged = WriteIfChanged(apps / type.DesktopId, type.DesktopEntry);
    result.FilesChanged = iconsChanged || mimeChanged || desktopChanged;

    // The MIME database: the tool builds it from the packages; without it the glob files.
    std::error_code ec;
    // A missing globs2 also triggers the build, so a database that was never made is caught even
    // when the package file is already current.
    if (mimeChanged || !fs::exists(mime / "globs2", ec)) {
        if (!run("update-mime-database", {mime.string()})) {
            const fs::path globs2 = mime / "globs2";
            // For the type text/x-a and the glob *.a this adds "50:text/x-a:*.a" here and
            // "text/x-a:*.a" to globs, while types gets the bare type name.
            WriteIfChanged(globs2,
                           MergeLine(ReadOrEmpty(globs2), "50:" + type.MimeType + ":" + type.Glob));
            const fs::path globs = mime / "globs";
            WriteIfChanged(globs, MergeLine(ReadOrEmpty(globs), type.MimeType + ":" + type.Glob));
            const fs::path types = mime / "types";
            WriteIfChanged(types, MergeLine(ReadOrEmpty(types), type.MimeType));
        }
    }

    // The desktop entries' MIME cache.
    const fs::path cache = apps / "mimeinfo.cache";
    // The cache is also checked when the desktop entry is unchanged, since it may be missing or
    // list another program first.
    if (desktopChanged ||
        !HasListItem(ReadOrEmpty(cache), "MIME Cache", type.MimeType, type.DesktopId)) {
        if (!run("update-desktop-database", {apps.string()}))
            WriteIfChanged(cache, MergeKeyFileList(ReadOrEmpty(cache), "MIME Cache", type.MimeType,
                                                   type.DesktopId));
    }

    // The default application, unless the user chose another: the standard file first, then
    // the tool for the desktop's own store.
    const fs::path list = place.ConfigHome / "mimeapps.list";
    std::string text = ReadOrEmpty(list);
    // Compared in normal form, because the merges below return joined lines; otherwise a file with
    // CRLF endings would look changed.
    const std::string before = JoinLines(SplitLines(text));
    text = MergeKeyFileList(text, "Default Applications", type.MimeType, type.DesktopId, true);
    text = MergeKeyFileList(text, "Added Associations", type.MimeType, type.DesktopId, true);
    if (text != before) {
        WriteIfChanged(list, text);
        // The result is ignored because the list file has already been written at this point.
        run("xdg-mime", {"default", type.DesktopId, type.MimeType});
        result.FilesChanged = true;
    }
    return result;
}

}  // namespace korvant::platform

// A file type for the desktop (freedesktop.org): a MIME type with its glob, a desktop entry
// that opens it, icons, and the desktop entry as the type's default application, installed
// for the current user. The standard tools (update-mime-database, update-desktop-database,
// xdg-mime) are run where they are found; where not, their files are written directly.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace korvant::platform {

struct TXdgFileType {
    std::string MimeType;      // "application/x-korvant-calculation"
    std::string Comment;       // "Korvant fil"
    std::string Glob;          // "*.ls"
    std::string DesktopId;     // "korvant.desktop"
    std::string DesktopEntry;  // the whole desktop file
    std::string IconName;      // "korvant"
    std::string IconSvg;       // the icon as SVG; also the MIME type's icon
};

// Where the files go and what the tools see.
struct TXdgPlace {
    std::filesystem::path DataHome;    // $XDG_DATA_HOME or ~/.local/share
    std::filesystem::path ConfigHome;  // $XDG_CONFIG_HOME or ~/.config
    // The tools' environment ("NAME=value"); PATH in it is where they are looked for.
    std::vector<std::string> Environment;
};

// What RegisterXdgFileType did, for the log and the tests.
struct TXdgResult {
    bool FilesChanged = false;  // a file was written because its content differed
    std::vector<std::string> ToolsRun;
};

// The MIME package text of the type (shared-mime-info XML).
std::string XdgMimePackage(const TXdgFileType& type);

// A path as a desktop entry's Exec argument: quoted when needed, "%" doubled.
std::string DesktopExecQuote(const std::string& path);

// Installs the type. Throws std::runtime_error when a file cannot be written; a tool that
// fails is not an error (its files stay as they were written).
TXdgResult RegisterXdgFileType(const TXdgFileType& type, const TXdgPlace& place);

// The program `name` as found in the PATH of `environment`, or empty.
std::filesystem::path FindProgram(const std::string& name,
                                  const std::vector<std::string>& environment);

// Runs a program with the arguments and environment, its output discarded, and waits for it.
// Returns its exit code, or -1 when it could not be started or did not end normally.
int RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
               const std::vector<std::string>& environment);

}  // namespace korvant::platform

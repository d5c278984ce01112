// The program's folders and settings files, resolved once at start. Every folder value is a
// full path ending in "/".
//
// Threads: the folders are resolved on the main thread (InitializeFolders at start; resolving
// may show a message and reads settings files through the INI list). Once resolved,
// ProgramFolder, BaseName, LocalDataDir and the names built from them only read and may be
// called from any thread; DataDir, FindDataFile, UserSettingsFile, ResetFolders and
// CleanUpWrongInstallation stay on the main thread.
#pragma once

#include <filesystem>
#include <string_view>

namespace korvant::support {

// Resolves the folders (showing the one warning about a configured folder that does not
// exist) and, when `cleanUp`, removes a wrong installation from the local data directory.
// Called once at start; the getters below resolve on first use when it was not called.
void InitializeFolders(bool cleanUp = true);
// Forgets the resolved folders, so the next use resolves them again from the inputs (tests).
void ResetFolders();

std::filesystem::path ProgramFolder();
// The program file's name up to its first ".".
std::string BaseName();
std::filesystem::path LocalDataDir();
// `Datadir` of section "Config" of the program settings file when it names a folder that
// exists, else the local data directory. Read on every call, so it follows changes.
std::filesystem::path DataDir();
std::filesystem::path DocumentsFolder();   // XDG documents folder, or ~/Documents
std::filesystem::path TempFolder();        // $TMPDIR, or /tmp
std::filesystem::path UserConfigFolder();  // $XDG_CONFIG_HOME, or ~/.config

// configuration folder + "Tavlo/" + base name + "/" + base name + ".ini"; the folders are
// created when missing (a failure leaves the path as it is).
std::filesystem::path UserSettingsFile();
// local data directory + base name + ".ini"
std::filesystem::path ProgramSettingsFile();
// program folder + base name + "w.dir", or + ".dir" when that does not exist
std::filesystem::path FolderFile();

// local data directory + name when that exists, else program folder + name when that
// exists, else local data directory + name.
std::filesystem::path FindDataFile(std::string_view name);

// True when a test file can be created in the folder and removed again.
bool IsWritableFolder(const std::filesystem::path& folder);

// The clean-up of a copy of the program in a local data directory other than the program
// folder. Returns the number of files deleted. Run by InitializeFolders.
int CleanUpWrongInstallation();

}  // namespace korvant::support

// The calculation file type: ".ls" in the registry, and for the desktop the MIME type
// application/x-korvant-calculation with Korvant's desktop entry as its default application.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace korvant::persist {

inline constexpr const char* kCalcMimeType = "application/x-korvant-calculation";

// Where the registration goes.
struct TFileTypePlace {
    std::filesystem::path RegistryFolder;  // the hive files
    std::filesystem::path DataHome;        // $XDG_DATA_HOME
    std::filesystem::path ConfigHome;      // $XDG_CONFIG_HOME
    std::vector<std::string> Environment;  // what the desktop tools see (PATH, HOME, XDG_...)
};

// From the process's inputs (support/system.h): HOME, XDG_DATA_HOME, XDG_CONFIG_HOME, PATH.
TFileTypePlace DefaultFileTypePlace();

// Registers the file type for the running program (support's program folder and base name).
// Failures are ignored, as a missing association must not stop the program; false tells.
bool RegisterFileType(const TFileTypePlace& place = DefaultFileTypePlace());

// The desktop entry of the program at `program`.
std::string KorvantDesktopEntry(const std::filesystem::path& program);

}  // namespace korvant::persist

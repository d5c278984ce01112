/*
 * Makes the running program the current user's handler for .ls files, once through registry keys
 * and once through XDG desktop files. DefaultFileTypePlace works out the target folders and the
 * tools' environment from the process's inputs. RegisterFileType derives all names from the
 * program's base name and runs the two registrations independently, so an exception in the first
 * does not stop the second. The registry class uses the base name as it is, the desktop id and
 * icon name its lower-case form.
 */
#include "app/persist/file_type.h"

#include "platform/registry.h"
#include "platform/xdg.h"
#include "support/folders.h"
#include "support/system.h"

#include <cctype>
#include <exception>
#include <optional>

namespace korvant::persist {

namespace fs = std::filesystem;

namespace {

// The program's icon: a calculator sheet with a rising course. Also the icon of its files.
constexpr const char* kIconSvg = R"(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">
  <rect x="6" y="4" width="52" height="56" rx="6" fill="#1f4e79"/>
  <rect x="12" y="10" width="40" height="16" rx="2" fill="#e8f1f8"/>
  <polyline points="15,23 24,18 31,20 40,13 49,14" fill="none" stroke="#2e8b57" stroke-width="2.5"/>
  <g fill="#e8f1f8">
    <rect x="12" y="31" width="11" height="9" rx="1.5"/>
    <rect x="26.5" y="31" width="11" height="9" rx="1.5"/>
    <rect x="41" y="31" width="11" height="9" rx="1.5"/>
    <rect x="12" y="44" width="11" height="9" rx="1.5"/>
    <rect x="26.5" y="44" width="11" height="9" rx="1.5"/>
  </g>
  <rect x="41" y="44" width="11" height="9" rx="1.5" fill="#f0a030"/>
</svg>
)";

std::string Lower(std::string s) {
    // tolower is undefined for negative values other than EOF, and bytes of UTF-8 letters are
    // negative where char is signed, hence the cast.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::optional<std::string> Env(const char* name) {
    // With no getter installed, a variable counts as unset.
    const auto& get = support::SystemInputs().GetEnv;
    if (!get) return std::nullopt;
    return get(name);
}

fs::path EnvFolder(const char* name, const fs::path& fallback) {
    // The XDG rules have relative paths ignored, so an empty value or "share" gives the fallback,
    // while "/srv/share" is used.
    if (auto v = Env(name); v && !v->empty() && (*v)[0] == '/') return *v;
    return fallback;
}

void RegisterInRegistry(const fs::path& folder, const std::string& base, const fs::path& program) {
    using platform::TRegistry;
    TRegistry reg(platform::TRegRoot::CurrentUser, folder);
    // The extension key only names the class; the class key and its subkeys hold the description,
    // the icon and the open command. Quotes around %1 keep a file path with spaces as one
    // argument.
    if (reg.OpenKey("\\Software\\Classes\\.ls", true)) reg.WriteString("", base);
    if (reg.OpenKey("\\Software\\Classes\\" + base, true)) reg.WriteString("", "Korvant fil");
    if (reg.OpenKey("\\Software\\Classes\\" + base + "\\DefaultIcon", true))
        reg.WriteString("", program.string() + ",0");
    if (reg.OpenKey("\\Software\\Classes\\" + base + "\\shell\\open\\command", true))
        reg.WriteString("", program.string() + " \"%1\"");
    reg.CloseKey();
    // Keys of an old registration directly under the root.
    try {
        // Exceptions are swallowed here, so that this cleanup cannot turn the finished
        // registration above into a failure.
        reg.DeleteKey("\\.ls");
        reg.DeleteKey("\\" + base);
    } catch (const std::exception&) {}
}

}  // namespace

TFileTypePlace DefaultFileTypePlace() {
    TFileTypePlace place;
    const fs::path home = Env("HOME").value_or("/");
    place.ConfigHome = support::UserConfigFolder();
    // With HOME=/home/u and no XDG_DATA_HOME this is /home/u/.local/share.
    place.DataHome = EnvFolder("XDG_DATA_HOME", home / ".local" / "share");
    place.RegistryFolder = place.ConfigHome / "Tavlo" / "registry";
    // Both XDG homes are passed as resolved above, even if the process has them unset, so the
    // desktop tools look in the same folders the files are written to.
    place.Environment = {
        "HOME=" + home.string(),
        "PATH=" + Env("PATH").value_or("/usr/local/bin:/usr/bin:/bin"),
        "XDG_DATA_HOME=" + place.DataHome.string(),
        "XDG_CONFIG_HOME=" + place.ConfigHome.string(),
    };
    // Passed on only when set, so that an unset variable stays unset for the tools.
    for (const char* name : {"XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "XDG_CURRENT_DESKTOP", "LANG"})
        if (auto v = Env(name)) place.Environment.push_back(std::string(name) + "=" + *v);
    return place;
}

// The %f, which the desktop replaces by one file path, is added after the quoting, because field
// codes must not stand inside a quoted argument.
std::string KorvantDesktopEntry(const fs::path& program) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Korvant\n"
           "GenericName=Finanskalkulator\n"
           "Comment=Leasing- og lånekalkyler\n"
           "Exec=" +
           platform::DesktopExecQuote(program.string()) +
           " %f\n"
           "Icon=" +
           Lower(program.filename().string()) +
           "\n"
           "Terminal=false\n"
           "MimeType=" +
           std::string(kCalcMimeType) +
           ";\n"
           "Categories=Office;Finance;\n";
}

bool RegisterFileType(const TFileTypePlace& place) {
    const std::string base = support::BaseName();
    const fs::path program = support::ProgramFolder() / base;
    bool ok = true;
    try {
        RegisterInRegistry(place.RegistryFolder, base, program);
    } catch (const std::exception&) {
        ok = false;
    }
    try {
        platform::TXdgFileType type;
        type.MimeType = kCalcMimeType;
        type.Comment = "Korvant fil";
        type.Glob = "*.ls";
        // This must equal the Icon line of the desktop entry, or the installed icon is not found.
        // Both lower-case the same base name: Korvant gives the icon korvant and the id
        // korvant.desktop.
        type.IconName = Lower(base);
        type.DesktopId = Lower(base) + ".desktop";
        type.DesktopEntry = KorvantDesktopEntry(program);
        type.IconSvg = kIconSvg;
        platform::RegisterXdgFileType(type, {place.DataHome, place.ConfigHome, place.Environment});
    } catch (const std::exception&) {
        ok = false;
    }
    return ok;
}

}  // namespace korvant::persist

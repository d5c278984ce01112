// The registry of the platform: keys under a few roots, each key holding named text and
// number values and subkeys, kept as one INI-format hive file per root in the user's
// configuration folder ("HKEY_CURRENT_USER.reg" ...), in the REGEDIT4 text form:
//
//   [HKEY_CURRENT_USER\Software\Classes\.ls]
//   @="Korvant"
//   "Versjon"=dword:00000002
//
// Key and value names are compared without regard to case (ASCII letters). Texts are UTF-8.
// Each change rewrites the hive file through the safe write, under an exclusive lock of a lock
// file beside it, so two programs changing one hive do not lose each other's keys.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace korvant::platform {

enum class TRegRoot { ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig };

// "HKEY_CURRENT_USER" and so on.
std::string_view RegRootName(TRegRoot root);

// A hive that cannot be written, or a value of the wrong type.
class ERegistryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The folder of the hive files. Default: $XDG_CONFIG_HOME (or ~/.config) + "Tavlo/registry/".
std::filesystem::path RegistryFolder();
// Sets the folder for the whole process (an empty path restores the default).
void SetRegistryFolder(const std::filesystem::path& folder);

class TRegistry {
public:
    // Works on the hive of `root` in `folder` (empty: RegistryFolder()).
    explicit TRegistry(TRegRoot root = TRegRoot::CurrentUser, std::filesystem::path folder = {});

    TRegRoot RootKey() const { return root_; }
    void SetRootKey(TRegRoot root);
    std::filesystem::path HiveFile() const;

    // Opens a key: a name starting with "\" from the root, any other below the current key.
    // A missing key is created when `canCreate` (with every key above it), else false.
    bool OpenKey(std::string_view key, bool canCreate);
    void CloseKey();
    // The current key's path below the root ("" for the root itself).
    const std::string& CurrentPath() const { return current_; }

    bool KeyExists(std::string_view key) const;
    // Deletes the key with every subkey; false when it did not exist.
    bool DeleteKey(std::string_view key);
    std::vector<std::string> GetKeyNames() const;

    // Values of the current key; the empty name is the key's default value.
    bool ValueExists(std::string_view name) const;
    bool DeleteValue(std::string_view name);
    std::vector<std::string> GetValueNames() const;
    void WriteString(std::string_view name, std::string_view value);
    // Empty when the value is missing; ERegistryError when it is a number.
    std::string ReadString(std::string_view name) const;
    void WriteInteger(std::string_view name, std::int32_t value);
    // ERegistryError when the value is missing or not a number.
    std::int32_t ReadInteger(std::string_view name) const;

private:
    std::string Resolve(std::string_view key) const;
    TRegRoot root_;
    std::filesystem::path folder_;
    std::string current_;
};

}  // namespace korvant::platform

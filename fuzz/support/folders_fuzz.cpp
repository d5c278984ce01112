// Folder files, the configuration file they name, the program settings file and a "/path="
// argument from random bytes (four parts split at NUL bytes), resolved as at start: every
// folder must end in "/", the local data directory and the data directory must exist, and the
// clean-up of a wrong installation may never remove a file of the program folder.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_util.h"
#include "support/folders.h"
#include "support/ini.h"
#include "support/message.h"
#include "support/system.h"

namespace fs = std::filesystem;
using namespace korvant::support;

namespace {

void Check(bool ok, const char* what) { fuzz_util::Check(ok, "folders_fuzz", what); }

// Parent folders are made first because ofstream creates none. The temporary stream is closed at
// the end of the statement, so the bytes are on file before the next step reads them.
void Write(const fs::path& p, std::string_view bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool EndsWithSlash(const fs::path& p) {
    const std::string s = p.string();
    return !s.empty() && s.back() == '/';
}

// Compares the places that both paths resolve to, so links and ".." in the existing part are
// followed first. With root /t/r, the path /t/x becomes "../x" and is refused, /t/r/a becomes "a"
// and passes, and the root itself gives "." and passes too.
bool Under(const fs::path& p, const fs::path& root) {
    const fs::path rel = fs::weakly_canonical(p).lexically_relative(fs::weakly_canonical(root));
    return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // In order: the folder file, the configuration file, the settings file and the argument. With
    // too few NUL bytes the later parts stay empty.
    std::vector<std::string> parts(4);
    std::size_t part = 0;
    for (std::size_t i = 0; i < size; ++i) {
        // Only the first three NUL bytes split; later ones belong to the last part. The bytes a 0
        // b 0 c 0 d 0 e give "a", "b", "c" and "d", NUL, "e".
        if (data[i] == 0 && part < 3)
            ++part;
        else
            parts[part] += static_cast<char>(data[i]);
    }
    const fs::path root = fuzz_util::ScratchFolder("folders-fuzz"), prog = root / "prog",
                   local = root / "local";
    // Files left by the previous input would otherwise influence this one.
    fs::remove_all(root);
    fs::create_directories(prog);
    fs::create_directories(local);
    Write(prog / "Korvant", "program");
    Write(prog / "Korvantw.dir", parts[0]);
    Write(prog / "cfg.ini", parts[1]);
    Write(prog / "data.txt", "program data");
    Write(local / "Korvant.ini", parts[2]);
    Write(local / "data.txt", "local data");
    if (size % 3 == 0) Write(local / "Korvant", "a copy in the wrong place");
    fs::create_directories(root / "annen");

    SetMessageHook([](TMessageKind, std::string_view, std::string_view) {});
    TSystemInputs& inputs = SystemInputs();
    const std::string arg = parts[3];
    // The functions stay in the shared inputs after this call returns, so they capture copies;
    // references to the locals would dangle. An empty fourth part means no argument at all, not
    // "/path=" without a value.
    inputs.CommandLine = [arg] {
        return arg.empty() ? std::vector<std::string>{} : std::vector<std::string>{"/path=" + arg};
    };
    inputs.ProgramFile = [prog] { return prog / "Korvant"; };
    // Names other than these three count as unset, which keeps the machine's own environment out
    // of the result.
    inputs.GetEnv = [root](const std::string& name) -> std::optional<std::string> {
        if (name == "HOME") return (root / "home").string();
        if (name == "XDG_CONFIG_HOME") return (root / "config").string();
        if (name == "TMPDIR") return (root / "tmp").string();
        return std::nullopt;
    };
    // Must follow the files and inputs above, since the folders are to be worked out from them.
    ResetFolders();

    // Built from a string to keep the final slash: as paths, "/x/prog" and "/x/prog/" are not
    // equal.
    Check(ProgramFolder() == fs::path(prog.string() + "/"), "the program folder moved");
    Check(BaseName() == "Korvant", "the base name changed");
    for (const fs::path& folder :
         {LocalDataDir(), DataDir(), TempFolder(), DocumentsFolder(), UserConfigFolder()})
        Check(EndsWithSlash(folder), "a folder without its slash");
    Check(fs::is_directory(LocalDataDir()), "a local data directory that does not exist");
    Check(fs::is_directory(DataDir()), "a data directory that does not exist");
    const fs::path found = FindDataFile("data.txt");
    Check(found == LocalDataDir() / "data.txt" || found == ProgramFolder() / "data.txt",
          "a data file from elsewhere");
    (void)ProgramSettingsFile();
    (void)FolderFile();

    // The clean-up deletes files: only where this run made them.
    if (Under(LocalDataDir(), root)) {
        CleanUpWrongInstallation();
        for (const char* name : {"Korvant", "Korvantw.dir", "cfg.ini", "data.txt"})
            Check(fs::exists(prog / name), "the clean-up removed a file of the program");
    }
    IniFileList();
    ResetFolders();
    return 0;
}

// Program folders, the local data directory, settings files and the wrong-installation clean-up.
#include "support/folders.h"
#include "support/ini.h"

#include "test_util.h"

#include <gtest/gtest.h>

using namespace korvant::support;
using namespace korvant::support::test;
namespace fs = std::filesystem;

namespace {
// One entry of proc.Shown holds the caption and the text joined by a bar, so the whole message is
// compared in one go.
const std::string kWarning =
    "Advarsel|Angitt katalog for applikasjonsdata og konfigurasjon eksisterer ikke!";
}

// With neither a path argument nor a folder file, the local data folder and the data folder both
// fall back to the program folder.
TEST(Folders, NothingConfiguredAllCoincide) {
    TFakeProcess proc;
    InitializeFolders();
    EXPECT_EQ(ProgramFolder().string(), Slash(proc.ProgramDir));
    EXPECT_EQ(BaseName(), "Korvant");
    EXPECT_EQ(LocalDataDir(), ProgramFolder());
    EXPECT_EQ(DataDir(), ProgramFolder());
    EXPECT_EQ(ProgramSettingsFile(), proc.ProgramDir / "Korvant.ini");
    // This test writes no folder file, yet FolderFile still names the one without the "w", so a
    // returned path does not mean that the file exists.
    EXPECT_EQ(FolderFile(), proc.ProgramDir / "Korvant.dir");
    EXPECT_TRUE(proc.Shown.empty());
}

TEST(Folders, BaseNameStopsAtTheFirstDot) {
    TFakeProcess proc;
    // A plain stem would strip only the last extension and give "Korvant.bin". The name is cut at
    // the first dot, because the .ini and .dir names are built from it.
    proc.ProgramFile = proc.ProgramDir / "Korvant.bin.old";
    EXPECT_EQ(BaseName(), "Korvant");
}

TEST(Folders, PathArgumentWinsOverFolderFiles) {
    TFakeProcess proc;
    // Both folders exist, so the result is decided by precedence and not by one of them being
    // missing.
    const fs::path arg = proc.Dir("arg"), file = proc.Dir("file");
    WriteFile(proc.ProgramDir / "Korvantw.dir", "[Path]\r\nLocalPath=" + file.string() + "\r\n");
    // The argument is found behind a document name, so its position on the command line does not
    // matter.
    proc.Args = {"kalkyle.ls", "/path=" + arg.string()};
    // Compared as text, because the folder functions return a trailing slash and a path with one
    // is not equal to the same path without it.
    EXPECT_EQ(LocalDataDir().string(), Slash(arg));
    EXPECT_EQ(ProgramSettingsFile(), arg / "Korvant.ini");
    EXPECT_TRUE(proc.Shown.empty());
}

TEST(Folders, FolderFilesAndTheirOrder) {
    TFakeProcess proc;
    // Each source points to its own existing folder, so the folder that comes back tells which
    // source was used.
    const fs::path viaConfig = proc.Dir("via-config"), viaW = proc.Dir("via-w"),
                   viaDir = proc.Dir("via-dir");
    WriteFile(proc.ProgramDir / "Korvant.dir", "[Path]\r\nLocalPath=" + viaDir.string() + "\r\n");
    EXPECT_EQ(FolderFile(), proc.ProgramDir / "Korvant.dir");
    EXPECT_EQ(LocalDataDir().string(), Slash(viaDir));

    // The folder is resolved once and then kept. Without this reset the next lookup would still
    // answer via-dir, whatever is written below.
    ResetFolders();
    // The "w" file is preferred, and its LocalConfigFile names another file holding the path.
    const fs::path config = proc.Root() / "lokal.cfg";
    WriteFile(config, "[Path]\r\nLocalPath=" + viaConfig.string() + "\r\n");
    // The lower-case section name is found too. Both keys are present, so this pins that
    // LocalConfigFile is tried before LocalPath.
    WriteFile(proc.ProgramDir / "Korvantw.dir", "[path]\r\nLocalConfigFile=" + config.string() +
                                                    "\r\nLocalPath=" + viaW.string() + "\r\n");
    EXPECT_EQ(FolderFile(), proc.ProgramDir / "Korvantw.dir");
    EXPECT_EQ(LocalDataDir().string(), Slash(viaConfig));

    ResetFolders();
    fs::remove(config);  // a missing config file: the folder file's own LocalPath
    EXPECT_EQ(LocalDataDir().string(), Slash(viaW));

    ResetFolders();  // Windows-1252 folder names and relative names from the program folder
    // On disk the letter is the two UTF-8 bytes C3 A5, while the folder file stores it as the
    // single byte E5. The value has to be converted before it is joined to the program folder, or
    // the folder is not found.
    const fs::path norsk = proc.Dir("prog/d\xC3\xA5ta");
    WriteFile(proc.ProgramDir / "Korvantw.dir", "[Path]\r\nLocalPath=d\xE5ta\r\n");
    EXPECT_EQ(LocalDataDir().string(), Slash(norsk));
    EXPECT_TRUE(proc.Shown.empty());
}

// The argument, the named config file and the folder file's own path all point to missing folders.
// The fallback is the program folder, with one warning for the whole search and not one per
// source.
TEST(Folders, MissingConfiguredFoldersWarnOnce) {
    TFakeProcess proc;
    const fs::path config = proc.Root() / "lokal.cfg";
    WriteFile(config, "[Path]\r\nLocalPath=/finnes/ikke/a\r\n");
    WriteFile(proc.ProgramDir / "Korvantw.dir",
              "[Path]\r\nLocalConfigFile=" + config.string() + "\r\nLocalPath=/finnes/ikke/b\r\n");
    proc.Args = {"/path=/finnes/ikke/c"};
    InitializeFolders();
    EXPECT_EQ(LocalDataDir(), ProgramFolder());
    EXPECT_EQ(proc.Shown, std::vector<std::string>{kWarning});
    EXPECT_EQ(proc.Kinds, std::vector<TMessageKind>{TMessageKind::Warning});
    InitializeFolders();
    LocalDataDir();
    EXPECT_EQ(proc.Shown.size(), 1u);  // resolved once

    // Shown is not cleared by the reset, so a count that stays at 1 means the valid argument
    // resolved without a new warning.
    ResetFolders();
    proc.Args = {"/path=" + proc.Dir("ok").string()};
    EXPECT_EQ(LocalDataDir().string(), Slash(proc.Root() / "ok"));
    EXPECT_EQ(proc.Shown.size(), 1u);
}

// Unlike the local folder, DataDir is worked out from the settings file at each call. That is why
// no ResetFolders is needed between the steps here.
TEST(Folders, DataDirFollowsTheConfigSection) {
    TFakeProcess proc;
    const fs::path local = proc.Dir("local"), data = proc.Dir("data");
    proc.Args = {"/path=" + local.string()};
    EXPECT_EQ(DataDir(), LocalDataDir());
    ASSERT_TRUE(IniWriteKey(ProgramSettingsFile(), "Config", "Datadir", data.string()));
    EXPECT_EQ(DataDir().string(), Slash(data));
    // A configured data folder that does not exist falls back to the local data folder without a
    // message, as the empty Shown at the end confirms.
    ASSERT_TRUE(IniWriteKey(ProgramSettingsFile(), "Config", "Datadir", "/finnes/ikke"));
    EXPECT_EQ(DataDir(), LocalDataDir());
    {
        // A change through an open handle is seen at once.
        TBrixIni settings(ProgramSettingsFile(), true);
        settings.UseSection("Config");
        settings.WriteString("Datadir", data.string());
        // The handle is still open, so the file on disk still names the missing folder. DataDir
        // can only get this value from the copy in memory that the open handles share.
        EXPECT_EQ(DataDir().string(), Slash(data));
    }
    EXPECT_TRUE(proc.Shown.empty());
}

TEST(Folders, UserFoldersAndSettingsFile) {
    TFakeProcess proc;
    EXPECT_EQ(UserConfigFolder().string(), Slash(proc.Home / ".config"));
    // The user folders follow the process environment at the time of the call, so the changes to
    // Env further down take effect without a reset.
    EXPECT_EQ(TempFolder().string(), Slash(proc.Env["TMPDIR"]));
    EXPECT_EQ(DocumentsFolder().string(), Slash(proc.Home / "Documents"));
    // Until this file exists the documents folder is Home/Documents. The comment and the desktop
    // entry must be passed over, and $HOME in the value is replaced by the home folder.
    WriteFile(
        proc.Home / ".config" / "user-dirs.dirs",
        "# "
        "comment\nXDG_DESKTOP_DIR=\"$HOME/Skrivebord\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumenter\"\n");
    EXPECT_EQ(DocumentsFolder().string(), Slash(proc.Home / "Dokumenter"));

    // Asking for the path also creates the folders above the file, so a caller can open it for
    // writing straight away.
    const fs::path settings = UserSettingsFile();
    EXPECT_EQ(settings, proc.Home / ".config" / "Tavlo" / "Korvant" / "Korvant.ini");
    EXPECT_TRUE(fs::is_directory(settings.parent_path()));
    proc.Env["XDG_CONFIG_HOME"] = (proc.Root() / "xdg").string();
    EXPECT_EQ(UserSettingsFile(), proc.Root() / "xdg" / "Tavlo" / "Korvant" / "Korvant.ini");
    proc.Env.erase("TMPDIR");
    // Without TMPDIR the answer is /tmp, again with the trailing slash.
    EXPECT_EQ(TempFolder().string(), "/tmp/");
}

// The local data folder is searched before the program folder. For a name found in neither, the
// path in the local folder is returned, so the caller must check that the file exists.
TEST(Folders, FindDataFileOrder) {
    TFakeProcess proc;
    const fs::path local = proc.Dir("local");
    proc.Args = {"/path=" + local.string()};
    WriteFile(proc.ProgramDir / "begge.rtf", "p");
    WriteFile(local / "begge.rtf", "l");
    WriteFile(proc.ProgramDir / "program.rtf", "p");
    EXPECT_EQ(FindDataFile("begge.rtf"), local / "begge.rtf");
    EXPECT_EQ(FindDataFile("program.rtf"), proc.ProgramDir / "program.rtf");
    EXPECT_EQ(FindDataFile("ingen.rtf"), local / "ingen.rtf");
}

TEST(Folders, IsWritableFolderNeverTouchesExistingFiles) {
    TTempDir dir;
    WriteFile(dir / "TESTXXXX.TMP", "brukerens fil");
    EXPECT_TRUE(IsWritableFolder(dir.path()));
    EXPECT_EQ(ReadFile(dir / "TESTXXXX.TMP"), "brukerens fil");
    // The single entry is the user's file, so the write check leaves nothing of its own behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    // Both a missing folder and a path that names a regular file count as not writable.
    EXPECT_FALSE(IsWritableFolder(dir / "ingen"));
    EXPECT_FALSE(IsWritableFolder(dir / "TESTXXXX.TMP"));
    // Root may write regardless of the permission bits, so the read-only case would fail when the
    // tests run as root.
    if (::geteuid() != 0) {
        fs::permissions(dir.path(), fs::perms(0555));
        EXPECT_FALSE(IsWritableFolder(dir.path()));
    }
}

namespace {

// A program folder and a wrong copy of the program in a separate local data directory.
struct TWrongInstallation {
    // Must be built before the folders are first resolved, since the path argument set here is
    // what makes Local the local data directory.
    explicit TWrongInstallation(TFakeProcess& proc) : Local(proc.Dir("local")) {
        for (const char* name : {"Korvant.ini", "LANETYPE.INI", "libleasing.so"})
            WriteFile(proc.ProgramDir / name, "program");
        // The copy of the program, "Korvant", is what marks the folder as a wrong installation.
        // Kontor.idb has no counterpart in the program folder and must survive as the user's own
        // data.
        for (const char* name : {"Korvant", "Korvant.ini", "libleasing.so", "Kontor.idb"})
            WriteFile(Local / name, "local");
        fs::create_directories(Local / "LANETYPE.INI");  // a folder is never deleted
        proc.Args = {"/path=" + Local.string()};
    }
    fs::path Local;
};

// Start of both clean-up messages. The folder with its trailing slash follows, and then an ending
// that depends on whether the files could be removed.
const std::string kCleanUp =
    "Korvant - ADVARSEL!|Det er funnet en feilinstallasjon plassert p\xC3\xA5 ";

}  // namespace

TEST(WrongInstallation, CopiesOfProgramFilesAreRemoved) {
    TFakeProcess proc;
    TWrongInstallation wrong(proc);
    // A link named like a program file, pointing out of the folder: neither it nor its target go.
    const fs::path outside = proc.Root() / "utenfor.txt";
    WriteFile(outside, "keep");
    // Gives the link a counterpart by name, so that it is spared for being a link and not merely
    // because its name is unknown.
    WriteFile(proc.ProgramDir / "lenke.txt", "program");
    fs::create_symlink(outside, wrong.Local / "lenke.txt");

    // The clean-up runs as part of InitializeFolders, with no separate call.
    InitializeFolders();
    ASSERT_EQ(proc.Shown.size(), 1u);
    EXPECT_EQ(proc.Shown[0], kCleanUp + Slash(wrong.Local) +
                                 ". Det vil bli foretatt automatisk opprydding for at den sentrale "
                                 "installasjonen skal fungere korrekt");
    for (const char* gone : {"Korvant", "Korvant.ini", "libleasing.so"})
        EXPECT_FALSE(fs::exists(wrong.Local / gone)) << gone;
    EXPECT_TRUE(fs::exists(wrong.Local / "Kontor.idb"));
    EXPECT_TRUE(fs::is_directory(wrong.Local / "LANETYPE.INI"));
    EXPECT_TRUE(fs::is_symlink(wrong.Local / "lenke.txt"));
    EXPECT_EQ(ReadFile(outside), "keep");
    for (const char* kept :
         {"Korvant", "Korvant.ini", "LANETYPE.INI", "libleasing.so", "lenke.txt"})
        EXPECT_EQ(ReadFile(proc.ProgramDir / kept), "program") << kept;

    InitializeFolders();  // once per run
    EXPECT_EQ(proc.Shown.size(), 1u);
}

TEST(WrongInstallation, NoCopyOrSameFolderMeansNoCleanUp) {
    TFakeProcess proc;
    TWrongInstallation wrong(proc);
    // Without the program itself in the folder the other matching names are not enough, and
    // Korvant.ini stays.
    fs::remove(wrong.Local / "Korvant");
    EXPECT_EQ(CleanUpWrongInstallation(), 0);
    EXPECT_TRUE(fs::exists(wrong.Local / "Korvant.ini"));

    // The program folder itself, reached through a link, is no wrong installation.
    ResetFolders();
    const fs::path alias = proc.Root() / "alias";
    fs::create_directory_symlink(proc.ProgramDir, alias);
    // The alias differs from the program folder as text but leads to the same place. Comparing
    // only the spelling would make the clean-up delete the program's own files.
    proc.Args = {"/path=" + alias.string()};
    EXPECT_EQ(CleanUpWrongInstallation(), 0);
    EXPECT_TRUE(fs::exists(proc.ProgramDir / "Korvant.ini"));
    EXPECT_TRUE(proc.Shown.empty());
}

TEST(WrongInstallation, ReadOnlyFolderIsOnlyReported) {
    if (::geteuid() == 0) GTEST_SKIP() << "folder permissions do not bind root";
    TFakeProcess proc;
    TWrongInstallation wrong(proc);
    // Removing a file needs write permission on its folder, not on the file, so this alone blocks
    // the whole clean-up.
    fs::permissions(wrong.Local, fs::perms(0555));
    EXPECT_EQ(CleanUpWrongInstallation(), 0);
    // Restored ahead of the ASSERT, which may leave the test early, so that the folder's contents
    // can still be removed afterwards.
    fs::permissions(wrong.Local, fs::perms::owner_all);
    ASSERT_EQ(proc.Shown.size(), 1u);
    EXPECT_EQ(proc.Shown[0],
              kCleanUp + Slash(wrong.Local) +
                  ", men det er ikke tilgang til \xC3\xA5 rydde oppp. Kontakt Tavlo!");
    EXPECT_TRUE(fs::exists(wrong.Local / "Korvant.ini"));
}

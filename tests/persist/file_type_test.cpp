// Registering the calculation file type in a temporary home.
#include "app/persist/file_type.h"

#include "platform/registry.h"
#include "platform/xdg.h"
#include "tests/support/test_util.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace korvant::persist;
using korvant::support::test::ReadFile;
using korvant::support::test::TFakeProcess;
using korvant::support::test::WriteFile;
namespace fs = std::filesystem;

namespace {

// Runs a command line with the environment of the registration and returns its output.
std::string Output(const TFileTypePlace& place, const std::string& command) {
    // env -i drops the environment of the test run, so the command sees only what
    // place.Environment lists. Each entry stands in single quotes, which holds only while no entry
    // contains a single quote itself.
    std::string line = "env -i";
    for (const auto& e : place.Environment) line += " '" + e + "'";
    line += " " + command + " 2>/dev/null";
    std::string out;
    // A popen that fails leaves out empty, so the caller sees a mismatch in its comparison and not
    // a separate error.
    if (FILE* p = ::popen(line.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

}  // namespace

TEST(FileType, RegistryKeysOfTheProgram) {
    TFakeProcess proc;
    // PATH must be set before DefaultFileTypePlace, which takes the environment as it finds it.
    // Pointing it at one folder of the test keeps the machine's own desktop tools out of the
    // search.
    proc.Env["PATH"] = proc.Dir("tomt").string();
    const TFileTypePlace place = DefaultFileTypePlace();
    EXPECT_EQ(place.RegistryFolder, proc.Home / ".config" / "Tavlo" / "registry");
    // An old registration directly under the root goes away.
    korvant::platform::TRegistry old(korvant::platform::TRegRoot::CurrentUser,
                                     place.RegistryFolder);
    ASSERT_TRUE(old.OpenKey("\\.ls", true));
    old.WriteString("", "Korvant");
    ASSERT_TRUE(RegisterFileType(place));

    korvant::platform::TRegistry reg(korvant::platform::TRegRoot::CurrentUser,
                                     place.RegistryFolder);
    // The expected texts are built from the program folder: with /x as ProgramDir the icon is
    // /x/Korvant,0 and the open command is /x/Korvant "%1", quotes included around the argument
    // only.
    const std::string program = (proc.ProgramDir / "Korvant").string();
    struct Case {
        const char* key;
        std::string value;
    };
    const Case cases[] = {
        {"\\Software\\Classes\\.ls", "Korvant"},
        {"\\Software\\Classes\\Korvant", "Korvant fil"},
        {"\\Software\\Classes\\Korvant\\DefaultIcon", program + ",0"},
        {"\\Software\\Classes\\Korvant\\shell\\open\\command", program + " \"%1\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The open passes false, unlike the seeding above, so the lookup does not create the key
        // it is meant to find.
        ASSERT_TRUE(reg.OpenKey(c.key, false));
        EXPECT_EQ(reg.ReadString(""), c.value);
    }
    // The first key was seeded above and must have been removed. The second was never seeded, so
    // it shows that registration writes the program key under \Software\Classes only.
    EXPECT_FALSE(reg.KeyExists("\\.ls"));
    EXPECT_FALSE(reg.KeyExists("\\Korvant"));
}

TEST(FileType, DesktopToolsMakeKorvantTheHandler) {
    TFakeProcess proc;
    // The real PATH is passed on because this test runs the installed tools. The fallback covers
    // an unset PATH, where getenv returns null and a string cannot be made from it.
    proc.Env["PATH"] = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    const TFileTypePlace place = DefaultFileTypePlace();
    if (korvant::platform::FindProgram("xdg-mime", place.Environment).empty())
        GTEST_SKIP() << "xdg-mime is not installed (scripts/install-deps)";
    ASSERT_TRUE(RegisterFileType(place));
    // The query runs with the same variables as the registration, so the answer comes from the
    // temporary home and not from the desktop settings of whoever runs the test.
    EXPECT_EQ(Output(place, "xdg-mime query default application/x-korvant-calculation"),
              "korvant.desktop");
    const std::string desktop = ReadFile(place.DataHome / "applications" / "korvant.desktop");
    // The line breaks at both ends of the text pin the whole line: an extra argument after %f or
    // another key ending in Exec would not match.
    EXPECT_THAT(desktop,
                testing::HasSubstr("\nExec=" + (proc.ProgramDir / "Korvant").string() + " %f\n"));
    EXPECT_THAT(desktop, testing::HasSubstr("\nMimeType=application/x-korvant-calculation;\n"));
    if (!korvant::platform::FindProgram("update-mime-database", place.Environment).empty()) {
        EXPECT_TRUE(fs::exists(place.DataHome / "mime" / "mime.cache"));
        EXPECT_THAT(ReadFile(place.DataHome / "mime" / "globs2"),
                    testing::HasSubstr("application/x-korvant-calculation:*.ls"));
    }
    if (!korvant::platform::FindProgram("desktop-file-validate", place.Environment).empty()) {
        const fs::path entry = place.DataHome / "applications" / "korvant.desktop";
        // The echo runs only when the validator exits with 0. Since the whole output must equal
        // gyldig, a message printed by the validator on standard output fails the check too.
        EXPECT_EQ(Output(place, "desktop-file-validate " + entry.string() + " && echo gyldig"),
                  "gyldig");
    }
}

TEST(FileType, WithoutToolsTheFilesAreWrittenAndAUsersChoiceStays) {
    TFakeProcess proc;
    proc.Env["PATH"] = proc.Dir("tomt").string();
    // DataHome follows XDG_DATA_HOME when it is set, so all data files below are expected under
    // data and not under the default folder.
    proc.Env["XDG_DATA_HOME"] = (proc.Home / "data").string();
    const TFileTypePlace place = DefaultFileTypePlace();
    EXPECT_EQ(place.DataHome, proc.Home / "data");
    fs::create_directories(place.ConfigHome);
    WriteFile(place.ConfigHome / "mimeapps.list",
              "[Default Applications]\ntext/plain=gedit.desktop;\n");
    ASSERT_TRUE(RegisterFileType(place));
    // The existing text/plain default must survive. The new default is added at the end of its
    // section, and the missing section for added associations follows after a blank line.
    EXPECT_EQ(ReadFile(place.ConfigHome / "mimeapps.list"),
              "[Default Applications]\ntext/plain=gedit.desktop;\n"
              "application/x-korvant-calculation=korvant.desktop;\n\n"
              "[Added Associations]\napplication/x-korvant-calculation=korvant.desktop;\n");
    // No tool is there to build the caches, so registration has to write mimeinfo.cache and globs2
    // itself, and their full content can be compared.
    EXPECT_EQ(ReadFile(place.DataHome / "applications" / "mimeinfo.cache"),
              "[MIME Cache]\napplication/x-korvant-calculation=korvant.desktop;\n");
    EXPECT_EQ(ReadFile(place.DataHome / "mime" / "globs2"),
              "50:application/x-korvant-calculation:*.ls\n");
    EXPECT_THAT(ReadFile(place.DataHome / "mime" / "packages" / "korvant.xml"),
                testing::HasSubstr("<glob pattern=\"*.ls\"/>"));
    EXPECT_THAT(ReadFile(place.DataHome / "icons/hicolor/scalable/apps/korvant.svg"),
                testing::HasSubstr("<svg"));

    // A default the user chose afterwards stays; an unchanged registration writes nothing.
    WriteFile(place.ConfigHome / "mimeapps.list",
              "[Default Applications]\napplication/x-korvant-calculation=annen.desktop;\n");
    // The time is read before the second registration. Comparing content alone would not reveal a
    // rewrite with identical text.
    const auto stamp = fs::last_write_time(place.DataHome / "applications" / "korvant.desktop");
    ASSERT_TRUE(RegisterFileType(place));
    EXPECT_THAT(ReadFile(place.ConfigHome / "mimeapps.list"),
                testing::HasSubstr("application/x-korvant-calculation=annen.desktop;\n"));
    EXPECT_EQ(fs::last_write_time(place.DataHome / "applications" / "korvant.desktop"), stamp);
}

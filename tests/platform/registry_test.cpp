// The registry: keys and values in hive files, one per root; the desktop entry quoting.
#include "platform/registry.h"
#include "platform/xdg.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

using namespace korvant::platform;
namespace fs = std::filesystem;

namespace {

// Gives each test a hive folder of its own, so the registry objects in a test share state through
// the files in dir_ and never touch the user's real hives.
class Registry : public testing::Test {
protected:
    Registry() {
        std::string tmpl = (fs::temp_directory_path() / "korvant-registry-XXXXXX").string();
        // mkdtemp fills in the X's in the string's own buffer, which is why tmpl must be writable
        // and is read again afterwards. A constructor cannot use ASSERT, hence the abort.
        if (!::mkdtemp(tmpl.data())) std::abort();
        dir_ = tmpl;
    }
    ~Registry() override {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string Hive(TRegRoot root) const {
        // A temporary TRegistry supplies the file name. Binary mode leaves the CR LF pairs as they
        // are on disk; a missing hive reads as an empty string.
        std::ifstream in(TRegistry(root, dir_).HiveFile(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static ino_t Inode(const fs::path& file) {
        struct stat st {};
        // 0 stands for a file that is not there.
        return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
    }
    fs::path dir_;
};

}  // namespace

TEST_F(Registry, KeysAndValuesAreKeptInTheHiveFile) {
    TRegistry reg(TRegRoot::CurrentUser, dir_);
    EXPECT_FALSE(reg.OpenKey("Software\\Classes\\.ls", false));
    ASSERT_TRUE(reg.OpenKey("\\Software\\Classes\\.ls", true));
    reg.WriteString("", "Korvant");
    ASSERT_TRUE(reg.OpenKey("\\Software\\Classes\\Korvant\\shell\\open\\command", true));
    reg.WriteString("", "/opt/korvant/Korvant \"%1\"");
    reg.WriteInteger("Teller", -2);
    // Creating a deep key also creates its parents, and each parent gets a section even without
    // values. The nameless value is written as @, quotes inside text are escaped, and -2 becomes
    // its 32-bit two's complement, fffffffe.
    EXPECT_EQ(Hive(TRegRoot::CurrentUser),
              "REGEDIT4\r\n"
              "\r\n[HKEY_CURRENT_USER\\Software]\r\n"
              "\r\n[HKEY_CURRENT_USER\\Software\\Classes]\r\n"
              "\r\n[HKEY_CURRENT_USER\\Software\\Classes\\.ls]\r\n@=\"Korvant\"\r\n"
              "\r\n[HKEY_CURRENT_USER\\Software\\Classes\\Korvant]\r\n"
              "\r\n[HKEY_CURRENT_USER\\Software\\Classes\\Korvant\\shell]\r\n"
              "\r\n[HKEY_CURRENT_USER\\Software\\Classes\\Korvant\\shell\\open]\r\n"
              "\r\n[HKEY_CURRENT_USER\\Software\\Classes\\Korvant\\shell\\open\\command]\r\n"
              "@=\"/opt/korvant/Korvant \\\"%1\\\"\"\r\n\"Teller\"=dword:fffffffe\r\n");

    // A second registry object reads the file: names without regard to case.
    TRegistry other(TRegRoot::CurrentUser, dir_);
    ASSERT_TRUE(other.OpenKey("SOFTWARE\\classes\\korvant", false));
    // The path comes back as the caller spelled it, not as the hive stores it, whereas the value
    // names further down keep the stored spelling.
    EXPECT_EQ(other.CurrentPath(), "SOFTWARE\\classes\\korvant");
    ASSERT_TRUE(other.OpenKey("Shell\\Open\\Command", false));  // below the current key
    EXPECT_EQ(other.ReadString(""), "/opt/korvant/Korvant \"%1\"");
    EXPECT_EQ(other.ReadInteger("TELLER"), -2);
    EXPECT_TRUE(other.ValueExists("teller"));
    EXPECT_EQ(other.GetValueNames(), (std::vector<std::string>{"", "Teller"}));
    // A missing text reads as empty, but a missing number throws, and so does reading a number as
    // text.
    EXPECT_EQ(other.ReadString("Mangler"), "");
    EXPECT_THROW(other.ReadInteger("Mangler"), ERegistryError);
    EXPECT_THROW(other.ReadString("Teller"), ERegistryError);
    EXPECT_TRUE(other.DeleteValue("Teller"));
    EXPECT_FALSE(other.DeleteValue("Teller"));

    // The open key is still the command key, and a path without a leading backslash is taken from
    // there. Closing it makes the next relative path start at the root.
    other.CloseKey();
    ASSERT_TRUE(other.OpenKey("Software\\Classes", false));
    EXPECT_EQ(other.GetKeyNames(), (std::vector<std::string>{".ls", "Korvant"}));
    EXPECT_TRUE(other.DeleteKey("Korvant"));  // with every subkey
    EXPECT_FALSE(other.KeyExists("Korvant\\shell"));
    EXPECT_TRUE(other.KeyExists("\\Software\\Classes\\.ls"));
    EXPECT_FALSE(other.DeleteKey("Korvant"));
}

// The hive is written anew (a new file renamed over it) only when a value changes.
TEST_F(Registry, AnUnchangedValueLeavesTheHiveAlone) {
    TRegistry reg(TRegRoot::CurrentUser, dir_);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Tavlo\\Applications", true));
    reg.WriteString("Korvant", "/opt/korvant/");
    reg.WriteInteger("Starter", 1);
    // The cases run in order on the same hive, so each one builds on what the previous ones wrote.
    // "Starter" is 2 by the time it is replaced by text, for example.
    const struct {
        const char* what;
        std::function<void()> write;
        bool rewritten;
    } cases[] = {
        {"same text", [&] { reg.WriteString("korvant", "/opt/korvant/"); }, false},
        {"same number", [&] { reg.WriteInteger("Starter", 1); }, false},
        {"other text", [&] { reg.WriteString("Korvant", "/usr/lib/korvant/"); }, true},
        {"other number", [&] { reg.WriteInteger("Starter", 2); }, true},
        {"text for a number", [&] { reg.WriteString("Starter", "2"); }, true},
        {"new value", [&] { reg.WriteString("Uninstall", "/opt/korvant/"); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A replacement file exists beside the old one until the rename, so the two cannot have
        // the same inode number. A changed number therefore shows a rewrite even when size and
        // time stamps look alike.
        const ino_t before = Inode(reg.HiveFile());
        c.write();
        EXPECT_EQ(Inode(reg.HiveFile()) != before, c.rewritten);
    }
    TRegistry other(TRegRoot::CurrentUser, dir_);
    ASSERT_TRUE(other.OpenKey("\\Software\\Tavlo\\Applications", false));
    EXPECT_EQ(other.ReadString("Korvant"), "/usr/lib/korvant/");
    // Reading this as text does not throw, which shows that the type changed along with the
    // content.
    EXPECT_EQ(other.ReadString("Starter"), "2");
}

TEST_F(Registry, EachRootHasItsOwnHive) {
    TRegistry user(TRegRoot::CurrentUser, dir_);
    TRegistry machine(TRegRoot::LocalMachine, dir_);
    ASSERT_TRUE(user.OpenKey("Software\\Tavlo\\Applications", true));
    user.WriteString("Korvant", "/opt/korvant/");
    // Both objects use the same folder, so this would find the key if the roots shared a file.
    EXPECT_FALSE(machine.KeyExists("\\Software\\Tavlo"));
    EXPECT_EQ(machine.HiveFile(), dir_ / "HKEY_LOCAL_MACHINE.reg");
    // A key name may end in a blank: "Tavlo " followed by a file name.
    ASSERT_TRUE(
        machine.OpenKey("\\Software\\Microsoft\\Windows\\Currentversion\\Uninstall\\Tavlo "
                        "Korvant",
                        true));
    EXPECT_TRUE(
        machine.KeyExists("\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                          "Tavlo Korvant"));
    EXPECT_FALSE(
        machine.KeyExists("\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                          "TavloKorvant"));
}

TEST_F(Registry, DamagedHiveReadsWhatCanBeRead) {
    fs::create_directories(dir_);
    // The damage is of several kinds: bare LF line ends, a bad hex number, an unclosed text, an
    // unknown line, a section of another root, a header without its bracket and stray binary bytes
    // at the end.
    std::ofstream(dir_ / "HKEY_CURRENT_USER.reg", std::ios::binary)
        << "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n@=\"ok\"\n\"x\"=dword:zz\n\"y\"=\"uten slutt\n"
           "ukjent linje\n[HKEY_LOCAL_MACHINE\\B]\n@=\"annen rot\"\n[HKEY_CURRENT_USER\\C\n"
           "\"z\"=dword:00000010\n"
        << std::string("\0\x01\xff", 3);
    TRegistry reg(TRegRoot::CurrentUser, dir_);
    ASSERT_TRUE(reg.OpenKey("A", false));
    EXPECT_EQ(reg.ReadString(""), "ok");
    EXPECT_FALSE(reg.ValueExists("x"));
    EXPECT_FALSE(reg.ValueExists("y"));
    EXPECT_FALSE(reg.KeyExists("\\B"));
    // A change writes the hive anew in its plain form.
    reg.WriteString("Ny", "1");
    // The rewrite comes from what was understood, so the damaged lines are gone for good. "z"
    // stood under the broken header and must not end up in key A.
    EXPECT_EQ(Hive(TRegRoot::CurrentUser),
              "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n@=\"ok\"\r\n\"Ny\"=\"1\"\r\n");
}

TEST(Xdg, DesktopExecQuoting) {
    struct Case {
        const char* path;
        const char* exec;
    };
    // A plain path stays unquoted, while a blank or a special character puts the whole path in
    // quotes. A percent sign is doubled because a single one starts a field code. The quote and
    // the dollar sign get two backslashes in the file: a"b$c becomes a\\"b\\$c.
    const Case cases[] = {
        {"/opt/korvant/Korvant", "/opt/korvant/Korvant"},
        {"/home/kari/mine program/Korvant", "\"/home/kari/mine program/Korvant\""},
        {"/home/kari/100%/Korvant", "\"/home/kari/100%%/Korvant\""},
        {"/home/kari/a\"b$c/Korvant", "\"/home/kari/a\\\\\"b\\\\$c/Korvant\""},
    };
    for (const Case& c : cases) EXPECT_EQ(DesktopExecQuote(c.path), c.exec) << c.path;
}

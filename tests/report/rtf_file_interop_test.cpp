// A template read by the file parser and written back with WriteFile opens in LibreOffice with
// its text, special characters and Norwegian letters intact.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "report/rtf_file_parser.h"

namespace korvant::report {
namespace {

namespace fs = std::filesystem;

std::string Quote(const fs::path& path) {
    std::string out = "'";
    for (char c : path.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Copies the body as the merge engine passes a template through.
class TPassThrough : public TRtfFileParser {
public:
    TPassThrough() { KeepStarred = true; }
    TRtfStringStream Body;
    void OnToken(TRtfTokenizer& t) override { Body.WriteText(t.Text()); }
    void OnText(TRtfTokenizer& t) override {
        char c = t.Token().Char();
        if (c == '{' || c == '}' || c == '\\') Body.WriteText("\\");
        Body.Write(&c, 1);
    }
    bool OnDestination(TRtfTokenizer& t, bool starred) override {
        // A table's closing brace still reaches OnGroupEnd, so it leaves an empty group.
        if (HandleHeaderDestination(t, starred)) {
            Body.WriteText("{");
            return true;
        }
        Body.WriteText(starred ? "{\\*" : "{");
        return false;
    }
    void OnGroupEnd(TRtfTokenizer&) override { Body.WriteText("}"); }
};

TEST(RtfFileInterop, WrittenFileOpensInLibreOffice) {
    if (std::system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "no LibreOffice";
    std::random_device random;
    const fs::path dir =
        fs::temp_directory_path() / ("korvant-rtf-interop-" + std::to_string(random()));
    fs::create_directories(dir / "home");

    TFileStream in(fs::path(KORVANT_TEST_DATA) / "report" / "rtf" / "word_template.rtf",
                   TFileStream::TMode::Read);
    TPassThrough p;
    p.ParseFile(in);
    {
        TFileStream out(dir / "written.rtf", TFileStream::TMode::Create);
        p.WriteFile(p.Body, out);
    }
    // Its own profile and HOME: two runs sharing a profile fail silently.
    const std::string cmd = "cd " + Quote(dir) + " && HOME=" + Quote(dir / "home") +
                            " timeout 120 soffice -env:UserInstallation=file://" +
                            (dir / "profile").string() +
                            " --headless --convert-to 'txt:Text (encoded):UTF8' written.rtf"
                            " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream txt(dir / "written.txt", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(txt), std::istreambuf_iterator<char>()};
    fs::remove_all(dir);

    EXPECT_NE(text.find("Kunde: {Navn}"), std::string::npos) << text;
    EXPECT_NE(text.find("Bel\xc3\xb8p:\t{Belop[T0]}"), std::string::npos) << text;
    EXPECT_NE(text.find("\xc2\xab"
                        "Adresse\xc2\xbb"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\xe2\x80\x9cSitat\xe2\x80\x9d \xe2\x80\x93 slutt"), std::string::npos)
        << text;
}

}  // namespace
}  // namespace korvant::report

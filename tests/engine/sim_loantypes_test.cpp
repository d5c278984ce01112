// The loan-type file and applying loan types to a simulation.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/sim/loantypes.h"
#include "engine/sim/simulering.h"

namespace korvant::engine {
namespace {

// Replaces the process-wide table for one test and restores the loaded one afterwards.
class SimLoanTypes : public ::testing::Test {
protected:
    void SetUp() override { saved_ = LoanTypes(); }
    void TearDown() override { SetLoanTypes(saved_); }
    static void Use(std::string_view text) { SetLoanTypes(TLoanTypes::Parse(text)); }

private:
    TLoanTypes saved_;
};

// Applies the list (and STANDARD) without running a loan: no payout date stops the run there.
struct TAppliedSim : TSimulering {
    void Apply() { Run(); }
};

TEST_F(SimLoanTypes, SectionsCommentsAndHiddenNames) {
    const auto types = TLoanTypes::Parse(
        "; comment [NOT]\n;more\n  [A]\nRENTESATS=5\n[*B]x\n[C with "
        "space]\n[12345678901234567890123456789012345]\n");
    const auto& s = types.Sections();
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0].Name, "A");
    EXPECT_EQ(s[0].Body, "RENTESATS=5");
    EXPECT_FALSE(s[0].Hidden);
    EXPECT_EQ(s[1].Name, "B");
    EXPECT_TRUE(s[1].Hidden);
    EXPECT_EQ(s[1].Body, "x");
    EXPECT_EQ(s[2].Name, "C");
    EXPECT_EQ(s[3].Name.size(), 30u);
}

TEST_F(SimLoanTypes, HiddenSectionsAreFoundByNameButNotCountedByNumber) {
    const auto types = TLoanTypes::Parse("[*HIDDEN]\n[FIRST]\n[*ALSO]\n[SECOND]\n");
    ASSERT_NE(types.Find("hidden"), nullptr);
    EXPECT_EQ(types.Find("hidden")->Name, "HIDDEN");
    EXPECT_EQ(types.Find("1")->Name, "FIRST");
    EXPECT_EQ(types.Find(" 2 ")->Name, "SECOND");
    EXPECT_EQ(types.Find("3"), nullptr);
    EXPECT_EQ(types.Find("0"), nullptr);
    EXPECT_EQ(types.Find("*HIDDEN"), nullptr);
    EXPECT_EQ(types.Find("NONE"), nullptr);
    EXPECT_EQ(types.Find(""), nullptr);
}

TEST_F(SimLoanTypes, OnlyTheFirst255CharactersCount) {
    std::string text = "[EARLY]\nPROVISJON=1\n";
    text += "; " + std::string(240 - text.size(), 'x') + "\n";
    text += "[EDGE]\n";  // starts before character 255 ...
    ASSERT_LT(text.size(), 255u);
    text += std::string(255 - text.size(), ' ') + "\n[LATE]\nPROVISJON=2\n";
    const auto types = TLoanTypes::Parse(text);
    EXPECT_NE(types.Find("EARLY"), nullptr);
    EXPECT_NE(types.Find("EDGE"), nullptr);
    EXPECT_EQ(types.Find("LATE"), nullptr);
}

TEST_F(SimLoanTypes, MissingFileGivesAnEmptyList) {
    EXPECT_TRUE(TLoanTypes::Load("/nonexistent/LANETYPE.INI").Empty());
    EXPECT_TRUE(TLoanTypes::Parse("").Empty());
}

TEST_F(SimLoanTypes, FileOfTheOffice) {
    const auto types = TLoanTypes::Load(KORVANT_TEST_DATA "/engine/sim/LANETYPE.INI");
    ASSERT_EQ(types.Sections().size(), 4u);
    EXPECT_EQ(types.Find("annuitet")->Body, "\r\nTERM=AROBF TERM1=CAROBF;TERM0=UR\r");
    EXPECT_EQ(types.Find("2")->Name, "Annuitet");  // STANDARD is 1, the hidden one is skipped
    EXPECT_TRUE(types.Find("SKJULT")->Hidden);
}

TEST_F(SimLoanTypes, ApplyByNameAndNumberDirectlyToTheState) {
    Use("[ANNUITET]\nTERM = AROBF TERM1=CAROBF;TERM0=UR  "
        "RENTESATS=7,5\n[SERIE]\nTERM=BROF;TERMBELOP=STDAVDRAG\n");
    TSimulering a;
    a.ApplyLoanType("Annuitet");
    EXPECT_EQ(a.TermProgram.View(), "AROBF");
    EXPECT_EQ(a.FirstTermProgram.View(), "CAROBF");
    EXPECT_EQ(a.TermZeroProgram.View(), "UR");
    EXPECT_EQ(a.Bands[0].Rate, 7500);
    EXPECT_TRUE(a.Parameters().empty());

    TSimulering b;
    b.ApplyLoanType("2");
    EXPECT_EQ(b.TermProgram.View(), "BROF");
    EXPECT_EQ(b.TermAmountProgram.View(), "STDAVDRAG");

    TSimulering c;
    c.ApplyLoanType("UNKNOWN");
    EXPECT_EQ(c.TermProgram.View(), "BROF");  // the default stands
}

TEST_F(SimLoanTypes, LoanTypeParameterRecursesAndCyclesEnd) {
    Use("[BASE]\nPROVISJON=40\n[TOP]\nLNTYPE=BASE;RENTESATS=3\n[LOOP]\nLNTYPE=LOOP;TERM=ROF\n");
    TAppliedSim s;
    s.SetParameters("LNTYPE=TOP");
    s.Apply();
    EXPECT_EQ(s.TermFee, 40);
    EXPECT_EQ(s.Bands[0].Rate, 3000);

    TAppliedSim loop;
    loop.SetParameter(8, "LOOP");
    loop.Apply();
    EXPECT_EQ(loop.TermProgram.View(), "ROF");
}

TEST_F(SimLoanTypes, FanningOutLoanTypesEnd) {
    Use("[A]\nLNTYPE=B LNTYPE=B LNTYPE=B LNTYPE=A\n[B]\nLNTYPE=C LNTYPE=C LNTYPE=C LNTYPE=A\n"
        "[C]\nLNTYPE=D LNTYPE=D LNTYPE=D LNTYPE=B\n[D]\nLNTYPE=A;LNTYPE=C;PROVISJON=7\n");
    TAppliedSim s;
    for (int i = 0; i < 20; ++i) s.SetParameter(8, "A");
    s.Apply();
    EXPECT_EQ(s.TermFee, 7);
}

TEST_F(SimLoanTypes, StandardIsAppliedAtTheStartOfEveryRunBeforeTheList) {
    Use("[STANDARD]\nPROVISJON=35 RENTESATS=4\n");
    TAppliedSim s;
    s.SetParameter(2, "6");
    s.Apply();
    EXPECT_EQ(s.TermFee, 35);
    EXPECT_EQ(s.Bands[0].Rate, 6000);  // the list comes after the standard type
    s.TermFee = 0;
    s.Apply();
    EXPECT_EQ(s.TermFee, 35);
}

}  // namespace
}  // namespace korvant::engine

namespace korvant::engine {
namespace {

// The table is read from the folder of the executable (not the working folder), under the
// name in any case. A copy of this test program in a folder of its own, next to the file,
// reports what it loaded; with the program's switch LOGG it says which file it read.
TEST(SimLoanTypeFile, ReadAtStartFromTheProgramFolder) {
    if (const char* folder = std::getenv("KORVANT_SIM_LOADTEST")) {
        const auto* section = LoanTypes().Find("FROMFILE");
        ASSERT_NE(section, nullptr);
        EXPECT_EQ(section->Body, "PROVISJON=5");
        EXPECT_EQ(ProgramFolder(), std::filesystem::path(folder));
        EXPECT_EQ(LoanTypeFile(), std::filesystem::path(folder) / std::getenv("KORVANT_SIM_NAME"));
        return;
    }
    namespace fs = std::filesystem;
    for (const char* name : {"LANETYPE.INI", "Lanetype.ini", "lanetype.INI"}) {
        SCOPED_TRACE(name);
        const fs::path folder =
            fs::temp_directory_path() / ("korvant-sim-load-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        const fs::path copy = folder / "engine_tests_copy";
        fs::copy_file("/proc/self/exe", copy, fs::copy_options::overwrite_existing);
        {
            std::ofstream ini(folder / name, std::ios::binary);
            ini << "; office\n[FROMFILE]\nPROVISJON=5";
        }
        const fs::path log = folder / "stderr.txt";
        const std::string command =
            "cd / && KORVANT_SIM_LOADTEST='" + folder.string() + "' KORVANT_SIM_NAME='" + name +
            "' '" + copy.string() +
            "' --gtest_filter=SimLoanTypeFile.ReadAtStartFromTheProgramFolder"
            " /logg >/dev/null 2>'" +
            log.string() + "'";
        const int result = std::system(command.c_str());
        std::ifstream in(log);
        const std::string said{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
        fs::remove_all(folder);
        EXPECT_EQ(result, 0);
        EXPECT_NE(said.find("leasing: L\xC3\xA5netyper lest fra " + (folder / name).string()),
                  std::string::npos)
            << said;
    }
    // This program's own folder has no such file.
    EXPECT_EQ(LoanTypes().Find("FROMFILE"), nullptr);
}

TEST(SimLoanTypeFile, FoundInAnyCaseOnlyAsARegularFile) {
    namespace fs = std::filesystem;
    const fs::path folder =
        fs::temp_directory_path() / ("korvant-sim-find-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    auto write = [&](const char* name) { std::ofstream(folder / name) << "[X]\nPROVISJON=1"; };
    EXPECT_EQ(TLoanTypes::FindFile(folder), fs::path());
    // A folder or a FIFO of that name is no loan-type file, and reading one does not wait.
    fs::create_directory(folder / "lanetype.ini");
    ASSERT_EQ(::mkfifo((folder / "LaneType.Ini").c_str(), 0600), 0);
    EXPECT_EQ(TLoanTypes::FindFile(folder), fs::path());
    EXPECT_TRUE(TLoanTypes::Load(folder / "LaneType.Ini").Empty());
    write("Lanetype.ini");
    write("laneTYPE.ini");
    EXPECT_EQ(TLoanTypes::FindFile(folder), folder / "Lanetype.ini");  // the first by name
    write("LANETYPE.INI");
    EXPECT_EQ(TLoanTypes::FindFile(folder), folder / "LANETYPE.INI");  // the exact name first
    EXPECT_NE(TLoanTypes::Load(TLoanTypes::FindFile(folder)).Find("X"), nullptr);
    fs::remove_all(folder);
}

}  // namespace
}  // namespace korvant::engine

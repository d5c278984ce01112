/*
 * Checks the list that CheckTemplate makes of the commands, fields, files and faults in a
 * template. Each test passes a piece of RTF to Check, which writes it to a file, runs the checker
 * on it and flattens the entries to strings, so that a whole result is compared in one go, order
 * included. Check also leaves the problem count in the fixture, where it holds until the next
 * call.
 */
#include "report/template_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "merge_test_util.h"

using namespace korvant::report;

namespace {

// The engine is shared by the calls of Check within one test; gtest builds a new fixture for each
// test, so values set in one do not reach another.
class TemplateCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep tests that run at the same time out of each other's
        // directory.
        dir = std::filesystem::temp_directory_path() /
              ("korvant-check-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // The entries of the check of `body` (after a one-line header) as "line:column kind text",
    // with "?" after a name or file no source knows and "~" after one built from fields.
    std::vector<std::string> Check(const std::string& body,
                                   const std::string& head = "\\ansi{\\fonttbl{\\f0 Arial;}}") {
        std::ofstream(dir / "mal.rtf", std::ios::binary) << "{\\rtf1" << head << "\r\n"
                                                         << body << "}";
        const TTemplateCheck check = CheckTemplate(engine, dir / "mal.rtf");
        std::vector<std::string> out;
        for (const TCheckEntry& e : check.Entries) {
            // Indexed by the numeric value of Kind, so the order must follow that of TKind.
            static const char* const kinds[] = {"cmd", "field", "word", "file", "insert", "FAULT"};
            out.push_back(
                std::to_string(e.Place.Line) + ":" + std::to_string(e.Place.Column) + " " +
                kinds[static_cast<int>(e.Kind)] + " " + e.Text +
                (e.Composed ? "~" : (!e.Known && e.Kind != TCheckEntry::TKind::Fault ? "?" : "")));
        }
        problems = check.Problems();
        return out;
    }

    TRtfExtended engine;
    std::filesystem::path dir;
    std::size_t problems = 0;
};

}  // namespace

TEST_F(TemplateCheckTest, EveryCommandFieldAndFaultWithItsPlace) {
    engine.Values = {{"navn", "Kari"}, {"x", "Navn"}};
    const std::vector<std::string> all = Check(
        "\\{navn\\} \\{k.\\{x\\}\\} \\{brukt\\}@SET(brukt = 1)\r\n"
        "@\\\\ en kommentar med \\{felt\\} og @IF( \\\\"
        "@FOR(i = 1 TIL 2)@LINK(a.rtf)@IF(\\{navn\\}=Kari)@INSERT(t)\r\n"
        "@SKIP@LINK(b.rtf)@IF(1)@SET(a = 1)@INISECTIONS(x)\r\n"
        "{\\field{\\*\\fldinst MERGEFIELD epost}{\\fldrslt x}}"
        "{\\field{\\*\\fldinst INCLUDETEXT del}{\\fldrslt x}}\\{d[DQ]\\} post@firma.no @IF(1)");
    EXPECT_EQ(all, (std::vector<std::string>{
                       "2:2 field navn",
                       "2:11 field {k.{x}}~",
                       "2:15 field x",
                       "2:23 field brukt",  // set further on: known
                       "2:31 cmd @SET(brukt = 1)",
                       "3:41 cmd @FOR(i = 1 TIL 2)",
                       "3:41 FAULT Syntax error in FOR-statement",
                       "3:58 cmd @LINK(a.rtf)",
                       "3:58 file a.rtf?",
                       "3:70 cmd @IF({navn}=Kari)",
                       "3:75 field navn",
                       "3:88 cmd @INSERT(t)",
                       "3:88 insert t?",
                       "4:1 cmd @SKIP",
                       "4:6 cmd @LINK(b.rtf)",
                       "4:6 file b.rtf?",
                       "4:6 FAULT Illigal combination of LINK command and other command",
                       "4:18 cmd @IF(1)",
                       "4:24 cmd @SET(a = 1)",
                       "4:24 FAULT Illigal combination of commands",
                       "4:35 cmd @INISECTIONS(x)",
                       "4:35 FAULT Merge Inifile not loaded",
                       "5:8 word epost?",
                       "5:57 file del.RTF?",
                       "5:99 field d[DQ]?",
                       "5:106 FAULT Field merge syntax Error",
                       "5:122 cmd @IF(1)",
                       "5:122 FAULT Command Syntax Error",
                   }));
    // The six FAULT entries and the six marked "?"; the composed field is not counted.
    EXPECT_EQ(problems, 12u);
}

TEST_F(TemplateCheckTest, WhatIsLeftOpenAtTheEndAndTextThatIsNoSyntax) {
    // Double-byte text and Unicode fallbacks hold no commands or fields.
    EXPECT_EQ(Check("\x83{\\'83@IF\\uc1\\u123\\'7b ok", "\\ansi\\ansicpg932"),
              std::vector<std::string>{});
    EXPECT_EQ(problems, 0u);
    // The fault stands at the @IF, 2:1, and therefore comes before the @BEGIN that was left open.
    EXPECT_EQ(
        Check("@IF(1)@BEGIN x"),
        (std::vector<std::string>{"2:1 cmd @IF(1)",
                                  "2:1 FAULT Unbalanced use of @BEGIN/@END or missing parantees "
                                  "in function parameter list",
                                  "2:7 cmd @BEGIN"}));
    EXPECT_EQ(Check("a \\{felt"), (std::vector<std::string>{"2:4 FAULT Command Syntax Error"}));
    // A list that never closes is reported where the text ends: the "1" is at column 12, the
    // document's closing brace at 13, the end at 14.
    EXPECT_EQ(
        Check("a @SET(x = 1"),
        (std::vector<std::string>{"2:14 FAULT Missing parantees in statement parameter list"}));
    // Here the opening parenthesis is missing, and the place is that of the ")" at column 13.
    EXPECT_EQ(
        Check("a @SET x = 1)"),
        (std::vector<std::string>{"2:13 FAULT Missing parantees in statement parameter list"}));
}

// The print manager's requests: printing into a PDF through the printer path, the preview and
// its answer, the wait window, and the errors that leave nothing printed.
#include "app/print/qt/prn_mng.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <filesystem>
#include <fstream>

#include "app/ui/calc_file_model.h"
#include "controls/widgets/dialogs.h"
#include "report/qt/print/print_options.h"
#include "tests/common/expect_throw.h"

using namespace korvant;
using namespace korvant::print;
namespace fs = std::filesystem;

namespace {

// Sets up a print manager on a real calculation, with its own data and program folders and with
// printer output sent to a PDF. Whether that PDF exists is how the tests tell if something was
// printed.
class PrnMng : public testing::Test {
protected:
    void SetUp() override {
        // The test's name is part of the path, so tests running at the same time in separate
        // processes do not remove each other's files.
        dir_ = fs::temp_directory_path() /
               ("korvant-prnmng-" +
                std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "data");
        fs::create_directories(dir_ / "program");
        model_.Open(fs::path(KORVANT_TEST_DATA) / "calc" / "varebil.ls");
        TPrintSources s;
        // The sources point into the fixture's model, so the model has to outlive the manager that
        // receives them.
        s.Manager = &model_.Manager();
        s.SectionOf = [this](std::string_view name) { return model_.Db().Section(name); };
        prn_ = std::make_unique<TPrnMng>(std::move(s));
        prn_->DataDir = dir_ / "data";
        prn_->ProgramDir = dir_ / "program";
        prn_->Setup = &setup_;
        reportqt::RegisterJobTypes(setup_);
        prn_->PrintToFile = QString::fromStdString((dir_ / "printed.pdf").string());
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Templates go into the program folder while the data folder stays empty, so finding one also
    // exercises the fallback between the two. Writing the same name again replaces the earlier
    // template.
    void Template(const std::string& name, const std::string& rtf) {
        std::ofstream(dir_ / "program" / name, std::ios::binary) << rtf;
    }
    bool Printed() const { return fs::exists(dir_ / "printed.pdf"); }

    fs::path dir_;
    ui::TCalcFileModel model_;
    reportqt::TPrinterSetup setup_{fs::temp_directory_path() / "korvant-prnmng-setup.ini",
                                   fs::temp_directory_path() / "korvant-prnmng-user.ini"};
    // Declared last and so destroyed first, while the model and the printer setup it refers to
    // still exist.
    std::unique_ptr<TPrnMng> prn_;
};

// A small template with a customer field, an object field and a formatted amount. The å is written
// as an RTF hex escape, which keeps the template itself in ASCII.
const std::string kOffer =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\pard Tilbud til "
    "\\{k.Navn\\} p\\'e5 \\{ls.Objekt\\}: kr \\{ls.Leie[T0]\\}\\par}";

}  // namespace

TEST_F(PrnMng, PrintMergesAndPrintsWithTheWaitWindowClosedAfter) {
    Template("tilbud-leasing.rtf", kOffer);
    EXPECT_EQ(prn_->TemplatePath(3), dir_ / "program" / "tilbud-leasing.rtf");
    prn_->Print(3);
    ASSERT_TRUE(Printed());
    std::ifstream in(dir_ / "printed.pdf", std::ios::binary);
    std::string pdf((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
    // The job carries the printout's title, which the PDF keeps in UTF-16.
    const std::string title = "Tilbud - Leasing";
    // FE FF is the big-endian UTF-16 byte order mark. Each title character follows as a zero byte
    // and its ASCII code, so this simple encoding works only while the title has no letters
    // outside ASCII.
    std::string utf16 = "/Title (\xFE\xFF";
    // The braces build a two-character string from the list; a literal starting with a zero byte
    // would be read as empty.
    for (char c : title) utf16 += std::string{'\0', c};
    EXPECT_NE(pdf.find(utf16 + ")"), std::string::npos);
    EXPECT_EQ(controls::BusyMessageWindow(), nullptr);
}

TEST_F(PrnMng, PreviewPrintsOnlyWhenTheUserAsks) {
    Template("tilbud-leasing.rtf", kOffer);
    fs::path shown;
    std::string merged;
    // The answer decides whether Preview goes on to print. The contents are copied inside the
    // callback because the file no longer exists once Preview has returned.
    prn_->ShowPreview = [&](const QString& title, const fs::path& file, bool wide) {
        EXPECT_EQ(title, QStringLiteral("Tilbud - Leasing"));
        EXPECT_FALSE(wide);
        EXPECT_EQ(file.filename().string().rfind("STMP", 0), 0u);
        std::ifstream in(file, std::ios::binary);
        merged.assign(std::istreambuf_iterator<char>(in), {});
        shown = file;
        return false;
    };
    prn_->Preview(3);
    // Shows that the customer's two lines, the object and the grouped amount were merged, and that
    // the template's hex escape for å became the single byte E5.
    EXPECT_NE(merged.find("Nordmann Transport AS\\line Kari Nordmann p\xE5 Varebil: kr 8.463"),
              std::string::npos)
        << merged;
    EXPECT_FALSE(fs::exists(shown));  // the temporary file is gone
    EXPECT_FALSE(Printed());

    prn_->ShowPreview = [](const QString&, const fs::path&, bool) { return true; };
    prn_->Preview(3);
    EXPECT_TRUE(Printed());
}

// The preview's file holds the customer's data: a signal that ends the program while the
// preview is shown takes it along (the signal goes to a copy of this process).
TEST_F(PrnMng, ASignalDuringThePreviewTakesItsFileAlong) {
    Template("tilbud-leasing.rtf", kOffer);
    bool existed = false, gone = false;
    int status = 0;
    prn_->ShowPreview = [&](const QString&, const fs::path& file, bool) {
        existed = fs::exists(file);
        // The child inherits the signal handling and the path of the preview file, so it can die
        // as the program would while the test itself carries on.
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::raise(SIGTERM);
            ::_exit(3);
        }
        ::waitpid(pid, &status, 0);
        // The file has been removed by the child by now, so the parent's own cleanup after this
        // callback has to cope with its absence.
        gone = !fs::exists(file);
        return false;
    };
    prn_->Preview(3);
    EXPECT_TRUE(existed);
    // The process must still end by the signal after its cleanup. If the signal were swallowed,
    // the child would reach _exit(3) and this would not hold.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_TRUE(gone);
}

TEST_F(PrnMng, ThePreviewWindowsButtonsGiveTheAnswer) {
    Template("rapport-Leasing.rtf", kOffer);
    controls::TModalScript modal;
    // Answers are used in the order queued: the first preview is declined and the second accepted.
    modal.Then(QDialog::Rejected).Then(QDialog::Accepted);
    // Without a callback the manager shows its own preview window, which the script answers in
    // place of a user.
    prn_->ShowPreview = nullptr;
    prn_->Preview(0);
    EXPECT_FALSE(Printed());
    prn_->Preview(0);
    EXPECT_TRUE(Printed());
    ASSERT_EQ(modal.Shown().size(), 2u);
    EXPECT_EQ(modal.Shown()[0].title, QStringLiteral("Forhåndsvisning"));
}

TEST_F(PrnMng, AMissingOrBrokenTemplatePrintsNothing) {
    // Choice 4 has no template in either folder. The error names the file, so the user can see
    // which one is missing.
    EXPECT_THROW_HAS(prn_->Print(4), std::runtime_error, "tilbud-laan.rtf");
    EXPECT_THROW_HAS(prn_->Preview(4), std::runtime_error, "tilbud-laan.rtf");
    // The wait window has to close when an error leaves the request, not just after a successful
    // one.
    EXPECT_EQ(controls::BusyMessageWindow(), nullptr);
    // The loop directive is cut off in the middle, so the template opens as RTF but fails during
    // the merge, before anything reaches the printer.
    Template("tilbud-laan.rtf", "{\\rtf1\\ansi Kunde \\{k.Navn\\}\\par @FOR(i=1 TO\\par}");
    EXPECT_THROW(prn_->Print(4), report::EExtRtfException);
    EXPECT_FALSE(Printed());
    Template("tilbud-laan.rtf", "Dette er ikke RTF");
    // The quotation marks around the file name are expected as the Windows-1252 bytes AB and BB.
    EXPECT_THROW_HAS(prn_->Print(4), std::runtime_error,
                     "Utskriftsmalen \xABtilbud-laan.rtf\xBB er ikke et RTF-dokument");
    EXPECT_THROW_HAS(prn_->SaveAsPdf(4, dir_ / "ut.pdf"), std::runtime_error, "ikke et RTF");
    EXPECT_FALSE(Printed());
    EXPECT_FALSE(fs::exists(dir_ / "ut.pdf"));
    EXPECT_THROW_MSG(prn_->Print(7), EUnknownPrintChoice, "Ukjent utskriftsvalg");
}

// The preview's temporary file goes on every way out: a template error, a preview that fails.
TEST_F(PrnMng, ThePreviewLeavesNoTemporaryFileBehind) {
    const fs::path temp = dir_ / "tmp";
    fs::create_directories(temp);
    const char* oldTmp = std::getenv("TMPDIR");
    // Copied because changing the environment can invalidate the pointer that getenv returned.
    const std::string saved = oldTmp ? oldTmp : "";
    // Temporary files now land in an empty folder of the test's own, so whatever is left there
    // comes from the preview.
    setenv("TMPDIR", temp.c_str(), 1);
    const auto leftovers = [&] {
        return std::distance(fs::directory_iterator(temp), fs::directory_iterator());
    };
    Template("tilbud-laan.rtf", "{\\rtf1\\ansi Kunde \\{k.Navn\\}\\par @FOR(i=1 TO\\par}");
    EXPECT_THROW(prn_->Preview(4), report::EExtRtfException);
    EXPECT_EQ(leftovers(), 0);

    Template("tilbud-laan.rtf", kOffer);
    fs::path shown;
    // The return type is spelled out because the body only throws, and a lambda without a return
    // statement would be deduced as void.
    prn_->ShowPreview = [&](const QString&, const fs::path& file, bool) -> bool {
        shown = file;
        throw std::runtime_error("forhåndsvisningen feilet");
    };
    EXPECT_THROW(prn_->Preview(4), std::runtime_error);
    // Confirms that the file really was created in the watched folder; without this, a count of
    // zero could just mean it was written elsewhere.
    EXPECT_EQ(shown.parent_path(), temp);
    EXPECT_EQ(leftovers(), 0);
    EXPECT_EQ(controls::BusyMessageWindow(), nullptr);
    EXPECT_FALSE(Printed());
    // An unset variable is not the same as an empty one, so the earlier state is restored exactly
    // for the tests that follow.
    if (oldTmp)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

TEST_F(PrnMng, SaveAsPdfNamesThePrintoutAfterItsCustomer) {
    Template("tilbud-laan.rtf", kOffer);
    const fs::path suggested = prn_->DefaultPdfPath(4);
    EXPECT_EQ(suggested.parent_path(), dir_ / "data");
    // The suggested name joins the report title and the customer with a further part after the
    // last dash, which is left unchecked. Unlike the merged text, the å is expected here as it
    // stands in the source, without conversion to Windows-1252.
    EXPECT_EQ(suggested.filename().string().rfind("Tilbud - Lån - Nordmann Transport AS - ", 0),
              0u);
    EXPECT_EQ(prn_->SaveAsPdf(4, dir_ / "ut.pdf"), 1);
    EXPECT_TRUE(fs::exists(dir_ / "ut.pdf"));
}

TEST_F(PrnMng, APdfSavedFromThePreviewCarriesTheReportTitle) {
    Template("rapport-Leasing.rtf", kOffer);
    const fs::path pdf = dir_ / "fra-forhandsvisning.pdf";
    controls::TModalScript modal;
    // The click opens the file dialog while the preview is still running, so the second step below
    // is used up inside this one. Rejecting the preview afterwards closes it without printing.
    modal.Then([](controls::TModalRequest& r) {
        r.dialog->findChild<QPushButton*>(QStringLiteral("btSavePdf"))->click();
        return int(QDialog::Rejected);
    });
    modal.Then([&](controls::TModalRequest& r) {
        // Stands in for the user choosing a file name; accepting the dialog then saves the PDF
        // there.
        r.path = QString::fromStdString(pdf.string());
        return int(QDialog::Accepted);
    });
    prn_->ShowPreview = nullptr;
    prn_->Preview(0);
    ASSERT_TRUE(fs::exists(pdf));
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {QString::fromStdString(pdf.string())});
    // The test needs the pdfinfo tool on the search path; if it cannot be started, the wait fails
    // and the test stops here.
    ASSERT_TRUE(info.waitForFinished());
    // pdfinfo pads its labels into a column, hence the run of spaces, and the ø is expected as the
    // two UTF-8 bytes C3 B8.
    EXPECT_TRUE(info.readAllStandardOutput().contains("Title:           Forl\xc3\xb8p - Leasing"));
}

// The main window in a program installed in a temporary folder.
#include "app/ui/form_main.h"

#include "app/ui/form_data_dir.h"
#include "controls/widgets/border_controls.h"
#include "controls/widgets/dialogs.h"
#include "controls/widgets/fast_edit.h"
#include "platform/registry.h"
#include "support/ini.h"
#include "tests/calc/manual_timer.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QScreen>
#include <QTest>

#include <filesystem>
#include <map>
#include <memory>

using namespace korvant;
using controls::TModalKind;
using controls::TModalScript;
using support::test::ReadFile;
using support::test::WriteFile;
namespace fs = std::filesystem;

namespace {

class FormMainTest : public testing::Test {
protected:
    FormMainTest() {
        platform::SetRegistryFolder(process_.Dir("registry"));
        WriteFile(calcFile_,
                  "[Kunde]\r\nKundeNavn=Kari Nordmann\r\n[Leasing]\r\nPrisExMva=400000\r\n");
    }
    ~FormMainTest() override { platform::SetRegistryFolder({}); }

    std::unique_ptr<ui::TFormMain> Make(QStringList args = {}) {
        return std::make_unique<ui::TFormMain>(manager_, nullptr, args, services_);
    }
    fs::path UserSettings() const {
        return process_.Home / ".config" / "Tavlo" / "Korvant" / "Korvant.ini";
    }

    support::test::TFakeProcess process_;
    ManualClock clock_;
    calc::TCalcManager manager_{clock_.factory()};
    ui::TFormMainServices services_;
    fs::path calcFile_ = process_.Dir("data") / "kunde.ls";
};

TEST_F(FormMainTest, FileArgumentIsOpenedAndNamedInTheTitle) {
    auto form = Make({QString::fromStdString(calcFile_.string())});
    EXPECT_EQ(form->FileMng().FileName, calcFile_);
    EXPECT_TRUE(form->windowTitle().contains(QStringLiteral("kunde.ls")))
        << form->windowTitle().toStdString();
    EXPECT_EQ(form->tabsMain->currentWidget(), form->pgLeasing);
    EXPECT_EQ(form->FileMng().SectionOf("Leasing")->ReadValue("PrisExMva"), "400000");
}

// Every input of the leasing and loan pages: the edits' raw values and the check boxes.
std::map<std::string, std::string> PageInputs(const ui::TFormMain& form) {
    std::map<std::string, std::string> inputs;
    for (auto [page, frame] :
         {std::pair{"leasing.", form.FrameLeasing}, {"laan.", form.FrameLaan}}) {
        for (auto* e : frame->findChildren<controls::TFastEdit*>())
            inputs[page + e->objectName().toStdString()] = e->GetStr();
        for (auto* c : frame->findChildren<QCheckBox*>())
            inputs[page + c->objectName().toStdString()] = c->isChecked() ? "Ja" : "Nei";
    }
    return inputs;
}

// Decimal numbers in one form ("6,900" and "6,9" alike); other texts as they are.
std::string SameNumberForm(std::string text) {
    if (text.find(',') == std::string::npos) return text;
    while (text.back() == '0') text.pop_back();
    if (text.back() == ',') text.pop_back();
    return text;
}

void Type(QWidget* frame, const char* name, const char* keys) {
    auto* e = frame->findChild<controls::TFastEdit*>(QString::fromLatin1(name));
    ASSERT_NE(e, nullptr) << name;
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClicks(e, QString::fromUtf8(keys));
}

QString Shown(QWidget* frame, const char* name) {
    auto* r = frame->findChild<controls::TBorderText*>(QString::fromLatin1(name));
    return r ? QString::fromStdString(r->GetFmtStr()) : QStringLiteral("<none>");
}

TEST_F(FormMainTest, ATypedCalculationIsSavedAndOpensAgainFieldByField) {
    std::map<std::string, std::string> typed;
    QString payment;
    {
        auto form = Make({QString::fromStdString(calcFile_.string())});
        form->show();
        QWidget* f = form->FrameLeasing;
        Type(f, "edPrisExMva", "500000");
        Type(f, "edStartAvtale", "01022025");
        Type(f, "edVarighetY", "5");
        Type(f, "edRentesats", "6,9");
        EXPECT_EQ(Shown(f, "calcTerminbelop"), QString());
        clock_.advance(1000);
        payment = Shown(f, "calcTerminbelop");
        EXPECT_FALSE(payment.isEmpty());
        EXPECT_EQ(form->FrameStatus->memoError->toPlainText(), QString());
        form->MenuAction(QStringLiteral("mnSave"))->trigger();
        EXPECT_FALSE(form->FileMng().IsModified());
        typed = PageInputs(*form);
        EXPECT_EQ(typed["leasing.edPrisExMva"], "500000");
        EXPECT_EQ(typed["leasing.edRentesats"], "6,9");
    }
    auto again = Make({QString::fromStdString(calcFile_.string())});
    // A rate typed as "6,9" comes back as the field shows it with its decimals, "6,900".
    for (const auto& [name, value] : PageInputs(*again))
        EXPECT_EQ(SameNumberForm(value), SameNumberForm(typed[name])) << name;
    clock_.advance(1000);
    EXPECT_EQ(Shown(again->FrameLeasing, "calcTerminbelop"), payment);
}

TEST_F(FormMainTest, BadFileArgumentShowsTheErrorBoxAndStartsWithoutIt) {
    const fs::path folder = process_.Dir("mappe.ls");
    const fs::path text = process_.Dir("data") / "notat.txt";
    WriteFile(text, "[Kunde]\r\n");
    const fs::path binary = process_.Dir("data") / "bilde.ls";
    WriteFile(binary, std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    const struct {
        fs::path file;
        const char* says;
    } cases[] = {
        {process_.Dir("data") / "finnes-ikke.ls", "Finner ikke filen"},
        {folder, "er en mappe"},
        {text, "er ikke en beregningsfil (.ls)"},
        {binary, "er ikke en beregningsfil"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string());
        TModalScript script;
        script.Then(QMessageBox::Ok);
        auto form = Make({QString::fromStdString(c.file.string())});
        ASSERT_EQ(script.Shown().size(), 1u);
        EXPECT_EQ(script.Shown()[0].icon, QMessageBox::Critical);
        EXPECT_TRUE(script.Shown()[0].text.contains(QString::fromUtf8(c.says)))
            << script.Shown()[0].text.toStdString();
        EXPECT_TRUE(form->FileMng().FileName.empty());
        EXPECT_EQ(form->tabsMain->currentWidget(), form->pgLeasing);
    }
}

TEST_F(FormMainTest, ClosingWithUnsavedChangesAsksAndCancelKeepsTheWindow) {
    auto form = Make({QString::fromStdString(calcFile_.string())});
    form->show();
    form->FileMng().SectionOf("Kunde")->WriteValue("KundeNavn", "Ola");
    ASSERT_TRUE(form->FileMng().IsModified());
    {
        TModalScript script;
        script.Then(QMessageBox::Cancel);
        EXPECT_FALSE(form->close());
        ASSERT_EQ(script.Shown().size(), 1u);
        EXPECT_EQ(script.Shown()[0].text, QStringLiteral("Lagre endringer?"));
    }
    EXPECT_TRUE(form->isVisible());
    {
        TModalScript script;
        script.Then(QMessageBox::Yes);
        EXPECT_TRUE(form->close());
    }
    EXPECT_NE(ReadFile(calcFile_).find("KundeNavn=Ola"), std::string::npos);
}

TEST_F(FormMainTest, AfterTheFirstActivationTheSizeIsFixedAndThePlaceIsKept) {
    QPoint place;
    QSize designed;
    {
        auto form = Make();
        // 788 x 595 unless the fonts of the platform need more room.
        form->show();
        designed = QSize(788, 595).expandedTo(form->minimumSizeHint());
        EXPECT_EQ(form->size(), designed);
        form->FormActivate();
        EXPECT_TRUE(form->Activated);
        form->resize(1000, 800);
        EXPECT_EQ(form->size(), designed);
        form->move(30, 40);
        place = form->pos();
    }
    std::string xywh;
    ASSERT_TRUE(support::IniReadKey(UserSettings(), "FormMain", "xywh", "", xywh));
    auto again = Make();
    EXPECT_EQ(again->pos(), place);
    again->show();  // (the form base keeps a window wider than the test screen inside it)
    EXPECT_EQ(again->size(), designed);
}

TEST_F(FormMainTest, APlaceOffTheScreenIsNotUsed) {
    support::IniWriteKey(UserSettings(), "FormMain", "xywh", "90000,90000,788,595");
    auto form = Make();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(form->pos())) << form->pos().x() << "," << form->pos().y();
}

TEST_F(FormMainTest, HelpShowsThePageContextOrTheContents) {
    std::vector<int> shown;
    services_.ShowHelp = [&](int context) { shown.push_back(context); };
    auto form = Make();
    const struct {
        QWidget* page;
        int context;
    } cases[] = {{form->pgLaan, 31},
                 {form->pgLeasing, 21},
                 {form->pgPrint, 23},
                 {form->pgRapporter, 0},
                 {form->pgKunde, 0}};
    for (const auto& c : cases) {
        form->tabsMain->setCurrentWidget(c.page);
        form->MenuAction(QStringLiteral("mnHelpContext"))->trigger();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back(), c.context) << c.page->objectName().toStdString();
    }
    EXPECT_EQ(form->MenuAction(QStringLiteral("mnHelpContext"))->shortcut(),
              QKeySequence(Qt::Key_F1));
}

TEST_F(FormMainTest, PrintOnAnotherPageOnlySwitchesToThePrintoutPage) {
    auto form = Make();
    TModalScript script;
    script.Then(QMessageBox::Ok);
    form->MenuAction(QStringLiteral("mnPrint"))->trigger();
    EXPECT_EQ(form->tabsMain->currentWidget(), form->pgPrint);
    EXPECT_TRUE(script.Shown().empty());
    form->MenuAction(QStringLiteral("mnPrint"))->trigger();
    EXPECT_EQ(script.Shown().size(), 1u);  // on the page itself the command prints
}

TEST_F(FormMainTest, MenuCommandsOfServicesNotBuiltAreDisabled) {
    auto form = Make();
    for (const char* name : {"mnUpdate", "mnSupport1", "mnSupport2"})
        EXPECT_FALSE(form->MenuAction(QString::fromLatin1(name))->isEnabled()) << name;
    for (const char* name : {"mnNew", "mnLoad", "mnSave", "mnSaveAs", "mnExit", "mnDataPath",
                             "mnSaksbehandler", "mnKopierLeasingTilLaan", "mnHelpContext"})
        EXPECT_TRUE(form->MenuAction(QString::fromLatin1(name))->isEnabled()) << name;
    const struct {
        const char* name;
        QKeySequence key;
        int context;
    } items[] = {{"mnNew", QKeySequence(Qt::CTRL | Qt::Key_N), 11},
                 {"mnSave", QKeySequence(Qt::CTRL | Qt::Key_S), 11},
                 {"mnKopierLaanTilLeasing", QKeySequence(Qt::Key_F6), 12},
                 {"mnSaksbehandler", QKeySequence(Qt::CTRL | Qt::Key_A), 13},
                 {"mnContent", QKeySequence(), 14},
                 {"mnAbout", QKeySequence(), 0}};
    for (const auto& i : items) {
        QAction* a = form->MenuAction(QString::fromLatin1(i.name));
        EXPECT_EQ(a->shortcut(), i.key) << i.name;
        EXPECT_EQ(a->property("HelpContext").toInt(), i.context) << i.name;
    }
}

TEST_F(FormMainTest, OldVersionIsOfferedOnlyBesideItsTemplates) {
    const fs::path old = process_.ProgramDir / "leasing-old";
    for (bool templates : {true, false}) {
        SCOPED_TRACE(templates);
        WriteFile(old, "old");
        if (templates)
            WriteFile(process_.ProgramDir / "tilbleas.rtf", "{\\rtf1}");
        else
            fs::remove(process_.ProgramDir / "tilbleas.rtf");
        QString started;
        services_.StartProgram = [&](const QString& p) {
            started = p;
            return true;
        };
        auto form = Make();
        QAction* run = form->MenuAction(QStringLiteral("mnRunOldVersion"));
        EXPECT_EQ(run->isVisible(), templates);
        EXPECT_EQ(fs::exists(old), templates);
        if (templates) {
            run->trigger();
            EXPECT_EQ(started, QString::fromStdString(old.string()));
        }
    }
}

TEST_F(FormMainTest, TheProgramIsRegisteredUnderBothRoots) {
    auto form = Make();
    for (platform::TRegRoot root :
         {platform::TRegRoot::CurrentUser, platform::TRegRoot::LocalMachine}) {
        platform::TRegistry reg(root);
        ASSERT_TRUE(reg.OpenKey("\\Software\\Tavlo\\Applications", false));
        EXPECT_EQ(reg.ReadString("Korvant"), process_.ProgramDir.string() + "/");
    }
}

TEST_F(FormMainTest, DataDirectoryDialogStoresOnOkAndDiscardsOnCancel) {
    const fs::path settingsFile = process_.Dir("local") / "Korvant.ini";
    persist::TIniSectionDb settings(settingsFile, "Config");
    settings.WriteValue("Datadir", "/gammel/");
    settings.Post();
    const fs::path made = process_.Root() / "ny" / "katalog";
    for (int answer : {QDialog::Rejected, QDialog::Accepted}) {
        SCOPED_TRACE(answer);
        TModalScript script;
        script.Then([&](controls::TModalRequest& r) {
            auto* form = static_cast<ui::TFormDataDir*>(r.dialog);
            form->edPath->setText(QString::fromStdString(made.string()));
            form->btnBrowseClick();  // the proposed folder is made for the browser
            return answer;
        });
        script.Then([](controls::TModalRequest& r) {
            EXPECT_EQ(r.kind, TModalKind::Folder);
            return int(QDialog::Rejected);
        });
        ui::TFormDataDir::Execute(settings);
        EXPECT_TRUE(fs::is_directory(made));
        EXPECT_EQ(settings.ReadValue("Datadir"),
                  answer == QDialog::Accepted ? made.string() : "/gammel/");
        EXPECT_TRUE(settings.Items.empty());
    }
    EXPECT_EQ(ui::RemoveEmptyCreatedFolders(), 1);
    EXPECT_FALSE(fs::exists(made));
}

}  // namespace

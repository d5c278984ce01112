// The main window with the program's own services: help pages, about box, home page.
#include "app/program_start.h"

#include "app/ui/frame_beregninger.h"
#include "controls/widgets/dialogs.h"
#include "online/form_about.h"
#include "online/help.h"
#include "online/help_form.h"
#include "platform/registry.h"
#include "support/ini.h"
#include "support/log.h"
#include "tests/calc/manual_timer.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <filesystem>
#include <functional>
#include <memory>

using namespace korvant;
using controls::TModalScript;
using support::test::WriteFile;
namespace fs = std::filesystem;

namespace {

// Wraps a body in a small HTML page. The charset tag is there because titles and bodies such as
// "Lån" hold letters outside ASCII.
std::string Page(const char* title, const char* body) {
    return std::string("<html><head><meta charset=\"utf-8\"><title>") + title +
           "</title></head><body>" + body + "</body></html>";
}

class ProgramTest : public testing::Test {
protected:
    // process_ is a member, so it already exists when this body runs and can supply the registry
    // folder.
    ProgramTest() {
        platform::SetRegistryFolder(process_.Dir("registry"));
        online::ResetHelp();
    }
    ~ProgramTest() override {
        online::ResetHelp();
        // An opener set by a test may capture that test's local variables, and a failed ASSERT
        // leaves the test before it can replace the opener. Clearing it here keeps such a
        // reference from outliving its target.
        online::SetExternalOpener({});
        platform::SetRegistryFolder({});
    }

    // Builds a new window on the shared manager_, with no settings object (nullptr) and no files
    // to open. The window must be gone before the fixture's members are.
    std::unique_ptr<ui::TFormMain> Make() {
        return std::make_unique<ui::TFormMain>(manager_, nullptr, QStringList{},
                                               app::ProgramServices());
    }
    // Writes the program's ini file with one [Config] section. An empty argument leaves the
    // section without keys, which gives the built-in defaults. Call it before Make().
    void Settings(const std::string& config) {
        WriteFile(process_.ProgramDir / "Korvant.ini", "[Config]\r\n" + config + "\r\n");
    }

    support::test::TFakeProcess process_;
    ManualClock clock_;
    // Must stay declared after clock_, since members are constructed in order and this one calls
    // clock_.factory().
    calc::TCalcManager manager_{clock_.factory()};
};

TEST_F(ProgramTest, F1ShowsTheHelpPageOfTheActivePage) {
    const fs::path pages = process_.ProgramDir / "helpfiles";
    fs::create_directories(pages);
    WriteFile(pages / "index.html", Page("Innhold", "<h1>Innhold</h1>"));
    WriteFile(pages / "laan.htm", Page("Lån", "<h1>Lån</h1>"));
    WriteFile(pages / "beregninger.htm", Page("Beregninger",
                                              "<a name=\"leasing\"></a><h2>Leasing</h2>"
                                              "<a name=\"laan\"></a><h2>Lån</h2>"));
    // Each line ties a number to a page name without its extension, with an optional anchor after
    // #. So "beregninger#laan" is expected as beregninger.htm#laan below.
    WriteFile(process_.ProgramDir / "Korvant_help.map",
              "31=laan\r\n22=beregninger#leasing\r\n32=beregninger#laan\r\n");
    ASSERT_TRUE(online::InstallProgramHelp());

    auto form = Make();
    form->show();
    using Sub = ui::TFrameBeregninger::TSubPage;
    // The first row shows that pgLaan has its own help page whatever the sub-page is, while under
    // pgRapporter the sub-page decides. The # is put in by the comparison itself, so a page
    // without an anchor reads "laan.htm#".
    const struct {
        QWidget* page;
        Sub sub;
        const char* shown;  // page#anchor
    } cases[] = {
        {form->pgLaan, Sub::pgLeasing, "laan.htm#"},
        {form->pgRapporter, Sub::pgLeasing, "beregninger.htm#leasing"},
        {form->pgRapporter, Sub::pgLaan, "beregninger.htm#laan"},
        {form->pgRapporter, Sub::pgCompare, "index.html#"},  // no context: the contents
        {form->pgKunde, Sub::pgCompare, "index.html#"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        form->FrameBeregninger->SetActivePage(c.sub);
        form->tabsMain->setCurrentWidget(c.page);
        QApplication::setActiveWindow(form.get());
        QTest::keyClick(form.get(), Qt::Key_F1);
        online::THelpForm* help = online::THelpForm::Existing();
        // Stops the test before the null pointer is used, and prints the reason the help module
        // recorded.
        ASSERT_NE(help, nullptr) << online::LastHelpFailure();
        const QUrl shown = help->Page();
        EXPECT_EQ(shown.fileName() + QLatin1Char('#') + shown.fragment(),
                  QString::fromUtf8(c.shown));
        delete help;  // the next F1 makes a new one
    }
}

TEST_F(ProgramTest, TheAboutBoxOpensFromTheMenu) {
    auto form = Make();
    QAction* about = form->MenuAction(QStringLiteral("mnAbout"));
    ASSERT_TRUE(about->isEnabled());
    TModalScript script;
    QString title;
    bool isAbout = false;
    // The answer is queued before the menu item is triggered, because the handler runs while the
    // dialog is up. If no dialog comes, isAbout stays false and the test fails.
    script.Then([&](controls::TModalRequest& r) {
        isAbout = qobject_cast<online::TFormAbout*>(r.dialog) != nullptr;
        title = r.dialog->windowTitle();
        return int(QDialog::Accepted);
    });
    about->trigger();
    EXPECT_TRUE(isAbout);
    EXPECT_EQ(title, QStringLiteral("Om Korvant"));
    // The services not in this build stay disabled.
    for (const char* name : {"mnUpdate", "mnSupport1", "mnSupport2"})
        EXPECT_FALSE(form->MenuAction(QString::fromLatin1(name))->isEnabled()) << name;
}

TEST_F(ProgramTest, OnlyAWebAddressOfTheSettingsIsOpened) {
    const struct {
        const char* setting;
        const char* opened;  // empty: the item is disabled
        const char* caption;
    } cases[] = {
        {"", "https://www.tavlo.no", "Tavlo på internett: www.tavlo.no"},  // the build's own
        {"Hjemmeside=http://eksempel.no/korvant/", "http://eksempel.no/korvant/",
         "Tavlo på internett: eksempel.no/korvant"},
        {"Hjemmeside=file:///etc/passwd", "", "Tavlo på internett"},
        {"Hjemmeside=/usr/bin/xterm", "", "Tavlo på internett"},
        {"Hjemmeside=smb://tjener/deling", "", "Tavlo på internett"},
    };
    std::vector<QUrl> opened;
    online::SetExternalOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        Settings(c.setting);
        opened.clear();
        auto form = Make();
        QAction* www = form->MenuAction(QStringLiteral("mnWWW"));
        EXPECT_EQ(www->text(), QString::fromUtf8(c.caption));
        EXPECT_EQ(www->isEnabled(), *c.opened != '\0');
        // Triggered in the disabled cases too: Qt does not emit triggered for a disabled action,
        // so the opener must not be reached.
        www->trigger();
        if (*c.opened) {
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(opened[0], QUrl(QString::fromUtf8(c.opened)));
        } else {
            EXPECT_TRUE(opened.empty());
        }
    }
    // A browser that cannot be started is said so.
    online::SetExternalOpener([](const QUrl&) { return false; });
    // The last case left an smb address in the file, which disables the item. An empty section
    // brings back the built-in address, so the trigger gets as far as the failing opener.
    Settings("");
    auto form = Make();
    TModalScript script;
    script.Then(QMessageBox::Ok);
    form->MenuAction(QStringLiteral("mnWWW"))->trigger();
    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_EQ(script.Shown()[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(script.Shown()[0].text.startsWith(QStringLiteral("Kunne ikke åpne")));
}

TEST_F(ProgramTest, TheLogSwitchInEveryFormIsNoFileArgument) {
    // The switch is "logg" in any letter case, alone or after a single - or /. "--logg" and
    // "LOGGEN.ls" do not match and stay file arguments, while "/path=/tmp/" is neither a switch
    // for the log nor a file.
    const struct {
        std::vector<std::string> args;
        bool logged;
        QStringList files;
    } cases[] = {
        {{"kunde.ls"}, false, {"kunde.ls"}},        {{"LOGG", "kunde.ls"}, true, {"kunde.ls"}},
        {{"kunde.ls", "logg"}, true, {"kunde.ls"}}, {{"-LOGG"}, true, {}},
        {{"/LoGg", "/path=/tmp/"}, true, {}},       {{"--logg"}, false, {"--logg"}},
        {{"LOGGEN.ls"}, false, {"LOGGEN.ls"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        // The log reads the arguments from the process and FileArguments gets them directly, so
        // both must be given the same list.
        process_.Args = c.args;
        support::ResetProgramLog();
        EXPECT_EQ(app::FileArguments(c.args), c.files);
        support::LogLine("Korvant starter");
        EXPECT_EQ(support::LogEnabled(), c.logged);
        EXPECT_EQ(fs::exists(process_.ProgramDir / "Korvant.log"), c.logged);
        // Removed so that a log from one case cannot pass for the next one's. It does no harm when
        // there is no file.
        fs::remove(process_.ProgramDir / "Korvant.log");
    }
}

TEST_F(ProgramTest, ABadSettingsFileLeavesTheDefaultsAndIsLogged) {
    process_.Args = {"LOGG"};
    const fs::path file = process_.ProgramDir / "Korvant.ini";
    // The explicit length is needed because the text holds a NUL: without it the string would end
    // after "Datadir=", at 18 bytes. The 35 bytes run to the bracket that closes [Produsent].
    const std::string damaged("[Config]\r\nDatadir=\0\x01\x02\xff\r\n[Produsent]\r\n", 35);
    const struct {
        const char* what;
        std::function<void()> make;
        bool opened;
        const char* logged;
    } cases[] = {
        {"skadet", [&] { WriteFile(file, damaged); }, false, "er skadet (ikke tekst)"},
        {"mappe", [&] { fs::create_directories(file); }, false, "kan ikke brukes"},
        {"borte", [&] { WriteFile(file, "[Config]\r\nDatadir=/finnes/ikke/\r\n"); }, true,
         "Datakatalogen /finnes/ikke/ finnes ikke"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all, because the "mappe" case leaves a directory in place of the file.
        fs::remove_all(file);
        c.make();
        support::ResetProgramLog();
        {
            // Declared before the form, which gets a bare pointer to it, so it is destroyed after
            // the form. It is null in the first two cases, and the window must cope with that.
            std::unique_ptr<persist::TIniSectionDb> settings = app::OpenSettings();
            EXPECT_EQ(settings != nullptr, c.opened);
            // The window starts with what it has and uses the local data directory.
            ui::TFormMain form(manager_, settings.get(), {}, app::ProgramServices());
            // Appending "" gives the path a trailing separator, the form in which DataDir()
            // returns it.
            EXPECT_EQ(form.FileMng().DataDir(), process_.ProgramDir / "");
        }
        const std::string log = support::test::ReadFile(process_.ProgramDir / "Korvant.log");
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_TRUE(process_.Shown.empty());
    }
    // The damaged file was not written over.
    fs::remove_all(file);
    // Written anew, since the loop ended with a readable file. The result of OpenSettings is
    // dropped at once, so the comparison also covers anything done on closing.
    WriteFile(file, damaged);
    app::OpenSettings();
    EXPECT_EQ(support::test::ReadFile(file), damaged);
}

TEST_F(ProgramTest, AStoredPlaceThatCannotBeUsedIsLogged) {
    process_.Args = {"LOGG"};
    const fs::path user = support::UserSettingsFile();  // (its folders are made here)
    // The first value is well formed but far outside any ordinary screen; the second is not
    // numbers at all. Both must end in the same two log texts.
    for (const char* xywh : {"90000,90000,788,595", "vindu"}) {
        SCOPED_TRACE(xywh);
        support::ResetProgramLog();
        support::IniWriteKey(user, "FormMain", "xywh", xywh);
        // The window is destroyed at the end of this statement without being shown, so creating it
        // is enough to get the place checked and logged.
        Make();
        const std::string log = support::test::ReadFile(process_.ProgramDir / "Korvant.log");
        EXPECT_NE(log.find("FormMain: lagret plass"), std::string::npos) << log;
        EXPECT_NE(log.find("vinduet sentreres"), std::string::npos) << log;
    }
}

}  // namespace

/*
 * Drives the help system from registration to the window that shows a page. A context number is
 * turned into a query through the page map, the query is resolved to a page inside the help
 * folder, and the page is shown in a single reused window. Registered files, topic maps, the last
 * failure and the external opener are state shared by the whole process, so the fixture resets
 * them around each test. A help file has to be registered before a topic can be shown. The
 * remaining tests cover F1, searching, links and the lookup of files in the data and program
 * folders.
 */
#include "online/help.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "online/help_form.h"
#include "tests/support/test_util.h"

namespace korvant::online {
namespace {

namespace fs = std::filesystem;
using support::test::ReadFile;
using support::test::TFakeProcess;
using support::test::WriteFile;

// Title and body go in unescaped, so a body can carry its own tags and anchors.
std::string page(const char* title, const char* body) {
    return std::string("<html><head><meta charset=\"utf-8\"><title>") + title +
           "</title></head><body>" + body + "</body></html>";
}

// An installed program with help pages beside it and the program log on.
class HelpTest : public testing::Test {
protected:
    void SetUp() override {
        // The failure test reads the log file, which needs this switch among the program's
        // arguments.
        proc_.Args = {"/LOGG"};
        help_ = proc_.ProgramDir / "helpfiles";
        fs::create_directories(help_);
        WriteFile(help_ / "index.html", page("Innhold", "<h1>Hjelp</h1><p>Innholdet.</p>"));
        // The word rente stands twice in the text, in the heading and in the paragraph, and the
        // anchor lies just before the heading. The search test counts on both.
        WriteFile(help_ / "leasing.htm", page("Leasing",
                                              "<h1>Leasing</h1><p>Prisen.</p><a name=\"rente\"></a>"
                                              "<h2>Rente</h2><p>Nominell rente per år.</p>"
                                              "<p><a href=\"laan.htm#salg\">Salg</a></p>"));
        // The only page with the word saksbehandler, so a search for it from another page has
        // exactly one result.
        WriteFile(help_ / "laan.htm",
                  page("Lån", "<h1>Lån</h1><p><a name=\"salg\"></a>Salg og saksbehandler.</p>"));
        // One entry with an anchor and one without, then three odd ones: no page at all, an anchor
        // without a page, and a path that climbs out of the help folder.
        WriteFile(proc_.ProgramDir / "Korvant_help.map",
                  "120=leasing#rente\r\n31=laan\r\n"
                  "130=\r\n131=#salg\r\n"
                  "132=../../outside\r\n");
        // A page that exists outside the help folder. The climbing paths reach it as long as the
        // program folder lies directly under the root; then a refusal comes from the folder rule
        // and not from a missing file.
        WriteFile(proc_.Root() / "outside.htm", page("Ute", "<p>Ikke hjelp.</p>"));
        ResetHelp();
    }
    void TearDown() override {
        // Runs while the fake process still exists, because the fixture's members are destroyed
        // after TearDown.
        ResetHelp();
        // Openers set by the tests refer to vectors local to the test body, which are gone by now,
        // so the opener must be dropped before anything can call it.
        SetExternalOpener({});
    }
    // A closed help window is deleted through a posted event, and no event loop runs here to
    // deliver it. Until this is called the window still exists.
    static void deleteClosed() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::string log() { return ReadFile(proc_.ProgramDir / "Korvant.log"); }

    TFakeProcess proc_;
    fs::path help_;
};

TEST_F(HelpTest, ContextsBecomeQueriesThroughThePageMap) {
    EXPECT_EQ(PageMapFile(), proc_.ProgramDir / "Korvant_help.map");
    struct Case {
        int context;
        const char* query;
    };
    // The number itself becomes the page name when the map gives no page. The climbing entry 132
    // passes through unchanged: making the query does not judge it, resolving it does.
    const Case cases[] = {
        {120, "leasing.htm#rente"}, {31, "laan.htm"},           {999, "999.htm"},  // not in the map
        {130, "130.htm"},  // a line without a page is no entry
        {131, "131.htm"},           {132, "../../outside.htm"},
    };
    for (const Case& c : cases) EXPECT_EQ(HelpQuery(c.context), QString::fromUtf8(c.query));
    // A map in the data folder comes before the program folder's; registered maps after both.
    const fs::path data = proc_.Dir("data");
    WriteFile(proc_.ProgramDir / "Korvant.ini", "[Config]\r\nDatadir=" + data.string() + "\r\n");
    WriteFile(data / "Korvant_help.map", "31=leasing\r\n");
    // Context 999 is in neither of the other maps, so its answer can only come from this
    // registered one.
    WriteFile(proc_.Root() / "more.map", "999=laan#salg\r\n");
    EXPECT_TRUE(RegisterTopicMap(proc_.Root() / "more.map"));
    EXPECT_EQ(PageMapFile(), data / "Korvant_help.map");
    EXPECT_EQ(HelpQuery(31), QStringLiteral("leasing.htm"));
    EXPECT_EQ(HelpQuery(999), QStringLiteral("laan.htm#salg"));
    // The data folder's map replaces the program folder's and is not merged with it: 120 stands
    // only in the latter and falls back to its number.
    EXPECT_EQ(HelpQuery(120), QStringLiteral("120.htm"));
}

TEST_F(HelpTest, OnlyPagesInsideTheHelpFolderAreShown) {
    const fs::path index = help_ / "index.html";
    struct Case {
        const char* query;
        const char* page;  // empty: refused
        const char* anchor;
    };
    // An empty page part means the index, with or without an anchor. A path may step up as long as
    // it ends inside the folder, as sub/../laan.htm does, and a backslash counts as a separator
    // too.
    const Case cases[] = {
        {"", "index.html", ""},
        {"leasing.htm#rente", "leasing.htm", "rente"},
        {"laan.htm", "laan.htm", ""},
        {"sub/../laan.htm", "laan.htm", ""},
        {"..\\outside.htm", "", ""},
        {"../../outside.htm", "", ""},
        {"/etc/passwd", "", ""},
        {"mangler.htm", "", ""},
        {"#rente", "index.html", "rente"},
    };
    for (const Case& c : cases) {
        const std::optional<QUrl> url = ResolveHelpPage(index, QString::fromUtf8(c.query));
        if (*c.page == '\0') {
            EXPECT_FALSE(url.has_value()) << c.query;
            continue;
        }
        // ASSERT and not EXPECT, as the lines below dereference the optional.
        ASSERT_TRUE(url.has_value()) << c.query;
        EXPECT_EQ(url->toLocalFile().toStdString(), (help_ / c.page).string()) << c.query;
        EXPECT_EQ(url->fragment().toStdString(), c.anchor) << c.query;
    }
}

TEST_F(HelpTest, TopicOpensTheIndexWithItsQuery) {
    ASSERT_TRUE(RegisterHelpFile("helpfiles/index.html"));  // completed from the program folder
    EXPECT_EQ(HelpFiles().front(), proc_.ProgramDir / "helpfiles/index.html");
    ASSERT_TRUE(ShowHelpTopic(120));
    THelpForm* form = THelpForm::Existing();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->isModal());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Tavlo Hjelp"));
    // Address is the index file with the topic as its query, while Page is the file actually on
    // display. For context 120 the map gives leasing#rente, which is split into the query
    // leasing.htm and the fragment rente.
    EXPECT_EQ(form->Address().query(), QStringLiteral("leasing.htm"));
    EXPECT_EQ(form->Address().fragment(), QStringLiteral("rente"));
    EXPECT_EQ(form->Address().toLocalFile().toStdString(), (help_ / "index.html").string());
    EXPECT_EQ(form->Page().fileName(), QStringLiteral("leasing.htm"));
    EXPECT_EQ(form->Page().fragment(), QStringLiteral("rente"));
    EXPECT_LE(form->width(), 1073);                         // fitted on the screen
    EXPECT_LT(form->minimumWidth(), form->maximumWidth());  // resizable
    // A form made directly has the full design size; the shown one may be smaller on a small
    // screen. This temporary form must not take the place of the existing one, which the check
    // after the next topic confirms.
    EXPECT_EQ(THelpForm().size(), QSize(1073, 698));

    // One window: the next topic goes into it.
    ASSERT_TRUE(ShowHelpTopic(31));
    EXPECT_EQ(THelpForm::Existing(), form);
    EXPECT_EQ(form->Page().fileName(), QStringLiteral("laan.htm"));
    ASSERT_TRUE(ShowHelpContents());
    EXPECT_EQ(form->Page().fileName(), QStringLiteral("index.html"));
    EXPECT_TRUE(form->Address().query().isEmpty());
}

TEST_F(HelpTest, WhatCannotBeShownShowsNothingAndIsLogged) {
    // Nothing registered.
    EXPECT_FALSE(ShowHelpContents());
    EXPECT_NE(LastHelpFailure().find("ingen hjelpefil"), std::string::npos);
    // A file that does not exist is not registered.
    EXPECT_FALSE(RegisterHelpFile("helpfiles/mangler.html"));
    EXPECT_TRUE(HelpFiles().empty());
    ASSERT_TRUE(RegisterHelpFile(help_ / "index.html"));
    // A context the map does not know, with no page of its number.
    EXPECT_FALSE(ShowHelpTopic(999));
    // The page is looked up before a window is made, so a failure leaves no empty window behind.
    EXPECT_EQ(THelpForm::Existing(), nullptr);
    EXPECT_NE(LastHelpFailure().find("999.htm"), std::string::npos);
    // A map entry pointing out of the help folder.
    EXPECT_FALSE(ShowHelpTopic(132));
    EXPECT_EQ(THelpForm::Existing(), nullptr);
    // A page of the context's number is shown when there is one.
    WriteFile(help_ / "999.htm", page("Nr 999", "<p>Emne 999.</p>"));
    EXPECT_TRUE(ShowHelpTopic(999));
    EXPECT_EQ(THelpForm::Existing()->Page().fileName(), QStringLiteral("999.htm"));
    // A successful call clears the last failure.
    EXPECT_TRUE(LastHelpFailure().empty());
    // A corrupt map (binary) knows no context.
    WriteFile(proc_.ProgramDir / "Korvant_help.map", std::string("\x00\xff\x01=\x02\n[", 7));
    EXPECT_EQ(HelpQuery(120), QStringLiteral("120.htm"));
    // The help file removed after it was registered.
    THelpForm::Existing()->close();
    deleteClosed();
    fs::remove_all(help_);
    EXPECT_FALSE(ShowHelpContents());
    EXPECT_EQ(THelpForm::Existing(), nullptr);
    const std::string logged = log();
    // The log still holds the first failure, although LastHelpFailure was cleared by a later
    // success.
    EXPECT_NE(logged.find("Hjelp: finner ikke siden 999.htm"), std::string::npos) << logged;
    EXPECT_NE(logged.find("Hjelp: hjelpefilen"), std::string::npos) << logged;
}

TEST_F(HelpTest, F1ShowsTheContextOfTheFocusedControl) {
    ASSERT_TRUE(RegisterHelpFile(help_ / "index.html"));
    QDialog dialog;
    // The dialog has 31 and the box inside it 120. A control without a context of its own takes
    // the nearest one up its parent chain: inner gets 120 from the box and other gets 31 from the
    // dialog.
    SetHelpContext(&dialog, 31);
    auto* box = new QWidget(&dialog);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(box);
    auto* inner = new QLineEdit(box);
    auto* other = new QLineEdit(&dialog);
    layout->addWidget(other);
    SetHelpContext(box, 120);
    EXPECT_EQ(HelpContextOf(inner), 120);
    EXPECT_EQ(HelpContextOf(other), 31);
    EXPECT_EQ(HelpContextOf(nullptr), 0);
    dialog.show();
    // Keyboard focus is only given inside the active window, so the test must wait before setting
    // it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));

    inner->setFocus();
    QTest::keyClick(inner, Qt::Key_F1);
    ASSERT_NE(THelpForm::Existing(), nullptr);
    EXPECT_EQ(THelpForm::Existing()->Page().fileName(), QStringLiteral("leasing.htm"));
    EXPECT_TRUE(inner->text().isEmpty());  // the key was handled, not typed

    // Closing the window and pressing F1 again makes a new one.
    THelpForm::Existing()->close();
    deleteClosed();
    EXPECT_EQ(THelpForm::Existing(), nullptr);
    // The help window may have taken the activation, and the dialog needs it back before focus can
    // move.
    dialog.activateWindow();
    other->setFocus();
    QTest::keyClick(other, Qt::Key_F1);
    ASSERT_NE(THelpForm::Existing(), nullptr);
    EXPECT_EQ(THelpForm::Existing()->Page().fileName(), QStringLiteral("laan.htm"));

    EXPECT_EQ(THelpForm::Existing()->windowModality(), Qt::NonModal);

    // From a modal dialog the help is modal above it, so that it can be read.
    dialog.hide();
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    other->setFocus();
    QTest::keyClick(other, Qt::Key_F1);
    // The help was non-modal a moment ago. Left that way it would be blocked by the
    // application-modal dialog.
    EXPECT_EQ(THelpForm::Existing()->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(THelpForm::Existing()->isVisible());

    // Context 0 (nothing set anywhere up the chain): the contents.
    SetHelpContext(&dialog, 0);
    QTest::keyClick(other, Qt::Key_F1);
    EXPECT_EQ(THelpForm::Existing()->Page().fileName(), QStringLiteral("index.html"));
    // A negative context is treated like zero.
    EXPECT_TRUE(ShowContextHelp(-1));
    EXPECT_EQ(THelpForm::Existing()->Page().fileName(), QStringLiteral("index.html"));
}

TEST_F(HelpTest, F1InAnOpenMenuShowsTheItemsContext) {
    ASSERT_TRUE(RegisterHelpFile(help_ / "index.html"));
    QMenu menu;
    QAction* item = menu.addAction(QStringLiteral("Lån"));
    SetHelpContext(item, 31);
    menu.addAction(QStringLiteral("Uten emne"));
    // popup returns at once, while exec would block the test until the menu closed.
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    // Menu items are actions, not widgets, and cannot hold focus. The context comes from the
    // active item instead.
    menu.setActiveAction(item);
    QTest::keyClick(&menu, Qt::Key_F1);
    ASSERT_NE(THelpForm::Existing(), nullptr);
    EXPECT_EQ(THelpForm::Existing()->Page().fileName(), QStringLiteral("laan.htm"));
    // This item has no context and neither does the menu, so the contents replace the page shown
    // before.
    menu.setActiveAction(menu.actions().at(1));
    QTest::keyClick(&menu, Qt::Key_F1);
    EXPECT_EQ(THelpForm::Existing()->Page().fileName(), QStringLiteral("index.html"));
}

TEST_F(HelpTest, SearchFindsInThePageOrListsThePages) {
    ASSERT_TRUE(RegisterHelpFile(help_ / "index.html"));
    ASSERT_TRUE(ShowHelpTopic(120));
    THelpForm& form = *THelpForm::Existing();
    // Case is ignored, so the first hit is the heading with its capital letter, just after the
    // anchor the page was opened at.
    EXPECT_TRUE(form.Find(QStringLiteral("rente")));
    EXPECT_EQ(form.Browser()->textCursor().selectedText(), QStringLiteral("Rente"));
    EXPECT_TRUE(form.Find(QStringLiteral("rente")));  // the next one, "rente per år"
    // There are two hits on the page, so the third search wraps round to the heading.
    EXPECT_TRUE(form.Find(QStringLiteral("rente")));  // from the top again
    EXPECT_EQ(form.Browser()->textCursor().selectedText(), QStringLiteral("Rente"));

    // Not on this page: the pages that hold it, as links.
    ASSERT_TRUE(form.Find(QStringLiteral("saksbehandler")));
    EXPECT_TRUE(form.ShowingResults());
    const QString results = form.Browser()->toHtml();
    EXPECT_TRUE(results.contains(QStringLiteral("laan.htm")));
    EXPECT_FALSE(results.contains(QStringLiteral("leasing.htm")));
    // A result leads to its page with the text found there.
    emit form.Browser()->anchorClicked(
        QUrl::fromLocalFile(QString::fromStdString((help_ / "laan.htm").string())));
    EXPECT_FALSE(form.ShowingResults());
    EXPECT_EQ(form.Page().fileName(), QStringLiteral("laan.htm"));
    EXPECT_EQ(form.Browser()->textCursor().selectedText(), QStringLiteral("saksbehandler"));

    // With no hit in any page Find returns false and the label names the text searched for.
    EXPECT_FALSE(form.Find(QStringLiteral("xyzzy")));
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("laSearch"))->text(),
              QStringLiteral("Fant ikke «xyzzy» i hjelpen"));
}

TEST_F(HelpTest, LinksStayInsideTheHelpOrGoToTheDesktop) {
    std::vector<QUrl> opened;
    SetExternalOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    ASSERT_TRUE(RegisterHelpFile(help_ / "index.html"));
    ASSERT_TRUE(ShowHelpTopic(120));
    THelpForm& form = *THelpForm::Existing();
    QTextBrowser* browser = form.Browser();
    emit browser->anchorClicked(QUrl(QStringLiteral("laan.htm#salg")));
    EXPECT_EQ(form.Page().fileName(), QStringLiteral("laan.htm"));
    EXPECT_EQ(form.Page().fragment(), QStringLiteral("salg"));
    // A refused link leaves the current page standing. The count of opened links below also shows
    // that neither refused link was passed on to the desktop.
    emit browser->anchorClicked(QUrl(QStringLiteral("../../outside.htm")));
    EXPECT_EQ(form.Page().fileName(), QStringLiteral("laan.htm"));
    emit browser->anchorClicked(QUrl::fromLocalFile(QStringLiteral("/etc/passwd")));
    EXPECT_EQ(form.Page().fileName(), QStringLiteral("laan.htm"));
    emit browser->anchorClicked(QUrl(QStringLiteral("https://www.example.no/x")));
    emit browser->anchorClicked(QUrl(QStringLiteral("mailto:a@example.no")));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].host(), QStringLiteral("www.example.no"));
    EXPECT_EQ(opened[1].scheme(), QStringLiteral("mailto"));
    // Back goes to the page before.
    browser->backward();
    EXPECT_EQ(form.Page().fileName(), QStringLiteral("leasing.htm"));
}

TEST_F(HelpTest, AHelpFileThatIsNotHtmlGoesToTheDesktopViewer) {
    std::vector<QUrl> opened;
    SetExternalOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    WriteFile(proc_.ProgramDir / "Korvant.pdf", "%PDF-1.4");
    ASSERT_TRUE(RegisterHelpFile("Korvant.pdf"));  // a bare name: data folder, program folder
    // Registered second on purpose of the check: it could show topic 120, but the order of
    // registration decides and the first file is used.
    ASSERT_TRUE(RegisterHelpFile(help_ / "index.html"));
    EXPECT_TRUE(ShowHelpTopic(120));  // the first registered file is the application's
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toLocalFile().toStdString(), (proc_.ProgramDir / "Korvant.pdf").string());
    EXPECT_EQ(THelpForm::Existing(), nullptr);
}

TEST_F(HelpTest, TheProgramsOwnHelp) {
    ASSERT_TRUE(InstallProgramHelp());
    EXPECT_EQ(HelpFiles(), std::vector<fs::path>{help_ / "index.html"});
    EXPECT_TRUE(TopicMaps().empty());  // the map lies beside the program
    // Starts again from nothing, so that the next call has to find the map in its new place.
    ResetHelp();
    // A map that was installed with the pages is found there too.
    fs::rename(proc_.ProgramDir / "Korvant_help.map", help_ / "Korvant_help.map");
    ASSERT_TRUE(InstallProgramHelp());
    // A map lying among the pages has to be registered to be used, whereas the one beside the
    // program is found without that.
    EXPECT_EQ(TopicMaps(), std::vector<fs::path>{help_ / "Korvant_help.map"});
    EXPECT_EQ(HelpQuery(120), QStringLiteral("leasing.htm#rente"));
    ResetHelp();
    fs::remove_all(help_);
    EXPECT_FALSE(InstallProgramHelp());
    EXPECT_TRUE(HelpFiles().empty());
}

TEST_F(HelpTest, HelpFilesAreCompletedFromTheDataAndProgramFolders) {
    const fs::path data = proc_.Dir("data");
    WriteFile(proc_.ProgramDir / "Korvant.ini", "[Config]\r\nDatadir=" + data.string() + "\r\n");
    WriteFile(proc_.ProgramDir / "a.html", "x");
    WriteFile(data / "b.html", "x");
    WriteFile(proc_.ProgramDir / "b.html", "x");
    // Each file name settles one case: a.html lies only in the program folder, b.html in both,
    // where the data folder wins, and c.html in neither, so it comes back unchanged. An absolute
    // path is also returned as it is, whether or not the file exists.
    EXPECT_EQ(CompleteHelpFile("a.html"), proc_.ProgramDir / "a.html");
    EXPECT_EQ(CompleteHelpFile("b.html"), data / "b.html");
    EXPECT_EQ(CompleteHelpFile("helpfiles/index.html"), proc_.ProgramDir / "helpfiles/index.html");
    EXPECT_EQ(CompleteHelpFile("c.html"), fs::path("c.html"));
    EXPECT_EQ(CompleteHelpFile("/abs/x.html"), fs::path("/abs/x.html"));
}

}  // namespace
}  // namespace korvant::online

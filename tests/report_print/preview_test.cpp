/*
 * Checks the print preview, from the page layout on screen to the PDF files saved from it. RTF
 * text from the helpers becomes a document, which goes to a window, a scroller or a bare
 * container; the tests then read back geometry, pixels or the scroll bar. Saved PDFs are read from
 * outside with pdfinfo and pdftotext. Message boxes and file dialogs are answered by a script,
 * whose answers have to be queued before the call that opens the dialog.
 */
#include "report/qt/print/preview.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>

#include "controls/widgets/dialogs.h"
#include "print_test_util.h"

using namespace korvant::reportqt;
using namespace printtest;

namespace {

// Widgets need a QApplication, so the constructor makes sure there is one before a test body
// builds its first window.
struct PreviewFixture : ::testing::Test {
    PreviewFixture() { EnsureApp(); }
    QTemporaryDir dir;
};

// Qt counts 120 units to a wheel notch, and positive steps turn the wheel away from the user,
// which scrolls up. sendEvent delivers at once, so the scroll bar can be read right after the
// call.
void Wheel(QWidget& w, int steps) {
    QWheelEvent e(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120 * steps), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&w, &e);
}

}  // namespace

TEST_F(PreviewFixture, PagesOneBelowTheOtherWithThePageCount) {
    TPreviewWindow window;
    window.SetDocument(Doc(PagesRtf(3)));
    auto& c = window.Container();
    EXPECT_EQ(c.PageCount(), 3);
    EXPECT_EQ(window.PageCountText(), QStringLiteral("3 sider"));
    // PageTop counts from zero, so the top of page 1 is also the height of one page as drawn.
    const int pageHeight = c.PageTop(1);
    EXPECT_GT(pageHeight, 0);
    EXPECT_NEAR(c.PageTop(2), c.PageTop(1) * 2, 1);
    EXPECT_NEAR(c.height(), 3 * pageHeight, 4);
    EXPECT_NEAR(c.width(), 11906 / c.TwipsPerPixel(), 3);

    const int before = c.width();
    c.SetZoom(2.0);
    // Zoom is absolute: the width doubles at 2.0 because the window started at 1.0.
    EXPECT_NEAR(c.width(), 2 * before, 3);

    // The drawn pages: white paper with text on it, a border around each.
    c.SetZoom(0.5);
    const QImage image = c.grab().toImage();
    // Positions are read again after the zoom. Twenty pixels below the page top lies within the
    // top margin, so the middle column meets bare paper and column 0 meets the border.
    const int top2 = c.PageTop(1);
    EXPECT_EQ(image.pixelColor(c.width() / 2, top2 + 20), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(0, top2 + 20), QColor(Qt::black));
}

TEST_F(PreviewFixture, WheelStepsMoveTwentyFivePixels) {
    TRTFScroller scroller;
    scroller.resize(400, 300);
    scroller.Container().SetDocument(Doc(PagesRtf(3)));
    scroller.show();
    // Lets the pending show and layout events run, so that the scroll bar has its range before it
    // is read.
    QCoreApplication::processEvents();
    QScrollBar* bar = scroller.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 100);
    struct Case {
        int steps, value;
    };
    // The cases build on each other, from 0: one notch down gives 25, two more 75, one up 50.
    // Three up would give -25, which the bar stops at 0.
    for (const Case c : {Case{-1, 25}, {-2, 75}, {1, 50}, {3, 0}}) {
        Wheel(*scroller.viewport(), c.steps);
        EXPECT_EQ(bar->value(), c.value) << c.steps;
    }
}

TEST_F(PreviewFixture, PreviewMarginKeepsTheContentWidth) {
    TRTFContainer c;
    c.UseDocumentMargins = false;
    c.PreviewMargin = 250;
    c.SetDocument(Doc(PagesRtf(1)));
    const auto& page = c.Layout().Pages.at(0);
    // The text width is still A4 less the document's own margins, 11906 - 2834 = 9072 twips. Only
    // the paper around it shrinks, to 9072 + 2 * 250 = 9572, so lines break as they do in print.
    EXPECT_EQ(page.Content.Width(), 11906 - 2 * 1417);
    EXPECT_EQ(page.PageRect.Width(), 11906 - 2 * 1417 + 500);
    EXPECT_EQ(page.Content.Left, 250);
}

TEST_F(PreviewFixture, SavePdfWritesTheShownPagesOrSaysWhyNot) {
    TPreviewWindow window;
    window.SetDocument(Doc(PagesRtf(3)));
    const QString file = dir.filePath(QStringLiteral("Tilbud.pdf"));
    ASSERT_TRUE(window.SavePdf(file.toStdString()));
    EXPECT_EQ(PdfPages(file), 3);
    EXPECT_TRUE(PdfText(file).contains(QStringLiteral("Side 3")));

    korvant::controls::TModalScript modal;
    modal.Then(QMessageBox::Ok);
    // The folder "mangler" does not exist, so the file cannot be created; the failure has to show
    // in the return value and in exactly one message.
    const QString missing = dir.filePath(QStringLiteral("mangler/Tilbud.pdf"));
    EXPECT_FALSE(window.SavePdf(missing.toStdString()));
    ASSERT_EQ(modal.Shown().size(), 1u);
    EXPECT_FALSE(QFile::exists(missing));
}

TEST_F(PreviewFixture, ThePdfHasTheDocumentsMarginsNotThePreviews) {
    TPreviewWindow window;
    window.Container().UseDocumentMargins = false;
    window.Container().PreviewMargin = 250;
    window.SetDocument(Doc(PagesRtf(2)));
    EXPECT_EQ(window.Container().Layout().Pages.at(0).Content.Left, 250);
    const QString file = dir.filePath(QStringLiteral("Tilbud.pdf"));
    ASSERT_TRUE(window.SavePdf(file.toStdString()));
    // Full A4 here means the PDF was laid out with the document's margins; the narrowed preview
    // page would be only 9572 twips wide.
    const QString info = Tool(QStringLiteral("pdfinfo"), {file});
    EXPECT_TRUE(info.contains(QStringLiteral("595 x 842 pts (A4)"))) << info.toStdString();
    // The shown pages keep the preview margin.
    EXPECT_EQ(window.Container().Layout().Pages.at(0).Content.Left, 250);
    EXPECT_EQ(window.Container().Document()->MarginLeft, 1417);
}

TEST_F(PreviewFixture, SaveAsStartsAtTheSuggestedNameAndCarriesTheInformation) {
    TPreviewWindow window;
    window.SetDocument(Doc(PagesRtf(1)));
    window.DefaultPdfPath =
        (dir.path() + QStringLiteral("/Tilbud - Leasing - Kari - 2026-12-18.pdf")).toStdString();
    window.PdfInfo.Title = QStringLiteral("Tilbud - Leasing");
    window.PdfInfo.Author = QStringLiteral("Åse Saksbehandler");

    korvant::controls::TModalScript modal;
    QString asked;
    modal.Then([&](korvant::controls::TModalRequest& r) {
        asked = r.directory;
        r.path = dir.filePath(QStringLiteral("Nordmann A.S"));  // typed without ".pdf"
        return int(QDialog::Accepted);
    });
    // The second answer is kept for the SavePdfAs call at the end of the test.
    modal.Then(QDialog::Rejected);
    auto* button = window.findChild<QPushButton*>(QStringLiteral("btSavePdf"));
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_EQ(asked.toStdString(), window.DefaultPdfPath.string());
    // The name already has a dot in "A.S", so the extension must be added unless the name really
    // ends in ".pdf".
    const QString saved = dir.filePath(QStringLiteral("Nordmann A.S.pdf"));
    const QString info = Tool(QStringLiteral("pdfinfo"), {saved});
    EXPECT_TRUE(info.contains(QStringLiteral("Author:          Åse Saksbehandler")))
        << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Title:           Tilbud - Leasing")));

    // Cancelled: nothing written, nothing said.
    EXPECT_FALSE(window.SavePdfAs());
    // Two file dialogs and no message box: cancelling is not reported as an error.
    EXPECT_EQ(modal.Shown().size(), 2u);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              QStringList{QStringLiteral("Nordmann A.S.pdf")});
}

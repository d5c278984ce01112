// The PDF of a printout: title, author and creation date in the document information and in
// the XMP metadata, embedded fonts, selectable text, and a failed write that leaves nothing.
#include "report/qt/pdf_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QRegularExpression>
#include <csignal>
#include <fstream>

#include "platform/safe_file.h"
#include "print_test_util.h"

using namespace korvant;
using namespace printtest;

namespace {

// The application is made in the constructor, before any test body, because Qt needs it for fonts
// and layout.
struct PdfWriterFixture : ::testing::Test {
    PdfWriterFixture() { EnsureApp(); }
    QTemporaryDir dir;

    // Lays the document out, writes it into the fixture's folder and gives the full path. A failed
    // write throws out of here and fails the test. Names are read as Latin-1, and a repeated name
    // in one test would mean the same file.
    QString Write(const std::string& rtf, const reportqt::TPdfInfo& info, const char* name) {
        auto doc = Doc(rtf);
        const auto laidOut = reportqt::LayoutWithQt(*doc);
        const QString file = dir.filePath(QString::fromLatin1(name));
        reportqt::WritePdf(*doc, laidOut, file.toStdString(), info);
        return file;
    }
};

// A tool's standard output and error together, and whether it ended with 0.
struct TRun {
    // The two streams are kept apart, since several tests require an empty standard error as the
    // sign that poppler repaired nothing.
    bool ok = false;
    QString out, err;
};
TRun RunTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    TRun r;
    // The exit code means something only after a normal exit, hence the order of the checks. A
    // program that cannot be started gives false as well.
    r.ok = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Takes the rest of the line after "name:", so "Pages:   2" gives "2". A field that is absent
// gives an empty string, the same as one without a value. The name goes into the pattern unescaped
// and must be plain letters.
QString Field(const QString& info, const QString& name) {
    const QRegularExpression re(QStringLiteral("^%1:\\s*(.*)$").arg(name),
                                QRegularExpression::MultilineOption);
    return re.match(info).captured(1).trimmed();
}

// The tests depend on its details: two font families for the embedding test, letters given as
// Windows-1252 bytes (\'e5 is å), one \page that makes two pages, and a title but no author in
// \info.
const std::string kLetter =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New "
    "Roman;}}{\\info{\\title Dokumentets tittel}}\\paperw11906\\paperh16838 \\pard\\f0\\fs24 "
    "Bl\\'e5b\\'e6r \\'d8sterdal\\par \\pard\\f1\\b Tilbud p\\'e5 leasing\\par \\page \\pard\\f0 "
    "Side to\\par }";

}  // namespace

TEST_F(PdfWriterFixture, CarriesTitleAuthorAndDateInInfoAndXmp) {
    reportqt::TPdfInfo info;
    info.Title = QStringLiteral("Tilbud - Leasing");
    // Holds the characters that XML reserves: pdfinfo must show them as they are, while the XMP
    // text below must have them escaped.
    info.Author = QStringLiteral("Åse Ærlig <Bil & Båt> \"AS\"");
    // An offset of 3600 seconds is +01:00. Being fixed, it keeps the expected strings independent
    // of the time zone of the machine.
    info.Created = QDateTime(QDate(2026, 12, 18), QTime(9, 30, 15), Qt::OffsetFromUTC, 3600);
    const QString file = Write(kLetter, info, "tilbud.pdf");

    const TRun pdfinfo = RunTool(QStringLiteral("pdfinfo"), {QStringLiteral("-isodates"), file});
    ASSERT_TRUE(pdfinfo.ok) << pdfinfo.err.toStdString();
    // Poppler repairs a broken cross-reference table silently but says so on stderr.
    EXPECT_EQ(pdfinfo.err, QString());
    EXPECT_EQ(Field(pdfinfo.out, QStringLiteral("Title")), info.Title);
    EXPECT_EQ(Field(pdfinfo.out, QStringLiteral("Author")), info.Author);
    EXPECT_EQ(Field(pdfinfo.out, QStringLiteral("Creator")), QStringLiteral("Korvant"));
    EXPECT_EQ(Field(pdfinfo.out, QStringLiteral("CreationDate")),
              QStringLiteral("2026-12-18T09:30:15+01"));
    EXPECT_EQ(Field(pdfinfo.out, QStringLiteral("Pages")), QStringLiteral("2"));

    const TRun meta = RunTool(QStringLiteral("pdfinfo"), {QStringLiteral("-meta"), file});
    ASSERT_TRUE(meta.ok);
    EXPECT_TRUE(meta.out.contains(
        QStringLiteral("<rdf:li>Åse Ærlig &lt;Bil &amp; Båt&gt; &quot;AS&quot;</rdf:li>")))
        << meta.out.toStdString();
    EXPECT_TRUE(meta.out.contains(QStringLiteral(">Tilbud - Leasing</rdf:li>")));
    EXPECT_TRUE(
        meta.out.contains(QStringLiteral("<xmp:CreateDate>2026-12-18T09:30:15+01:00</xmp:")));
}

TEST_F(PdfWriterFixture, FontsAreEmbeddedAndTheTextSelectable) {
    const QString file = Write(kLetter, {}, "tekst.pdf");
    const TRun fonts = RunTool(QStringLiteral("pdffonts"), {file});
    ASSERT_TRUE(fonts.ok) << fonts.err.toStdString();
    // The first two lines of pdffonts are the column headings and the rule under them.
    const QStringList lines = fonts.out.split('\n', Qt::SkipEmptyParts).mid(2);
    ASSERT_GE(lines.size(), 2) << fonts.out.toStdString();  // a sans and a serif face
    for (const QString& line : lines) {
        // name type encoding emb sub uni object generation: embedded, with a Unicode map.
        const QStringList col = line.split(' ', Qt::SkipEmptyParts);
        ASSERT_GE(col.size(), 7) << line.toStdString();
        // Counted from the end, because the type column can hold spaces, as in "CID TrueType". The
        // last five columns are emb, sub, uni, object and generation, so emb is at size - 5 and
        // uni at size - 3.
        EXPECT_EQ(col[col.size() - 5], QStringLiteral("yes")) << line.toStdString();
        EXPECT_EQ(col[col.size() - 3], QStringLiteral("yes")) << line.toStdString();
    }
    const QString text = PdfText(file);
    EXPECT_TRUE(text.contains(QStringLiteral("Blåbær Østerdal"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Tilbud på leasing")));
}

TEST_F(PdfWriterFixture, WithoutATitleTheDocumentsOwnIsUsed) {
    const QString file = Write(kLetter, {}, "egen.pdf");
    const TRun pdfinfo = RunTool(QStringLiteral("pdfinfo"), {file});
    EXPECT_EQ(Field(pdfinfo.out, QStringLiteral("Title")), QStringLiteral("Dokumentets tittel"));
    // The letter names no author and none was given, so the field stays empty.
    EXPECT_EQ(Field(pdfinfo.out, QStringLiteral("Author")), QString());
}

TEST_F(PdfWriterFixture, TheInformationUpdatePointsAtItsOwnBytes) {
    auto doc = Doc(PagesRtf(1));
    reportqt::TPdfInfo info;
    info.Author = QStringLiteral("Kari");
    const std::string pdf = reportqt::PdfBytes(*doc, reportqt::LayoutWithQt(*doc), info);
    // The last startxref names the new cross-reference section, whose one entry names the
    // information object; the old table stays reachable through /Prev.
    const std::size_t start = pdf.rfind("startxref\n");
    ASSERT_NE(start, std::string::npos);
    // "startxref\n" is 10 characters long; the number after it is a byte offset from the start of
    // the file, and stoul stops at the line end.
    const std::size_t xref = std::stoul(pdf.substr(start + 10));
    ASSERT_EQ(pdf.compare(xref, 5, "xref\n"), 0);
    std::size_t number = 0, offset = 0;
    // The section header gives the first object number and a count of 1; the entry gives the
    // object's offset, padded with zeros, which %zu reads as decimal.
    ASSERT_EQ(std::sscanf(pdf.c_str() + xref, "xref\n%zu 1\n%zu 00000 n", &number, &offset), 2);
    // " 0 obj" is 6 characters: for object 12 the 8 characters "12 0 obj" must stand at the
    // offset.
    EXPECT_EQ(
        pdf.compare(offset, std::to_string(number).size() + 6, std::to_string(number) + " 0 obj"),
        0);
    // Searching from the new section keeps an earlier /Prev out of it.
    const std::size_t prev = pdf.find("/Prev ", xref);
    ASSERT_NE(prev, std::string::npos);
    EXPECT_EQ(pdf.compare(std::stoul(pdf.substr(prev + 6)), 4, "xref"), 0);
    EXPECT_EQ(pdf.substr(pdf.size() - 6), "%%EOF\n");

    // Input that is no PDF is refused with an exception instead of getting an update appended.
    EXPECT_THROW(reportqt::WithDocumentInfo("ikke en PDF", info), std::runtime_error);
}

// Titles and authors come from the calculation file and the case-handler register: whatever
// they hold, the updated file stays a valid PDF that poppler reads without repairs.
TEST_F(PdfWriterFixture, AnyTitleOrAuthorKeepsTheFileValid) {
    // `given` goes in as both title and author, and `shown` is what pdfinfo must print: line
    // breaks, tabs and control characters each come back as a space.
    struct TCase {
        QString given, shown;
    };
    const QString longText = QString(3000, u'x') + QStringLiteral("ø");
    // The cases try unbalanced parentheses and backslashes, which have a meaning in PDF strings,
    // characters beyond Latin-1 including one that takes two UTF-16 units, words from the PDF's
    // own structure, and a long text. The literal with \x01 is split because the c after it would
    // otherwise be read as a further hex digit.
    const TCase cases[] = {
        {QStringLiteral("Leie (inkl. mva) ) ( \\ \\\\"),
         QStringLiteral("Leie (inkl. mva) ) ( \\ \\\\")},
        {QStringLiteral("Łódź Ωmega 中文 🎉"), QStringLiteral("Łódź Ωmega 中文 🎉")},
        {QStringLiteral("trailer\n/Size 1\rstartxref 0 %%EOF"),
         QStringLiteral("trailer /Size 1 startxref 0 %%EOF")},
        {QStringLiteral("a\tb\x01"
                        "c"),
         QStringLiteral("a b c")},
        {longText, longText},
    };
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.given.left(40).toStdString());
        reportqt::TPdfInfo info;
        info.Title = c.given;
        info.Author = c.given;
        const QString file =
            Write(kLetter, info, ("tittel" + std::to_string(++n) + ".pdf").c_str());
        const TRun pdfinfo = RunTool(QStringLiteral("pdfinfo"), {file});
        ASSERT_TRUE(pdfinfo.ok) << pdfinfo.err.toStdString();
        EXPECT_EQ(pdfinfo.err, QString());
        EXPECT_EQ(Field(pdfinfo.out, QStringLiteral("Title")), c.shown);
        EXPECT_EQ(Field(pdfinfo.out, QStringLiteral("Author")), c.shown);
        EXPECT_EQ(Field(pdfinfo.out, QStringLiteral("Pages")), QStringLiteral("2"));
    }
}

// A PDF whose trailer names no information dictionary gets one as a new object.
TEST_F(PdfWriterFixture, APdfWithoutInformationGetsANewObject) {
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> at;
    // The offset is noted before the text is added, and the object's number is the count so far.
    // The calls must therefore keep their order: the bodies refer to the pages as 2 and the page
    // as 3.
    const auto object = [&](const std::string& body) {
        at.push_back(pdf.size());
        pdf += std::to_string(at.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    const std::size_t xref = pdf.size();
    // Four entries: the free entry 0 and the three objects.
    pdf += "xref\n0 4\n0000000000 65535 f \n";
    for (std::size_t offset : at) {
        // A cross-reference entry is exactly 20 bytes: 10 digits, a space, 5 digits, a space, the
        // letter, a space and the newline. With the closing zero that makes 21.
        char entry[24];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";

    reportqt::TPdfInfo info;
    info.Title = QStringLiteral("Tilbud (Lån)");
    const std::string updated = reportqt::WithDocumentInfo(pdf, info);
    EXPECT_EQ(updated.compare(0, pdf.size(), pdf), 0);  // an update only adds
    // Numbers 0 to 3 are taken, so the new object is 4 and /Size becomes 5. The search starts one
    // character early because the newline in front of the object may be the last one of the old
    // file.
    EXPECT_NE(updated.find("\n4 0 obj\n", pdf.size() - 1), std::string::npos);
    EXPECT_NE(updated.find("/Size 5", pdf.size()), std::string::npos);
    const QString file = dir.filePath(QStringLiteral("uten-info.pdf"));
    {
        // The block closes the file before pdfinfo reads it. Binary mode keeps the bytes, and so
        // the offsets, as they are.
        std::ofstream out(file.toStdString(), std::ios::binary);
        out << updated;
    }
    const TRun pdfinfo = RunTool(QStringLiteral("pdfinfo"), {file});
    ASSERT_TRUE(pdfinfo.ok) << pdfinfo.err.toStdString();
    EXPECT_EQ(pdfinfo.err, QString());
    EXPECT_EQ(Field(pdfinfo.out, QStringLiteral("Title")), info.Title);
    EXPECT_EQ(Field(pdfinfo.out, QStringLiteral("Creator")), QStringLiteral("Korvant"));
}

// A disk that fills up while the PDF is written: the file size limit makes the write fail the
// same way, without a disk of our own.
TEST_F(PdfWriterFixture, AFailedWriteKeepsTheOldFileAndLeavesNoPart) {
    const QString file = dir.filePath(QStringLiteral("Tilbud.pdf"));
    {
        std::ofstream old(file.toStdString());
        old << "gammel";
    }
    auto doc = Doc(PagesRtf(3));
    // Layout is finished before the limit is set, so that only the writing can run into it.
    const auto laidOut = reportqt::LayoutWithQt(*doc);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going past the limit sends SIGXFSZ, which would end the test program. Ignored, it lets the
    // write fail with an error code instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered; the hard one stays, so the old value can be set again
    // afterwards.
    small.rlim_cur = 2000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string message;
    try {
        reportqt::WritePdf(*doc, laidOut, file.toStdString());
    } catch (const platform::EFileError& e) {
        message = e.what();
    }
    // Restored before anything is checked, since the limit holds for the whole process and could
    // also cut off the test's own output.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    // If nothing was thrown, the message is empty and this fails too.
    EXPECT_NE(message.find("filen blir for stor"), std::string::npos) << message;
    std::ifstream in(file.toStdString());
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "gammel");
    // Hidden files are listed as well, so a leftover part file would show even if its name began
    // with a dot.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Tilbud.pdf")});
}

/*
 * Turns a laid-out document into PDF bytes in two passes. The first paints the pages through
 * QPdfWriter into memory, the second appends an incremental update that gives the file a new
 * information dictionary. Title, author and time are settled once before both passes, so the XMP
 * packet and the dictionary agree. A finished PDF from elsewhere can take the second pass alone.
 * Measuring, painting and word listing all go through TQtSurface, so they share one set of font
 * metrics.
 */
#include "report/qt/pdf_writer.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <stdexcept>

#include "platform/cp1252.h"
#include "platform/safe_file.h"
#include "report/qt/qt_surface.h"

namespace korvant::reportqt {

// A surface without a painter only measures here; RenderPdf paints on the same class, so line
// breaks chosen now fit the text drawn later.
layout::TDocumentLayout LayoutWithQt(layout::TBuildDocument& doc) {
    TQtSurface measure;
    return layout::LayoutDocument(doc, measure);
}

namespace {

// Twips become inches, so a width of 11906 gives about 8.27. ExactMatch keeps Qt from snapping to
// a nearby standard size. The orientation stays portrait for wide pages too, because the size
// already has its sides in order and landscape would swap them.
QPageLayout LayoutOf(const layout::TLaidOutPage& page) {
    const QSizeF size(page.PageRect.Width() / 1440.0, page.PageRect.Height() / 1440.0);
    return QPageLayout(QPageSize(size, QPageSize::Inch, QString(), QPageSize::ExactMatch),
                       QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Inch);
}

}  // namespace

namespace {

QString ProducerText() { return QStringLiteral("Qt %1").arg(QString::fromLatin1(qVersion())); }

// Metadata texts hold no control characters: XML 1.0 cannot carry them.
QString Printable(const QString& s) {
    QString out = s;
    // A control character becomes a space instead of vanishing, so two lines of a title stay two
    // words; simplified() then trims the ends and merges runs of spaces.
    for (QChar& c : out)
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0)) c = u' ';
    return out.simplified();
}

struct TResolvedInfo {
    QString Title;
    QString Author;
    QDateTime Created;
};

// Without a document (doc is null) an empty title stays empty, and the writers below then leave
// the title out. The clock is read at most once here, so every date in the file is the same.
TResolvedInfo Resolve(const layout::TBuildDocument* doc, const TPdfInfo& info) {
    TResolvedInfo r;
    r.Title = info.Title;
    if (r.Title.isEmpty() && doc)
        r.Title = QString::fromStdString(platform::cp1252ToUtf8(doc->Info.Title));
    r.Title = Printable(r.Title);
    r.Author = Printable(info.Author);
    r.Created = info.Created.isValid() ? info.Created : QDateTime::currentDateTime();
    // Whole seconds: both date forms below carry no fraction.
    r.Created = r.Created.addMSecs(-r.Created.time().msec());
    return r;
}

// The sign is taken off before dividing, so the minutes cannot come out negative: -12600 seconds
// gives -03:30 with a colon as separator. The closing text is needed only by the PDF form, which
// ends in an apostrophe.
QString Offset(int seconds, const QString& sep, const QString& end) {
    if (seconds == 0) return QStringLiteral("Z");
    const QChar sign = seconds < 0 ? u'-' : u'+';
    seconds = std::abs(seconds);
    return QStringLiteral("%1%2%3%4%5")
        .arg(sign)
        .arg(seconds / 3600, 2, 10, QChar(u'0'))
        .arg(sep)
        .arg(seconds / 60 % 60, 2, 10, QChar(u'0'))
        .arg(end);
}

// 2026-12-18T09:30:00+01:00
QString XmpDate(const QDateTime& t) {
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
           Offset(t.offsetFromUtc(), QStringLiteral(":"), QString());
}

// D:20261218093000+01'00'
std::string PdfDate(const QDateTime& t) {
    return (QStringLiteral("D:") + t.toString(QStringLiteral("yyyyMMddHHmmss")) +
            Offset(t.offsetFromUtc(), QStringLiteral("'"), QStringLiteral("'")))
        .toStdString();
}

QByteArray XmpPacket(const TResolvedInfo& info) {
    // Escaping comes before the texts are put into the XML, since a title with an ampersand or an
    // angle bracket would otherwise break the packet.
    const QString title = info.Title.toHtmlEscaped();
    const QString author = info.Author.toHtmlEscaped();
    const QString date = XmpDate(info.Created);
    QString x;
    x += QStringLiteral("<?xpacket begin=\"\uFEFF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n");
    x += QStringLiteral("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n");
    x += QStringLiteral(" <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n");
    x += QStringLiteral("  <rdf:Description rdf:about=\"\"\n");
    x += QStringLiteral("    xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n");
    x += QStringLiteral("    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n");
    x += QStringLiteral("    xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n");
    x += QStringLiteral("   <dc:format>application/pdf</dc:format>\n");
    if (!title.isEmpty())
        x += QStringLiteral(
                 "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">%1</rdf:li>"
                 "</rdf:Alt></dc:title>\n")
                 .arg(title);
    if (!author.isEmpty())
        x += QStringLiteral("   <dc:creator><rdf:Seq><rdf:li>%1</rdf:li></rdf:Seq></dc:creator>\n")
                 .arg(author);
    x += QStringLiteral("   <xmp:CreateDate>%1</xmp:CreateDate>\n").arg(date);
    x += QStringLiteral("   <xmp:ModifyDate>%1</xmp:ModifyDate>\n").arg(date);
    x += QStringLiteral("   <xmp:MetadataDate>%1</xmp:MetadataDate>\n").arg(date);
    x += QStringLiteral("   <xmp:CreatorTool>Korvant</xmp:CreatorTool>\n");
    x += QStringLiteral("   <pdf:Producer>%1</pdf:Producer>\n").arg(ProducerText());
    x += QStringLiteral("  </rdf:Description>\n </rdf:RDF>\n</x:xmpmeta>\n");
    x += QStringLiteral("<?xpacket end=\"w\"?>");
    return x.toUtf8();
}

// A PDF text string in UTF-16BE with its byte-order mark, as hexadecimal: nothing to escape.
std::string PdfText(const QString& s) {
    std::string out = "<FEFF";
    char hex[8];
    // The loop takes UTF-16 units, so a character outside the basic plane is written as its
    // surrogate pair, as UTF-16BE wants. "Ås" becomes <FEFF00C50073>.
    for (const QChar c : s) {
        std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(c.unicode()));
        out += hex;
    }
    return out + ">";
}

std::string RenderPdf(const layout::TDocumentLayout& layout, const TResolvedInfo& info) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block destroys the painter and the writer before the bytes are read below.
        QPdfWriter writer(&buffer);
        writer.setResolution(1440);
        writer.setCreator(QStringLiteral("Korvant"));
        writer.setTitle(info.Title);
        writer.setDocumentXmpMetadata(XmpPacket(info));
        // begin() opens the first page, so that page's size has to be set before it.
        if (!layout.Pages.empty()) writer.setPageLayout(LayoutOf(layout.Pages.front()));
        QPainter painter;
        if (!painter.begin(&writer)) throw std::runtime_error("kan ikke lage PDF");
        TQtSurface surface(&painter);
        for (std::size_t i = 0; i < layout.Pages.size(); ++i) {
            if (i > 0) {
                // A new page layout applies from the next page on, so it is set before newPage().
                writer.setPageLayout(LayoutOf(layout.Pages[i]));
                writer.newPage();
            }
            layout::PaintPage(layout.Pages[i], surface, layout.PageCount);
        }
        // Ending the painter completes the file with its cross-reference table and trailer, which
        // InfoUpdate searches for.
        painter.end();
    }
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The old bytes stay in place, so the offsets in the old table remain valid; a new object, a
// one-entry table and a trailer pointing back are appended. With /Size 20 and /Info 3 0 R, object
// 3 is written again and the size stays 20; without /Info the new object is number 20 and the size
// becomes 21.
std::string InfoUpdate(std::string pdf, const TResolvedInfo& info) {
    // Searching from the end finds the trailer in force when the file already carries earlier
    // updates.
    const std::size_t startxref = pdf.rfind("startxref");
    const std::size_t trailer = pdf.rfind("trailer", startxref);
    if (startxref == std::string::npos || trailer == std::string::npos)
        throw std::runtime_error("PDF-filen mangler tilhenger (trailer)");
    const std::string dict = pdf.substr(trailer, startxref - trailer);
    const std::string tail = pdf.substr(startxref);
    std::smatch size, root, old, prev;
    if (!std::regex_search(dict, size, std::regex(R"(/Size\s+(\d+))")) ||
        !std::regex_search(dict, root, std::regex(R"(/Root\s+(\d+\s+\d+\s+R))")) ||
        !std::regex_search(tail, prev, std::regex(R"(startxref\s+(\d+))")))
        throw std::runtime_error("PDF-filen har en ukjent tilhenger (trailer)");
    long objects = std::stol(size[1]);
    // Object numbers run from 0 to the size less one, so the size itself is the first free number.
    long number = objects;
    // The old information object is given a new content; without one a new object is added.
    if (std::regex_search(dict, old, std::regex(R"(/Info\s+(\d+)\s+0\s+R)")))
        number = std::stol(old[1]);
    else
        ++objects;

    if (pdf.empty() || pdf.back() != '\n') pdf += '\n';
    // Taken after the line break is added, because the table entry must point at the first digit
    // of the object number.
    const std::size_t objectAt = pdf.size();
    const std::string date = PdfDate(info.Created);
    pdf += std::to_string(number) + " 0 obj\n<<\n";
    if (!info.Title.isEmpty()) pdf += "/Title " + PdfText(info.Title) + "\n";
    if (!info.Author.isEmpty()) pdf += "/Author " + PdfText(info.Author) + "\n";
    pdf += "/Creator " + PdfText(QStringLiteral("Korvant")) + "\n";
    pdf += "/Producer " + PdfText(ProducerText()) + "\n";
    pdf += "/CreationDate (" + date + ")\n/ModDate (" + date + ")\n>>\nendobj\n";
    const std::size_t xrefAt = pdf.size();
    char entry[24];
    // A classic table entry is exactly 20 bytes: ten digits, a space, five digits, a space, the
    // letter n and a two-byte line end, here a space and a newline. Readers find entries by that
    // fixed length.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", objectAt);
    pdf += "xref\n" + std::to_string(number) + " 1\n" + entry;
    // /Prev holds the offset of the old table, through which a reader still finds the objects not
    // rewritten here.
    pdf += "trailer\n<<\n/Size " + std::to_string(objects) + "\n/Root " + root[1].str() +
           "\n/Info " + std::to_string(number) + " 0 R\n/Prev " + prev[1].str() +
           "\n>>\nstartxref\n" + std::to_string(xrefAt) + "\n%%EOF\n";
    return pdf;
}

}  // namespace

std::string PdfBytes(const layout::TBuildDocument& doc, const layout::TDocumentLayout& layout,
                     const TPdfInfo& info) {
    // Resolved once for both passes; a second call could read a later second from the clock.
    const TResolvedInfo resolved = Resolve(&doc, info);
    return InfoUpdate(RenderPdf(layout, resolved), resolved);
}

// Only the information dictionary is replaced; XMP metadata already in the file is kept as it is.
std::string WithDocumentInfo(std::string pdf, const TPdfInfo& info) {
    return InfoUpdate(std::move(pdf), Resolve(nullptr, info));
}

void WritePdf(const layout::TBuildDocument& doc, const layout::TDocumentLayout& layout,
              const std::filesystem::path& path, const TPdfInfo& info) {
    // The bytes are complete before the file is touched, so an error while painting leaves the old
    // file alone.
    platform::SafeWriteFile(path, PdfBytes(doc, layout, info));
}

std::vector<std::vector<std::string>> PageWords(const layout::TDocumentLayout& layout) {
    TQtSurface measure;
    layout::TTextRecorder recorder(measure);
    std::vector<std::vector<std::string>> out;
    for (const auto& page : layout.Pages) {
        // The recorder is reused for each page, so it is emptied first; otherwise a page would
        // also list the words of those before it.
        recorder.Clear();
        layout::PaintPage(page, recorder, layout.PageCount);
        out.push_back(recorder.Words());
    }
    return out;
}

}  // namespace korvant::reportqt

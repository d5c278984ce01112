// Arbitrary bytes as drawing objects: the first byte picks where they go (the words of a "\do"
// group, the properties and result of a "\shp", a text box's text, or a document body of their
// own), the rest is the RTF. The document is read, laid out with fixed metrics, and its first
// page painted on the fixed surface and on the Qt surface of a small image, so the readers, the
// limits of points, groups and nesting, and the shapes' drawing see whatever a document could
// carry.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "report/layout/document_parser.h"
#include "report/layout/page_formatter.h"
#include "report/qt/qt_surface.h"
#include "report/rtf_stream.h"

using namespace korvant;

namespace {

// Text boxes draw text, and text needs fonts, which need a GUI application.
void EnsureGuiApplication() {
    if (QGuiApplication::instance()) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "drawing_fuzz";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);  // lives to the end
}

std::string Document(std::uint8_t pick, const std::string& body) {
    const std::string head =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}"
        "{\\colortbl;\\red255\\green0\\blue0;}\\paperw11906\\paperh16838\\pard ";
    switch (pick % 4) {
        case 0: return head + "{\\*\\do" + body + "}Text\\par }";
        case 1: {
            const std::size_t half = body.size() / 2;
            return head + "{\\shp{\\*\\shpinst" + body.substr(0, half) + "}{\\shprslt{\\*\\do" +
                   body.substr(half) + "}}}Text\\par }";
        }
        case 2:
            return head + "{\\*\\do\\dobxcolumn\\dobypara\\dptxbx{\\dptxbxtext " + body +
                   "}\\dpx0\\dpy0\\dpxsize3000\\dpysize2000}Text\\par }";
        default: return head + body + "\\par }";
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 100000) return 0;
    EnsureGuiApplication();
    const std::string rtf =
        Document(data[0], std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    layout::TReadOptions options;
    options.MetaOnly = (data[0] & 0x80) != 0;
    std::unique_ptr<layout::TBuildDocument> doc;
    try {
        report::TRtfStringStream source(rtf);
        doc = layout::ReadRtfDocument(source, options);
    } catch (const std::exception&) {
        return 0;  // nested beyond what the readers allow: a reported error
    }
    layout::TFixedSurface measure;
    const layout::TDocumentLayout laidOut = layout::LayoutDocument(*doc, measure);
    if (laidOut.Pages.empty()) return 0;
    layout::TFixedSurface fixed;
    layout::PaintPage(laidOut.Pages.front(), fixed, laidOut.PageCount);
    QImage page(60, 85, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.scale(60.0 / 11906, 60.0 / 11906);
    reportqt::TQtSurface qt(&painter);
    layout::PaintPage(laidOut.Pages.front(), qt, laidOut.PageCount);
    return 0;
}

// Arbitrary bytes as drawing objects: the first byte picks where they go (the words of a "\do"
// group, the properties and result of a "\shp", a text box's text, or a document body of their
// own), the rest is the RTF. The document is read, laid out with fixed metrics, and its first
// page painted on the fixed surface and on a surface that draws arcs and polygons as the base
// surface does, so the readers, the limits of points, groups and nesting, and the shapes'
// drawing see whatever a document could carry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "report/layout/document_parser.h"
#include "report/layout/page_formatter.h"
#include "report/rtf_stream.h"

using namespace korvant;

namespace {

// Arcs and polygons as the base surface draws them (as polylines), the rest as the fixed one.
class TBaseShapes : public layout::TFixedSurface {
public:
    void DrawPolygon(const std::vector<layout::TPoint>& points, const layout::TPenExt& pen,
                     std::uint32_t fill) override {
        layout::TDrawingSurface::DrawPolygon(points, pen, fill);
    }
    void DrawArc(const layout::TRect& ellipse, int start, int span,
                 const layout::TPenExt& pen) override {
        layout::TDrawingSurface::DrawArc(ellipse, start, span, pen);
    }
};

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
    TBaseShapes base;
    layout::PaintPage(laidOut.Pages.front(), base, laidOut.PageCount);
    return 0;
}

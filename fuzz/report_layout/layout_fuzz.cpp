// Arbitrary bytes read as an RTF document (directly, and through the field computer as
// printouts read it), laid out on pages with fixed metrics, and every page painted.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "report/field_computer.h"
#include "report/layout/document_parser.h"
#include "report/layout/page_formatter.h"

using namespace korvant;

namespace {

class TFuzzPicture : public layout::TGraphic {
public:
    TFuzzPicture(int w, int h) {
        width_ = w;
        height_ = h;
    }
};

void LayOut(report::TStream& source, report::TTvFieldComputer* fields) {
    layout::TReadOptions options;
    options.FieldComputer = fields;
    // Pictures as boxes of the size they ask for, within what a page could hold.
    options.PictureFactory = [](const report::TRtfPictReader& r) {
        const int w = r.PicWGoal > 0 && r.PicWGoal < 200000 ? r.PicWGoal : 100;
        const int h = r.PicHGoal > 0 && r.PicHGoal < 200000 ? r.PicHGoal : 100;
        return std::make_unique<TFuzzPicture>(w, h);
    };
    std::unique_ptr<layout::TBuildDocument> doc;
    try {
        doc = layout::ReadRtfDocument(source, options);
    } catch (const std::exception&) {
        return;  // not RTF, or nested beyond what the readers allow: a reported error
    }
    layout::TFixedSurface measure;
    const layout::TDocumentLayout laidOut = layout::LayoutDocument(*doc, measure);
    layout::TFixedSurface paint;
    // Long documents are painted at their ends only, to keep each run short.
    for (std::size_t i = 0; i < laidOut.Pages.size(); ++i)
        if (i < 3 || i + 3 >= laidOut.Pages.size())
            layout::PaintPage(laidOut.Pages[i], paint, laidOut.PageCount);
    layout::TTextRecorder words(measure);
    if (!laidOut.Pages.empty()) layout::PaintPage(laidOut.Pages.front(), words, laidOut.PageCount);
    (void)words.Words();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 200000) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        report::TRtfStringStream s(bytes);
        LayOut(s, nullptr);
    }
    {
        report::TRtfStringStream s(bytes);
        report::TTvFieldComputer fields;
        LayOut(s, &fields);
    }
    return 0;
}

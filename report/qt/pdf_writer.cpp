#include "report/qt/pdf_writer.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <stdexcept>

#include "platform/cp1252.h"
#include "platform/safe_file.h"
#include "report/qt/qt_surface.h"

namespace korvant::reportqt {

layout::TDocumentLayout LayoutWithQt(layout::TBuildDocument& doc) {
    TQtSurface measure;
    return layout::LayoutDocument(doc, measure);
}

namespace {

QPageLayout LayoutOf(const layout::TLaidOutPage& page) {
    const QSizeF size(page.PageRect.Width() / 1440.0, page.PageRect.Height() / 1440.0);
    return QPageLayout(QPageSize(size, QPageSize::Inch, QString(), QPageSize::ExactMatch),
                       QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Inch);
}

}  // namespace

std::string PdfBytes(const layout::TBuildDocument& doc, const layout::TDocumentLayout& layout) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(1440);
        writer.setCreator(QStringLiteral("Korvant"));
        writer.setTitle(QString::fromStdString(platform::cp1252ToUtf8(doc.Info.Title)));
        if (!layout.Pages.empty()) writer.setPageLayout(LayoutOf(layout.Pages.front()));
        QPainter painter;
        if (!painter.begin(&writer)) throw std::runtime_error("kan ikke lage PDF");
        TQtSurface surface(&painter);
        for (std::size_t i = 0; i < layout.Pages.size(); ++i) {
            if (i > 0) {
                writer.setPageLayout(LayoutOf(layout.Pages[i]));
                writer.newPage();
            }
            layout::PaintPage(layout.Pages[i], surface, layout.PageCount);
        }
        painter.end();
    }
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void WritePdf(const layout::TBuildDocument& doc, const layout::TDocumentLayout& layout,
              const std::filesystem::path& path) {
    platform::SafeWriteFile(path, PdfBytes(doc, layout));
}

std::vector<std::vector<std::string>> PageWords(const layout::TDocumentLayout& layout) {
    TQtSurface measure;
    layout::TTextRecorder recorder(measure);
    std::vector<std::vector<std::string>> out;
    for (const auto& page : layout.Pages) {
        recorder.Clear();
        layout::PaintPage(page, recorder, layout.PageCount);
        out.push_back(recorder.Words());
    }
    return out;
}

}  // namespace korvant::reportqt

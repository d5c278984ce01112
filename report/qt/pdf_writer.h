// Writing a laid-out document as PDF through QPdfWriter at printer resolution (1440 dpi, one
// device unit a twip). Needs a QGuiApplication (the offscreen platform will do).
#pragma once

#include <QDateTime>
#include <QString>
#include <filesystem>
#include <string>
#include <vector>

#include "report/layout/document.h"
#include "report/layout/page_formatter.h"

namespace korvant::reportqt {

// Lays the document out with the Qt font metrics.
layout::TDocumentLayout LayoutWithQt(layout::TBuildDocument& doc);

// What a PDF tells about itself, in its document information and its XMP metadata.
struct TPdfInfo {
    QString Title;      // empty: the document's own title (its \info group)
    QString Author;     // the case handler
    QDateTime Created;  // not valid: now
};

// Every page of the layout as a PDF file's bytes. Fonts are embedded (subsets) and the text
// carries its Unicode, so it can be searched and copied.
std::string PdfBytes(const layout::TBuildDocument& doc, const layout::TDocumentLayout& layout,
                     const TPdfInfo& info = {});

// Writes the PDF to `path` through the safe-write helper, so a failure (a full disk) leaves
// the old file as it was and no part of the new one. Raises platform::EFileError (or
// std::runtime_error when Qt cannot paint).
void WritePdf(const layout::TBuildDocument& doc, const layout::TDocumentLayout& layout,
              const std::filesystem::path& path, const TPdfInfo& info = {});

// The document information of a finished PDF replaced by an incremental update (title,
// author, creator, producer, creation date): QPdfWriter writes no author there. Throws
// std::runtime_error when the bytes do not end in a classic cross-reference trailer.
std::string WithDocumentInfo(std::string pdf, const TPdfInfo& info);

// The words of each page as they are drawn (Windows-1252), measured with the Qt metrics.
std::vector<std::vector<std::string>> PageWords(const layout::TDocumentLayout& layout);

}  // namespace korvant::reportqt

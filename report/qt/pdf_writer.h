// Writing a laid-out document as PDF through QPdfWriter at printer resolution (1440 dpi, one
// device unit a twip). Needs a QGuiApplication (the offscreen platform will do).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "report/layout/document.h"
#include "report/layout/page_formatter.h"

namespace korvant::reportqt {

// Lays the document out with the Qt font metrics.
layout::TDocumentLayout LayoutWithQt(layout::TBuildDocument& doc);

// Every page of the layout as a PDF file's bytes.
std::string PdfBytes(const layout::TBuildDocument& doc, const layout::TDocumentLayout& layout);

// Writes the PDF to `path` through the safe-write helper, so a failure leaves the old file as
// it was. Raises platform::EFileError (or std::runtime_error when Qt cannot paint).
void WritePdf(const layout::TBuildDocument& doc, const layout::TDocumentLayout& layout,
              const std::filesystem::path& path);

// The words of each page as they are drawn (Windows-1252), measured with the Qt metrics.
std::vector<std::vector<std::string>> PageWords(const layout::TDocumentLayout& layout);

}  // namespace korvant::reportqt

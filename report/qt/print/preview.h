// The preview: TRTFContainer draws all pages of a document one below the other, TRTFScroller
// scrolls it, and TPreviewWindow adds the page count, zoom and the buttons to print and to
// save as PDF.
#pragma once

#include <QScrollArea>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>

#include "report/layout/document.h"
#include "report/layout/page_formatter.h"
#include "report/qt/pdf_writer.h"

class QLabel;
class QPushButton;

namespace korvant::reportqt {

class TRTFContainer : public QWidget {
    Q_OBJECT
public:
    explicit TRTFContainer(QWidget* parent = nullptr);
    ~TRTFContainer() override;

    // Shows a document (taken over) or a merged RTF file (read with an empty host).
    void SetDocument(std::unique_ptr<layout::TBuildDocument> doc);
    void LoadFile(const std::filesystem::path& file);
    const layout::TBuildDocument* Document() const { return doc_.get(); }
    // The pages as shown.
    const layout::TDocumentLayout& Layout() const { return layout_; }
    // The pages as they print: with the document's own margins.
    layout::TDocumentLayout LayoutForPrint();
    int PageCount() const { return static_cast<int>(layout_.Pages.size()); }
    // The top of each page in pixels.
    int PageTop(int index) const;

    double Zoom() const { return zoom_; }
    void SetZoom(double zoom);
    double TwipsPerPixel() const;
    bool PageBorder = true;
    // Margins used instead of the document's when UseDocumentMargins is off (twips).
    int PreviewMargin = 30;
    bool UseDocumentMargins = true;

signals:
    void Changed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Relayout();
    layout::TDocumentLayout LayoutForScreen();
    std::unique_ptr<layout::TBuildDocument> doc_;
    layout::TDocumentLayout layout_;
    double zoom_ = 1.0;
};

class TRTFScroller : public QScrollArea {
    Q_OBJECT
public:
    explicit TRTFScroller(QWidget* parent = nullptr);
    TRTFContainer& Container() { return *container_; }
    // Pixels a mouse-wheel step moves.
    static constexpr int kWheelStep = 25;

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    TRTFContainer* container_;
};

// The preview window of a printout: "Skriv ut", "Lagre som PDF", zoom and the page count.
class TPreviewWindow : public QWidget {
    Q_OBJECT
public:
    explicit TPreviewWindow(QWidget* parent = nullptr);
    TRTFScroller& Scroller() { return *scroller_; }
    TRTFContainer& Container() { return scroller_->Container(); }
    void SetDocument(std::unique_ptr<layout::TBuildDocument> doc);

    // What "Skriv ut" does (the printouts page prints through its job type's options).
    std::function<void()> OnPrint;
    // The file "Lagre som PDF" suggests (report::DefaultPdfPath: the data directory and a name
    // from the case), and the title, author and date the PDF carries.
    std::filesystem::path DefaultPdfPath;
    TPdfInfo PdfInfo;
    // Saves the shown document as PDF, with the document's own margins and PdfInfo; a
    // Norwegian message on failure, false then.
    bool SavePdf(const std::filesystem::path& path);
    // "Lagre som PDF": the save dialog (through the modal seam) starting at DefaultPdfPath,
    // then SavePdf. False when cancelled or failed.
    bool SavePdfAs();
    QString PageCountText() const;

private:
    void UpdateCount();
    TRTFScroller* scroller_;
    QLabel* count_;
    QPushButton* print_;
    QPushButton* pdf_;
};

}  // namespace korvant::reportqt

/*
 * Shows a laid-out document on screen, in a zoomable container inside a scroll area, with a window
 * around it for printing and saving as PDF. The container owns the document and its screen layout;
 * a new document or zoom lays it out again, resizes the widget and emits Changed, from which the
 * window refreshes its page count and buttons. Pages are kept in twips and scaled to pixels only
 * when painted, so the screen uses the same page painting as the PDF.
 */
#include "report/qt/print/preview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

#include "controls/widgets/dialogs.h"
#include "report/qt/pdf_writer.h"
#include "report/qt/print/printing.h"
#include "report/qt/qt_surface.h"

namespace korvant::reportqt {

// ---- TRTFContainer

TRTFContainer::TRTFContainer(QWidget* parent) : QWidget(parent) {
    // Qt no longer clears the background, so paintEvent must fill the whole exposed area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TRTFContainer::~TRTFContainer() = default;

// Takes ownership. A null document is allowed and gives a layout without pages.
void TRTFContainer::SetDocument(std::unique_ptr<layout::TBuildDocument> doc) {
    doc_ = std::move(doc);
    Relayout();
}

namespace {

// The margins of the document and its sections, to lay it out with the preview margin and
// keep it as it prints (a PDF saved from the preview has the document's own margins).
struct TMargins {
    int Left, Top, Right, Bottom, Width, Height;
};

// Entry 0 is the document and entry i + 1 is section i; SetMargins reads the list back in that
// order.
std::vector<TMargins> MarginsOf(const layout::TBuildDocument& doc) {
    std::vector<TMargins> out{{doc.MarginLeft, doc.MarginTop, doc.MarginRight, doc.MarginBottom,
                               doc.PaperWidth, doc.PaperHeight}};
    for (const auto& s : doc.Sections)
        out.push_back({s->MarginLeft, s->MarginTop, s->MarginRight, s->MarginBottom, s->PageWidth,
                       s->PageHeight});
    return out;
}

// The list must hold at least the document's entry. Sections beyond the end of the list keep their
// values.
void SetMargins(layout::TBuildDocument& doc, const std::vector<TMargins>& m) {
    auto set = [](const TMargins& v, int& left, int& top, int& right, int& bottom, int& width,
                  int& height) {
        left = v.Left;
        top = v.Top;
        right = v.Right;
        bottom = v.Bottom;
        width = v.Width;
        height = v.Height;
    };
    set(m[0], doc.MarginLeft, doc.MarginTop, doc.MarginRight, doc.MarginBottom, doc.PaperWidth,
        doc.PaperHeight);
    for (std::size_t i = 0; i < doc.Sections.size() && i + 1 < m.size(); ++i) {
        auto& s = *doc.Sections[i];
        set(m[i + 1], s.MarginLeft, s.MarginTop, s.MarginRight, s.MarginBottom, s.PageWidth,
            s.PageHeight);
    }
}

}  // namespace

// With the preview margin the document itself is changed for the layout and then put back, so it
// must not be used elsewhere meanwhile.
layout::TDocumentLayout TRTFContainer::LayoutForScreen() {
    if (!doc_) return {};
    if (UseDocumentMargins) return LayoutWithQt(*doc_);
    const std::vector<TMargins> own = MarginsOf(*doc_);
    std::vector<TMargins> preview = own;
    // The content keeps the document's width and height; only the margins change.
    for (auto& m : preview) {
        // With a width of 11906, side margins of 1134 and a preview margin of 200, the page
        // becomes 10038 wide and the text stays at 9638. A size of zero or less is left as it is.
        if (m.Width > 0) m.Width = m.Width - m.Left - m.Right + 2 * PreviewMargin;
        if (m.Height > 0) m.Height = m.Height - m.Top - m.Bottom + 2 * PreviewMargin;
        m.Left = m.Top = m.Right = m.Bottom = PreviewMargin;
    }
    SetMargins(*doc_, preview);
    layout::TDocumentLayout out;
    try {
        out = LayoutWithQt(*doc_);
    } catch (...) {
        // Without this, a failed layout would leave the preview margins in the document, and a
        // later PDF would be made with them.
        SetMargins(*doc_, own);
        throw;
    }
    SetMargins(*doc_, own);
    return out;
}

// With the document's own margins the screen layout is already the printed one and is reused;
// otherwise the document, whose own margins are back in place, is laid out again.
layout::TDocumentLayout TRTFContainer::LayoutForPrint() {
    if (!doc_) return {};
    if (UseDocumentMargins) return layout_;
    return LayoutWithQt(*doc_);
}

void TRTFContainer::LoadFile(const std::filesystem::path& file) {
    TRTFDocumentBuilder builder;
    report::TTvFieldComputer host;
    SetDocument(builder.LoadFile(file, &host));
}

// The widget is as wide as the widest page and as tall as all pages together, with two pixels
// spare for the rounding down. Changed comes last, so that its receivers see the new layout and
// size.
void TRTFContainer::Relayout() {
    layout_ = LayoutForScreen();
    int width = 0, height = 0;
    for (const auto& p : layout_.Pages) {
        width = std::max(width, p.PageRect.Width());
        height += p.PageRect.Height();
    }
    const double tpp = TwipsPerPixel();
    setFixedSize(static_cast<int>(width / tpp) + 2, static_cast<int>(height / tpp) + 2);
    update();
    emit Changed();
}

// At 96 dpi and zoom 1 a pixel is 15 twips, at zoom 2 it is 7.5.
double TRTFContainer::TwipsPerPixel() const { return 1440.0 / (logicalDpiX() * zoom_); }

void TRTFContainer::SetZoom(double zoom) {
    // Clamped before the comparison, so asking for 10 when the zoom is already 8 costs no new
    // layout.
    zoom = std::clamp(zoom, 0.1, 8.0);
    if (zoom == zoom_) return;
    zoom_ = zoom;
    Relayout();
}

// The heights are summed in twips and rounded once, as in paintEvent, so the result matches the
// painted page however many pages come before. An index past the last page gives the bottom of the
// document.
int TRTFContainer::PageTop(int index) const {
    int top = 0;
    for (int i = 0; i < index && i < PageCount(); ++i)
        top += layout_.Pages[static_cast<std::size_t>(i)].PageRect.Height();
    return static_cast<int>(top / TwipsPerPixel());
}

void TRTFContainer::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().color(QPalette::Dark));
    const double tpp = TwipsPerPixel();
    int top = 0;
    for (const auto& page : layout_.Pages) {
        const QRect pixels(0, static_cast<int>(top / tpp),
                           static_cast<int>(page.PageRect.Width() / tpp),
                           static_cast<int>(page.PageRect.Height() / tpp));
        // Moved on before the visibility test, or the pages after a skipped one would be drawn too
        // high.
        top += page.PageRect.Height();
        if (!pixels.intersects(event->rect())) continue;
        painter.fillRect(pixels, Qt::white);
        painter.save();
        // The clip is given in widget pixels, so it is set before the painter is moved and scaled.
        painter.setClipRect(pixels);
        painter.translate(pixels.topLeft());
        // From here one painter unit is a twip, the unit PaintPage draws in.
        painter.scale(1.0 / tpp, 1.0 / tpp);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        TQtSurface surface(&painter);
        layout::PaintPage(page, surface, layout_.PageCount);
        // Back to pixels, so the border below is not scaled.
        painter.restore();
        if (PageBorder) {
            painter.setPen(QPen(Qt::black, 0));
            painter.setBrush(Qt::NoBrush);
            // An outline drawn by Qt reaches one pixel beyond the rectangle's width and height,
            // hence the adjustment.
            painter.drawRect(pixels.adjusted(0, 0, -1, -1));
        }
    }
}

// ---- TRTFScroller

TRTFScroller::TRTFScroller(QWidget* parent) : QScrollArea(parent), container_(new TRTFContainer) {
    // The scroll area becomes the owner of the container, which was created without a parent.
    setWidget(container_);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setBackgroundRole(QPalette::Dark);
}

void TRTFScroller::wheelEvent(QWheelEvent* event) {
    // An ordinary wheel notch is 120 units. Smaller movements, as from a touchpad, give 0 and go
    // to the base class, which scrolls finely.
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0) {
        QScrollArea::wheelEvent(event);
        return;
    }
    if (event->modifiers() & Qt::ControlModifier) {
        // The factors are each other's inverse, so a notch in and a notch out return to the same
        // zoom. Several steps in one event still zoom once.
        container_->SetZoom(container_->Zoom() * (steps > 0 ? 1.25 : 0.8));
    } else {
        QScrollBar* bar = verticalScrollBar();
        // A positive delta means scrolling up, towards smaller values of the bar.
        bar->setValue(bar->value() - steps * kWheelStep);
    }
    event->accept();
}

// ---- TPreviewWindow

TPreviewWindow::TPreviewWindow(QWidget* parent)
    : QWidget(parent),
      scroller_(new TRTFScroller(this)),
      count_(new QLabel(this)),
      print_(new QPushButton(QStringLiteral("&Skriv ut"), this)),
      pdf_(new QPushButton(QStringLiteral("&Lagre som PDF"), this)) {
    setWindowTitle(QStringLiteral("Forhåndsvisning"));
    print_->setObjectName(QStringLiteral("btPrint"));
    pdf_->setObjectName(QStringLiteral("btSavePdf"));
    auto* bar = new QHBoxLayout;
    auto* zoomIn = new QPushButton(QStringLiteral("Forstørr"), this);
    auto* zoomOut = new QPushButton(QStringLiteral("Forminsk"), this);
    bar->addWidget(print_);
    bar->addWidget(pdf_);
    bar->addSpacing(12);
    bar->addWidget(zoomOut);
    bar->addWidget(zoomIn);
    bar->addStretch();
    bar->addWidget(count_);
    auto* box = new QVBoxLayout(this);
    box->addLayout(bar);
    box->addWidget(scroller_, 1);
    // The window shows pages as they print, so LayoutForPrint can hand back the screen layout.
    scroller_->Container().UseDocumentMargins = true;
    connect(zoomIn, &QPushButton::clicked, this,
            [this] { Container().SetZoom(Container().Zoom() * 1.25); });
    connect(zoomOut, &QPushButton::clicked, this,
            [this] { Container().SetZoom(Container().Zoom() * 0.8); });
    connect(print_, &QPushButton::clicked, this, [this] {
        // Looked up at each click, so the handler may be set after the window is built; without
        // one the button does nothing.
        if (OnPrint) OnPrint();
    });
    connect(pdf_, &QPushButton::clicked, this, &TPreviewWindow::SavePdfAs);
    connect(&Container(), &TRTFContainer::Changed, this, &TPreviewWindow::UpdateCount);
    // Called once by hand, as no Changed has arrived yet; with no pages it disables both buttons.
    UpdateCount();
    resize(900, 1000);
}

void TPreviewWindow::SetDocument(std::unique_ptr<layout::TBuildDocument> doc) {
    Container().SetDocument(std::move(doc));
}

QString TPreviewWindow::PageCountText() const { return count_->text(); }

void TPreviewWindow::UpdateCount() {
    const int n = scroller_->Container().PageCount();
    count_->setText(n == 1 ? QStringLiteral("1 side") : QStringLiteral("%1 sider").arg(n));
    print_->setEnabled(n > 0);
    pdf_->setEnabled(n > 0);
}

bool TPreviewWindow::SavePdfAs() {
    QString path = controls::GetSaveFileName(this, QStringLiteral("Lagre som PDF"),
                                             QString::fromStdString(DefaultPdfPath.string()),
                                             QStringLiteral("PDF-dokumenter (*.pdf)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty()) return false;
    // A name typed without the extension still gets it (a dot in a firm name is no extension).
    if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) path += QStringLiteral(".pdf");
    return SavePdf(path.toStdString());
}

// Returns false without a message when there is no document, and after an error message when
// layout or writing fails.
bool TPreviewWindow::SavePdf(const std::filesystem::path& path) {
    const auto* doc = Container().Document();
    if (!doc) return false;
    try {
        WritePdf(*doc, Container().LayoutForPrint(), path, PdfInfo);
        return true;
    } catch (const std::exception& e) {
        controls::ShowError(QStringLiteral("Lagre som PDF"),
                            QStringLiteral("Kunne ikke lagre PDF-filen:\n%1")
                                .arg(QString::fromStdString(e.what())));
        return false;
    }
}

}  // namespace korvant::reportqt

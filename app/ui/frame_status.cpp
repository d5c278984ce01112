/*
 * Builds a footer of two panels side by side, each an information icon followed by a read-only
 * text box, and converts Windows-1252 text for display in such a box. The constructor keeps both
 * boxes in public pointers, so that a sink can be given one of them; each call to the sink then
 * replaces the box's whole text.
 */
#include "app/ui/frame_status.h"

#include <QHBoxLayout>
#include <QLabel>

#include "controls/widgets/qt_text.h"

namespace korvant::ui {

namespace {

QPlainTextEdit* MakeMemo(QWidget* parent, const char* name, const char* color) {
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(QString::fromLatin1(name));
    memo->setReadOnly(true);
    // Read-only alone would still let the box take the focus by mouse or Tab; this keeps the
    // keyboard in the input controls.
    memo->setFocusPolicy(Qt::NoFocus);
    memo->setFrameShape(QFrame::NoFrame);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setStyleSheet(QStringLiteral("QPlainTextEdit { color: %1; background: transparent; }")
                            .arg(QString::fromLatin1(color)));
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSize(8);
    memo->setFont(font);
    return memo;
}

QLabel* MakeHelpImage(QWidget* parent, const char* name) {
    auto* image = new QLabel(parent);
    image->setObjectName(QString::fromLatin1(name));
    // The desktop theme's icon is preferred; the built-in one serves where the theme has none.
    image->setPixmap(QIcon::fromTheme(QStringLiteral("dialog-information"),
                                      QIcon(QStringLiteral(":/korvant/icons/info.svg")))
                         .pixmap(16, 16));
    image->setAlignment(Qt::AlignTop);
    image->setToolTip(QStringLiteral("Klikk her for nærmere hjelp"));
    return image;
}

}  // namespace

TFrameStatus::TFrameStatus(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FrameStatus"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);

    auto* bar1 = new QWidget(this);
    bar1->setObjectName(QStringLiteral("pnStatusBar1"));
    // The left panel stays at this width, and the stretch given to the right panel below hands it
    // all further space.
    bar1->setFixedWidth(380);
    auto* l1 = new QHBoxLayout(bar1);
    l1->setContentsMargins(0, 0, 0, 0);
    l1->addWidget(MakeHelpImage(bar1, "imHelp"));
    memoHint = MakeMemo(bar1, "memoHint", "navy");
    l1->addWidget(memoHint, 1);

    auto* bar2 = new QWidget(this);
    bar2->setObjectName(QStringLiteral("pnStatusBar2"));
    auto* l2 = new QHBoxLayout(bar2);
    l2->setContentsMargins(0, 0, 0, 0);
    l2->addWidget(MakeHelpImage(bar2, "imMsg"));
    memoError = MakeMemo(bar2, "memoError", "maroon");
    l2->addWidget(memoError, 1);

    layout->addWidget(bar1);
    layout->addWidget(bar2, 1);
}

// The sink does not own the memo, which must therefore still exist at every call.
void TMemoSink::SetText(const std::string& text) {
    memo_->setPlainText(controls::FromCp1252(text));
}

}  // namespace korvant::ui

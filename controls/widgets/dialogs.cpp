/*
 * Shows message boxes, file dialogs and other modal windows, and a busy window during long work.
 * The modal calls describe themselves in a TModalRequest and offer it to answerWithoutWindow
 * first; a real window runs when neither an answerer nor the offscreen platform has settled the
 * result. TModalScript installs itself as the answerer, hands out queued answers in order and
 * records each request. The busy window stands apart from this: its window and wait cursor are
 * shared state that ShowBusyMessage sets and HideBusyMessage clears.
 */
#include "controls/widgets/dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cstdio>

#include "controls/widgets/form_base.h"

namespace korvant::controls {

namespace {

// Empty means that no answerer is installed.
TModalAnswerer& answerer() {
    static TModalAnswerer fn;
    return fn;
}

bool offscreen() { return QGuiApplication::platformName() == QLatin1String("offscreen"); }

// The request goes to the answerer; without one, under the offscreen platform no one could
// answer, so the window is not shown and the default answer is given (and reported).
bool answerWithoutWindow(TModalRequest& request, int& result) {
    // Called through a copy, so an answerer may be replaced while it runs.
    if (TModalAnswerer fn = answerer()) {
        result = fn(request);
        return true;
    }
    if (offscreen()) {
        std::fprintf(stderr, "unanswered modal window under the offscreen platform: %s %s\n",
                     qPrintable(request.title), qPrintable(request.text));
        result = DefaultModalAnswer(request);
        return true;
    }
    return false;
}

QString fileDialog(TModalKind kind, QWidget* parent, const QString& caption,
                   const QString& directory, const QString& filter) {
    TModalRequest request;
    request.kind = kind;
    request.title = caption;
    request.directory = directory;
    request.filter = filter;
    int result = 0;
    // The answerer delivers the file name in request.path; an empty result means cancelled, as
    // with QFileDialog's own functions.
    if (answerWithoutWindow(request, result))
        return result == QDialog::Accepted ? request.path : QString();
    switch (kind) {
        case TModalKind::OpenFile:
            return QFileDialog::getOpenFileName(parent, caption, directory, filter);
        case TModalKind::SaveFile:
            return QFileDialog::getSaveFileName(parent, caption, directory, filter);
        default: return QFileDialog::getExistingDirectory(parent, caption, directory);
    }
}

// Norwegian button texts: the toolkit's own are English without a translation loaded.
void setButtonTexts(QMessageBox& box) {
    const std::pair<QMessageBox::StandardButton, const char*> texts[] = {
        {QMessageBox::Ok, "OK"},           {QMessageBox::Cancel, "Avbryt"},
        {QMessageBox::Yes, "&Ja"},         {QMessageBox::No, "&Nei"},
        {QMessageBox::Abort, "&Avbryt"},   {QMessageBox::Retry, "&Pr\u00F8v igjen"},
        {QMessageBox::Ignore, "&Ignorer"},
    };
    // button() gives null for a button the box does not have, so the whole table can be tried on
    // any box.
    for (const auto& [button, text] : texts)
        if (QAbstractButton* b = box.button(button)) b->setText(QString::fromUtf8(text));
}

}  // namespace

TModalAnswerer SetModalAnswerer(TModalAnswerer fn) {
    // The old answerer is returned so that the caller can put it back later, as TModalScript does.
    TModalAnswerer old = std::move(answerer());
    answerer() = std::move(fn);
    return old;
}

bool HasModalAnswerer() { return static_cast<bool>(answerer()); }

int DefaultModalAnswer(const TModalRequest& request) {
    if (request.kind != TModalKind::MessageBox) return QDialog::Rejected;
    // The first button present in this order wins, so the default declines where it can: Yes and
    // No gives No, Ok and Cancel gives Cancel, and a lone Ok gives Ok.
    for (QMessageBox::StandardButton b :
         {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Abort, QMessageBox::Ok})
        if (request.buttons.testFlag(b)) return b;
    return QMessageBox::Ok;
}

// Runs the dialog with exec in normal use. With an answerer or under the offscreen platform it is
// shown without blocking instead, and the answerer can work on the live dialog through
// request.dialog before the result is read.
int ExecModal(QDialog& dialog) {
    if (!HasModalAnswerer() && !offscreen()) return dialog.exec();
    TModalRequest request;
    request.kind = TModalKind::Dialog;
    request.title = dialog.windowTitle();
    request.dialog = &dialog;
    // The answerer may delete the dialog; the guard then turns null and the call counts as
    // rejected.
    QPointer<QDialog> guard(&dialog);
    dialog.show();
    int result = 0;
    answerWithoutWindow(request, result);
    if (!guard) return QDialog::Rejected;
    // An answerer that already closed the dialog, say by clicking its OK button, has set the
    // result itself; its return value is used just for a dialog still open.
    if (dialog.isVisible()) dialog.done(result);
    return dialog.result();
}

QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& directory,
                        const QString& filter) {
    return fileDialog(TModalKind::OpenFile, parent, caption, directory, filter);
}

QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& directory,
                        const QString& filter) {
    return fileDialog(TModalKind::SaveFile, parent, caption, directory, filter);
}

QString GetExistingDirectory(QWidget* parent, const QString& caption, const QString& directory) {
    return fileDialog(TModalKind::Folder, parent, caption, directory, QString());
}

// ---- Message boxes ---------------------------------------------------------------------------

QMessageBox::StandardButtons MapMessageButtons(QMessageBox::StandardButtons b) {
    using B = QMessageBox;
    // The order of the tests decides, and each request ends in one of six fixed sets. The answer
    // can therefore be a button the caller did not name: Ok and No becomes Yes and No, Retry alone
    // becomes Retry and Cancel, and no button at all becomes Ok.
    if (b.testFlag(B::Yes) && b.testFlag(B::No) && b.testFlag(B::Cancel))
        return B::Yes | B::No | B::Cancel;
    if (b.testFlag(B::Abort) || b.testFlag(B::Ignore)) return B::Abort | B::Retry | B::Ignore;
    if (b.testFlag(B::Retry)) return B::Retry | B::Cancel;
    if (b.testFlag(B::Cancel)) return B::Ok | B::Cancel;
    if (b.testFlag(B::No) || b.testFlag(B::Yes)) return B::Yes | B::No;
    return B::Ok;
}

QString WithDosLetters(const QString& text) {
    // None of the letters put in is itself replaced, so a text that has been through here once
    // comes out the same the second time.
    QString out = text;
    // The bytes 134, 145, 146, 155 as Windows-1252 decodes them.
    out.replace(QChar(0x2020), QChar(0x00E5));  // å
    out.replace(QChar(0x2018), QChar(0x00E6));  // æ
    out.replace(QChar(0x2019), QChar(0x00C6));  // Æ
    out.replace(QChar(0x203A), QChar(0x00F8));  // ø
    return out;
}

QString MessageBoxText(const QString& text) {
    QString out = WithDosLetters(text);
    // A tilde takes precedence as the line break: in "A~B\C" the backslash stays. Without one,
    // "A\B" becomes two lines, unless the text holds a drive path such as C:\Data or starts with a
    // backslash, where breaking would tear the path apart.
    if (out.contains(QLatin1Char('~'))) {
        out.replace(QLatin1Char('~'), QLatin1Char('\n'));
    } else if (!out.contains(QLatin1String(":\\")) && !out.startsWith(QLatin1Char('\\'))) {
        out.replace(QLatin1Char('\\'), QLatin1Char('\n'));
    }
    return out;
}

QMessageBox::StandardButton ShowMessageBox(const QString& title, const QString& text,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::Icon icon) {
    TModalRequest request;
    request.kind = TModalKind::MessageBox;
    // Texts and buttons are converted before the answerer is asked, so it sees what a user would
    // see.
    request.title = WithDosLetters(title);
    request.text = MessageBoxText(text);
    request.buttons = MapMessageButtons(buttons);
    request.icon = icon;
    int result = 0;
    if (answerWithoutWindow(request, result))
        return static_cast<QMessageBox::StandardButton>(result);
    QMessageBox box(icon, request.title, request.text, request.buttons,
                    QApplication::activeWindow());
    setButtonTexts(box);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void ShowError(const QString& title, const QString& text) {
    // An empty title gets a standard one; ShowInfo passes its title on as it is.
    ShowMessageBox(title.isEmpty() ? QStringLiteral("Feil!") : title, text, QMessageBox::Ok,
                   QMessageBox::Critical);
}

void ShowInfo(const QString& title, const QString& text) {
    ShowMessageBox(title, text, QMessageBox::Ok, QMessageBox::Information);
}

QMessageBox::StandardButton ShowInfo(const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons) {
    return ShowMessageBox(title, text, buttons, QMessageBox::Information);
}

// ---- Busy window -----------------------------------------------------------------------------

namespace {

// The window deletes itself on close; the QPointer then turns null instead of dangling.
QPointer<QDialog>& busyWindow() {
    static QPointer<QDialog> window;
    return window;
}

// Kept apart from the window, which may be gone already when the cursor still has to be restored.
// Override cursors stack, so each one set needs exactly one restore.
bool& busyCursor() {
    static bool on = false;
    return on;
}

}  // namespace

QString BusyMessageText(const QString& text) {
    QString out = text;
    // A carriage return shows that the text brings its own line breaks, so tildes and backslashes
    // are then left as they are. "Henter~data" becomes an empty line, "Henter" and "data".
    if (!out.contains(QLatin1Char('\r'))) {
        out.replace(QLatin1Char('~'), QLatin1Char('\n'));
        out.replace(QLatin1Char('\\'), QLatin1Char('\n'));
    }
    out.remove(QLatin1Char('\r'));
    return QLatin1Char('\n') + out;
}

QSize BusyMessageSize(const QString& shownText, int pointSize) {
    const QStringList lines = shownText.split(QLatin1Char('\n'));
    qsizetype longest = 0;
    for (const QString& line : lines) longest = std::max(longest, line.size());
    // Multiplied before the division, so the integer arithmetic loses little. At 8 points, an
    // empty line and "Henter data" (11 characters) give 8 * 21 * 2 / 3 = 112 wide and 10 * 8 = 80
    // high; ShowBusyMessage then widens this to 120.
    const int width = pointSize * (static_cast<int>(longest) + 10) * 2 / 3;
    const int height = (pointSize + 2) * (static_cast<int>(lines.size()) + 6);
    return {width, height};
}

void ShowBusyMessage(const QString& title, const QString& text) {
    // Closes an earlier message first, so there is one busy window and one wait cursor at a time.
    HideBusyMessage();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    busyCursor() = true;
    auto* window =
        new QDialog(MainForm(), Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    window->setObjectName(QStringLiteral("BusyMessage"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(title);
    auto* memo = new QTextEdit(window);
    memo->setObjectName(QStringLiteral("BusyMessageMemo"));
    memo->setReadOnly(true);
    memo->setEnabled(false);
    memo->setFrameShape(QFrame::NoFrame);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const QString shown = BusyMessageText(text);
    memo->setPlainText(shown);
    // The alignment belongs to the text blocks, so it is merged in after setPlainText has made
    // them.
    QTextCursor cursor(memo->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    cursor.mergeBlockFormat(centred);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(memo);
    int points = window->font().pointSize();
    // pointSize is -1 for a font whose size is set in pixels.
    if (points <= 0) points = 8;
    window->resize(BusyMessageSize(shown, points).expandedTo(QSize(120, 60)));
    CenterOver(window, MainForm());
    window->show();
    busyWindow() = window;
    // The caller goes on working without returning to the event loop, so the window gets its
    // chance to paint here.
    QCoreApplication::processEvents();
}

void HideBusyMessage() {
    if (QDialog* window = busyWindow()) {
        // Cleared before events are processed, so a nested HideBusyMessage does not close the same
        // window again.
        busyWindow() = nullptr;
        window->close();
        QCoreApplication::processEvents();
    }
    if (busyCursor()) {
        busyCursor() = false;
        QApplication::restoreOverrideCursor();
    }
}

QWidget* BusyMessageWindow() { return busyWindow(); }

// ---- Test seam -------------------------------------------------------------------------------

TModalScript::TModalScript() {
    // The lambda holds this, so the script has to stay in place until its destructor puts the
    // previous answerer back; nested scripts must end in the reverse order of their creation.
    previous_ = SetModalAnswerer([this](TModalRequest& request) { return Answer(request); });
}

TModalScript::~TModalScript() { SetModalAnswerer(std::move(previous_)); }

TModalScript& TModalScript::Then(int result) {
    answers_.push_back([result](TModalRequest&) { return result; });
    return *this;
}

TModalScript& TModalScript::Then(TModalAnswerer answer) {
    answers_.push_back(std::move(answer));
    return *this;
}

TModalScript& TModalScript::ThenPath(const QString& path) {
    // Sets the two things fileDialog reads: the path and the Accepted result.
    answers_.push_back([path](TModalRequest& request) {
        request.path = path;
        return static_cast<int>(QDialog::Accepted);
    });
    return *this;
}

int TModalScript::Answer(TModalRequest& request) {
    TModalRecord record{request.kind, request.title, request.text, request.buttons,
                        request.icon, QString(),     QRect()};
    // Recorded before the answer runs, since that may close or delete the dialog.
    if (request.dialog) {
        record.objectName = request.dialog->objectName();
        record.geometry = request.dialog->geometry();
    }
    shown_.push_back(record);
    // When the script has run out, the request is counted and gets the default answer, so a
    // surplus window does not block.
    if (next_ >= answers_.size()) {
        ++unanswered_;
        return DefaultModalAnswer(request);
    }
    // Copied out: a nested request from inside the answer takes the next one.
    TModalAnswerer answer = answers_[next_++];
    return answer(request);
}

}  // namespace korvant::controls

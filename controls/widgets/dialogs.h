// Message boxes, the busy window and the one seam through which every modal window of the
// program passes. Code shows message boxes with ShowMessageBox/ShowError/ShowInfo and runs
// dialogs with ExecModal (or ShowModalCascaded, form_base.h) and the file dialogs here; tests
// install an answerer (TModalScript) so that no test ever waits on a window.
#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>
#include <vector>

class QDialog;
class QWidget;

namespace korvant::controls {

enum class TModalKind { MessageBox, Dialog, OpenFile, SaveFile, Folder };

struct TModalRequest {
    TModalKind kind = TModalKind::MessageBox;
    QString title;
    // Message boxes: the text as shown (the line rules applied), the buttons offered (after the
    // mapping of MapMessageButtons) and the icon.
    QString text;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Dialogs: the dialog, placed and shown (not modal), for the answerer to fill in or click.
    QDialog* dialog = nullptr;
    // File dialogs: the start folder or name and the filter; the answerer sets `path`
    // (empty: cancelled).
    QString directory;
    QString filter;
    QString path;
};

// Answers one modal request: the pressed button (QMessageBox::StandardButton) of a message
// box, the result code of a dialog (QDialog::Accepted ...; ignored when the answerer closed
// the dialog itself), QDialog::Accepted or Rejected for a file dialog.
using TModalAnswerer = std::function<int(TModalRequest& request)>;

// Installs the answerer (an empty one restores the real windows); returns the previous one.
TModalAnswerer SetModalAnswerer(TModalAnswerer answerer);
bool HasModalAnswerer();

// The answer a user gives by closing the window: Cancel, else No, else OK of the offered
// buttons; Rejected for dialogs and file dialogs. Also what an unanswered request gets under
// the offscreen platform, where no one could press anything.
int DefaultModalAnswer(const TModalRequest& request);

// Runs a dialog modally through the seam and returns its result.
int ExecModal(QDialog& dialog);

// The file and folder dialogs, through the seam. Empty when cancelled.
QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& directory,
                        const QString& filter);
QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& directory,
                        const QString& filter);
QString GetExistingDirectory(QWidget* parent, const QString& caption, const QString& directory);

// ---- Message boxes ---------------------------------------------------------------------------

// The buttons a requested set shows: Yes+No+Cancel -> Yes/No/Cancel; any set with Abort or
// Ignore -> Abort/Retry/Ignore; Retry -> Retry/Cancel; Cancel -> OK/Cancel; No -> Yes/No;
// Yes -> Yes/No; anything else OK.
QMessageBox::StandardButtons MapMessageButtons(QMessageBox::StandardButtons requested);

// The old DOS letters (the Windows-1252 bytes 134, 145, 146 and 155) read as å, æ, Æ and ø.
QString WithDosLetters(const QString& text);
// The message text as shown: DOS letters, then "~" as line break; without "~", a text that
// holds no ":\" and does not begin with "\" has each "\" as line break.
QString MessageBoxText(const QString& text);

// A message box owned by the active window; returns the pressed button.
QMessageBox::StandardButton ShowMessageBox(const QString& title, const QString& text,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::Icon icon);
// OK and the error icon; an empty title is "Feil!".
void ShowError(const QString& title, const QString& text);
// OK (or the given buttons) and the information icon.
void ShowInfo(const QString& title, const QString& text);
QMessageBox::StandardButton ShowInfo(const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons);

// ---- Busy window -----------------------------------------------------------------------------

// A window without border icons over the main form with the text, shown at once; a second
// call replaces the first. The cursor is the hourglass until HideBusyMessage.
void ShowBusyMessage(const QString& title, const QString& text);
void HideBusyMessage();
// The busy window while it is shown (tests, screenshots).
QWidget* BusyMessageWindow();
// The busy window's text (a leading line break; "~" and "\" as line breaks when the text has
// no carriage return) and size for a font of `pointSize`.
QString BusyMessageText(const QString& text);
QSize BusyMessageSize(const QString& shownText, int pointSize);

// ---- Test seam -------------------------------------------------------------------------------

struct TModalRecord {
    TModalKind kind;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon;
    QString objectName;  // the dialog's
    QRect geometry;      // the dialog's frame-less geometry when it was shown
};

// Answers modal requests from a script, in order, and records every request. Installed for
// its lifetime (the previous answerer comes back afterwards). A request beyond the script gets
// DefaultModalAnswer and is counted in Unanswered().
//
//     TModalScript modal;
//     modal.Then(QMessageBox::Yes);
//     page.Save();                                   // asks "Lagre endringer?"
//     ASSERT_EQ(modal.Shown().size(), 1u);
//     EXPECT_EQ(modal.Shown()[0].text, "Lagre endringer?");
class TModalScript {
public:
    TModalScript();
    ~TModalScript();
    TModalScript(const TModalScript&) = delete;
    TModalScript& operator=(const TModalScript&) = delete;

    // A button of a message box or the result of a dialog.
    TModalScript& Then(int result);
    // A function that acts on the request (fills in a dialog, opens a nested one ...).
    TModalScript& Then(TModalAnswerer answer);
    // The path a file dialog returns.
    TModalScript& ThenPath(const QString& path);

    const std::vector<TModalRecord>& Shown() const { return shown_; }
    int Unanswered() const { return unanswered_; }
    // Scripted answers not used yet.
    int Pending() const { return static_cast<int>(answers_.size() - next_); }

private:
    int Answer(TModalRequest& request);

    std::vector<TModalAnswerer> answers_;
    size_t next_ = 0;
    std::vector<TModalRecord> shown_;
    int unanswered_ = 0;
    TModalAnswerer previous_;
};

}  // namespace korvant::controls

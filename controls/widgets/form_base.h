// The form base and the placing helpers every window uses: fitting on the screen, centring,
// cascading nested modal dialogs, remembering a window's place (`xywh` in the user settings
// file) and the hint memo that shows the focused control's hint.
#pragma once

#include <QDialog>
#include <QPlainTextEdit>
#include <QPointer>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>

#include "controls/widgets/dialogs.h"

namespace korvant::controls {

// How a window is placed when it is fitted (the toolkit's position modes).
enum class TFormPosition { poDesigned, poScreenCenter, poMainFormCenter, poOwnerFormCenter };

TFormPosition FormPosition(const QWidget* form);
void SetFormPosition(QWidget* form, TFormPosition position);

// The program's main window: forms are centred over it, the busy window too.
QWidget* MainForm();
void SetMainForm(QWidget* form);

// The screen a form is on (the primary one before it is shown), less panels and docks.
QRect UsableScreen(const QWidget* form = nullptr);

// Centres a top-level widget over another (or the usable screen when there is none).
void CenterOver(QWidget* form, const QWidget* over);

// Scales a sizeable form once by the screen's logical dots per inch / 96. When the form is
// placed by a centring mode and lies inside the usable screen nothing more happens; otherwise
// it is limited to the usable screen, centred over its owner or the main form (or the screen)
// and kept inside the screen.
void FitFormOnScreen(QWidget* form);

// Makes a form and fits it on the screen.
template <class TForm, class... Args>
std::unique_ptr<TForm> CreateFittedForm(Args&&... args) {
    auto form = std::make_unique<TForm>(std::forward<Args>(args)...);
    FitFormOnScreen(form.get());
    return form;
}

// Shows a dialog modally through the seam of dialogs.h, 40 pixels right and down of the one
// it was opened from for each nesting level; the tag is kept as the dialog's "Tag" property.
// Its size and position mode are put back afterwards. Returns the modal result.
int ShowModalCascaded(QDialog& form, int tag = 0);
template <class TForm, class... Args>
int ShowModalCascadedNew(int tag, Args&&... args) {
    TForm form(std::forward<Args>(args)...);
    return ShowModalCascaded(form, tag);
}
// The nesting level of ShowModalCascaded now (0 outside).
int ModalNesting();

// The usable screen's height at its top edge.
void PlaceFullHeight(QWidget* form);

// The place stored under the form's object name, key `xywh`, in the user settings file (or the
// given file): applied only when width and height are above 0; the form is then placed as
// designed. Returns whether a place was applied.
bool RestoreFormPlace(QWidget* form, bool restorePosition = true, bool restoreSize = true);
bool RestoreFormPlace(QWidget* form, const std::filesystem::path& file, bool restorePosition,
                      bool restoreSize);
void SaveFormPlace(const QWidget* form);
void SaveFormPlace(const QWidget* form, const std::filesystem::path& file);

// The hint of a control: its statusTip, else its toolTip.
QString HintOf(const QWidget* widget);

// A dialog-style window of the program. It centres itself on the usable screen when it is
// first shown (after scaling a sizeable form), is kept in front of the window that was active
// when it was made, shrinks to the screen when shown, runs the first-activation callback once
// after its first activation, and can route the focused control's hint into a memo.
class TBrixForm : public QDialog {
    Q_OBJECT
public:
    explicit TBrixForm(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~TBrixForm() override;

    // Every change of the focused control writes its hint here while this form is active.
    void SetHintMemo(QPlainTextEdit* memo);
    QPlainTextEdit* HintMemo() const { return hintMemo_; }

    std::function<void(TBrixForm&)> OnFirstActivate;
    bool FirstActivated() const { return firstActivated_; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QPointer<QPlainTextEdit> hintMemo_;
    bool firstActivated_ = false;
    bool placed_ = false;
};

// One per process, made with the first hint memo: follows the focus and writes the focused
// control's hint into the active TBrixForm's memo (emptied when nothing has the focus).
class THintPanelManager : public QObject {
    Q_OBJECT
public:
    static THintPanelManager& Instance();
    static bool Exists();

private:
    THintPanelManager();
    void FocusChanged(QWidget* old, QWidget* now);
};

}  // namespace korvant::controls

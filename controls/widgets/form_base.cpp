/*
 * Places windows on the screen and feeds the focused control's hint into a memo. State that has to
 * outlive a single call sits in dynamic properties on the widget (position mode, already scaled)
 * and in function-local statics (main form, modal depth, hint manager). A TBrixForm scales and
 * centres itself on its first Polish event, and showEvent later pulls it back inside the screen.
 * FitFormOnScreen polishes the form first, so that handler has run before it decides whether
 * anything is left to do. ShowModalCascaded builds on it and shifts nested dialogs.
 */
#include "controls/widgets/form_base.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "controls/edit_rules.h"
#include "controls/widgets/qt_text.h"
#include "support/folders.h"
#include "support/ini.h"

namespace korvant::controls {

namespace {

constexpr const char* kPositionProperty = "korvantFormPosition";
constexpr const char* kScaledProperty = "korvantScaled";

// A QPointer, so the main form reads as null once it has been destroyed.
QPointer<QWidget>& mainForm() {
    static QPointer<QWidget> form;
    return form;
}

int& nesting() {
    static int level = 0;
    return level;
}

bool isSizeable(const QWidget* form) { return form->minimumSize() != form->maximumSize(); }

// The parent's top-level window wins; without a parent it is the main form, provided that is
// visible and not the form itself. Null makes CenterOver fall back to the screen.
const QWidget* ownerForm(const QWidget* form) {
    if (const QWidget* parent = form->parentWidget()) return parent->window();
    const QWidget* main = MainForm();
    return main && main != form && main->isVisible() ? main : nullptr;
}

// Both the Polish handler and FitFormOnScreen come through here, so the property keeps a form from
// growing twice. At 120 dots per inch the factor is 1.25 and a 400x300 form becomes 500x375. A
// fixed-size form is marked as done but keeps its size.
void scaleOnce(QWidget* form) {
    if (form->property(kScaledProperty).toBool()) return;
    form->setProperty(kScaledProperty, true);
    if (!isSizeable(form)) return;
    const QScreen* screen = form->screen();
    if (!screen) return;
    const double factor = screen->logicalDotsPerInch() / 96.0;
    if (factor > 1.01 || factor < 0.99)
        form->resize(qRound(form->width() * factor), qRound(form->height() * factor));
}

}  // namespace

TFormPosition FormPosition(const QWidget* form) {
    const QVariant v = form->property(kPositionProperty);
    return v.isValid() ? static_cast<TFormPosition>(v.toInt()) : TFormPosition::poDesigned;
}

void SetFormPosition(QWidget* form, TFormPosition position) {
    form->setProperty(kPositionProperty, static_cast<int>(position));
}

QWidget* MainForm() { return mainForm(); }
void SetMainForm(QWidget* form) { mainForm() = form; }

QRect UsableScreen(const QWidget* form) {
    const QScreen* screen = form ? form->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
}

// With a usable screen of 1920x1080 at 0,0 the centre is (959, 539), so a 400x300 form lands at
// (759, 389).
void CenterOver(QWidget* form, const QWidget* over) {
    const QRect area = over && over->isVisible() ? over->frameGeometry() : UsableScreen(form);
    form->move(area.center() - QPoint(form->width() / 2, form->height() / 2));
}

void FitFormOnScreen(QWidget* form) {
    if (!form) return;
    // Sends a pending Polish event now, so a TBrixForm does its own scaling and centring before
    // its place is judged below.
    form->ensurePolished();
    scaleOnce(form);
    const QRect screen = UsableScreen(form);
    const TFormPosition position = FormPosition(form);
    const bool centring = position != TFormPosition::poDesigned;
    // A poDesigned form does not take this exit, so it goes on to be centred as well.
    if (centring && screen.contains(QRect(form->pos(), form->size()))) return;
    form->resize(std::min(form->width(), screen.width()),
                 std::min(form->height(), screen.height()));
    CenterOver(form, ownerForm(form));
    // QRect::right() is left + width - 1, hence the + 1: on a screen spanning 0 to 1919 a form 400
    // wide may start at 1520 at most.
    const int left = std::clamp(form->x(), screen.left(), screen.right() + 1 - form->width());
    const int top = std::clamp(form->y(), screen.top(), screen.bottom() + 1 - form->height());
    form->move(left, top);
}

int ModalNesting() { return nesting(); }

int ShowModalCascaded(QDialog& form, int tag) {
    ++nesting();
    // Size and position mode are captured before the fitting changes them. The destructor puts
    // them back and lowers the nesting level on every way out, an exception included.
    struct Restore {
        QDialog& form;
        QSize size;
        TFormPosition position;
        ~Restore() {
            --nesting();
            form.resize(size);
            SetFormPosition(&form, position);
        }
    } restore{form, form.size(), FormPosition(&form)};
    FitFormOnScreen(&form);
    // The level already counts this dialog: the first gets no shift, one opened from it 40 pixels,
    // the next 80.
    const int step = 40 * (nesting() - 1);
    if (step > 0) form.move(form.pos() + QPoint(step, step));
    form.setProperty("Tag", tag);
    return ExecModal(form);
}

void PlaceFullHeight(QWidget* form) {
    const QRect screen = UsableScreen(form);
    form->move(form->x(), screen.top());
    form->resize(form->width(), screen.height());
}

// A missing key or a value that does not parse returns false and leaves the form untouched. With
// both flags off a valid place still returns true and sets the mode.
bool RestoreFormPlace(QWidget* form, const std::filesystem::path& file, bool restorePosition,
                      bool restoreSize) {
    std::string value;
    if (!support::IniReadKey(file, ToCp1252(form->objectName()), "xywh", "", value)) return false;
    const auto place = ParseFormPlace(value);
    if (!place) return false;
    const auto [left, top, width, height] = *place;
    if (restorePosition) form->move(left, top);
    if (restoreSize) form->resize(width, height);
    // Keeps the Polish handler from centring the form away from the restored position when it is
    // shown for the first time.
    SetFormPosition(form, TFormPosition::poDesigned);
    return true;
}

bool RestoreFormPlace(QWidget* form, bool restorePosition, bool restoreSize) {
    return RestoreFormPlace(form, support::UserSettingsFile(), restorePosition, restoreSize);
}

// x() and y() include the window frame while width() and height() leave it out, which is just what
// move() and resize() take, so a saved place comes back unshifted.
void SaveFormPlace(const QWidget* form, const std::filesystem::path& file) {
    support::IniWriteKey(file, ToCp1252(form->objectName()), "xywh",
                         FormatFormPlace(form->x(), form->y(), form->width(), form->height()));
}

void SaveFormPlace(const QWidget* form) { SaveFormPlace(form, support::UserSettingsFile()); }

QString HintOf(const QWidget* widget) {
    if (!widget) return {};
    return widget->statusTip().isEmpty() ? widget->toolTip() : widget->statusTip();
}

// ---- TBrixForm -------------------------------------------------------------------------------

TBrixForm::TBrixForm(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {
    // A caller that wants another placement has to change the mode before the first Polish event
    // reads it.
    SetFormPosition(this, TFormPosition::poScreenCenter);
}

TBrixForm::~TBrixForm() = default;

void TBrixForm::SetHintMemo(QPlainTextEdit* memo) {
    hintMemo_ = memo;
    // Creates the manager now, so it is already connected when the focus next moves.
    THintPanelManager::Instance();
}

bool TBrixForm::event(QEvent* e) {
    switch (e->type()) {
        case QEvent::Polish:
            if (!placed_) {
                placed_ = true;
                scaleOnce(this);
                if (FormPosition(this) != TFormPosition::poDesigned) CenterOver(this, nullptr);
                // Kept in front of the window that was active when it came up.
                QWidget* active = QApplication::activeWindow();
                if (!parentWidget() && active && active != this) {
                    // Forces the native window into being; until then windowHandle() may be null
                    // and no transient parent could be set.
                    winId();
                    if (QWindow* w = windowHandle()) w->setTransientParent(active->windowHandle());
                }
            }
            break;
        case QEvent::WindowActivate:
            if (!firstActivated_) {
                // Set before the callback is queued, so a second activation cannot queue it again.
                // The zero timer runs it from the event loop, after this activation has been
                // handled, and is dropped if the form is destroyed first.
                firstActivated_ = true;
                QPointer<TBrixForm> self(this);
                QTimer::singleShot(0, this, [self] {
                    if (self && self->OnFirstActivate) self->OnFirstActivate(*self);
                });
            }
            break;
        default: break;
    }
    return QDialog::event(e);
}

void TBrixForm::showEvent(QShowEvent* e) {
    // The base class may position a dialog that was not moved before, so the check has to come
    // after it.
    QDialog::showEvent(e);
    // Per axis: a form reaching beyond the usable screen is shrunk to it and centred.
    const QRect screen = UsableScreen(this);
    QRect r(pos(), size());
    // On a screen 1920 wide, a form 400 wide at x 1800 ends at 2199, so it moves to (1920 - 400) /
    // 2 = 760; its vertical place stays.
    if (r.left() < screen.left() || r.right() > screen.right()) {
        r.setWidth(std::min(r.width(), screen.width()));
        r.moveLeft(screen.left() + (screen.width() - r.width()) / 2);
    }
    if (r.top() < screen.top() || r.bottom() > screen.bottom()) {
        r.setHeight(std::min(r.height(), screen.height()));
        r.moveTop(screen.top() + (screen.height() - r.height()) / 2);
    }
    if (r.size() != size()) resize(r.size());
    if (r.topLeft() != pos()) move(r.topLeft());
}

// ---- THintPanelManager -----------------------------------------------------------------------

namespace {
// The application object owns the manager and deletes it; the QPointer then turns null, so
// Exists() reports false instead of leaving a dangling pointer.
QPointer<THintPanelManager>& hintManager() {
    static QPointer<THintPanelManager> manager;
    return manager;
}
}  // namespace

THintPanelManager& THintPanelManager::Instance() {
    if (!hintManager()) hintManager() = new THintPanelManager;
    return *hintManager();
}

bool THintPanelManager::Exists() { return !hintManager().isNull(); }

THintPanelManager::THintPanelManager() : QObject(qApp) {
    connect(qApp, &QApplication::focusChanged, this, &THintPanelManager::FocusChanged);
}

void THintPanelManager::FocusChanged(QWidget*, QWidget* now) {
    // When no widget has the focus, the active window decides whose memo is emptied.
    QWidget* window = now ? now->window() : QApplication::activeWindow();
    auto* form = qobject_cast<TBrixForm*>(window);
    if (!form || !form->HintMemo()) return;
    QPlainTextEdit* memo = form->HintMemo();
    if (!now) {
        if (!QCoreApplication::closingDown()) memo->clear();
        return;
    }
    // Moving into the memo itself keeps the text, so the user can scroll or copy the hint being
    // read.
    if (now == memo) return;
    memo->setPlainText(HintOf(now));
}

}  // namespace korvant::controls

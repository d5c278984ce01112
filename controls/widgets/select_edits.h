// The read-only select edits: a drop-down menu of items (TDropDownMenuEdit, the loan type
// "Annuitet"/"Serie") and a row of radio buttons (TRadioGroupEdit, "Privatkunde"/
// "Bedriftskunde"). Items are plain ("Annuitet") or name=value ("P=Privatkunde": the key is
// the name, the shown text the value); "-" is a separator.
#pragma once

#include <QMenu>
#include <QPointer>
#include <QRadioButton>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <stdexcept>
#include <vector>

#include "controls/widgets/fast_edit.h"

namespace korvant::controls {

class ESelectEditError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TCustomSelectEdit : public TCustomTavloEdit {
    Q_OBJECT
    Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
public:
    explicit TCustomSelectEdit(QWidget* parent = nullptr);

    const QStringList& Items() const { return items_; }
    // Recomputes the name-value mode from the first item and restores the selection by its key.
    void SetItems(const QStringList& items);
    int ItemIndex() const { return index_; }
    // -1 clears; a separator raises ESelectEditError. A change raises OnChange.
    void SetItemIndex(int index);
    bool ReadOnly() const { return readOnly_; }
    virtual void SetReadOnly(bool on);

    // The selected key, or a null value when nothing is selected.
    QVariant SelectValue() const;
    // Selects the item with that name (name-value mode) or equal to it; none when not found.
    void SetSelectValue(const QString& value);
    QString Key() const { return key_; }
    QString ShownText() const { return shown_; }
    bool NameValueMode() const { return nameValue_; }

signals:
    void OnChange();

protected:
    // Item i split into its key and shown text.
    QString KeyOf(int index) const;
    QString CaptionOf(int index) const;
    virtual void ItemsChanged() {}
    virtual void PaintContent(QPainter& painter) = 0;

    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    QStringList items_;
    int index_ = -1;
    bool readOnly_ = false;
    bool nameValue_ = false;
    QString key_;
    QString shown_;
};

class TDropDownMenuEdit;

// The owner-drawn menu a drop-down edit opens.
class TPopupMenuExt : public QMenu {
    Q_OBJECT
public:
    explicit TPopupMenuExt(TDropDownMenuEdit* edit);
};

class TDropDownMenuEdit : public TCustomSelectEdit {
    Q_OBJECT
public:
    // A menu closed less than this long ago does not reopen (the click that closed it).
    static constexpr int kReopenGuardMs = 200;

    explicit TDropDownMenuEdit(QWidget* parent = nullptr);

    // Lets the owner fill the items just before the menu opens.
    std::function<void(TDropDownMenuEdit& sender, QStringList& items)> OnDropDown;

    // Opens the menu under the edit (not when read-only, open, or just closed).
    void OpenMenu();
    TPopupMenuExt* Menu() const { return menu_; }
    bool MenuOpen() const;

signals:
    void OnItemClicked();

protected:
    void PaintContent(QPainter& painter) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void Choose(const QString& name);
    QRect ButtonRect() const;

    QPointer<TPopupMenuExt> menu_;
};

class TRadioGroupEdit;

class TRadioEditButton : public QRadioButton {
    Q_OBJECT
public:
    TRadioEditButton(const QString& caption, TRadioGroupEdit* group);

protected:
    bool event(QEvent* event) override;

private:
    TRadioGroupEdit* group_;
};

class TRadioGroupEdit : public TCustomSelectEdit {
    Q_OBJECT
    Q_PROPERTY(int MaxColCount READ MaxColCount WRITE SetMaxColCount)
public:
    explicit TRadioGroupEdit(QWidget* parent = nullptr);

    int MaxColCount() const { return maxColCount_; }
    void SetMaxColCount(int count);
    void SetReadOnly(bool on) override;

    const std::vector<TRadioEditButton*>& Buttons() const { return buttons_; }
    // True while the group sizes itself to its buttons (MaxColCount >= item count).
    bool AutoSized() const { return autoSized_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The nearest visible, enabled tab stop before the group in the window's tab order.
    QWidget* PreviousTabStop() const;

protected:
    void ItemsChanged() override;
    void PaintContent(QPainter&) override {}
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void RequestRebuild();
    void Rebuild();
    void ButtonClicked(int index);
    void SyncChecks();

    int maxColCount_ = 1;
    bool rebuildPending_ = false;
    bool autoSized_ = false;
    QSize content_;
    std::vector<TRadioEditButton*> buttons_;
};

}  // namespace korvant::controls

/*
 * Lets the field database handle different widget families alike: a link object says whether it
 * takes a widget, reads its value as text, writes text back and reports changes. Accepts must have
 * returned true for a widget before Read, Write or Connect gets it, because those cast without
 * checking. The links hold no data; the value stays in the widget. Connections have that widget as
 * their context, so they end when it is destroyed. RegisterWidgetCtrlLinks hands one link of each
 * type to the registry, where the order matters for the two check box links.
 */
#include "app/persist/widget_links.h"

#include "app/persist/ctrl_link.h"
#include "app/persist/ini_db.h"
#include "controls/widgets/choice_box.h"
#include "controls/widgets/fast_edit.h"
#include "controls/widgets/qt_text.h"
#include "controls/widgets/select_edits.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QRadioButton>

namespace korvant::persist {

namespace {

using controls::FromCp1252;
using controls::ToCp1252;

// Edits store their raw value: a number without thousands separators, a template's
// characters without its literals.
class TEditLink : public TCtrlLink {
public:
    TCtrlKind Kind() const override { return TCtrlKind::Edit; }
    // Descendants of TFastEdit pass too; a null pointer or an object of another class gives false.
    bool Accepts(const QObject* c) const override {
        return qobject_cast<const controls::TFastEdit*>(c) != nullptr;
    }
    std::string Read(const QObject* c) const override {
        return static_cast<const controls::TFastEdit*>(c)->GetStr();
    }
    void Write(QObject* c, std::string_view text) const override {
        static_cast<controls::TFastEdit*>(c)->SetStr(text);
    }
    void Connect(QObject* c, std::function<void()> fire) const override {
        auto* e = static_cast<controls::TFastEdit*>(c);
        QObject::connect(e, &controls::TFastEdit::OnChange, e, std::move(fire));
    }
};

// A check box reads "TRUE" or "FALSE"; its click handler runs on every change of the state,
// the program's own included.
class TCheckLink : public TCtrlLink {
public:
    TCtrlKind Kind() const override { return TCtrlKind::Check; }
    bool Accepts(const QObject* c) const override {
        return qobject_cast<const QCheckBox*>(c) != nullptr;
    }
    std::string Read(const QObject* c) const override {
        return static_cast<const QCheckBox*>(c)->isChecked() ? "TRUE" : "FALSE";
    }
    // setChecked emits toggled only when the state differs, so writing the value already shown
    // raises no change.
    void Write(QObject* c, std::string_view text) const override {
        static_cast<QCheckBox*>(c)->setChecked(IniTextToBool(text));
    }
    void Connect(QObject* c, std::function<void()> fire) const override {
        auto* b = static_cast<QCheckBox*>(c);
        // The signal's bool is dropped because fire takes no argument.
        QObject::connect(b, &QCheckBox::toggled, b, [fire = std::move(fire)](bool) { fire(); });
    }
};

// A memo's text with CR LF line ends, as the file keeps it.
class TMemoLink : public TCtrlLink {
public:
    TCtrlKind Kind() const override { return TCtrlKind::Memo; }
    bool Accepts(const QObject* c) const override {
        return qobject_cast<const QPlainTextEdit*>(c) != nullptr;
    }
    std::string Read(const QObject* c) const override {
        QString text = static_cast<const QPlainTextEdit*>(c)->toPlainText();
        // toPlainText separates lines with a bare LF, so each one gains a CR: "a\nb" is stored as
        // "a\r\nb".
        text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        return ToCp1252(text);
    }
    void Write(QObject* c, std::string_view text) const override {
        QString t = FromCp1252(text);
        // CR LF pairs must go first. If lone CRs were replaced before them, "a\r\nb" would become
        // "a\n\nb" and gain an empty line.
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        auto* m = static_cast<QPlainTextEdit*>(c);
        // setPlainText resets the cursor and the undo history and emits textChanged even for equal
        // text, so it is skipped when nothing differs.
        if (m->toPlainText() != t) m->setPlainText(t);
    }
    void Connect(QObject* c, std::function<void()> fire) const override {
        auto* m = static_cast<QPlainTextEdit*>(c);
        QObject::connect(m, &QPlainTextEdit::textChanged, m, std::move(fire));
    }
};

// The coded drop-down list: its value is the chosen item's code.
class TChoiceLink : public TCtrlLink {
public:
    TCtrlKind Kind() const override { return TCtrlKind::Choice; }
    bool Accepts(const QObject* c) const override {
        return qobject_cast<const controls::TChoiceBox*>(c) != nullptr;
    }
    // The code passes through as it is, with no conversion between QString and Windows-1252 as in
    // the memo and radio links.
    std::string Read(const QObject* c) const override {
        return static_cast<const controls::TChoiceBox*>(c)->Choice();
    }
    void Write(QObject* c, std::string_view text) const override {
        static_cast<controls::TChoiceBox*>(c)->SetChoice(text);
    }
    void Connect(QObject* c, std::function<void()> fire) const override {
        auto* b = static_cast<controls::TChoiceBox*>(c);
        QObject::connect(b, &controls::TChoiceBox::OnChange, b, std::move(fire));
    }
};

// The program's own check box raises OnClick with every change of its state.
class TBoxCheckLink : public TCheckLink {
public:
    // Kind, Read and Write are inherited and cast to QCheckBox, so this link relies on TBoxCheck
    // deriving from it. Only the test and the signal differ.
    bool Accepts(const QObject* c) const override {
        return qobject_cast<const controls::TBoxCheck*>(c) != nullptr;
    }
    void Connect(QObject* c, std::function<void()> fire) const override {
        auto* b = static_cast<controls::TBoxCheck*>(c);
        QObject::connect(b, &controls::TBoxCheck::OnClick, b, std::move(fire));
    }
};

// A radio group: a group box of radio buttons; its value is the chosen button's text.
class TRadioLink : public TCtrlLink {
public:
    TCtrlKind Kind() const override { return TCtrlKind::Radio; }
    bool Accepts(const QObject* c) const override {
        const auto* g = qobject_cast<const QGroupBox*>(c);
        // A group box with no radio buttons directly in it is refused, so an ordinary frame is not
        // taken for a field.
        return g && !Buttons(g).isEmpty();
    }
    std::string Read(const QObject* c) const override {
        for (const QRadioButton* b : Buttons(c))
            if (b->isChecked()) return ToCp1252(Caption(b));
        // No button chosen reads as an empty string.
        return {};
    }
    void Write(QObject* c, std::string_view text) const override {
        const QString value = FromCp1252(text);
        QRadioButton* match = nullptr;
        // The first button with a matching caption wins, in child order; later duplicates are
        // passed over. Case is ignored, so "LEASING" selects a button captioned "&Leasing".
        for (QRadioButton* b : Buttons(c))
            if (Caption(b).compare(value, Qt::CaseInsensitive) == 0 && !match) match = b;
        // Checking one auto-exclusive button makes Qt uncheck its siblings. A text that matches no
        // caption falls through and clears the group.
        if (match) {
            match->setChecked(true);
            return;
        }
        // None chosen: exclusive buttons cannot be unchecked one by one.
        for (QRadioButton* b : Buttons(c)) {
            // Qt ignores setChecked(false) on the checked button of an exclusive set, so the flag
            // is lifted for the change and then put back as it was.
            const bool exclusive = b->autoExclusive();
            b->setAutoExclusive(false);
            b->setChecked(false);
            b->setAutoExclusive(exclusive);
        }
    }
    // Connects the buttons present at this moment; one added to the group later reports nothing.
    // fire is copied into each handler because several buttons share it.
    void Connect(QObject* c, std::function<void()> fire) const override {
        for (QRadioButton* b : Buttons(c))
            QObject::connect(b, &QRadioButton::toggled, c, [fire](bool on) {
                // Moving the choice from one button to another toggles both, one off and one on.
                // Reacting only to "on" gives one call per change, and clearing the group in Write
                // gives none.
                if (on) fire();
            });
    }

private:
    static QList<QRadioButton*> Buttons(const QObject* c) {
        // Looking at direct children only keeps the buttons of a nested group box out of this
        // group's value.
        return c->findChildren<QRadioButton*>(QString(), Qt::FindDirectChildrenOnly);
    }
    static QString Caption(const QRadioButton* b) {
        QString t = b->text();
        // Removes the shortcut marks, so the stored value does not depend on which letter is the
        // shortcut. Read and Write both use this form and must stay in step.
        t.remove(QLatin1Char('&'));
        return t;
    }
};

// The select edits (drop-down menu, radio-group edit): the selected key.
class TSelectLink : public TCtrlLink {
public:
    TCtrlKind Kind() const override { return TCtrlKind::Select; }
    bool Accepts(const QObject* c) const override {
        return qobject_cast<const controls::TCustomSelectEdit*>(c) != nullptr;
    }
    std::string Read(const QObject* c) const override {
        const QVariant v = static_cast<const controls::TCustomSelectEdit*>(c)->SelectValue();
        // A null selection is stored as an empty string.
        return v.isNull() ? std::string() : ToCp1252(v.toString());
    }
    void Write(QObject* c, std::string_view text) const override {
        static_cast<controls::TCustomSelectEdit*>(c)->SetSelectValue(FromCp1252(text));
    }
    void Connect(QObject* c, std::function<void()> fire) const override {
        auto* e = static_cast<controls::TCustomSelectEdit*>(c);
        QObject::connect(e, &controls::TCustomSelectEdit::OnChange, e, std::move(fire));
    }
};

}  // namespace

void RegisterWidgetCtrlLinks() {
    // The initializer of a local static runs once, even when several threads call at the same
    // time, so the links are not registered twice.
    static const bool done = [] {
        RegisterCtrlLink(std::make_unique<TEditLink>());
        RegisterCtrlLink(std::make_unique<TChoiceLink>());
        RegisterCtrlLink(std::make_unique<TCheckLink>());
        // The plain check box link would accept a TBoxCheck as well. Registered before this one,
        // it is asked later, so a TBoxCheck is connected through OnClick and not through toggled.
        RegisterCtrlLink(std::make_unique<TBoxCheckLink>());  // tried before the plain check box
        RegisterCtrlLink(std::make_unique<TMemoLink>());
        RegisterCtrlLink(std::make_unique<TRadioLink>());
        RegisterCtrlLink(std::make_unique<TSelectLink>());
        return true;
    }();
    (void)done;
}

}  // namespace korvant::persist

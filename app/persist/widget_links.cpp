#include "app/persist/widget_links.h"

#include "app/persist/ctrl_link.h"
#include "app/persist/ini_db.h"
#include "controls/widgets/fast_edit.h"
#include "controls/widgets/qt_text.h"

#include <QCheckBox>
#include <QPlainTextEdit>

namespace korvant::persist {

namespace {

using controls::FromCp1252;
using controls::ToCp1252;

// Edits store their raw value: a number without thousands separators, a template's
// characters without its literals.
class TEditLink : public TCtrlLink {
public:
    TCtrlKind Kind() const override { return TCtrlKind::Edit; }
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
    void Write(QObject* c, std::string_view text) const override {
        static_cast<QCheckBox*>(c)->setChecked(IniTextToBool(text));
    }
    void Connect(QObject* c, std::function<void()> fire) const override {
        auto* b = static_cast<QCheckBox*>(c);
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
        text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        return ToCp1252(text);
    }
    void Write(QObject* c, std::string_view text) const override {
        QString t = FromCp1252(text);
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        auto* m = static_cast<QPlainTextEdit*>(c);
        if (m->toPlainText() != t) m->setPlainText(t);
    }
    void Connect(QObject* c, std::function<void()> fire) const override {
        auto* m = static_cast<QPlainTextEdit*>(c);
        QObject::connect(m, &QPlainTextEdit::textChanged, m, std::move(fire));
    }
};

}  // namespace

void RegisterWidgetCtrlLinks() {
    static const bool done = [] {
        RegisterCtrlLink(std::make_unique<TEditLink>());
        RegisterCtrlLink(std::make_unique<TCheckLink>());
        RegisterCtrlLink(std::make_unique<TMemoLink>());
        return true;
    }();
    (void)done;
}

}  // namespace korvant::persist

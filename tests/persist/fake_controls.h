// Stand-in controls for the database tests: plain QObjects with a value text and a change
// signal, bound through links registered for the test's lifetime.
#pragma once

#include "app/persist/ctrl_link.h"
#include "app/persist/ini_db.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvant::persist::test {

// A control whose value is a text; setting a different text raises its change signal.
class TFakeControl : public QObject {
public:
    explicit TFakeControl(const char* name, QObject* parent = nullptr) : QObject(parent) {
        setObjectName(name);
    }
    std::string Text;
    std::function<void()> Changed;
    // The user types a text, or the program sets one: either way a change is raised.
    void Set(std::string text) {
        if (text == Text) return;
        Text = std::move(text);
        if (Changed) Changed();
    }
};
class TFakeEdit : public TFakeControl {
    using TFakeControl::TFakeControl;
};
class TFakeMemo : public TFakeControl {
    using TFakeControl::TFakeControl;
};
// Checked when Text is "1".
class TFakeCheck : public TFakeControl {
public:
    using TFakeControl::TFakeControl;
    bool Checked() const { return Text == "1"; }
    void SetChecked(bool on) { Set(on ? "1" : "0"); }
};

template <class C, TCtrlKind K>
class TFakeLink : public TCtrlLink {
public:
    TCtrlKind Kind() const override { return K; }
    bool Accepts(const QObject* c) const override { return dynamic_cast<const C*>(c) != nullptr; }
    std::string Read(const QObject* c) const override {
        const auto* f = static_cast<const C*>(c);
        if constexpr (K == TCtrlKind::Check) return f->Checked() ? "TRUE" : "FALSE";
        return f->Text;
    }
    void Write(QObject* c, std::string_view text) const override {
        auto* f = static_cast<C*>(c);
        if constexpr (K == TCtrlKind::Check)
            f->SetChecked(IniTextToBool(text));
        else
            f->Set(std::string(text));
    }
    void Connect(QObject* c, std::function<void()> fire) const override {
        static_cast<C*>(c)->Changed = std::move(fire);
    }
};

// Registers the stand-in families while it lives.
class TFakeLinks {
public:
    TFakeLinks() {
        RegisterCtrlLink(std::make_unique<TFakeLink<TFakeEdit, TCtrlKind::Edit>>(), this);
        RegisterCtrlLink(std::make_unique<TFakeLink<TFakeCheck, TCtrlKind::Check>>(), this);
        RegisterCtrlLink(std::make_unique<TFakeLink<TFakeMemo, TCtrlKind::Memo>>(), this);
    }
    ~TFakeLinks() { UnregisterCtrlLinks(this); }
    TFakeLinks(const TFakeLinks&) = delete;
    TFakeLinks& operator=(const TFakeLinks&) = delete;
};

// Counts the calls of a control's own handler.
struct TCalls {
    std::vector<std::string> Log;
    TNotifyEvent Handler(std::string tag) {
        return [this, tag](QObject*) { Log.push_back(tag); };
    }
    int Count(const std::string& tag) const {
        int n = 0;
        for (const auto& l : Log) n += l == tag;
        return n;
    }
};

}  // namespace korvant::persist::test

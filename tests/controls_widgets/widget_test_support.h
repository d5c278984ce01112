// A shown, active window for widget tests, so that focus moves as it does for a user.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "controls/widgets/qt_text.h"

namespace korvant::controls::test_support {

class TestWindow {
public:
    TestWindow() : layout_(new QVBoxLayout(&window_)) { window_.resize(300, 200); }

    template <class T>
    T* Add(const char* name = "") {
        auto* w = new T(&window_);
        w->setObjectName(QString::fromLatin1(name));
        layout_->addWidget(w);
        return w;
    }

    QWidget& Window() { return window_; }

    // Shows the window and makes it active; the first focus goes nowhere yet.
    void Show() {
        window_.show();
        window_.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    }

    // Moves the focus as a Tab or a click would (OtherFocusReason).
    static void Focus(QWidget* w) {
        w->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
    }

private:
    QWidget window_;
    QVBoxLayout* layout_;
};

// The shown text of an edit as UTF-8 for readable test failures.
inline std::string Shown(const QLineEdit* e) { return e->text().toStdString(); }

}  // namespace korvant::controls::test_support

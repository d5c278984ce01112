// The footer of the main window: the hint of the control in use on the left, the calculation
// messages on the right.
#pragma once

#include <QPlainTextEdit>
#include <QWidget>

#include "app/calc/error_mng.h"

namespace korvant::ui {

class TFrameStatus : public QWidget {
    Q_OBJECT
public:
    explicit TFrameStatus(QWidget* parent = nullptr);

    QPlainTextEdit* memoHint;
    QPlainTextEdit* memoError;
};

// The status manager writes its Windows-1252 text into a memo.
class TMemoSink : public calc::TTextSink {
public:
    explicit TMemoSink(QPlainTextEdit* memo) : memo_(memo) {}
    void SetText(const std::string& text) override;

private:
    QPlainTextEdit* memo_;
};

}  // namespace korvant::ui

// A form holding every control of the library: the pattern for the program's pages (a .ui form
// held as ui_, function-pointer connections, handlers named after the controls, logic left to
// plain classes) and the subject of the screenshot.
#pragma once

#include <memory>

#include "controls/widgets/form_base.h"

namespace Ui {
class TControlsDemo;
}

namespace korvant::controls {

class TControlsDemo : public TBrixForm {
    Q_OBJECT
public:
    explicit TControlsDemo(QWidget* parent = nullptr);
    ~TControlsDemo() override;

    Ui::TControlsDemo& Form() { return *ui_; }
    // Example values in every field.
    void FillExample();

private:
    void edPrisInklMvaChange();
    void edLanetypeItemClicked();
    void btnOkClick();

    std::unique_ptr<Ui::TControlsDemo> ui_;
};

}  // namespace korvant::controls

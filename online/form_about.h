// TFormAbout ("Om Korvant"): the product, its version and file date, and the maker's contact
// details with links that open a mail to support and the maker's web site.
#pragma once

#include <memory>

#include "controls/widgets/form_base.h"
#include "online/maker.h"

namespace Ui {
class TFormAbout;
}

namespace korvant::support {
class TVersionInfo;
}

namespace korvant::online {

class TFormAbout : public controls::TBrixForm {
    Q_OBJECT
public:
    // The running program's version information and the maker's settings.
    explicit TFormAbout(QWidget* parent = nullptr);
    TFormAbout(const support::TVersionInfo& version, const TMakerInfo& maker,
               QWidget* parent = nullptr);
    ~TFormAbout() override;

    Ui::TFormAbout& Form() { return *ui_; }

private:
    void lblSupportClick();
    void lblWebClick();

    std::unique_ptr<Ui::TFormAbout> ui_;
    TMakerInfo maker_;
};

// Shows the about box modally.
void ShowAbout(QWidget* parent = nullptr);

}  // namespace korvant::online

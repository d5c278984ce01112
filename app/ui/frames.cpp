#include "app/ui/frames.h"

#include <QPushButton>

#include "app/persist/widget_links.h"
#include "app/ui/form_avskrivning.h"
#include "ui_frame_laan.h"
#include "ui_frame_leasing.h"

namespace korvant::ui {

namespace {

// The steps both frames take after their form is made ("Loaded").
template <class TForm, class TRules, class TCalc>
void SetUpFrame(QWidget* frame, const char* name, TForm& form,
                std::unique_ptr<TWidgetPageView>& view, std::unique_ptr<TRules>& rules, TCalc& calc,
                std::span<const TPageCtl> controls) {
    persist::RegisterWidgetCtrlLinks();
    form.setupUi(frame);
    // Named as the main window holds it (the file manager names the frame in its messages).
    frame->setObjectName(QString::fromLatin1(name));
    TWidgetPageView::SetUpSummaryGrid(form.grForlop);
    view = std::make_unique<TWidgetPageView>(frame, controls, form.grForlop);
    rules = std::make_unique<TRules>(*view, calc);
    TWidgetPageView* v = view.get();
    AttachHandlers(*rules, controls, [v](TPageCtl ctl) -> QObject* { return v->Control(ctl); });
    TRules* r = rules.get();
    r->PickDepreciationRate = [frame](int current) { return PickDepreciationRate(current, frame); };
    QObject::connect(form.btnAvskrivning, &QPushButton::clicked, frame,
                     [r] { r->btnAvskrivningClick(); });
    rules->Loaded();
}

// The controls go before the rules they call.
void DeleteControls(QWidget* frame) {
    qDeleteAll(frame->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

}  // namespace

TFrameLeasing::TFrameLeasing(calc::TLeasingCalc& calc, QWidget* parent) : QWidget(parent) {
    ui_ = std::make_unique<Ui::TFrameLeasing>();
    SetUpFrame(this, "FrameLeasing", *ui_, view_, rules_, calc, LeasingPageControls());
}

TFrameLeasing::~TFrameLeasing() { DeleteControls(this); }

TFrameLaan::TFrameLaan(calc::TLaanCalc& calc, QWidget* parent) : QWidget(parent) {
    ui_ = std::make_unique<Ui::TFrameLaan>();
    SetUpFrame(this, "FrameLaan", *ui_, view_, rules_, calc, LaanPageControls());
}

TFrameLaan::~TFrameLaan() { DeleteControls(this); }

}  // namespace korvant::ui

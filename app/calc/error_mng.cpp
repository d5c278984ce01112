#include "app/calc/error_mng.h"

#include "app/calc/calc_manager.h"
#include "platform/cp1252.h"

namespace korvant::calc {

TErrorMng::TErrorMng(TTextSink& memo, TCalcManager& manager) : Memo_(memo), manager_(manager) {
    manager_.Leasing.OnStatus = [this](TCalc&) { OnLeasingStatus(); };
    manager_.Laan.OnStatus = [this](TCalc&) { OnLaanStatus(); };
    manager_.StatusManager = this;
}

TErrorMng::~TErrorMng() {
    manager_.Leasing.OnStatus = nullptr;
    manager_.Laan.OnStatus = nullptr;
    if (manager_.StatusManager == this) manager_.StatusManager = nullptr;
}

std::string TErrorMng::Compose() const {
    if (!Text_.empty()) return Text_;
    const std::string laan = HideLaan_ ? std::string() : manager_.Laan.ErrorText();
    const std::string leasing = HideLeasing_ ? std::string() : manager_.Leasing.ErrorText();
    if (!leasing.empty() && !laan.empty())
        return "Leasing: " + leasing + "\r\n" + platform::utf8ToCp1252("Lån: ") + laan;
    return leasing.empty() ? laan : leasing;
}

void TErrorMng::Reset() {
    Text_.clear();
    HideLeasing_ = true;
    HideLaan_ = true;
    Memo_.SetText({});
}

void TErrorMng::SetHideLeasing(bool hide) {
    if (hide == HideLeasing_) return;
    Text_.clear();
    HideLeasing_ = hide;
    Refresh();
}

void TErrorMng::SetHideLaan(bool hide) {
    if (hide == HideLaan_) return;
    Text_.clear();
    HideLaan_ = hide;
    Refresh();
}

void TErrorMng::ShowMessage(const std::string& text) {
    Text_ = text;
    Refresh();
}

void TErrorMng::Refresh() { Memo_.SetText(Compose()); }

void TErrorMng::OnLeasingStatus() {
    if (HideLeasing_) return;
    Text_.clear();
    Refresh();
}

void TErrorMng::OnLaanStatus() {
    if (HideLaan_) return;
    Text_.clear();
    Refresh();
}

}  // namespace korvant::calc

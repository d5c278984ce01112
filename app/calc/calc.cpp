#include "app/calc/calc.h"

#include <cmath>
#include <vector>

#include "controls/dates.h"
#include "text/numbers.h"

namespace korvant::calc {

std::string EngineInt(int64_t v) { return std::to_string(v); }

std::string EngineFloat(double v) { return text::FloatToCommaStr(std::isfinite(v) ? v : 0, 4); }

std::string EngineBool(bool v) { return v ? "TRUE" : "FALSE"; }

std::string EngineDate(TPackedDate d) { return controls::FormatPackedDate(d, "DD.MM.YYYY"); }

TCalc::TCalc(const TEngineApi& engine, const TimerFactory& timers)
    : engine_(engine), timer_(timers()) {
    timer_->setTimeout([this] { TimerTick(); });
}

TCalc::~TCalc() {
    timer_->setTimeout(nullptr);
    if (handle_ != 0) engine_.Terminate(handle_);
}

void TCalc::PutInputs() {
    PutValue("INVESTERING", EngineInt(prisInklMva_));
    PutValue("INVESTERINGEXMVA", EngineInt(prisExMva_));
    PutValue("IMPORTAVGIFT", EngineInt(importAvgift_));
    PutValue("RNTSATS", EngineFloat(rente_));
    PutValue("TERMLEN", EngineInt(int64_t{termin_} * 30));  // no overflow for any int32
    PutValue("DATO", EngineDate(startAvtale_));
    PutValue("LOPETIDY", EngineInt(varighetY_));
    PutValue("LOPETIDM", EngineInt(varighetM_));
    PutValue("PROVISJON", EngineInt(termGb_));
    PutValue("ETBLGBYR", EngineInt(etablGb_));
    PutValue("MVABELAGT", EngineBool(mvaBelagt_));
    PutValue("MVAPLIKTIG", EngineBool(mvaPliktig_));
    PutValue("INFLASJON", EngineFloat(inflasjon_));
    PutValue("SALGSDATO", EngineDate(salgsdato_));
    PutValue("SALGSPRIS", EngineInt(salgspris_));
    PutValue("AVSKRSATS", EngineFloat(avskrSats_));
}

void TCalc::EngineOpen() { handle_ = engine_.Initialize(); }

void TCalc::EngineClose() {
    if (handle_ != 0) engine_.Terminate(handle_);
    handle_ = 0;
}

void TCalc::PutValue(std::string_view key, const std::string& value) {
    const std::string k(key);
    errorCode_ = static_cast<uint16_t>(engine_.Input(handle_, k.c_str(), value.c_str()));
}

void TCalc::GetErrorText(int32_t code, char* buffer, int32_t size) {
    if (size > 0) buffer[0] = '\0';
    engine_.GetError(static_cast<int16_t>(code), buffer, size);
}

void TCalc::EnsureOpen() {
    if (handle_ != 0) return;
    EngineOpen();
    if (handle_ == 0) {
        errorCode_ = -1;
        return;
    }
    PutInputs();
}

std::string TCalc::GetValue(std::string_view key, int count) {
    EnsureOpen();
    if (errorCode_ != 0) return {};
    std::vector<char> buffer(ResultBufferSize(), '\0');
    const std::string k(key);
    const int16_t code = engine_.GetResult(handle_, k.c_str(), static_cast<uint16_t>(count),
                                           buffer.data(), ResultCapacity());
    errorCode_ = static_cast<uint16_t>(code);
    // A result in fault is no result, whatever the engine left in the buffer.
    if (errorCode_ != 0) return {};
    buffer.back() = '\0';  // the text ends at its first NUL, whatever the engine wrote
    return std::string(buffer.data());
}

int32_t TCalc::ReadInt(std::string_view key) {
    // Only a whole number counts; a partly readable text would be a wrong figure.
    return text::StrToIntDef(GetValue(key, 0), 0);
}

double TCalc::ReadFloat(std::string_view key) {
    const double v = text::CommaStrToFloat(GetValue(key, 0));
    return std::isfinite(v) ? v : 0;
}

double TCalc::EffRente() { return ReadFloat("EFFRNT"); }
double TCalc::EffRenteExGb() { return ReadFloat("EFFRNTEXGB"); }
int32_t TCalc::Terminbelop() { return ReadInt("TERMBELOP"); }
int32_t TCalc::SumTot() { return ReadInt("SUMTOT"); }
int32_t TCalc::SumTotExMva() { return ReadInt("SUMTOTEXMVA"); }
int32_t TCalc::SumSkatteEff() { return ReadInt("SUMSKATTEFF"); }
int32_t TCalc::SumMva() { return ReadInt("SUMMVA"); }
int32_t TCalc::SumNetto() { return ReadInt("SUMNETTO"); }
int32_t TCalc::SumNettoNV() { return ReadInt("SUMNETTONV"); }

std::string TCalc::CourseText(int count) { return GetValue("FORLOP", count); }

std::string TCalc::ErrorText() {
    if (errorCode_ == 0) return {};
    std::vector<char> buffer(1000, '\0');
    GetErrorText(errorCode_, buffer.data(), 999);
    buffer.back() = '\0';
    return std::string(buffer.data());
}

void TCalc::Changed() {
    Invalidate();
    if (OnStatus) OnStatus(*this);
    timer_->stop();
    timer_->start(kDebounceMs);
}

void TCalc::Invalidate() {
    const bool wasShowing = handle_ != 0 || errorCode_ != 0;
    EngineClose();
    errorCode_ = 0;
    handle_ = 0;
    if (wasShowing && OnInvalidated) OnInvalidated(*this);
}

void TCalc::TimerTick() {
    Invalidate();
    timer_->stop();
    if (OnCalculated) OnCalculated(*this);
    if (errorCode_ != 0 && OnInvalidated) OnInvalidated(*this);
    if (OnStatus) OnStatus(*this);
}

TLeasingCalc::TLeasingCalc(const TimerFactory& timers, const TEngineApi& engine)
    : TCalc(engine, timers) {}
TLeasingCalc::~TLeasingCalc() = default;

void TLeasingCalc::PutInputs() {
    TCalc::PutInputs();
    PutValue("FORTSLEIEY", EngineInt(videreleieY_));
    PutValue("FORTSLEIEM", EngineInt(videreleieM_));
    PutValue("KJOPSPRIS", EngineInt(kjopsPris_));
    PutValue("FORSKUDD", EngineInt(forskudd_));
    PutValue("SLUTTSLD", EngineInt(sluttsaldo_));
}

int32_t TLeasingCalc::TerminbelopExMva() { return ReadInt("TERMBELOPEXMVA"); }
int32_t TLeasingCalc::Leasingbelop() { return ReadInt("LEASINGBELOP"); }

TLaanCalc::TLaanCalc(const TimerFactory& timers, const TEngineApi& engine)
    : TCalc(engine, timers) {}
TLaanCalc::~TLaanCalc() = default;

void TLaanCalc::PutInputs() {
    TCalc::PutInputs();
    PutValue("LNTYPE", laaneType_);
    PutValue("LBELOP", EngineInt(belop_));
    PutValue("EGENKAP", EngineInt(egenKap_));
    PutValue("SLUTTSLD", EngineInt(sluttsaldo_));
}

}  // namespace korvant::calc

#include "app/calc/calc.h"

#include <cmath>
#include <vector>

#include "controls/dates.h"
#include "controls/text_helpers.h"

namespace korvant::calc {

std::string EngineInt(int64_t v) { return std::to_string(v); }

std::string EngineFloat(double v) { return controls::FloatToCommaStr(std::isfinite(v) ? v : 0, 4); }

std::string EngineBool(bool v) { return v ? "TRUE" : "FALSE"; }

std::string EngineDate(TPackedDate d) { return controls::FormatPackedDate(d, "DD.MM.YYYY"); }

TCalc::TCalc(const TEngineApi& engine, const TimerFactory& timers)
    : Engine_(engine), Timer_(timers()) {
    Timer_->setTimeout([this] { TimerTick(); });
}

TCalc::~TCalc() {
    Timer_->setTimeout(nullptr);
    if (Handle != 0) Engine_.Terminate(Handle);
}

void TCalc::PutInputs() {
    PutValue("INVESTERING", EngineInt(PrisInklMva));
    PutValue("INVESTERINGEXMVA", EngineInt(PrisExMva));
    PutValue("IMPORTAVGIFT", EngineInt(ImportAvgift));
    PutValue("RNTSATS", EngineFloat(Rente));
    PutValue("TERMLEN", EngineInt(int64_t{Termin} * 30));  // no overflow for any int32
    PutValue("DATO", EngineDate(StartAvtale));
    PutValue("LOPETIDY", EngineInt(VarighetY));
    PutValue("LOPETIDM", EngineInt(VarighetM));
    PutValue("PROVISJON", EngineInt(TermGb));
    PutValue("ETBLGBYR", EngineInt(EtablGb));
    PutValue("MVABELAGT", EngineBool(MvaBelagt));
    PutValue("MVAPLIKTIG", EngineBool(MvaPliktig));
    PutValue("INFLASJON", EngineFloat(Inflasjon));
    PutValue("SALGSDATO", EngineDate(Salgsdato));
    PutValue("SALGSPRIS", EngineInt(Salgspris));
    PutValue("AVSKRSATS", EngineFloat(AvskrSats));
}

void TCalc::EngineOpen() { Handle = Engine_.Initialize(); }

void TCalc::EngineClose() {
    if (Handle != 0) Engine_.Terminate(Handle);
    Handle = 0;
}

void TCalc::PutValue(std::string_view key, const std::string& value) {
    const std::string k(key);
    ErrorCode = static_cast<uint16_t>(Engine_.Input(Handle, k.c_str(), value.c_str()));
}

void TCalc::GetErrorText(int32_t code, char* buffer, int32_t size) {
    if (size > 0) buffer[0] = '\0';
    Engine_.GetError(static_cast<int16_t>(code), buffer, size);
}

void TCalc::EnsureOpen() {
    if (Handle != 0) return;
    EngineOpen();
    if (Handle == 0) {
        ErrorCode = -1;
        return;
    }
    PutInputs();
}

std::string TCalc::GetValue(std::string_view key, int count) {
    EnsureOpen();
    if (ErrorCode != 0) return {};
    std::vector<char> buffer(ResultBufferSize(), '\0');
    const std::string k(key);
    const int16_t code = Engine_.GetResult(Handle, k.c_str(), static_cast<uint16_t>(count),
                                           buffer.data(), ResultCapacity());
    ErrorCode = static_cast<uint16_t>(code);
    // A result in fault is no result, whatever the engine left in the buffer.
    if (ErrorCode != 0) return {};
    buffer.back() = '\0';  // the text ends at its first NUL, whatever the engine wrote
    return std::string(buffer.data());
}

int32_t TCalc::ReadInt(std::string_view key) {
    // Only a whole number counts; a partly readable text would be a wrong figure.
    return controls::StrToIntDef(GetValue(key, 0), 0);
}

double TCalc::ReadFloat(std::string_view key) {
    const double v = controls::CommaStrToFloat(GetValue(key, 0));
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
    if (ErrorCode == 0) return {};
    std::vector<char> buffer(1000, '\0');
    GetErrorText(ErrorCode, buffer.data(), 999);
    buffer.back() = '\0';
    return std::string(buffer.data());
}

void TCalc::Changed() {
    Invalidate();
    if (OnStatus) OnStatus(*this);
    Timer_->stop();
    Timer_->start(kDebounceMs);
}

void TCalc::Invalidate() {
    const bool wasShowing = Handle != 0 || ErrorCode != 0;
    EngineClose();
    ErrorCode = 0;
    Handle = 0;
    if (wasShowing && OnInvalidated) OnInvalidated(*this);
}

void TCalc::TimerTick() {
    Invalidate();
    Timer_->stop();
    if (OnCalculated) OnCalculated(*this);
    if (ErrorCode != 0 && OnInvalidated) OnInvalidated(*this);
    if (OnStatus) OnStatus(*this);
}

TLeasingCalc::TLeasingCalc(const TimerFactory& timers, const TEngineApi& engine)
    : TCalc(engine, timers) {}
TLeasingCalc::~TLeasingCalc() = default;

void TLeasingCalc::PutInputs() {
    TCalc::PutInputs();
    PutValue("FORTSLEIEY", EngineInt(VidereleieY));
    PutValue("FORTSLEIEM", EngineInt(VidereleieM));
    PutValue("KJOPSPRIS", EngineInt(KjopsPris));
    PutValue("FORSKUDD", EngineInt(Forskudd));
    PutValue("SLUTTSLD", EngineInt(Sluttsaldo));
}

int32_t TLeasingCalc::TerminbelopExMva() { return ReadInt("TERMBELOPEXMVA"); }
int32_t TLeasingCalc::Leasingbelop() { return ReadInt("LEASINGBELOP"); }

TLaanCalc::TLaanCalc(const TimerFactory& timers, const TEngineApi& engine)
    : TCalc(engine, timers) {}
TLaanCalc::~TLaanCalc() = default;

void TLaanCalc::PutInputs() {
    TCalc::PutInputs();
    PutValue("LNTYPE", LaaneType);
    PutValue("LBELOP", EngineInt(Belop));
    PutValue("EGENKAP", EngineInt(EgenKap));
    PutValue("SLUTTSLD", EngineInt(Sluttsaldo));
}

}  // namespace korvant::calc

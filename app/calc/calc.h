// One leasing or loan alternative as the user interface sees it: typed inputs, at most one open
// engine calculation, results read by key, and a one-second debounce that gathers a burst of
// input changes into a single redraw.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "app/calc/engine_api.h"
#include "app/calc/timer.h"
#include "controls/dates.h"

namespace korvant::report {
class TRtfReport;
}

namespace korvant::calc {

using controls::TPackedDate;

class TCalc;
using TCalcEvent = std::function<void(TCalc&)>;

class TCalc {
public:
    static constexpr int kDebounceMs = 1000;

    TCalc(const TEngineApi& engine, const TimerFactory& timers);
    virtual ~TCalc();
    TCalc(const TCalc&) = delete;
    TCalc& operator=(const TCalc&) = delete;

    // Setters: every call is a change, even with the value the field already has.
    void SetMvaBelagt(bool v) {
        MvaBelagt = v;
        Changed();
    }
    void SetMvaPliktig(bool v) {
        MvaPliktig = v;
        Changed();
    }
    void SetSalgsdato(TPackedDate v) {
        Salgsdato = v;
        Changed();
    }
    void SetStartAvtale(TPackedDate v) {
        StartAvtale = v;
        Changed();
    }
    void SetAvskrSats(double v) {
        AvskrSats = v;
        Changed();
    }
    void SetImportAvgift(int32_t v) {
        ImportAvgift = v;
        Changed();
    }
    void SetRente(double v) {
        Rente = v;
        Changed();
    }
    void SetInflasjon(double v) {
        Inflasjon = v;
        Changed();
    }
    void SetSalgspris(int32_t v) {
        Salgspris = v;
        Changed();
    }
    void SetTermGb(int32_t v) {
        TermGb = v;
        Changed();
    }
    void SetVarighetY(int32_t v) {
        VarighetY = v;
        Changed();
    }
    void SetPrisExMva(int32_t v) {
        PrisExMva = v;
        Changed();
    }
    void SetVarighetM(int32_t v) {
        VarighetM = v;
        Changed();
    }
    void SetEtablGb(int32_t v) {
        EtablGb = v;
        Changed();
    }
    void SetPrisInklMva(int32_t v) {
        PrisInklMva = v;
        Changed();
    }
    void SetTermin(int32_t v) {
        Termin = v;
        Changed();
    }

    // Result readers; each reads with count 0, and an empty or unreadable text gives 0.
    double EffRente();
    double EffRenteExGb();
    int32_t Terminbelop();
    int32_t SumTot();
    int32_t SumTotExMva();
    int32_t SumSkatteEff();
    int32_t SumMva();
    int32_t SumNetto();
    int32_t SumNettoNV();

    // The engine's course text (key FORLOP): count 0 the yearly summary, 99 the full course.
    std::string CourseText(int count);
    // The engine's text for ErrorCode, empty when there is none (Windows-1252).
    std::string ErrorText();

    // Opens and feeds an engine calculation unless one is open.
    void EnsureOpen();
    void Changed();
    void Invalidate();
    // The debounce timer's tick.
    void TimerTick();

    // The course of payments as an RTF report table; the stream is left untouched while the
    // calculation is in fault, and emptied when the table cannot be built.
    virtual void WriteCourseReport(std::string& stream);
    // The table that WriteCourseReport writes, built from the full course (may throw).
    virtual void BuildCourseTable(report::TRtfReport& table) = 0;

    // Reads one result; empty while the calculation is in fault (protected in spirit, public
    // so the manager and printouts can ask for keys of their own).
    virtual std::string GetValue(std::string_view key, int count);

    TDebounceTimer& Timer() { return *Timer_; }
    const TEngineApi& EngineApi() const { return Engine_; }

    bool MvaBelagt = false;
    bool MvaPliktig = false;
    TPackedDate Salgsdato = 0;
    TPackedDate StartAvtale = 0;
    double AvskrSats = 0;
    int32_t ImportAvgift = 0;
    double Rente = 0;
    double Inflasjon = 0;
    int32_t Salgspris = 0;
    int32_t TermGb = 0;
    int32_t VarighetY = 0;
    int32_t PrisExMva = 0;
    int32_t VarighetM = 0;
    int32_t EtablGb = 0;
    int32_t PrisInklMva = 0;
    int32_t Termin = 0;
    TCalcEvent OnCalculated;
    TCalcEvent OnStatus;
    TCalcEvent OnInvalidated;
    // Last engine code as unsigned 16 bits (an engine -1 is 65535); -1 = no calculation could
    // be created; 0 = none.
    int32_t ErrorCode = 0;
    LeasHandle Handle = 0;

protected:
    virtual void PutInputs();
    virtual void EngineOpen();
    virtual void EngineClose();
    virtual void PutValue(std::string_view key, const std::string& value);
    virtual void GetErrorText(int32_t code, char* buffer, int32_t size);
    // Result buffer: characters reserved, and the capacity passed to the engine.
    virtual size_t ResultBufferSize() const = 0;
    virtual uint16_t ResultCapacity() const = 0;

    int32_t ReadInt(std::string_view key);
    double ReadFloat(std::string_view key);

    const TEngineApi& Engine_;

private:
    std::unique_ptr<TDebounceTimer> Timer_;
};

class TLeasingCalc final : public TCalc {
public:
    explicit TLeasingCalc(const TimerFactory& timers, const TEngineApi& engine = LeasingEngine());
    ~TLeasingCalc() override;

    void SetVidereleieY(int32_t v) {
        VidereleieY = v;
        Changed();
    }
    void SetVidereleieM(int32_t v) {
        VidereleieM = v;
        Changed();
    }
    void SetForskudd(int32_t v) {
        Forskudd = v;
        Changed();
    }
    void SetSluttsaldo(int32_t v) {
        Sluttsaldo = v;
        Changed();
    }
    void SetKjopsPris(int32_t v) {
        KjopsPris = v;
        Changed();
    }

    int32_t TerminbelopExMva();
    int32_t Leasingbelop();

    void BuildCourseTable(report::TRtfReport& table) override;

    int32_t VidereleieY = 0;
    int32_t VidereleieM = 0;
    int32_t Forskudd = 0;
    int32_t Sluttsaldo = 0;
    int32_t KjopsPris = 0;

protected:
    void PutInputs() override;
    size_t ResultBufferSize() const override { return 8096; }
    uint16_t ResultCapacity() const override { return 8086; }
};

class TLaanCalc final : public TCalc {
public:
    explicit TLaanCalc(const TimerFactory& timers, const TEngineApi& engine = LaanEngine());
    ~TLaanCalc() override;

    void SetSluttsaldo(int32_t v) {
        Sluttsaldo = v;
        Changed();
    }
    void SetEgenKap(int32_t v) {
        EgenKap = v;
        Changed();
    }
    void SetLaaneType(std::string v) {
        LaaneType = std::move(v);
        Changed();
    }
    void SetBelop(int32_t v) {
        Belop = v;
        Changed();
    }

    void BuildCourseTable(report::TRtfReport& table) override;

    int32_t Sluttsaldo = 0;
    int32_t EgenKap = 0;
    std::string LaaneType;  // "Annuitet" or "Serie", Windows-1252
    int32_t Belop = 0;

protected:
    void PutInputs() override;
    // The engine writes up to the capacity plus a NUL, so the buffer has room for both.
    size_t ResultBufferSize() const override { return 32769; }
    uint16_t ResultCapacity() const override { return 32768; }
};

// Text forms of the engine's inputs.
std::string EngineInt(int64_t v);
std::string EngineFloat(double v);      // four decimals, decimal comma: 7,5000
std::string EngineBool(bool v);         // TRUE / FALSE
std::string EngineDate(TPackedDate d);  // DD.MM.YYYY, empty for no date

}  // namespace korvant::calc

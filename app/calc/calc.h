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
        mvaBelagt_ = v;
        Changed();
    }
    void SetMvaPliktig(bool v) {
        mvaPliktig_ = v;
        Changed();
    }
    void SetSalgsdato(TPackedDate v) {
        salgsdato_ = v;
        Changed();
    }
    void SetStartAvtale(TPackedDate v) {
        startAvtale_ = v;
        Changed();
    }
    void SetAvskrSats(double v) {
        avskrSats_ = v;
        Changed();
    }
    void SetImportAvgift(int32_t v) {
        importAvgift_ = v;
        Changed();
    }
    void SetRente(double v) {
        rente_ = v;
        Changed();
    }
    void SetInflasjon(double v) {
        inflasjon_ = v;
        Changed();
    }
    void SetSalgspris(int32_t v) {
        salgspris_ = v;
        Changed();
    }
    void SetTermGb(int32_t v) {
        termGb_ = v;
        Changed();
    }
    void SetVarighetY(int32_t v) {
        varighetY_ = v;
        Changed();
    }
    void SetPrisExMva(int32_t v) {
        prisExMva_ = v;
        Changed();
    }
    void SetVarighetM(int32_t v) {
        varighetM_ = v;
        Changed();
    }
    void SetEtablGb(int32_t v) {
        etablGb_ = v;
        Changed();
    }
    void SetPrisInklMva(int32_t v) {
        prisInklMva_ = v;
        Changed();
    }
    void SetTermin(int32_t v) {
        termin_ = v;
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

    // The inputs, as the setters left them.
    bool MvaBelagt() const { return mvaBelagt_; }
    bool MvaPliktig() const { return mvaPliktig_; }
    TPackedDate Salgsdato() const { return salgsdato_; }
    TPackedDate StartAvtale() const { return startAvtale_; }
    double AvskrSats() const { return avskrSats_; }
    int32_t ImportAvgift() const { return importAvgift_; }
    double Rente() const { return rente_; }
    double Inflasjon() const { return inflasjon_; }
    int32_t Salgspris() const { return salgspris_; }
    int32_t TermGb() const { return termGb_; }
    int32_t VarighetY() const { return varighetY_; }
    int32_t PrisExMva() const { return prisExMva_; }
    int32_t VarighetM() const { return varighetM_; }
    int32_t EtablGb() const { return etablGb_; }
    int32_t PrisInklMva() const { return prisInklMva_; }
    int32_t Termin() const { return termin_; }

    // Last engine code as unsigned 16 bits (an engine -1 is 65535); -1 = no calculation could
    // be created; 0 = none.
    int32_t ErrorCode() const { return errorCode_; }
    // The open engine calculation, 0 when none is open.
    LeasHandle Handle() const { return handle_; }

    TDebounceTimer& Timer() { return *timer_; }
    const TEngineApi& EngineApi() const { return engine_; }

    TCalcEvent OnCalculated;
    TCalcEvent OnStatus;
    TCalcEvent OnInvalidated;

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

    const TEngineApi& engine_;

private:
    std::unique_ptr<TDebounceTimer> timer_;
    int32_t errorCode_ = 0;
    LeasHandle handle_ = 0;
    bool mvaBelagt_ = false;
    bool mvaPliktig_ = false;
    TPackedDate salgsdato_ = 0;
    TPackedDate startAvtale_ = 0;
    double avskrSats_ = 0;
    int32_t importAvgift_ = 0;
    double rente_ = 0;
    double inflasjon_ = 0;
    int32_t salgspris_ = 0;
    int32_t termGb_ = 0;
    int32_t varighetY_ = 0;
    int32_t prisExMva_ = 0;
    int32_t varighetM_ = 0;
    int32_t etablGb_ = 0;
    int32_t prisInklMva_ = 0;
    int32_t termin_ = 0;
};

class TLeasingCalc final : public TCalc {
public:
    explicit TLeasingCalc(const TimerFactory& timers, const TEngineApi& engine = LeasingEngine());
    ~TLeasingCalc() override;

    void SetVidereleieY(int32_t v) {
        videreleieY_ = v;
        Changed();
    }
    void SetVidereleieM(int32_t v) {
        videreleieM_ = v;
        Changed();
    }
    void SetForskudd(int32_t v) {
        forskudd_ = v;
        Changed();
    }
    void SetSluttsaldo(int32_t v) {
        sluttsaldo_ = v;
        Changed();
    }
    void SetKjopsPris(int32_t v) {
        kjopsPris_ = v;
        Changed();
    }

    int32_t TerminbelopExMva();
    int32_t Leasingbelop();

    void BuildCourseTable(report::TRtfReport& table) override;

    int32_t VidereleieY() const { return videreleieY_; }
    int32_t VidereleieM() const { return videreleieM_; }
    int32_t Forskudd() const { return forskudd_; }
    int32_t Sluttsaldo() const { return sluttsaldo_; }
    int32_t KjopsPris() const { return kjopsPris_; }

protected:
    void PutInputs() override;
    size_t ResultBufferSize() const override { return 8096; }
    uint16_t ResultCapacity() const override { return 8086; }

private:
    int32_t videreleieY_ = 0;
    int32_t videreleieM_ = 0;
    int32_t forskudd_ = 0;
    int32_t sluttsaldo_ = 0;
    int32_t kjopsPris_ = 0;
};

class TLaanCalc final : public TCalc {
public:
    explicit TLaanCalc(const TimerFactory& timers, const TEngineApi& engine = LaanEngine());
    ~TLaanCalc() override;

    void SetSluttsaldo(int32_t v) {
        sluttsaldo_ = v;
        Changed();
    }
    void SetEgenKap(int32_t v) {
        egenKap_ = v;
        Changed();
    }
    void SetLaaneType(std::string v) {
        laaneType_ = std::move(v);
        Changed();
    }
    void SetBelop(int32_t v) {
        belop_ = v;
        Changed();
    }

    void BuildCourseTable(report::TRtfReport& table) override;

    int32_t Sluttsaldo() const { return sluttsaldo_; }
    int32_t EgenKap() const { return egenKap_; }
    // "Annuitet" or "Serie", Windows-1252.
    const std::string& LaaneType() const { return laaneType_; }
    int32_t Belop() const { return belop_; }

protected:
    void PutInputs() override;
    // The engine writes up to the capacity plus a NUL, so the buffer has room for both.
    size_t ResultBufferSize() const override { return 32769; }
    uint16_t ResultCapacity() const override { return 32768; }

private:
    int32_t sluttsaldo_ = 0;
    int32_t egenKap_ = 0;
    std::string laaneType_;
    int32_t belop_ = 0;
};

// Text forms of the engine's inputs.
std::string EngineInt(int64_t v);
std::string EngineFloat(double v);      // four decimals, decimal comma: 7,5000
std::string EngineBool(bool v);         // TRUE / FALSE
std::string EngineDate(TPackedDate d);  // DD.MM.YYYY, empty for no date

}  // namespace korvant::calc

#include "app/calc/calc_manager.h"

#include <vector>

#include "app/calc/error_mng.h"
#include "text/cp1252_case.h"

namespace korvant::calc {
TCalcManager::TCalcManager(const TimerFactory& timers, const TEngineApi& leasingEngine,
                           const TEngineApi& laanEngine)
    : Leasing(timers, leasingEngine), Laan(timers, laanEngine) {}

bool TCalcManager::CanCompare() {
    if (Laan.ErrorCode() != 0 || Leasing.ErrorCode() != 0) return false;
    if (Leasing.StartAvtale() == Laan.StartAvtale() && Leasing.MvaPliktig() == Laan.MvaPliktig() &&
        Leasing.Inflasjon() == Laan.Inflasjon())
        return true;
    if (StatusManager) StatusManager->ShowMessage(std::string(kRefusal));
    return false;
}

std::string TCalcManager::CompareText() {
    Leasing.EnsureOpen();
    Laan.EnsureOpen();
    // Without both calculations there is nothing to lay side by side.
    if (Leasing.Handle() == 0 || Laan.Handle() == 0) return {};
    // The engine writes up to the capacity plus its NUL.
    std::vector<char> buffer(8097, '\0');
    Leasing.EngineApi().Compare(Leasing.Handle(), Laan.Handle(), "FORLOP", buffer.data(), 8096);
    buffer.back() = '\0';
    return std::string(buffer.data());
}

std::optional<TReportValue> TCalcManager::ReportValue(std::string_view name) {
    if (text::SameTextCp1252(name, "ls.Belop")) return Leasing.Leasingbelop();
    if (text::SameTextCp1252(name, "ls.Grunnlag")) {
        const int64_t belop = Leasing.Leasingbelop();
        // A lease in fault has no basis; the advance alone would print as a negative one.
        if (Leasing.ErrorCode() != 0) return int32_t{0};
        return static_cast<int32_t>(belop - Leasing.Forskudd());  // 64 bits: cannot overflow
    }
    if (text::SameTextCp1252(name, "ls.Leie")) return Leasing.Terminbelop();
    if (text::SameTextCp1252(name, "ls.LeieExMva")) return Leasing.TerminbelopExMva();
    if (text::SameTextCp1252(name, "ls.EffRnt")) return Leasing.EffRente();
    if (text::SameTextCp1252(name, "ls.EffRntExGb")) return Leasing.EffRenteExGb();
    if (text::SameTextCp1252(name, "ln.Innbet") || text::SameTextCp1252(name, "ln.Avdrag"))
        return Laan.Terminbelop();
    if (text::SameTextCp1252(name, "ln.Rente")) return Laan.Rente();
    if (text::SameTextCp1252(name, "ln.EffRnt")) return Laan.EffRente();
    if (text::SameTextCp1252(name, "ln.EffRntExGb")) return Laan.EffRenteExGb();
    return std::nullopt;
}

}  // namespace korvant::calc

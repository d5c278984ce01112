#include "app/persist/calc_file.h"

#include "app/persist/ini_db.h"

namespace korvant::persist {

namespace {

using enum TCalcPage;
using enum TBindKind;
using D = TDefaultKind;

// clang-format off
constexpr TFieldBinding kBindings[] = {
    {"Kunde", "Kundetype", Kunde, "edKundeType", Select, D::Text, "Privatkunde"},
    {"Kunde", "Fodselsnr", Kunde, "edKundeFnr", Edit, D::None, ""},
    {"Kunde", "Orgnr", Kunde, "edKundeOrgnr", Edit, D::None, ""},
    {"Kunde", "FirmaNavn", Kunde, "edKundeFirmaNavn", Edit, D::None, ""},
    {"Kunde", "Navn", Kunde, "edKundeNavn", Edit, D::None, ""},
    {"Kunde", "Navn", Kunde, "edKundeKontPers", Edit, D::None, ""},
    {"Kunde", "Adr1", Kunde, "edKundeAdresse1", Edit, D::None, ""},
    {"Kunde", "Adr2", Kunde, "edKundeAdresse2", Edit, D::None, ""},
    {"Kunde", "PostNr", Kunde, "edKundePostNr", Edit, D::None, ""},
    {"Kunde", "Poststed", Kunde, "edKundePoststed", Edit, D::None, ""},
    {"Kunde", "Tlf", Kunde, "edKundeTlf", Edit, D::None, ""},
    {"Kunde", "MobTlf", Kunde, "edKundeMobil", Edit, D::None, ""},
    {"Kunde", "Fax", Kunde, "edKundeFax", Edit, D::None, ""},
    {"Kunde", "ePost", Kunde, "edKundeEpost", Edit, D::None, ""},
    {"Kunde", "Notater", Kunde, "edNotater", Memo, D::None, ""},
    {"Leasing", "PrisInklMva", Leasing, "edPrisInklMva", Edit, D::None, ""},
    {"Leasing", "PrisExMva", Leasing, "edPrisExMva", Edit, D::None, ""},
    {"Leasing", "ImportAvgift", Leasing, "edImportAvgift", Edit, D::None, ""},
    {"Leasing", "MvaBelagt", Leasing, "edMvaBelagtJa", Check, D::Checked, ""},
    {"Leasing", "AvskrSats", Leasing, "edAvskrivning", Edit, D::None, ""},
    {"Leasing", "Forskudd", Leasing, "edForskudd", Edit, D::None, ""},
    {"Leasing", "StartAvtale", Leasing, "edStartAvtale", Edit, D::StartDate, ""},
    {"Leasing", "VarighetY", Leasing, "edVarighetY", Edit, D::None, ""},
    {"Leasing", "VarighetM", Leasing, "edVarighetM", Edit, D::None, ""},
    {"Leasing", "Sluttsaldo", Leasing, "edSluttverdi", Edit, D::None, ""},
    {"Leasing", "Termin", Leasing, "edTerminLengde", Select, D::Text, "1"},
    {"Leasing", "EtablGb", Leasing, "edEtableringsgebyr", Edit, D::None, ""},
    {"Leasing", "TermGb", Leasing, "edTermingebyr", Edit, D::None, ""},
    {"Leasing", "Rente", Leasing, "edRentesats", Edit, D::None, ""},
    {"Leasing", "Salgsdato", Leasing, "edSalgsDato", Edit, D::None, ""},
    {"Leasing", "Salgspris", Leasing, "edSalgspris", Edit, D::None, ""},
    {"Leasing", "Inflasjon", Leasing, "edInflasjon", Edit, D::None, ""},
    {"Leasing", "KjopsPris", Leasing, "edKjopsPris", Edit, D::None, ""},
    {"Leasing", "VidereleieY", Leasing, "edVidereleieY", Edit, D::None, ""},
    {"Leasing", "VidereleieM", Leasing, "edVidereleieM", Edit, D::None, ""},
    {"Kunde", "MvaPliktig", Leasing, "edMvaPliktigJa", Check, D::None, ""},
    {"Laan", "Type", Laan, "edLaanetype", Select, D::Text, "Annuitet"},
    {"Laan", "PrisInklMva", Laan, "edPrisInklMva", Edit, D::None, ""},
    {"Laan", "PrisExMva", Laan, "edPrisExMva", Edit, D::None, ""},
    {"Laan", "ImportAvgift", Laan, "edImportAvgift", Edit, D::None, ""},
    {"Laan", "MvaBelagt", Laan, "edMvaBelagtJa", Check, D::Checked, ""},
    {"Laan", "AvskrSats", Laan, "edAvskrivning", Edit, D::None, ""},
    {"Laan", "Belop", Laan, "edLaanebelop", Edit, D::None, ""},
    {"Laan", "EgenKap", Laan, "edEgenKap", Edit, D::None, ""},
    {"Laan", "StartAvtale", Laan, "edStartAvtale", Edit, D::StartDate, ""},
    {"Laan", "VarighetY", Laan, "edVarighetY", Edit, D::None, ""},
    {"Laan", "VarighetM", Laan, "edVarighetM", Edit, D::None, ""},
    {"Laan", "Sluttsaldo", Laan, "edSluttsaldo", Edit, D::None, ""},
    {"Laan", "Termin", Laan, "edTerminLengde", Select, D::Text, "1"},
    {"Laan", "EtablGb", Laan, "edEtableringsgebyr", Edit, D::None, ""},
    {"Laan", "TermGb", Laan, "edTermingebyr", Edit, D::None, ""},
    {"Laan", "Rente", Laan, "edRentesats", Edit, D::None, ""},
    {"Laan", "LaanMva", Laan, "edLaanebelopInklMva", Check, D::None, ""},
    {"Laan", "LaanEtablGb", Laan, "edLaanebelopInklEtablGb", Check, D::Checked, ""},
    {"Laan", "LaanImpAvg", Laan, "edLaanebelopInklImpAvg", Check, D::Checked, ""},
    {"Laan", "Salgsdato", Laan, "edSalgsDato", Edit, D::None, ""},
    {"Laan", "Salgspris", Laan, "edSalgspris", Edit, D::None, ""},
    {"Laan", "Inflasjon", Laan, "edInflasjon", Edit, D::None, ""},
    {"Kunde", "MvaPliktig", Laan, "edMvaPliktigJa", Check, D::None, ""},
    {"Kunde", "Kundetype", Print, "edKundeType", Radio, D::Text, "Privatkunde"},
    {"Kunde", "Fodselsnr", Print, "edKundeFnr", Edit, D::None, ""},
    {"Kunde", "Orgnr", Print, "edKundeOrgnr", Edit, D::None, ""},
    {"Kunde", "FirmaNavn", Print, "edKundeFirmaNavn", Edit, D::None, ""},
    {"Kunde", "Navn", Print, "edKundeNavn", Edit, D::None, ""},
    {"Kunde", "Navn", Print, "edKundeKontPers", Edit, D::None, ""},
    {"Kunde", "Adr1", Print, "edKundeAdresse1", Edit, D::None, ""},
    {"Kunde", "Adr2", Print, "edKundeAdresse2", Edit, D::None, ""},
    {"Kunde", "PostNr", Print, "edKundePostNr", Edit, D::None, ""},
    {"Kunde", "Poststed", Print, "edKundePoststed", Edit, D::None, ""},
    {"Kunde", "Tlf", Print, "edKundeTlf", Edit, D::None, ""},
    {"Kunde", "MobTlf", Print, "edKundeMobil", Edit, D::None, ""},
    {"Kunde", "Fax", Print, "edKundeFax", Edit, D::None, ""},
    {"Kunde", "ePost", Print, "edKundeEpost", Edit, D::None, ""},
    {"Kunde", "Sivilstand", Print, "edKundeSivilstand", Choice, D::None, ""},
    {"Kunde", "Statsborgerskap", Print, "edKundeStatsborgerskap", Edit, D::None, ""},
    {"Kunde", "Arbeidsgiver", Print, "edKundeArbeidsgiver", Edit, D::None, ""},
    {"Kunde", "Stilling", Print, "edKundeStilling", Edit, D::None, ""},
    {"Kunde", "TlfJobb", Print, "edKundeTlfJobb", Edit, D::None, ""},
    {"Kunde", "Inntekt", Print, "edKundeInntekt", Edit, D::None, ""},
    {"Kunde", "AnsattFra", Print, "edKundeAnsattFra", Edit, D::None, ""},
    {"Kunde", "EkstraInntekt", Print, "edKundeEkstraInntekt", Edit, D::None, ""},
    {"Kunde", "HustandAntPers", Print, "edKundeHustandAntPers", Edit, D::None, ""},
    {"Kunde", "Husleie", Print, "edKundeHusleie", Edit, D::None, ""},
    {"Kunde", "TotalGjeld", Print, "edKundeTotalGjeld", Edit, D::None, ""},
    {"Kunde", "GjeldUtgPrMnd", Print, "edKundeGjeldUtgPrMnd", Edit, D::None, ""},
    {"Kunde", "BankForbindelse", Print, "edKundeBankForbindelse", Edit, D::None, ""},
    {"Kunde", "RefPerson", Print, "edKundeRefPerson", Edit, D::None, ""},
    {"Kunde2", "Fodselsnr", Print, "edKunde2ID", Edit, D::None, ""},
    {"Kunde2", "Navn", Print, "edKunde2Navn", Edit, D::None, ""},
    {"Kunde2", "Arbeidsgiver", Print, "edKunde2Arbeidsgiver", Edit, D::None, ""},
    {"Kunde2", "Stilling", Print, "edKunde2Stilling", Edit, D::None, ""},
    {"Kunde2", "TlfJobb", Print, "edKunde2TlfJobb", Edit, D::None, ""},
    {"Kunde2", "Inntekt", Print, "edKunde2Inntekt", Edit, D::None, ""},
    {"Kunde2", "AnsattFra", Print, "edKunde2AnsattFra", Edit, D::None, ""},
    {"Kunde2", "EkstraInntekt", Print, "edKunde2EkstraInntekt", Edit, D::None, ""},
    {"Leasing", "Objekt", Print, "edLeasingObjekt", Edit, D::None, ""},
    {"Leasing", "Modell", Print, "edLeasingObjektModell", Edit, D::None, ""},
    {"Leasing", "Regnr", Print, "edLeasingObjektRegnr", Edit, D::None, ""},
    {"Leasing", "MaxKjoreLengde", Print, "edLeasingObjektMaxKjoreLengde", Edit, D::None, ""},
    {"Leasing", "OveskrGb", Print, "edLeasingObjektOveskrGb", Edit, D::None, ""},
    {"Leasing", "EkstraUtstyr", Print, "edLeasingObjektEkstraUtstyr", Memo, D::None, ""},
    {"Leasing", "Annet", Print, "edLeasingObjektAnnet", Memo, D::None, ""},
    {"Laan", "Objekt", Print, "edLaanObjekt", Edit, D::None, ""},
    {"Laan", "Modell", Print, "edLaanObjektModell", Edit, D::None, ""},
    {"Laan", "Regnr", Print, "edLaanObjektRegnr", Edit, D::None, ""},
    {"Selger", "Firma", Print, "edSelgerFirma", Edit, D::None, ""},
    {"Selger", "Orgnr", Print, "edSelgerOrgNr", Edit, D::None, ""},
    {"Selger", "Kontakt", Print, "edSelgerKontakt", Edit, D::None, ""},
    {"Selger", "Adr1", Print, "edSelgerAdresse1", Edit, D::None, ""},
    {"Selger", "Adr2", Print, "edSelgerAdresse2", Edit, D::None, ""},
    {"Selger", "Postnr", Print, "edSelgerPostnr", Edit, D::None, ""},
    {"Selger", "Poststed", Print, "edSelgerPoststed", Edit, D::None, ""},
    {"Selger", "Tlf", Print, "edSelgerTlf", Edit, D::None, ""},
    {"Selger", "MobTlf", Print, "edSelgerMobil", Edit, D::None, ""},
    {"Selger", "Fax", Print, "edSelgerFax", Edit, D::None, ""},
    {"Selger", "Epost", Print, "edSelgerEpost", Edit, D::None, ""},
};
// clang-format on

}  // namespace

std::span<const TFieldBinding> CalcFileBindings() { return kBindings; }

void BindCalcFileRow(TIniFileDb& db, const TFieldBinding& b, QObject* control,
                     std::string_view startDate) {
    TIniSectionDb* section = db.Section(b.Section);
    std::string def;
    if (b.DefaultKind == TDefaultKind::Text) def = b.Default;
    if (b.DefaultKind == TDefaultKind::StartDate) def = startDate;
    switch (b.Kind) {
        case TBindKind::Edit: section->BindEdit(b.Key, control, def); break;
        case TBindKind::Choice: section->BindChoice(b.Key, control, def); break;
        case TBindKind::Check:
            section->BindCheck(b.Key, control, b.DefaultKind == TDefaultKind::Checked);
            break;
        case TBindKind::Memo: section->BindMemo(b.Key, control, def); break;
        case TBindKind::Radio: section->BindRadio(b.Key, control, def); break;
        case TBindKind::Select: section->BindSelect(b.Key, control, def); break;
    }
}

}  // namespace korvant::persist

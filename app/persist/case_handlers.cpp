#include "app/persist/case_handlers.h"

#include "support/folders.h"
#include "support/ini.h"
#include "support/message.h"

#include <charconv>

namespace korvant::persist {

namespace fs = std::filesystem;

namespace {

constexpr TCaseHandlerField kFields[] = {
    {"Navn", "edNavn", TBindKind::Edit},       {"Firma", "edFirma", TBindKind::Edit},
    {"Adr1", "edAdresse1", TBindKind::Edit},   {"Adr2", "edAdresse2", TBindKind::Edit},
    {"PostNr", "edPostNr", TBindKind::Edit},   {"PostSted", "edPostSted", TBindKind::Edit},
    {"Tlf", "edTelefonnr", TBindKind::Edit},   {"MobTlf", "edMobil", TBindKind::Edit},
    {"Fax", "edTelefax", TBindKind::Edit},     {"Epost", "edEpost", TBindKind::Edit},
    {"Notater", "edNotater", TBindKind::Memo}, {"Orgnr", "edOrgnr", TBindKind::Edit},
};

std::unique_ptr<TSharedTableDb>& Holder() {
    // Made after the INI layer's registry, so it is freed before it.
    (void)support::IniFileList();
    static std::unique_ptr<TSharedTableDb> reg;
    return reg;
}

}  // namespace

std::span<const TCaseHandlerField> CaseHandlerFields() { return kFields; }

fs::path CaseHandlerFile(const fs::path& dataDir) { return dataDir / kCaseHandlerFile; }

std::unique_ptr<TSharedTableDb> MakeCaseHandlerRegister(const fs::path& fileName) {
    TSharedTableTexts texts;
    texts.Subject = "Saksbehandlerregisteret";
    texts.Record = "Saksbehandleren";
    texts.NameKey = "Navn";
    return std::make_unique<TSharedTableDb>(fileName, kCaseHandlerTable, texts);
}

TSharedTableDb& OpenCaseHandlers(const fs::path& dataDir) {
    auto& reg = Holder();
    reg.reset();
    reg = MakeCaseHandlerRegister(CaseHandlerFile(dataDir));
    if (reg->ReadOnly())
        support::ShowMessage(support::TMessageKind::Warning, "Advarsel", reg->ReadOnlyReason());
    return *reg;
}

TSharedTableDb* CaseHandlers() { return Holder().get(); }

void CloseCaseHandlers() { Holder().reset(); }

void SelectUserCaseHandler(TSharedTableDb& reg, const fs::path& settingsFile) {
    std::string text;
    support::IniReadKey(settingsFile, "User", "SaksbehID", "", text);
    std::int32_t id = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), id);
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size() || id < 0) {
        reg.GoTo(-1);
        return;
    }
    reg.Locate(id);  // an id not in the register leaves no current record
}

void SelectUserCaseHandler(TSharedTableDb& reg) {
    SelectUserCaseHandler(reg, support::UserSettingsFile());
}

bool StoreUserCaseHandler(std::int32_t id, const fs::path& settingsFile) {
    return support::IniWriteKey(settingsFile, "User", "SaksbehID", std::to_string(id));
}

bool StoreUserCaseHandler(std::int32_t id) {
    return StoreUserCaseHandler(id, support::UserSettingsFile());
}

}  // namespace korvant::persist

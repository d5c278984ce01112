// Screenshots of the print manager's windows: the preview of an offer letter for a private
// customer, and the wait window while a printout is prepared.
#include <QDialog>
#include <QDir>
#include <filesystem>

#include "app/persist/ini_db.h"
#include "app/print/qt/prn_mng.h"
#include "controls/dates.h"
#include "controls/widgets/dialogs.h"
#include "controls/widgets/screenshot_program.h"

using namespace korvant;
namespace fs = std::filesystem;

// Runs the real print manager against values set in code and the sections of a saved file. Each
// picture's outcome is folded into `ok`, which is the result handed back to RunScreenshots.
int main(int argc, char** argv) {
    return controls::RunScreenshots(argc, argv, [](const QDir& out) {
        bool ok = true;
        // The leasing of tests/data/calc/privat.ls, and its file's sections.
        calc::TCalcManager manager;
        calc::TLeasingCalc& ls = manager.Leasing;
        ls.SetPrisInklMva(450000);
        ls.SetPrisExMva(360000);
        ls.SetMvaBelagt(true);
        ls.SetForskudd(40000);
        ls.SetStartAvtale(controls::MakePackedDate(1, 3, 2025));
        ls.SetVarighetY(4);
        ls.SetSluttsaldo(140000);
        ls.SetTermin(1);
        ls.SetEtablGb(3500);
        ls.SetTermGb(75);
        ls.SetRente(7.4);
        ls.SetInflasjon(4);
        // Declared before the print manager, because SectionOf keeps a reference to it and is
        // called during the merge.
        persist::TIniFileDb file;
        file.Open(fs::path(KORVANT_SOURCE_DIR) / "tests/data/calc/privat.ls");
        print::TPrintSources sources;
        sources.Manager = &manager;
        sources.SectionOf = [&file](std::string_view name) { return file.Section(name); };
        // A case handler of the office, as the register would hold it.
        persist::TIniFileDb office;
        office.New();
        persist::TIniSectionDb* sb = office.Section("Saksbeh");
        // The first element is spelled out as a pair because the list's type is deduced from it;
        // the plain braces after it convert to that type.
        for (const auto& [key, value] : {std::pair{"Navn", "Siri Solberg"},
                                         {"Firma", "Nordisk Finans AS"},
                                         {"Orgnr", "911222333"},
                                         {"Adr1", "Kongens gate 10"},
                                         {"Postnr", "0153"},
                                         {"Poststed", "Oslo"},
                                         {"Tlf", "22001100"},
                                         {"Epost", "siri.solberg@nordiskfinans.example.no"}})
            sb->WriteValue(key, value);
        // The pointer leads into `office`, which therefore has to live as long as the print
        // manager.
        sources.CaseHandler = [sb] { return sb; };
        print::TPrnMng prn(std::move(sources));
        prn.DataDir = fs::path(KORVANT_SOURCE_DIR) / "templates";
        controls::TModalScript modal;
        // Set up before Preview is called, since Preview does not return until its dialog is
        // closed; this handler takes the user's place.
        modal.Then([&](controls::TModalRequest& r) {
            r.dialog->resize(700, 900);
            controls::SettleEvents();
            // SavePng stands left of the && so that the picture is written even after an earlier
            // failure.
            ok = controls::SavePng(r.dialog->grab(), out, "print-preview.png") && ok;
            // Rejecting makes Preview return without going on to Print.
            return int(QDialog::Rejected);
        });
        prn.Preview(3);
        // Preview has already taken its own wait window down, so it is shown again by hand. It is
        // modeless, and the events must be settled before it can be grabbed.
        print::ShowWaitWindow(QStringLiteral("Forbereder forhåndsvisning"),
                              QStringLiteral("Vent et øyeblikk...."));
        controls::SettleEvents();
        if (QWidget* wait = controls::BusyMessageWindow())
            ok = controls::SavePng(wait->grab(), out, "print-wait.png") && ok;
        print::HideWaitWindow();
        return ok;
    });
}

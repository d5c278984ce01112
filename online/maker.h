// The maker's contact details: the about box, the support mail and the home-page command show
// them. They are settings of the installation in the program settings file: section
// "Produsent" (keys Navn, Adresse, Telefon, Epost) and the home page `Hjemmeside` of section
// "Config", each falling back to the build's default.
#pragma once

#include <QString>
#include <QUrl>
#include <filesystem>

namespace korvant::online {

struct TMakerInfo {
    QString Name;
    QString Address;  // postal address; "\n" or "|" separates lines
    QString Phone;
    QString SupportEmail;
    QString WebAddress;
};

// The build's defaults (CMake KORVANT_MAKER_*).
TMakerInfo DefaultMakerInfo();
// The settings of `file` (the program settings file when empty) over the defaults.
TMakerInfo ReadMakerInfo(const std::filesystem::path& file = {});

// A "mailto:" address for the support address, or an empty URL when it is not an address.
QUrl SupportMailUrl(const TMakerInfo& maker);
// The web address as an http or https URL ("www.x.no" gets https); empty for anything else,
// so a setting cannot make the desktop open a file or run a program.
QUrl WebUrl(const TMakerInfo& maker);

}  // namespace korvant::online

#include "online/maker.h"

#include <QRegularExpression>

#include "online/maker_defaults.h"
#include "platform/qt/qt_text.h"
#include "support/folders.h"
#include "support/ini.h"

namespace korvant::online {

namespace {

QString read(const std::filesystem::path& file, const char* key, const QString& fallback,
             const char* section = "Produsent") {
    std::string value;
    if (!support::IniReadKey(file, section, key, "", value)) return fallback;
    const QString text = platform::FromCp1252(value).trimmed();
    return text.isEmpty() ? fallback : text;
}

}  // namespace

TMakerInfo DefaultMakerInfo() {
    return {QString::fromUtf8(defaults::MakerName), QString::fromUtf8(defaults::MakerAddress),
            QString::fromUtf8(defaults::MakerPhone), QString::fromUtf8(defaults::MakerEmail),
            QString::fromUtf8(defaults::MakerWeb)};
}

TMakerInfo ReadMakerInfo(const std::filesystem::path& file) {
    const std::filesystem::path f = file.empty() ? support::ProgramSettingsFile() : file;
    const TMakerInfo d = DefaultMakerInfo();
    return {read(f, "Navn", d.Name), read(f, "Adresse", d.Address), read(f, "Telefon", d.Phone),
            read(f, "Epost", d.SupportEmail), read(f, "Hjemmeside", d.WebAddress, "Config")};
}

QUrl SupportMailUrl(const TMakerInfo& maker) {
    static const QRegularExpression address(
        QStringLiteral("^[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}$"));
    if (!address.match(maker.SupportEmail).hasMatch()) return {};
    return QUrl(QStringLiteral("mailto:") + maker.SupportEmail);
}

QUrl WebUrl(const TMakerInfo& maker) {
    QString text = maker.WebAddress.trimmed();
    if (text.isEmpty()) return {};
    if (!text.contains(QStringLiteral("://"))) text.prepend(QStringLiteral("https://"));
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")))
        return {};
    return url;
}

}  // namespace korvant::online

/*
 * Checks the about box and the maker details behind it. Version and maker records are built by
 * hand and given to the form; its labels are read back and its links are followed by emitting
 * their signals. The address test calls the two URL functions directly, without a form. The last
 * test works in a fake program folder and reads the maker details before and after a settings file
 * is written there.
 */
#include "online/form_about.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "online/help.h"
#include "support/version.h"
#include "tests/support/test_util.h"
#include "ui_form_about.h"

namespace korvant::online {
namespace {

using support::test::TFakeProcess;
using support::test::WriteFile;

// One fixed version record for the form tests. The expected labels depend on its four-part number
// and its single-digit day and month, so a change here must be followed in the first test.
support::TVersionInfo version() {
    support::TVersionInfo v;
    v.ProductName = "Korvant";
    v.FileDescription = "Korvant finanskalkulator";
    v.LegalCopyright = "Copyright Tavlo";
    v.FileVersion = "2.3.1.15";
    v.FileDate = std::chrono::year_month_day{std::chrono::year{2025}, std::chrono::month{3},
                                             std::chrono::day{7}};
    v.Finish("1.0.0.0");
    return v;
}

TEST(About, VersionFileDateAndTheMaker) {
    TMakerInfo maker{QStringLiteral("Tavlo AS"), QStringLiteral("Postboks 12|0101 Oslo"),
                     QStringLiteral("22 33 44 55"), QStringLiteral("support@tavlo.no"),
                     QStringLiteral("www.tavlo.no")};
    TFormAbout form(version(), maker);
    auto& ui = form.Form();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Om Korvant"));
    EXPECT_EQ(ui.lblVersion->text(), QStringLiteral("Korvant 2.31"));
    EXPECT_EQ(ui.lblFileDate->text(), QStringLiteral("07.03.2025  -  2.3.1.15"));
    EXPECT_EQ(ui.lblMakerName->text(), QStringLiteral("Tavlo AS"));
    // The bar in the stored address becomes a line break on the label.
    EXPECT_EQ(ui.lblMakerAddress->text(), QStringLiteral("Postboks 12\n0101 Oslo"));
    EXPECT_EQ(ui.lblMakerPhone->text(), QStringLiteral("Telefon 22 33 44 55"));
    EXPECT_TRUE(ui.lblSupport->text().contains(QStringLiteral("mailto:support@tavlo.no")));
    EXPECT_TRUE(ui.lblWeb->text().contains(QStringLiteral("https://www.tavlo.no")));

    std::vector<QUrl> opened;
    const TExternalOpener old = SetExternalOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    emit ui.lblSupport->linkActivated(QStringLiteral("mailto:support@tavlo.no"));
    emit ui.lblWeb->linkActivated(QStringLiteral("https://www.tavlo.no"));
    // Put back before the first ASSERT, which can leave the test early: the lambda refers to the
    // local vector and must not outlive it.
    SetExternalOpener(old);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("mailto:support@tavlo.no")));
    EXPECT_EQ(opened[1], QUrl(QStringLiteral("https://www.tavlo.no")));
}

TEST(About, EmptyDetailsAreLeftOutAndUnsafeAddressesAreNoLinks) {
    TMakerInfo maker{QStringLiteral("Tavlo"),
                     {},
                     {},
                     QStringLiteral("ikke en adresse"),
                     QStringLiteral("file:///usr/bin/xterm")};
    TFormAbout form(version(), maker);
    // A child of a window that was never shown reports itself as not visible, so without this call
    // the four false checks would pass for nothing.
    form.show();
    auto& ui = form.Form();
    EXPECT_FALSE(ui.lblMakerAddress->isVisible());
    EXPECT_FALSE(ui.lblMakerPhone->isVisible());
    EXPECT_FALSE(ui.lblSupport->isVisible());
    EXPECT_FALSE(ui.lblWeb->isVisible());
    EXPECT_TRUE(ui.lblMakerName->isVisible());
}

TEST(About, AddressesFromTheSettings) {
    struct Case {
        const char* web;
        const char* url;  // empty: refused
    };
    // An address without a scheme gets https, and http and https addresses are kept as written.
    // Other schemes and an empty setting give a URL whose text is empty.
    const Case webs[] = {
        {"www.tavlo.no", "https://www.tavlo.no"},
        {"http://tavlo.no/kontakt", "http://tavlo.no/kontakt"},
        {"https://tavlo.no", "https://tavlo.no"},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"ftp://tavlo.no", ""},
        {"", ""},
    };
    for (const Case& c : webs) {
        TMakerInfo m;
        m.WebAddress = QString::fromUtf8(c.web);
        EXPECT_EQ(WebUrl(m).toString().toStdString(), c.url) << c.web;
    }
    const char* mails[][2] = {
        {"support@tavlo.no", "mailto:support@tavlo.no"},
        {"a@b", ""},
        {"support@tavlo.no?subject=x", ""},
        {"", ""},
    };
    for (const auto& m : mails) {
        TMakerInfo info;
        info.SupportEmail = QString::fromUtf8(m[0]);
        EXPECT_EQ(SupportMailUrl(info).toString().toStdString(), m[1]) << m[0];
    }
}

TEST(About, MakerSettingsOverTheDefaults) {
    TFakeProcess proc;
    const TMakerInfo defaults = DefaultMakerInfo();
    EXPECT_EQ(ReadMakerInfo().Name, defaults.Name);  // no settings file
    // The home page is read from Config, the other details from Produsent. Epost is there but
    // empty and the address has no key at all, so both ways of falling back are covered.
    WriteFile(proc.ProgramDir / "Korvant.ini",
              "[Config]\r\nDatadir=\r\nHjemmeside=www.tavlo-nord.no\r\n[Produsent]\r\n"
              "Navn=Tavlo Nord AS\r\nTelefon=77 00 00 00\r\nEpost=\r\n");
    const TMakerInfo m = ReadMakerInfo();
    EXPECT_EQ(m.Name, QStringLiteral("Tavlo Nord AS"));
    EXPECT_EQ(m.Phone, QStringLiteral("77 00 00 00"));
    EXPECT_EQ(m.SupportEmail, defaults.SupportEmail);  // empty falls back
    EXPECT_EQ(m.WebAddress, QStringLiteral("www.tavlo-nord.no"));
    EXPECT_EQ(m.Address, defaults.Address);
}

}  // namespace
}  // namespace korvant::online

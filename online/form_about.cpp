/*
 * Fills the about box from version information and the maker's settings, hiding the lines that
 * have no text. The public route is ShowAbout, which runs the form modally; the constructor
 * without version and maker collects both and hands them to the one that does the work. The form
 * keeps its own copy of the maker's details, from which the link handlers build their addresses
 * anew at each click. Opening goes through OpenExternal in the help code, and a failure there is
 * only logged.
 */
#include "online/form_about.h"

#include <QApplication>
#include <QIcon>

#include "controls/widgets/colors.h"
#include "controls/widgets/dialogs.h"
#include "online/help.h"
#include "platform/qt/qt_text.h"
#include "support/log.h"
#include "support/version.h"
#include "ui_form_about.h"

namespace korvant::online {

namespace {

using platform::FromCp1252;

// A hidden label takes no room in the layout, so missing details leave no gaps.
void setLine(QLabel* label, const QString& text) {
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

// Both parts are escaped because the label reads them as HTML: "A&B" must become "A&amp;B" to show
// as written. Without a usable address the text comes back escaped but unlinked.
QString link(const QUrl& url, const QString& text) {
    if (!url.isValid() || url.isEmpty()) return text.toHtmlEscaped();
    return QStringLiteral("<a href=\"%1\">%2</a>")
        .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(), text.toHtmlEscaped());
}

}  // namespace

TFormAbout::TFormAbout(QWidget* parent)
    : TFormAbout(support::TVersionInfo(), ReadMakerInfo(), parent) {}

TFormAbout::TFormAbout(const support::TVersionInfo& version, const TMakerInfo& maker,
                       QWidget* parent)
    : TBrixForm(parent), ui_(std::make_unique<Ui::TFormAbout>()), maker_(maker) {
    // Creates the labels and the button, so it must precede every use of them.
    ui_->setupUi(this);
    controls::SetTintedBackground(this, -20);

    QFont big = ui_->lblProduct->font();
    // Relative to the size set in the form: 10 points become 18.
    big.setPointSizeF(big.pointSizeF() * 1.8);
    big.setBold(true);
    ui_->lblProduct->setFont(big);
    const QString product = FromCp1252(version.ProductName).trimmed();
    // With an empty product name the label keeps the text from the form's design.
    if (!product.isEmpty()) ui_->lblProduct->setText(product);
    ui_->lblVersion->setText(QStringLiteral("Korvant ") + FromCp1252(version.ProductVersion));
    setLine(ui_->lblFileDate, FromCp1252(version.FileDateText));
    setLine(ui_->lblDescription, FromCp1252(version.FileDescription));
    setLine(ui_->lblCopyright, FromCp1252(version.LegalCopyright));

    setLine(ui_->lblMakerName, maker.Name);
    QString address = maker.Address;
    address.replace(QLatin1Char('|'), QLatin1Char('\n'));
    setLine(ui_->lblMakerAddress, address);
    // The prefix is added only to a real number; "Telefon " alone is not empty and would keep the
    // line visible.
    setLine(ui_->lblMakerPhone,
            maker.Phone.isEmpty() ? QString() : QStringLiteral("Telefon ") + maker.Phone);
    const QUrl mail = SupportMailUrl(maker);
    setLine(ui_->lblSupport,
            mail.isEmpty() ? QString()
                           : QStringLiteral("Brukerstøtte: ") + link(mail, maker.SupportEmail));
    const QUrl web = WebUrl(maker);
    setLine(ui_->lblWeb, web.isEmpty() ? QString() : link(web, maker.WebAddress));

    QIcon icon = QApplication::windowIcon();
    if (icon.isNull()) icon = QIcon::fromTheme(QStringLiteral("accessories-calculator"));
    if (icon.isNull())
        ui_->imgProgram->hide();
    else
        ui_->imgProgram->setPixmap(icon.pixmap(64, 64));

    // The signal carries the link's text, but the handler takes no argument and uses the stored
    // maker instead.
    connect(ui_->lblSupport, &QLabel::linkActivated, this, &TFormAbout::lblSupportClick);
    connect(ui_->lblWeb, &QLabel::linkActivated, this, &TFormAbout::lblWebClick);
    connect(ui_->btnOk, &QPushButton::clicked, this, &QDialog::accept);
    ui_->lblDescription->setMinimumWidth(280);
    // Ties the dialog to its size hint: it shrinks around hidden lines and the user cannot resize
    // it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

// Defined here, where the generated form class is complete; the unique_ptr needs that to delete
// it.
TFormAbout::~TFormAbout() = default;

void TFormAbout::lblSupportClick() {
    const QUrl url = SupportMailUrl(maker_);
    if (!url.isEmpty() && !OpenExternal(url))
        support::LogLine("Om Korvant: kan ikke starte epostprogrammet");
}

void TFormAbout::lblWebClick() {
    const QUrl url = WebUrl(maker_);
    if (!url.isEmpty() && !OpenExternal(url))
        support::LogLine("Om Korvant: kan ikke åpne nettsiden");
}

void ShowAbout(QWidget* parent) {
    TFormAbout form(parent ? parent : QApplication::activeWindow());
    controls::ExecModal(form);
}

}  // namespace korvant::online

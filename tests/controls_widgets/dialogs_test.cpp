#include "controls/widgets/dialogs.h"

#include <gtest/gtest.h>

#include <QDialog>

namespace korvant::controls {
namespace {

TEST(MessageBox, ButtonSetsAreMapped) {
    using B = QMessageBox;
    const std::pair<QMessageBox::StandardButtons, QMessageBox::StandardButtons> cases[] = {
        {B::Yes | B::No | B::Cancel, B::Yes | B::No | B::Cancel},
        {B::Ignore, B::Abort | B::Retry | B::Ignore},
        {B::Abort | B::Ok, B::Abort | B::Retry | B::Ignore},
        {B::Retry, B::Retry | B::Cancel},
        {B::Cancel | B::Yes, B::Ok | B::Cancel},
        {B::No, B::Yes | B::No},
        {B::Yes, B::Yes | B::No},
        {B::Ok, B::Ok},
        {B::Help, B::Ok},
    };
    for (const auto& [requested, shown] : cases)
        EXPECT_EQ(MapMessageButtons(requested), shown) << requested.toInt();
}

TEST(MessageBox, LineRulesAndDosLetters) {
    const std::pair<const char*, const char*> cases[] = {
        {"Filen finnes ikke\\Velg en annen", "Filen finnes ikke\nVelg en annen"},
        {"Kan ikke lese C:\\Data\\kunde.ls", "Kan ikke lese C:\\Data\\kunde.ls"},
        {"\\\\server\\deling", "\\\\server\\deling"},
        {"Linje 1~Linje 2\\samme", "Linje 1\nLinje 2\\samme"},
        // The DOS letters 134, 145, 146, 155 as Windows-1252 decodes them.
        {"p\xE2\x80\xA0 \xE2\x80\x98 \xE2\x80\x99 \xE2\x80\xBA", "på æ Æ ø"},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(MessageBoxText(QString::fromUtf8(text)), QString::fromUtf8(shown)) << text;
}

TEST(ModalSeam, ScriptAnswersAndRecordsMessageBoxes) {
    TModalScript modal;
    modal.Then(QMessageBox::No);
    EXPECT_EQ(ShowMessageBox("Lagre", "Lagre endringer?", QMessageBox::Yes | QMessageBox::No,
                             QMessageBox::Question),
              QMessageBox::No);
    ShowError("", "Noe gikk galt");
    ASSERT_EQ(modal.Shown().size(), 2u);
    EXPECT_EQ(modal.Shown()[0].text, "Lagre endringer?");
    EXPECT_EQ(modal.Shown()[1].title, "Feil!");
    EXPECT_EQ(modal.Shown()[1].icon, QMessageBox::Critical);
    EXPECT_EQ(modal.Unanswered(), 1);  // the error box got OK by default
    EXPECT_EQ(modal.Pending(), 0);
}

TEST(ModalSeam, DialogsAndFileDialogsAreAnswered) {
    TModalScript modal;
    QDialog dialog;
    dialog.setObjectName("CopyDialog");
    modal.Then([](TModalRequest& r) {
        EXPECT_TRUE(r.dialog->isVisible());
        r.dialog->accept();  // as the OK button would
        return static_cast<int>(QDialog::Rejected);
    });
    modal.ThenPath("/tmp/kunde.ls");
    modal.Then(QDialog::Rejected);
    EXPECT_EQ(ExecModal(dialog), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(GetOpenFileName(nullptr, "Åpne", "/tmp", "Kalkyler (*.ls)"), "/tmp/kunde.ls");
    EXPECT_EQ(GetSaveFileName(nullptr, "Lagre", "/tmp", "Kalkyler (*.ls)"), "");
    ASSERT_EQ(modal.Shown().size(), 3u);
    EXPECT_EQ(modal.Shown()[0].objectName, "CopyDialog");
    EXPECT_EQ(modal.Shown()[1].kind, TModalKind::OpenFile);
}

TEST(ModalSeam, WithoutAnAnswererNothingBlocksOffscreen) {
    ASSERT_FALSE(HasModalAnswerer());
    EXPECT_EQ(ShowMessageBox("Avslutt", "Lagre?",
                             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                             QMessageBox::Question),
              QMessageBox::Cancel);
    QDialog dialog;
    EXPECT_EQ(ExecModal(dialog), QDialog::Rejected);
}

TEST(BusyMessage, TextAndSize) {
    EXPECT_EQ(BusyMessageText("Pakker~filene\\vent"), "\nPakker\nfilene\nvent");
    EXPECT_EQ(BusyMessageText("C:\\a\r\nb"), "\nC:\\a\nb");
    // 8 pt: (longest line 6 + 10) * 8 * 2 / 3 wide, (8 + 2) * (3 lines + 6) high.
    EXPECT_EQ(BusyMessageSize("\nPakker\nfilene", 8), QSize(85, 90));
    ShowBusyMessage("Vent", "Skriver ut");
    ASSERT_NE(BusyMessageWindow(), nullptr);
    EXPECT_EQ(BusyMessageWindow()->windowTitle(), "Vent");
    HideBusyMessage();
    EXPECT_EQ(BusyMessageWindow(), nullptr);
}

}  // namespace
}  // namespace korvant::controls

// The page "&Utskrifter": the choice of printout, the panels of extra input the chosen printout
// needs, and the buttons that preview, print or save it as PDF. The file manager binds the
// fields to the calculation file (the case handler's firm and name to the case-handler
// register); the panel rules are print_rules.h.
#pragma once

#include <QWidget>

#include <array>
#include <filesystem>
#include <functional>
#include <string>

#include "app/print/print_choices.h"
#include "app/ui/print_rules.h"

class QGroupBox;
class QPushButton;
class QRadioButton;
class QScrollArea;

namespace korvant::controls {
class TChoiceBox;
}

namespace korvant::persist {
class TSharedTableDb;
}

namespace korvant::ui {

// What the buttons run: the print manager's requests. The main window fills them in; a frame
// without them has its buttons disabled. A failure is shown in the error box (its text in
// Windows-1252, as the print manager raises it, or UTF-8).
struct TFramePrintServices {
    std::function<void(int choice)> Print;
    std::function<void(int choice)> Preview;
    std::function<void(int choice, const std::filesystem::path& file)> SaveAsPdf;
    // The file "Lagre som PDF" proposes for the choice (named from the case).
    std::function<std::filesystem::path(int choice)> PdfFileName;
};

class TFramePrint : public QWidget {
    Q_OBJECT
public:
    // `caseHandlers` is the register the case-handler checks read and its list dialog shows;
    // without it, the process-wide register.
    explicit TFramePrint(QWidget* parent = nullptr,
                         persist::TSharedTableDb* caseHandlers = nullptr);
    ~TFramePrint() override;

    void SetServices(TFramePrintServices services);

    // The chosen printout (0-6; -1 when none is chosen).
    int Choice() const;
    void SetChoice(int choice);
    TPrintPanelState PanelState() const;

    // Stacks the shown panels from the top; the panel holding the focus stays where it was on
    // the screen.
    void LayoutPanels();
    // The page was entered: the customer type may have changed on the customer page.
    void Refresh() { LayoutPanels(); }

    void edPrnChoiceClick();
    void edKundeTypeClick();
    void edKundeSivilstandChange();
    void btPrintClick();
    void btPreviewClick();
    void btSaveAsPdfClick();
    void btnSaksbehClick();
    void btCopySaksbehToSelgerClick();

    QWidget* Panel(TPrintPanel panel) const { return panels_[static_cast<std::size_t>(panel)]; }
    QScrollArea* pnPrintEdit() const { return pnPrintEdit_; }
    QGroupBox* edPrnChoice() const { return edPrnChoice_; }
    QPushButton* btPrint() const { return btPrint_; }
    QPushButton* btPreview() const { return btPreview_; }
    QPushButton* btSaveAsPdf() const { return btSaveAsPdf_; }

private:
    void BuildPanels();
    persist::TSharedTableDb* CaseHandlers() const;
    // The current case handler's name (empty without one).
    std::string CaseHandlerName() const;
    // The case-handler list when the chosen printout needs a case handler and none has a name.
    void CheckCaseHandler();
    // Runs a command, showing its failure in the error box.
    void Guarded(const std::function<void()>& command);

    persist::TSharedTableDb* caseHandlers_;
    TFramePrintServices services_;
    QGroupBox* edPrnChoice_ = nullptr;
    std::array<QRadioButton*, print::kPrintChoiceCount> choices_{};
    QPushButton* btPrint_ = nullptr;
    QPushButton* btPreview_ = nullptr;
    QPushButton* btSaveAsPdf_ = nullptr;
    QScrollArea* pnPrintEdit_ = nullptr;
    QWidget* content_ = nullptr;
    std::array<QWidget*, kPrintPanelCount> panels_{};
    QGroupBox* edKundeType_ = nullptr;
    std::array<QRadioButton*, 2> kundeTypes_{};
    controls::TChoiceBox* edKundeSivilstand_ = nullptr;
};

}  // namespace korvant::ui

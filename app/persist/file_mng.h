// The file manager of the calculation file: binds the input controls of the pages to the keys
// of the file, carries out "Ny", "Hent", "Lagre" and "Lagre som" with the save question, and
// keeps the main window's title.
//
// Failures (a file that cannot be opened or written) are raised as exceptions carrying the
// text to show (EIniDbError and the INI layer's errors, UTF-8); the data stays as it was.
#pragma once

#include "app/persist/calc_file.h"
#include "app/persist/ini_db.h"

#include <QPointer>
#include <QString>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace korvant::persist {

// What the file manager asks of the leasing and loan pages (implemented by their frames).
class TFileMngPage {
public:
    virtual ~TFileMngPage() = default;
    // While set, the price fields pass values on without recomputing each other.
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    // After a file was opened: the prices are derived again from the price excluding VAT.
    virtual void RederivePrices() = 0;
    // After a new calculation got its defaults (still updating): the choices that a file
    // would have stored are made as the page's rules make them for the user.
    virtual void NewCalculation() = 0;
};

struct TFileMngFrames {
    QWidget* Kunde = nullptr;
    QWidget* Leasing = nullptr;  // a TFileMngPage
    QWidget* Laan = nullptr;     // a TFileMngPage
    QWidget* Print = nullptr;    // may be absent while the printouts page does not exist
};

class TFileMng {
public:
    // Binds every control of the frames (EIniDbError when a frame lacks a described control)
    // and sets the title. `settings` is the program's settings section "Config" (DataDir keeps
    // its `Datadir` there); without it DataDir reads the settings file itself. The printouts
    // page's `edSaksbehFirma` and `edSaksbehNavn` show `Firma` and `Navn` of the current record
    // of `caseHandlers` (without it, of the process-wide register when one is open), read-only;
    // the register must outlive the manager.
    TFileMng(QWidget* mainForm, const TFileMngFrames& frames, TIniSectionDb* settings = nullptr,
             TIniTableDb* caseHandlers = nullptr);
    ~TFileMng();
    TFileMng(const TFileMng&) = delete;
    TFileMng& operator=(const TFileMng&) = delete;

    QWidget* MainForm;
    std::string Version;
    std::unique_ptr<TIniFileDb> Db;
    QWidget* FrameKunde;
    QWidget* FrameLeasing;
    QWidget* FrameLaan;
    QWidget* FramePrint;
    std::filesystem::path FileName;

    void BeginLoad();
    void EndLoad();
    bool NewFile();
    // A new calculation without the question: every control takes its default, so the
    // calculation objects get the inputs the pages show (the program starts with this).
    void StartNew();
    bool LoadFile();
    bool OpenFile(const std::filesystem::path& fileName);
    void SaveFile();
    bool SaveFileAs();
    // False when the user cancels (at the question or in the save dialog).
    bool QuerySave();
    bool IsModified() const { return Db->Modified; }
    TIniSectionDb* SectionOf(std::string_view name) { return Db->Section(name); }
    void UpdateTitle();
    // The data directory, ending in "/".
    std::filesystem::path DataDir();

    // The caption UpdateTitle gives the main window.
    QString Title() const;

    // The dialog "Samkjør forutsetninger" preset to copy from leasing to loan, or from loan to
    // leasing; true when the user confirmed. The caller refreshes the page afterwards.
    bool CopyLeasingToLaan();
    bool CopyLaanToLeasing();

private:
    void ResetToNew();
    void BindFrames();
    QWidget* FrameOf(TCalcPage page) const;
    TFileMngPage* PageOf(QWidget* frame) const;
    // Whether the last SaveFile wrote or had nothing to write (false when its dialog was
    // cancelled).
    bool saved_ = false;
    TIniSectionDb* settings_;
    std::string startDate_;  // DDMMYYYY of the program start
    // The customer name's handler from before ours, given back when the manager goes.
    QPointer<QObject> kundeNavn_;
    TNotifyEvent kundeNavnHandler_;
    // The printouts page's case-handler fields and the register they are bound to.
    void BindCaseHandlers(TIniTableDb* caseHandlers);
    TIniTableDb* caseHandlers_ = nullptr;
    bool caseHandlersShared_ = false;  // the process-wide register
    std::vector<QPointer<QObject>> caseHandlerControls_;
};

// The title text: the spaced product name, the version, the file (the full path up to 50
// characters, else its name) and the customer's name in brackets.
QString CalcFileTitle(const std::string& version, const std::filesystem::path& fileName,
                      const QString& customerName);

}  // namespace korvant::persist

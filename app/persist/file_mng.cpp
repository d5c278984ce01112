/*
 * Ties one calculation database to the controls of the page frames and runs the new, open and save
 * operations on it. The constructor registers the control families, hooks the customer name and
 * then binds the fields; the destructor undoes the hooks and bindings in reverse order. NewFile
 * and LoadFile ask QuerySave first, while StartNew and OpenFile replace the data without asking.
 * These operations run between BeginLoad and EndLoad, and the pairs nest, since LoadFile holds its
 * own around the one in OpenFile.
 */
#include "app/persist/file_mng.h"

#include "app/persist/case_handlers.h"
#include "app/persist/copy_data_form.h"
#include "app/persist/widget_links.h"
#include "controls/dates.h"
#include "controls/widgets/dialogs.h"
#include "controls/widgets/qt_text.h"
#include "support/folders.h"
#include "support/version.h"

#include <QLineEdit>
#include <QWidget>

#include <system_error>

namespace korvant::persist {

namespace fs = std::filesystem;

namespace {

// EndLoad also when the operation fails.
class TLoading {
public:
    explicit TLoading(TFileMng& mng) : mng_(mng) { mng_.BeginLoad(); }
    ~TLoading() { mng_.EndLoad(); }
    TLoading(const TLoading&) = delete;
    TLoading& operator=(const TLoading&) = delete;

private:
    TFileMng& mng_;
};

QString PathToQt(const fs::path& p) { return QString::fromStdString(p.string()); }

fs::path QtToPath(const QString& s) { return fs::path(s.toStdString()); }

const QString kFilter = QString::fromLatin1(kCalcFileFilter);

}  // namespace

QString CalcFileTitle(const std::string& version, const fs::path& fileName,
                      const QString& customerName) {
    QString title = QStringLiteral("  K o r v a n t   ") + QString::fromStdString(version);
    if (!fileName.empty()) {
        const QString full = PathToQt(fileName);
        title += QStringLiteral("   -    ");
        // The size is in UTF-16 units, not bytes: a path of 50 is shown whole, one of 51 as its
        // file name alone.
        title += full.size() <= 50 ? full : PathToQt(fileName.filename());
    }
    if (!customerName.isEmpty()) title += QStringLiteral("   [") + customerName + QLatin1Char(']');
    return title;
}

TFileMng::TFileMng(QWidget* mainForm, const TFileMngFrames& frames, TIniSectionDb* settings,
                   TIniTableDb* caseHandlers)
    : MainForm(mainForm),
      Version(support::TVersionInfo().ProductVersion),
      Db(std::make_unique<TIniFileDb>()),
      FrameKunde(frames.Kunde),
      FrameLeasing(frames.Leasing),
      FrameLaan(frames.Laan),
      FramePrint(frames.Print),
      settings_(settings),
      startDate_(controls::FormatPackedDate(controls::TodayPacked(), "DDMMYYYY")) {
    // SetChangeHandler throws for a control whose family is not registered, so the families come
    // first.
    RegisterWidgetCtrlLinks();
    Db->BackupSuffix = "~";
    if (FrameKunde) {
        if (QObject* navn = FrameKunde->findChild<QObject*>(QStringLiteral("edKundeNavn"))) {
            // Hooked before BindFrames, so that a binding of this control finds the title handler
            // as the one to keep and runs it after storing the value. The handler found here is
            // put aside and not called by ours; the destructor gives it back.
            kundeNavn_ = navn;
            kundeNavnHandler_ = ChangeHandler(navn);
            SetChangeHandler(navn, [this](QObject*) { UpdateTitle(); });
        }
    }
    BindFrames();
    BindCaseHandlers(caseHandlers);
    UpdateTitle();
}

TFileMng::~TFileMng() {
    // The bindings give the controls their handlers back; the title handler goes too.
    if (caseHandlers_ && (!caseHandlersShared_ || CaseHandlers() == caseHandlers_))
        for (const QPointer<QObject>& c : caseHandlerControls_)
            if (c) caseHandlers_->Unbind(c.data());
    // This must come before the handler is restored. In the other order the database would put the
    // title handler back last, and the control would keep a lambda pointing to a destroyed
    // manager.
    Db.reset();
    if (kundeNavn_) SetChangeHandler(kundeNavn_.data(), kundeNavnHandler_);
}

QWidget* TFileMng::FrameOf(TCalcPage page) const {
    switch (page) {
        case TCalcPage::Kunde: return FrameKunde;
        case TCalcPage::Leasing: return FrameLeasing;
        case TCalcPage::Laan: return FrameLaan;
        case TCalcPage::Print: return FramePrint;
    }
    return nullptr;
}

// Gives nullptr for an absent frame and for one that does not implement TFileMngPage; the callers
// then skip that page.
TFileMngPage* TFileMng::PageOf(QWidget* frame) const { return dynamic_cast<TFileMngPage*>(frame); }

void TFileMng::BindFrames() {
    for (const TFieldBinding& b : CalcFileBindings()) {
        QWidget* frame = FrameOf(b.Page);
        if (!frame) continue;
        QObject* control = frame->findChild<QObject*>(QString::fromLatin1(b.Control));
        if (!control)
            throw EIniDbError(std::string("Finner ikke feltet ") + b.Control + " (" +
                              frame->objectName().toStdString() + ")");
        BindCalcFileRow(*Db, b, control, startDate_);
    }
}

void TFileMng::BindCaseHandlers(TIniTableDb* caseHandlers) {
    if (!FramePrint) return;
    // The flag marks a register that this manager looked up itself, because the destructor has to
    // check that one again before unbinding.
    if (!caseHandlers) {
        caseHandlers = CaseHandlers();
        caseHandlersShared_ = true;
    }
    if (!caseHandlers) return;
    caseHandlers_ = caseHandlers;
    for (const auto& [key, name] :
         {std::pair{"Firma", "edSaksbehFirma"}, {"Navn", "edSaksbehNavn"}}) {
        QObject* control = FramePrint->findChild<QObject*>(QString::fromLatin1(name));
        if (!control)
            throw EIniDbError(std::string("Finner ikke feltet ") + name + " (" +
                              FramePrint->objectName().toStdString() + ")");
        // They show the register's current record; it is changed only in its own dialog.
        if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->setReadOnly(true);
        caseHandlers->BindEdit(key, control);
        caseHandlerControls_.emplace_back(control);
    }
}

bool TFileMng::CopyLeasingToLaan() {
    return CopyPremises(*Db, TCopyDirection::LeasingToLaan, MainForm);
}

bool TFileMng::CopyLaanToLeasing() {
    return CopyPremises(*Db, TCopyDirection::LaanToLeasing, MainForm);
}

void TFileMng::BeginLoad() {
    for (QWidget* f : {FrameLeasing, FrameLaan})
        if (TFileMngPage* p = PageOf(f)) p->BeginUpdate();
}

void TFileMng::EndLoad() {
    for (QWidget* f : {FrameLeasing, FrameLaan})
        if (TFileMngPage* p = PageOf(f)) p->EndUpdate();
    // FileName is a plain field that notifies nobody, so the end of each operation is where a
    // changed name reaches the window title.
    UpdateTitle();
}

bool TFileMng::NewFile() {
    TLoading loading(*this);
    const bool answer = QuerySave();
    if (answer) ResetToNew();
    return answer;
}

void TFileMng::StartNew() {
    TLoading loading(*this);
    ResetToNew();
}

// Expects the caller to hold a TLoading. The order matters: the database sets the defaults, the
// pages then make their choices on top of them, and Modified is cleared last because those choices
// may write values.
void TFileMng::ResetToNew() {
    FileName.clear();
    Db->New();
    for (QWidget* f : {FrameLeasing, FrameLaan})
        if (TFileMngPage* p = PageOf(f)) p->NewCalculation();
    // That is the new calculation's own state, not a change to be saved.
    Db->Modified = false;
}

bool TFileMng::LoadFile() {
    TLoading loading(*this);
    // Asked before the file dialog, so a user who cancels here never gets to choose a file.
    if (!QuerySave()) return false;
    const QString chosen =
        controls::GetOpenFileName(MainForm, QStringLiteral("Hent"), PathToQt(DataDir()), kFilter);
    if (chosen.isEmpty()) return false;
    fs::path name = QtToPath(chosen);
    std::error_code ec;
    // A typed name without an extension gets the standard one only if no file of that exact name
    // exists. An error from exists counts as not existing, and OpenFile then reports the failure.
    if (!fs::exists(name, ec) && !name.has_extension())
        name += std::string(".") + kCalcFileExtension;
    return OpenFile(name);
}

bool TFileMng::OpenFile(const fs::path& fileName) {
    // Runs on return and also when Open throws. It ends this function's own update before it asks
    // the pages for prices, as price fields do not recompute each other during an update.
    struct TAfter {
        TFileMng& m;
        ~TAfter() {
            m.EndLoad();
            for (QWidget* f : {m.FrameLeasing, m.FrameLaan})
                if (TFileMngPage* p = m.PageOf(f)) p->RederivePrices();
        }
    };
    BeginLoad();
    TAfter after{*this};
    Db->Open(fileName);
    // Set only once Open has returned, so a failed open keeps the old name. TAfter runs later and
    // puts the new name in the title.
    FileName = fileName;
    return true;
}

void TFileMng::SaveFile() {
    if (!FileName.empty()) {
        // If this throws, saved_ keeps its old value, but QuerySave does not get to read it, as
        // the exception passes through there too.
        Db->SaveAs(FileName);
        saved_ = true;
    } else {
        saved_ = SaveFileAs();
    }
}

bool TFileMng::SaveFileAs() {
    TLoading loading(*this);
    const QString proposed = FileName.empty() ? PathToQt(DataDir()) : PathToQt(FileName);
    const QString chosen =
        controls::GetSaveFileName(MainForm, QStringLiteral("Lagre som"), proposed, kFilter);
    if (chosen.isEmpty()) return false;
    fs::path name = QtToPath(chosen);
    if (!name.has_extension()) name += std::string(".") + kCalcFileExtension;
    Db->Modified = true;  // written even without changes
    Db->SaveAs(name);
    // Taken over only after the write succeeded; after a failure, SaveFile still goes to the
    // previous file.
    FileName = name;
    return true;
}

bool TFileMng::QuerySave() {
    if (!Db->Modified) return true;
    switch (controls::ShowMessageBox(QStringLiteral("Advarsel"), QStringLiteral("Lagre endringer?"),
                                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                     QMessageBox::Information)) {
        case QMessageBox::Yes:
            SaveFile();
            // A save dialog closed without a name saved nothing: the changes stay.
            return saved_;
        case QMessageBox::No: return true;
        // Every answer other than Yes and No counts as cancel, so the data is kept when in doubt.
        default: return false;
    }
}

// Reads the customer name from the control through its link, not from the database, so the title
// does not depend on whether the value has been stored yet. Without the frame or the field the
// name is left out.
QString TFileMng::Title() const {
    QString customer;
    if (FrameKunde) {
        if (QObject* navn = FrameKunde->findChild<QObject*>(QStringLiteral("edKundeNavn")))
            if (const TCtrlLink* link = FindCtrlLink(navn))
                customer = controls::FromCp1252(link->Read(navn));
    }
    return CalcFileTitle(Version, FileName, customer);
}

void TFileMng::UpdateTitle() {
    if (MainForm) MainForm->setWindowTitle(Title());
}

fs::path TFileMng::DataDir() {
    if (!settings_) return support::DataDir();
    std::string dir = settings_->ReadValue("Datadir");
    if (!dir.empty() && dir.back() != '/') dir += '/';
    std::error_code ec;
    // The setting is held as Windows-1252, whereas paths here are UTF-8, so a folder name with å
    // must be converted both when read and when written.
    const fs::path path = controls::FromCp1252(dir).toStdString();
    // An entry that is empty or does not name a directory now is overwritten with the local
    // folder, so the old value is gone from the settings. Passing ec keeps is_directory from
    // throwing, and an error counts as no directory.
    if (dir.empty() || !fs::is_directory(path, ec)) {
        const fs::path local = support::LocalDataDir();
        settings_->WriteValue("Datadir", controls::ToCp1252(PathToQt(local)));
        return local;
    }
    return path;
}

}  // namespace korvant::persist

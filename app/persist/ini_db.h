// The INI-bound field database: controls bound once to keys of INI sections, an in-memory
// copy of each section, and the file they are saved in.
//
// TIniSectionDb is one section with its bindings, TIniFileDb one file made of sections,
// TIniTableDb a family of sections that forms a table of records. Everything runs on the
// user-interface thread. Keys, values and section names are Windows-1252; error texts are
// UTF-8, like those of the layers below.
#pragma once

#include "app/persist/ctrl_link.h"
#include "platform/remove_on_signal.h"
#include "support/ini.h"

#include <QPointer>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace korvant::persist {

// Faults of the database; what() is the user's text (UTF-8).
class EIniDbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TIniFileDb;

// The check-box rule: true when the first character, upper-cased, is one of 1 J S T X Y.
bool IniTextToBool(std::string_view text);

// The key=value lines of a section in memory. Keys are compared without regard to case; an
// empty value and a missing key are the same thing. Lines without "=" are kept as they are.
class TValueList {
public:
    std::string Value(std::string_view key) const;
    bool Has(std::string_view key) const;
    // An empty value removes the key.
    void SetValue(std::string_view key, std::string_view value);
    void Clear() { lines_.clear(); }
    bool Empty() const { return lines_.empty(); }

    const std::vector<std::string>& Lines() const { return lines_; }
    void SetLines(std::vector<std::string> lines) { lines_ = std::move(lines); }

private:
    std::ptrdiff_t Find(std::string_view key) const;
    std::vector<std::string> lines_;
};

// One binding of a control to a key.
class TIniCtrlItem {
public:
    // Throws EIniDbError "Ukjent felttype ..." for a control of no known family.
    TIniCtrlItem(std::string key, QObject* control, std::string defaultText);

    TCtrlKind Kind;
    std::string Key;
    QPointer<QObject> Control;  // empty once the control is gone
    TNotifyEvent SavedHandler;
    bool Busy = false;
    std::string Default;

    std::string ReadControl() const;
    // Skipped while Busy.
    void WriteControl(std::string_view text);
    void RunSavedHandler();

private:
    const TCtrlLink* link_;
};

// One section of a file with the controls bound to its keys.
class TIniSectionDb {
public:
    // A section of `owner`, made by TIniFileDb::CreateSection.
    TIniSectionDb(TIniFileDb* owner, std::string name);
    // A stand-alone section: makes its own file db and opens `fileName` at once (a missing
    // file is created). The file is saved when the section is destroyed.
    TIniSectionDb(const std::filesystem::path& fileName, std::string name);
    virtual ~TIniSectionDb();
    TIniSectionDb(const TIniSectionDb&) = delete;
    TIniSectionDb& operator=(const TIniSectionDb&) = delete;

    TIniFileDb* Owner;
    std::string Name;
    std::vector<std::unique_ptr<TIniCtrlItem>> Items;
    TValueList Values;
    bool Modified = false;
    bool Missing = false;
    bool Loading = false;

    // Binds a control to a key (the control's component name when `key` is empty). The
    // control's change handler is kept and its change event goes to ControlChanged.
    void BindEdit(std::string_view key, QObject* control, std::string_view defaultText = {});
    void BindChoice(std::string_view key, QObject* control, std::string_view defaultText = {});
    // Default true gives the default text "Ja", false none.
    void BindCheck(std::string_view key, QObject* control, bool defaultValue = false);
    void BindMemo(std::string_view key, QObject* control, std::string_view defaultText = {});
    void BindRadio(std::string_view key, QObject* control, std::string_view defaultText = {});
    void BindSelect(std::string_view key, QObject* control, std::string_view defaultText = {});

    // Removes the binding(s) of a control; the control gets its own handler back.
    void Unbind(QObject* control);
    void UnbindAll();

    std::string ReadValue(std::string_view key) const;
    std::int32_t ReadInt(std::string_view key) const;  // 0 when absent or not a number
    bool ReadBool(std::string_view key) const;         // the check-box rule; false when absent
    // Through the bound control when a binding has the key, else into Values.
    void WriteValue(std::string_view key, std::string_view text);
    void WriteInt(std::string_view key, std::int32_t value);

    // The slot bound controls call.
    virtual void ControlChanged(QObject* sender);
    virtual void AfterCreate() {}
    virtual std::string SectionName() const { return Name; }
    virtual void FileOpened() {}
    virtual void WriteSection();
    virtual void ReadSection();
    virtual void LoadControls();
    virtual void Post() { WriteSection(); }
    virtual void Reload() { ReadSection(); }

    // Marks the section and its owner modified.
    void SetModified();

protected:
    struct TDeferOpen {};
    // A stand-alone section whose derived constructor opens the file itself.
    TIniSectionDb(const std::filesystem::path& fileName, std::string name, TDeferOpen);
    // Saves and frees the file db of a stand-alone section (run by the most derived destructor,
    // so that the section's own overrides take part in the last save).
    void CloseOwnFile();
    support::TBrixIni& Ini() const;

private:
    void Bind(std::string_view key, QObject* control, std::string defaultText);
    TIniCtrlItem* ItemOf(const QObject* control) const;
    void RestoreHandler(TIniCtrlItem& item);
    std::unique_ptr<TIniFileDb> ownFile_;
    // What the controls' handlers hold of the section: they go quiet when it is gone.
    std::shared_ptr<TIniSectionDb*> self_ = std::make_shared<TIniSectionDb*>(this);
};

// One file made of sections.
class TIniFileDb {
public:
    TIniFileDb();
    virtual ~TIniFileDb();
    TIniFileDb(const TIniFileDb&) = delete;
    TIniFileDb& operator=(const TIniFileDb&) = delete;

    std::unique_ptr<support::TBrixIni> Ini;
    bool Untitled = true;
    std::filesystem::path FileName;
    bool Modified = false;
    bool Active = false;
    std::vector<TIniSectionDb*> Sections;  // in order of creation
    bool OwnedBySection = false;
    // When set, saving over an existing file first keeps its previous version as the file
    // name with this suffix ("~" gives name.ls~), replaced at each save.
    std::string BackupSuffix;

    // The section of that name (compared without regard to case), made on first use.
    TIniSectionDb* Section(std::string_view name);
    // Starts new data on an empty temporary file: every bound control gets its default.
    void New();
    void Open(const std::filesystem::path& fileName);
    // Throws "Feil ved lagring ..." while untitled.
    void Save();
    // Writes only when modified.
    void SaveAs(const std::filesystem::path& fileName);
    void ReloadAll();

    // Points the INI handle at `fileName` (see the write checks there).
    void Attach(const std::filesystem::path& fileName);

    // Registers a section that this db does not own (a stand-alone section's own file db).
    void AddSection(TIniSectionDb* section);

protected:
    virtual std::unique_ptr<TIniSectionDb> CreateSection(std::string name);

private:
    friend class TIniSectionDb;
    void DropSection(TIniSectionDb* section);
    void RemoveTempFile();
    std::vector<std::unique_ptr<TIniSectionDb>> owned_;
    std::filesystem::path tempFile_;       // the temporary file of New, removed when left
    platform::TRemoveOnSignal tempWatch_;  // and with a signal that ends the program
};

// A family of sections that forms a table of records: a header section T (NextID,
// RecordCount, RecordID0 ...) and one section T#id per record.
class TIniTableDb : public TIniSectionDb {
public:
    TIniTableDb(TIniFileDb* owner, std::string name);
    // A stand-alone table on its own file, opened at once.
    TIniTableDb(const std::filesystem::path& fileName, std::string name);
    ~TIniTableDb() override;

    std::vector<std::int32_t> Ids;
    int RecNo = -1;
    bool Bof = true;
    bool Eof = true;
    bool Navigating = false;

    std::int32_t CurrentId() const;
    int RecordCount() const { return static_cast<int>(Ids.size()); }
    void Append();
    void FirstRecord();
    void LastRecord();
    void NextRecord();
    void GoTo(int index);
    void Locate(std::int32_t id);
    void Delete();
    void LoadIds();

    void AfterCreate() override;
    std::string SectionName() const override;
    void FileOpened() override;
    void ReadSection() override;
    void WriteSection() override;
    // Stores the current record and saves the file.
    void Post() override;
    // Discards the edits of the current record; a new record is dropped again.
    void Reload() override;

private:
    std::string RecordSectionName(std::int32_t id) const;
};

}  // namespace korvant::persist

/*
 * Keeps bound controls, an in-memory list of lines for a section, and an INI file in step. A
 * control's change event goes through ControlChanged into Values and marks section and file
 * modified; SaveAs then lets the modified sections hand their lines to the INI handle and writes
 * the file. Loading runs the other way, through ReadSection and LoadControls, with Loading set so
 * that it does not count as an edit. A table reuses the same bindings for one record at a time,
 * its section name following RecNo. A file must be attached before a section is read or written.
 */
#include "app/persist/ini_db.h"

#include "app/persist/file_util.h"
#include "support/folders.h"
#include "support/message.h"
#include "text/cp1252_case.h"
#include "text/numbers.h"
#include "text/strings.h"

#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace korvant::persist {

namespace fs = std::filesystem;

bool IniTextToBool(std::string_view text) { return text::StrToBoolDef(text, false); }

// ---- TValueList ------------------------------------------------------------------------------

std::ptrdiff_t TValueList::Find(std::string_view key) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const std::string_view line(lines_[i]);
        const std::size_t eq = line.find('=');
        if (eq != std::string_view::npos && text::SameTextCp1252(line.substr(0, eq), key))
            return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}

std::string TValueList::Value(std::string_view key) const {
    const std::ptrdiff_t i = Find(key);
    if (i < 0) return {};
    const std::string& line = lines_[static_cast<std::size_t>(i)];
    // Find only returns lines that contain "=", so the search cannot fail here. The cut is at the
    // first one: "a=b=c" gives "b=c" for key a.
    return line.substr(line.find('=') + 1);
}

bool TValueList::Has(std::string_view key) const { return Find(key) >= 0; }

void TValueList::SetValue(std::string_view key, std::string_view value) {
    const std::ptrdiff_t i = Find(key);
    // Storing nothing is the same as removing, so a cleared control leaves no "key=" line behind.
    if (value.empty()) {
        if (i >= 0) lines_.erase(lines_.begin() + i);
        return;
    }
    std::string line(key);
    line += '=';
    line += value;
    // An existing key is replaced where it stands, which keeps the order of the lines; a new key
    // goes last.
    if (i >= 0)
        lines_[static_cast<std::size_t>(i)] = std::move(line);
    else
        lines_.push_back(std::move(line));
}

// ---- TIniCtrlItem ----------------------------------------------------------------------------

TIniCtrlItem::TIniCtrlItem(std::string key, QObject* control, std::string defaultText)
    : Key(std::move(key)),
      Control(control),
      Default(std::move(defaultText)),
      link_(FindCtrlLink(control)) {
    // Kind can only be asked for after this check, which is why it is set in the body and not in
    // the initialiser list.
    if (!link_) throw EIniDbError(UnknownControlText(control));
    Kind = link_->Kind();
}

std::string TIniCtrlItem::ReadControl() const {
    // Control is a QPointer and turns null when the control is destroyed, so a binding may outlive
    // its control.
    if (!Control) return {};
    return link_->Read(Control.data());
}

void TIniCtrlItem::WriteControl(std::string_view text) {
    // Busy marks the control that a change came from. Skipping it ends the loop between controls
    // that share a key: A writes B, B's own change event would write A, and that write is dropped.
    if (Busy || !Control) return;
    link_->Write(Control.data(), text);
}

void TIniCtrlItem::RunSavedHandler() {
    if (SavedHandler && Control) SavedHandler(Control.data());
}

// ---- TIniSectionDb ---------------------------------------------------------------------------

namespace {
// The change handler a binding gives its control.
struct TSectionHook {
    // A weak pointer to the section's self_, so an event that arrives after the section is
    // destroyed does nothing. The type also serves as a mark by which RestoreHandler recognises a
    // section's hook.
    std::weak_ptr<TIniSectionDb*> Section;
    void operator()(QObject* sender) const {
        if (auto s = Section.lock()) (*s)->ControlChanged(sender);
    }
};
}  // namespace

TIniSectionDb::TIniSectionDb(TIniFileDb* owner, std::string name)
    : Owner(owner), Name(std::move(name)) {}

// Registers with its own file db, so that ReloadAll reaches this section. OwnedBySection lets Open
// accept a file that does not exist and makes the file db save in its destructor. Opening is left
// to the constructor that delegates here.
TIniSectionDb::TIniSectionDb(const fs::path& fileName, std::string name, TDeferOpen)
    : Owner(nullptr), Name(std::move(name)), ownFile_(std::make_unique<TIniFileDb>()) {
    Owner = ownFile_.get();
    Owner->OwnedBySection = true;
    Owner->AddSection(this);
    (void)fileName;
}

TIniSectionDb::TIniSectionDb(const fs::path& fileName, std::string name)
    : TIniSectionDb(fileName, std::move(name), TDeferOpen{}) {
    AfterCreate();
    // Virtual calls made during construction stop at the class being constructed, so this
    // constructor reads the section with TIniSectionDb's own methods. A derived class uses
    // TDeferOpen and opens the file itself.
    Owner->Open(fileName);
}

// The order matters: the last save needs Values, and UnbindAll needs self_ to recognise its own
// hooks. Owner is null by the last step if the file db is already gone, and then there is nothing
// to unregister from.
TIniSectionDb::~TIniSectionDb() {
    CloseOwnFile();
    UnbindAll();
    self_.reset();
    if (Owner && !ownFile_) Owner->DropSection(this);
}

// Does nothing on a second call, so a derived destructor can run it first and the base destructor
// again.
void TIniSectionDb::CloseOwnFile() {
    if (!ownFile_) return;
    ownFile_.reset();  // saves when modified, then closes the handle
    Owner = nullptr;
}

support::TBrixIni& TIniSectionDb::Ini() const {
    if (!Owner || !Owner->Ini) throw EIniDbError("Ingen fil er valgt (TIniFileDb-objekt)");
    return *Owner->Ini;
}

// Both flags are needed: SaveAs returns early when the file is unmodified, and WriteSection when
// the section is.
void TIniSectionDb::SetModified() {
    Modified = true;
    if (Owner) Owner->Modified = true;
}

// The common path of the typed Bind methods. The item is built first, because its constructor
// throws for an unknown control and the control's handler must then be untouched. The control's
// handler is saved before the hook replaces it.
void TIniSectionDb::Bind(std::string_view key, QObject* control, std::string defaultText) {
    std::string k(key);
    if (k.empty()) k = ControlName(control);
    auto item = std::make_unique<TIniCtrlItem>(std::move(k), control, std::move(defaultText));
    TIniCtrlItem* it = item.get();
    it->SavedHandler = ChangeHandler(control);
    Items.push_back(std::move(item));
    SetChangeHandler(control, TSectionHook{self_});
    // With a file already open the control shows the stored value at once, or empty text if the
    // key is absent; the default is only applied by LoadControls. Loading keeps a change event
    // raised by this write from marking the section modified.
    if (Owner && Owner->Active) {
        const bool wasLoading = Loading;
        Loading = true;
        it->WriteControl(Values.Value(it->Key));
        Loading = wasLoading;
    }
}

void TIniSectionDb::BindEdit(std::string_view key, QObject* control, std::string_view def) {
    Bind(key, control, std::string(def));
}
void TIniSectionDb::BindChoice(std::string_view key, QObject* control, std::string_view def) {
    Bind(key, control, std::string(def));
}
void TIniSectionDb::BindCheck(std::string_view key, QObject* control, bool defaultValue) {
    // The empty default for false means that no key is stored for it, since SetValue drops empty
    // values.
    Bind(key, control, defaultValue ? "Ja" : "");
}
void TIniSectionDb::BindMemo(std::string_view key, QObject* control, std::string_view def) {
    Bind(key, control, std::string(def));
}
void TIniSectionDb::BindRadio(std::string_view key, QObject* control, std::string_view def) {
    Bind(key, control, std::string(def));
}
void TIniSectionDb::BindSelect(std::string_view key, QObject* control, std::string_view def) {
    Bind(key, control, std::string(def));
}

// The control gets its own handler back, unless another binding has taken it over since.
void TIniSectionDb::RestoreHandler(TIniCtrlItem& item) {
    if (!item.Control) return;
    const TNotifyEvent current = ChangeHandler(item.Control.data());
    const auto* hook = current.target<TSectionHook>();
    // Only this section's hook is replaced. If another section has bound the control since, its
    // hook stays, because putting the old handler back would cut that section off.
    if (hook && hook->Section.lock() == self_)
        SetChangeHandler(item.Control.data(), item.SavedHandler);
}

// Goes through the whole list, since a control can be bound more than once. The first match
// restores the control's own handler; for a second one the current handler is no longer a hook and
// is left alone.
void TIniSectionDb::Unbind(QObject* control) {
    for (auto it = Items.begin(); it != Items.end();) {
        if ((*it)->Control.data() == control) {
            RestoreHandler(**it);
            it = Items.erase(it);
        } else {
            ++it;
        }
    }
}

// Works from the last binding back. For a control bound twice, the later item saved the earlier
// item's hook, so undoing them in reverse ends at the control's own handler.
void TIniSectionDb::UnbindAll() {
    while (!Items.empty()) {
        RestoreHandler(*Items.back());
        Items.pop_back();
    }
}

TIniCtrlItem* TIniSectionDb::ItemOf(const QObject* control) const {
    for (const auto& item : Items)
        if (item->Control.data() == control) return item.get();
    return nullptr;
}

// Takes the control's new text into Values, passes it to other controls on the same key, then runs
// the control's own handler, which thus sees everything updated. Handlers can unbind controls on
// the way, so the items are checked again before they are touched.
void TIniSectionDb::ControlChanged(QObject* sender) {
    TIniCtrlItem* item = ItemOf(sender);
    if (!item) return;
    item->Busy = true;
    // Compares addresses only and never looks into the item, so it may be asked about one that has
    // been deleted.
    auto stillBound = [this](const TIniCtrlItem* p) {
        return std::any_of(Items.begin(), Items.end(), [p](const auto& i) { return i.get() == p; });
    };
    try {
        const std::string text = item->ReadControl();
        Values.SetValue(item->Key, text);
        // A copy of the list: a handler may bind or unbind controls of this section.
        std::vector<TIniCtrlItem*> others;
        for (const auto& other : Items)
            if (other.get() != item && text::SameTextCp1252(other->Key, item->Key))
                others.push_back(other.get());
        for (TIniCtrlItem* other : others)
            if (stillBound(other)) other->WriteControl(text);
        if (stillBound(item)) item->RunSavedHandler();
    } catch (...) {
        // Busy must be cleared on a failure too, or later writes to this control would be skipped.
        if (stillBound(item)) item->Busy = false;
        throw;
    }
    if (stillBound(item)) item->Busy = false;
    // During a load the text came from the file or from a default, so it is not an edit.
    if (!Loading) SetModified();
}

// Fills the bound controls from Values. A default is also stored in Values, so of two bindings on
// one absent key the first non-empty default counts and the second control is given that same
// text.
void TIniSectionDb::LoadControls() {
    const bool wasLoading = Loading;
    Loading = true;
    try {
        // Counts by index because a handler may add bindings, and growing Items would invalidate
        // an iterator.
        for (std::size_t i = 0; i < Items.size(); ++i) {
            TIniCtrlItem* item = Items[i].get();
            if (!Values.Has(item->Key)) {
                Values.SetValue(item->Key, item->Default);
                item->WriteControl(item->Default);
            } else {
                item->WriteControl(Values.Value(item->Key));
            }
            // Called directly, so that the form's own reaction also takes place when the write
            // raised no change event.
            item->RunSavedHandler();
        }
    } catch (...) {
        Loading = wasLoading;
        throw;
    }
    // The earlier value is put back, not false, so a load inside another load leaves the outer one
    // marked.
    Loading = wasLoading;
}

// Replaces Values with the section of the open file and shows it; earlier edits in memory are
// dropped. A section the file does not have gives empty values and sets Missing, by which a table
// later knows a record as new.
void TIniSectionDb::ReadSection() {
    const std::string name = SectionName();
    support::TBrixIni& ini = Ini();
    if (ini.File().FindSection(name) != ini.File().Sections.end()) {
        std::vector<std::string> lines;
        ini.ReadSectionLines(name, lines);
        Values.SetLines(std::move(lines));
        Missing = false;
    } else {
        Values.Clear();
        Missing = true;
    }
    LoadControls();
    // Defaults filled in by LoadControls are not an edit. They reach the file together with the
    // next real change.
    Modified = false;
}

// Hands the lines to the INI handle only; SaveAs calls UpdateFile afterwards. SectionName is
// virtual, so a table writes to its current record's section.
void TIniSectionDb::WriteSection() {
    if (!Modified) return;
    Ini().WriteSectionLines(SectionName(), Values.Lines());
    Missing = false;
    Modified = false;
}

std::string TIniSectionDb::ReadValue(std::string_view key) const { return Values.Value(key); }

std::int32_t TIniSectionDb::ReadInt(std::string_view key) const {
    return text::StrToIntDef(Values.Value(key), 0);
}

bool TIniSectionDb::ReadBool(std::string_view key) const {
    return IniTextToBool(Values.Value(key));
}

void TIniSectionDb::WriteValue(std::string_view key, std::string_view text) {
    for (const auto& item : Items) {
        if (text::SameTextCp1252(item->Key, key) && item->Control) {
            // Values is not touched here: the control's change event brings the text back through
            // ControlChanged, which stores it, marks the section modified and updates other
            // controls on the key. A binding whose control is gone is passed over.
            item->WriteControl(text);
            return;
        }
    }
    Values.SetValue(key, text);
    SetModified();
}

void TIniSectionDb::WriteInt(std::string_view key, std::int32_t value) {
    WriteValue(key, std::to_string(value));
}

// ---- TIniFileDb ------------------------------------------------------------------------------

TIniFileDb::TIniFileDb() = default;

// Only a file db owned by a section saves here; for others the caller must have saved before. An
// exception must not leave a destructor, so a failed save is shown as a message.
TIniFileDb::~TIniFileDb() {
    if (OwnedBySection && Active) {
        try {
            Save();
        } catch (const std::exception& e) {
            support::ShowMessage(support::TMessageKind::Error, "Error", e.what());
        }
    }
    // Sections this db owns unregister themselves; a stand-alone section is its owner's.
    for (TIniSectionDb* s : Sections)
        if (s->Owner == this) s->Owner = nullptr;
    // The loop above has cleared Owner, so the sections destroyed here do not call back into
    // DropSection.
    owned_.clear();
    Sections.clear();
    Ini.reset();
    RemoveTempFile();
}

// A derived file db can override this to supply another kind of section, such as a table.
std::unique_ptr<TIniSectionDb> TIniFileDb::CreateSection(std::string name) {
    return std::make_unique<TIniSectionDb>(this, std::move(name));
}

void TIniFileDb::AddSection(TIniSectionDb* section) { Sections.push_back(section); }

void TIniFileDb::DropSection(TIniSectionDb* section) {
    Sections.erase(std::remove(Sections.begin(), Sections.end(), section), Sections.end());
}

// The returned section belongs to this db and must not be deleted by the caller. A section made
// before a file is open stays empty until ReloadAll reads it.
TIniSectionDb* TIniFileDb::Section(std::string_view name) {
    for (TIniSectionDb* s : Sections)
        if (text::SameTextCp1252(s->Name, name)) return s;
    owned_.push_back(CreateSection(std::string(name)));
    TIniSectionDb* s = owned_.back().get();
    Sections.push_back(s);
    // Called here and not from the section's constructor, so that an override such as the table's
    // is reached.
    s->AfterCreate();
    if (Active) {
        s->FileOpened();
        s->ReadSection();
    }
    return s;
}

void TIniFileDb::RemoveTempFile() {
    if (tempFile_.empty()) return;
    platform::RemoveWatched(tempFile_, tempWatch_);
    tempFile_.clear();
}

namespace {
// A file is written by replacing it through its folder: an existing file must be writable
// (its owner may have made it read-only) and the folder must take new files.
void CheckWritable(const fs::path& fileName) {
    std::error_code ec;
    const fs::path folder = FolderOf(fileName);
    if (fs::exists(fileName, ec) && !IsAppendable(fileName))
        throw EIniDbError("Har ikke skriveaksess til filen " + PathText(fileName));
    if (!support::IsWritableFolder(folder))
        throw EIniDbError("Har ikke skriveaksess til katalogen " + PathText(folder));
}
}  // namespace

void TIniFileDb::Attach(const fs::path& fileName) {
    // The write check is skipped as well when the file is already attached, which is why SaveAs
    // makes its own.
    if (Ini && Ini->FileName() == fileName) return;
    CheckWritable(fileName);

    // The new file starts as a copy of the old one, so sections and keys without bindings
    // are carried over. The old handle stays until the new one is open, so that a failure
    // leaves the data where it was.
    if (!FileName.empty() && FileName != fileName && Ini) {
        // Brings the old file up to date before it is copied. Open and New clear FileName before
        // they call, so their target is opened as it is; SaveAs leaves it set and gets the copy.
        Ini->UpdateFile();
        try {
            CopyFileSafely(Ini->FileName(), fileName);
        } catch (const std::exception&) {
            throw EIniDbError("Har ikke skriveaksess til filen " + PathText(fileName));
        }
    }
    auto handle = std::make_unique<support::TBrixIni>(fileName, true);
    std::swap(Ini, handle);
    handle.reset();  // closes the old handle (writing what it still held)
    // Leaving the temporary file of New for another file removes it. New clears tempFile_ before
    // attaching, so nothing is removed here in that case.
    if (Ini->FileName() != tempFile_) RemoveTempFile();
}

void TIniFileDb::New() {
    const fs::path folder = support::TempFolder();
    std::string tmpl = (folder / "STMPXXXXXX").string();
    int fd = -1;
    platform::TRemoveOnSignal watch;
    {
        // Signals are held back between creating the file and registering it, so that a signal
        // cannot end the program with the file left behind. mkstemp writes the final name into
        // tmpl.
        platform::TSignalBlock block;
        fd = ::mkstemp(tmpl.data());
        if (fd >= 0) watch = platform::TRemoveOnSignal(tmpl);
    }
    if (fd < 0) throw EIniDbError("Har ikke skriveaksess til katalogen " + PathText(folder));
    ::close(fd);
    // The previous temporary file is set aside, not removed, until the new one is attached. On a
    // failure the name, the file and its watch are all put back and the old data stays open.
    const fs::path previousTemp = tempFile_;
    platform::TRemoveOnSignal previousWatch = std::move(tempWatch_);
    const fs::path previousName = FileName;
    tempFile_.clear();
    try {
        FileName.clear();
        Attach(tmpl);
    } catch (...) {
        platform::RemoveWatched(tmpl, watch);
        tempFile_ = previousTemp;
        tempWatch_ = std::move(previousWatch);
        FileName = previousName;
        throw;
    }
    if (!previousTemp.empty() && previousTemp != fs::path(tmpl))
        platform::RemoveWatched(previousTemp, previousWatch);
    tempFile_ = tmpl;
    tempWatch_ = std::move(watch);
    Active = true;
    Untitled = true;
    // The file is empty, so the sections come up as missing and their controls get the defaults.
    ReloadAll();
    Modified = false;
}

void TIniFileDb::Open(const fs::path& fileName) {
    std::error_code ec;
    if (!OwnedBySection && !fs::exists(fileName, ec))
        throw EIniDbError("Finner ikke filen " + PathText(fileName));
    // The name stays until the new file is attached: a file that cannot be opened leaves the
    // current data under its own name.
    const fs::path previous = FileName;
    // An empty name also tells Attach not to copy the current data over the file being opened.
    FileName.clear();
    try {
        Attach(fileName);
    } catch (...) {
        FileName = previous;
        throw;
    }
    ReloadAll();
    Untitled = false;
    Modified = false;
    Active = true;
    FileName = fileName;
}

void TIniFileDb::ReloadAll() {
    // A copy: reading may make further sections.
    const std::vector<TIniSectionDb*> sections = Sections;
    for (TIniSectionDb* s : sections) {
        // FileOpened comes first because a table must have its ids before ReadSection can pick a
        // record.
        s->FileOpened();
        s->ReadSection();
    }
}

void TIniFileDb::Save() {
    if (Untitled) throw EIniDbError("Feil ved lagring. Må lagre med metode Save(filnavn)");
    SaveAs(FileName);
}

// Saves in a fixed order: check, back up, attach, write the sections, update the file. The flags
// and FileName change only after the file is written.
void TIniFileDb::SaveAs(const fs::path& fileName) {
    if (!Modified) return;
    if (fileName.empty())
        throw EIniDbError("Filnavn for lagring av data er ikke gitt (TIniFileDb-objekt)");

    // Checked first, so that no backup is made of a file that will not be written, and also
    // for the file already attached.
    CheckWritable(fileName);
    std::error_code ec;
    const bool existed = fs::exists(fileName, ec);
    // The backup is made before Attach, which may replace the target with a copy of the current
    // file.
    if (!BackupSuffix.empty() && existed && fs::is_regular_file(fileName, ec)) {
        fs::path backup = fileName;
        backup += BackupSuffix;
        try {
            CopyFileSafely(fileName, backup);
        } catch (const std::exception&) {
            throw EIniDbError("Har ikke skriveaksess til filen " + PathText(backup));
        }
    }

    Attach(fileName);
    std::vector<TIniSectionDb*> written;
    for (TIniSectionDb* s : Sections) {
        // Noted before WriteSection, which clears the flag; a failed update needs the list to set
        // the flags again.
        if (s->Modified) written.push_back(s);
        s->WriteSection();
    }
    try {
        Ini->UpdateFile();
    } catch (...) {
        // The data stays pending: the sections are written again by the next save.
        for (TIniSectionDb* s : written) s->Modified = true;
        // Removes the empty file this save brought into being, but never one that was there
        // before.
        if (!existed && fs::file_size(fileName, ec) == 0 && !ec) fs::remove(fileName, ec);
        throw;
    }
    Untitled = false;
    Modified = false;
    Active = true;
    FileName = fileName;
}

// ---- TIniTableDb -----------------------------------------------------------------------------

namespace {
std::string RecordIdKey(int index) { return "RecordID" + std::to_string(index); }
}  // namespace

TIniTableDb::TIniTableDb(TIniFileDb* owner, std::string name)
    : TIniSectionDb(owner, std::move(name)) {}

TIniTableDb::TIniTableDb(const fs::path& fileName, std::string name)
    : TIniSectionDb(fileName, std::move(name), TDeferOpen{}) {
    // By now the table's overrides are in force, so Open reaches FileOpened and loads the ids.
    // Opened from the base constructor, the section would be read under the bare table name.
    AfterCreate();
    Owner->Open(fileName);
}

// Later, in the base destructor, SectionName would give the header's name, and the last save would
// put the record's values into the header section.
TIniTableDb::~TIniTableDb() { CloseOwnFile(); }

void TIniTableDb::AfterCreate() {
    Ids.clear();
    RecNo = -1;
    Bof = true;
    Eof = true;
}

// Gives -1 when there is no current record, including the passing RecNo of -2 in Delete.
std::int32_t TIniTableDb::CurrentId() const {
    if (RecNo < 0 || RecNo >= RecordCount()) return -1;
    return Ids[static_cast<std::size_t>(RecNo)];
}

std::string TIniTableDb::RecordSectionName(std::int32_t id) const {
    return Name + "#" + std::to_string(id);
}

// Table T on the record with id 7 gives "T#7". With no current record it gives "T#-1".
std::string TIniTableDb::SectionName() const { return RecordSectionName(CurrentId()); }

void TIniTableDb::FileOpened() {
    LoadIds();
    // Makes the following ReadSection move to the first record.
    RecNo = -1;
}

void TIniTableDb::LoadIds() {
    Ids.clear();
    support::TBrixIni& ini = Ini();
    ini.UseSection(Name);
    std::int32_t count = ini.ReadInteger("RecordCount");
    // Every record needs a header line, so a damaged count larger than the header cannot
    // make a table of millions of empty records.
    std::vector<std::string> header;
    ini.ReadSectionLines(Name, header);
    // A count of 1000000 with five header lines becomes 5, and a negative count becomes 0.
    count = std::clamp<std::int32_t>(count, 0, static_cast<std::int32_t>(header.size()));
    ini.UseSection(Name);
    Ids.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) Ids.push_back(ini.ReadInteger(RecordIdKey(i)));
}

void TIniTableDb::ReadSection() {
    TIniSectionDb::ReadSection();
    // FirstRecord reads through GoTo, which calls the base class's ReadSection, so this does not
    // call itself again.
    if (RecNo == -1) FirstRecord();
}

// Moves to a record and loads it. A modified record is posted first, while RecNo still names its
// section. Index -1 means no current record.
void TIniTableDb::GoTo(int index) {
    if (index == RecNo) return;
    if (Modified) Post();
    if (index == -1) {
        Values.Clear();
        RecNo = -1;
        Bof = true;
        Eof = Ids.empty();
        return;
    }
    if (index < 0 || index >= RecordCount())
        throw EIniDbError("Record indeks utenfor lovlig område");
    RecNo = index;
    TIniSectionDb::ReadSection();
    // First, Last and Next set Bof and Eof themselves. A direct GoTo clears both, even when it
    // lands on the first or last record.
    if (!Navigating) {
        Bof = false;
        Eof = false;
    }
}

namespace {
// Sets the flag for the duration of a move.
class TNavigating {
public:
    explicit TNavigating(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
    // Restores the old value, so a move inside another, as when posting ends in LastRecord, leaves
    // the outer one marked.
    ~TNavigating() { flag_ = old_; }

private:
    bool& flag_;
    bool old_;
};
}  // namespace

void TIniTableDb::FirstRecord() {
    Eof = false;
    Bof = true;
    TNavigating nav(Navigating);
    try {
        GoTo(0);
    } catch (const std::exception&) {
        // In an empty table index 0 is out of range, so Bof and Eof both end up true with RecNo at
        // -1.
        Eof = true;
        RecNo = -1;
    }
}

void TIniTableDb::LastRecord() {
    Bof = false;
    Eof = true;
    TNavigating nav(Navigating);
    try {
        GoTo(RecordCount() - 1);
    } catch (const std::exception&) {
        Bof = true;
        RecNo = -1;
    }
}

void TIniTableDb::NextRecord() {
    if (Ids.empty()) throw EIniDbError("Kan ikke bevege record-peker i tomt dataset");
    Bof = false;
    Eof = false;
    TNavigating nav(Navigating);
    try {
        GoTo(RecNo + 1);
    } catch (const std::exception&) {
        // Eof is set by the step past the end, not on reaching the last record. With three records
        // and RecNo 2, GoTo(3) fails, Eof becomes true and RecNo stays 2.
        Eof = true;
    }
}

void TIniTableDb::Locate(std::int32_t id) {
    const auto it = std::find(Ids.begin(), Ids.end(), id);
    const int index = it == Ids.end() ? -1 : static_cast<int>(it - Ids.begin());
    try {
        GoTo(index);
    } catch (const std::exception&) {
        throw EIniDbError("Record not found (" + std::to_string(id) + ")");
    }
}

void TIniTableDb::Append() {
    support::TBrixIni& ini = Ini();
    ini.UseSection(Name);
    // NextID holds the last id given out: 7 there makes the new id 8 and stores 8. Delete leaves
    // it alone, so ids are not reused.
    const std::int32_t id = ini.ReadInteger("NextID") + 1;
    if (Modified) Post();  // the record being left is stored before the new one is made
    ini.UseSection(Name);
    ini.WriteInteger("NextID", id);
    Ids.push_back(id);
    GoTo(RecordCount() - 1);
    // The new record counts as modified from the start, so it is stored even if no field is filled
    // in.
    SetModified();
}

void TIniTableDb::WriteSection() {
    if (!Modified) return;
    if (RecNo == -1) throw EIniDbError("Kan ikke lagre NULL-record");
    // The base WriteSection clears Missing, so it must be read before the call.
    const bool wasNew = Missing;
    const std::int32_t id = CurrentId();
    TIniSectionDb::WriteSection();
    if (!wasNew) return;
    support::TBrixIni& ini = Ini();
    ini.UseSection(Name);
    const std::int32_t old = std::max<std::int32_t>(ini.ReadInteger("RecordCount"), 0);
    // A new record is entered in the header only now. With RecordCount 3 its id goes to RecordID3
    // and the count becomes 4.
    ini.WriteInteger(RecordIdKey(old), id);
    ini.WriteInteger("RecordCount", old + 1);
    // If the header and Ids disagree, the header decides: the ids are read again and the table
    // moves to the last one.
    if (old + 1 != RecordCount()) {
        LoadIds();
        LastRecord();
    }
}

void TIniTableDb::Post() {
    WriteSection();
    // Saving calls WriteSection once more, which returns at once because this record is no longer
    // modified.
    if (Owner) Owner->Save();
}

void TIniTableDb::Reload() {
    // A record never written exists only in Ids, so dropping its id is enough; ReadSection then
    // goes to the first record.
    if (Missing && RecNo >= 0) {
        Ids.erase(Ids.begin() + RecNo);
        RecNo = -1;
    }
    Modified = false;
    ReadSection();
}

void TIniTableDb::Delete() {
    const std::int32_t id = CurrentId();
    // The ids are read from the header again. An unsaved new record is not listed there, so
    // nothing is erased from the file for it.
    LoadIds();
    const auto it = std::find(Ids.begin(), Ids.end(), id);
    if (it != Ids.end()) {
        support::TBrixIni& ini = Ini();
        const int oldCount = RecordCount();
        ini.EraseSection(RecordSectionName(id));
        ini.UseSection(Name);
        // Ids 4, 7, 9 without 7: RecordID2 is deleted, the count becomes 2, and RecordID0 and
        // RecordID1 are rewritten as 4 and 9.
        ini.DeleteKey(RecordIdKey(oldCount - 1));
        Ids.erase(it);
        ini.WriteInteger("RecordCount", RecordCount());
        for (int i = 0; i < RecordCount(); ++i)
            ini.WriteInteger(RecordIdKey(i), Ids[static_cast<std::size_t>(i)]);
    }
    // The deleted record's edits go with it, and the record now at the place is read
    // afresh: its section must not receive the deleted record's values.
    Modified = false;
    // Stays at the same place, or steps back when the last record went: RecNo 2 with two left
    // gives 1, and an empty table gives -1.
    const int target = std::min(RecNo, RecordCount() - 1);
    // A value no target can have, so that GoTo does not return early for an unchanged index.
    RecNo = -2;
    try {
        if (target < 0) {
            GoTo(-1);
        } else {
            GoTo(target);
        }
    } catch (const std::exception&) {
        RecNo = -1;
        FirstRecord();
    }
}

}  // namespace korvant::persist

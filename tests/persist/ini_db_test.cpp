// The INI-bound field database: bindings, sections, files and record tables.
#include "app/persist/ini_db.h"

#include "fake_controls.h"
#include "tests/support/test_util.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

using namespace korvant::persist;
using namespace korvant::persist::test;
using korvant::support::test::ReadFile;
using korvant::support::test::TTempDir;
using korvant::support::test::WriteFile;
using testing::StrEq;
using testing::ThrowsMessage;
namespace fs = std::filesystem;

namespace {

class IniDb : public testing::Test {
protected:
    TFakeLinks links_;
    TTempDir dir_;
    fs::path File(const std::string& name) const { return dir_ / name; }
};

}  // namespace

TEST_F(IniDb, TwoEditsOnOneKeyMirrorAndEachHandlerRunsOnce) {
    TCalls calls;
    TFakeEdit a("edKundeNavn"), b("edKundeKontPers");
    SetChangeHandler(&a, calls.Handler("a"));
    SetChangeHandler(&b, calls.Handler("b"));
    TIniFileDb db;
    TIniSectionDb* kunde = db.Section("Kunde");
    kunde->BindEdit("Navn", &a);
    // The second binding spells the key in lower case on purpose: keys are matched without regard
    // to case, so both edits share one value, and NAVN reads it as well.
    kunde->BindEdit("navn", &b);
    db.New();
    // New loads the controls and runs their handlers, so the log is emptied to count only what the
    // edit below causes.
    calls.Log.clear();

    // One edit must give one call for each handler. If writing the mirrored text counted as a new
    // edit, the two controls would set each other off and the counts would rise.
    a.Set("Kari Nordmann");
    EXPECT_EQ(b.Text, "Kari Nordmann");
    EXPECT_EQ(calls.Count("a"), 1);
    EXPECT_EQ(calls.Count("b"), 1);
    EXPECT_EQ(kunde->ReadValue("NAVN"), "Kari Nordmann");
    EXPECT_TRUE(kunde->Modified);
    EXPECT_TRUE(db.Modified);

    calls.Log.clear();
    b.Set("Ola");
    EXPECT_EQ(a.Text, "Ola");
    EXPECT_EQ(calls.Log, (std::vector<std::string>{"a", "b"}));  // the mirrored one first
}

TEST_F(IniDb, HandlersRunAfterTheValueIsStoredAndOnEveryLoad) {
    TFakeEdit pris("edPrisInklMva");
    TIniFileDb db;
    TIniSectionDb* s = db.Section("Leasing");
    std::vector<std::string> seen;
    // The handler reads the section instead of the control. Had it run before the value was
    // stored, the first entry would not be 100.
    SetChangeHandler(&pris, [&](QObject*) { seen.push_back(s->ReadValue("PrisInklMva")); });
    s->BindEdit("PrisInklMva", &pris, "100");
    db.New();
    // The default arrives through the change, then the load runs the handler once more.
    EXPECT_EQ(seen, (std::vector<std::string>{"100", "100"}));
    // Filling in a default is not an edit by the user, so a new calculation can be closed or saved
    // without counting as changed.
    EXPECT_FALSE(db.Modified);
}

TEST_F(IniDb, UnknownControlAndKeyFromTheComponentName) {
    QObject other;
    other.setObjectName("lbTittel");
    TIniFileDb db;
    TIniSectionDb* s = db.Section("Kunde");
    EXPECT_THAT([&] { s->BindEdit("Tittel", &other); },
                ThrowsMessage<EIniDbError>(
                    StrEq("Ukjent felttype tilknyttet et TIniFileDb-objekt (lbTittel)")));
    // The refused binding must leave nothing behind: a half-made item would be visited by later
    // loads and saves.
    EXPECT_TRUE(s->Items.empty());

    TFakeEdit e("edPoststed");
    // With an empty key the object name of the control becomes the key, prefix included, so
    // edPoststed is stored under that name and not as Poststed.
    s->BindEdit("", &e);
    ASSERT_EQ(s->Items.size(), 1u);
    EXPECT_EQ(s->Items[0]->Key, "edPoststed");
    EXPECT_EQ(s->Items[0]->Kind, TCtrlKind::Edit);
}

TEST_F(IniDb, CheckBoxReadsEveryFormAndWritesTrueFalse) {
    struct Case {
        const char* stored;
        bool checked;
    };
    // All rows are bound with the default true. Unknown texts such as 2 or ? still give false, so
    // the default counts only when the key is absent, not when its value cannot be understood.
    const Case cases[] = {{"Ja", true},   {"J", true},      {"1", true},    {"yes", true},
                          {"TRUE", true}, {"sant", true},   {"x", true},    {"Nei", false},
                          {"0", false},   {"FALSE", false}, {"nei", false}, {"U", false},
                          {"2", false},   {"?", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const fs::path f = File("mva.ls");
        WriteFile(f, std::string("[Leasing]\r\nMvaBelagt=") + c.stored + "\r\n");
        TFakeCheck box("edMvaBelagtJa");
        TIniFileDb db;
        db.Section("Leasing")->BindCheck("MvaBelagt", &box, true);
        db.Open(f);
        EXPECT_EQ(box.Checked(), c.checked);
        EXPECT_EQ(db.Section("Leasing")->ReadBool("MvaBelagt"), IniTextToBool(c.stored));
    }

    // Default true: checked after New; a save stores the control's own text.
    TFakeCheck box("edMvaBelagtJa");
    TFakeEdit pris("edPrisInklMva");
    TIniFileDb db;
    TIniSectionDb* s = db.Section("Leasing");
    s->BindCheck("MvaBelagt", &box, true);
    // The edit is there to cause a change. After New alone nothing is modified, and SaveAs would
    // then write no file, leaving the stored default of the check box unseen.
    s->BindEdit("PrisInklMva", &pris);
    db.New();
    EXPECT_TRUE(box.Checked());
    pris.Set("125000");
    const fs::path f = File("ny.ls");
    db.SaveAs(f);
    // The untouched check box is saved as well, and as TRUE whatever forms the reader accepts.
    // Keys follow the order of binding, and the section ends with a blank line.
    EXPECT_EQ(ReadFile(f), "[Leasing]\r\nMvaBelagt=TRUE\r\nPrisInklMva=125000\r\n\r\n");
    box.SetChecked(false);
    db.Save();
    EXPECT_EQ(ReadFile(f), "[Leasing]\r\nMvaBelagt=FALSE\r\nPrisInklMva=125000\r\n\r\n");
}

TEST_F(IniDb, ClearedEditLosesItsKeyAndGetsItsDefaultBack) {
    const fs::path f = File("dato.ls");
    WriteFile(f, "[Leasing]\r\nStartAvtale=05.05.2024\r\nRente=6,5\r\n");
    TFakeEdit start("edStartAvtale"), rente("edRentesats");
    TIniFileDb db;
    TIniSectionDb* s = db.Section("Leasing");
    s->BindEdit("StartAvtale", &start, "01012025");
    s->BindEdit("Rente", &rente);
    db.Open(f);
    EXPECT_EQ(start.Text, "05.05.2024");
    // Clearing removes the key instead of storing an empty value. The default 01012025 does not
    // step in at this point; it returns on the next load, when the key is missing.
    start.Set("");
    EXPECT_FALSE(s->Values.Has("StartAvtale"));
    db.Save();
    EXPECT_EQ(ReadFile(f), "[Leasing]\r\nRente=6,5\r\n\r\n");

    TFakeEdit again("edStartAvtale");
    TIniFileDb db2;
    db2.Section("Leasing")->BindEdit("StartAvtale", &again, "01012025");
    // The saved file has no StartAvtale line, so the default is used, and it arrives exactly as
    // bound, without dots like those in the stored 05.05.2024.
    db2.Open(f);
    EXPECT_EQ(again.Text, "01012025");
}

TEST_F(IniDb, MemoOfTwoLinesIsOneLineInTheFile) {
    TFakeMemo memo("edNotater");
    TIniFileDb db;
    db.Section("Kunde")->BindMemo("Notater", &memo);
    db.New();
    memo.Set("Linje 1\r\nLinje 2");
    const fs::path f = File("memo.ls");
    db.SaveAs(f);
    // The line break becomes a backslash and an n with a space on each side, so the value fits on
    // one INI line. Loading takes away those spaces along with the mark and gives back the same
    // two lines.
    EXPECT_EQ(ReadFile(f), "[Kunde]\r\nNotater=Linje 1 \\n Linje 2\r\n\r\n");

    TFakeMemo back("edNotater");
    TIniFileDb db2;
    db2.Section("Kunde")->BindMemo("Notater", &back);
    db2.Open(f);
    EXPECT_EQ(back.Text, "Linje 1\r\nLinje 2");
}

TEST_F(IniDb, SaveRules) {
    TFakeEdit e("edNavn");
    TIniFileDb db;
    db.Section("Kunde")->BindEdit("Navn", &e);
    db.New();
    // After New there is a temporary file but no name chosen by the user, so a plain Save must
    // refuse and ask for a file name.
    EXPECT_THAT(
        [&] { db.Save(); },
        ThrowsMessage<EIniDbError>(StrEq("Feil ved lagring. Må lagre med metode Save(filnavn)")));
    // Nothing modified: nothing is written, not even an empty file.
    db.SaveAs(File("tom.ls"));
    EXPECT_FALSE(fs::exists(File("tom.ls")));
    e.Set("Kari");
    EXPECT_THAT([&] { db.SaveAs(""); },
                ThrowsMessage<EIniDbError>(
                    StrEq("Filnavn for lagring av data er ikke gitt (TIniFileDb-objekt)")));
    db.SaveAs(File("kari.ls"));
    EXPECT_FALSE(db.Untitled);
    EXPECT_FALSE(db.Modified);
    EXPECT_EQ(db.FileName, File("kari.ls"));

    // Saving without changes leaves the file alone, even when it was changed behind us.
    WriteFile(File("kari.ls"), "x=1\r\n");
    db.Save();
    EXPECT_EQ(ReadFile(File("kari.ls")), "x=1\r\n");
}

TEST_F(IniDb, WriteValueGoesThroughTheBoundControl) {
    TCalls calls;
    TFakeEdit e("edBelop");
    SetChangeHandler(&e, calls.Handler("e"));
    TIniFileDb db;
    TIniSectionDb* s = db.Section("Laan");
    s->BindEdit("Belop", &e);
    db.New();
    calls.Log.clear();
    // A bound key is written by setting the text of its control, so the screen, the stored value
    // and the handler stay in step. BELOP finds the binding made as Belop.
    s->WriteValue("BELOP", "400000");
    EXPECT_EQ(e.Text, "400000");
    EXPECT_EQ(s->ReadInt("Belop"), 400000);
    EXPECT_EQ(calls.Count("e"), 1);
    EXPECT_TRUE(db.Modified);

    // No control is bound to this key, so the value is kept in the section alone. Numbers are
    // stored as plain text, here -12.
    s->WriteInt("Ubundet", -12);
    EXPECT_EQ(s->ReadValue("ubundet"), "-12");
    s->WriteValue("Tekst", "abc");
    // Text that is no number and a key that does not exist both read as 0, so a caller who must
    // tell them apart has to look at the text itself.
    EXPECT_EQ(s->ReadInt("Tekst"), 0);
    EXPECT_EQ(s->ReadInt("Mangler"), 0);
    EXPECT_FALSE(s->ReadBool("Mangler"));
}

TEST_F(IniDb, UnboundAndVanishedControlsAreLeftAlone) {
    TCalls calls;
    auto e = std::make_unique<TFakeEdit>("edFirma");
    TFakeEdit other("edAnnet");
    SetChangeHandler(e.get(), calls.Handler("own"));
    {
        TIniFileDb db;
        TIniSectionDb* s = db.Section("Selger");
        s->BindEdit("Firma", e.get());
        s->BindEdit("Annet", &other);
        db.New();
        // Unbind has to put back the handler the control had before binding. The edit after it
        // then runs that handler once and stores nothing in the section.
        s->Unbind(e.get());
        calls.Log.clear();
        e->Set("Bil AS");
        EXPECT_EQ(calls.Count("own"), 1);  // its own handler again
        EXPECT_FALSE(s->Values.Has("Firma"));

        s->BindEdit("Firma", e.get());
        auto gone = std::make_unique<TFakeEdit>("edBorte");
        s->BindEdit("Firma", gone.get());
        // The control is destroyed without Unbind, so the section still has an item for it and
        // must notice that the control is gone before mirroring text to it.
        gone.reset();     // a control destroyed while bound
        e->Set("Bil 2");  // the mirror skips the vanished one
        EXPECT_EQ(s->ReadValue("Firma"), "Bil 2");
    }
    // The section is gone; the control works on with its own handler.
    calls.Log.clear();
    e->Set("Bil 3");
    EXPECT_EQ(calls.Count("own"), 1);
    // This control never had a handler of its own. The edit checks that nothing in it still leads
    // to the section, which was destroyed with the database.
    other.Set("x");
}

TEST_F(IniDb, OpenErrorsKeepTheOpenData) {
    const fs::path f = File("a.ls");
    WriteFile(f, "[Kunde]\r\nNavn=Kari\r\n");
    TFakeEdit e("edKundeNavn");
    TIniFileDb db;
    TIniSectionDb* s = db.Section("Kunde");
    s->BindEdit("Navn", &e);
    db.Open(f);

    const fs::path missing = File("mangler.ls");
    EXPECT_THAT([&] { db.Open(missing); },
                ThrowsMessage<EIniDbError>(StrEq("Finner ikke filen " + missing.string())));
    const fs::path noFolder = dir_ / "ingen" / "b.ls";
    // The edit is made after the failed Open, so the checks below cover both failures: the unsaved
    // text stays and FileName is still the first file.
    e.Set("Ola");
    EXPECT_THAT([&] { db.SaveAs(noFolder); },
                ThrowsMessage<EIniDbError>(
                    StrEq("Har ikke skriveaksess til katalogen " + (dir_ / "ingen/").string())));
    EXPECT_EQ(db.FileName, f);
    EXPECT_EQ(e.Text, "Ola");
    // A refused SaveAs must not take over the new name, so this Save goes to a.ls.
    db.Save();
    EXPECT_EQ(ReadFile(f), "[Kunde]\r\nNavn=Ola\r\n\r\n");
}

TEST_F(IniDb, ReadOnlyFileAndFolderRefuseTheSave) {
    if (::geteuid() == 0) GTEST_SKIP() << "file permissions do not bind root";
    const fs::path ro = dir_ / "ro";
    fs::create_directories(ro);
    const fs::path f = ro / "a.ls";
    const std::string before = "[Kunde]\r\nNavn=Kari\r\n";
    WriteFile(f, before);
    TFakeEdit e("edKundeNavn");
    TIniFileDb db;
    db.Section("Kunde")->BindEdit("Navn", &e);
    db.Open(f);
    e.Set("Ola");

    const auto rw = fs::perms::owner_read | fs::perms::owner_write;
    // The two obstacles are tested one at a time. First the file is read-only in a writable
    // folder, then the file is writable again and the folder is closed for writing.
    fs::permissions(f, fs::perms::owner_read);
    EXPECT_THAT([&] { db.Save(); },
                ThrowsMessage<EIniDbError>(StrEq("Har ikke skriveaksess til filen " + f.string())));
    fs::permissions(f, rw);
    // Read and execute still allow the file to be found and opened, but nothing can be created in
    // the folder. Save is refused even though the file itself is writable.
    fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec);
    const std::string folderText = "Har ikke skriveaksess til katalogen " + ro.string() + "/";
    EXPECT_THAT([&] { db.Save(); }, ThrowsMessage<EIniDbError>(StrEq(folderText)));
    EXPECT_THAT([&] { db.SaveAs(ro / "c.ls"); }, ThrowsMessage<EIniDbError>(StrEq(folderText)));
    // Write access must return before the last Save, which shows that the refusals lost neither
    // the edit nor the file name.
    fs::permissions(ro, fs::perms::owner_all);
    EXPECT_EQ(ReadFile(f), before);
    EXPECT_EQ(e.Text, "Ola");
    EXPECT_EQ(db.FileName, f);
    db.Save();
    EXPECT_EQ(ReadFile(f), "[Kunde]\r\nNavn=Ola\r\n\r\n");

    // Opening a read-only file is refused; the open data stays.
    const fs::path other = File("ro.ls");
    WriteFile(other, "[Kunde]\r\nNavn=Per\r\n");
    fs::permissions(other, fs::perms::owner_read);
    EXPECT_THAT(
        [&] { db.Open(other); },
        ThrowsMessage<EIniDbError>(StrEq("Har ikke skriveaksess til filen " + other.string())));
    EXPECT_EQ(e.Text, "Ola");
    EXPECT_EQ(db.FileName, f);
}

TEST_F(IniDb, SaveAsCopiesTheOldFileAndKeepsABackup) {
    const fs::path a = File("a.ls");
    // Fremmed and the section Fremtid have no binding. They stand for content this program does
    // not know and must carry over to the new file.
    WriteFile(a, "[Kunde]\r\nNavn=Kari\r\nFremmed=1\r\n[Fremtid]\r\nNy=ja\r\n");
    TFakeEdit e("edKundeNavn");
    TIniFileDb db;
    db.BackupSuffix = "~";
    db.Section("Kunde")->BindEdit("Navn", &e);
    db.Open(a);
    e.Set("Ola");
    const fs::path b = File("b.ls");
    // The target exists beforehand with other text, which tells the two sources apart: the new
    // content must build on a.ls, while the backup must hold the old b.ls.
    WriteFile(b, "gammel b\r\n");
    db.SaveAs(b);
    EXPECT_EQ(ReadFile(b), "[Kunde]\r\nNavn=Ola\r\nFremmed=1\r\n\r\n[Fremtid]\r\nNy=ja\r\n\r\n");
    EXPECT_EQ(ReadFile(fs::path(b.string() + "~")), "gammel b\r\n");
    EXPECT_EQ(ReadFile(a), "[Kunde]\r\nNavn=Kari\r\nFremmed=1\r\n[Fremtid]\r\nNy=ja\r\n");
    // The backup is made of the file being replaced. SaveAs does not write to a.ls, so no copy of
    // it appears.
    EXPECT_FALSE(fs::exists(a.string() + "~"));

    e.Set("Per");
    db.Save();
    // The second save replaces the backup, which now holds the file as the first save left it,
    // with Ola, and no longer the text gammel b.
    EXPECT_EQ(ReadFile(fs::path(b.string() + "~")),
              "[Kunde]\r\nNavn=Ola\r\nFremmed=1\r\n\r\n[Fremtid]\r\nNy=ja\r\n\r\n");
}

TEST_F(IniDb, FailedSaveKeepsTheDataForTheNextSave) {
    const fs::path sub = dir_ / "sub";
    fs::create_directories(sub);
    const fs::path f = sub / "a.ls";
    WriteFile(f, "[Kunde]\r\nNavn=Kari\r\n");
    TFakeEdit e("edKundeNavn");
    TIniFileDb db;
    db.Section("Kunde")->BindEdit("Navn", &e);
    db.Open(f);
    e.Set("Ola");
    fs::remove_all(sub);  // the folder vanishes under the open file
    // Only the failure matters here, not its type or text. Modified has to stay true, because a
    // Save with nothing modified writes nothing and the edit would be lost.
    EXPECT_ANY_THROW(db.Save());
    EXPECT_TRUE(db.Modified);
    fs::create_directories(sub);
    // The file disappeared with its folder, so there is nothing on disk to update and the saved
    // line must come from the values in memory.
    db.Save();
    EXPECT_EQ(ReadFile(f), "[Kunde]\r\nNavn=Ola\r\n\r\n");
}

TEST_F(IniDb, BadFilesReadWhatCanBeReadAndKeepTheRest) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* navn;
    };
    // The length is given because a string built from the literal alone would stop at the NUL. The
    // 21 bytes are 9 for the section line, 7 up to Ka, the NUL, ri and the line end. Reading stops
    // the value at the NUL, which gives Ka.
    const std::string nul("[Kunde]\r\nNavn=Ka\0ri\r\n", 21);
    std::string garbage;
    // The bytes are the same in every run. 7919 is odd, so the low byte passes through all 256
    // values, 16 times over the 4096 steps; it starts with 0, 239, 222.
    for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919) & 0xFF);
    const Case cases[] = {
        {"truncated mid-line", "[Kunde]\r\nNavn=Kari\r\nAdr1=Storg", "Kari"},
        {"NUL byte", nul, "Ka"},
        {"binary garbage", garbage + "\r\n[Kunde]\r\nNavn=Kari\r\n", "Kari"},
        {"unknown sections", "[Fremtid]\r\nA=1\r\n[Kunde]\r\nNavn=Kari\r\n", "Kari"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path f = File("bad.ls");
        WriteFile(f, c.bytes);
        TFakeEdit e("edKundeNavn");
        TIniFileDb db;
        db.Section("Kunde")->BindEdit("Navn", &e);
        db.Open(f);
        EXPECT_EQ(e.Text, c.navn);
        e.Set("Ola");
        db.Save();
        TFakeEdit back("edKundeNavn");
        TIniFileDb db2;
        db2.Section("Kunde")->BindEdit("Navn", &back);
        // Reading back through a second database checks what matters in every case, that the file
        // is usable after the save, without fixing the exact bytes of the damaged parts.
        db2.Open(f);
        EXPECT_EQ(back.Text, "Ola");
        // The conversion to std::string makes this a comparison of text; two char pointers would
        // be compared by address.
        if (std::string(c.what) == "unknown sections") {
            EXPECT_THAT(ReadFile(f), testing::HasSubstr("[Fremtid]\r\nA=1\r\n"));
        }
    }
}

TEST_F(IniDb, FileOfFiftyMegabytesIsRefusedAndTheOpenDataStays) {
    const fs::path a = File("a.ls");
    WriteFile(a, "[Kunde]\r\nNavn=Kari\r\n");
    const fs::path f = File("stor.ls");
    std::string big = "[Kunde]\r\nNavn=Stor\r\n[Stort]\r\n";
    // Each line is 6 + 120 + 2 = 128 bytes, so about 409600 of them bring the file just past 50
    // MB, well over the limit of 16 MB named in the error.
    const std::string line = "Linje=" + std::string(120, 'x') + "\r\n";
    while (big.size() < (50u << 20)) big += line;
    WriteFile(f, big);
    TFakeEdit e("edKundeNavn");
    TIniFileDb db;
    db.Section("Kunde")->BindEdit("Navn", &e);
    db.Open(a);
    e.Set("Ola");
    // The refusal comes from the INI layer with its own exception type, not as EIniDbError, so
    // code that catches only the latter does not see it.
    EXPECT_THAT([&] { db.Open(f); },
                ThrowsMessage<korvant::support::EIniCreateError>(testing::HasSubstr("16 MB")));
    EXPECT_EQ(e.Text, "Ola");
    EXPECT_EQ(db.FileName, a);
    EXPECT_TRUE(db.Modified);
    db.Save();
    EXPECT_EQ(ReadFile(a), "[Kunde]\r\nNavn=Ola\r\n\r\n");
}

namespace {
// A lock taken by another open of the file, released when the virtual clock reaches
// `releaseAfter` while the INI layer waits.
class TTimedLock {
public:
    TTimedLock(const fs::path& p, std::chrono::milliseconds releaseAfter)
        : fd_(::open(p.c_str(), O_RDONLY)),
          releaseAfter_(releaseAfter),
          saved_(korvant::support::IniRetryPolicy()) {
        // flock ties the lock to this open of the file, so another open meets it even within the
        // same process.
        EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
        auto policy = saved_;
        // The wait returns at once and only adds up the time asked for, so a test of several
        // seconds takes none. The callback keeps a pointer to this object and must not be called
        // after it is gone.
        policy.Wait = [this](std::chrono::milliseconds d) {
            waited_ += d;
            if (waited_ >= releaseAfter_ && fd_ >= 0) {
                ::close(fd_);
                // Closing the only descriptor releases the lock. The -1 keeps later waits and the
                // destructor from closing the same number again.
                fd_ = -1;
            }
        };
        korvant::support::SetIniRetryPolicy(policy);
    }
    ~TTimedLock() {
        // The old policy goes back first, also when a test ends by an exception, so no later wait
        // reaches the destroyed object.
        korvant::support::SetIniRetryPolicy(saved_);
        if (fd_ >= 0) ::close(fd_);
    }
    std::chrono::milliseconds Waited() const { return waited_; }

private:
    int fd_;
    std::chrono::milliseconds releaseAfter_;
    std::chrono::milliseconds waited_{0};
    korvant::support::TIniRetryPolicy saved_;
};
}  // namespace

TEST_F(IniDb, LockedFileOpensAfterTheRetriesOrFails) {
    const fs::path f = File("laast.ls");
    WriteFile(f, "[Kunde]\r\nNavn=Kari\r\n");
    {
        TTimedLock lock(f, std::chrono::seconds(2));
        TFakeEdit e("edKundeNavn");
        TIniFileDb db;
        db.Section("Kunde")->BindEdit("Navn", &e);
        db.Open(f);
        EXPECT_EQ(e.Text, "Kari");
        // The exact sum shows that the open succeeds at the first try after the release, with no
        // further wait.
        EXPECT_EQ(lock.Waited(), std::chrono::seconds(2));
    }
    {
        // The lock outlasts the patience of the INI layer, which gives up after waits of 5 seconds
        // in total. The failed Open must then leave the unsaved new calculation as it was.
        TTimedLock lock(f, std::chrono::seconds(60));
        TFakeEdit e("edKundeNavn");
        TIniFileDb db;
        db.Section("Kunde")->BindEdit("Navn", &e);
        db.New();
        e.Set("Ola");
        EXPECT_THAT([&] { db.Open(f); }, testing::Throws<korvant::support::EIniCreateError>());
        EXPECT_EQ(lock.Waited(), std::chrono::seconds(5));
        EXPECT_EQ(e.Text, "Ola");
        EXPECT_TRUE(db.Untitled);
        EXPECT_TRUE(db.Modified);
    }
}

TEST_F(IniDb, NewUsesATemporaryFileThatGoesAway) {
    TFakeEdit e("edNavn");
    TIniFileDb db;
    db.Section("Kunde")->BindEdit("Navn", &e, "Ingen");
    db.New();
    ASSERT_TRUE(db.Ini);
    // The path is copied now, since the check at the end needs it after SaveAs has moved the
    // database on to another file.
    const fs::path temp = db.Ini->FileName();
    EXPECT_EQ(temp.filename().string().substr(0, 4), "STMP");
    EXPECT_TRUE(fs::exists(temp));
    EXPECT_EQ(e.Text, "Ingen");
    EXPECT_TRUE(db.Active);
    EXPECT_TRUE(db.Untitled);
    EXPECT_TRUE(db.FileName.empty());
    e.Set("Kari");
    db.SaveAs(File("k.ls"));
    EXPECT_FALSE(fs::exists(temp));
}

// The temporary file of a new calculation goes with a signal that ends the program, also
// after a second New (which removes the first file itself).
TEST_F(IniDb, ASignalTakesTheTemporaryFileOfNewAlong) {
    int names[2];
    ASSERT_EQ(::pipe(names), 0);
    // The signal must really end a process, so a child takes it. The pipe carries the two file
    // names out, as the memory of the child is lost with it.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(names[0]);
        TFakeEdit e("edNavn");
        TIniFileDb db;
        db.Section("Kunde")->BindEdit("Navn", &e);
        db.New();
        // The name is taken before the second New, which replaces the temporary file and with it
        // the name that can be asked for.
        const std::string first = db.Ini->FileName().string() + "\n";
        db.New();
        e.Set("Kari Nordmann");
        const std::string second = db.Ini->FileName().string() + "\n";
        (void)!::write(names[1], first.data(), first.size());
        (void)!::write(names[1], second.data(), second.size());
        ::raise(SIGTERM);
        ::_exit(3);
    }
    ::close(names[1]);
    // The parent has closed its own write end, so the read loop ends when the child dies. With
    // that end still open it would wait forever.
    std::string text;
    char c;
    while (::read(names[0], &c, 1) == 1) text += c;
    ::close(names[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child that survived the signal would leave through _exit(3) and count as a normal exit,
    // which fails here.
    ASSERT_TRUE(WIFSIGNALED(status));
    std::istringstream lines(text);
    std::string first, second;
    std::getline(lines, first);
    std::getline(lines, second);
    // An empty name would make the last check pass for the wrong reason, because a file without a
    // name never exists.
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(fs::exists(second));
}

TEST_F(IniDb, StandAloneSectionOpensAtOnceAndSavesAtTheEnd) {
    const fs::path f = File("Korvant.ini");
    TFakeEdit dir("edDatadir");
    {
        TIniSectionDb config(f, "Config");
        EXPECT_TRUE(fs::exists(f));
        // The section made its own database here, and the flag records that the two belong
        // together, unlike sections handed out by a TIniFileDb.
        EXPECT_TRUE(config.Owner->OwnedBySection);
        config.BindEdit("Datadir", &dir);
        dir.Set("/data/");
        config.WriteValue("PreventWebUpdate", "Ja");
    }
    // Nothing called Save: the destructor of the section wrote the file, the bound key as well as
    // the unbound one.
    EXPECT_EQ(ReadFile(f), "[Config]\r\nDatadir=/data/\r\nPreventWebUpdate=Ja\r\n\r\n");
    {
        TIniSectionDb config(f, "Config");
        EXPECT_EQ(config.ReadValue("Datadir"), "/data/");
    }
}

// ---- Tables -----------------------------------------------------------------------------------

namespace {
// Reads the file directly, past any open table, so it shows what has reached the disk. A missing
// key gives (mangler), which cannot be mistaken for an id or a count.
std::string HeaderLine(const fs::path& f, const std::string& key) {
    std::string v;
    korvant::support::IniReadKey(f, "Saksbeh", key, "(mangler)", v);
    return v;
}
}  // namespace

TEST_F(IniDb, TableAppendGivesIdsOneAndTwo) {
    const fs::path f = File("Kontor.idb");
    WriteFile(f, "[Saksbeh]\r\nRecordCount=0\r\n");
    TFakeEdit navn("edNavn");
    TIniTableDb table(f, "Saksbeh");
    table.BindEdit("Navn", &navn, "Ny");
    EXPECT_EQ(table.RecordCount(), 0);
    EXPECT_EQ(table.CurrentId(), -1);

    table.Append();
    EXPECT_EQ(table.CurrentId(), 1);
    EXPECT_TRUE(table.Missing);
    EXPECT_EQ(navn.Text, "Ny");
    navn.Set("Kari");
    // Kari has not been posted at this point. Moving on with Append must not lose it, as the read
    // of Saksbeh#1 further down confirms.
    table.Append();
    EXPECT_EQ(table.CurrentId(), 2);
    navn.Set("Ola");
    table.Post();
    EXPECT_EQ(table.Ids, (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(HeaderLine(f, "RecordCount"), "2");
    EXPECT_EQ(HeaderLine(f, "RecordID0"), "1");
    EXPECT_EQ(HeaderLine(f, "RecordID1"), "2");
    // NextID holds the last id given out, not the coming one: with 2 stored, the next record gets
    // 3. Positions in the header count from 0 while ids count from 1.
    EXPECT_EQ(HeaderLine(f, "NextID"), "2");
    std::string v;
    korvant::support::IniReadKey(f, "Saksbeh#1", "Navn", "", v);
    EXPECT_EQ(v, "Kari");

    table.FirstRecord();
    EXPECT_EQ(navn.Text, "Kari");
    EXPECT_TRUE(table.Bof);
    table.NextRecord();
    EXPECT_EQ(navn.Text, "Ola");
    // Stepping past the last record sets Eof and stays on record 2, whereas an unknown id given to
    // Locate leaves no current record, shown as -1.
    table.NextRecord();
    EXPECT_TRUE(table.Eof);
    EXPECT_EQ(table.CurrentId(), 2);
    table.Locate(1);
    EXPECT_EQ(navn.Text, "Kari");
    table.Locate(99);
    EXPECT_EQ(table.CurrentId(), -1);
    EXPECT_THAT([&] { table.GoTo(5); },
                ThrowsMessage<EIniDbError>(StrEq("Record indeks utenfor lovlig område")));
}

TEST_F(IniDb, TableDeleteRenumbersTheHeader) {
    const fs::path f = File("Kontor.idb");
    WriteFile(f,
              "[Saksbeh]\r\nNextID=3\r\nRecordCount=3\r\nRecordID0=1\r\nRecordID1=2\r\n"
              "RecordID2=3\r\n[Saksbeh#1]\r\nNavn=En\r\n[Saksbeh#2]\r\nNavn=To\r\n"
              "[Saksbeh#3]\r\nNavn=Tre\r\n");
    TFakeEdit navn("edNavn");
    {
        TIniTableDb table(f, "Saksbeh");
        table.BindEdit("Navn", &navn);
        table.FirstRecord();
        EXPECT_EQ(navn.Text, "En");
        navn.Set("Endret");  // unsaved edits of the deleted record go with it
        table.Delete();
        // The record after the deleted one becomes current, so the ids 1, 2, 3 turn into 2, 3 and
        // the control shows To.
        EXPECT_EQ(table.CurrentId(), 2);
        EXPECT_EQ(navn.Text, "To");
        EXPECT_EQ(table.Ids, (std::vector<std::int32_t>{2, 3}));
    }
    EXPECT_EQ(HeaderLine(f, "RecordCount"), "2");
    EXPECT_EQ(HeaderLine(f, "RecordID0"), "2");
    EXPECT_EQ(HeaderLine(f, "RecordID1"), "3");
    // Ids move up one place and keep their values, so RecordID0 becomes 2 and RecordID1 becomes 3.
    // The last line has to go, or the header would list record 3 twice.
    EXPECT_EQ(HeaderLine(f, "RecordID2"), "(mangler)");
    EXPECT_THAT(ReadFile(f), testing::Not(testing::HasSubstr("Saksbeh#1")));
    EXPECT_THAT(ReadFile(f), testing::Not(testing::HasSubstr("Endret")));
    std::string v;
    korvant::support::IniReadKey(f, "Saksbeh#2", "Navn", "", v);
    EXPECT_EQ(v, "To");
}

TEST_F(IniDb, TableReloadAfterAppendDropsTheNewRecord) {
    const fs::path f = File("Kontor.idb");
    const std::string before =
        "[Saksbeh]\r\nNextID=4\r\nRecordCount=1\r\nRecordID0=4\r\n"
        "[Saksbeh#4]\r\nNavn=Fire\r\n";
    WriteFile(f, before);
    TFakeEdit navn("edNavn");
    TIniTableDb table(f, "Saksbeh");
    table.BindEdit("Navn", &navn);
    // Binding alone fills the control, because the table already stands on its first record when
    // it is opened.
    EXPECT_EQ(navn.Text, "Fire");
    table.Append();
    EXPECT_EQ(table.CurrentId(), 5);
    navn.Set("Fem");
    table.Reload();
    EXPECT_EQ(table.Ids, (std::vector<std::int32_t>{4}));
    EXPECT_EQ(table.CurrentId(), 4);
    EXPECT_EQ(navn.Text, "Fire");
    // The dropped record must leave no trace on disk, neither a section nor a changed header.
    EXPECT_EQ(ReadFile(f), before);
    table.Append();  // the dropped id is not handed out again
    // The file still says 4, yet the new id is 6: the counter in memory went to 5 with the first
    // Append, and Reload does not take it back.
    EXPECT_EQ(table.CurrentId(), 6);
}

TEST_F(IniDb, TableFaults) {
    const fs::path f = File("Kontor.idb");
    // A damaged count cannot make millions of records.
    WriteFile(f, "[Saksbeh]\r\nRecordCount=2000000000\r\nRecordID0=7\r\n");
    TIniTableDb table(f, "Saksbeh");
    // The header claims two billion records but names one id. The count must be held to what the
    // file can contain, or opening it would use up memory and time.
    EXPECT_LE(table.RecordCount(), 2);
    EXPECT_EQ(table.Ids.front(), 7);

    const fs::path g = File("tom.idb");
    TIniTableDb empty(g, "T");
    EXPECT_THAT([&] { empty.NextRecord(); },
                ThrowsMessage<EIniDbError>(StrEq("Kan ikke bevege record-peker i tomt dataset")));
    // Marks a change while there is no current record, a state that WriteSection must refuse
    // because it has no section to write to.
    empty.SetModified();
    EXPECT_THAT([&] { empty.WriteSection(); },
                ThrowsMessage<EIniDbError>(StrEq("Kan ikke lagre NULL-record")));
    // The mark is cleared by hand so that no save stays pending for a record that does not exist
    // when the table moves or is closed.
    empty.Modified = false;
    // Going to the last record of an empty table is allowed and just sets Eof, unlike NextRecord,
    // which throws.
    empty.LastRecord();
    EXPECT_TRUE(empty.Eof);
    EXPECT_EQ(empty.CurrentId(), -1);
}

// The shared record table: several users (here: two tables on two spellings of one path, which
// the INI layer keeps as two copies) changing one register file.
#include "app/persist/shared_table.h"

#include "app/persist/case_handlers.h"
#include "app/persist/lock_file.h"
#include "fake_controls.h"
#include "platform/safe_file.h"
#include "tests/support/test_util.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace korvant::persist;
using namespace korvant::persist::test;
using korvant::support::test::ReadFile;
using korvant::support::test::TTempDir;
using korvant::support::test::WriteFile;
using testing::HasSubstr;
using testing::StartsWith;
namespace fs = std::filesystem;
namespace support = korvant::support;

namespace {

// The value of a key as the file on the disk holds it now.
std::string OnDisk(const fs::path& f, const std::string& section, const std::string& key) {
    // Parses the raw bytes into a new TIniFile, so the answer comes from the disk and not from a
    // copy some table holds.
    support::TIniFile file(f);
    file.LoadFromBytes(ReadFile(f));
    auto s = file.FindSection(section);
    std::string_view v;
    // The key is normalised before the lookup. A missing section or key gives "(mangler)", which
    // keeps it apart from a key with an empty value.
    if (s == file.Sections.end() || !s->FindValue(support::NormalizeName(key), v))
        return "(mangler)";
    return std::string(v);
}

bool HasSection(const fs::path& f, const std::string& section) {
    support::TIniFile file(f);
    file.LoadFromBytes(ReadFile(f));
    return file.FindSection(section) != file.Sections.end();
}

// The lock policy, the INI retry policy and the clock are global to the process. The fixture
// replaces both policies and the destructor restores all three, since the lock's Wait points into
// this object and some tests move the clock.
class SharedTable : public testing::Test {
protected:
    SharedTable() {
        TLockPolicy lock;
        // A Post against a held lock therefore waits twice before it gives up, which waits_ shows.
        lock.Retries = 2;
        lock.Wait = [this](std::chrono::milliseconds) { ++waits_; };
        SetLockPolicy(lock);
        support::TIniRetryPolicy ini;
        ini.Wait = [](std::chrono::milliseconds) {};
        SetIniRetryPolicy(ini);
    }
    ~SharedTable() override {
        SetLockPolicy(TLockPolicy{});
        SetIniRetryPolicy(support::TIniRetryPolicy{});
        support::ResetSystemInputs();
    }

    // The register as one user opens it, and as a second user (another spelling of the path).
    std::unique_ptr<TSharedTableDb> User(int n) {
        // The extra "." component leads to the same file through a different path text, so the
        // second table does not share the first one's copy.
        return MakeCaseHandlerRegister(n == 1 ? file_ : dir_.path() / "." / kCaseHandlerFile);
    }
    void Seed(const std::string& bytes) { WriteFile(file_, bytes); }

    TFakeLinks links_;
    TTempDir dir_;
    fs::path file_ = dir_ / kCaseHandlerFile;
    int waits_ = 0;
};

// A sound register with three records, of which only the first has a Firma. NextID is the last id
// handed out, not the next free one, so the next record here gets 4.
const std::string kThree =
    "[Saksbeh]\r\nNextID=3\r\nRecordCount=3\r\nRecordID0=1\r\nRecordID1=2\r\nRecordID2=3\r\n"
    "[Saksbeh#1]\r\nNavn=Kari\r\nFirma=Bil AS\r\n[Saksbeh#2]\r\nNavn=Ola\r\n"
    "[Saksbeh#3]\r\nNavn=Per\r\n";

}  // namespace

TEST_F(SharedTable, FirstRecordOfAMissingRegister) {
    auto reg = User(1);
    // Opening alone creates the missing file; no record has been posted yet.
    EXPECT_TRUE(fs::exists(file_));
    EXPECT_FALSE(reg->ReadOnly());
    TFakeEdit navn("edNavn");
    reg->BindEdit("Navn", &navn);
    reg->Append();
    // The id is given by Append, before Post.
    EXPECT_EQ(reg->CurrentId(), 1);
    navn.Set("Kari");
    reg->Post();
    // The whole file is compared, so section order, blank lines and line ends count too. NextID=1
    // is the id just handed out.
    EXPECT_EQ(ReadFile(file_),
              "[Saksbeh]\r\nNextID=1\r\nRecordCount=1\r\nRecordID0=1\r\n\r\n"
              "[Saksbeh#1]\r\nNavn=Kari\r\n\r\n");
    EXPECT_FALSE(fs::exists(reg->LockFileName()));
    EXPECT_FALSE(reg->Modified);
}

TEST_F(SharedTable, PostOnAFileChangedUnderneathAppliesOnTop) {
    Seed(kThree);
    auto a = User(1);
    auto b = User(2);
    a->Locate(1);
    a->WriteValue("Navn", "Kari Nordmann");  // being edited while B works

    b->Locate(2);
    b->WriteValue("Tlf", "22334455");
    b->Post();
    b->Append();
    b->WriteValue("Navn", "Nina");
    b->Post();
    // The seed's NextID of 3 plus one.
    EXPECT_EQ(b->CurrentId(), 4);

    // A opened the register when it had three records. Its Post must add its change to what the
    // file holds now; writing its own old copy would lose B's phone number and record 4.
    a->Post();
    EXPECT_EQ(OnDisk(file_, "Saksbeh#1", "Navn"), "Kari Nordmann");
    EXPECT_EQ(OnDisk(file_, "Saksbeh#1", "Firma"), "Bil AS");
    EXPECT_EQ(OnDisk(file_, "Saksbeh#2", "Tlf"), "22334455");
    EXPECT_EQ(OnDisk(file_, "Saksbeh#4", "Navn"), "Nina");
    EXPECT_EQ(OnDisk(file_, "Saksbeh", "RecordCount"), "4");
    // RecordID keys count from 0, so the fourth record is under RecordID3.
    EXPECT_EQ(OnDisk(file_, "Saksbeh", "RecordID3"), "4");
    // Posting also brings A's id list up to date, while its current record stays the same.
    EXPECT_EQ(a->Ids, (std::vector<std::int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(a->CurrentId(), 1);

    // And the other way round: B's edit of its own record lands on A's content.
    b->Locate(3);
    b->WriteValue("Navn", "Per Hansen");
    b->Post();
    EXPECT_EQ(OnDisk(file_, "Saksbeh#1", "Navn"), "Kari Nordmann");
    EXPECT_EQ(OnDisk(file_, "Saksbeh#3", "Navn"), "Per Hansen");
}

TEST_F(SharedTable, ConflictingChangeOfTheSameRecordIsRefusedAndTheEditsStay) {
    // In each row a second user touches record 1 while the first has an unsaved edit of it. The
    // member other is that user's action, and kind and text are the refusal the first user must
    // get.
    struct TCase {
        const char* what;
        std::function<void(TSharedTableDb&)> other;
        ESharedTableError::TKind kind;
        const char* text;
    };
    // The name quoted differs between the rows. A changed record is named as stored, «Kari», while
    // a deleted one is named by the pending edit, «Kari Nordmann».
    const TCase cases[] = {
        {"changed",
         [](TSharedTableDb& b) {
             b.Locate(1);
             b.WriteValue("Firma", "Annen AS");
             b.Post();
         },
         ESharedTableError::TKind::Changed,
         "Saksbehandleren «Kari» er endret av en annen bruker etter at du begynte å redigere. "
         "Endringene dine er ikke lagret, men står fortsatt i skjermbildet. Velg Avbryt for å "
         "hente det som er lagret nå, og gjør endringene på nytt."},
        {"deleted",
         [](TSharedTableDb& b) {
             b.Locate(1);
             b.Delete();
         },
         ESharedTableError::TKind::Deleted,
         "Saksbehandleren «Kari Nordmann» er slettet av en annen bruker etter at du begynte å "
         "redigere. Endringene dine er ikke lagret, men står fortsatt i skjermbildet. Velg Avbryt "
         "for å hente det som er lagret nå; opplysningene kan legges inn på nytt med Ny."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        Seed(kThree);
        auto a = User(1);
        auto b = User(2);
        TFakeEdit navn("edNavn");
        a->BindEdit("Navn", &navn);
        a->Locate(1);
        navn.Set("Kari Nordmann");
        c.other(*b);
        // Taken after the other user's change and before the refused posts, so any byte those
        // posts write shows up.
        const std::string onDisk = ReadFile(file_);

        // The first refusal must not adopt the other user's version as the new starting point, or
        // the second press would silently overwrite it.
        for (int attempt = 0; attempt < 2; ++attempt) {  // OK pressed again is refused again
            try {
                a->Post();
                ADD_FAILURE() << "the post went through";
            } catch (const ESharedTableError& e) {
                EXPECT_EQ(e.Kind(), c.kind);
                EXPECT_EQ(std::string(e.what()), c.text);
            }
            EXPECT_EQ(ReadFile(file_), onDisk);
            EXPECT_TRUE(a->Modified);
            // The typed name must survive in both places: in the table's pending values and in the
            // bound control.
            EXPECT_EQ(a->ReadValue("Navn"), "Kari Nordmann");
            EXPECT_EQ(navn.Text, "Kari Nordmann");
            EXPECT_FALSE(fs::exists(a->LockFileName()));
        }
        a->Reload();  // "Avbryt": what is stored now
        EXPECT_FALSE(a->Modified);
        if (c.kind == ESharedTableError::TKind::Changed) {
            EXPECT_EQ(a->CurrentId(), 1);
            EXPECT_EQ(navn.Text, "Kari");
            EXPECT_EQ(a->ReadValue("Firma"), "Annen AS");
        } else {
            // With record 1 gone, reloading lands on record 2, the one that followed it, and the
            // control shows Ola.
            EXPECT_EQ(a->Ids, (std::vector<std::int32_t>{2, 3}));
            EXPECT_EQ(navn.Text, "Ola");
        }
        // navn is declared after a and so destroyed before it; unbinding first leaves the table no
        // pointer to a dead control.
        a->UnbindAll();
    }
}

TEST_F(SharedTable, DeletingWhatAnotherUserChangedOrDeleted) {
    Seed(kThree);
    auto a = User(1);
    auto b = User(2);
    a->Locate(2);
    // Both users now stand on record 2, and A has not seen the name B is about to store.
    b->Locate(2);
    b->WriteValue("Navn", "Ola Hansen");
    b->Post();
    try {
        a->Delete();
        ADD_FAILURE() << "deleted a record another user changed";
    } catch (const ESharedTableError& e) {
        EXPECT_EQ(e.Kind(), ESharedTableError::TKind::Changed);
        EXPECT_EQ(std::string(e.what()),
                  "Saksbehandleren «Ola Hansen» er endret av en annen bruker og er ikke slettet. "
                  "Se over det som er lagret nå, og slett på nytt om du vil.");
    }
    EXPECT_TRUE(HasSection(file_, "Saksbeh#2"));
    // The refusal also loads the stored version. That is what lets the second Delete through: it
    // removes what the user has now seen.
    EXPECT_EQ(a->ReadValue("Navn"), "Ola Hansen");  // the user sees the new version

    a->Delete();  // seen now: deleted
    EXPECT_FALSE(HasSection(file_, "Saksbeh#2"));
    EXPECT_EQ(a->CurrentId(), 3);  // the one that followed it

    // B's table still lists record 3 when A deletes it. B wanted it gone as well, so its own
    // Delete passes without an error.
    b->Locate(3);
    a->Delete();
    b->Delete();  // already gone: nothing to refuse
    // B's Delete also picks up that A removed record 2, leaving only record 1.
    EXPECT_EQ(b->Ids, (std::vector<std::int32_t>{1}));
    EXPECT_EQ(OnDisk(file_, "Saksbeh", "RecordCount"), "1");
    // With one record left only RecordID0 may remain; an old RecordID1 would contradict the count.
    EXPECT_EQ(OnDisk(file_, "Saksbeh", "RecordID1"), "(mangler)");
    EXPECT_EQ(b->CurrentId(), 1);
}

TEST_F(SharedTable, IdsAreUniqueAcrossUsersAndNeverReused) {
    auto a = User(1);
    auto b = User(2);
    a->Append();
    b->Append();
    EXPECT_EQ(a->CurrentId(), 1);
    EXPECT_EQ(b->CurrentId(), 2);
    // Each Append records its id in the file at once, before any Post. That is how B gets 2 while
    // A's record 1 is still unsaved.
    EXPECT_EQ(OnDisk(file_, "Saksbeh", "NextID"), "2");
    b->WriteValue("Navn", "Ola");
    b->Post();
    a->Reload();  // "Avbryt": id 1 is gone for good
    // Cancelling drops A's unsaved record, and the reload brings in B's posted one.
    EXPECT_EQ(a->Ids, (std::vector<std::int32_t>{2}));
    a->Append();
    // Counted on from NextID=2. Neither the cancelled id 1 nor the number of records plays a part.
    EXPECT_EQ(a->CurrentId(), 3);
    a->WriteValue("Navn", "Kari");
    a->Post();
    EXPECT_EQ(a->Ids, (std::vector<std::int32_t>{2, 3}));
    // Two records although three ids were handed out; the count follows the records and not
    // NextID.
    EXPECT_EQ(OnDisk(file_, "Saksbeh", "RecordCount"), "2");
}

TEST_F(SharedTable, DamagedRegistersAreReadForWhatIsConsistentAndNothingIsLost) {
    // Each row gives the damaged file, the ids that must still be read, in order, and the id the
    // next Append must give.
    struct TCase {
        const char* what;
        std::string file;
        std::vector<std::int32_t> ids;
        std::int32_t next;  // the id of the next record
    };
    // An id counts once, and only if it is a positive number with a section of its own.
    // RecordCount does not limit what is read, and a section the header does not list is added at
    // the end. The next id is one above the larger of NextID and the highest id kept. With
    // NextID=1 and ids 5 and 1 that is 6; in the truncated file record 3 has no section and is
    // dropped, yet NextID=3 still makes the next id 4.
    const TCase cases[] = {
        {"duplicate ids",
         "[Saksbeh]\r\nNextID=2\r\nRecordCount=3\r\nRecordID0=1\r\nRecordID1=1\r\nRecordID2=2\r\n"
         "[Saksbeh#1]\r\nNavn=En\r\n[Saksbeh#2]\r\nNavn=To\r\n",
         {1, 2},
         3},
        {"count larger than the keys",
         "[Saksbeh]\r\nNextID=2\r\nRecordCount=7\r\nRecordID0=1\r\nRecordID1=2\r\n"
         "[Saksbeh#1]\r\nNavn=En\r\n[Saksbeh#2]\r\nNavn=To\r\n",
         {1, 2},
         3},
        {"count smaller than the keys",
         "[Saksbeh]\r\nNextID=3\r\nRecordCount=1\r\nRecordID0=1\r\nRecordID1=2\r\nRecordID2=3\r\n"
         "[Saksbeh#1]\r\nNavn=En\r\n[Saksbeh#2]\r\nNavn=To\r\n[Saksbeh#3]\r\nNavn=Tre\r\n",
         {1, 2, 3},
         4},
        {"NextID behind the ids, ids that are no numbers",
         "[Saksbeh]\r\nNextID=1\r\nRecordCount=4\r\nRecordID0=5\r\nRecordID1=abc\r\n"
         "RecordID2=-3\r\nRecordID3=1\r\n[Saksbeh#5]\r\nNavn=Fem\r\n[Saksbeh#1]\r\nNavn=En\r\n",
         {5, 1},
         6},
        {"a record the header lost",
         "[Saksbeh]\r\nNextID=1\r\nRecordCount=1\r\nRecordID0=1\r\n"
         "[Saksbeh#1]\r\nNavn=En\r\n[Saksbeh#9]\r\nNavn=Ni\r\n",
         {1, 9},
         10},
        {"truncated",
         "[Saksbeh]\r\nNextID=3\r\nRecordCount=3\r\nRecordID0=1\r\nRecordID1=2\r\nRecordID2=3\r\n"
         "[Saksbeh#1]\r\nNavn=En\r\n[Saksbeh#2]\r\nNavn=T",
         {1, 2},
         4},
        {"no header", "[Saksbeh#4]\r\nNavn=Fire\r\n", {4}, 5},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        Seed(c.file);
        auto reg = User(1);
        EXPECT_EQ(reg->Ids, c.ids);
        EXPECT_EQ(reg->ReadOnly(), false);
        EXPECT_EQ(ReadFile(file_), c.file);  // reading writes nothing
        reg->Append();
        EXPECT_EQ(reg->CurrentId(), c.next);
        reg->WriteValue("Navn", "Ny");
        reg->Post();
        // What must be there after the Post: the ids that could be read, in the same order, with
        // the new one last.
        std::vector<std::int32_t> all = c.ids;
        all.push_back(c.next);
        EXPECT_EQ(reg->Ids, all);
        // The first Post also rewrites the header to agree with the records, so the damage does
        // not stay in the file.
        EXPECT_EQ(OnDisk(file_, "Saksbeh", "RecordCount"), std::to_string(all.size()));
        for (std::size_t i = 0; i < all.size(); ++i) {
            EXPECT_EQ(OnDisk(file_, "Saksbeh", "RecordID" + std::to_string(i)),
                      std::to_string(all[i]));
            EXPECT_TRUE(HasSection(file_, "Saksbeh#" + std::to_string(all[i])));
        }
        // Leftover keys must go. The row with ids that are no numbers starts with RecordID0 to
        // RecordID3 and ends with three records, 5, 1 and 6, so its old RecordID3 has to be
        // removed.
        EXPECT_EQ(OnDisk(file_, "Saksbeh", "RecordID" + std::to_string(all.size())), "(mangler)");
        // Opened through the other path spelling, so the list is read from the repaired file and
        // not taken from the first table.
        auto again = User(2);
        EXPECT_EQ(again->Ids, all);
    }
}

TEST_F(SharedTable, ALockHeldElsewhereRefusesWithItsHolderAndAStaleOneIsTakenOver) {
    Seed(kThree);
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    auto reg = User(1);
    reg->Locate(2);
    reg->WriteValue("Navn", "Ola Hansen");
    // Kept so that the clock can later be set relative to the moment the lock was written.
    const auto taken = std::chrono::system_clock::now();
    // The lock file keeps whole seconds, so the stored time can lie up to a second before taken.
    const std::int64_t secs =
        std::chrono::duration_cast<std::chrono::seconds>(taken.time_since_epoch()).count();
    // Written by hand in the lock file's own format, with the name of another machine, whose
    // processes cannot be looked up from here.
    WriteFile(reg->LockFileName(), "Bruker=kari\nMaskin=pc-kontor-7\nProsess=4242\nTid=" +
                                       std::to_string(secs) + "\nMerke=pc-kontor-7-4242-x\n");
    try {
        reg->Post();
        ADD_FAILURE() << "posted past a lock";
    } catch (const ELockBusy& e) {
        // The text is checked only up to the time and after it, since the time differs on each
        // run.
        EXPECT_THAT(std::string(e.what()),
                    StartsWith("Saksbehandlerregisteret er i bruk av kari på pc-kontor-7 (siden "));
        EXPECT_THAT(std::string(e.what()), HasSubstr("). Prøv igjen om litt."));
        EXPECT_EQ(e.Holder().Pid, 4242);
    }
    EXPECT_EQ(waits_, 2);
    // Giving up on the lock costs the user nothing: the edit is still pending and the file is as
    // it was.
    EXPECT_TRUE(reg->Modified);
    EXPECT_EQ(ReadFile(file_), kThree);

    // Two minutes and a second later the other machine's holder counts as dead.
    support::SystemInputs().Now = [taken] { return taken + std::chrono::seconds(121); };
    // The same Post goes through now, without the edit being made again.
    reg->Post();
    EXPECT_EQ(OnDisk(file_, "Saksbeh#2", "Navn"), "Ola Hansen");
    EXPECT_FALSE(fs::exists(reg->LockFileName()));
}

// Refresh reports whether it found anything new: false before B's posts, true after them, and
// false again once A has caught up.
TEST_F(SharedTable, RefreshShowsAnotherUsersChange) {
    Seed(kThree);
    auto a = User(1);
    auto b = User(2);
    TFakeEdit navn("edSaksbehNavn");
    a->BindEdit("Navn", &navn);
    a->Locate(1);
    EXPECT_FALSE(a->Refresh());
    b->Locate(1);
    b->WriteValue("Navn", "Kari Nordmann");
    b->Post();
    b->Append();
    // No field was written, but the empty record still counts and gives A a fourth id.
    b->Post();
    EXPECT_TRUE(a->Refresh());
    // The bound control follows the refresh without a new Locate.
    EXPECT_EQ(navn.Text, "Kari Nordmann");
    EXPECT_EQ(a->Ids, (std::vector<std::int32_t>{1, 2, 3, 4}));
    EXPECT_FALSE(a->Refresh());
    a->UnbindAll();
}

TEST_F(SharedTable, ARegisterThatCannotBeWrittenIsReadOnly) {
    if (::geteuid() == 0) GTEST_SKIP() << "file permissions do not bind root";
    Seed(kThree);
    ::chmod(file_.c_str(), 0444);
    {
        auto reg = User(1);
        EXPECT_EQ(reg->ReadOnlyReason(),
                  "Har ikke skriveaksess til filen " + file_.string() +
                      ". Saksbehandlerregisteret kan leses, men ikke endres.");
        // Read-only still means readable: the ids and values are loaded as usual.
        EXPECT_EQ(reg->Ids, (std::vector<std::int32_t>{1, 2, 3}));
        EXPECT_EQ(reg->ReadValue("Navn"), "Kari");
        try {
            reg->Append();
            ADD_FAILURE() << "appended to a read-only register";
        } catch (const ESharedTableError& e) {
            EXPECT_EQ(e.Kind(), ESharedTableError::TKind::ReadOnly);
            EXPECT_EQ(std::string(e.what()), reg->ReadOnlyReason());
        }
        // WriteValue itself does not object on a read-only register; the refusal comes at Post,
        // before anything reaches the file.
        reg->WriteValue("Navn", "Endret");
        EXPECT_THROW(reg->Post(), ESharedTableError);
    }
    EXPECT_EQ(ReadFile(file_), kThree);

    // A folder without write access and no register in it: an empty register, read-only.
    TTempDir closed;
    ::chmod(closed.path().c_str(), 0555);
    // Here the file cannot be created at all. Opening still does not throw, but gives an empty
    // register whose reason names the folder instead of the file.
    auto reg = MakeCaseHandlerRegister(closed / kCaseHandlerFile);
    EXPECT_TRUE(reg->ReadOnly());
    EXPECT_THAT(reg->ReadOnlyReason(), StartsWith("Har ikke skriveaksess til katalogen "));
    EXPECT_EQ(reg->RecordCount(), 0);
    EXPECT_THROW(reg->Append(), ESharedTableError);
    EXPECT_FALSE(fs::exists(closed / kCaseHandlerFile));
}

TEST_F(SharedTable, UserChoiceIsRememberedPerUser) {
    Seed(kThree);
    const fs::path settings = dir_ / "Korvant.ini";
    auto reg = User(1);
    struct TCase {
        const char* stored;
        std::int32_t current;
    };
    // -1 stands for no record chosen. An empty value, text that is no number and an id that is not
    // in the register, such as 17, all end there too.
    const TCase cases[] = {{"2", 2}, {"-1", -1}, {"", -1}, {"17", -1}, {"x", -1}, {"3", 3}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.stored);
        WriteFile(settings, std::string("[User]\r\nSaksbehID=") + c.stored + "\r\n");
        // Starts each row on record 1. Where -1 is expected, this shows that the call really
        // cleared the position and did not just leave an unset one alone.
        reg->FirstRecord();
        SelectUserCaseHandler(*reg, settings);
        EXPECT_EQ(reg->CurrentId(), c.current);
    }
    EXPECT_TRUE(StoreUserCaseHandler(-1, settings));
    std::string v;
    // Read straight from the settings file: the choice of nobody is stored as "-1" and the key is
    // not removed.
    support::IniReadKey(settings, "User", "SaksbehID", "", v);
    EXPECT_EQ(v, "-1");
}

TEST_F(SharedTable, ARegisterThatCannotBeReadIsSaidOnceAndNeverOverwritten) {
    // Over 4096 bytes, well above the limit of 1024 set below, but otherwise a sound register.
    const std::string big = kThree + "[Saksbeh#9]\r\nNotater=" + std::string(4096, 'x') + "\r\n";
    Seed(big);
    const auto limits = korvant::platform::ReadLimits();
    // The limits are global to the process, so only the second value is changed and the old pair
    // is put back at the end.
    korvant::platform::SetReadLimits({limits.Documents, 1024});
    std::vector<std::string> shown;
    // The hook writes to the local vector shown, so the previous one must be restored before the
    // test returns.
    const auto previous = support::SetMessageHook(
        [&](support::TMessageKind kind, std::string_view caption, std::string_view text) {
            EXPECT_EQ(kind, support::TMessageKind::Warning);
            EXPECT_EQ(caption, "Advarsel");
            shown.emplace_back(text);
        });
    TSharedTableDb& reg = OpenCaseHandlers(dir_.path());
    EXPECT_EQ(CaseHandlers(), &reg);
    ASSERT_EQ(shown.size(), 1u);
    // The user is shown the same text the table keeps as its read-only reason.
    EXPECT_EQ(shown[0], reg.ReadOnlyReason());
    EXPECT_THAT(shown[0], HasSubstr("Saksbehandlerregisteret kan ikke endres."));
    // The register looks empty though the file holds records. Were Append allowed, a Post from
    // this state could replace them all, so it must throw.
    EXPECT_EQ(reg.RecordCount(), 0);
    EXPECT_THROW(reg.Append(), ESharedTableError);
    CloseCaseHandlers();
    // CaseHandlers gives the open register only between opening and closing, and nullptr after
    // that.
    EXPECT_EQ(CaseHandlers(), nullptr);
    korvant::platform::SetReadLimits(limits);
    support::SetMessageHook(previous);
    // Neither opening, the refused Append nor closing has changed a byte.
    EXPECT_EQ(ReadFile(file_), big);
}

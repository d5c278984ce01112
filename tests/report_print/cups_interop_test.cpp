// Printing through a real print system: a private CUPS daemon (its own configuration, spool and
// socket in a scratch folder) with a cups-pdf queue. The job must be completed by the queue,
// and what it received must have the document's page count. Skipped, with the reason, when
// cupsd or the cups-pdf backend is not there or the daemon does not start.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <cstdlib>
#include <functional>

#include "print_test_util.h"
#include "report/qt/print/printing.h"

using namespace korvant::reportqt;
using namespace printtest;

namespace {

const char* kQueue = "korvant-pdf";

// The file is closed, and its buffer written, when `f` goes out of scope, so a program started
// afterwards sees the whole text. QFile::write gives -1 on an error, and an empty text counts as
// written.
bool WriteText(const QString& path, const QString& text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) >= 0;
}

// Runs the event loop until `done` holds, checking every 100 ms, at most `ms` milliseconds.
bool WaitFor(const std::function<bool()>& done, int ms) {
    // A condition that already holds returns at once, without waiting for the first tick.
    if (done()) return true;
    // The nested loop keeps Qt's events running during the wait, which is also how a QProcess
    // notices that its program has ended.
    QEventLoop loop;
    QTimer tick;
    QElapsedTimer clock;
    clock.start();
    bool ok = false;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        // The condition is tested before the clock, so a tick after the deadline still succeeds if
        // the work is done by then. The time limit does not interrupt `done` itself: a slow check
        // can stretch the wait beyond `ms`.
        if (done()) {
            ok = true;
            loop.quit();
        } else if (clock.elapsed() > ms) {
            loop.quit();
        }
    });
    tick.start(100);
    loop.exec();
    return ok;
}

// Gives the exit code, or -1 when the program cannot be started or has not ended within 30
// seconds; `out` is left untouched in that case. Standard output comes first in `out`, then
// standard error.
int RunTool(const QString& program, const QStringList& args, QString* out = nullptr) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000)) return -1;
    if (out) *out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    return p.exitCode();
}

// Each test gets a daemon, a folder and a socket of its own, so job numbers and kept files start
// afresh. A skip or a failed assertion in SetUp leaves out the test body but still runs TearDown,
// which therefore has to cope with a daemon that never started.
class PrivateCups : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFile::exists(QStringLiteral("/usr/sbin/cupsd")))
            GTEST_SKIP() << "cupsd er ikke installert (scripts/install-deps installerer cups)";
        if (!QFile::exists(QStringLiteral("/usr/lib/cups/backend/cups-pdf")))
            GTEST_SKIP() << "cups-pdf er ikke installert (printer-driver-cups-pdf)";
        ASSERT_TRUE(dir_.isValid());
        const QString root = dir_.path();
        // These must exist before the daemon starts, as the configuration below points to them;
        // "ppd" lies under ServerRoot, where cupsd keeps the drivers of its queues.
        for (const char* sub : {"spool", "spool/tmp", "cache", "state", "log", "ppd"})
            QDir(root).mkpath(QString::fromLatin1(sub));
        // A server name that begins with a slash is taken by CUPS as a local socket, so no port is
        // needed and a system-wide daemon is not disturbed.
        socket_ = root + "/cups.sock";
        // PreserveJobFiles keeps the printed documents after completion, which is what lets the
        // tests count their pages. The open policy lets lpadmin add queues without asking for a
        // password.
        ASSERT_TRUE(
            WriteText(root + "/cupsd.conf",
                      "Listen " + socket_ +
                          "\nLogLevel info\nPreserveJobFiles Yes\nPreserveJobHistory Yes\n"
                          "Browsing No\nDefaultAuthType None\n<Location />\nOrder "
                          "allow,deny\nAllow all\n</Location>\n<Policy default>\n"
                          "<Limit All>\nOrder allow,deny\nAllow all\n</Limit>\n</Policy>\n"));
        // What the daemon writes goes under the scratch folder; only its programs and shared data
        // come from the installation. The tests print error_log when a job does not complete.
        ASSERT_TRUE(
            WriteText(root + "/cups-files.conf",
                      "ServerRoot " + root + "\nRequestRoot " + root + "/spool\nTempDir " + root +
                          "/spool/tmp\nCacheDir " + root + "/cache\nStateDir " + root +
                          "/state\nErrorLog " + root +
                          "/log/error_log\n"
                          "AccessLog " +
                          root + "/log/access_log\nPageLog " + root +
                          "/log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
                          "Sandboxing Relaxed\n"));
        daemon_.setProgram(QStringLiteral("/usr/sbin/cupsd"));
        // With -f the daemon stays in the foreground, so the QProcess is the daemon itself and its
        // state and termination below apply to the right process.
        daemon_.setArguments({QStringLiteral("-f"), QStringLiteral("-c"), root + "/cupsd.conf",
                              QStringLiteral("-s"), root + "/cups-files.conf"});
        daemon_.setProcessChannelMode(QProcess::MergedChannels);
        daemon_.start();
        if (!daemon_.waitForStarted(10000)) GTEST_SKIP() << "cupsd kan ikke startes";
        // The variable is for the tools started from here, lpstat and lpadmin, which inherit it;
        // the call below is for libcups in this process.
        setenv("CUPS_SERVER", socket_.toUtf8().constData(), 1);
        // libcups keeps the server and its connection per thread: a test after another one
        // would still ask the daemon of the one before.
        cupsSetServer(socket_.toUtf8().constData());
        // The wait also ends when the daemon dies, so that a bad start does not cost the full 20
        // seconds. This is why a true result is not enough and the state is tested again
        // afterwards.
        const bool up = WaitFor(
            [&] {
                return daemon_.state() != QProcess::Running ||
                       RunTool(QStringLiteral("lpstat"), {QStringLiteral("-r")}) == 0;
            },
            20000);
        if (!up || daemon_.state() != QProcess::Running)
            GTEST_SKIP() << "cupsd startet ikke: " << daemon_.readAll().toStdString();
        QString out;
        // The place of -E matters: after -p it enables the queue and makes it accept jobs, while
        // before it would ask for encryption.
        if (RunTool(QStringLiteral("lpadmin"),
                    {QStringLiteral("-p"), QString::fromLatin1(kQueue), QStringLiteral("-E"),
                     QStringLiteral("-v"), QStringLiteral("cups-pdf:/"), QStringLiteral("-P"),
                     QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd")},
                    &out) != 0)
            GTEST_SKIP() << "kan ikke sette opp PDF-skriveren: " << out.toStdString();
    }

    void TearDown() override {
        if (daemon_.state() == QProcess::Running) {
            daemon_.terminate();
            // If the daemon is killed, the wait below gives it time to be gone before its folder
            // is removed; if it has already ended, that wait returns at once.
            if (!daemon_.waitForFinished(10000)) daemon_.kill();
            daemon_.waitForFinished(5000);
        }
        // Both ways of naming the server are undone, so later code in this process falls back to
        // the default one.
        unsetenv("CUPS_SERVER");
        cupsSetServer(nullptr);
    }

    // A queue whose driver offers trays (the cups-pdf driver with an InputSlot choice).
    bool AddTrayQueue(const QString& name) {
        QFile base(QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"));
        if (!base.open(QIODevice::ReadOnly)) return false;
        QByteArray ppd = base.readAll();
        // The new option goes in front of the first *OpenUI, and so outside the block of any other
        // option. A driver file without one gives false.
        const int at = ppd.indexOf("*OpenUI");
        if (at < 0) return false;
        ppd.insert(at,
                   "*OpenUI *InputSlot/Papirskuff: PickOne\n"
                   "*OrderDependency: 20 AnySetup *InputSlot\n*DefaultInputSlot: Auto\n"
                   "*InputSlot Auto/Automatisk: \"\"\n"
                   "*InputSlot Tray1/Skuff 1: \"<</MediaPosition 1>>setpagedevice\"\n"
                   "*InputSlot Tray2/Skuff 2: \"<</MediaPosition 2>>setpagedevice\"\n"
                   "*CloseUI: *InputSlot\n");
        const QString file = dir_.path() + "/skuffer.ppd";
        QFile out(file);
        // Comparing the sizes catches a short write as well as an error.
        if (!out.open(QIODevice::WriteOnly) || out.write(ppd) != ppd.size()) return false;
        // lpadmin reads the file from another process, so the buffered rest must be on disk first.
        out.close();
        return RunTool(QStringLiteral("lpadmin"),
                       {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                        QStringLiteral("cups-pdf:/"), QStringLiteral("-P"), file}) == 0;
    }

    // What the daemon holds of a job: its paper source and whether it is completed.
    struct TJob {
        std::string Source;
        bool Completed = false;
    };
    // Asks the daemon directly over IPP. With no response the result is an empty source and not
    // completed, so a caller that polls just tries again.
    static TJob JobAttributes(int id) {
        ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
        // The address only names the job; the connection goes to the server chosen in SetUp.
        const std::string uri = "ipp://localhost/jobs/" + std::to_string(id);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
        // cupsDoRequest frees the request, so only the response is deleted here.
        ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
        TJob job;
        if (!response) return job;
        // IPP_TAG_ZERO accepts the attribute whatever its type. The text belongs to the response
        // and is copied into the job before ippDelete.
        if (ipp_attribute_t* a = ippFindAttribute(response, "media-source", IPP_TAG_ZERO))
            job.Source = ippGetString(a, 0, nullptr);
        if (ipp_attribute_t* a = ippFindAttribute(response, "job-state", IPP_TAG_ENUM))
            job.Completed = ippGetInteger(a, 0) == IPP_JSTATE_COMPLETED;
        ippDelete(response);
        return job;
    }

    // The job files the daemon kept (d<job>-<file>).
    QStringList JobFiles() const {
        // QDir sorts by name unless told otherwise, so the files of jobs 1 and 2 come in that
        // order; the tray test relies on it.
        return QDir(dir_.path() + "/spool").entryList({QStringLiteral("d*-*")}, QDir::Files);
    }

    // Declared before the daemon and so destroyed after it: the folder is removed only when the
    // process object is gone.
    QTemporaryDir dir_;
    QString socket_;
    QProcess daemon_;
};

}  // namespace

TEST_F(PrivateCups, JobReachesThePdfPrinterWithItsPages) {
    // The application is made now, so that Qt's print support asks this daemon.
    EnsureApp();
    const TInstalledPrinters printers;
    // Finding the queue first separates a printer that Qt does not see from a print that fails.
    ASSERT_NO_THROW(printers.Find(kQueue));

    TRTFDocumentBuilder builder;
    builder.PrinterName = kQueue;
    TPrintOptions o;
    o.CopyCount = 2;
    builder.SetOptions(&o);
    korvant::report::TRtfStringStream source(PagesRtf(3));
    korvant::report::TTvFieldComputer host;
    // The result counts the document's pages, not the sheets: 3 here, although two copies make 6
    // pages in the file.
    EXPECT_EQ(builder.PrintRTFStream(source, &host), 3);

    QString jobs;
    const bool completed = WaitFor(
        [&] {
            // lpstat lists completed jobs under names that begin with the queue's name, so the
            // name shows up only once the job is done. `jobs` is replaced on each poll.
            RunTool(QStringLiteral("lpstat"),
                    {QStringLiteral("-W"), QStringLiteral("completed"), QStringLiteral("-o"),
                     QString::fromLatin1(kQueue)},
                    &jobs);
            return jobs.contains(QString::fromLatin1(kQueue));
        },
        60000);
    // Read after the wait, so that the message holds the log up to the failure.
    QFile log(dir_.path() + "/log/error_log");
    log.open(QIODevice::ReadOnly);
    ASSERT_TRUE(completed) << "jobben ble ikke fullført:\n" << log.readAll().toStdString();
    const QStringList files = JobFiles();
    ASSERT_EQ(files.size(), 1) << files.join(' ').toStdString();
    // Two copies, one after the other, in one job.
    EXPECT_EQ(PdfPages(dir_.path() + "/spool/" + files.front()), 6);
}

TEST_F(PrivateCups, PagesFromOtherTraysGoAsJobsOfTheirOwn) {
    const QString queue = QStringLiteral("korvant-skuffer");
    ASSERT_TRUE(AddTrayQueue(queue));
    EnsureApp();
    // The printer's own list, with the driver's names.
    const std::vector<TPaperSource> sources = PaperSourcesOf(queue.toStdString());
    // Automatic choice plus the two trays that AddTrayQueue writes into the driver. The size is
    // asserted because the lines below index into the list.
    ASSERT_EQ(sources.size(), 3u);
    EXPECT_EQ(sources[0].Id, "auto");
    EXPECT_EQ(sources[1].Id, "tray-1");
    EXPECT_EQ(sources[1].Name, "Skuff 1");
    EXPECT_EQ(sources[2].Id, "tray-2");
    // The cups-pdf queue offers none: its jobs never split.
    EXPECT_TRUE(PaperSourcesOf(kQueue).empty());

    // A letter: the first page from tray 1, the following ones from tray 2.
    TRTFDocumentBuilder builder;
    builder.PrinterName = queue.toStdString();
    TPrintOptions o = TwoTrayLetter();
    builder.SetOptions(&o);
    korvant::report::TRtfStringStream source(PagesRtf(3));
    korvant::report::TTvFieldComputer host;
    EXPECT_EQ(builder.PrintRTFStream(source, &host), 3);

    // A fresh daemon numbers its jobs from 1, so the two jobs of this print are 1 and 2.
    const bool completed =
        WaitFor([&] { return JobAttributes(1).Completed && JobAttributes(2).Completed; }, 60000);
    QFile log(dir_.path() + "/log/error_log");
    log.open(QIODevice::ReadOnly);
    ASSERT_TRUE(completed) << "jobbene ble ikke fullført:\n" << log.readAll().toStdString();
    EXPECT_EQ(JobAttributes(1).Source, "tray-1");
    EXPECT_EQ(JobAttributes(2).Source, "tray-2");
    const QStringList files = JobFiles();
    ASSERT_EQ(files.size(), 2) << files.join(' ').toStdString();
    // The first page alone and the two following ones: 1 + 2 makes the 3 pages reported above.
    EXPECT_EQ(PdfPages(dir_.path() + "/spool/" + files[0]), 1);
    EXPECT_EQ(PdfPages(dir_.path() + "/spool/" + files[1]), 2);
}

// The shipped help: every help context the program uses has a page and an anchor, and the
// pages' own links lead somewhere.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "online/help.h"
#include "support/ini.h"

namespace korvant::online {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = KORVANT_SOURCE_DIR;
// Built from the constant above. Such constants are initialised in the order they stand in the
// file, so this order must be kept.
const fs::path kHelp = kSource / "help";
const fs::path kMap = kHelp / "Korvant_help.map";

// The contexts of the main window: its menus (File, Edit, Settings, Help), its pages and the
// calculations page's sub-pages.
const std::set<int> kMainWindowContexts = {11, 12, 13, 14, 21, 22, 23, 31, 32};

// A file that cannot be opened gives an empty text, not an error, so a caller that needs the file
// must check for that. Bytes that are not valid UTF-8 are replaced silently, which is why the page
// test below decodes for itself.
QString readText(const fs::path& file) {
    QFile f(QString::fromStdString(file.string()));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

// A context in a .ui form, and in code (SetHelpContext or the property set by name).
const QRegularExpression& uiPattern() {
    // The number is the first capture. Other attributes may follow the name, and white space
    // between the tags may include line breaks, as in an indented form file.
    static const QRegularExpression re(QStringLiteral(
        R"re(<property\s+name="HelpContext"[^>]*>\s*<number>\s*(\d+)\s*</number>)re"));
    return re;
}
const QRegularExpression& codePattern() {
    // Only a number written out as the last argument is found; a context passed as a variable or a
    // named constant is not seen by the scan. The first argument of SetHelpContext may hold no
    // comma or semicolon, which keeps the match within one statement.
    static const QRegularExpression re(QStringLiteral(
        R"re((?:SetHelpContext\s*\([^,;]+,|(?:"HelpContext"|kHelpContextProperty)\s*,)\s*(\d+)\s*\))re"));
    return re;
}

// Every help context set in a .ui form or in code anywhere in the program's folders.
std::map<int, std::string> contextsInSources() {
    const QRegularExpression& ui = uiPattern();
    const QRegularExpression& code = codePattern();
    std::map<int, std::string> found;
    // The tests folder is not in this list, so the sample contexts in the test files do not count
    // as used by the program.
    for (const char* top : {"app", "calculator", "online", "controls", "report", "uninstall"}) {
        const fs::path root = kSource / top;
        // The directory iterator throws on a folder that does not exist.
        if (!fs::exists(root)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file()) continue;
            const std::string ext = entry.path().extension().string();
            const bool isUi = ext == ".ui";
            if (!isUi && ext != ".cpp" && ext != ".h") continue;
            const QString text = readText(entry.path());
            auto it = (isUi ? ui : code).globalMatch(text);
            while (it.hasNext()) {
                const int context = it.next().captured(1).toInt();
                // Zero means no context and is skipped. A context set in several files keeps the
                // first one met, and that name only serves the failure messages and the check on
                // context 80.
                if (context > 0) found.emplace(context, fs::relative(entry.path(), kSource));
            }
        }
    }
    return found;
}

// The anchors of a page: <a name="x"> and id="x".
std::set<QString> anchorsOf(const QString& html) {
    // Any name or id attribute with a non-empty value in double quotes counts, whatever tag it
    // stands in.
    static const QRegularExpression re(QStringLiteral(R"re(\b(?:name|id)\s*=\s*"([^"]+)")re"));
    std::set<QString> anchors;
    auto it = re.globalMatch(html);
    while (it.hasNext()) anchors.insert(it.next().captured(1));
    return anchors;
}

// What a map entry or a link names is a page of help/ with that anchor ("" for none).
::testing::AssertionResult pageHasAnchor(const QString& page, const QString& anchor) {
    const fs::path file = kHelp / page.toStdString();
    if (!fs::is_regular_file(file)) return ::testing::AssertionFailure() << "no page " << file;
    if (anchor.isEmpty()) return ::testing::AssertionSuccess();
    if (!anchorsOf(readText(file)).count(anchor))
        return ::testing::AssertionFailure()
               << page.toStdString() << " has no anchor " << anchor.toStdString();
    return ::testing::AssertionSuccess();
}

TEST(HelpPages, EveryContextTheProgramUsesHasAPageAndAnchor) {
    std::map<int, std::string> contexts = contextsInSources();
    // Reading a missing key with [] adds an empty string, so a scan that found nothing fails here
    // instead of letting the loop run on the main window's contexts alone.
    ASSERT_EQ(contexts[80], "calculator/form_kalkulator.ui");  // the scan reads the forms
    // A context the scan already found keeps its file name, since emplace does not overwrite.
    for (int c : kMainWindowContexts) contexts.emplace(c, "the main window");
    for (const auto& [context, where] : contexts) {
        std::string entry;
        ASSERT_TRUE(support::IniReadKey(kMap, "", std::to_string(context), "", entry))
            << "context " << context << " (" << where << ") is not in " << kMap;
        const QString value = QString::fromLatin1(entry.c_str()).trimmed();
        // An entry leasing#rente gives the page leasing.htm and the anchor rente. An entry laan
        // has no hash, so it gives laan.htm and an empty anchor, and then only the page is
        // checked.
        const qsizetype hash = value.indexOf(QLatin1Char('#'));
        const QString page = (hash < 0 ? value : value.left(hash)) + QStringLiteral(".htm");
        const QString anchor = hash < 0 ? QString() : value.mid(hash + 1);
        EXPECT_TRUE(pageHasAnchor(page, anchor)) << "context " << context << " (" << where << ")";
    }
}

TEST(HelpPages, EveryMapEntryLeadsToAPage) {
    const QString map = readText(kMap);
    ASSERT_FALSE(map.isEmpty());
    // With the multiline option each line is tried on its own. The page needs at least one
    // character, so a line with nothing before the hash or after the equals sign is not counted. A
    // missing anchor group is captured as empty.
    static const QRegularExpression line(
        QStringLiteral(R"re(^(\d+)=([^#\r\n]+)(?:#([^\r\n]*))?)re"),
        QRegularExpression::MultilineOption);
    int entries = 0;
    auto it = line.globalMatch(map);
    while (it.hasNext()) {
        const auto m = it.next();
        ++entries;
        EXPECT_TRUE(pageHasAnchor(m.captured(2).trimmed() + QStringLiteral(".htm"),
                                  m.captured(3).trimmed()))
            << m.captured(0).toStdString();
    }
    // Without this a pattern that matched no line would let the test pass.
    EXPECT_GT(entries, 0);
}

TEST(HelpPages, PagesAreUtf8WithATitleAndTheirLinksResolve) {
    static const QRegularExpression href(QStringLiteral(R"re(href\s*=\s*"([^"]*)")re"));
    for (const auto& entry : fs::directory_iterator(kHelp)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".htm" && ext != ".html") continue;
        const std::string name = entry.path().filename().string();
        QFile f(QString::fromStdString(entry.path().string()));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        const QByteArray bytes = f.readAll();
        QStringDecoder utf8(QStringDecoder::Utf8);
        // The decoding happens on the conversion to QString, so the error flag may only be asked
        // for after this line.
        const QString html = utf8(bytes);
        EXPECT_FALSE(utf8.hasError()) << name << " is not UTF-8";
        EXPECT_TRUE(html.contains(QStringLiteral("charset=\"utf-8\""))) << name;
        EXPECT_TRUE(html.contains(QRegularExpression(QStringLiteral("<title>[^<]+</title>"))))
            << name;
        auto it = href.globalMatch(html);
        while (it.hasNext()) {
            const QString link = it.next().captured(1);
            if (link.startsWith(QStringLiteral("http")) ||
                link.startsWith(QStringLiteral("mailto:")))
                continue;
            const qsizetype hash = link.indexOf(QLatin1Char('#'));
            QString page = hash < 0 ? link : link.left(hash);
            // A link such as #rente names an anchor on the page it stands in.
            if (page.isEmpty()) page = QString::fromStdString(name);
            EXPECT_TRUE(pageHasAnchor(page, hash < 0 ? QString() : link.mid(hash + 1)))
                << name << " links " << link.toStdString();
        }
    }
}

TEST(HelpPages, ContextsAreFoundWhereverTheyAreSet) {
    // The patterns the scan above relies on, on the ways a context is set.
    const QRegularExpression& ui = uiPattern();
    const QRegularExpression& code = codePattern();
    EXPECT_EQ(ui.match(QStringLiteral("<property name=\"HelpContext\" stdset=\"0\"><number>21"
                                      "</number></property>"))
                  .captured(1),
              QStringLiteral("21"));
    EXPECT_EQ(code.match(QStringLiteral("SetHelpContext(ui_->pgLaan, 31);")).captured(1),
              QStringLiteral("31"));
    EXPECT_EQ(code.match(QStringLiteral("w->setProperty(\"HelpContext\", 22);")).captured(1),
              QStringLiteral("22"));
    EXPECT_EQ(code.match(QStringLiteral("setProperty(kHelpContextProperty, 14)")).captured(1),
              QStringLiteral("14"));
}

}  // namespace
}  // namespace korvant::online

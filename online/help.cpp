/*
 * Finds and shows the program's help, from a numeric context to a page in a single help window. F1
 * reaches an event filter on the application, which looks up the context of the widget or menu
 * item; the topic maps turn that into a page name, and the page must exist within the help file's
 * folder before the window is sent to it. The registered files, maps, last failure and external
 * opener are shared in one static state. A help file must be registered first: that also installs
 * the filter, and without one each request fails.
 */
#include "online/help.h"

#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMenu>
#include <QObject>
#include <QVariant>
#include <QWidget>
#include <system_error>

#include "online/help_form.h"
#include "platform/qt/qt_text.h"
#include "support/folders.h"
#include "support/ini.h"
#include "support/log.h"

namespace korvant::online {

namespace fs = std::filesystem;

namespace {

// F1 in a window without a help command of its own: the context of the focused control (or of
// its nearest parent that has one), else the contents.
class THelpBugFixer : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // The keypad flag is ignored, but F1 with Shift, Ctrl or Alt is left to others.
        if ((key->key() != Qt::Key_F1 && key->key() != Qt::Key_Help) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        // A filter on the application also sees keys sent to objects that are not widgets, such as
        // native windows. Those must pass, or the key would never reach the widget.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget) return false;
        if (qobject_cast<THelpForm*>(widget->window())) return true;  // already in the help
        // In an open menu the item under the cursor has the context.
        auto* menu = qobject_cast<QMenu*>(widget);
        if (menu && menu->activeAction()) {
            // An item without a context, its parents included, falls back to that of the menu.
            const int context = HelpContextOf(menu->activeAction());
            ShowContextHelp(context ? context : HelpContextOf(widget));
            return true;
        }
        ShowContextHelp(HelpContextOf(widget));
        return true;
    }
};

struct THelpState {
    std::vector<fs::path> files;
    std::vector<fs::path> maps;
    // Set while the filter is installed, which keeps later registrations from adding another.
    QObject* handler = nullptr;
    std::string lastFailure;
    TExternalOpener opener;
};

THelpState& state() {
    static THelpState s;
    return s;
}

// Returns false so that callers can record, log and leave in one statement.
bool fail(const std::string& reason) {
    state().lastFailure = reason;
    support::LogLine(
        platform::ToCp1252(QStringLiteral("Hjelp: ") + QString::fromStdString(reason)));
    return false;
}

// The error_code form does not throw; a path that cannot be examined counts as no file.
bool isRegularFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

bool isHtml(const fs::path& p) {
    const QString ext = QString::fromStdString(p.extension().string()).toLower();
    return ext == QStringLiteral(".htm") || ext == QStringLiteral(".html");
}

QString pathText(const fs::path& p) { return QString::fromStdString(p.string()); }

bool show(int context, bool contents) {
    THelpState& s = state();
    // Cleared at each attempt, so a success leaves no old reason behind.
    s.lastFailure.clear();
    if (s.files.empty()) return fail("ingen hjelpefil er registrert");
    // Only the file registered first is shown; later ones are merely listed.
    const fs::path& file = s.files.front();
    if (!isRegularFile(file)) return fail("hjelpefilen " + file.string() + " finnes ikke");
    if (!isHtml(file)) {
        // Only the desktop's viewer can show such a file, and only from its start.
        if (!OpenExternal(QUrl::fromLocalFile(pathText(file))))
            return fail("kan ikke åpne " + file.string());
        return true;
    }
    const QString query = contents ? QString() : HelpQuery(context);
    // Checks the page before the window is touched, so a missing page leaves an open help window
    // as it was. The resolved address is not used here; Navigate gets the file and the query.
    if (!ResolveHelpPage(file, query))
        return fail("finner ikke siden " + query.toStdString() + " ved " + file.string());
    THelpForm& form = THelpForm::Instance();
    form.Navigate(file, query);
    // Help asked for in a modal dialog (F1 in the calculator) must be usable while the dialog
    // waits: it is modal above it then, and beside the main window otherwise.
    QWidget* modal = QApplication::activeModalWidget();
    const Qt::WindowModality wanted = modal && modal != &form ? Qt::ApplicationModal : Qt::NonModal;
    if (form.windowModality() != wanted) {
        // Qt applies a changed modality only when a window is shown anew, hence hide before the
        // change and show after it.
        form.hide();
        form.setWindowModality(wanted);
    }
    form.show();
    form.raise();
    form.activateWindow();
    return true;
}

}  // namespace

void SetHelpContext(QObject* object, int context) {
    if (object) object->setProperty(kHelpContextProperty, context);
}

// Climbs from the object through its parents to the first non-zero number. A field without a
// context in a group with 120 gives 120; a 0 on the field does not stop the search. 0 means none
// was found.
int HelpContextOf(const QObject* object) {
    for (const QObject* o = object; o; o = o->parent()) {
        const QVariant v = o->property(kHelpContextProperty);
        bool ok = false;
        const int context = v.toInt(&ok);
        if (ok && context != 0) return context;
    }
    return 0;
}

// A bare name is sought in the data directory, then in the program folder; a relative path with a
// folder only from the program folder. If nothing is found the path comes back unchanged, so
// callers must still test that it exists.
fs::path CompleteHelpFile(const fs::path& file) {
    if (file.empty() || file.is_absolute()) return file;
    if (!file.has_parent_path()) {
        for (const fs::path& folder : {support::DataDir(), support::ProgramFolder()})
            if (isRegularFile(folder / file)) return folder / file;
        return file;
    }
    const fs::path fromProgram = support::ProgramFolder() / file;
    if (isRegularFile(fromProgram)) return fromProgram;
    return file;
}

bool RegisterHelpFile(const fs::path& file) {
    const fs::path completed = CompleteHelpFile(file);
    if (!isRegularFile(completed)) {
        fail("hjelpefilen " + file.string() + " finnes ikke og er ikke registrert");
        return false;
    }
    THelpState& s = state();
    s.files.push_back(completed);
    // Without an application object there is nothing to filter; the next registration tries again.
    if (!s.handler && qApp) {
        s.handler = new THelpBugFixer(qApp);
        qApp->installEventFilter(s.handler);
    }
    return true;
}

bool RegisterTopicMap(const fs::path& file) {
    const fs::path completed = CompleteHelpFile(file);
    if (!isRegularFile(completed)) {
        fail("emnekartet " + file.string() + " finnes ikke og er ikke registrert");
        return false;
    }
    state().maps.push_back(completed);
    return true;
}

bool InstallProgramHelp() {
    const fs::path pages = support::ProgramFolder() / "helpfiles";
    if (!RegisterHelpFile(pages / "index.html")) return false;
    const fs::path map = pages / (support::BaseName() + "_help.map");
    // Skipped when the program folder has a map of the same name, which PageMapFile can return.
    // The map is optional and does not affect the result.
    if (isRegularFile(map) && !isRegularFile(support::ProgramFolder() / map.filename()))
        RegisterTopicMap(map);
    return true;
}

const std::vector<fs::path>& HelpFiles() { return state().files; }
const std::vector<fs::path>& TopicMaps() { return state().maps; }

// Forgets files, maps and failure and removes the filter and the window, but leaves the external
// opener in place.
void ResetHelp() {
    THelpState& s = state();
    s.files.clear();
    s.maps.clear();
    s.lastFailure.clear();
    if (s.handler) {
        if (qApp) qApp->removeEventFilter(s.handler);
        delete s.handler;
        s.handler = nullptr;
    }
    if (THelpForm* form = THelpForm::Existing()) delete form;
}

// The path in the program folder is returned even if no file is there; HelpQuery tests it before
// reading.
fs::path PageMapFile() {
    const std::string name = support::BaseName() + "_help.map";
    const fs::path inData = support::DataDir() / name;
    if (isRegularFile(inData)) return inData;
    return support::ProgramFolder() / name;
}

QString HelpQuery(int context) {
    const std::string key = std::to_string(context);
    // The program's own map comes first, then the registered ones in order, and the first entry
    // with a page wins. For context 120 the entry "calc#sum" gives "calc.htm#sum", "#sum" is
    // passed over, and no entry in any map gives "120.htm".
    std::vector<fs::path> maps{PageMapFile()};
    for (const fs::path& m : state().maps) maps.push_back(m);
    for (const fs::path& map : maps) {
        std::string value;
        if (!isRegularFile(map) || !support::IniReadKey(map, "", key, "", value)) continue;
        const QString entry = platform::FromCp1252(value).trimmed();
        const qsizetype hash = entry.indexOf(QLatin1Char('#'));
        QString page = (hash < 0 ? entry : entry.left(hash)).trimmed();
        const QString anchor = hash < 0 ? QString() : entry.mid(hash + 1).trimmed();
        if (page.isEmpty()) continue;  // a line without a page is no entry
        if (!page.endsWith(QStringLiteral(".htm"), Qt::CaseInsensitive) &&
            !page.endsWith(QStringLiteral(".html"), Qt::CaseInsensitive))
            page += QStringLiteral(".htm");
        return anchor.isEmpty() ? page : page + QLatin1Char('#') + anchor;
    }
    return QString::fromStdString(key) + QStringLiteral(".htm");
}

std::optional<QUrl> ResolveHelpPage(const fs::path& helpFile, const QString& query) {
    const fs::path folder = helpFile.parent_path().lexically_normal();
    QString page = query;
    QString anchor;
    const qsizetype hash = query.indexOf(QLatin1Char('#'));
    if (hash >= 0) {
        page = query.left(hash);
        anchor = query.mid(hash + 1);
    }
    page.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // An empty page means the help file itself, so "#top" leads to that anchor in it.
    fs::path target = helpFile;
    if (!page.isEmpty()) {
        const fs::path relative(page.toStdString());
        // Joining an absolute path to the folder would replace the folder altogether.
        if (relative.is_absolute()) return std::nullopt;
        // Normalised before the comparison, so that ".." is judged by where it leads. From /h,
        // "a/../b.htm" becomes /h/b.htm and passes, while "../b.htm" becomes /b.htm, lies at
        // "../b.htm" from the folder and is refused.
        target = (folder / relative).lexically_normal();
        const fs::path inside = target.lexically_relative(folder);
        if (inside.empty() || *inside.begin() == "..") return std::nullopt;
    }
    if (!isRegularFile(target)) return std::nullopt;
    QUrl url = QUrl::fromLocalFile(pathText(target));
    // Set apart from the path because fromLocalFile would take "#" as part of the file name.
    if (!anchor.isEmpty()) url.setFragment(anchor);
    return url;
}

bool ShowHelpTopic(int context) { return show(context, false); }
bool ShowHelpContents() { return show(0, true); }
bool ShowContextHelp(int context) {
    return context > 0 ? ShowHelpTopic(context) : ShowHelpContents();
}

const std::string& LastHelpFailure() { return state().lastFailure; }

// Hands back the previous opener so that the caller can restore it; an empty one brings back the
// desktop's own handling.
TExternalOpener SetExternalOpener(TExternalOpener opener) {
    TExternalOpener old = std::move(state().opener);
    state().opener = std::move(opener);
    return old;
}

bool OpenExternal(const QUrl& url) {
    if (state().opener) return state().opener(url);
    return QDesktopServices::openUrl(url);
}

}  // namespace korvant::online

// The program's help: registered help files and topic maps, the page map that turns a numeric
// help context into a page and an anchor, the help window on the HTML pages, and the
// application's help handler (F1 in any window without its own help command).
//
// Help contexts are given to widgets and actions as the property "HelpContext" (an int): in a
// .ui file <property name="HelpContext" stdset="0"><number>21</number></property>, in code
// SetHelpContext. A missing help file, map or page makes help do nothing visible; the reason is
// written to the program log.
#pragma once

#include <QString>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QObject;

namespace korvant::online {

inline constexpr const char* kHelpContextProperty = "HelpContext";

void SetHelpContext(QObject* object, int context);
// The object's help context, or its nearest parent's that has one; 0 when none has.
int HelpContextOf(const QObject* object);

// A help file is registered only when it exists (the path is completed as below). The first
// one becomes the application's help file and installs the help handler. Returns whether it
// was registered.
bool RegisterHelpFile(const std::filesystem::path& file);
// A further page map, asked after the program's own for contexts it does not know.
bool RegisterTopicMap(const std::filesystem::path& file);
// The program's own help at start: program folder + "helpfiles/index.html". A page map that
// lies beside the pages instead of beside the program is registered as a topic map. False
// when the pages are not installed (help then does nothing visible).
bool InstallProgramHelp();
const std::vector<std::filesystem::path>& HelpFiles();
const std::vector<std::filesystem::path>& TopicMaps();
// Forgets every registration and closes the help window (tests).
void ResetHelp();

// A bare name is looked for in the data folder, then the program folder; a relative name with
// a folder is taken from the program folder when it exists there; otherwise the name as given.
std::filesystem::path CompleteHelpFile(const std::filesystem::path& file);

// The page map file: base name + "_help.map" in the data folder, else the program folder.
std::filesystem::path PageMapFile();

// The query a context gives: "page.htm" or "page.htm#anchor" from the page map (lines
// "context=page" or "context=page#anchor" outside any section), else "<context>.htm".
QString HelpQuery(int context);

// The page a query names inside the help file's folder, with its anchor as fragment; nothing
// when the query names no page there (a page outside the folder is never shown).
std::optional<QUrl> ResolveHelpPage(const std::filesystem::path& helpFile, const QString& query);

// Shows the topic of a context, or the contents, of the application's help file. False when
// nothing could be shown (logged).
bool ShowHelpTopic(int context);
bool ShowHelpContents();
// A context above 0 shows its topic, any other the contents.
bool ShowContextHelp(int context);

// Why the last help request showed nothing (empty after one that showed something).
const std::string& LastHelpFailure();

// Opens an address outside the program (web pages, mail, help files that are not HTML)
// through the desktop. Tests replace the opener; the default is QDesktopServices.
using TExternalOpener = std::function<bool(const QUrl& url)>;
TExternalOpener SetExternalOpener(TExternalOpener opener);
bool OpenExternal(const QUrl& url);

}  // namespace korvant::online

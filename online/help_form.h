// THelpForm: the help window. One at most, made on first use and freed when closed; resizable,
// 1073 x 698 at first. A browser on the help pages, with the contents, back and forward, and a
// search that finds the text in the page shown and, when it is not there, lists the pages
// that hold it.
#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <filesystem>

class QLabel;
class QLineEdit;
class QTextBrowser;
class QToolButton;

namespace korvant::online {

class THelpForm : public QWidget {
    Q_OBJECT
public:
    explicit THelpForm(QWidget* parent = nullptr);

    // The window, made and fitted on the screen when there is none.
    static THelpForm& Instance();
    static THelpForm* Existing();

    // Shows the help file's index page with the query (a page and anchor, or empty for the
    // contents). False when the query names no page there.
    bool Navigate(const std::filesystem::path& helpFile, const QString& query);

    QTextBrowser* Browser() const { return browser_; }
    // The address as the index page received it: file:///...index.html?query.
    const QUrl& Address() const { return address_; }
    // The page shown now (the last page when the search results are shown).
    QUrl Page() const;
    bool ShowingResults() const { return showingResults_; }

    // Finds the next place of the text in the page shown, from the top again at the end. When
    // the page does not hold it, the pages of the help folder that do are listed. False when no
    // page holds it.
    bool Find(const QString& text);

private:
    void browserAnchorClicked(const QUrl& url);
    void btnContentsClick();
    void edSearchReturn();
    bool ListPagesWith(const QString& text);
    bool InsideHelp(const QUrl& url) const;

    QTextBrowser* browser_ = nullptr;
    QLineEdit* edSearch_ = nullptr;
    QLabel* laSearch_ = nullptr;
    QToolButton* btnBack_ = nullptr;
    QToolButton* btnForward_ = nullptr;
    std::filesystem::path helpFile_;
    std::filesystem::path folder_;
    QUrl address_;
    bool showingResults_ = false;
    QString lastSearch_;
};

}  // namespace korvant::online

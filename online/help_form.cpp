#include "online/help_form.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "controls/widgets/form_base.h"
#include "online/help.h"
#include "platform/qt/qt_text.h"
#include "support/log.h"

namespace korvant::online {

namespace {

QPointer<THelpForm>& instance() {
    static QPointer<THelpForm> form;
    return form;
}

// Help pages are small; a larger file is not read for the search.
constexpr qint64 kMaxPageBytes = 4 * 1024 * 1024;

QToolButton* toolButton(QWidget* parent, const char* name, const QString& text, const char* icon) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setIcon(QIcon::fromTheme(QString::fromLatin1(icon)));
    b->setToolButtonStyle(b->icon().isNull() ? Qt::ToolButtonTextOnly
                                             : Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    return b;
}

}  // namespace

THelpForm::THelpForm(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("HelpForm"));
    setWindowTitle(QStringLiteral("Tavlo Hjelp"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1073, 698);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(6, 4, 6, 4);
    auto* btnContents = toolButton(this, "btnContents", QStringLiteral("Innhold"), "go-home");
    btnBack_ = toolButton(this, "btnBack", QStringLiteral("Tilbake"), "go-previous");
    btnForward_ = toolButton(this, "btnForward", QStringLiteral("Fram"), "go-next");
    auto* label = new QLabel(QStringLiteral("Søk:"), this);
    edSearch_ = new QLineEdit(this);
    edSearch_->setObjectName(QStringLiteral("edSearch"));
    edSearch_->setPlaceholderText(QStringLiteral("Ord eller uttrykk (Ctrl+F)"));
    edSearch_->setClearButtonEnabled(true);
    edSearch_->setMinimumWidth(240);
    label->setBuddy(edSearch_);
    auto* btnFind = toolButton(this, "btnFind", QStringLiteral("Finn neste"), "edit-find");
    laSearch_ = new QLabel(this);
    laSearch_->setObjectName(QStringLiteral("laSearch"));
    bar->addWidget(btnContents);
    bar->addWidget(btnBack_);
    bar->addWidget(btnForward_);
    bar->addSpacing(16);
    bar->addWidget(label);
    bar->addSpacing(4);
    bar->addWidget(edSearch_);
    bar->addWidget(btnFind);
    bar->addWidget(laSearch_, 1);

    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("browser"));
    browser_->setOpenLinks(false);
    browser_->setFrameShape(QFrame::NoFrame);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(browser_, 1);

    btnBack_->setEnabled(false);
    btnForward_->setEnabled(false);
    connect(browser_, &QTextBrowser::anchorClicked, this, &THelpForm::browserAnchorClicked);
    connect(browser_, &QTextBrowser::backwardAvailable, btnBack_, &QWidget::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, btnForward_, &QWidget::setEnabled);
    connect(btnBack_, &QToolButton::clicked, browser_, &QTextBrowser::backward);
    connect(btnForward_, &QToolButton::clicked, browser_, &QTextBrowser::forward);
    connect(btnContents, &QToolButton::clicked, this, &THelpForm::btnContentsClick);
    connect(edSearch_, &QLineEdit::returnPressed, this, &THelpForm::edSearchReturn);
    connect(btnFind, &QToolButton::clicked, this, &THelpForm::edSearchReturn);
    connect(edSearch_, &QLineEdit::textEdited, laSearch_, &QLabel::clear);
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        edSearch_->setFocus(Qt::ShortcutFocusReason);
        edSearch_->selectAll();
    });
    auto* next = new QShortcut(QKeySequence::FindNext, this);
    connect(next, &QShortcut::activated, this, &THelpForm::edSearchReturn);
    auto* back = new QShortcut(QKeySequence::Back, this);
    connect(back, &QShortcut::activated, browser_, &QTextBrowser::backward);
    auto* forward = new QShortcut(QKeySequence::Forward, this);
    connect(forward, &QShortcut::activated, browser_, &QTextBrowser::forward);
}

THelpForm& THelpForm::Instance() {
    QPointer<THelpForm>& form = instance();
    if (!form) {
        form = new THelpForm;
        controls::FitFormOnScreen(form);
    }
    return *form;
}

THelpForm* THelpForm::Existing() { return instance().data(); }

QUrl THelpForm::Page() const { return browser_->source(); }

bool THelpForm::Navigate(const std::filesystem::path& helpFile, const QString& query) {
    const std::optional<QUrl> page = ResolveHelpPage(helpFile, query);
    if (!page) return false;
    helpFile_ = helpFile;
    folder_ = helpFile.parent_path();
    browser_->setSearchPaths({QString::fromStdString(folder_.string())});
    // The pages' style sheet as the document's own, so every page and the search results
    // look alike whether or not a page links it.
    QFile css(QString::fromStdString((folder_ / "style.css").string()));
    if (css.size() <= kMaxPageBytes && css.open(QIODevice::ReadOnly))
        browser_->document()->setDefaultStyleSheet(QString::fromUtf8(css.readAll()));
    address_ = QUrl::fromLocalFile(QString::fromStdString(helpFile.string()));
    const qsizetype hash = query.indexOf(QLatin1Char('#'));
    address_.setQuery(hash < 0 ? query : query.left(hash));
    if (hash >= 0) address_.setFragment(query.mid(hash + 1));
    showingResults_ = false;
    browser_->setSource(*page);
    return true;
}

bool THelpForm::InsideHelp(const QUrl& url) const {
    if (!url.isLocalFile() || folder_.empty()) return false;
    const QString folder = QDir::cleanPath(QString::fromStdString(folder_.string()));
    const QString file = QDir::cleanPath(url.toLocalFile());
    return file.startsWith(folder + QLatin1Char('/')) && QFileInfo(file).isFile();
}

void THelpForm::browserAnchorClicked(const QUrl& link) {
    const QString scheme = link.scheme().toLower();
    if (scheme == QStringLiteral("http") || scheme == QStringLiteral("https") ||
        scheme == QStringLiteral("mailto")) {
        OpenExternal(link);
        return;
    }
    const QUrl url = browser_->source().resolved(link);
    if (!InsideHelp(url)) {
        support::LogLine(platform::ToCp1252(QStringLiteral("Hjelp: lenken ") + link.toString() +
                                            QStringLiteral(" fører ut av hjelpen")));
        return;
    }
    const bool fromResults = showingResults_;
    showingResults_ = false;
    browser_->setSource(url);
    if (fromResults && !lastSearch_.isEmpty()) browser_->find(lastSearch_);
}

void THelpForm::btnContentsClick() {
    if (!helpFile_.empty()) Navigate(helpFile_, QString());
}

void THelpForm::edSearchReturn() { Find(edSearch_->text().trimmed()); }

bool THelpForm::Find(const QString& text) {
    laSearch_->clear();
    lastSearch_ = text;
    if (edSearch_->text().trimmed() != text) edSearch_->setText(text);
    if (text.isEmpty()) return false;
    if (browser_->find(text)) return true;
    QTextCursor top = browser_->textCursor();
    top.movePosition(QTextCursor::Start);
    browser_->setTextCursor(top);
    if (browser_->find(text)) return true;
    return ListPagesWith(text);
}

bool THelpForm::ListPagesWith(const QString& text) {
    struct Hit {
        QString title;
        QUrl url;
    };
    std::vector<Hit> hits;
    const QDir dir(QString::fromStdString(folder_.string()));
    QStringList names =
        dir.entryList({QStringLiteral("*.htm"), QStringLiteral("*.html")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        QFile file(dir.filePath(name));
        if (file.size() > kMaxPageBytes || !file.open(QIODevice::ReadOnly)) continue;
        QTextDocument doc;
        doc.setHtml(QString::fromUtf8(file.readAll()));
        if (!doc.toPlainText().contains(text, Qt::CaseInsensitive)) continue;
        QString title = doc.metaInformation(QTextDocument::DocumentTitle).trimmed();
        if (title.isEmpty()) title = name;
        hits.push_back({title, QUrl::fromLocalFile(dir.filePath(name))});
    }
    if (hits.empty()) {
        laSearch_->setText(QStringLiteral("Fant ikke «%1» i hjelpen").arg(text));
        return false;
    }
    std::sort(hits.begin(), hits.end(),
              [](const Hit& a, const Hit& b) { return a.title.localeAwareCompare(b.title) < 0; });
    QString html = QStringLiteral(
                       "<html><head><link rel=\"stylesheet\" href=\"style.css\"></head><body>"
                       "<h1>Søk etter «%1»</h1><p>Teksten står ikke på siden du så på, men "
                       "på disse sidene:</p><ul>")
                       .arg(text.toHtmlEscaped());
    for (const Hit& h : hits)
        html += QStringLiteral("<li><a href=\"%1\">%2</a></li>")
                    .arg(h.url.toString(QUrl::FullyEncoded), h.title.toHtmlEscaped());
    html += QStringLiteral("</ul></body></html>");
    browser_->setHtml(html);
    showingResults_ = true;
    laSearch_->setText(hits.size() == 1 ? QStringLiteral("1 side")
                                        : QStringLiteral("%1 sider").arg(hits.size()));
    return true;
}

}  // namespace korvant::online

// Writes the PNGs of the leasing and loan pages into the folder given as the argument: each
// page in a window of the main window's size (788 x 595) with its menu bar, tool bar, page tabs
// and status footer, filled from a calculation file through the file manager and calculated by
// the real engine. Run under Xvfb by scripts/screenshots.
#include <QDir>
#include <QEventLoop>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/calc/calc_manager.h"
#include "app/calc/error_mng.h"
#include "app/persist/file_mng.h"
#include "app/ui/frames.h"
#include "controls/widgets/colors.h"
#include "controls/widgets/qt_text.h"
#include "controls/widgets/screenshot_program.h"

namespace {

class TMemoSink : public korvant::calc::TTextSink {
public:
    explicit TMemoSink(QPlainTextEdit* memo) : memo_(memo) {}
    void SetText(const std::string& text) override {
        memo_->setPlainText(korvant::controls::FromCp1252(text));
    }

private:
    QPlainTextEdit* memo_;
};

void wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool Shoot(const QDir& dir) {
    using namespace korvant;

    calc::TCalcManager manager;
    QWidget window;
    window.setObjectName(QStringLiteral("FormMain"));
    window.resize(788, 595);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* menu = new QMenuBar(&window);
    for (const char* m : {"&Fil", "&Rediger", "System&oppsett", "&Hjelp"})
        menu->addMenu(QString::fromUtf8(m));
    layout->addWidget(menu);
    auto* toolbar = new QWidget(&window);
    toolbar->setFixedHeight(33);
    controls::SetTintedBackground(toolbar, -20);
    layout->addWidget(toolbar);
    auto* tabs = new QTabWidget(&window);
    QFont bold = tabs->tabBar()->font();
    bold.setBold(true);
    tabs->tabBar()->setFont(bold);
    auto* leasing = new ui::TFrameLeasing(manager.Leasing);
    auto* laan = new ui::TFrameLaan(manager.Laan);
    tabs->addTab(new QWidget, QStringLiteral("&Kunde"));
    tabs->addTab(leasing, QStringLiteral("Alt. &Leasing"));
    tabs->addTab(laan, QStringLiteral("Alt. Lå&n"));
    tabs->addTab(new QWidget, QStringLiteral("&Beregninger"));
    tabs->addTab(new QWidget, QStringLiteral("&Utskrifter"));
    layout->addWidget(tabs, 1);
    auto* footer = new QWidget(&window);
    footer->setFixedHeight(63);
    controls::SetTintedBackground(footer, -20);
    auto* footerLayout = new QHBoxLayout(footer);
    auto* memoHint = new QPlainTextEdit(footer);
    auto* memoError = new QPlainTextEdit(footer);
    for (QPlainTextEdit* m : {memoHint, memoError}) {
        m->setReadOnly(true);
        m->setFrameShape(QFrame::NoFrame);
        m->setFocusPolicy(Qt::NoFocus);
        m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    memoHint->setFixedWidth(380);
    memoHint->setStyleSheet(QStringLiteral("color: navy; background: transparent"));
    memoError->setStyleSheet(QStringLiteral("color: maroon; background: transparent"));
    footerLayout->addWidget(memoHint);
    footerLayout->addWidget(memoError, 1);
    layout->addWidget(footer);

    TMemoSink sink(memoError);
    calc::TErrorMng status(sink, manager);
    persist::TFileMng files(&window, {nullptr, leasing, laan, nullptr});
    files.OpenFile(KORVANT_SCREENSHOT_FILE);
    window.show();
    wait(1300);  // the calculations' one-second debounce

    bool ok = true;
    struct Page {
        QWidget* frame;
        const char* png;
        bool leasing;
    };
    for (const Page& p :
         {Page{leasing, "page-leasing.png", true}, Page{laan, "page-laan.png", false}}) {
        tabs->setCurrentWidget(p.frame);
        status.SetHideLeasing(!p.leasing);
        status.SetHideLaan(p.leasing);
        QWidget* focus = p.leasing
                             ? static_cast<QWidget*>(leasing->findChild<QWidget*>("edRentesats"))
                             : laan->findChild<QWidget*>("edLaanebelop");
        focus->setFocus(Qt::TabFocusReason);
        memoHint->setPlainText(focus->statusTip());
        wait(100);
        ok = controls::SavePng(window.grab(), dir, p.png) && ok;
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) { return korvant::controls::RunScreenshots(argc, argv, Shoot); }

// The list a grid cell opens under itself (TPopupListbox) and its typed search (TListSearch):
// typed characters collect into a search text that selects the first entry beginning with it.
#pragma once

#include <QListWidget>
#include <QString>
#include <QStringList>

namespace korvant::controls {

class TListSearch {
public:
    static constexpr int kMaxLength = 31;
    // A pause longer than this starts a new search text.
    static constexpr int kPauseMs = 2000;

    // Adds a typed character (after a long pause the text starts afresh; a full text takes no
    // more) and returns the index of the first entry beginning with the text (without regard
    // to case), or -1.
    int Type(QChar c, const QStringList& entries);
    // Backspace and Esc.
    void Clear() { text_.clear(); }
    const QString& Text() const { return text_; }

private:
    QString text_;
    qint64 last_ = 0;
};

// A borderless list under a cell: as wide as the cell, the column's colour and font, as high
// as the smaller of the entry count and the drop-down count in items, plus 4 pixels. Enter, a
// click or a double click chooses; Esc with no search text, or a click outside, closes it.
class TPopupListbox : public QListWidget {
    Q_OBJECT
public:
    explicit TPopupListbox(QWidget* parent = nullptr);

    // Fills and shows the list below `cell` (global coordinates; above it when the screen
    // has no room below) with the entry equal to `current` selected.
    void Open(const QRect& cell, const QStringList& entries, const QString& current,
              const QFont& font, const QColor& color, int dropDownCount);
    // The height Open gives for a count of entries.
    int ListHeight(int entries, int dropDownCount) const;
    TListSearch& Search() { return search_; }
    // Passes a typed character to the search.
    void TypeKey(QChar c);

signals:
    void Chosen(const QString& text);
    void Closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Choose();

    TListSearch search_;
    QStringList entries_;
};

}  // namespace korvant::controls

#pragma once

// The widget behind TListBox. It paints only the rows in view and only as much of each line as
// can show, so appending and scrolling cost the same at the millionth line as at the first.
//
// The list keeps its own first visible line; the scroll bar follows it once per pass of the event
// loop, so a burst of lines moves the scroll bar (and tells assistive technology that it moved)
// once, not once a line. Assistive technology sees the lines as the items of a list
// (accessibility.cpp), made only when it asks for them.

#include "platform/text/strings.hpp"

#include <QAbstractScrollArea>
#include <functional>
#include <string_view>

namespace divanel::platform {

class ListView final : public QAbstractScrollArea {
    Q_OBJECT

public:
    static constexpr int kRowHeight = 13;

    ListView(const TStrings& items, QWidget* parent);

    // The list gained a line.
    void itemsChanged();
    void setTopIndex(int index);
    int topIndex() const { return top_; }
    int count() const;
    int currentRow() const { return current_; }
    // Whole rows that fit in the list.
    int visibleRows() const;
    // A line, whole.
    std::string_view line(int row) const;
    // The text of a row as it is drawn: just what can show of it.
    QString visibleText(int row) const;
    // Where a row is drawn, in the viewport's coordinates (outside it when not in view).
    QRect rowRect(int row) const;

    std::function<void(const QPoint& globalPosition, bool fromKeyboard)> onContextMenu;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int lastTop() const;
    void scheduleScrollBar();
    void syncScrollBar();
    void setCurrent(int row);
    void tellFocusedRow();

    const TStrings& items_;
    int top_ = 0;
    int current_ = -1;
    bool scrollBarDue_ = false;
};

} // namespace divanel::platform

#pragma once

// The widget behind TListBox. It paints only the rows in view and only as much of each line as
// can show, so appending and scrolling cost the same at the millionth line as at the first.

#include "platform/text/strings.hpp"

#include <QAbstractScrollArea>
#include <functional>

namespace divanel::platform {

class ListView final : public QAbstractScrollArea {
    Q_OBJECT
    Q_PROPERTY(int topIndex READ topIndex)
    Q_PROPERTY(int count READ count)
    Q_PROPERTY(int currentRow READ currentRow)
    Q_PROPERTY(int visibleRows READ visibleRows)

public:
    static constexpr int kRowHeight = 13;

    ListView(const TStrings& items, QWidget* parent);

    // The list gained a line.
    void itemsChanged();
    void setTopIndex(int index);
    int topIndex() const;
    int count() const;
    int currentRow() const { return current_; }
    // Whole rows that fit in the list.
    int visibleRows() const;
    // The text of a row as it is drawn: just what can show of it.
    QString visibleText(int row) const;

    std::function<void(const QPoint& globalPosition)> onContextMenu;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void updateRange();
    void setCurrent(int row);
    QRect rowRect(int row) const;

    const TStrings& items_;
    int current_ = -1;
};

} // namespace divanel::platform

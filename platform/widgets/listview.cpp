#include "platform/widgets/listview.hpp"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionFocusRect>
#include <algorithm>

namespace divanel::platform {

namespace {

constexpr int kTextMargin = 2;

// Glyphs of the list's font are at least a pixel wide, so a line never needs more characters
// than the list has pixels; a few more cover zero-width marks.
constexpr int kSpareCharacters = 16;

} // namespace

ListView::ListView(const TStrings& items, QWidget* parent)
    : QAbstractScrollArea(parent)
    , items_(items) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(1);
    updateRange();
}

int ListView::count() const {
    return static_cast<int>(items_.Count());
}

int ListView::visibleRows() const {
    // From the control's own height, so it holds before the viewport is laid out.
    return std::max(1, (height() - 2 * frameWidth()) / kRowHeight);
}

int ListView::topIndex() const {
    return verticalScrollBar()->value();
}

void ListView::setTopIndex(int index) {
    // The scroll bar clamps to what the list can scroll: with n rows in view, the first visible
    // line is at most count - n.
    verticalScrollBar()->setValue(index);
}

void ListView::itemsChanged() {
    updateRange();
    const int newest = count() - 1;
    if (newest >= topIndex() && newest < topIndex() + visibleRows() + 1) {
        viewport()->update(rowRect(newest));
    }
}

void ListView::updateRange() {
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(visibleRows());
    bar->setRange(0, std::max(0, count() - visibleRows()));
}

QRect ListView::rowRect(int row) const {
    return {0, (row - topIndex()) * kRowHeight, viewport()->width(), kRowHeight};
}

QString ListView::visibleText(int row) const {
    const std::string_view line = items_[static_cast<std::size_t>(row)];
    const auto limit = static_cast<std::size_t>(viewport()->width() + kSpareCharacters);
    std::size_t characters = 0;
    std::size_t end = 0;
    while (end < line.size() && characters < limit) {
        ++end;
        while (end < line.size() && (static_cast<unsigned char>(line[end]) & 0xC0U) == 0x80U) {
            ++end;
        }
        ++characters;
    }
    return QString::fromUtf8(line.data(), static_cast<qsizetype>(end));
}

void ListView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(viewport());
    const int first = topIndex();
    const int last = std::min(count(), first + visibleRows() + 1);
    const QPalette& colors = palette();
    for (int row = first; row < last; ++row) {
        const QRect rect = rowRect(row);
        const bool selected = row == current_;
        if (selected) {
            painter.fillRect(rect, colors.brush(QPalette::Highlight));
        }
        painter.setPen(colors.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter.drawText(rect.adjusted(kTextMargin, 0, 0, 0),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, visibleText(row));
    }
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rowRect(std::max(current_, first));
        focus.backgroundColor = colors.color(QPalette::Base);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

void ListView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateRange();
}

void ListView::setCurrent(int row) {
    if (count() == 0) {
        return;
    }
    current_ = std::clamp(row, 0, count() - 1);
    if (current_ < topIndex()) {
        setTopIndex(current_);
    } else if (current_ >= topIndex() + visibleRows()) {
        setTopIndex(current_ - visibleRows() + 1);
    }
    viewport()->update();
}

void ListView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const int row = topIndex() + static_cast<int>(event->position().y()) / kRowHeight;
        if (row < count()) {
            setCurrent(row);
        }
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void ListView::keyPressEvent(QKeyEvent* event) {
    const int page = visibleRows();
    const int from = std::max(current_, 0);
    const bool noModifier = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // Shift+F10 and the menu key open the context menu, at the current line.
    if ((event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) ||
        (event->key() == Qt::Key_Menu && event->modifiers() == Qt::NoModifier)) {
        if (onContextMenu) {
            onContextMenu(
                viewport()->mapToGlobal(rowRect(std::max(current_, topIndex())).center()));
        }
        return;
    }
    if (!noModifier) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Up:
        setCurrent(current_ < 0 ? 0 : from - 1);
        break;
    case Qt::Key_Down:
        setCurrent(current_ < 0 ? 0 : from + 1);
        break;
    case Qt::Key_PageUp:
        setCurrent(from - page + 1);
        break;
    case Qt::Key_PageDown:
        setCurrent(from + page - 1);
        break;
    case Qt::Key_Home:
        setCurrent(0);
        break;
    case Qt::Key_End:
        setCurrent(count() - 1);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
}

void ListView::contextMenuEvent(QContextMenuEvent* event) {
    if (onContextMenu) {
        const QPoint at =
            event->reason() == QContextMenuEvent::Mouse
                ? event->globalPos()
                : viewport()->mapToGlobal(rowRect(std::max(current_, topIndex())).center());
        onContextMenu(at);
    }
    event->accept();
}

void ListView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void ListView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

} // namespace divanel::platform

#include "platform/widgets/listview.hpp"

#include "core/utf8.hpp"
#include "platform/widgets/accessibility.hpp"

#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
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
    // A user who drags or wheels the scroll bar starts from where the list really is.
    verticalScrollBar()->installEventFilter(this);
    syncScrollBar();
    DescribeAsList(this);
}

bool ListView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == verticalScrollBar() && scrollBarDue_ &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::Wheel)) {
        syncScrollBar();
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

int ListView::count() const {
    return static_cast<int>(items_.Count());
}

int ListView::visibleRows() const {
    // From the control's own height, so it holds before the viewport is laid out.
    return std::max(1, (height() - 2 * frameWidth()) / kRowHeight);
}

int ListView::lastTop() const {
    // With n rows in view, the first visible line is at most count - n.
    return std::max(0, count() - visibleRows());
}

void ListView::setTopIndex(int index) {
    const int top = std::clamp(index, 0, lastTop());
    if (top != top_) {
        top_ = top;
        viewport()->update();
        scheduleScrollBar();
    }
}

void ListView::itemsChanged() {
    scheduleScrollBar(); // its range grew
    const int newest = count() - 1;
    if (newest >= top_ && newest < top_ + visibleRows() + 1) {
        viewport()->update(rowRect(newest));
    }
}

void ListView::scheduleScrollBar() {
    if (!scrollBarDue_) {
        scrollBarDue_ = true;
        QMetaObject::invokeMethod(this, &ListView::syncScrollBar, Qt::QueuedConnection);
    }
}

void ListView::syncScrollBar() {
    scrollBarDue_ = false;
    const int top = top_; // setRange may pass through scrollContentsBy on its way
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(visibleRows());
    bar->setRange(0, lastTop());
    bar->setValue(top);
    top_ = top;
}

void ListView::scrollContentsBy(int /*dx*/, int /*dy*/) {
    // The scroll bar moved: by the user, or following the list.
    if (verticalScrollBar()->value() != top_) {
        top_ = verticalScrollBar()->value();
        viewport()->update();
    }
}

QRect ListView::rowRect(int row) const {
    return {0, (row - top_) * kRowHeight, viewport()->width(), kRowHeight};
}

std::string_view ListView::line(int row) const {
    return items_[static_cast<std::size_t>(row)];
}

QString ListView::visibleText(int row) const {
    const std::string_view line = items_[static_cast<std::size_t>(row)];
    const std::string_view shown = core::firstCharacters(
        line, static_cast<std::size_t>(viewport()->width() + kSpareCharacters));
    return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
}

void ListView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(viewport());
    const int first = top_;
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
    top_ = std::min(top_, lastTop());
    syncScrollBar();
}

void ListView::setCurrent(int row) {
    if (count() == 0) {
        return;
    }
    current_ = std::clamp(row, 0, count() - 1);
    if (current_ < top_) {
        setTopIndex(current_);
    } else if (current_ >= top_ + visibleRows()) {
        setTopIndex(current_ - visibleRows() + 1);
    }
    viewport()->update();
    if (hasFocus()) {
        tellFocusedRow();
    }
}

void ListView::tellFocusedRow() {
    // A screen reader reads the line the focus is on, as in any list.
    if (QAccessible::isActive() && current_ >= 0) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(current_);
        QAccessible::updateAccessibility(&event);
    }
}

void ListView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const int row = top_ + static_cast<int>(event->position().y()) / kRowHeight;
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
            onContextMenu(viewport()->mapToGlobal(rowRect(std::max(current_, top_)).center()),
                          true);
        }
        return;
    }
    // Ctrl+C (and whatever else the desktop calls copy) puts the chosen line, whole, on the
    // clipboard: the newest line while none is chosen.
    if (event->matches(QKeySequence::Copy)) {
        if (count() > 0) {
            const std::string_view whole = line(current_ >= 0 ? current_ : count() - 1);
            QGuiApplication::clipboard()->setText(
                QString::fromUtf8(whole.data(), static_cast<qsizetype>(whole.size())));
        }
        event->accept();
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
        const bool mouse = event->reason() == QContextMenuEvent::Mouse;
        onContextMenu(mouse ? event->globalPos()
                            : viewport()->mapToGlobal(rowRect(std::max(current_, top_)).center()),
                      !mouse);
    }
    event->accept();
}

void ListView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
    // After the list's own focus event, which Qt sends once this handler returns.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (hasFocus()) {
                tellFocusedRow();
            }
        },
        Qt::QueuedConnection);
}

void ListView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

} // namespace divanel::platform

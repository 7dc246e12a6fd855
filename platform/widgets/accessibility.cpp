/*
 * Installs a factory in Qt's accessibility layer that describes the transcript ListView, widgets
 * tagged with a kind property, and an invisible per-window Announcer. The list's description makes
 * LineItem objects lazily, one per row that is asked for, registers each with Qt and caches its id
 * so later queries reuse it. SetAccessibleKind and DescribeAsList install the factory first, then
 * drop any description Qt already built with another role, so the factory is consulted on the next
 * query. Announce stores text on the window's Announcer and, from a queued call, raises a name
 * change and a show event for it.
 */
#include "platform/widgets/accessibility.hpp"

#include "platform/widgets/listview.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <unordered_map>

namespace divanel::platform {

namespace {

// The dynamic property that describe reads back; it holds the AccessibleKind as an int.
constexpr const char* kKindProperty = "divanelAccessibleKind";
constexpr const char* kAnnouncerName = "divanelAnnouncer";

// An out-of-range kind falls through the switch to Client.
QAccessible::Role roleOf(AccessibleKind kind) {
    switch (kind) {
    case AccessibleKind::Window:
        return QAccessible::Window;
    case AccessibleKind::Image:
        return QAccessible::Graphic;
    }
    return QAccessible::Client;
}

// One line of the transcript list.
class LineItem final : public QAccessibleInterface {
public:
    // Holds only the list and a row number, so the item follows whatever line is at that row, not
    // one fixed line.
    LineItem(ListView* list, int row)
        : list_(list)
        , row_(row) {}

    int row() const { return row_; }
    const ListView* list() const { return list_; }

    // The QPointer turns null once the ListView is destroyed, and a row at or beyond a shrunken
    // count makes the item invalid rather than out of range.
    bool isValid() const override { return list_ != nullptr && row_ < list_->count(); }
    // No QObject backs an item, so Qt knows it only by the id it was registered under.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return list_ != nullptr ? list_->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return list_ != nullptr ? QAccessible::queryAccessibleInterface(list_.data()) : nullptr;
    }
    QAccessibleInterface* childAt(int /*x*/, int /*y*/) const override { return nullptr; }
    QAccessibleInterface* child(int /*index*/) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface* /*child*/) const override { return -1; }

    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name || !isValid()) {
            return {};
        }
        // Read fresh on each query, as UTF-8, so a changed line is reported as it now stands.
        const std::string_view line = list_->line(row_);
        return QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
    }
    void setText(QAccessible::Text /*t*/, const QString& /*text*/) override {}

    // Rows scrolled out of view report an empty rectangle; visible rows map their viewport
    // rectangle to screen coordinates.
    QRect rect() const override {
        if (!isValid() || !inView()) {
            return {};
        }
        const QRect row = list_->rowRect(row_);
        return {list_->viewport()->mapToGlobal(row.topLeft()), row.size()};
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        // The list's current row is the selected item, and it counts as focused only while the
        // list widget itself has the focus.
        const bool current = row_ == list_->currentRow();
        state.selectable = true;
        state.focusable = true;
        state.selected = current;
        state.focused = current && list_->hasFocus();
        state.offscreen = !inView();
        return state;
    }

private:
    // Rows from topIndex up to but not including topIndex plus visibleRows; with top 10 and 5
    // visible rows, rows 10 to 14 are in view.
    bool inView() const {
        return row_ >= list_->topIndex() && row_ < list_->topIndex() + list_->visibleRows();
    }

    QPointer<ListView> list_;
    int row_;
};

// The transcript list: its lines are its items, each made when it is first asked for.
class TranscriptList final : public QAccessibleWidget {
public:
    // Built by describe for a ListView, with the List role.
    explicit TranscriptList(ListView* list)
        : QAccessibleWidget(list, QAccessible::List) {}

    // The items were registered with Qt, so they are released through their ids rather than
    // deleted directly.
    ~TranscriptList() override {
        for (const auto& [row, id] : items_) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }

    // Every line counts as a child, though few of them ever get an item.
    int childCount() const override { return view()->count(); }

    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= view()->count()) {
            return nullptr;
        }
        // A row already asked for returns the registered item found by its cached id, so each row
        // gets one item for the list description's lifetime.
        if (const auto found = items_.find(index); found != items_.end()) {
            return QAccessible::accessibleInterface(found->second);
        }
        auto* item = new LineItem(view(), index);
        // Registration hands the item to Qt's registry, and the id is kept for lookup and for the
        // destructor.
        items_.emplace(index, QAccessible::registerAccessibleInterface(item));
        return item;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* item = dynamic_cast<const LineItem*>(child);
        // An item from another list, or an interface that is not a LineItem, gives -1.
        return item != nullptr && item->list() == view() ? item->row() : -1;
    }

    // x and y are screen coordinates. A point outside the viewport, or below the last line, has no
    // child.
    QAccessibleInterface* childAt(int x, int y) const override {
        const QWidget* viewport = view()->viewport();
        const QPoint local = viewport->mapFromGlobal(QPoint(x, y));
        if (!viewport->rect().contains(local)) {
            return nullptr;
        }
        // With topIndex 100, a point three row heights below the viewport top gives row 103.
        const int row = view()->topIndex() + local.y() / ListView::kRowHeight;
        return row < view()->count() ? child(row) : nullptr;
    }

    // Nothing is focused while the list lacks the focus or has no current row (-1).
    QAccessibleInterface* focusChild() const override {
        return view()->hasFocus() && view()->currentRow() >= 0 ? child(view()->currentRow())
                                                               : nullptr;
    }

private:
    ListView* view() const { return static_cast<ListView*>(widget()); }

    // Mutable because Qt's child and childAt are const, yet they fill this cache.
    mutable std::unordered_map<int, QAccessible::Id> items_;
};

// Describes a picture widget and also offers Qt's image interface, so a screen reader can query a
// description, size and position.
class Picture final : public QAccessibleWidget, public QAccessibleImageInterface {
public:
    explicit Picture(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Graphic) {}

    // Only the image interface is answered here; every other request goes to the widget's normal
    // handling.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ImageInterface) {
            return static_cast<QAccessibleImageInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }
    // The accessible description is preferred, and the accessible name stands in when the
    // description is empty.
    QString imageDescription() const override {
        const QString description = widget()->accessibleDescription();
        return description.isEmpty() ? widget()->accessibleName() : description;
    }
    // The part of the picture that shows: it is clipped to the control.
    QSize imageSize() const override { return widget()->size(); }
    QPoint imagePosition() const override { return widget()->mapToGlobal(QPoint(0, 0)); }
};

// A window's notification object: a widget of no size that is never drawn.
class Announcer final : public QWidget {
public:
    // A child of the window with zero geometry, no focus and no mouse, so showing it changes
    // nothing a user sees or clicks.
    explicit Announcer(QWidget* window)
        : QWidget(window) {
        setObjectName(QString::fromLatin1(kAnnouncerName));
        setGeometry(0, 0, 0, 0);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // The last announced text, which Notice reports as the accessible name.
    QString said;
};

// The Notification-role description of an Announcer. Its only content is the announced text.
class Notice final : public QAccessibleWidget {
public:
    explicit Notice(Announcer* announcer)
        : QAccessibleWidget(announcer, QAccessible::Notification) {}

    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? static_cast<const Announcer*>(widget())->said : QString();
    }
};

// Checked in order: the ListView by exact class name, then an Announcer, then the kind property. A
// widget matching none, or a non-widget, gets nullptr, which leaves the description to Qt's other
// factories.
QAccessibleInterface* describe(const QString& className, QObject* object) {
    if (className == QLatin1String(ListView::staticMetaObject.className())) {
        return new TranscriptList(static_cast<ListView*>(object));
    }
    if (!object->isWidgetType()) {
        return nullptr;
    }
    auto* widget = static_cast<QWidget*>(object);
    if (auto* announcer = dynamic_cast<Announcer*>(widget)) {
        return new Notice(announcer);
    }
    // Widgets never given a kind have no such property, so they are left to Qt.
    const QVariant kind = widget->property(kKindProperty);
    if (!kind.isValid()) {
        return nullptr;
    }
    // An int that is neither enumerator gets nullptr.
    switch (static_cast<AccessibleKind>(kind.toInt())) {
    case AccessibleKind::Window:
        return new QAccessibleWidget(widget, QAccessible::Window);
    case AccessibleKind::Image:
        return new Picture(widget);
    }
    return nullptr;
}

// Reuses the first Announcer among the window's direct children, so each window keeps one;
// otherwise it makes and shows one.
Announcer* announcerOf(QWidget* window) {
    for (QObject* child : window->children()) {
        if (auto* announcer = dynamic_cast<Announcer*>(child)) {
            return announcer;
        }
    }
    auto* announcer = new Announcer(window);
    announcer->show();
    return announcer;
}

// Qt describes a widget the first time anyone asks, which may be while it is being built, before
// it is what it will be; that description is dropped so the next question gets the right one.
void describeAnew(QWidget* widget, QAccessible::Role role) {
    // Only a description with a different role is deleted. One that already has the right role is
    // kept, together with its id.
    QAccessibleInterface* described = QAccessible::queryAccessibleInterface(widget);
    if (described != nullptr && described->role() != role) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(described));
    }
}

} // namespace

// The static flag installs the factory once. Called before the application object exists, it does
// nothing, so a later call can still install it.
void InstallAccessibility() {
    static bool installed = false;
    if (!installed && QCoreApplication::instance() != nullptr) {
        // Factories installed last are asked first: this one must come after the application
        // object has installed Qt's own.
        QAccessible::installFactory(describe);
        installed = true;
    }
}

void SetAccessibleKind(QWidget* widget, AccessibleKind kind) {
    InstallAccessibility();
    // Set before describeAnew, so the rebuilt description finds the property.
    widget->setProperty(kKindProperty, static_cast<int>(kind));
    describeAnew(widget, roleOf(kind));
    if (kind == AccessibleKind::Window) {
        // Made with the window, so it shows with it and not at the first announcement.
        describeAnew(announcerOf(widget), QAccessible::Notification);
    }
}

void DescribeAsList(QWidget* list) {
    InstallAccessibility();
    describeAnew(list, QAccessible::List);
}

// The work runs from the event queue, after the current handler returns. The lambda holds its own
// copy of the text, and each announcement overwrites the previous one.
void Announce(QWidget* window, const QString& text) {
    Announcer* announcer = announcerOf(window);
    QMetaObject::invokeMethod(
        announcer,
        [announcer, text] {
            announcer->said = text;
            // The name changes first, so the text is already in place when the show event makes it
            // be read.
            QAccessibleEvent named(announcer, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&named);
            QAccessibleEvent shown(announcer, QAccessible::ObjectShow);
            QAccessible::updateAccessibility(&shown);
        },
        Qt::QueuedConnection);
}

} // namespace divanel::platform

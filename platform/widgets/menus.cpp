/*
 * Wraps a QMenu and its actions: AddItem creates the action and the TMenuItem bound to it, whose
 * Click runs the item's handler through RunHandler with re-entry blocked. The two popup methods
 * differ only in whether the first action is highlighted.
 */
#include "platform/widgets/menus.hpp"

#include "platform/widgets/form.hpp"
#include "platform/widgets/qt_bridge.hpp"

#include <QAction>
#include <QMenu>

namespace divanel::platform {

TMenuItem::TMenuItem(std::string name, QAction* action)
    : TComponent(std::move(name))
    , action_(action) {
    action->setObjectName(QString::fromStdString(Name()));
    // The action is the connection's context object, so the connection goes when the action is
    // destroyed.
    QObject::connect(action, &QAction::triggered, action, [this] { Click(); });
}

void TMenuItem::Click() {
    // A handler that runs a nested event loop could see this item triggered again before it
    // returns.
    if (running_) {
        return;
    }
    running_ = true;
    action_->setEnabled(false);
    RunHandler(onClick_); // which lets no exception through
    action_->setEnabled(true);
    running_ = false;
}

TPopupMenu::TPopupMenu(std::string name, TWinControl& owner)
    : TComponent(std::move(name))
    , menu_(new QMenu(widgetOf(owner))) {
    menu_->setObjectName(QString::fromStdString(Name()));
}

TPopupMenu::~TPopupMenu() = default;

TMenuItem& TPopupMenu::AddItem(std::string itemName, std::string_view caption) {
    QAction* action = menu_->addAction(toQt(caption));
    // The item's constructor is private and reached through friendship, so make_unique cannot
    // build it.
    items_.push_back(std::unique_ptr<TMenuItem>(new TMenuItem(std::move(itemName), action)));
    return *items_.back();
}

void TPopupMenu::Popup(int screenX, int screenY) {
    menu_->popup(QPoint(screenX, screenY));
}

void TPopupMenu::PopupFromKeyboard(int screenX, int screenY) {
    menu_->popup(QPoint(screenX, screenY));
    // An empty menu has no first action to highlight.
    if (!menu_->actions().isEmpty()) {
        menu_->setActiveAction(menu_->actions().constFirst());
    }
}

} // namespace divanel::platform

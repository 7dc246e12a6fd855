/*
 * Builds the list box over a ListView that reads the box's own TStrings, and relays each change
 * the strings report to the view so it can repaint and reschedule its scroll bar.
 */
#include "platform/widgets/listbox.hpp"

#include "platform/widgets/listview.hpp"
#include "platform/widgets/menus.hpp"
#include "platform/widgets/qt_bridge.hpp"

#include <algorithm>
#include <climits>

namespace divanel::platform {

TListBox::TListBox(std::string name, TWinControl& parent)
    : TWinControl(std::move(name), new ListView(items_, widgetOf(parent)))
    , view_(static_cast<ListView*>(widgetOf(*this))) {
    items_.SetOnChange([this] { view_->itemsChanged(); });
}

void TListBox::SetTopIndex(std::size_t index) {
    // The view takes an int, so a larger index is capped at INT_MAX first; the view then clamps it
    // to the last top it can reach.
    view_->setTopIndex(static_cast<int>(std::min<std::size_t>(index, INT_MAX)));
}

void TListBox::SetPopupMenu(TPopupMenu* menu) {
    if (menu == nullptr) {
        view_->onContextMenu = nullptr;
        return;
    }
    view_->onContextMenu = [menu](const QPoint& at, bool fromKeyboard) {
        if (fromKeyboard) {
            menu->PopupFromKeyboard(at.x(), at.y());
        } else {
            menu->Popup(at.x(), at.y());
        }
    };
}

} // namespace divanel::platform

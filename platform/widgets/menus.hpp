#pragma once

// Context menus and their items.

#include "platform/widgets/component.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QMenu;

namespace divanel::platform {

class TMenuItem : public TComponent {
public:
    void SetOnClick(TNotifyEvent handler) { onClick_ = std::move(handler); }
    // Runs the handler. While it runs (a modal dialog, a save that waits for a slow reader,
    // during which the window goes on working) the item is shown unavailable and a click on
    // it does nothing, so the handler never runs inside itself.
    void Click();

private:
    friend class TPopupMenu;
    TMenuItem(std::string name, QAction* action);

    QAction* action_;
    TNotifyEvent onClick_;
    bool running_ = false;
};

class TPopupMenu : public TComponent {
public:
    TPopupMenu(std::string name, TWinControl& owner);
    ~TPopupMenu() override;
    TMenuItem& AddItem(std::string itemName, std::string_view caption);
    // Opens the menu at a point of the screen, nothing highlighted, as a mouse click opens it.
    void Popup(int screenX, int screenY);
    // Opens the menu as a key opens it: its first item highlighted, so Enter chooses it.
    void PopupFromKeyboard(int screenX, int screenY);

private:
    QMenu* menu_;
    std::vector<std::unique_ptr<TMenuItem>> items_;
};

} // namespace divanel::platform

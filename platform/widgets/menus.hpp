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
    void Click();

private:
    friend class TPopupMenu;
    TMenuItem(std::string name, QAction* action);

    TNotifyEvent onClick_;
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

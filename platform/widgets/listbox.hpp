#pragma once

// The list box: the transcript's control.

#include "platform/text/strings.hpp"
#include "platform/widgets/component.hpp"

#include <cstddef>
#include <string>

namespace divanel::platform {

class ListView;
class TPopupMenu;

// A list of lines, one row each, 13 pixels high; a line wider than the list is cut at its right
// edge (no horizontal scrolling). Ctrl+C copies the chosen line whole (the newest while none is
// chosen), so a long line can be read elsewhere.
class TListBox : public TWinControl {
public:
    TListBox(std::string name, TWinControl& parent);
    TStrings& Items() { return items_; }
    const TStrings& Items() const { return items_; }
    // Scrolls so the line of that index is at the top, as far as the list can scroll.
    void SetTopIndex(std::size_t index);
    // The menu a right click (or the menu key, or Shift+F10) opens.
    void SetPopupMenu(TPopupMenu* menu);

private:
    TStrings items_;
    ListView* view_;
};

} // namespace divanel::platform

#pragma once

// A page container: pages of which one is shown at a time.

#include "platform/widgets/component.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QStackedWidget;

namespace divanel::platform {

class TPage : public TWinControl {
private:
    friend class TNotebook;
    TPage(std::string name, QWidget* widget)
        : TWinControl(std::move(name), widget) {}
};

class TNotebook : public TWinControl {
public:
    TNotebook(std::string name, TWinControl& parent);

    TPage& AddPage(std::string pageName);
    // Shows the page of that name and hides the other.
    void SetActivePage(std::string_view pageName);

private:
    TPage& Page(std::string_view pageName) const;

    QStackedWidget* stack_;
    std::vector<std::unique_ptr<TPage>> pages_;
};

} // namespace divanel::platform

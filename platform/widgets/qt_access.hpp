#pragma once

// The Qt side of the components, which the program never sees: for the platform's own code,
// and for the tests and benchmarks that look into the window or stand in for the user. The
// program includes components.hpp only.

#include "platform/widgets/components.hpp"

class QWidget;

namespace divanel::platform {

struct QtAccess {
    static QWidget* widget(const TControl& control) { return control.widget_; }
};

// The widget behind a control (for a form, its window).
inline QWidget* widgetOf(const TControl& control) {
    return QtAccess::widget(control);
}

} // namespace divanel::platform

#pragma once

// The Qt side of the components, which the program never sees: for the platform's own code,
// and for the tests and benchmarks that look into the window or stand in for the user. The
// program includes components.hpp only.

#include "platform/widgets/components.hpp"

class QWidget;

namespace divanel::platform {

struct QtAccess {
    static QWidget* widget(const TControl& control) { return control.widget_; }
    static void closeMainForm(TApplication& application) { application.mainForm_.reset(); }
};

// The widget behind a control (for a form, its window).
inline QWidget* widgetOf(const TControl& control) {
    return QtAccess::widget(control);
}

// Ends the main form and its window, as the end of the run does; for tests that make a fresh
// window each time.
inline void closeMainForm(TApplication& application) {
    QtAccess::closeMainForm(application);
}

} // namespace divanel::platform

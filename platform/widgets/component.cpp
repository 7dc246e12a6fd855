/*
 * Gives TControl and TWinControl their behaviour by forwarding each call to the wrapped QWidget.
 * Bounds, enabled state, font and accessible text pass straight through. The tab order is only
 * recorded here, and focus is requested through the bridge's widget access.
 */
#include "platform/widgets/component.hpp"

#include "platform/widgets/qt_bridge.hpp"

#include <QFont>
#include <QWidget>
#include <cstdlib>

namespace divanel::platform {

TControl::TControl(std::string name, QWidget* widget)
    : TComponent(std::move(name))
    , widget_(widget) {
    // The widget carries the component's name as its object name, so it can be found by that name
    // through Qt.
    widget_->setObjectName(QString::fromStdString(Name()));
}

void TControl::SetBounds(int left, int top, int width, int height) {
    widget_->setGeometry(left, top, width, height);
}

void TControl::SetEnabled(bool enabled) {
    widget_->setEnabled(enabled);
}

void TControl::SetFont(const TFont& font) {
    QFont qfont;
    // The machine may lack the named face; the nearest sans serif it has stands in.
    qfont.setFamilies(
        {toQt(font.Name), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    qfont.setStyleHint(QFont::SansSerif);
    // TFont keeps a negative height for pixels, so the absolute value is used: -11 gives 11-pixel
    // characters.
    qfont.setPixelSize(std::abs(font.Height));
    qfont.setBold(font.Bold);
    widget_->setFont(qfont);
}

void TControl::SetAccessibleName(std::string_view name) {
    widget_->setAccessibleName(toQt(name));
}

void TControl::SetAccessibleDescription(std::string_view description) {
    widget_->setAccessibleDescription(toQt(description));
}

void TWinControl::SetTabOrder(int order) {
    // Only stored here; nothing in this method passes it on to Qt.
    tabOrder_ = order;
}

void TWinControl::SetFocus() {
    widgetOf(*this)->setFocus(Qt::OtherFocusReason);
}

} // namespace divanel::platform

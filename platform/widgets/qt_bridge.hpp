#pragma once

// What the components' implementations share on the Qt side; no header of the platform's
// interface includes it.

#include "platform/widgets/component.hpp"
#include "platform/widgets/qt_access.hpp"

#include <QApplication>
#include <QColor>
#include <QMessageBox>
#include <QPalette>
#include <QString>
#include <QWidget>
#include <string_view>

namespace divanel::platform {

inline QString toQt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline QColor toQColor(TColor color) {
    if (color == clBtnFace) {
        return QApplication::palette().color(QPalette::Button);
    }
    return {static_cast<int>(color & 0xFFU), static_cast<int>((color >> 8U) & 0xFFU),
            static_cast<int>((color >> 16U) & 0xFFU)};
}

// Pages are marked so the Enter key can tell which page a control is on.
inline constexpr const char* kPageProperty = "divanelPage";

// The window a modal box belongs to.
inline QWidget* dialogParent() {
    return QApplication::activeWindow();
}

// Shows a modal box with one OK button and returns when it is dismissed. Its caption and the
// button's "OK" read the same in every language the desktop may speak.
void showMessageBox(QMessageBox::Icon icon, const QString& caption, const QString& text);

} // namespace divanel::platform

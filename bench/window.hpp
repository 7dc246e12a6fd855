#pragma once

// The program's window for benchmarks that drive it: started by divanel::startProgram, as the
// program starts it, on the offscreen platform unless QT_QPA_PLATFORM names another.

#include "app/Unit1.hpp"
#include "app/startup.hpp"
#include "platform/widgets/qt_access.hpp"

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QLineEdit>
#include <QScrollBar>
#include <QtGlobal>
#include <cstddef>
#include <string_view>

namespace divanel::bench {

inline void offscreenUnlessTold() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}

// Puts text into a box as a paste would.
inline void setText(const platform::TEdit& box, std::string_view text) {
    auto* edit = static_cast<QLineEdit*>(platform::widgetOf(box));
    edit->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

// The first line in view of a list, as its scroll bar shows it once the event loop has passed.
inline std::size_t firstLineInView(const platform::TListBox& list) {
    const auto* area = static_cast<const QAbstractScrollArea*>(platform::widgetOf(list));
    return static_cast<std::size_t>(area->verticalScrollBar()->value());
}

} // namespace divanel::bench

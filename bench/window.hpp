#pragma once

// The program's window for benchmarks that drive it: started by divanel::startProgram, as the
// program starts it, on the offscreen platform unless QT_QPA_PLATFORM names another.

#include "app/Unit1.hpp"
#include "app/startup.hpp"

#include <QByteArray>
#include <QtGlobal>

namespace divanel::bench {

inline void offscreenUnlessTold() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}

} // namespace divanel::bench

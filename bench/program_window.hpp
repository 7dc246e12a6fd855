#pragma once

// The program's window for benchmarks that drive it: on the offscreen platform unless
// QT_QPA_PLATFORM names another, and built as app/main.cpp builds it.

#include "app/Unit1.hpp"

#include <QByteArray>
#include <QtGlobal>

namespace divanel::bench {

inline void offscreenUnlessTold() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}

inline void createTheWindow(platform::TApplication& application) {
    application.Initialize();
    application.SetTitle("Divanel");
    application.SetDesktopFileName("br.org.divanel.Divanel");
    application.CreateForm(Form1);
}

} // namespace divanel::bench

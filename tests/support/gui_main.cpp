// The window tests run on Qt's offscreen platform, with the program's application object and a
// real event loop.

#include "support/gui.hpp"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

divanel::platform::TApplication* theApplication = nullptr;

} // namespace

divanel::platform::TApplication& divanel::testing::application() {
    return *theApplication;
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The user's settings folder is a fresh one, so a test can see that nothing was stored.
    const QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    divanel::platform::TApplication app(argc, argv);
    theApplication = &app;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

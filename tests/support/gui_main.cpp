// The window tests run on Qt's offscreen platform, with the program's application object and a
// real event loop.

#include "support/gui.hpp"

#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <string_view>

namespace {

divanel::platform::TApplication* theApplication = nullptr;

} // namespace

divanel::platform::TApplication& divanel::tests::application() {
    return *theApplication;
}

int main(int argc, char** argv) {
    // --lang=NAME: the desktop's language for this run, whatever the machine's. It has to be
    // in the environment before the application starts.
    for (int i = 1; i < argc; ++i) {
        if (const std::string_view arg = argv[i]; arg.starts_with("--lang=")) {
            qputenv("LANG",
                    QByteArray(arg.substr(7).data(), static_cast<qsizetype>(arg.size() - 7)));
            for (const char* overriding : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) {
                qunsetenv(overriding);
            }
            std::copy(argv + i + 1, argv + argc + 1, argv + i);
            --argc;
            --i;
        }
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The user's settings folder is a fresh one, so a test can see that nothing was stored.
    const QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    divanel::platform::TApplication app(argc, argv);
    theApplication = &app;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

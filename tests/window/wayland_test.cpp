// The window native on Wayland, under a real compositor (weston.sh starts weston's headless
// backend and runs this program on it). A compositor may maximise or make full screen any
// window, and weston ends a client that then draws a maximised window at another size than the
// one it gave: the window must come back to its own size and go on answering.

#include "support/gui.hpp"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QWindow>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace divanel::tests {
namespace {

platform::TApplication* theApplication = nullptr;

// The states the compositor gives the window, as its native window hears them: a request the
// window makes changes QWindow::windowStates() at once, before the compositor has answered.
class HeardStates final : public QObject {
public:
    std::vector<Qt::WindowStates> heard;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowStateChange) {
            heard.push_back(static_cast<QWindow*>(watched)->windowStates() & ~Qt::WindowActive);
        }
        return false;
    }
};

class WaylandWindow : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        native()->installEventFilter(&compositor);
    }

    QWindow* native() const { return window()->windowHandle(); }

    bool heard(Qt::WindowStates state, std::size_t since) const {
        return std::find(compositor.heard.begin() + static_cast<std::ptrdiff_t>(since),
                         compositor.heard.end(), state) != compositor.heard.end();
    }

    HeardStates compositor;
};

TEST_F(WaylandWindow, RunsNativelyAtItsOwnSize) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"));
    EXPECT_EQ(window()->size(), QSize(568, 403));
    EXPECT_EQ(native()->size(), QSize(568, 403));
}

// Qt's own title bar asks the compositor for these states as its maximise button does
// (QWindow::setWindowStates); weston grants both to any window.
TEST_F(WaylandWindow, MaximisedOrFullScreenItComesBackAndAnswersATurn) {
    for (auto [what, state] : {std::pair{"maximised", Qt::WindowMaximized},
                               std::pair{"full screen", Qt::WindowFullScreen}}) {
        SCOPED_TRACE(what);
        const std::size_t since = compositor.heard.size();
        native()->setWindowStates(state);
        // The compositor's answer, then the window's own request to be normal again, answered.
        ASSERT_TRUE(QTest::qWaitFor([&] { return heard(state, since); }, 10000))
            << "the compositor never gave the state";
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return !compositor.heard.empty() && compositor.heard.back() == Qt::WindowNoState &&
                       heard(state, since);
            },
            10000))
            << "the window stays " << compositor.heard.back();
        EXPECT_EQ(window()->size(), QSize(568, 403));
        EXPECT_EQ(native()->size(), QSize(568, 403));
        EXPECT_TRUE(window()->updatesEnabled());
        EXPECT_TRUE(window()->isVisible());
    }
    // Each line drawn is a commit the compositor checks against the state it last gave, and
    // each waits for the compositor to have taken the one before: a window the compositor had
    // ended would never see the reply.
    start();
    waitForLines(1);
    say(QStringLiteral("Tenho medo do meu pai."));
    EXPECT_EQ(lines(), 3U);
    EXPECT_EQ(window()->size(), QSize(568, 403));
}

} // namespace

platform::TApplication& application() {
    return *theApplication;
}

} // namespace divanel::tests

int main(int argc, char** argv) {
    // Native Wayland, even where an X server is reachable too.
    qputenv("QT_QPA_PLATFORM", "wayland");
    // The headless compositor has no seat, and Qt 6.4's Wayland text input follows the missing
    // seat on a key release; the window itself needs no input method.
    qputenv("QT_IM_MODULE", "none");
    const QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    divanel::platform::TApplication app(argc, argv);
    divanel::tests::theApplication = &app;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

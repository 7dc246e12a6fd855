// Focus is visible on every control that takes it: a screenshot of the control with the focus
// differs from one without, and nothing moves.

#include "support/gui.hpp"

#include <QImage>
#include <map>

namespace divanel::tests {
namespace {

struct Control {
    const char* name;
    bool conversationPage;
    friend void PrintTo(const Control& control, std::ostream* out) { *out << control.name; }
};

// Pixels that differ between two pictures of the same size.
int changedPixels(const QImage& a, const QImage& b) {
    EXPECT_EQ(a.size(), b.size());
    int changed = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y) {
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
            changed += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        }
    }
    return changed;
}

class FocusIsVisible : public WindowTest, public ::testing::WithParamInterface<Control> {
protected:
    // Presses Tab until the control has the focus, as a keyboard user moves it.
    void tabTo(QWidget* control) {
        for (int presses = 0; presses < 8 && !control->hasFocus(); ++presses) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        ASSERT_TRUE(control->hasFocus()) << "Tab never reached " << GetParam().name;
    }

    // The picture of the control as it is drawn now, caret hidden (it blinks).
    QImage shot(QWidget* control) {
        QApplication::setCursorFlashTime(0);
        return control->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // Where the window's own controls are (Qt's inner widgets left out).
    std::map<std::string, QRect> layout() {
        std::map<std::string, QRect> places;
        for (QWidget* widget : window()->findChildren<QWidget*>()) {
            if (!widget->objectName().isEmpty() && !widget->objectName().startsWith("qt_")) {
                places[widget->objectName().toStdString()] = widget->geometry();
            }
        }
        return places;
    }
};

TEST_P(FocusIsVisible, AScreenshotWithTheFocusDiffersAndNothingMoves) {
    if (GetParam().conversationPage) {
        start();
        say("oi"); // a transcript with a few lines, one of which becomes current below
    }
    auto* control = find(GetParam().name);
    tabTo(control);
    if (std::string(GetParam().name) == "chat") {
        QTest::keyClick(control, Qt::Key_End); // a current line, the newest, drawn as selected
    }
    // The focus elsewhere on the page, moved by the keyboard as it will come back.
    QTest::keyClick(control, Qt::Key_Tab);
    ASSERT_FALSE(control->hasFocus());
    const auto before = layout();
    const QImage without = shot(control);

    tabTo(control);
    const QImage with = shot(control);
    EXPECT_GE(changedPixels(without, with), 40)
        << GetParam().name << " looks the same with and without the focus";
    EXPECT_EQ(layout(), before) << "giving the focus moved something";
}

INSTANTIATE_TEST_SUITE_P(Controls, FocusIsVisible,
                         ::testing::Values(Control{"Button1", false}, Control{"nome", false},
                                           Control{"chat", true}, Control{"Dizer", true},
                                           Control{"input", true}),
                         [](const auto& control) { return std::string(control.param.name); });

// The list shows which line is current with the focus on it: the focus frame moves with it.
TEST_F(WindowTest, TheListsFocusFrameFollowsItsCurrentLine) {
    start();
    say("oi");
    auto* chat = find("chat");
    QTest::keyClick(find("input"), Qt::Key_Tab, Qt::ShiftModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_TRUE(chat->hasFocus());
    QTest::keyClick(chat, Qt::Key_Home);
    const QImage first = chat->grab().toImage();
    QTest::keyClick(chat, Qt::Key_Down);
    const QImage second = chat->grab().toImage();
    EXPECT_GE(changedPixels(first, second), 40);
    EXPECT_EQ(chatList()->indexOfChild(chatList()->focusChild()), 1);
}

} // namespace
} // namespace divanel::tests

#include "platform/widgets/listview.hpp"
#include "support/gui.hpp"

#include <QClipboard>
#include <QElapsedTimer>

namespace divanel::testing {
namespace {

struct Pasted {
    const char* label;
    QString text;
    std::string said; // the user line's text after "Ana> "

    friend void PrintTo(const Pasted& pasted, std::ostream* out) { *out << pasted.label; }
};

class HostileInput : public WindowTest, public ::testing::WithParamInterface<Pasted> {};

// Whatever is pasted, the turn completes and the transcript holds the line as the file will.
TEST_P(HostileInput, TheTurnCompletesWithTheLineInWindows1252Form) {
    start();
    QGuiApplication::clipboard()->setText(GetParam().text);
    auto* input = find<QLineEdit>("input");
    input->setFocus();
    QTest::keyClick(input, Qt::Key_V, Qt::ControlModifier);
    pressEnter(input);
    ASSERT_EQ(lines(), 2U);
    EXPECT_EQ(line(1), "Ana> " + GetParam().said);
    waitForLines(3);
    EXPECT_TRUE(line(2).starts_with("Terapeuta> "));
    EXPECT_TRUE(find("Dizer")->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Pastes, HostileInput,
    ::testing::Values(Pasted{"tab", QString::fromUtf8("a\tb"), "a\tb"},
                      Pasted{"controls",
                             QString::fromUtf8("a\x01\x1b"
                                               "b"),
                             "a\x01\x1b"
                             "b"},
                      Pasted{"newline", QString::fromUtf8("primeira\nsegunda"), "primeira"},
                      Pasted{"crlf", QString::fromUtf8("primeira\r\nsegunda"), "primeira"},
                      Pasted{"rtl", QString::fromUtf8("\u05e9\u05dc\u05d5\u05dd \u200fok"),
                             "???? ?ok"},
                      Pasted{"combining", QString::fromUtf8("na\u0303o sei"), "não sei"},
                      // Three code points: a face, a hand, and the skin tone that modifies it.
                      Pasted{"emoji", QString::fromUtf8("Eu 😀👍🏽"), "Eu ???"}),
    [](const auto& paste) { return std::string(paste.param.label); });

TEST_F(WindowTest, AMegabyteLineIsSaidAndDrawnOnlyAsFarAsItShows) {
    start();
    const QString big(1 << 20, QLatin1Char('x'));
    typeInto("input", big);
    pressEnter(find("input"));
    ASSERT_EQ(lines(), 2U);
    EXPECT_EQ(line(1).size(), 5U + (1U << 20));
    waitForLines(3);
    auto* list = find<platform::ListView>("chat");
    // The list draws a bounded slice of the line, not the megabyte.
    EXPECT_LT(list->visibleText(1).size(), 1000);
    EXPECT_TRUE(list->visibleText(1).startsWith("Ana> xxx"));
    const QImage shot = list->grab().toImage();
    EXPECT_EQ(shot.width(), 553);
    // The window still answers: another turn goes through.
    say("oi");
    EXPECT_EQ(line(3), "Ana> oi");
}

} // namespace
} // namespace divanel::testing

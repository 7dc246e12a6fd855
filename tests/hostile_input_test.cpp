#include "platform/widgets/listview.hpp"
#include "support/gui.hpp"

#include <QClipboard>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QMimeData>
#include <algorithm>
#include <functional>

namespace divanel::tests {
namespace {

struct Pasted {
    const char* label;
    QString text;
    QString shown;    // what the box holds after the paste
    std::string said; // the user line's text after "Ana> "

    friend void PrintTo(const Pasted& pasted, std::ostream* out) { *out << pasted.label; }
};

class HostileInput : public WindowTest, public ::testing::WithParamInterface<Pasted> {};

// Whatever is pasted, the box shows no more than its first line, the turn completes and the
// transcript holds the line as the file will.
TEST_P(HostileInput, TheTurnCompletesWithTheLineInWindows1252Form) {
    start();
    QGuiApplication::clipboard()->setText(GetParam().text);
    auto* input = find<QLineEdit>("input");
    input->setFocus();
    QTest::keyClick(input, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(input->text(), GetParam().shown);
    pressEnter(input);
    ASSERT_EQ(lines(), 2U);
    EXPECT_EQ(line(1), "Ana> " + GetParam().said);
    waitForLines(3);
    EXPECT_TRUE(line(2).starts_with("Terapeuta> "));
    EXPECT_TRUE(find("Dizer")->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Pastes, HostileInput,
    ::testing::Values(
        Pasted{"tab", QString::fromUtf8("a\tb"), QString::fromUtf8("a\tb"), "a\tb"},
        Pasted{"controls",
               QString::fromUtf8("a\x01\x1b"
                                 "b"),
               QString::fromUtf8("a\x01\x1b"
                                 "b"),
               "a\x01\x1b"
               "b"},
        Pasted{"newline", QString::fromUtf8("primeira\nsegunda"), "primeira", "primeira"},
        Pasted{"crlf", QString::fromUtf8("primeira\r\nsegunda"), "primeira", "primeira"},
        Pasted{"cr", QString::fromUtf8("primeira\rsegunda\nterceira"), "primeira", "primeira"},
        Pasted{"leading newline", QString::fromUtf8("\nsegunda"), "", ""},
        Pasted{"rtl", QString::fromUtf8("\u05e9\u05dc\u05d5\u05dd \u200fok"),
               QString::fromUtf8("\u05e9\u05dc\u05d5\u05dd \u200fok"), "???? ?ok"},
        Pasted{"combining", QString::fromUtf8("na\u0303o sei"), QString::fromUtf8("na\u0303o sei"),
               "não sei"},
        // Three code points: a face, a hand, and the skin tone that modifies it.
        Pasted{"emoji", QString::fromUtf8("Eu 😀👍🏽"), QString::fromUtf8("Eu 😀👍🏽"),
               "Eu ???"}),
    [](const auto& paste) {
        std::string name = paste.param.label;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// Every way text goes into a box, into the middle of what it holds: the text goes in up to its
// first line break, and the rest of the box stays as it was.
struct Insertion {
    const char* label;
    std::function<void(QLineEdit*, const QString&)> insert;
    friend void PrintTo(const Insertion& insertion, std::ostream* out) { *out << insertion.label; }
};

class InsertedText : public WindowTest, public ::testing::WithParamInterface<Insertion> {};

TEST_P(InsertedText, GoesInUpToItsFirstLineBreak) {
    for (const char* box : {"nome", "input"}) {
        if (std::string(box) == "input") {
            start();
        }
        auto* edit = find<QLineEdit>(box);
        edit->setFocus();
        edit->setText("abc");
        edit->setCursorPosition(1);
        GetParam().insert(edit, QString::fromUtf8("Xé\r\nY"));
        EXPECT_EQ(edit->text().toStdString(), "aXébc") << box;
        EXPECT_EQ(edit->cursorPosition(), 3) << box;
        edit->clear();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, InsertedText,
    ::testing::Values(
        Insertion{"ctrl_v",
                  [](QLineEdit* edit, const QString& text) {
                      QGuiApplication::clipboard()->setText(text);
                      QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
                  }},
        Insertion{"shift_insert",
                  [](QLineEdit* edit, const QString& text) {
                      QGuiApplication::clipboard()->setText(text);
                      QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier);
                  }},
        Insertion{"drop",
                  [](QLineEdit* edit, const QString& text) {
                      QMimeData data;
                      data.setText(text);
                      // Dropped where the cursor is, after the drag came over the box.
                      const QPointF at =
                          edit->inputMethodQuery(Qt::ImCursorRectangle).toRectF().center();
                      QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton,
                                            Qt::NoModifier);
                      QApplication::sendEvent(edit, &enter);
                      QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                      QApplication::sendEvent(edit, &drop);
                  }},
        Insertion{"input_method",
                  [](QLineEdit* edit, const QString& text) {
                      QInputMethodEvent composed;
                      composed.setCommitString(text);
                      QApplication::sendEvent(edit, &composed);
                  }},
        Insertion{"insert", [](QLineEdit* edit, const QString& text) { edit->insert(text); }}),
    [](const auto& insertion) { return std::string(insertion.param.label); });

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
} // namespace divanel::tests

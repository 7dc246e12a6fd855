// What assistive technology is told of the window, read in the process through Qt's own
// accessibility interfaces. Qt's offscreen platform sends no accessibility events; the desktop
// tests (tests/accessibility) read the events, and all of this, through the accessibility bus.

#include "support/gui.hpp"

#include <QAccessible>
#include <QAccessibleInterface>

namespace divanel::tests {
namespace {

// Reads what the window tells assistive technology through Qt's in-process accessibility
// interfaces, built on WindowTest's support (start, say, find, form, line, lines). Each test
// starts the session, drives it with keys or typed lines, then checks roles, names, focus and
// selection on the interfaces that describe() and notification() return. The transcript is checked
// as a list with one item per line. The notification object is checked as the place where each
// therapist line is announced. The picture is checked as a graphic with an image interface.
// describe() returns whatever Qt's queryAccessibleInterface gives, which can be null.
QAccessibleInterface* describe(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget);
}

// The window's notification object, whose name is what was last announced.
QAccessibleInterface* notification(QWidget* window) {
    // Searches only the window's direct children, in order, and returns the first with the
    // Notification role; it returns null when there is none, which the test reports through
    // ASSERT_NE.
    QAccessibleInterface* frame = describe(window);
    for (int i = 0; i < frame->childCount(); ++i) {
        if (frame->child(i)->role() == QAccessible::Notification) {
            return frame->child(i);
        }
    }
    return nullptr;
}

TEST_F(WindowTest, TheTranscriptIsAListOfItsLinesWithTheCurrentOneFocused) {
    start();
    say(QString::fromUtf8("Você está com medo?"));
    QAccessibleInterface* list = describe(find("chat"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->text(QAccessible::Name), "Diálogo");
    // The three lines expected after start() and one say() are the greeting, the user's line and
    // the reply.
    ASSERT_EQ(list->childCount(), 3);
    for (int row = 0; row < 3; ++row) {
        QAccessibleInterface* item = list->child(row);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->role(), QAccessible::ListItem);
        // The item's name is the transcript text of the same row, as the support's line() reads
        // it.
        EXPECT_EQ(item->text(QAccessible::Name).toStdString(), line(static_cast<std::size_t>(row)));
        EXPECT_EQ(list->indexOfChild(item), row);
        EXPECT_EQ(item->parent(), list);
        // Asking for the same row twice must give the same pointer; a fresh object per call would
        // fail this and the pointer comparisons with focusChild() below.
        EXPECT_EQ(list->child(row), item) << "one object per line, asked twice";
    }
    // Past the last row, child() gives null rather than an item.
    EXPECT_EQ(list->child(3), nullptr);

    auto* chat = find("chat");
    chat->setFocus(Qt::TabFocusReason);
    // End moves the current line to the last row, which must then be both focused and selected.
    QTest::keyClick(chat, Qt::Key_End);
    EXPECT_EQ(list->focusChild(), list->child(2));
    EXPECT_TRUE(list->child(2)->state().focused);
    EXPECT_TRUE(list->child(2)->state().selected);
    QTest::keyClick(chat, Qt::Key_Up);
    EXPECT_EQ(list->focusChild(), list->child(1));
    EXPECT_FALSE(list->child(2)->state().focused);
    // Tab takes the focus out of the list; the current line stays selected but no child reports
    // focus.
    QTest::keyClick(chat, Qt::Key_Tab);
    EXPECT_EQ(list->focusChild(), nullptr) << "the list without the focus has no focused line";
    EXPECT_TRUE(list->child(1)->state().selected);
}

TEST_F(WindowTest, AMillionLineTranscriptCountsAndReadsItsLastLine) {
    start();
    for (int i = 0; i < 1'000'000; ++i) {
        form().chat->Items().Add(i % 2 == 0 ? "Ana> uma linha" : "Terapeuta> outra linha");
    }
    QAccessibleInterface* list = describe(find("chat"));
    // The million lines added plus the one line already there after start().
    EXPECT_EQ(list->childCount(), 1'000'001);
    EXPECT_EQ(list->child(1'000'000)->text(QAccessible::Name), "Terapeuta> outra linha");
    EXPECT_EQ(list->indexOfChild(list->child(1'000'000)), 1'000'000);
}

TEST_F(WindowTest, EveryTherapistLineIsAnnouncedAndTheFocusStaysInTheInputBox) {
    // The notification object exists before start() and holds an empty name until something is
    // announced.
    QAccessibleInterface* notice = notification(window());
    ASSERT_NE(notice, nullptr) << "the window has a notification object";
    EXPECT_EQ(notice->text(QAccessible::Name), "");
    start();
    const QString greeting = QString::fromStdString(line(0));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return notice->text(QAccessible::Name) == greeting; }, kReplyWaitMs))
        << notice->text(QAccessible::Name).toStdString();
    QString last = greeting;
    for (const char* said : {"Tenho medo do meu pai.", ""}) {
        typeInto("input", QString::fromUtf8(said));
        pressEnter(find("input"));
        // The user's own line is not announced.
        QCoreApplication::processEvents();
        // processEvents lets the window handle the Enter before the check, so an announcement of
        // the user's line would show here.
        EXPECT_EQ(notice->text(QAccessible::Name).toStdString(), last.toStdString());
        waitForLines(lines() + 1);
        const QString reply = QString::fromStdString(line(lines() - 1));
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return notice->text(QAccessible::Name) == reply; }, kReplyWaitMs))
            << notice->text(QAccessible::Name).toStdString();
        EXPECT_TRUE(find("input")->hasFocus());
        // The notification object must never take the focus away from the input box.
        EXPECT_FALSE(notice->state().focusable);
        last = reply;
    }
}

TEST_F(WindowTest, ThePictureIsAnImageWithItsDescriptionAndTheWindowAFrame) {
    start();
    QAccessibleInterface* picture = describe(find("Image1"));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->role(), QAccessible::Graphic);
    EXPECT_EQ(picture->text(QAccessible::Name), "A terapeuta, sentada em sua poltrona");
    EXPECT_FALSE(picture->text(QAccessible::Description).isEmpty());
    ASSERT_NE(picture->imageInterface(), nullptr);
    EXPECT_EQ(picture->imageInterface()->imageDescription(),
              picture->text(QAccessible::Description));
    EXPECT_EQ(picture->imageInterface()->imageSize(), QSize(568, 403));
    EXPECT_EQ(describe(window())->role(), QAccessible::Window);
}

} // namespace
} // namespace divanel::tests

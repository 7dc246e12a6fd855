#pragma once

// What the window tests share: a fresh window per test, found widgets by object name, real key
// events, and a way to answer the modal boxes the window opens.

#include "app/Unit1.hpp"
#include "app/startup.hpp"
#include "platform/widgets/qt_access.hpp"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

namespace divanel::tests {

// The test program's one application object (made in gui_main.cpp).
platform::TApplication& application();

// A reply takes a second; waiting allows for a slow machine.
inline constexpr int kReplyWaitMs = 5000;

// Waits until current() is a widget of type W (the active popup, the modal dialog…).
template <typename W> W* waitForWidget(QWidget* (*current)(), int timeoutMs) {
    W* widget = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            widget = qobject_cast<W*>(current());
            return widget != nullptr;
        },
        timeoutMs);
    return widget;
}

struct SeenBox {
    QString title;
    QString text;
    QStringList buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Runs act on the next modal widget of type W, as soon as the event loop (a modal one
// included) shows it. The timer that looks for it goes once act has run.
template <typename W> void whenModal(std::function<void(W*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act = std::move(act)] {
        auto* widget = qobject_cast<W*>(QApplication::activeModalWidget());
        if (widget == nullptr) {
            return;
        }
        timer->stop();
        timer->deleteLater(); // not before this handler, and the loops act runs, return
        act(widget);
    });
    timer->start();
}

// Arranges for the next modal message box to be read and dismissed with its OK button; the
// returned box is filled in when that happens.
inline std::shared_ptr<SeenBox> answerNextMessageBox() {
    auto seen = std::make_shared<SeenBox>();
    whenModal<QMessageBox>([seen](QMessageBox* box) {
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        for (QAbstractButton* b : box->buttons()) {
            seen->buttons << b->text();
        }
        QTest::keyClick(box, Qt::Key_Return);
    });
    return seen;
}

struct SeenSaveDialog {
    bool opened = false;
    QString proposed; // the file name box as the dialog opened
    QStringList filters;
    QString folder;
};

// Arranges for the next save dialog to be answered as a user answers it: the path typed over
// the proposed name and Enter, or Escape when there is no path. `meanwhile` runs first, while
// the dialog is open. The returned record is filled in when that happens.
inline std::shared_ptr<SeenSaveDialog> answerNextSaveDialog(std::optional<std::string> path,
                                                            std::function<void()> meanwhile = {}) {
    auto seen = std::make_shared<SeenSaveDialog>();
    whenModal<QFileDialog>(
        [seen, path = std::move(path), meanwhile = std::move(meanwhile)](QFileDialog* dialog) {
            seen->opened = true;
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            seen->proposed = name != nullptr ? name->text() : QString();
            seen->filters = dialog->nameFilters();
            seen->folder = dialog->directory().absolutePath();
            if (meanwhile) {
                meanwhile();
            }
            if (path && name != nullptr) {
                name->setText(QString::fromStdString(*path));
                QTest::keyClick(name, Qt::Key_Return);
            } else {
                QTest::keyClick(dialog, Qt::Key_Escape);
            }
        });
    return seen;
}

// A fresh window per test, started as the program starts it.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        startProgram(application());
        Form1->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    }

    // The window goes out of sight; the next test's start-up puts a new form in its place, and
    // the last one ends with the application, as at the end of a run.
    void TearDown() override {
        if (Form1 != nullptr) {
            window()->hide();
        }
        Form1 = nullptr;
    }

    QWidget* window() const { return platform::widgetOf(*Form1); }
    TForm1& form() const { return *Form1; }

    template <typename W = QWidget> W* find(const char* name) const {
        auto* widget = window()->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    std::size_t lines() const { return Form1->chat->Items().Count(); }

    // The name of the page the notebook shows.
    QString activePage() const {
        return find<QStackedWidget>("aabook")->currentWidget()->objectName();
    }

    // The transcript list as assistive technology sees it.
    QAccessibleInterface* chatList() const {
        return QAccessible::queryAccessibleInterface(find("chat"));
    }

    // The line at the top of the transcript list, as assistive technology finds it at that
    // point of the screen (0 while the list is empty).
    std::size_t topLine() const {
        auto* chat = find<QAbstractScrollArea>("chat");
        const QPoint top = chat->viewport()->mapToGlobal(QPoint(1, 1));
        QAccessibleInterface* list = chatList();
        QAccessibleInterface* item = list->childAt(top.x(), top.y());
        return item == nullptr ? 0 : static_cast<std::size_t>(list->indexOfChild(item));
    }
    std::string line(std::size_t i) const { return std::string(Form1->chat->Items()[i]); }

    // Puts text into a box as a paste would (key clicks cannot carry non-ASCII text).
    void typeInto(const char* box, const QString& text) {
        auto* edit = find<QLineEdit>(box);
        edit->setFocus();
        edit->insert(text);
    }

    void pressEnter(QWidget* on, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(on, modifiers & Qt::KeypadModifier ? Qt::Key_Enter : Qt::Key_Return,
                        modifiers);
    }

    void start(const QString& name = QStringLiteral("Ana")) {
        typeInto("nome", name);
        pressEnter(find("nome"));
        ASSERT_EQ(activePage(), "terapeuta");
    }

    // Says a line with Enter in the input box and waits for the reply.
    void say(const QString& text) {
        const std::size_t before = lines();
        typeInto("input", text);
        pressEnter(find("input"));
        ASSERT_EQ(lines(), before + 1);
        waitForLines(before + 2);
    }

    void waitForLines(std::size_t count) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return lines() >= count; }, kReplyWaitMs))
            << "waited for " << count << " lines, have " << lines();
        ASSERT_EQ(lines(), count);
    }
};

} // namespace divanel::tests

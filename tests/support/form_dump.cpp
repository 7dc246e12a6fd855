// The window as it is built, component by component, for the page's test that holds the page to
// it (web/tests/form.test.mjs): started as divanel starts, on Qt's offscreen platform, it prints
// one JSON object a component, in a JSON array: its name, its page, its place and size in the
// window's client pixels, its text, the accessible name and description it was given and its
// font, read from the real widgets, each page as it shows. What has no place on screen (a menu
// item) has no bounds and no font. Exit status 0, or 2 when the window does not show or the
// session does not start.

#include "app/Unit1.hpp"
#include "app/startup.hpp"
#include "platform/widgets/qt_access.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <iostream>
#include <map>

namespace {

// The page a widget is on: its ancestor that the notebook holds.
QJsonValue pageOf(const QWidget* widget) {
    for (const QWidget* at = widget; at->parentWidget() != nullptr; at = at->parentWidget()) {
        if (qobject_cast<const QStackedWidget*>(at->parentWidget()) != nullptr) {
            return at == widget ? QJsonValue() : QJsonValue(at->objectName());
        }
    }
    return {};
}

QJsonValue textOf(const QWidget* widget) {
    if (widget->isWindow()) {
        return widget->windowTitle();
    }
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        return label->text();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        return button->text();
    }
    return {};
}

QJsonObject component(const QWidget* widget, const QWidget* window) {
    const QPoint at = widget == window ? QPoint(0, 0) : widget->mapTo(window, QPoint(0, 0));
    const QFont font = widget->font();
    return {
        {"name", widget->objectName()},
        {"page", pageOf(widget)},
        {"bounds", QJsonArray{at.x(), at.y(), widget->width(), widget->height()}},
        {"text", textOf(widget)},
        {"accessibleName", widget->accessibleName()},
        {"accessibleDescription", widget->accessibleDescription()},
        {"font", QStringLiteral("%1px %2").arg(font.pixelSize()).arg(font.weight())},
    };
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    divanel::platform::TApplication application(argc, argv);
    divanel::startProgram(application);
    Form1->Show();
    QWidget* window = divanel::platform::widgetOf(*Form1);
    if (!QTest::qWaitForWindowExposed(window)) {
        std::cerr << "the window did not show\n";
        return 2;
    }
    // Each page is read as it shows: the welcome page as the window opens, the conversation
    // page once a name has started the session, as the page's test does.
    std::map<QString, QJsonObject> read{{window->objectName(), component(window, window)}};
    const auto readShown = [&] {
        // Every named widget (Qt's own parts of a widget have no name, or a "qt_" one).
        for (const QWidget* widget : window->findChildren<QWidget*>()) {
            const QString name = widget->objectName();
            if (!name.isEmpty() && !name.startsWith("qt_") && !read.contains(name) &&
                widget->isVisibleTo(window)) {
                read[name] = component(widget, window);
            }
        }
    };
    readShown();
    auto* name = window->findChild<QLineEdit*>(QStringLiteral("nome"));
    name->setFocus();
    name->insert(QStringLiteral("Ana"));
    QTest::keyClick(name, Qt::Key_Return);
    const auto* pages = window->findChild<QStackedWidget*>(QStringLiteral("aabook"));
    if (!QTest::qWaitFor([pages] { return pages->currentWidget()->objectName() == "terapeuta"; })) {
        std::cerr << "the session did not start\n";
        return 2;
    }
    readShown();
    QJsonArray components{read.at(window->objectName())};
    for (const QWidget* widget : window->findChildren<QWidget*>()) {
        if (const auto found = read.find(widget->objectName()); found != read.end()) {
            if (widget != window) {
                components.append(found->second);
            }
        } else if (!widget->objectName().isEmpty() && !widget->objectName().startsWith("qt_")) {
            components.append(component(widget, window)); // never shown
        }
    }
    for (const QAction* action : window->findChildren<QAction*>()) {
        if (!action->objectName().isEmpty()) {
            components.append(QJsonObject{
                {"name", action->objectName()},
                {"page", QJsonValue()},
                {"bounds", QJsonValue()},
                {"text", action->text()},
                {"accessibleName", QString()},
                {"accessibleDescription", QString()},
                {"font", QJsonValue()},
            });
        }
    }
    std::cout << QJsonDocument(components).toJson(QJsonDocument::Indented).toStdString();
    return std::cout.flush() ? 0 : 2; // the application ends its form
}

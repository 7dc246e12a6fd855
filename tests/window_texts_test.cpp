// Every text the window shows or has a screen reader say, read from the real widgets (their own
// properties, and Qt's accessibility interfaces), against the table of texts: the labels and
// captions, the transcript's lines as they appear, the warning box, the error box, the save
// dialog's filter and the accessible names.

#include "support/golden.hpp"
#include "support/gui.hpp"
#include "support/replies.hpp"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <map>
#include <set>
#include <stdexcept>

namespace divanel::tests {
namespace {

namespace golden = tests::golden;

std::string str(const QString& text) {
    return text.toStdString();
}

// What a component says, by the name of what is asked: its text, its title, or what assistive
// technology is told of it.
std::string shownBy(QObject* object, std::string_view what) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (what == "text") {
        if (auto* label = qobject_cast<QLabel*>(object)) {
            return str(label->text());
        }
        if (auto* button = qobject_cast<QAbstractButton*>(object)) {
            return str(button->text());
        }
        if (auto* action = qobject_cast<QAction*>(object)) {
            return str(action->text());
        }
        return "(" + str(object->objectName()) + " shows no text)";
    }
    if (what == "title" && widget != nullptr) {
        return str(widget->windowTitle());
    }
    if ((what == "accessibleName" || what == "accessibleDescription") && widget != nullptr) {
        QAccessibleInterface* told = QAccessible::queryAccessibleInterface(widget);
        if (told == nullptr) {
            return "(" + str(object->objectName()) + " tells assistive technology nothing)";
        }
        return str(
            told->text(what == "accessibleName" ? QAccessible::Name : QAccessible::Description));
    }
    return "(no " + std::string(what) + " on " + str(object->objectName()) + ")";
}

// Every text the window holds, under the key the table gives it: the texts of its labels,
// buttons and menu items, its title, and every name, description, tool tip, placeholder, status
// tip and "what's this" that was given to one of its widgets.
std::map<std::string, std::string> everyTextOf(QWidget* window) {
    std::map<std::string, std::string> texts;
    const auto put = [&](QObject* object, const char* what, const QString& text) {
        if (!text.isEmpty()) {
            const QString name =
                object->objectName().isEmpty()
                    ? QStringLiteral("(a %1 without a name)")
                          .arg(QString::fromLatin1(object->metaObject()->className()))
                    : object->objectName();
            texts["window." + str(name) + "." + what] = str(text);
        }
    };
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* widget : widgets) {
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            put(widget, "text", label->text());
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            put(widget, "text", button->text());
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            put(widget, "text", edit->text());
            put(widget, "placeholderText", edit->placeholderText());
        }
        if (widget->isWindow()) {
            put(widget, "title", widget->windowTitle());
        }
        put(widget, "accessibleName", widget->accessibleName());
        put(widget, "accessibleDescription", widget->accessibleDescription());
        put(widget, "toolTip", widget->toolTip());
        put(widget, "statusTip", widget->statusTip());
        put(widget, "whatsThis", widget->whatsThis());
    }
    for (QAction* action : window->findChildren<QAction*>()) {
        put(action, "text", action->text());
        put(action, "statusTip", action->statusTip());
        put(action, "whatsThis", action->whatsThis());
    }
    return texts;
}

TEST_F(WindowTest, EveryTextOfTheWindowIsInTheTableOfTextsAndNoOther) {
    const std::map<std::string, std::string> shown = everyTextOf(window());
    std::set<std::string> table;
    for (const golden::Text& row : golden::table().withPrefix("window.")) {
        table.insert(row.key);
        EXPECT_TRUE(shown.contains(row.key))
            << row.key << " (\"" << row.with() << "\") is in the table, not in the window";
    }
    for (const auto& [key, text] : shown) {
        EXPECT_TRUE(table.contains(key))
            << key << " (\"" << text << "\") is in the window, not in the table";
    }
}

class WindowText : public WindowTest, public ::testing::WithParamInterface<golden::Text> {
protected:
    // The box that opens while `act` runs, read and answered with its OK button.
    static SeenBox boxDuring(const std::function<void()>& act) {
        const std::shared_ptr<SeenBox> seen = answerNextMessageBox();
        act();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !seen->text.isEmpty(); }, 2000))
            << "no box opened";
        return *seen;
    }

    // What the user sees of the text of key.
    std::string shown(const std::string& key) {
        if (key.starts_with("window.")) {
            const std::string object = key.substr(7, key.rfind('.') - 7);
            const std::string what = key.substr(key.rfind('.') + 1);
            QObject* found = object == str(window()->objectName())
                                 ? window()
                                 : window()->findChild<QObject*>(QString::fromStdString(object));
            return found == nullptr ? "(the window has no " + object + ")" : shownBy(found, what);
        }
        if (key.starts_with("warning.")) {
            // Enter in the empty name box.
            const SeenBox box = boxDuring([&] { pressEnter(find("nome")); });
            return str(key == "warning.text"    ? box.text
                       : key == "warning.title" ? box.title
                                                : box.buttons.join(QStringLiteral(", ")));
        }
        if (key.starts_with("errorbox.")) {
            start();
            form().Dizer->SetOnClick([] { throw std::runtime_error("Falha de teste"); });
            const SeenBox box =
                boxDuring([&] { QTest::mouseClick(find("Dizer"), Qt::LeftButton); });
            return str(key == "errorbox.title" ? box.title
                                               : box.buttons.join(QStringLiteral(", ")));
        }
        if (key == "save.filter") {
            start();
            const std::shared_ptr<SeenSaveDialog> seen = answerNextSaveDialog(std::nullopt);
            find<QAction>("Salvardilogo1")->trigger();
            EXPECT_TRUE(seen->opened);
            return str(seen->filters.join(QStringLiteral(", ")));
        }
        return "(no way to see " + key + ")";
    }
};

TEST_P(WindowText, AsTheTableHasIt) {
    const golden::Text& row = GetParam();
    EXPECT_EQ(shown(row.key), row.with()) << row.key;
}

INSTANTIATE_TEST_SUITE_P(Window, WindowText,
                         ::testing::ValuesIn(golden::table().withPrefix("window.")),
                         golden::testName);
INSTANTIATE_TEST_SUITE_P(Boxes, WindowText, ::testing::ValuesIn([] {
                             std::vector<golden::Text> rows =
                                 golden::table().withPrefix("warning.");
                             for (const std::string prefix : {"errorbox.", "save."}) {
                                 const std::vector<golden::Text> more =
                                     golden::table().withPrefix(prefix);
                                 rows.insert(rows.end(), more.begin(), more.end());
                             }
                             return rows;
                         }()),
                         golden::testName);

// The transcript's lines as they appear in the list: the greeting, the user's line and the
// therapist's, each put together as the table has it.
class TranscriptLine : public WindowTest, public ::testing::WithParamInterface<golden::Text> {};

TEST_P(TranscriptLine, AsTheTableHasIt) {
    const golden::Text& row = GetParam();
    const std::string said = "Tenho medo do meu pai.";
    start("  Zé");
    say(QString::fromStdString(said));
    ASSERT_EQ(lines(), 3U);
    if (row.key == "greeting") {
        EXPECT_EQ(line(0), row.with({{"nome", "  Zé"}}));
    } else if (row.key == "line.user") {
        EXPECT_EQ(line(1), row.with({{"nome", "  Zé"}, {"fala", said}}));
    } else if (row.key == "line.therapist") {
        // The reply is drawn: the line is this row around one of the fear rule's replies.
        std::vector<std::string> possible;
        for (const golden::Text* reply : golden::ruleReplies(18)) {
            possible.push_back(row.with({{"resposta", reply->with({{"nome", "  Zé"}})}}));
        }
        EXPECT_NE(std::find(possible.begin(), possible.end(), line(2)), possible.end())
            << line(2) << "\nis none of the " << possible.size() << " lines " << row.key
            << " makes of the fear rule's replies, such as\n"
            << possible.front();
    } else {
        ADD_FAILURE() << "no way to see " << row.key;
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, TranscriptLine, ::testing::ValuesIn([] {
                             std::vector<golden::Text> rows = golden::table().withPrefix("line.");
                             rows.push_back(golden::text("greeting"));
                             return rows;
                         }()),
                         golden::testName);

} // namespace
} // namespace divanel::tests

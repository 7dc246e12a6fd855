// The desktop's language, as the environment (LANG) gives it to the test program (run with
// --lang=NAME, which sets it, for each language the table knows): Qt's own texts
// (the save dialog, the boxes' edit menu) speak it, while the window's own texts, its filter and
// the platform texts of its boxes read the same in every language.

#include "support/gui.hpp"

#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <map>

namespace divanel::tests {
namespace {

// What Qt's own parts read in one language; "&" marks the key of a menu item.
struct Language {
    QString saveTitle;
    QStringList dialogLabels; // a few of the dialog's labels
    QStringList dialogButtons;
    QStringList editMenu; // its first items
    Qt::LayoutDirection dialogDirection;
};

const std::map<QString, Language>& languages() {
    static const std::map<QString, Language> known{
        {"C.UTF-8",
         {"Save As",
          {"Look in:", "File &name:", "Files of type:"},
          {"&Save", "Cancel"},
          {"&Undo", "&Redo", "Cu&t", "&Copy", "&Paste"},
          Qt::LeftToRight}},
        {"pt_BR.UTF-8",
         {"Salvar como",
          {"Procurar em:", "&Nome do arquivo:", "Arquivos do tipo:"},
          {"&Salvar", "Cancelar"},
          {"&Desfazer", "&Refazer", "Recor&tar", "&Copiar", "C&olar"},
          Qt::LeftToRight}},
        // A language written right to left: the dialog follows it, the window does not.
        {"he_IL.UTF-8", {"שמירה בשם", {}, {"&שמור", "ביטול"}, {}, Qt::RightToLeft}},
    };
    return known;
}

class LanguageTest : public WindowTest {
protected:
    void SetUp() override {
        const QString lang = qEnvironmentVariable("LANG");
        const auto found = languages().find(lang);
        ASSERT_NE(found, languages().end()) << "no expectations for LANG=" << lang.toStdString();
        expected_ = &found->second;
        WindowTest::SetUp();
    }

    const Language& expected() const { return *expected_; }

private:
    const Language* expected_ = nullptr;
};

QStringList texts(const QList<QAction*>& actions, qsizetype count) {
    QStringList found;
    for (const QAction* action : actions) {
        if (!action->isSeparator() && found.size() < count) {
            found << action->text().section(QLatin1Char('\t'), 0, 0);
        }
    }
    return found;
}

TEST_F(LanguageTest, TheSaveDialogSpeaksTheDesktopsLanguageAndKeepsTheFilter) {
    start();
    QWidget* chat = find("chat");
    chat->setFocus();
    QString title;
    QStringList labels;
    QStringList buttons;
    QStringList filters;
    Qt::LayoutDirection direction = Qt::LayoutDirectionAuto;
    whenModal<QFileDialog>([&](QFileDialog* dialog) {
        title = dialog->windowTitle();
        for (const QLabel* label : dialog->findChildren<QLabel*>()) {
            labels << label->text();
        }
        for (const QAbstractButton* button : dialog->findChild<QDialogButtonBox*>()->buttons()) {
            buttons << button->text();
        }
        filters = dialog->nameFilters();
        direction = dialog->layoutDirection();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    QTest::keyClick(chat, Qt::Key_F10, Qt::ShiftModifier);
    QMenu* menu = waitForWidget<QMenu>(&QApplication::activePopupWidget, 2000);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().value(0)->text(), "Salvar diálogo");
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_EQ(title, expected().saveTitle);
    for (const QString& label : expected().dialogLabels) {
        EXPECT_TRUE(labels.contains(label))
            << label.toStdString() << " among " << labels.join(" | ").toStdString();
    }
    buttons.sort();
    QStringList wanted = expected().dialogButtons;
    wanted.sort();
    EXPECT_EQ(buttons, wanted) << buttons.join(" | ").toStdString();
    EXPECT_EQ(filters, QStringList{"Arquivos de text (*.txt)"});
    EXPECT_EQ(direction, expected().dialogDirection);
}

TEST_F(LanguageTest, TheBoxesEditMenuSpeaksTheDesktopsLanguage) {
    for (const char* box : {"nome", "input"}) {
        if (std::string(box) == "input") {
            start();
        }
        auto* edit = find<QLineEdit>(box);
        edit->setFocus();
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5),
                                edit->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(edit, &event);
        QMenu* menu = waitForWidget<QMenu>(&QApplication::activePopupWidget, 2000);
        ASSERT_NE(menu, nullptr) << box;
        EXPECT_EQ(texts(menu->actions(), expected().editMenu.size()), expected().editMenu) << box;
        // The menu of a box laid out left to right, as the boxes are in every language.
        EXPECT_EQ(menu->layoutDirection(), Qt::LeftToRight) << box;
        menu->close();
    }
}

TEST_F(LanguageTest, TheWindowsOwnTextsAndTheBoxesPlatformTextsStay) {
    EXPECT_EQ(window()->windowTitle(), "Divanel");
    EXPECT_EQ(find<QPushButton>("Button1")->text(), "Começar sessão");
    // Laid out as it is drawn, left to right, whatever the language.
    EXPECT_EQ(window()->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(find("input")->layoutDirection(), Qt::LeftToRight);
    auto seen = answerNextMessageBox();
    pressEnter(find("nome")); // on the empty name
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seen->title.isEmpty(); }, 2000));
    EXPECT_EQ(seen->title, "Warning");
    EXPECT_EQ(seen->text, "Escreva seu nome!");
    EXPECT_EQ(seen->buttons, QStringList{"OK"});
}

} // namespace
} // namespace divanel::tests

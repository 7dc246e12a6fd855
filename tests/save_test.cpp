#include "platform/widgets/qt_access.hpp"
#include "support/gui.hpp"
#include "support/save_errors.hpp"
#include "support/temp_dir.hpp"
#include "support/transcript.hpp"

#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QSettings>
#include <filesystem>
#include <optional>
#include <sys/stat.h>

namespace divanel::tests {
namespace {

// Saving through the real dialog, answered as a user answers it.
class SaveTest : public WindowTest {
protected:
    // The next dialog is answered with path (nothing: cancelled), after running `meanwhile`.
    void answerWith(std::optional<std::string> path, std::function<void()> meanwhile = {}) {
        seen_ = answerNextSaveDialog(std::move(path), std::move(meanwhile));
    }

    std::string proposed() const { return seen_->proposed.toStdString(); }

    // A right click on a widget: the button press, and the context-menu event the window
    // system turns it into (QTest delivers mouse events to the widget directly, past the step
    // that makes that event).
    static void rightClick(QWidget* widget, QPoint at) {
        QTest::mouseClick(widget, Qt::RightButton, Qt::NoModifier, at);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
        QApplication::sendEvent(widget, &event);
    }

    // Right click on the transcript, then the menu's one item.
    void chooseSave() {
        rightClick(find("chat")->findChild<QWidget*>("qt_scrollarea_viewport"), QPoint(20, 20));
        QMenu* menu = openMenu();
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions()[0]->text(), "Salvar diálogo");
        menu->actions()[0]->trigger();
        menu->close();
    }

    static std::string focusName() {
        const QWidget* focus = QApplication::focusWidget();
        return focus == nullptr ? "nothing" : focus->objectName().toStdString();
    }

    static QMenu* openMenu() {
        return waitForWidget<QMenu>(&QApplication::activePopupWidget, 2000);
    }

    TempDir dir_;
    std::shared_ptr<SeenSaveDialog> seen_;
};

TEST_F(SaveTest, RightAfterTheStartTheFileIsTheGreeting) {
    start();
    answerWith(dir_ / "Ana.txt");
    chooseSave();
    EXPECT_TRUE(seen_->opened);
    EXPECT_EQ(proposed(), "Ana.txt");
    EXPECT_EQ(seen_->filters, QStringList{"Arquivos de text (*.txt)"});
    EXPECT_EQ(readFile(dir_ / "Ana.txt"), kGreetingBytes);
    // The right click gave the transcript the focus; saving takes none of it away (the window
    // gets its activation back from the window manager, which the offscreen platform lacks).
    EXPECT_EQ(window()->focusWidget(), find("chat"));
}

TEST_F(SaveTest, TheProposedNameKeepsTheBlanksOfTheName) {
    start("  Ana ");
    answerWith(std::nullopt);
    chooseSave();
    EXPECT_EQ(proposed(), "  Ana .txt");
}

TEST_F(SaveTest, CancelWritesNothing) {
    start();
    writeFile(dir_ / "Ana.txt", "old");
    answerWith(std::nullopt);
    chooseSave();
    EXPECT_EQ(readFile(dir_ / "Ana.txt"), "old");
    EXPECT_EQ(window()->focusWidget(), find("chat"));
}

TEST_F(SaveTest, ThePathIsUsedAsTheUserTypedIt) {
    start();
    for (const char* name : {"sem-extensao", "dialogo.log", "Ana.txt.bak"}) {
        answerWith(dir_ / name);
        chooseSave();
        EXPECT_EQ(readFile(dir_ / name), kGreetingBytes) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ / "sem-extensao.txt"));
}

TEST_F(SaveTest, AccentsAndTheCodePagesOwnCharactersAreOneByteEach) {
    start(QString::fromUtf8("Zé"));
    say(QString::fromUtf8("custa 5 € e “aspas” 😀"));
    answerWith(dir_ / "z.txt");
    chooseSave();
    const std::string bytes = readFile(dir_ / "z.txt");
    EXPECT_NE(bytes.find("Z\xE9> custa 5 \x80 e \x93"
                         "aspas\x94 ?\r\n"),
              std::string::npos);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 3);
}

TEST_F(SaveTest, SavingTwiceLeavesOnlyTheSecondTranscript) {
    start();
    // A byte no transcript line holds, so any of it left behind would show.
    writeFile(dir_ / "Ana.txt", std::string(5000, '\x01'));
    answerWith(dir_ / "Ana.txt");
    chooseSave();
    say("oi");
    answerWith(dir_ / "Ana.txt");
    chooseSave();
    const std::string bytes = readFile(dir_ / "Ana.txt");
    EXPECT_TRUE(bytes.starts_with(kGreetingBytes));
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 3);
    EXPECT_EQ(bytes.find('\x01'), std::string::npos);
}

TEST_F(SaveTest, TheReplyArrivesWhileTheDialogIsOpen) {
    start();
    typeInto("input", "oi");
    pressEnter(find("input"));
    ASSERT_EQ(lines(), 2U);
    // The dialog stays open past the pause; the reply is shown meanwhile and saved with the rest.
    answerWith(dir_ / "Ana.txt", [this] { waitForLines(3); });
    chooseSave();
    EXPECT_EQ(lines(), 3U);
    const std::string bytes = readFile(dir_ / "Ana.txt");
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 3);
    EXPECT_TRUE(find("Dizer")->isEnabled());
    // The reply, arriving, put the focus into the input box; the dialog's end moved none.
    EXPECT_EQ(window()->focusWidget(), find("input"));
}

TEST_F(SaveTest, ErrorsAreShownAndChangeNothing) {
    start();
    say("oi");
    writeFile(dir_ / "Ana.txt", "old");
    // A folder that does not exist, and a file taken for a folder: the dialog lets both
    // through, and the save cannot make either.
    // The box gives the platform's text and the system's reason after it.
    const std::pair<std::string, int> cases[] = {{dir_ / "nao-existe/Ana.txt", ENOENT},
                                                 {dir_ / "Ana.txt/conversa.txt", ENOTDIR}};
    for (const auto& [path, error] : cases) {
        answerWith(path);
        auto seen = answerNextMessageBox();
        chooseSave();
        EXPECT_EQ(seen->text.toStdString(), tests::boxText("Cannot create file " + path, error));
        EXPECT_EQ(seen->buttons, QStringList{"OK"});
        // The transcript is the window's focus, which the desktop gives back to the window.
        EXPECT_EQ(window()->focusWidget(), find("chat")) << focusName();
    }
    EXPECT_EQ(lines(), 3U);
    EXPECT_EQ(readFile(dir_ / "Ana.txt"), "old");
    // The user can try again, and the conversation goes on.
    answerWith(dir_ / "Ana.txt");
    chooseSave();
    const std::string saved = readFile(dir_ / "Ana.txt");
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 3);
    say("tchau");
    EXPECT_EQ(lines(), 5U);
}

TEST_F(SaveTest, TheMenuOpensFromTheKeyboardToo) {
    start();
    QWidget* chat = find("chat");
    chat->setFocus();
    for (auto [key, modifiers] :
         {std::pair{Qt::Key_F10, Qt::ShiftModifier}, std::pair{Qt::Key_Menu, Qt::NoModifier}}) {
        QTest::keyClick(chat, key, modifiers);
        QMenu* menu = openMenu();
        ASSERT_NE(menu, nullptr) << key;
        EXPECT_EQ(menu->actions().value(0)->text(), "Salvar diálogo");
        // Opened from the keyboard, its item is highlighted, ready for Enter.
        EXPECT_EQ(menu->activeAction(), menu->actions().value(0)) << key;
        menu->close();
    }
    // A right click opens it with nothing highlighted, as menus open under the mouse.
    rightClick(chat->findChild<QWidget*>("qt_scrollarea_viewport"), QPoint(20, 20));
    QMenu* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->activeAction(), nullptr);
    menu->close();
}

// The dialog opens in the working folder until a save succeeds; then where that save went, for
// the rest of the run. A cancelled save moves it nowhere.
TEST_F(SaveTest, TheDialogOpensInTheFolderOfTheLastSave) {
    start();
    const QString working = QDir::currentPath();
    const std::string folder = dir_ / "conversas";
    std::filesystem::create_directory(folder);
    const auto opensIn = [this] {
        answerWith(std::nullopt);
        chooseSave();
        EXPECT_TRUE(seen_->opened);
        EXPECT_EQ(proposed(), "Ana.txt"); // the name is proposed afresh each time
        return seen_->folder.toStdString();
    };
    EXPECT_EQ(opensIn(), working.toStdString());
    answerWith(folder + "/Ana.txt");
    chooseSave();
    EXPECT_EQ(seen_->folder, working); // this one opened where the first did
    ASSERT_TRUE(std::filesystem::exists(folder + "/Ana.txt"));
    EXPECT_EQ(opensIn(), folder);
    EXPECT_EQ(opensIn(), folder); // cancelled: still there

    // The dialog picks a file of its folder that has the proposed name once it has read the
    // folder, and writes that name over whatever was typed: none is left to pick.
    std::filesystem::remove(folder + "/Ana.txt");
    answerWith(dir_ / "Ana.txt");
    chooseSave();
    EXPECT_EQ(form().save->FileName(), dir_ / "Ana.txt");
    EXPECT_TRUE(std::filesystem::exists(dir_ / "Ana.txt"));
    EXPECT_EQ(opensIn(), dir_.path().string());
}

TEST_F(SaveTest, TheWelcomePageHasNoMenu) {
    rightClick(find("Shape1"), QPoint(100, 100));
    rightClick(find("Label1"), QPoint(10, 10));
    QTest::qWait(100);
    auto* popup = QApplication::activePopupWidget();
    EXPECT_EQ(qobject_cast<QMenu*>(popup) != nullptr && popup->objectName() == "PopupMenu1", false);
    if (popup != nullptr) {
        popup->close(); // the name box's own edit menu, if any
    }
}

TEST_F(SaveTest, AWholeConversationAndASaveByKeyboardAlone) {
    const auto typed = [](const char* text) {
        QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(text));
    };
    const auto key = [](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), k, m);
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("nome")->hasFocus(); }, 1000));
    typed("Ana");
    key(Qt::Key_Return);
    typed("Tenho medo");
    key(Qt::Key_Return);
    waitForLines(3);
    key(Qt::Key_Tab); // from the input box round to the transcript
    ASSERT_TRUE(find("chat")->hasFocus());
    answerWith(dir_ / "Ana.txt");
    key(Qt::Key_F10, Qt::ShiftModifier);
    QMenu* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    QTest::keyClick(menu, Qt::Key_Return); // one Enter chooses the highlighted item
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen_->opened; }, 2000));
    EXPECT_EQ(proposed(), "Ana.txt");
    const std::string bytes = readFile(dir_ / "Ana.txt");
    EXPECT_NE(bytes.find("\r\nAna> Tenho medo\r\nTerapeuta> "), std::string::npos);
    EXPECT_EQ(window()->focusWidget(), find("chat"));
}

// The real dialog, opened from the keyboard and answered as a user answers it: the focus goes
// back to the transcript it was opened from, whether the dialog is cancelled or confirmed.
TEST_F(SaveTest, AfterTheRealDialogTheFocusIsBackOnTheTranscript) {
    start();
    QWidget* chat = find("chat");
    QTest::keyClick(find("input"), Qt::Key_Tab); // round to the transcript
    ASSERT_TRUE(chat->hasFocus());
    const std::string path = dir_ / "conversa.txt";
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
        QTest::keyClick(chat, Qt::Key_F10, Qt::ShiftModifier);
        QMenu* menu = openMenu();
        ASSERT_NE(menu, nullptr);
        answerWith(confirm ? std::optional(path) : std::nullopt);
        QTest::keyClick(menu, Qt::Key_Return);
        EXPECT_TRUE(seen_->opened) << "one Enter on the menu opened no dialog";
        EXPECT_EQ(window()->focusWidget(), chat) << focusName();
        // The window manager activates the window again once the dialog is gone (the offscreen
        // platform has none; the desktop tests see a real one do it): the focus is there.
        window()->activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([&] { return chat->hasFocus(); }, 2000))
            << "the focus is on " << focusName();
        EXPECT_EQ(std::filesystem::exists(path), confirm);
    }
    EXPECT_EQ(readFile(path), kGreetingBytes);
}

// Once through the real dialog, as a user sees it.
TEST_F(SaveTest, TheRealDialog) {
    start();
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(dir_.path().string()));
    std::optional<QStringList> filters;
    QString proposed;
    QString folder;
    bool confirmsOverwrite = true;
    whenModal<QFileDialog>([&](QFileDialog* dialog) {
        filters = dialog->nameFilters();
        folder = dialog->directory().absolutePath();
        confirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        proposed = name != nullptr ? name->text() : QString();
        if (name != nullptr) {
            name->setText("conversa");
        }
        QTest::keyClick(name, Qt::Key_Return);
    });
    writeFile(dir_ / "conversa", "old");
    chooseSave();
    QDir::setCurrent(cwd);
    ASSERT_TRUE(filters.has_value()) << "the dialog never opened";
    EXPECT_EQ(*filters, QStringList{"Arquivos de text (*.txt)"});
    EXPECT_EQ(proposed, "Ana.txt");
    EXPECT_EQ(folder.toStdString(), std::filesystem::canonical(dir_.path()).string());
    EXPECT_FALSE(confirmsOverwrite);
    EXPECT_EQ(readFile(dir_ / "conversa"), kGreetingBytes); // replaced without a question
    // The transcript, where the menu was opened, is the window's focus again.
    EXPECT_EQ(window()->focusWidget(), find("chat"));
    // The dialog remembered nothing in the user's settings.
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    ASSERT_FALSE(config.isEmpty());
    EXPECT_TRUE(QDir(config).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        << QDir(config)
               .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
               .join(' ')
               .toStdString();
    // For the rest of the run Qt's settings are the user's own again.
    EXPECT_EQ(QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName(),
              config + QStringLiteral("/QtProject.conf"));
}

} // namespace
} // namespace divanel::tests

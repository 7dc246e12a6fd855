#include "support/golden.hpp"
#include "support/gui.hpp"
#include "support/process.hpp"
#include "support/replies.hpp"
#include "support/transcript.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QScreen>
#include <QStackedWidget>
#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace divanel::tests {
namespace {

namespace golden = tests::golden;

struct Placed {
    const char* name;
    QRect bounds;
    const char* text; // the key of its text in the table of texts; nullptr: none to check
    int pixelSize;
    bool bold;
};

// Every control as the window lays it out. Label7 and Label8 size themselves to their text, so
// only their place is fixed.
const Placed kLayout[] = {
    {"Shape1", {0, 0, 568, 403}, nullptr, 11, false},
    {"Label1", {0, 40, 569, 37}, "window.Label1.text", 32, true},
    {"Label3", {0, 160, 569, 25}, "window.Label3.text", 16, true},
    {"Label2", {184, 232, 177, 20}, "window.Label2.text", 16, true},
    {"Label4", {8, 96, 553, 13}, "window.Label4.text", 11, false},
    {"Label5", {8, 80, 553, 13}, "window.Label5.text", 11, false},
    {"Label6", {8, 112, 553, 13}, "window.Label6.text", 11, false},
    {"Label7", {32, 352, -1, -1}, "window.Label7.text", 11, false},
    {"Label8", {32, 368, -1, -1}, "window.Label8.text", 11, false},
    {"Button1", {184, 280, 177, 25}, "window.Button1.text", 11, false},
    {"nome", {184, 256, 177, 21}, nullptr, 11, false},
    {"Image1", {0, 0, 568, 403}, nullptr, 11, false},
    {"chat", {8, 272, 553, 97}, nullptr, 11, false},
    {"Dizer", {472, 376, 89, 21}, "window.Dizer.text", 11, false},
    {"input", {8, 376, 457, 21}, nullptr, 11, false},
};

TEST_F(WindowTest, EveryControlInItsPlace) {
    for (const Placed& p : kLayout) {
        SCOPED_TRACE(p.name);
        QWidget* w = find(p.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->pos(), p.bounds.topLeft());
        if (p.bounds.width() > 0) {
            EXPECT_EQ(w->size(), p.bounds.size());
        }
        EXPECT_EQ(w->font().pixelSize(), p.pixelSize);
        EXPECT_EQ(w->font().bold(), p.bold);
        if (p.text != nullptr) {
            QString text;
            if (auto* label = qobject_cast<QLabel*>(w)) {
                text = label->text();
                EXPECT_FALSE(label->autoFillBackground()); // transparent
            } else if (auto* button = qobject_cast<QPushButton*>(w)) {
                text = button->text();
            } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
                text = edit->text();
            }
            EXPECT_EQ(text.toStdString(), golden::text(p.text).with());
        }
        EXPECT_FALSE(w->accessibleName().isEmpty() && w->focusPolicy() != Qt::NoFocus);
    }
    // The boxes start empty.
    EXPECT_EQ(find<QLineEdit>("nome")->text(), "");
    EXPECT_EQ(find<QLineEdit>("input")->text(), "");
    // The self-sizing labels fit their text on one line.
    for (const char* name : {"Label7", "Label8"}) {
        auto* label = find<QLabel>(name);
        EXPECT_EQ(label->width(), label->sizeHint().width()) << name;
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << name;
    }
    EXPECT_EQ(find<QLabel>("Label1")->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(find<QLabel>("Label7")->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
}

// Ctrl+C in the transcript copies the chosen line whole, however much of it the list cuts off,
// and the newest line while none is chosen; Ctrl+Insert (the desktop's other copy key) too.
TEST_F(WindowTest, CopyInTheTranscriptTakesTheChosenLineWhole) {
    start();
    const QString said = QStringLiteral("Não sei dizer, ") + QString(300, QLatin1Char('a'));
    say(said);
    QWidget* chat = find("chat");
    chat->setFocus();
    QClipboard* clipboard = QGuiApplication::clipboard();
    const auto copied = [&](Qt::Key key) {
        clipboard->setText(QStringLiteral("antes"));
        QTest::keyClick(chat, key, Qt::ControlModifier);
        return clipboard->text().toStdString();
    };
    EXPECT_EQ(copied(Qt::Key_C), line(2)); // none chosen: the newest, the reply
    QTest::keyClick(chat, Qt::Key_Home);
    EXPECT_EQ(copied(Qt::Key_C), line(0));
    QTest::keyClick(chat, Qt::Key_Down);
    const std::string whole = "Ana> " + said.toStdString();
    EXPECT_EQ(line(1), whole);
    EXPECT_EQ(copied(Qt::Key_C), whole);
    EXPECT_EQ(copied(Qt::Key_Insert), whole);
    // The list shows only the start of that line.
    EXPECT_GT(QFontMetrics(chat->font()).horizontalAdvance(said), chat->width());
}

TEST_F(WindowTest, FixedSizeWindowThatCanBeMinimisedButNotMaximised) {
    EXPECT_EQ(window()->windowTitle(), "Divanel");
    EXPECT_EQ(window()->size(), QSize(568, 403));
    EXPECT_EQ(window()->minimumSize(), QSize(568, 403));
    EXPECT_EQ(window()->maximumSize(), QSize(568, 403));
    const Qt::WindowFlags flags = window()->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(window()->windowIcon().isNull());
    EXPECT_EQ(window()->windowIcon().availableSizes().value(0), QSize(32, 32));
    window()->resize(800, 600);
    EXPECT_EQ(window()->size(), QSize(568, 403));
}

TEST_F(WindowTest, IsCentredOnTheScreen) {
    const QRect area = window()->screen()->availableGeometry();
    const QRect frame = window()->frameGeometry();
    EXPECT_LE(std::abs(frame.center().x() - area.center().x()), 1) << frame.x();
    EXPECT_LE(std::abs(frame.center().y() - area.center().y()), 1) << frame.y();
}

// A window manager may still make a fixed-size window full screen or maximised; the window
// returns to its normal state, at its own size and place.
TEST_F(WindowTest, FullScreenAndMaximisedReturnToTheNormalState) {
    const QRect placed = window()->geometry();
    for (auto [what, state] : {std::pair{"full screen", Qt::WindowFullScreen},
                               std::pair{"maximised", Qt::WindowMaximized}}) {
        window()->setWindowState(state);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return window()->windowState() == Qt::WindowNoState; }, 2000))
            << what << ": the state stays " << window()->windowState();
        EXPECT_EQ(window()->geometry(), placed) << what;
        EXPECT_TRUE(window()->isVisible()) << what;
    }
    // Minimised is left alone: the window can be minimised.
    window()->setWindowState(Qt::WindowMinimized);
    QTest::qWait(50);
    EXPECT_EQ(window()->windowState(), Qt::WindowMinimized);
}

TEST_F(WindowTest, StartsOnTheWelcomePageWithTheFocusInTheNameBox) {
    EXPECT_EQ(activePage(), "entrada");
    EXPECT_TRUE(find("Shape1")->isVisible());
    EXPECT_FALSE(find("chat")->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return find("nome")->hasFocus(); }, 1000));
    EXPECT_EQ(lines(), 0U);
}

TEST_F(WindowTest, TabVisitsTheControlsOfEachPageInOrder) {
    QWidget* nome = find("nome");
    ASSERT_TRUE(QTest::qWaitFor([&] { return nome->hasFocus(); }, 1000));
    QTest::keyClick(nome, Qt::Key_Tab);
    EXPECT_TRUE(find("Button1")->hasFocus());
    QTest::keyClick(find("Button1"), Qt::Key_Tab);
    EXPECT_TRUE(nome->hasFocus());

    start();
    const char* order[] = {"chat", "Dizer", "input", "chat"};
    EXPECT_TRUE(find("input")->hasFocus());
    for (const char* next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(find(next)->hasFocus()) << next;
    }
}

TEST_F(WindowTest, EmptyNameIsRefusedWithAWarning) {
    auto seen = answerNextMessageBox();
    QTest::mouseClick(find("Button1"), Qt::LeftButton);
    EXPECT_EQ(seen->title.toStdString(), golden::text("warning.title").with());
    EXPECT_EQ(seen->text.toStdString(), golden::text("warning.text").with());
    EXPECT_EQ(seen->buttons,
              QStringList{QString::fromStdString(golden::text("warning.button").with())});
    EXPECT_EQ(seen->icon, QMessageBox::Warning);
    EXPECT_EQ(lines(), 0U);
    EXPECT_EQ(activePage(), "entrada");

    // Enter in the empty name box does the same.
    seen = answerNextMessageBox();
    pressEnter(find("nome"));
    EXPECT_EQ(seen->text.toStdString(), golden::text("warning.text").with());
    EXPECT_EQ(lines(), 0U);
}

TEST_F(WindowTest, NameStartsTheConversationWithTheGreeting) {
    QTest::keyClicks(find("nome"), "Ana");
    QTest::mouseClick(find("Button1"), Qt::LeftButton);
    ASSERT_EQ(lines(), 1U);
    EXPECT_EQ(line(0), kGreeting);
    EXPECT_EQ(activePage(), "terapeuta");
    EXPECT_TRUE(find("input")->hasFocus());
    EXPECT_TRUE(find("Dizer")->isEnabled());
    EXPECT_FALSE(find("Button1")->isVisible());
}

TEST_F(WindowTest, ANameOfBlanksIsAName) {
    start("   ");
    EXPECT_TRUE(line(0).starts_with("Terapeuta> Olá    ! É um prazer")) << line(0);
    say("oi");
    EXPECT_EQ(line(1), "   > oi");
}

TEST_F(WindowTest, EachTurnAddsTheUserLineAtOnceAndTheReplyASecondLater) {
    start();
    typeInto("input", "Tenho medo do meu pai.");
    QTest::mouseClick(find("Dizer"), Qt::LeftButton);
    ASSERT_EQ(lines(), 2U);
    EXPECT_EQ(line(1), "Ana> Tenho medo do meu pai.");
    EXPECT_EQ(find<QLineEdit>("input")->text(), "");
    EXPECT_FALSE(find("Dizer")->isEnabled());
    EXPECT_TRUE(find<QTimer>("falatimer")->isActive());
    EXPECT_EQ(find<QTimer>("falatimer")->interval(), 1000);

    waitForLines(3);
    ASSERT_TRUE(line(2).starts_with("Terapeuta> "));
    EXPECT_TRUE(isEntryOf(18, line(2).substr(11), "Ana")) << line(2);
    EXPECT_FALSE(find<QTimer>("falatimer")->isActive());
    EXPECT_TRUE(find("Dizer")->isEnabled());
    EXPECT_TRUE(find("input")->hasFocus());
}

TEST_F(WindowTest, EmptyLineIsATurnAnsweredFromTheDefaultSet) {
    start();
    say("");
    EXPECT_EQ(line(1), "Ana> ");
    EXPECT_TRUE(isEntryOf(0, line(2).substr(11), "Ana")) << line(2);
}

TEST_F(WindowTest, DuringThePauseEnterAddsNothingAndTypedTextIsDropped) {
    start();
    typeInto("input", "primeira");
    pressEnter(find("input"));
    ASSERT_EQ(lines(), 2U);
    typeInto("input", "escrito durante a pausa");
    pressEnter(find("input"));
    pressEnter(find("input"), Qt::KeypadModifier);
    QTest::mouseClick(find("Dizer"), Qt::LeftButton);
    EXPECT_EQ(lines(), 2U);
    waitForLines(3);
    EXPECT_EQ(find<QLineEdit>("input")->text(), "");
    // Exactly one reply came: the timer fired once.
    QTest::qWait(1300);
    EXPECT_EQ(lines(), 3U);
}

TEST_F(WindowTest, EnterFromEveryControlOfThePageSaysTheLine) {
    start();
    say("oi"); // from the input box
    typeInto("input", "do botão");
    find("Dizer")->setFocus();
    pressEnter(find("Dizer"));
    ASSERT_EQ(lines(), 4U);
    waitForLines(5);
    typeInto("input", "da lista");
    find("chat")->setFocus();
    pressEnter(find("chat"), Qt::KeypadModifier);
    ASSERT_EQ(lines(), 6U);
    EXPECT_EQ(line(5), "Ana> da lista");
    waitForLines(7);
}

TEST_F(WindowTest, EnterWithShiftCtrlOrAltDoesNothing) {
    start();
    typeInto("input", "oi");
    for (auto modifier : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier}) {
        pressEnter(find("input"), modifier);
        pressEnter(find("input"), modifier | Qt::KeypadModifier);
    }
    QTest::keyClick(find("input"), Qt::Key_Escape);
    EXPECT_EQ(lines(), 1U);
    EXPECT_EQ(find<QLineEdit>("input")->text(), "oi");
}

TEST_F(WindowTest, TheHiddenPageButtonNeverReacts) {
    start();
    say("oi");
    // Enter on the conversation page says a line; it never starts the conversation again.
    EXPECT_FALSE(find("Button1")->isVisible());
    pressEnter(find("chat"));
    waitForLines(4);
    for (std::size_t i = 1; i < lines(); ++i) {
        EXPECT_FALSE(line(i).starts_with("Terapeuta> Olá")) << line(i);
    }
}

TEST_F(WindowTest, TopIndexKeepsTheNewestLineInView) {
    start();
    EXPECT_EQ(topLine(), 0U);
    for (int turn = 0; turn < 4; ++turn) {
        typeInto("input", QString::number(turn));
        pressEnter(find("input"));
        // The user line is scrolled into view at once.
        EXPECT_EQ(topLine(), lines() > 7 ? lines() - 7 : 0U);
        waitForLines(lines() + 1);
        EXPECT_EQ(topLine(), lines() > 7 ? lines() - 7 : 0U);
    }
    // Asking for more than the list can scroll gives as far as it can.
    form().chat->SetTopIndex(1000);
    EXPECT_EQ(topLine(), lines() - 7);
}

TEST_F(WindowTest, TextOutsideTheCodePageArrivesAsQuestionMarks) {
    start();
    say(QString::fromUtf8("Eu 😀"));
    EXPECT_EQ(line(1), "Ana> Eu ?");
    EXPECT_TRUE(isEntryOf(32, line(2).substr(11), "Ana")) << line(2);
    say(QString::fromUtf8("Você está com medo?"));
    EXPECT_EQ(line(3), "Ana> Você está com medo?");
    EXPECT_TRUE(isEntryOf(33, line(4).substr(11), "Ana")) << line(4);
}

TEST_F(WindowTest, AnExceptionInAHandlerIsShownAndTheProgramGoesOn) {
    start();
    form().Dizer->SetOnClick([] { throw std::runtime_error("Falha de teste"); });
    auto seen = answerNextMessageBox();
    QTest::mouseClick(find("Dizer"), Qt::LeftButton);
    EXPECT_EQ(seen->text, "Falha de teste");
    EXPECT_EQ(seen->buttons, QStringList{"OK"});
    EXPECT_EQ(seen->icon, QMessageBox::Critical);
    // The window goes on working.
    form().Dizer->SetOnClick([this] { form().DizerClick(); });
    say("oi");
    EXPECT_EQ(line(1), "Ana> oi");
}

TEST_F(WindowTest, ClosingTheWindowEndsTheProgramEvenDuringThePause) {
    start();
    typeInto("input", "oi");
    pressEnter(find("input"));
    ASSERT_TRUE(find<QTimer>("falatimer")->isActive());
    // The message loop ends when the window closes; a stuck loop would be cut after 5 s.
    QTimer::singleShot(0, window(), [this] { window()->close(); });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QApplication::exit(1); });
    guard.start(5000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(lines(), 2U); // the reply was still pending: it never shows
}

TEST_F(WindowTest, WelcomePageShowsTheRectangleBehindItsLabels) {
    const QImage page = find("entrada")->grab().toImage();
    EXPECT_EQ(page.pixelColor(300, 200), QColor(254, 234, 207));
    EXPECT_EQ(page.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(page.pixelColor(567, 402), QColor(Qt::black));
    EXPECT_EQ(page.pixelColor(1, 1), QColor(254, 234, 207));
    // Inside Label1's box but beside its text, the rectangle shows through.
    EXPECT_EQ(page.pixelColor(20, 50), QColor(254, 234, 207));
}

TEST_F(WindowTest, ConversationPageSetsTheTranscriptOnTheBlackBand) {
    start();
    const QImage page = find("terapeuta")->grab().toImage();
    EXPECT_GT(page.pixelColor(10, 10).lightness(), 240); // the picture's white ground
    // Beside and below the list and around the input row the picture is black; higher up, behind
    // the list's first rows, it is still fading.
    EXPECT_GT(page.pixelColor(3, 266).lightness(), page.pixelColor(3, 330).lightness());
    for (const QPoint p : {QPoint(3, 350), QPoint(564, 360), QPoint(3, 385), QPoint(466, 380),
                           QPoint(300, 371), QPoint(300, 400), QPoint(567, 402)}) {
        EXPECT_LT(page.pixelColor(p).lightness(), 12) << p.x() << "," << p.y();
    }
}

// The draws are seeded anew in every run: two runs of the program, each a process of its own
// started as divanel starts, hold the same conversation and get other replies. Every line is
// answered from the default set's 30 different texts, so the two transcripts of eight turns
// agree by chance once in 30^8 (about 6.6 * 10^11) pairs of runs; they agree every time when the
// window seeds the draws the same way in every run.
TEST(TwoRuns, TheSameConversationHeldTwiceGetsOtherReplies) {
    const std::vector<std::string> said{"oi",
                                        "bom dia",
                                        "hoje acordei cedo",
                                        "fui ao mercado",
                                        "comprei frutas",
                                        "depois li um livro",
                                        "a noite foi calma",
                                        "e agora estou aqui"};
    std::string input = "Ana\n";
    for (const std::string& line : said) {
        input += line + '\n';
    }
    std::vector<RunningProcess> runs{startProcess(DIVANEL_CONVERSATION_RUN, {}, input),
                                     startProcess(DIVANEL_CONVERSATION_RUN, {}, input)};
    std::vector<std::vector<std::string>> transcripts;
    for (RunningProcess& run : runs) {
        const ProcessResult result = waitProcess(run);
        ASSERT_EQ(result.status, 0) << result.err;
        std::vector<std::string> transcript;
        std::istringstream out(result.out);
        for (std::string line; std::getline(out, line);) {
            transcript.push_back(line);
        }
        ASSERT_EQ(transcript.size(), 1 + 2 * said.size()) << result.out;
        EXPECT_EQ(transcript[0], kGreeting);
        for (std::size_t i = 0; i < said.size(); ++i) {
            EXPECT_EQ(transcript[1 + 2 * i], "Ana> " + said[i]);
            const std::string& reply = transcript[2 + 2 * i];
            EXPECT_TRUE(reply.starts_with("Terapeuta> ") && isEntryOf(0, reply.substr(11), "Ana"))
                << reply << ": not a reply of the default set";
        }
        transcripts.push_back(std::move(transcript));
    }
    EXPECT_NE(transcripts[0], transcripts[1])
        << "two runs gave the same replies to the same lines: the draws start the same way";
}

} // namespace
} // namespace divanel::tests

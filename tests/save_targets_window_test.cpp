#include "platform/widgets/qt_access.hpp"
// The window's "Salvar diálogo" onto device nodes and FIFOs: the same saving routine as
// divanel-cli's, checked through the real menu, dialog and error box; and the window at work
// while a FIFO's reader keeps the save waiting.

#include "support/gui.hpp"
#include "support/save_errors.hpp"
#include "support/temp_dir.hpp"
#include "support/windows1252.hpp"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QMenu>
#include <QWindow>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace divanel::tests {
namespace {

class SaveOntoTarget : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // Any error box the save opens is read and closed; none is expected unless the test
        // says so.
        boxes_.setInterval(20);
        QObject::connect(&boxes_, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown_.push_back(box->text().toStdString());
                QTest::keyClick(box, Qt::Key_Return);
            }
        });
        boxes_.start();
    }

    // Right click on the transcript, "Salvar diálogo", and the dialog answers with path.
    void saveTo(const std::string& path) {
        answerNextSaveDialog(path);
        QWidget* viewport = find("chat")->findChild<QWidget*>("qt_scrollarea_viewport");
        const QPoint at(20, 20);
        QTest::mouseClick(viewport, Qt::RightButton, Qt::NoModifier, at);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &event);
        QMenu* menu = waitForWidget<QMenu>(&QApplication::activePopupWidget, 2000);
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->actions().size(), 1);
        menu->actions()[0]->trigger();
        menu->close();
    }

    TempDir dir_;
    QTimer boxes_;
    std::vector<std::string> shown_;
};

class SaveOntoDevice : public SaveOntoTarget {
protected:
    void SetUp() override {
        if (geteuid() != 0) {
            GTEST_SKIP() << "needs root to make device nodes with mknod";
        }
        SaveOntoTarget::SetUp();
    }

    // A character device 1,minor in the scratch folder (never one of the system's own).
    std::string makeNode(const char* name, unsigned minor) {
        const std::string path = dir_ / name;
        struct statvfs fs {};
        if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) != 0 ||
            (statvfs(path.c_str(), &fs) == 0 && (fs.f_flag & ST_NODEV) != 0)) {
            return "";
        }
        return path;
    }
};

TEST_F(SaveOntoDevice, TheNullDeviceTakesItAndTheFullDeviceShowsTheWriteError) {
    const std::string null = makeNode("null", 3);
    const std::string full = makeNode("full", 7);
    if (null.empty() || full.empty()) {
        GTEST_SKIP() << "cannot make usable device nodes here: " << std::strerror(errno);
    }
    const auto inodeOf = [](const std::string& path) {
        struct stat info {};
        EXPECT_EQ(lstat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISCHR(info.st_mode)) << path << " is no device node";
        return info.st_ino;
    };
    const ino_t nullInode = inodeOf(null);
    const ino_t fullInode = inodeOf(full);
    start();
    say("oi");

    saveTo(null);
    EXPECT_TRUE(shown_.empty()) << shown_.front();
    saveTo(full);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !shown_.empty(); }, 5000));
    EXPECT_EQ(shown_, std::vector<std::string>{tests::boxText("Stream write error", ENOSPC)});

    EXPECT_EQ(inodeOf(null), nullInode);
    EXPECT_EQ(inodeOf(full), fullInode);
    EXPECT_EQ(lines(), 3U); // the transcript stays, and the conversation goes on
    say("tchau");
    EXPECT_EQ(lines(), 5U);
}

// A FIFO whose reader has opened it and reads nothing until told to; then it reads to the end
// on a thread of its own. Its pipe is made as small as the kernel allows, so a short
// transcript fills it. Should it never be told, it reads after a minute all the same, so a
// save that blocks the window fails its test instead of hanging it.
class StalledReader {
public:
    explicit StalledReader(const std::string& path) {
        if (mkfifo(path.c_str(), 0600) == 0) {
            fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); // no writer needed
        }
        if (fd_ >= 0) {
            (void)fcntl(fd_, F_SETPIPE_SZ, 4096);
            capacity_ = fcntl(fd_, F_GETPIPE_SZ);
            thread_ = std::thread([this] { run(); });
        }
        error_ = ready() ? 0 : errno;
    }
    ~StalledReader() {
        command_ = Command::Stop;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    StalledReader(const StalledReader&) = delete;
    StalledReader& operator=(const StalledReader&) = delete;

    bool ready() const { return fd_ >= 0 && capacity_ > 0; }
    int error() const { return error_; }
    std::size_t capacity() const { return static_cast<std::size_t>(capacity_); }

    // The bytes written and not yet read.
    std::size_t held() const {
        int count = 0;
        return fd_ >= 0 && ioctl(fd_, FIONREAD, &count) == 0 ? static_cast<std::size_t>(count) : 0;
    }

    void startReading() { command_ = Command::Read; }

    // Leaves without reading: the writer then writes into a pipe nobody reads.
    void closeWithoutReading() {
        command_ = Command::Leave;
        (void)QTest::qWaitFor([this] { return fd_ < 0; }, 5000);
    }

    // Everything read once the writer has closed its end, running the event loop meanwhile;
    // nothing if it is still open after 10 s.
    std::optional<std::string> bytesAtTheEnd() {
        if (!QTest::qWaitFor([this] { return ended_.load(); }, 10000)) {
            return std::nullopt;
        }
        return bytes_;
    }

private:
    enum class Command { Wait, Read, Leave, Stop };

    void run() {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point deadline = Clock::now() + std::chrono::minutes(1);
        while (command_ == Command::Wait && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (command_ == Command::Leave) {
            close(fd_.exchange(-1));
            return;
        }
        char buffer[4096];
        while (command_ != Command::Stop) {
            pollfd readable{fd_, POLLIN, 0};
            if (poll(&readable, 1, 100) <= 0) {
                continue;
            }
            const ssize_t got = read(fd_, buffer, sizeof buffer);
            if (got == 0) {
                break; // the writer has closed it
            }
            if (got > 0) {
                bytes_.append(buffer, static_cast<std::size_t>(got));
            }
        }
        ended_ = true;
    }

    std::atomic<int> fd_{-1};
    int capacity_ = 0;
    int error_ = 0;
    std::atomic<Command> command_{Command::Wait};
    std::atomic<bool> ended_{false};
    std::string bytes_; // the reading thread's until ended_
    std::thread thread_;
};

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count() const { return count_; }

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        count_ += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }

private:
    int count_ = 0;
};

// Every message box shown, however briefly: one shown while the application ends closes at
// once, before a look at the modal widget could see it.
class ShownBoxes : public QObject {
public:
    ShownBoxes() { QApplication::instance()->installEventFilter(this); }
    const QStringList& texts() const { return texts_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (auto* box = qobject_cast<QMessageBox*>(watched); box && event->type() == QEvent::Show) {
            texts_ << box->text();
        }
        return false;
    }

private:
    QStringList texts_;
};

// The window while a save onto a FIFO waits for a reader that does not read.
class SaveOntoSlowReader : public SaveOntoTarget {
protected:
    void SetUp() override {
        SaveOntoTarget::SetUp();
        if (!reader_.ready()) {
            GTEST_SKIP() << "cannot make a FIFO with a reader in " << dir_.path() << ": "
                         << std::strerror(reader_.error());
        }
        start();
        // One line longer than the pipe holds: the save fills the pipe and waits.
        say(QString(static_cast<qsizetype>(reader_.capacity() * 2), QLatin1Char('a')));
        ASSERT_GT(transcriptBytes().size(), reader_.capacity());
    }

    // The transcript as its file holds it, from the lines there now.
    std::string transcriptBytes() const {
        std::string bytes;
        for (std::size_t i = 0; i < lines(); ++i) {
            bytes += tests::encodeWindows1252(line(i)) + "\r\n";
        }
        return bytes;
    }

    QAction* saveItem() const {
        return window()->findChild<QAction*>(QStringLiteral("Salvardilogo1"));
    }

    // Runs duringTheWait once the save waits: its handler still runs, its dialog is closed and
    // it has written into the pipe, which holds less than the transcript. Nothing but the wait
    // runs the event loop then, so duringTheWait runs inside it.
    void whenTheSaveWaits(std::function<void()> duringTheWait) {
        form().Salvardilogo1->SetOnClick([this] {
            ++saving_;
            try {
                form().Salvardilogo1Click();
            } catch (...) {
                --saving_;
                throw;
            }
            --saving_;
        });
        whenWaiting_.setInterval(10);
        QObject::connect(
            &whenWaiting_, &QTimer::timeout, [this, duringTheWait = std::move(duringTheWait)] {
                if (saving_ == 0 || QApplication::activeModalWidget() || reader_.held() == 0) {
                    return;
                }
                whenWaiting_.stop();
                waitedFor_ = true;
                duringTheWait();
            });
        whenWaiting_.start();
    }

    // What the user does while the save waits: a turn typed with real keys and said with Enter,
    // its reply a second later, the transcript repainted; the menu opens with its item
    // unavailable, and choosing it opens no second dialog.
    void workMeanwhile() {
        PaintCounter paints(find("chat")->findChild<QWidget*>("qt_scrollarea_viewport"));
        auto* input = find<QLineEdit>("input");
        input->setFocus();
        QTest::keyClicks(input, "tenho medo");
        EXPECT_EQ(input->text(), "tenho medo");
        pressEnter(input);
        ASSERT_EQ(lines(), 4U);
        waitForLines(5);
        EXPECT_EQ(line(3), "Ana> tenho medo");
        EXPECT_TRUE(QTest::qWaitFor([&] { return paints.count() > 0; }, 5000))
            << "the transcript was not repainted";

        QWidget* chat = find("chat");
        QTest::keyClick(chat, Qt::Key_F10, Qt::ShiftModifier);
        QMenu* menu = waitForWidget<QMenu>(&QApplication::activePopupWidget, 2000);
        ASSERT_NE(menu, nullptr);
        EXPECT_FALSE(menu->actions().at(0)->isEnabled());
        bool secondDialog = false; // cancelled at once, should one open
        QTimer escape;
        escape.setInterval(10);
        QObject::connect(&escape, &QTimer::timeout, [&secondDialog] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                secondDialog = true;
                QTest::keyClick(dialog, Qt::Key_Escape);
            }
        });
        escape.start();
        QTest::keyClick(menu, Qt::Key_Return);
        QTest::qWait(200);
        EXPECT_FALSE(secondDialog) << "a second save dialog opened";
        if (QApplication::activePopupWidget() == menu) {
            QTest::keyClick(menu, Qt::Key_Escape);
        }
    }

    // "Salvar diálogo" from the keyboard on the transcript (Shift+F10, Enter), the path typed
    // into the dialog. Returns once the handler has: when the save is over.
    void saveByKeyboard() {
        answerNextSaveDialog(fifo_);
        QWidget* chat = find("chat");
        chat->setFocus();
        QTest::keyClick(chat, Qt::Key_F10, Qt::ShiftModifier);
        QMenu* menu = waitForWidget<QMenu>(&QApplication::activePopupWidget, 2000);
        ASSERT_NE(menu, nullptr);
        QTest::keyClick(menu, Qt::Key_Return); // the highlighted item
    }

    const std::string fifo_ = dir_ / "leitor";
    StalledReader reader_{fifo_};
    QTimer whenWaiting_;
    int saving_ = 0; // how many runs of the save's handler are under way
    bool waitedFor_ = false;
};

TEST_F(SaveOntoSlowReader, TheWindowWorksMeanwhileAndTheFileIsTheTranscriptAtTheSavesStart) {
    const std::string atTheStart = transcriptBytes();
    whenTheSaveWaits([this] {
        workMeanwhile();
        reader_.startReading(); // whatever failed above
    });
    saveByKeyboard();

    EXPECT_TRUE(waitedFor_) << "the save never waited for its reader";
    EXPECT_EQ(reader_.bytesAtTheEnd(), atTheStart);
    EXPECT_EQ(lines(), 5U);
    EXPECT_TRUE(shown_.empty()) << shown_.front();
    EXPECT_TRUE(saveItem()->isEnabled());
    say("tchau"); // and the conversation goes on
    EXPECT_EQ(lines(), 7U);
}

// Closing the window while the save waits, as the window manager's close reaches it, gives the
// save up without a word: it stops where it was and lets its reader go with what it had.
class CloseWhileTheSaveWaits : public SaveOntoSlowReader {
protected:
    void SetUp() override {
        SaveOntoSlowReader::SetUp();
        atTheStart_ = transcriptBytes();
        whenTheSaveWaits([this] {
            QCloseEvent close;
            QApplication::sendEvent(window()->windowHandle(), &close);
        });
    }

    void expectGivenUp() {
        EXPECT_TRUE(waitedFor_) << "the save never waited for its reader";
        EXPECT_FALSE(window()->isVisible());
        EXPECT_TRUE(boxes_.texts().isEmpty()) << boxes_.texts().join(", ").toStdString();
        reader_.startReading();
        const std::optional<std::string> read = reader_.bytesAtTheEnd();
        ASSERT_TRUE(read.has_value()) << "the save kept the FIFO open";
        EXPECT_GT(read->size(), 0U);
        EXPECT_LT(read->size(), atTheStart_.size());
        EXPECT_EQ(atTheStart_.substr(0, read->size()), *read);
    }

    std::string atTheStart_;
    const ShownBoxes boxes_;
};

TEST_F(CloseWhileTheSaveWaits, TheProgramsLoopEnds) {
    QTimer::singleShot(0, window(), [this] { saveByKeyboard(); });
    // The message loop ends when the window closes; a stuck loop would be cut after 10 s.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QApplication::exit(1); });
    guard.start(10000);
    EXPECT_EQ(QApplication::exec(), 0);
    expectGivenUp();
}

TEST_F(CloseWhileTheSaveWaits, TheWindowsCloseAloneGivesItUp) {
    // Outside the application's loop, which a closed window does not end: the close itself
    // gives the save up. Should it not, the reader reads after 10 s and the save completes.
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, [this] { reader_.startReading(); });
    rescue.start(10000);
    saveByKeyboard();
    expectGivenUp();
}

TEST_F(SaveOntoSlowReader, AReaderThatLeavesGivesTheWriteErrorAndTheWindowGoesOn) {
    whenTheSaveWaits([this] { reader_.closeWithoutReading(); });
    saveByKeyboard();

    EXPECT_TRUE(waitedFor_) << "the save never waited for its reader";
    EXPECT_TRUE(QTest::qWaitFor([this] { return !shown_.empty(); }, 5000));
    EXPECT_EQ(shown_, std::vector<std::string>{tests::boxText("Stream write error", EPIPE)});
    EXPECT_EQ(lines(), 3U);
    EXPECT_TRUE(saveItem()->isEnabled());
    say("tchau");
    EXPECT_EQ(lines(), 5U);
}

} // namespace
} // namespace divanel::tests

#include "platform/widgets/qt_access.hpp"
// The window's "Salvar diálogo" onto device nodes: the same saving routine as divanel-cli's,
// checked once through the real menu, dialog and error box.

#include "support/gui.hpp"
#include "support/temp_dir.hpp"

#include <QContextMenuEvent>
#include <QMenu>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace divanel::tests {
namespace {

class SaveOntoDevice : public WindowTest {
protected:
    void SetUp() override {
        if (geteuid() != 0) {
            GTEST_SKIP() << "needs root to make device nodes with mknod";
        }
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
    EXPECT_EQ(shown_, std::vector<std::string>{"Stream write error"});

    EXPECT_EQ(inodeOf(null), nullInode);
    EXPECT_EQ(inodeOf(full), fullInode);
    EXPECT_EQ(lines(), 3U); // the transcript stays, and the conversation goes on
    say("tchau");
    EXPECT_EQ(lines(), 5U);
}

} // namespace
} // namespace divanel::tests

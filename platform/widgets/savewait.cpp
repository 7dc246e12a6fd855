#include "platform/widgets/savewait.hpp"

#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <memory>

namespace divanel::platform {

namespace {

// One save's waits. It watches the window from the save's start to its end, so a close seen
// during one wait still counts in the next.
class Waits final : public QObject {
public:
    explicit Waits(QWidget* window)
        : window_(window) {
        window->installEventFilter(this);
    }

    bool wait(int fd) {
        if (closed_) {
            return false;
        }
        QEventLoop loop;
        QSocketNotifier writable(fd, QSocketNotifier::Write);
        bool ready = false;
        QObject::connect(&writable, &QSocketNotifier::activated, &loop, [&] {
            ready = true;
            writable.setEnabled(false);
            loop.exit();
        });
        loop_ = &loop;
        // Returns at once, with ready false, where the application is already ending; and
        // whenever the application's own loop is told to end (QCoreApplication::exit).
        loop.exec();
        loop_ = nullptr;
        return ready && !closed_;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Close) {
            // Whether the window closes is known once the event has been handled.
            QTimer::singleShot(0, this, [this] {
                if (window_ == nullptr || !window_->isVisible()) {
                    closed_ = true;
                    if (loop_ != nullptr) {
                        loop_->exit();
                    }
                }
            });
        }
        return false;
    }

private:
    QPointer<QWidget> window_;
    QEventLoop* loop_ = nullptr;
    bool closed_ = false;
};

} // namespace

SaveWait waitKeepingWindowWorking(QWidget* window) {
    auto waits = std::make_shared<Waits>(window);
    return [waits](int fd) { return waits->wait(fd); };
}

} // namespace divanel::platform

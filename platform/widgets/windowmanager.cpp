#include "platform/widgets/windowmanager.hpp"

#include <QAbstractNativeEventFilter>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <qguiapplication_platform.h>
#include <thread>
#include <vector>
#include <xcb/xcb.h>

namespace divanel::platform {

namespace {

// The widths of the frame a window manager draws around a window.
struct Extents {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};

// How long the window waits, before it first shows, for the window manager to say how wide its
// frame will be. Window managers answer at once; the wait only bounds a slow or silent one.
constexpr auto kExtentsWait = std::chrono::milliseconds(250);

// Places the window so that a frame of the given extents around it is centred on the screen's
// available area. A top-level widget's geometry is its client area, the frame left out.
void placeFrame(QWidget* window, const Extents& frame) {
    const QScreen* screen = window->screen();
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    const int width = window->width() + frame.left + frame.right;
    const int height = window->height() + frame.top + frame.bottom;
    window->setGeometry(area.x() + (area.width() - width) / 2 + frame.left,
                        area.y() + (area.height() - height) / 2 + frame.top, window->width(),
                        window->height());
}

// The X11 connection's view of one window: its atoms, its properties, the window manager.
class X11Window {
public:
    static std::optional<X11Window> of(QWidget* window) {
        // The offscreen platform answers as an X11 application too, without a connection.
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
        if (connection == nullptr) {
            return std::nullopt;
        }
        // Makes the native window, not yet mapped, if it does not exist yet.
        const auto id = static_cast<xcb_window_t>(window->winId());
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr),
            &std::free);
        if (!geometry) {
            return std::nullopt;
        }
        return X11Window(connection, id, geometry->root);
    }

    xcb_window_t id() const { return id_; }
    xcb_atom_t frameExtentsAtom() const { return frameExtents_; }

    xcb_atom_t atom(const char* name) const {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(connection_,
                                  xcb_intern_atom(connection_, 0,
                                                  static_cast<std::uint16_t>(std::strlen(name)),
                                                  name),
                                  nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    // The window's _NET_FRAME_EXTENTS, once the window manager has set it.
    std::optional<Extents> frameExtents() const {
        const std::vector<std::uint32_t> values = cardinals(id_, frameExtents_, XCB_ATOM_CARDINAL);
        if (values.size() != 4) {
            return std::nullopt;
        }
        return Extents{static_cast<int>(values[0]), static_cast<int>(values[1]),
                       static_cast<int>(values[2]), static_cast<int>(values[3])};
    }

    // Whether a window manager runs and lists the given hint among those it supports.
    bool managerSupports(const char* hint) const {
        if (cardinals(root_, atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW).empty()) {
            return false;
        }
        const xcb_atom_t wanted = atom(hint);
        for (const std::uint32_t supported :
             cardinals(root_, atom("_NET_SUPPORTED"), XCB_ATOM_ATOM)) {
            if (supported == wanted) {
                return true;
            }
        }
        return false;
    }

    // Asks the window manager to set _NET_FRAME_EXTENTS on the window before it is mapped.
    void requestFrameExtents() const {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = id_;
        message.type = atom("_NET_REQUEST_FRAME_EXTENTS");
        xcb_send_event(connection_, 0, root_,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(connection_);
    }

private:
    X11Window(xcb_connection_t* connection, xcb_window_t id, xcb_window_t root)
        : connection_(connection)
        , id_(id)
        , root_(root)
        , frameExtents_(atom("_NET_FRAME_EXTENTS")) {}

    // A property of 32-bit values of the given type; empty when it is not set.
    std::vector<std::uint32_t> cardinals(xcb_window_t window, xcb_atom_t property,
                                         xcb_atom_t type) const {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(
                connection_, xcb_get_property(connection_, 0, window, property, type, 0, 1024),
                nullptr),
            &std::free);
        if (!reply || reply->format != 32 || reply->type != type) {
            return {};
        }
        const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
        return {values, values + xcb_get_property_value_length(reply.get()) / 4};
    }

    xcb_connection_t* connection_;
    xcb_window_t id_;
    xcb_window_t root_;
    xcb_atom_t frameExtents_; // read each time the window waits for its frame
};

// Centres the window once its frame becomes known, then goes away; it goes with the window too.
class LateFrame final : public QObject, public QAbstractNativeEventFilter {
public:
    LateFrame(QWidget* window, X11Window x11)
        : QObject(window)
        , window_(window)
        , x11_(x11) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* /*result*/) override {
        if (type != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) {
            return false;
        }
        const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (placed_ || change->window != x11_.id() || change->atom != x11_.frameExtentsAtom()) {
            return false;
        }
        if (const std::optional<Extents> frame = x11_.frameExtents()) {
            placeFrame(window_, *frame);
            placed_ = true;
            // Deleting a filter removes it, after the event's own dispatch.
            deleteLater();
        }
        return false;
    }

private:
    QWidget* window_;
    X11Window x11_;
    bool placed_ = false;
};

// Returns the window to the normal state whenever it enters full screen or maximised.
class NormalState final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::WindowStateChange) {
            return false;
        }
        auto* window = static_cast<QWidget*>(watched);
        if ((window->windowState() & kTooLarge) != 0) {
            // After the change is complete: the window manager sees a request, not a refusal.
            QTimer::singleShot(0, window, [window] {
                window->setWindowState(window->windowState() & ~kTooLarge);
            });
        }
        return false;
    }

private:
    static constexpr Qt::WindowStates kTooLarge = Qt::WindowFullScreen | Qt::WindowMaximized;
};

} // namespace

void CentreOnScreen(QWidget* window) {
    const std::optional<X11Window> x11 = X11Window::of(window);
    if (!x11 || !x11->managerSupports("_NET_FRAME_EXTENTS")) {
        placeFrame(window, Extents{});
        return;
    }
    std::optional<Extents> frame = x11->frameExtents();
    if (!frame && x11->managerSupports("_NET_REQUEST_FRAME_EXTENTS")) {
        x11->requestFrameExtents();
        const auto deadline = std::chrono::steady_clock::now() + kExtentsWait;
        while (!(frame = x11->frameExtents()) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    if (frame) {
        placeFrame(window, *frame);
        return;
    }
    placeFrame(window, Extents{});
    qGuiApp->installNativeEventFilter(new LateFrame(window, *x11));
}

void KeepNormalState(QWidget* window) {
    window->installEventFilter(new NormalState(window));
}

} // namespace divanel::platform

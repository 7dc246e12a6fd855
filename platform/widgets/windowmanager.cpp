#include "platform/widgets/windowmanager.hpp"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <qguiapplication_platform.h>
#include <xcb/xcb.h>

namespace divanel::platform {

namespace {

bool onWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

xcb_connection_t* x11Connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // The offscreen platform answers as an X11 application too, without a connection.
    return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The widths of the frame a window manager draws around a window (left, right, top, bottom).
using Extents = std::array<std::uint32_t, 4>;

// The window's _NET_FRAME_EXTENTS as the window manager has set them, if it has.
std::optional<Extents> frameExtents(xcb_connection_t* connection, xcb_window_t id) {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, id,
                                                atom(connection, "_NET_FRAME_EXTENTS"),
                                                XCB_ATOM_CARDINAL, 0, 4),
                               nullptr),
        &std::free);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16) {
        return std::nullopt;
    }
    Extents extents{};
    std::memcpy(extents.data(), xcb_get_property_value(reply.get()), sizeof extents);
    return extents;
}

// Moves the window, in the X server's pixels, so that a frame of the given extents around it is
// centred on the screen's available area. Qt places windows in its own, scaled pixels, which at
// a scale of 2 cannot say an odd pixel; the window is not mapped yet, so this is where the
// window manager finds it when it maps it.
void moveToDeviceCentre(xcb_connection_t* connection, xcb_window_t id, const QScreen& screen,
                        const Extents& frame) {
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr), &std::free);
    if (!geometry) {
        return;
    }
    // A screen keeps its own origin in the server's pixels; its extent is scaled.
    const QPoint origin = screen.geometry().topLeft();
    const QRect area = screen.availableGeometry();
    const double ratio = screen.devicePixelRatio();
    const double centreX = origin.x() + (area.x() - origin.x() + area.width() / 2.0) * ratio;
    const double centreY = origin.y() + (area.y() - origin.y() + area.height() / 2.0) * ratio;
    const auto [left, right, top, bottom] = frame;
    const std::array<std::uint32_t, 2> place{
        static_cast<std::uint32_t>(
            std::lround(centreX - (geometry->width + double(right) - double(left)) / 2.0)),
        static_cast<std::uint32_t>(
            std::lround(centreY - (geometry->height + double(bottom) - double(top)) / 2.0))};
    xcb_configure_window(connection, id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place.data());
}

// Has the window manager centre the frame on the window's centre (ICCCM 4.1.2.3, win_gravity
// Center), whatever the frame's size: a field of WM_NORMAL_HINTS, which Qt writes with a
// gravity of its own (Static: the window stays, the frame goes round it) just before it maps
// the window. openbox reads Center otherwise, so it is only for a window manager that has not
// said how wide its frame is.
void centreGravity(xcb_connection_t* connection, xcb_window_t id) {
    constexpr std::uint32_t kFields = 18; // the property's CARD32s, win_gravity the last
    constexpr std::uint32_t kPWinGravity = 1U << 9U;
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, id, XCB_ATOM_WM_NORMAL_HINTS,
                                                XCB_ATOM_WM_SIZE_HINTS, 0, kFields),
                               nullptr),
        &std::free);
    if (!reply || reply->format != 32 ||
        xcb_get_property_value_length(reply.get()) != static_cast<int>(kFields * 4)) {
        return;
    }
    std::array<std::uint32_t, kFields> hints{};
    std::memcpy(hints.data(), xcb_get_property_value(reply.get()), sizeof hints);
    hints[0] |= kPWinGravity;
    hints[kFields - 1] = XCB_GRAVITY_CENTER;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, kFields, hints.data());
}

// The window's client area centred on the primary screen, where Qt opens a window that has
// no place of its own.
QRect centredOnPrimary(const QWidget& window) {
    return QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window.size(),
                               QGuiApplication::primaryScreen()->availableGeometry());
}

xcb_window_t rootOf(xcb_connection_t* connection, xcb_window_t id) {
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr), &std::free);
    return geometry ? geometry->root : xcb_window_t{XCB_WINDOW_NONE};
}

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
                if (onWayland()) {
                    // A compositor takes the state as given once the window has drawn in it
                    // (weston answers no request to leave a state it thinks not yet taken).
                    window->repaint();
                }
                window->setWindowState(window->windowState() & ~kTooLarge);
            });
        }
        return false;
    }

private:
    static constexpr Qt::WindowStates kTooLarge = Qt::WindowFullScreen | Qt::WindowMaximized;
};

// On Wayland, a maximised window must be drawn at the size the compositor gives it (weston
// ends a client that draws another), which a fixed-size window is not; nor does weston let it
// leave the state without drawing it. So as soon as a maximised state is asked for (Qt's own
// title bar has a maximise button) or given, nothing more is drawn, and the window is shown
// again as a new one, normal and at its own size, which the compositor places anew.
void keepOutOfMaximised(QWidget* window) {
    QObject::connect(window->windowHandle(), &QWindow::windowStateChanged, window,
                     [window](Qt::WindowState state) {
                         if (state != Qt::WindowMaximized || !window->updatesEnabled()) {
                             return;
                         }
                         window->setUpdatesEnabled(false);
                         QTimer::singleShot(0, window, [window] {
                             window->hide();
                             window->setWindowState(Qt::WindowNoState);
                             window->show();
                             window->setUpdatesEnabled(true);
                         });
                     });
}

} // namespace

void PreferXWayland() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY")) {
        // Qt tries each in turn: native Wayland where the X server does not answer.
        qputenv("QT_QPA_PLATFORM", "xcb;wayland");
    }
}

void AskForFrame(QWidget* window) {
    if (onWayland() || x11Connection() == nullptr) {
        return;
    }
    xcb_connection_t* connection = x11Connection();
    window->setGeometry(centredOnPrimary(*window));
    const auto id = static_cast<xcb_window_t>(window->winId());
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    xcb_send_event(connection, 0, rootOf(connection, id),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
}

void ShowCentred(QWidget* window) {
    if (onWayland()) {
        window->winId();
        keepOutOfMaximised(window);
        window->show();
        return;
    }
    window->setGeometry(centredOnPrimary(*window));
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr) {
        window->show();
        return;
    }
    const auto id = static_cast<xcb_window_t>(window->winId());
    QScreen& screen = *QGuiApplication::primaryScreen();
    if (const std::optional<Extents> frame = frameExtents(connection, id)) {
        // The window manager has said how wide its frame will be (as openbox, metacity, mutter
        // and xfwm4 do at once): the window is placed for it, and framed where it is.
        moveToDeviceCentre(connection, id, screen, *frame);
        window->show();
        return;
    }
    // One that has not (KWin answers no request for it) is asked to centre the frame on the
    // window's centre. Until the hint is in, it reads none: a grab of a few requests.
    xcb_grab_server(connection);
    moveToDeviceCentre(connection, id, screen, Extents{});
    window->show();
    centreGravity(connection, id);
    xcb_ungrab_server(connection);
    xcb_flush(connection);
}

void KeepNormalState(QWidget* window) {
    window->installEventFilter(new NormalState(window));
}

} // namespace divanel::platform

#pragma once

// How the program's fixed-size window meets the desktop: the display server it runs on, its
// place when it first shows, and its own size kept whatever state it is given.

class QWidget;

namespace divanel::platform {

// Runs the window through the desktop's X server (XWayland) where one is reachable, also in a
// Wayland session, unless the user names a platform (QT_QPA_PLATFORM, -platform); native
// Wayland where none is. Qt's own title bar on Wayland offers a maximise button whatever the
// window's hints, and a compositor that maximises a fixed-size window ends the program; an X11
// window manager draws its frame from the hints. Call it before the application object exists.
void PreferXWayland();

// Asks an X11 window manager how wide a frame it will draw round the window
// (_NET_REQUEST_FRAME_EXTENTS), as early as the window's size is known: the answer comes while
// the rest of the window is built, and nothing waits for it. Elsewhere it does nothing.
void AskForFrame(QWidget* window);

// Shows the window for the first time. On X11 its frame, title bar and borders included, is
// centred on the primary screen, where it maps once, at that place: placed for the frame the
// window manager has said it will draw, or, if it has not said, with the window manager asked to
// centre the frame on the window's own centre (ICCCM's centre gravity). On Wayland the compositor
// places it. Elsewhere (the offscreen platform) the window itself is centred.
void ShowCentred(QWidget* window);

// Answers a full-screen or maximised state, which a window manager or compositor may still give
// a window whose size is fixed, by returning the window to the normal state. On Wayland nothing
// is drawn while the window is maximised, since a compositor may end a client that draws a
// maximised window at any size but the one it gave.
void KeepNormalState(QWidget* window);

} // namespace divanel::platform

#pragma once

// How the program's fixed-size window meets the window manager: placed with its whole frame
// centred, and kept at its own size.

class QWidget;

namespace divanel::platform {

// Moves the window so that its frame, title bar and borders included, is centred on the screen's
// available area. Call it before the window is first shown. Under X11 the window manager is
// asked for the frame it will draw (_NET_REQUEST_FRAME_EXTENTS) and the answer awaited briefly;
// a window manager that does not answer in time is answered once its frame is known, by moving
// the window to the centre then. Without a frame (no window manager, the offscreen platform) the
// window itself is centred.
void CentreOnScreen(QWidget* window);

// Answers a full-screen or maximised state, which a window manager may still give a window whose
// size is fixed, by returning the window to the normal state.
void KeepNormalState(QWidget* window);

} // namespace divanel::platform

#pragma once

// What the window manager is told of the program's fixed-size window.

class QWidget;

namespace divanel::platform {

// Under X11, marks the window so that window managers offer no full-screen or maximise action
// for it. Its size is fixed already (minimum = maximum), which takes maximising away; openbox
// still offers full screen to every normal window, and takes it away only from a utility
// window, so the window's type is utility, then normal for window managers that know no other.
// Elsewhere it does nothing. Call it before the window is first shown.
void DeclareFixedSize(QWidget* window);

} // namespace divanel::platform

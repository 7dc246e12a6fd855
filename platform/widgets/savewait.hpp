#pragma once

// The wait a window gives a save onto a FIFO or a device whose reader is slow (SaveWait), on
// the Qt side; TForm::ResponsiveSaveWait hands it to the program.

#include "platform/text/savefile.hpp"

class QWidget;

namespace divanel::platform {

// Waits in a local event loop, so that the window repaints, its timers fire and it takes keys
// and clicks, until fd takes more bytes (true) or the window is closed or the application ends
// (false: the save is given up). Once the window has closed, every later call is false at once.
SaveWait waitKeepingWindowWorking(QWidget* window);

} // namespace divanel::platform

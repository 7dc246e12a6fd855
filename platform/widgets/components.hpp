#pragma once

// The component layer the program is written against: a form with pages, labels, boxes,
// buttons, a list, a timer, menus and message boxes, each with just the operations the program
// uses. Qt does the work underneath. No function here takes or returns a Qt type: the widget
// behind a control is reached only through qt_access.hpp, which the platform's own code, the
// tests and the benchmarks include and the program does not (the Qt classes named here are
// forward declarations for private members).
//
// Behaviour every form gets from this layer:
// - Enter (main or keypad key, without Shift, Ctrl or Alt) on a control of the visible page
//   presses that page's default button, if it is enabled and shown; otherwise nothing happens.
// - An exception escaping an event handler ends that handler and is shown in an error box;
//   the program goes on.
// - A menu item's handler never runs inside itself: while it runs, the item is unavailable.
// - A save given the form's ResponsiveSaveWait waits for a slow reader with the window at work,
//   and is given up when the window closes.
// - Text read from a box is made storable: what Windows-1252 can represent (core::storableLine).
//
// One header per family of components:
//   component.hpp  TComponent, TControl, TWinControl; colours, fonts, event handlers
//   form.hpp       TForm, TApplication, RunHandler; the Enter key; the save's wait
//                  (savewait.hpp)
//   notebook.hpp   TNotebook and its TPage
//   controls.hpp   TShape, TLabel, TImage, TButton, TEdit
//   listbox.hpp    TListBox (its widget: listview.hpp)
//   menus.hpp      TPopupMenu, TMenuItem
//   timer.hpp      TTimer
//   dialogs.hpp    TSaveDialog, MessageDlg

#include "core/random.hpp"
#include "platform/widgets/component.hpp"
#include "platform/widgets/controls.hpp"
#include "platform/widgets/dialogs.hpp"
#include "platform/widgets/form.hpp"
#include "platform/widgets/listbox.hpp"
#include "platform/widgets/menus.hpp"
#include "platform/widgets/notebook.hpp"
#include "platform/widgets/timer.hpp"

namespace divanel::platform {

// The run-time library's generator, which the program seeds once, is the core's.
using core::Randomize;

} // namespace divanel::platform

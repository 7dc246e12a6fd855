#pragma once

// What assistive technology (a screen reader, through the desktop's accessibility bus) learns of
// the widgets Qt cannot describe by itself, and the one thing it is told unasked: a line to say.
//
// - The transcript list (ListView) is a list whose items are its lines, with their count, the
//   current line as the focused item, and a focus event at each move; an item exists only once
//   assistive technology asks for it, so a million lines cost nothing until then.
// - A widget marked with an AccessibleKind is described as that kind.
// - Announce has a screen reader say a text and leaves the focus where it is. Qt 6.4 has no
//   announcement event; a notification object that takes the text as its name and then shows
//   itself is what screen readers (Orca) speak as it arrives.

#include <QString>

class QWidget;

namespace divanel::platform {

enum class AccessibleKind {
    Window, // a top-level window with a title ("frame")
    Image,  // a picture, its accessible name and description saying what it shows
};

// Describes the widget as that kind from now on.
void SetAccessibleKind(QWidget* widget, AccessibleKind kind);

// Has assistive technology see the widget as the transcript list it is (a ListView).
void DescribeAsList(QWidget* list);

// Has assistive technology say the text, once the current event handler has returned (so that a
// focus change it makes is told first). The focus does not move.
void Announce(QWidget* window, const QString& text);

// Makes the descriptions above the ones Qt uses. Safe to call more than once; needs the
// application object.
void InstallAccessibility();

} // namespace divanel::platform

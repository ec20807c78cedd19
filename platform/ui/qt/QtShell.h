// What the forms need of the X11 desktop around them: their frame and their absence from the
// task list (the taskbar window carries the application's one entry).
#pragma once

#include <QWidget>

#include "UiTypes.h"

namespace qtui {

// Before a form's first show.
void PrepareForm(QWidget* form);
// Also restates the frame: a title bar and a border, with exactly the buttons the form allows.
void FormShown(QWidget* form, TBorderStyle style, TBorderIcons icons);

// Notes Qt's X connection, once the QApplication exists.
void RememberDisplay();
// True once the X server has gone away under the program. Qt then ends the process itself, with
// exit() from inside its loop, while the exit handlers destroy its static objects: the backend's
// native objects then let go of their Qt objects instead of destroying them.
bool DisplayGone();

// Sets or clears _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER on a mapped window.
void SkipTaskList(QWidget* window, bool skip);
// Sets the window manager's frame (Motif hints) for a border style and its title-bar buttons.
void SetFrame(QWidget* window, TBorderStyle style, TBorderIcons icons);

}  // namespace qtui

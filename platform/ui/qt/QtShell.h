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

// Sets or clears _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER on a mapped window.
void SkipTaskList(QWidget* window, bool skip);
// Sets the window manager's frame (Motif hints) for a border style and its title-bar buttons.
void SetFrame(QWidget* window, TBorderStyle style, TBorderIcons icons);

}  // namespace qtui

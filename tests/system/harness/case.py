"""The base of every system test: a desktop, a network namespace and an installation of their own.

A test starts the installed program in the namespace, from a working directory of its own, and looks
at it the way a user would: through the X server (windows, places, the tray) and through the
accessibility bus (texts, focus). Everything is stopped and removed again, also when the test fails;
a failing test keeps its folder, with the logs and a screenshot, and says where.
"""

import os
import shutil
import sys
import unittest

from . import a11y
from .desktop import Desktop, new_workdir
from .netns import TEST_NET_1, NetworkPair
from .procs import wait_until
from .program import Installation, Run
from .tone import write_asoundrc

TITLE = "Quorvel"
LABEL = "Vaše IP:"
HISTORY = "iphist.dat"
TASKBAR_WINDOW_SIZE = 16  # pixels: a top-level this small is the taskbar window, not the main window
WAIT = 20.0  # seconds; generous, since the machine is shared


class Window:
    """A top-level window of the program: the X window and, once found, its accessible object."""

    def __init__(self, case, xwin):
        self.case = case
        self.xwin = xwin

    @property
    def x(self):
        return self.case.desktop.x

    def title(self):
        return self.x.title(self.xwin)

    def viewable(self):
        return self.x.is_viewable(self.xwin)

    def outer_geometry(self):
        return self.x.outer_geometry(self.xwin)

    def inner_geometry(self):
        return self.x.root_geometry(self.xwin)

    def accessible(self):
        """The accessible window whose place on the screen is this X window's."""
        x0, y0, w0, h0 = self.inner_geometry()
        best = None
        for top in a11y.children(self.case.app()):
            try:
                x, y, w, h = a11y.extents(top)
            except Exception:
                continue
            if abs(x - x0) <= 2 and abs(y - y0) <= 2 and abs(w - w0) <= 2 and abs(h - h0) <= 2:
                best = top
        return best


class ProgramTestCase(unittest.TestCase):
    tray = "tint2"          # the desktop's panel: "tint2" (with a tray), "panel" (no tray), another host, None
    wayland = False         # the program on a Wayland compositor instead of the X server
    start_panel = True      # False: the test starts the panel itself
    address = TEST_NET_1    # the address of the program's namespace
    window_manager = None   # one of desktop.WINDOW_MANAGERS in place of the host's own (openbox by default)
    desktop_class = Desktop  # what runs the desktop: Desktop (Xvfb, a window manager, a panel) or a whole session

    def setUp(self):
        self.desktop = None
        self.run_ = None
        self._app = None
        self.workdir = new_workdir()
        self.addCleanup(self._clean_workdir)
        self.installation = Installation(os.path.join(self.workdir, "prefix"))
        self.network = self.enterContext(NetworkPair(self.address))
        extra = {"window_manager": self.window_manager} if self.desktop_class is Desktop else {}
        self.desktop = self.enterContext(self.desktop_class(self.workdir, tray=self.tray, wayland=self.wayland,
                                                            start_panel=self.start_panel, **extra))
        os.environ.update(self.desktop.env)
        self.cwd = os.path.join(self.workdir, "cwd")
        self.program_home = os.path.join(self.workdir, "program-home")
        os.makedirs(self.cwd)
        os.makedirs(self.program_home)
        self.tones = write_asoundrc(self.program_home)

    # --- the program --------------------------------------------------------------------------------

    def start_program(self, env=None):
        """env: variables to set for this run on top of the desktop's."""
        self._app = None
        self.run_ = Run(self.installation, self.desktop, self.network, self.cwd, self.program_home,
                        os.path.join(self.workdir, "program.log"), env=env)
        self.addCleanup(self.run_.stop)
        return self.run_

    def wait_exit(self, timeout=WAIT):
        status = self.run_.wait(timeout)
        self.assertIsNotNone(status, "the program is still running %.0f s later" % timeout)
        return status

    def app(self):
        if self._app is None:
            self._app = wait_until(lambda: a11y.application(self.run_.pid), WAIT,
                                   what="the program on the accessibility bus")
        return self._app

    def clear_working_directory(self):
        for entry in os.listdir(self.cwd):
            os.remove(os.path.join(self.cwd, entry))

    def history_path(self):
        return os.path.join(self.cwd, HISTORY)

    # --- windows ------------------------------------------------------------------------------------

    def program_windows(self):
        """The program's top-level windows that the window manager manages, mapped or not."""
        x = self.desktop.x
        return [w for w in x.client_list() if x.pid(w) == self.run_.pid]

    def task_entries(self):
        """Titles of the program's entries in the task list: its windows that do not skip it."""
        x = self.desktop.x
        return [x.title(w) for w in self.program_windows() if "_NET_WM_STATE_SKIP_TASKBAR" not in x.states(w)]

    def _is_box(self, xwin):
        x = self.desktop.x
        return "_NET_WM_WINDOW_TYPE_DIALOG" in x.window_types(xwin) or x.transient_for(xwin) is not None

    def main_window(self):
        """The program's main window while it is on the screen, else None.

        The program has one more top-level window: the application's taskbar window, which carries
        the entry in the task list and is never more than a pixel in size; it is not the main window.
        """
        x = self.desktop.x
        for w in self.program_windows():
            if self._is_box(w) or not x.is_viewable(w):
                continue
            _, _, width, height = x.root_geometry(w)
            if width > TASKBAR_WINDOW_SIZE and height > TASKBAR_WINDOW_SIZE:
                return Window(self, w)
        return None

    def wait_main_window(self, timeout=WAIT):
        return wait_until(self.main_window, timeout, what="the main window")

    def minimise(self, xwin, timeout=WAIT):
        """Asks the window manager to minimise the window (as its title bar's button does) until it is:
        a window manager still taking the window in lets a request go by, and a user presses again."""
        def minimised():
            if not self.desktop.x.is_viewable(xwin):
                return True
            self.desktop.xdotool("windowminimize", xwin.id)
            return False
        wait_until(minimised, timeout, interval=1, what="the window to be minimised")

    def error_boxes(self):
        return [Window(self, w) for w in self.program_windows()
                if self._is_box(w) and self.desktop.x.is_viewable(w)]

    def wait_error_box(self, timeout=WAIT):
        boxes = wait_until(self.error_boxes, timeout, what="an error box")
        self.assertEqual(len(boxes), 1, "one error box expected")
        return boxes[0]

    def box_text(self, box):
        """The message of an error box: the texts of its labels, without the icon's."""
        acc = wait_until(box.accessible, WAIT, what="the error box on the accessibility bus")
        texts = [a11y.text(l) for l in a11y.find(acc, {"LABEL", "STATIC"})]
        return "\n".join(t for t in texts if t)

    def dismiss(self, box):
        """Presses the box's button with the mouse, as a user would."""
        acc = wait_until(box.accessible, WAIT, what="the error box on the accessibility bus")
        buttons = a11y.find(acc, {"PUSH_BUTTON"})
        self.assertEqual(len(buttons), 1, "the error box has one button:\n" + a11y.describe(acc))
        self.click(*a11y.center(buttons[0]))
        wait_until(lambda: not box.viewable(), WAIT, what="the error box to close")

    # --- the main window's widgets -------------------------------------------------------------------

    def widgets(self, window):
        """(label, edit box, OK button) of the main window, as accessible objects."""
        acc = wait_until(window.accessible, WAIT, what="the main window on the accessibility bus")
        labels = a11y.find(acc, {"LABEL"})
        edits = a11y.find(acc, {"TEXT", "ENTRY", "PASSWORD_TEXT"})
        buttons = a11y.find(acc, {"PUSH_BUTTON"})
        tree = a11y.describe(acc)
        self.assertEqual(len(labels), 1, tree)
        self.assertEqual(len(edits), 1, tree)
        self.assertEqual(len(buttons), 1, tree)
        return labels[0], edits[0], buttons[0]

    def edit_text(self, window):
        return a11y.text(self.widgets(window)[1])

    def wait_edit_text(self, window, expected, timeout=WAIT):
        wait_until(lambda: self.edit_text(window) == expected, timeout,
                   what="the edit box to read %r" % expected)

    # --- input --------------------------------------------------------------------------------------

    def click(self, x, y, button=1, repeat=1):
        # (xdotool's own --sync waits for a motion that never comes when the pointer is already there.)
        self.desktop.xdotool("mousemove", x, y)
        wait_until(lambda: self.desktop.x.pointer() == (x, y), 10, interval=0.01, what="the pointer to move")
        args = ["click", "--repeat", repeat, "--delay", 80, button] if repeat > 1 else ["click", button]
        self.desktop.xdotool(*args)

    def press_ok(self, window):
        self.click(*a11y.center(self.widgets(window)[2]))

    # --- the tray -----------------------------------------------------------------------------------

    def tray_icons(self):
        """Windows docked in the panel that another client made: the icons in the tray."""
        x = self.desktop.x
        panel = self.desktop.find_panel()
        if panel is None:
            return []
        mask = x.d.display.info.resource_id_mask
        base = panel.id & ~mask
        return [w for w in x.all_windows(panel) if (w.id & ~mask) != base and x.is_viewable(w)]

    def wait_tray_icon(self, timeout=WAIT):
        icons = wait_until(self.tray_icons, timeout, what="an icon in the tray")
        self.assertEqual(len(icons), 1, "one icon in the tray expected")
        return icons[0]

    def icon_center(self, icon):
        x, y, w, h = self.desktop.x.root_geometry(icon)
        return (x + w // 2, y + h // 2)

    # --- after the test -----------------------------------------------------------------------------

    def _failed(self):
        result = getattr(self._outcome, "result", None)
        if result is None:
            return False
        # A failed subtest is recorded under its own object, which names this test as its test_case.
        return any(getattr(test, "test_case", test) is self
                   for test, _ in list(result.failures) + list(result.errors))

    def _clean_workdir(self):
        if self._failed():
            out = self.run_.output() if self.run_ is not None else ""
            sys.stderr.write("\n--- program output ---\n%s\n--- kept for a look: %s\n" % (out, self.workdir))
        else:
            shutil.rmtree(self.workdir, ignore_errors=True)

    # The cleanups run newest first, so the desktop is already gone when _clean_workdir runs; the
    # screenshot is taken on the way out of the test instead.
    def tearDown(self):
        if self._failed() and self.desktop is not None and self.desktop.x is not None:
            self.desktop.screenshot(os.path.join(self.workdir, "screen.png"))

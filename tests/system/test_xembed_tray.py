"""The XEmbed icon and trays that misbehave: a tray manager that takes and drops the selection several
times within a second, or back to back, with the passing owners embedding the icon or not (the icon
follows the last owner, docks and answers a press, also when the tray restarts that way while the
icon is docked), and one that takes the selection and never embeds the icon ("OK"
gives the error box, and the window comes back where the user left it)."""

import os
import sys
import time

from harness import a11y
from harness.case import TASKBAR_WINDOW_SIZE, WAIT, ProgramTestCase, Window
from harness.place import assert_near, drag, settled_corner
from harness.procs import Child, wait_until

STANDIN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "harness", "standin_tray.py")
EMBED_WAIT = 3.0  # seconds the program gives a tray to embed the icon
TRAY_RETURN_WAIT = 10.0  # seconds a docked icon waits for its tray to come back


class XEmbedTrayTest(ProgramTestCase):
    tray = None  # the stand-in is the tray

    def start_tray(self, mode):
        self.trays_started = getattr(self, "trays_started", 0) + 1
        log = os.path.join(self.desktop.logdir, "standin-%d-%s.log" % (self.trays_started, mode))
        child = Child("standin-tray", [sys.executable, STANDIN, mode], env=self.desktop.env, log_path=log)
        self.addCleanup(child.stop)

        def ready():
            if not child.running():
                raise RuntimeError("the stand-in tray ended: see %s" % log)
            with open(log) as f:
                return "ready" in f.read()
        wait_until(ready, 20, what="the stand-in tray")
        return child

    def stop_tray(self, child):
        child.stop()
        wait_until(lambda: self.desktop.x.tray_owner() is None, WAIT, what="the tray selection to be free")

    def docked_icons(self):
        """The program's windows mapped inside the window of the tray that holds the selection now."""
        x = self.desktop.x
        owner = x.tray_owner()
        if owner is None or not x.is_viewable(owner):
            return []
        return [w for w in x.all_windows(owner) if x.is_viewable(w) and x.pid(w) == self.run_.pid]

    def wait_docked(self):
        icons = wait_until(self.docked_icons, WAIT, what="the icon docked in the stand-in tray")
        self.assertEqual(len(icons), 1, "one icon docked")
        return icons[0]

    def check_icon_answers(self, icon):
        """A press on the icon reaches the program: its menu opens."""
        self.click(*self.icon_center(icon))
        wait_until(self.popups.showing, WAIT, what="the icon's menu")
        self.desktop.xdotool("key", "Escape")
        wait_until(lambda: not self.popups.showing(), WAIT, what="the menu to close")

    def test_the_icon_follows_the_last_tray_that_takes_the_selection(self):
        tray = self.start_tray("burst")
        self.start_program()
        window = self.wait_main_window()
        self.popups = a11y.PopupWatcher()
        self.addCleanup(self.popups.close)
        self.press_ok(window)
        wait_until(lambda: self.main_window() is None, 10, what="the window to be hidden")
        icon = self.wait_docked()
        # Docked means docked: no box, and it stays.
        time.sleep(EMBED_WAIT + 1)
        self.assertEqual(self.error_boxes(), [])
        self.assertIsNone(self.main_window())
        self.assertEqual(self.docked_icons(), [icon])
        self.check_icon_answers(icon)

        # The tray restarts the same ways, again and again: the icon comes back every time.
        for round, mode in enumerate(["flaky", "burst", "burst-embedding"] * 2):
            with self.subTest(restart=round, mode=mode):
                self.stop_tray(tray)
                tray = self.start_tray(mode)
                self.check_icon_answers(self.wait_docked())
                self.assertIsNone(self.main_window(), "the window stays in the tray")

    def test_ok_with_a_tray_that_never_embeds_gives_the_error_and_the_window_comes_back(self):
        self.start_tray("never")
        self.start_program()
        window = self.wait_main_window()
        left_at = drag(self, window, -200, -120)
        self.press_ok(window)
        wait_until(lambda: self.main_window() is None, 10, what="the window to be hidden")
        box = self.wait_error_box(timeout=EMBED_WAIT + 10)
        self.assertEqual(self.box_text(box), "Cannot Create System Shell Notification Icon.")
        self.dismiss(box)
        back = self.wait_main_window()
        self.assertEqual(self.edit_text(back), self.network.address.address)
        assert_near(self, settled_corner(back), left_at, "back after the tray refused the icon")
        self.assertEqual(self.docked_icons(), [])
        # And "OK" again does the same: the program stays reachable.
        self.press_ok(back)
        box = self.wait_error_box(timeout=EMBED_WAIT + 10)
        self.dismiss(box)
        self.wait_main_window()

    def is_icon_window(self, w):
        """The icon's window is the program's own X window, not Qt's: Qt names every window of its
        own in _NET_WM_NAME, the icon only in WM_NAME."""
        return self.desktop.x.prop(w, "_NET_WM_NAME") is None

    def shown_icon_windows(self):
        """The program's icon windows that are on the screen, anywhere."""
        x = self.desktop.x
        return [w for w in x.all_windows()
                if x.pid(w) == self.run_.pid and x.is_viewable(w) and self.is_icon_window(w)]

    def shown_main_window(self):
        """The main window on the screen: a window of the program's that is neither a box nor an icon."""
        x = self.desktop.x
        for w in self.program_windows():
            if self._is_box(w) or not x.is_viewable(w) or self.is_icon_window(w):
                continue
            if x.root_geometry(w)[2] > TASKBAR_WINDOW_SIZE:
                return Window(self, w)
        return None

    def test_a_tray_that_takes_the_icon_in_and_dies_leaves_no_stray_window_and_the_window_comes_back(self):
        tray = self.start_tray("embed-die")
        self.start_program()
        window = self.wait_main_window()
        self.press_ok(window)
        wait_until(lambda: not tray.running(), 20, what="the stand-in tray to die")
        # The X server maps the icon's window on the root and the window manager would frame it:
        # the program takes it away instead, and its window comes back (it had been docked: no box).
        back = wait_until(self.shown_main_window, EMBED_WAIT + TRAY_RETURN_WAIT + WAIT,
                          what="the main window back after its tray died")
        self.assertEqual(self.shown_icon_windows(), [])
        x = self.desktop.x
        shown = [w.id for w in self.program_windows()
                 if x.is_viewable(w) and not self._is_box(w) and x.root_geometry(w)[2] > TASKBAR_WINDOW_SIZE]
        self.assertEqual(shown, [back.xwin.id], "no window of the program's but the main one")
        self.assertEqual(self.error_boxes(), [])
        self.assertEqual(self.edit_text(back), self.network.address.address)

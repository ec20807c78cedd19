"""The XEmbed icon and trays that misbehave: a tray manager that takes and drops the selection several
times within a second (the icon follows the last owner and docks, also when the tray restarts that
way while the icon is docked), and one that takes the selection and never embeds the icon ("OK"
gives the error box, and the window comes back where it stood)."""

import os
import sys
import time

from harness import a11y
from harness.case import ProgramTestCase
from harness.procs import Child, wait_until

STANDIN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "harness", "standin_tray.py")
EMBED_WAIT = 3.0  # seconds the program gives a tray to embed the icon


class XEmbedTrayTest(ProgramTestCase):
    tray = None  # the stand-in is the tray

    def start_tray(self, mode):
        log = os.path.join(self.desktop.logdir, "standin-%s-%d.log" % (mode, len(self.desktop.children)))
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
        wait_until(lambda: self.desktop.x.tray_owner() is None, 10, what="the tray selection to be free")

    def docked_icons(self):
        """The program's windows mapped inside the stand-in's tray window."""
        x = self.desktop.x
        out = []
        for tray in x.root.query_tree().children:
            cls = x.wm_class(tray)
            if not cls or "standin-tray" not in cls or not x.is_viewable(tray):
                continue
            out += [w for w in x.all_windows(tray) if x.is_viewable(w) and x.pid(w) == self.run_.pid]
        return out

    def wait_docked(self):
        icons = wait_until(self.docked_icons, 10, what="the icon docked in the stand-in tray")
        self.assertEqual(len(icons), 1, "one icon docked")
        return icons[0]

    def test_the_icon_follows_the_last_tray_that_takes_the_selection(self):
        tray = self.start_tray("flaky")
        self.start_program()
        window = self.wait_main_window()
        popups = a11y.PopupWatcher()
        self.addCleanup(popups.close)
        self.press_ok(window)
        wait_until(lambda: self.main_window() is None, 10, what="the window to be hidden")
        icon = self.wait_docked()
        # Docked means docked: no box, and it stays.
        time.sleep(EMBED_WAIT + 1)
        self.assertEqual(self.error_boxes(), [])
        self.assertIsNone(self.main_window())
        self.assertEqual(self.docked_icons(), [icon])
        # A press reaches the program through the icon: its menu opens.
        self.click(*self.icon_center(icon))
        wait_until(popups.showing, 10, what="the icon's menu")
        self.desktop.xdotool("key", "Escape")
        wait_until(lambda: not popups.showing(), 10, what="the menu to close")

        # The tray restarts the same way, several times: the icon comes back every time.
        for round in range(3):
            with self.subTest(restart=round):
                self.stop_tray(tray)
                tray = self.start_tray("flaky")
                self.wait_docked()
                self.assertIsNone(self.main_window(), "the window stays in the tray")

    def test_ok_with_a_tray_that_never_embeds_gives_the_error_and_the_window_comes_back(self):
        self.start_tray("never")
        self.start_program()
        window = self.wait_main_window()
        before = window.outer_geometry()[:2]
        self.press_ok(window)
        wait_until(lambda: self.main_window() is None, 10, what="the window to be hidden")
        box = self.wait_error_box(timeout=EMBED_WAIT + 10)
        self.assertEqual(self.box_text(box), "Cannot Create System Shell Notification Icon.")
        self.dismiss(box)
        back = self.wait_main_window()
        self.assertEqual(self.edit_text(back), self.network.address.address)
        x, y = back.outer_geometry()[:2]
        self.assertLessEqual(max(abs(x - before[0]), abs(y - before[1])), 2, "where it stood")
        self.assertEqual(self.docked_icons(), [])
        # And "OK" again does the same: the program stays reachable.
        self.press_ok(back)
        box = self.wait_error_box(timeout=EMBED_WAIT + 10)
        self.dismiss(box)
        self.wait_main_window()

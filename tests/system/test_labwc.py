"""The tray on labwc with waybar: the program as a Wayland client and through Xwayland, and waybar
starting after the program, all on one labwc session, which ends with labwc killed under a docked
program (a logout). And what the program asks of labwc for its fixed-size window: the same
minimum and maximum size (the only word xdg-shell has for a window that is not to be resized or
maximised; labwc offers Maximize all the same).
"""

import os
import re
import signal

from harness import a11y
from harness.case import HISTORY, ProgramTestCase
from harness.hostlife import PrivateSession, SessionChecks
from harness.netns import TEST_NET_2, TEST_NET_3
from harness import sway


class LabwcTest(PrivateSession, SessionChecks, ProgramTestCase):
    desktop_class = sway.LabwcSession
    popups_need_a_parent = True  # the program is a Wayland client or an Xwayland one

    missing_tools = staticmethod(sway.labwc_missing_tools)

    def test_tray_life_as_wayland_and_xwayland_client_and_with_a_late_waybar(self):
        with self.subTest(client="Wayland", check="a fixed size asked for"):
            self.x_client = False
            self.fixed_size_asked()
        with self.subTest(client="Wayland"):
            self.x_client = False
            self.tray_life(TEST_NET_2)
        with self.subTest(client="Xwayland"):
            self.x_client = True
            self.tray_life(TEST_NET_3, env=self.desktop.xwayland_env)
        with self.subTest(client="Wayland", host="waybar started after the program"):
            self.x_client = False
            self.late_host_life()
        with self.subTest(client="Wayland", end="labwc killed under a docked program"):
            self.x_client = False
            self.compositor_gone_while_docked()

    def fixed_size_asked(self):
        """The window asks for one size as its minimum and its maximum, the window's own."""
        self.start_program(env={"WAYLAND_DEBUG": "client"})
        try:
            frame = self.wait_shown()
            _, _, width, height = a11y.extents(frame)
            output = self.run_.output()
            sizes = {name: re.findall(r"-> xdg_toplevel[@#]\d+\.%s\((\d+), (\d+)\)" % name, output)
                     for name in ("set_min_size", "set_max_size")}
            self.assertTrue(sizes["set_min_size"] and sizes["set_max_size"], "the window asks for its sizes")
            self.assertEqual(sizes["set_min_size"][-1], sizes["set_max_size"][-1], "minimum and maximum the same")
            self.assertEqual(sizes["set_max_size"][-1], (str(width), str(height)), "the window's own size")
        finally:
            self.run_.stop()

    def compositor_gone_while_docked(self):
        """A logout from the labwc session: the compositor dies under a docked program, which ends as
        when the X server goes (status 0, the history written)."""
        history = os.path.join(self.cwd, HISTORY)
        if os.path.exists(history):
            os.remove(history)  # the last life's
        self.start_program()
        self.press_ok_in(self.wait_shown())
        self.wait_hidden()
        self.wait_icon()
        self.desktop.compositor._signal(signal.SIGKILL)
        self.desktop.compositor.proc.wait(10)
        status = self.wait_exit()
        output = self.run_.output()
        self.assertEqual(status, 0, output)
        self.assertNotIn("Segmentation fault", output)
        self.assertTrue(os.path.exists(history), HISTORY + " is written")
        self.assertEqual(os.path.getsize(history), 0)

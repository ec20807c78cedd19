"""The tray on labwc with waybar: the program as a Wayland client and through Xwayland, and waybar
starting after the program, all on one labwc session, which ends with labwc killed under a docked
program (a logout). And what the program asks of labwc for its fixed-size window: the same
minimum and maximum size (the only word xdg-shell has for a window that is not to be resized or
maximised; labwc offers Maximize all the same).
"""

import re

from harness import a11y
from harness.case import ProgramTestCase
from harness.hostlife import PrivateSession, SessionChecks
from harness import sway


class LabwcTest(PrivateSession, sway.WaybarSessionChecks, SessionChecks, ProgramTestCase):
    desktop_class = sway.LabwcSession

    missing_tools = staticmethod(sway.labwc_missing_tools)

    def test_tray_life_as_wayland_and_xwayland_client_and_with_a_late_waybar(self):
        with self.subTest(client="Wayland", check="a fixed size asked for"):
            self.x_client = False
            self.fixed_size_asked()
        self.waybar_session_lives()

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

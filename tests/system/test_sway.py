"""The tray on sway 1.7 with waybar: the program as a Wayland client and through Xwayland, and waybar
starting after the program, all on one sway session. sway tiles every top-level window it is given
and cannot minimise, so a window the program should not show (its menu as a toplevel, a taskbar
stand-in) is there at once in its window tree.
"""

import os
import shutil
import unittest

from harness import hostlife, sni
from harness.case import ProgramTestCase
from harness.hostlife import SessionChecks
from harness.netns import TEST_NET_2, TEST_NET_3
from harness import sway


class SwayTest(SessionChecks, ProgramTestCase):
    desktop_class = sway.SwaySession

    @classmethod
    def setUpClass(cls):
        missing = sway.missing_tools()
        if missing:
            raise unittest.SkipTest("not installed: " + ", ".join(missing))
        if not sni.available():
            raise unittest.SkipTest("python3-dbus is not installed")
        cls.session_files = hostlife.private_session_files()

    @classmethod
    def tearDownClass(cls):
        kept = [n for n in os.listdir("/tmp") if n.startswith("quorvel-system-")]
        if kept:
            print("(this test's /tmp is %s/tmp)" % cls.session_files)
        else:
            shutil.rmtree(cls.session_files, ignore_errors=True)

    def test_tray_life_as_wayland_and_xwayland_client_and_with_a_late_waybar(self):
        with self.subTest(client="Wayland"):
            self.x_client = False
            self.tray_life(TEST_NET_2)
        with self.subTest(client="Xwayland"):
            self.x_client = True
            self.tray_life(TEST_NET_3, env=self.desktop.xwayland_env)
        with self.subTest(client="Wayland", host="waybar started after the program"):
            self.x_client = False
            self.late_host_life()

"""The tray on sway 1.7 with waybar: the program as a Wayland client and through Xwayland, and waybar
starting after the program, all on one sway session. sway tiles every top-level window it is given
and cannot minimise, so a window the program should not show (its menu as a toplevel, a taskbar
stand-in) is there at once in its window tree.
"""

import os
import shutil

from harness import hostlife, sni
from harness.case import ProgramTestCase
from harness.hostlife import SessionChecks
from harness.netns import TEST_NET_2, TEST_NET_3
from harness import sway


class SwayTest(SessionChecks, ProgramTestCase):
    desktop_class = sway.SwaySession
    popups_need_a_parent = True  # the program is a Wayland client or an Xwayland one

    # (A skip belongs in setUp: a class that skips in setUpClass runs no test, which counts as a failure.)
    @classmethod
    def setUpClass(cls):
        cls.missing = sway.missing_tools() + ([] if sni.available() else ["python3-dbus"])
        cls.session_files = None if cls.missing else hostlife.private_session_files()

    def setUp(self):
        if self.missing:
            self.skipTest("not installed: " + ", ".join(self.missing))
        super().setUp()

    @classmethod
    def tearDownClass(cls):
        if cls.session_files is None:
            return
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

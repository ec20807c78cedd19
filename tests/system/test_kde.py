"""The tray on KDE Plasma 5.27 on X11: plasmashell's System Tray draws the program's item, with
kded5's watcher; one Plasma session for the whole life, a crash and restart of plasmashell, and
a Plasma that comes up after the program.
"""

import unittest

from harness import kde, sni
from harness.case import ProgramTestCase
from harness.hostlife import SessionChecks
from harness.netns import TEST_NET_2


class KdePlasmaTest(SessionChecks, ProgramTestCase):
    desktop_class = kde.KdeDesktop

    @classmethod
    def setUpClass(cls):
        missing = kde.missing_tools()
        if missing:
            raise unittest.SkipTest("not installed: " + ", ".join(missing))
        if not sni.available():
            raise unittest.SkipTest("python3-dbus is not installed")

    def test_tray_life_on_plasma_and_a_plasma_that_comes_after_the_program(self):
        with self.subTest(life="Plasma up before the program"):
            self.tray_life(TEST_NET_2)
        with self.subTest(life="Plasma (kded5 and plasmashell) up after the program"):
            self.desktop.kill_panel(with_watcher=True)
            self.late_host_life()

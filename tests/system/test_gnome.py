"""The tray on GNOME Shell 43 with the AppIndicator extension: the shell as the X11 compositor, one
shell for the whole life, a crash and restart of the shell, and a shell that comes after the
program. The extension draws the exported menu on a right press and asks the program to act on a
left (Activate) and a middle press (SecondaryActivate, after the methods it tries first).
"""

import os
import shutil

from harness import gnome, hostlife, sni
from harness.case import ProgramTestCase
from harness.hostlife import SessionChecks
from harness.netns import TEST_NET_2


class GnomeSession(SessionChecks, ProgramTestCase):
    """The shell runs as the desktop user of a mount namespace of the test's own."""

    # (A skip belongs in setUp: a class that skips in setUpClass runs no test, which counts as a failure.)
    @classmethod
    def setUpClass(cls):
        cls.missing = gnome.missing_tools() + ([] if sni.available() else ["python3-dbus"])
        cls.session_files = None if cls.missing else hostlife.private_session_files()

    def setUp(self):
        if self.missing:
            self.skipTest("not installed: " + ", ".join(self.missing))
        super().setUp()

    @classmethod
    def tearDownClass(cls):
        if cls.session_files is None:
            return
        if [n for n in os.listdir("/tmp") if n.startswith("quorvel-system-")]:
            print("(this test's /tmp is %s/tmp)" % cls.session_files)
        else:
            shutil.rmtree(cls.session_files, ignore_errors=True)


class GnomeX11Test(GnomeSession):
    desktop_class = gnome.GnomeX11Desktop

    def test_tray_life_on_gnome_shell_x11_and_a_shell_that_comes_after_the_program(self):
        with self.subTest(life="the shell up before the program"):
            self.tray_life(TEST_NET_2)
        with self.subTest(life="the shell up after the program"):
            self.late_host_life()


class GnomeWaylandTest(GnomeSession):
    """The same shell headless on Wayland, the program as its Wayland client. The shell is the
    compositor there, so neither its restart nor its late start can happen under the program."""

    desktop_class = gnome.GnomeWaylandSession
    x_client = False

    def setUp(self):
        # The session comes up (shell, extension, Screenshot, Introspect, RemoteDesktop's pointer
        # and keys), but the overview the headless shell starts in comes at a varying moment and is
        # not reliably left yet; its hover effects then change the picture beside the menu, and the
        # checks would blame the program for the harness.
        self.skipTest("GNOME on Wayland: the headless shell's overview is not reliably left yet")

    def test_tray_life_on_gnome_shell_wayland(self):
        self.tray_life(TEST_NET_2)

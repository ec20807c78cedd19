"""The tray on GNOME Shell 43 with the AppIndicator extension: the shell as the X11 compositor, one
shell for the whole life, a crash and restart of the shell, and a shell that comes after the
program. The extension draws the exported menu on a right press and asks the program to act on a
left (Activate) and a middle press (SecondaryActivate, after the methods it tries first).
"""

from harness import gnome
from harness.case import ProgramTestCase
from harness.hostlife import PrivateSession, SessionChecks
from harness.netns import TEST_NET_2


class GnomeSession(PrivateSession, SessionChecks, ProgramTestCase):
    """The shell runs as the desktop user of a mount namespace of the test's own."""

    missing_tools = staticmethod(gnome.missing_tools)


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
    popups_need_a_parent = True  # the program is a Wayland client

    def test_tray_life_on_gnome_shell_wayland(self):
        self.tray_life(TEST_NET_2)

"""The tray on sway 1.7 with waybar: the program as a Wayland client and through Xwayland, and waybar
starting after the program, all on one sway session, which ends with sway killed under a docked
program (a logout). sway tiles every top-level window it is given
and cannot minimise, so a window the program should not show (its menu as a toplevel, a taskbar
stand-in) is there at once in its window tree.
"""

from harness.case import ProgramTestCase
from harness.hostlife import PrivateSession, SessionChecks
from harness import sway


class SwayTest(PrivateSession, sway.WaybarSessionChecks, SessionChecks, ProgramTestCase):
    desktop_class = sway.SwaySession

    missing_tools = staticmethod(sway.missing_tools)

    def test_tray_life_as_wayland_and_xwayland_client_and_with_a_late_waybar(self):
        self.waybar_session_lives()

"""The tray on sway 1.7 with waybar: the program as a Wayland client and through Xwayland, and waybar
starting after the program, all on one sway session. sway tiles every top-level window it is given
and cannot minimise, so a window the program should not show (its menu as a toplevel, a taskbar
stand-in) is there at once in its window tree.
"""

from harness.case import ProgramTestCase
from harness.hostlife import PrivateSession, SessionChecks
from harness.netns import TEST_NET_2, TEST_NET_3
from harness import sway


class SwayTest(PrivateSession, SessionChecks, ProgramTestCase):
    desktop_class = sway.SwaySession
    popups_need_a_parent = True  # the program is a Wayland client or an Xwayland one

    missing_tools = staticmethod(sway.missing_tools)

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

"""The tray on sway 1.7 with waybar: the program as a Wayland client and through Xwayland, and waybar
starting after the program, all on one sway session, which ends with sway killed under a docked
program (a logout). sway tiles every top-level window it is given
and cannot minimise, so a window the program should not show (its menu as a toplevel, a taskbar
stand-in) is there at once in its window tree.
"""

import os
import signal

from harness.case import HISTORY, ProgramTestCase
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
        with self.subTest(client="Wayland", end="sway killed under a docked program"):
            self.x_client = False
            self.compositor_gone_while_docked()

    def compositor_gone_while_docked(self):
        """A logout from the sway session: the compositor dies under a docked program, which ends as
        when the X server goes (status 0, the history written). The session ends with it."""
        history = os.path.join(self.cwd, HISTORY)
        if os.path.exists(history):
            os.remove(history)  # the last life's
        self.start_program()
        self.press_ok_in(self.wait_shown())
        self.wait_hidden()
        self.wait_icon()
        self.desktop.sway._signal(signal.SIGKILL)
        self.desktop.sway.proc.wait(10)
        status = self.wait_exit()
        output = self.run_.output()
        self.assertEqual(status, 0, output)
        self.assertNotIn("Segmentation fault", output)
        self.assertTrue(os.path.exists(history), HISTORY + " is written")
        self.assertEqual(os.path.getsize(history), 0)

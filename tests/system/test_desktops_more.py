"""The tray on more desktops, in their short form: lxpanel beside openbox, and the window managers
with a tray of their own, icewm and fluxbox (XEmbed trays all): the icon docks, a press opens the
program's menu, "Exit" in it ends the program. And Budgie's panel beside budgie-wm, in the short
form and restarted ten times in a row: the icon is back in the tray every time.
"""

import time

from harness.case import ProgramTestCase
from harness.procs import wait_until
from test_desktops import LEFT, TICK, DesktopChecks

PANEL_RESTARTS = 10
RESTART_WAIT = 20.0  # seconds for the icon to come back after a restart
DOUBLE_CLICK_GAP = 1.0  # seconds: more than the double-click time


class ShortDesktopChecks(DesktopChecks):
    def dock(self):
        """Puts the started program's window away: gives where its icon is."""
        self.press_ok_in(self.wait_shown())
        wait_until(lambda: self.shown_frame() is None, 10, what="the window to be hidden")
        where = self.wait_icon()
        self.assertEqual(self.error_boxes(), [])
        return where

    def press_and_exit(self, where):
        time.sleep(2 * TICK)  # a tick has written the address and the host name into the menu
        try:
            self.check_press(LEFT, where)
        finally:
            self.close_menus()
        self.assertIsNone(self.shown_frame(), "a press opens the menu, not the window")
        # A second left press this soon after the first would be the second half of a double click.
        time.sleep(DOUBLE_CLICK_GAP)
        self.exit_from_menu(where)
        self.assertEqual(self.wait_exit(), 0)
        self.wait_no_icon()



class ShortForm(ShortDesktopChecks):
    def test_dock_press_exit_on_this_desktop(self):
        self.start_program()
        self.press_and_exit(self.dock())


class LxpanelDesktopTest(ShortForm, ProgramTestCase):
    tray = "lxpanel"


class IcewmDesktopTest(ShortForm, ProgramTestCase):
    tray = "icewm"


class FluxboxDesktopTest(ShortForm, ProgramTestCase):
    tray = "fluxbox"


class BudgieDesktopTest(ShortDesktopChecks, ProgramTestCase):
    """Budgie 10.7's panel takes the tray selection several times within a second as it starts:
    restarted ten times in a row, it gets the icon back every time; then a press and "Exit"."""

    tray = "budgie-panel"

    def test_icon_back_after_every_panel_restart(self):
        self.start_program()
        where = self.dock()
        for restart in range(1, PANEL_RESTARTS + 1):
            self.desktop.kill_panel()
            self.wait_no_icon()
            self.desktop.start_panel()
            where = wait_until(self.icon_center, RESTART_WAIT, interval=0.2,
                               what="the icon back after panel restart %d of %d" % (restart, PANEL_RESTARTS))
        self.press_and_exit(where)

"""The tray on the desktops people run: XEmbed trays (tint2, trayer), StatusNotifierItem hosts
(xfce4-panel's systray, lxqt-panel's statusnotifier, MATE's notification area beside marco,
Cinnamon with xapp-sn-watcher) and Wayland (weston, with lxqt-panel hosting the icon on the same
session bus). One program start per host goes through the whole tray life: the icon
docks and shows the program's picture, every press opens the program's menu, the panel is killed
and comes back, an address change brings the window back, and "Exit" ends the program.
"""

import os
import shutil
import socket
import time

from Xlib.error import XError

from harness import a11y
from harness.case import HISTORY, TITLE, ProgramTestCase
from harness.desktop import SCREEN
from harness.netns import TEST_NET_2
from harness.procs import wait_until
from harness import sni
from harness.sni import HostView

TICK = 1.0
PANEL_BAND = 40  # the panels sit at the bottom of the screen, at most this high
LEFT, MIDDLE, RIGHT = 1, 2, 3


def globe_pixels(rows, left, top):
    """The places of the program picture's blue and cyan pixels (the globe) in a block of the screen."""
    blue, cyan = [], []
    for y, row in enumerate(rows):
        for x, (r, g, b) in enumerate(row):
            if r < 80 and g < 80 and b > 180:
                blue.append((left + x, top + y))
            elif r < 80 and g > 180 and b > 180:
                cyan.append((left + x, top + y))
    return blue, cyan


class DesktopChecks:
    """One host's whole tray life; the classes below name the host."""

    def setUp(self):
        from harness.desktop import HOSTS, WINDOW_MANAGERS, budgie_tray, xapp_sn_watcher
        host = HOSTS[self.tray]
        tools = [host["tool"]] + (["weston"] if self.wayland else [])
        if self.window_manager is not None:
            tools.append(WINDOW_MANAGERS[self.window_manager]["argv"][0])
        elif host.get("wm", "openbox") != "self":
            tools.append(WINDOW_MANAGERS[host.get("wm", "openbox")]["argv"][0])
        if self.tray == "mate-panel":
            tools.append("dconf")
        if host.get("gsettings"):
            tools.append("gsettings")
        if self.tray == "cinnamon" and xapp_sn_watcher() is None:
            self.skipTest("xapp-sn-watcher is not installed")
        if self.tray == "budgie-panel" and budgie_tray() is None:
            self.skipTest("budgie-daemon is not installed")
        for tool in tools:
            if shutil.which(tool) is None:
                self.skipTest("%s is not installed" % tool)
        if not sni.available():
            self.skipTest("python3-dbus is not installed")
        super().setUp()
        self.host_view = HostView(self.desktop.env["DBUS_SESSION_BUS_ADDRESS"])
        self.addCleanup(self.host_view.close)
        self.popups = a11y.PopupWatcher()
        self.addCleanup(self.popups.close)

    # --- the window, on X or on the compositor ---------------------------------------------------------

    def shown_frame(self):
        """The program's main window as an accessible object while it is shown, else None."""
        if not self.wayland:
            window = self.main_window()
            return window.accessible() if window is not None else None
        for top in a11y.children(self.app()):
            if a11y.name(top) == TITLE and "showing" in a11y.states(top) and a11y.find(top, {"PUSH_BUTTON"}):
                return top
        return None

    def wait_shown(self):
        return wait_until(self.shown_frame, 20, what="the main window")

    def frame_edit_text(self, frame):
        edits = a11y.find(frame, {"TEXT", "ENTRY"})
        self.assertEqual(len(edits), 1, a11y.describe(frame))
        return a11y.text(edits[0])

    def press_ok_in(self, frame):
        buttons = a11y.find(frame, {"PUSH_BUTTON"}, name_is="OK")
        self.assertEqual(len(buttons), 1, a11y.describe(frame))
        if self.wayland:
            # A compositor gives no global coordinates to find the button by: it is pressed the way
            # an assistive tool presses it.
            buttons[0].queryAction().doAction(0)
        else:
            self.click(*a11y.center(buttons[0]))

    # --- the icon in the panel ------------------------------------------------------------------------

    def icon_area(self):
        """Where the icon's picture can be: the docked window (XEmbed) or the panel (drawn by the host)."""
        if self.desktop.host()["xembed"]:
            icons = self.tray_icons()
            if len(icons) != 1:
                return None
            return self.desktop.x.root_geometry(icons[0])
        # Where the panel has a task list with the windows' pictures, only its tray's end counts.
        width = self.desktop.host().get("tray_width", SCREEN[0])
        return (SCREEN[0] - width, SCREEN[1] - PANEL_BAND, width, PANEL_BAND)

    def icon_center(self):
        """The middle of the program's picture in the panel, or None when the panel shows none."""
        area = self.icon_area()
        if area is None:
            return None
        x, y, w, h = area
        blue, cyan = globe_pixels(self.desktop.x.pixels(x, y, w, h), x, y)
        # The globe is mostly blue with cyan lines, at whatever size the panel draws it.
        if len(blue) < 20 or len(cyan) < 5:
            return None
        xs = [p[0] for p in blue + cyan]
        ys = [p[1] for p in blue + cyan]
        if max(xs) - min(xs) > 48 or max(ys) - min(ys) > 48:
            return None  # more than one picture
        return ((min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2)

    def wait_icon(self, what="the program's picture in the panel"):
        return wait_until(self.icon_center, 30, interval=0.2, what=what)

    def wait_no_icon(self):
        wait_until(lambda: self.icon_center() is None and not (self.desktop.host()["xembed"] and self.tray_icons()),
                   20, interval=0.2, what="the icon to go from the panel")

    # --- menus ----------------------------------------------------------------------------------------

    def host_menu_windows(self):
        """Popup windows on the screen that are not the program's: the panel's own menus."""
        x = self.desktop.x
        found = []
        for w in x.override_redirect_windows():
            try:
                _, _, width, height = x.root_geometry(w)
            except XError:
                continue  # gone (a menu that was just closed)
            # A window as large as the screen is a compositing desktop's stage, not a menu.
            if x.pid(w) != self.run_.pid and 40 < width < SCREEN[0] and 40 < height < SCREEN[1]:
                found.append(w)
        return found

    def expected_menu(self):
        return [("Exit", True), (self.network.address.address, False), (socket.gethostname(), False)]

    def menu_items_of(self, menu):
        items = [i for i in a11y.children(menu) if a11y.has_role(i, {"MENU_ITEM", "CHECK_MENU_ITEM"})]
        return [(a11y.name(i), "enabled" in a11y.states(i)) for i in items], items

    def own_menu(self):
        """The program's own popup menu as [(name, enabled)], once it shows."""
        menus = wait_until(self.popups.showing, 10, what="the program's menu")
        self.assertEqual(len(menus), 1, "one menu is open")
        self.assertEqual(menus[0].get_process_id(), self.run_.pid, "the menu is the program's")
        names, items = self.menu_items_of(menus[0])
        return menus[0], names, items

    def close_menus(self):
        self.desktop.xdotool("key", "Escape")
        wait_until(lambda: not self.popups.showing() and not self.host_menu_windows(), 10,
                   what="the menu to close")

    def check_press(self, button, where):
        """A press with `button` opens a menu with "Exit", the address and the host name, greyed; gives
        the menu window the panel drew, or None when it was the program's own."""
        self.click(*where, button=button)
        # On Wayland the item says it is a menu: a host that honours that shows the exported menu
        # on a primary press too.
        host_draws = button == RIGHT or (self.wayland and button == LEFT and
                                         self.desktop.host().get("menu_on_primary", False))
        if self.wayland and not host_draws:
            # On Wayland a docked program has no surface to hang a popup of its own from: it opens
            # none (and never a top-level window in its place).
            time.sleep(2.0)
            self.assertEqual(self.popups.showing(), [], "no menu of the program's own")
            return None
        if self.desktop.host()["xembed"] or not host_draws:
            _, items, _ = self.own_menu()
            self.assertEqual(items, self.expected_menu())
            return None
        # A right press on a D-Bus host: the host draws the menu that the program exports.
        menu = wait_until(self.host_menu_windows, 10, what="the panel's menu of the item")
        self.assertEqual(len(menu), 1)
        item = self.host_view.item_of(self.run_.pid)
        self.assertIsNotNone(item, "the program's item is registered with the watcher")
        self.assertEqual(self.host_view.menu(item), self.expected_menu())
        # Where the panel tells the accessibility bus about its menus, its items are read there too.
        try:
            shown = wait_until(self.popups.showing, 3, what="the panel's menu on the accessibility bus")
        except TimeoutError:
            shown = []
        for host_menu in shown:
            self.assertNotEqual(host_menu.get_process_id(), self.run_.pid, "the panel draws it, not the program")
            self.assertEqual(self.menu_items_of(host_menu)[0], self.expected_menu())
        return menu[0]

    # --- the whole life -----------------------------------------------------------------------------

    def test_tray_life_on_this_desktop(self):
        self.start_program()
        frame = self.wait_shown()
        if self.wayland:
            # Shown at start and idle: not spinning between minimised and restored.
            used = self.cpu_seconds_over(3.0)
            self.assertLess(used, 0.5, "the idle program used %.2f s of CPU in 3 s" % used)

        self.press_ok_in(frame)
        wait_until(lambda: self.shown_frame() is None, 10, what="the window to be hidden")
        where = self.wait_icon()
        self.assertEqual(self.error_boxes() if not self.wayland else [], [])
        if not self.desktop.host()["xembed"]:
            item = self.host_view.item_of(self.run_.pid)
            self.assertIsNotNone(item)
            properties = self.host_view.properties(item)
            self.assertEqual(str(properties["Title"]), TITLE)
            self.assertEqual(str(properties["Status"]), "Active")
            # Only where the program cannot open its own menu at the icon is the item a menu.
            self.assertEqual(bool(properties["ItemIsMenu"]), self.wayland)

        time.sleep(2 * TICK)  # a tick has written the address and the host name into the menu
        for button, name in ((LEFT, "left"), (MIDDLE, "middle"), (RIGHT, "right")):
            with self.subTest(press=name):
                try:
                    self.check_press(button, where)
                finally:
                    self.close_menus()
        self.assertIsNone(self.shown_frame(), "a press opens the menu, not the window")

        # The panel crashes and comes back: so does the icon.
        self.desktop.kill_panel()
        self.wait_no_icon()
        self.desktop.start_panel()
        where = self.wait_icon("the icon to come back with the panel")

        # A new address: the icon goes and the window comes back with the address.
        self.network.change_address(TEST_NET_2)
        frame = self.wait_shown()
        wait_until(lambda: self.frame_edit_text(self.shown_frame()) == TEST_NET_2.address, 20,
                   what="the new address in the window")
        self.wait_no_icon()

        # Into the tray again, and out through "Exit" in the menu.
        self.press_ok_in(frame)
        where = self.wait_icon()
        self.exit_from_menu(where)
        self.assertEqual(self.wait_exit(), 0)
        self.wait_no_icon()
        self.assertEqual(os.path.getsize(os.path.join(self.cwd, HISTORY)), 0)

    def exit_from_menu(self, where):
        if self.desktop.host()["xembed"]:
            self.click(*where)
            _, _, items = self.own_menu()
            self.click(*a11y.center(items[0]))
            return
        # "Exit" in the menu the panel draws from the exported one: its first row.
        self.click(*where, button=RIGHT)
        menu = wait_until(self.host_menu_windows, 10, what="the panel's menu of the item")[0]
        x, y, w, h = self.desktop.x.root_geometry(menu)
        self.click(x + w // 2, y + h // 6)

    def cpu_seconds_over(self, seconds):
        def cpu():
            with open("/proc/%d/stat" % self.program_pid()) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
        before = cpu()
        time.sleep(seconds)
        return cpu() - before

    def program_pid(self):
        return self.run_.pid


class Tint2DesktopTest(DesktopChecks, ProgramTestCase):
    tray = "tint2"


class TrayerDesktopTest(DesktopChecks, ProgramTestCase):
    tray = "trayer"


class XfcePanelDesktopTest(DesktopChecks, ProgramTestCase):
    tray = "xfce4-panel"


class XfceDesktopTest(DesktopChecks, ProgramTestCase):
    """xfce4-panel beside xfwm4, as an XFCE session has them."""

    tray = "xfce4-panel"
    window_manager = "xfwm4"


class LxqtPanelDesktopTest(DesktopChecks, ProgramTestCase):
    tray = "lxqt-panel"


class MateDesktopTest(DesktopChecks, ProgramTestCase):
    tray = "mate-panel"


class CinnamonDesktopTest(DesktopChecks, ProgramTestCase):
    tray = "cinnamon"


class WestonDesktopTest(DesktopChecks, ProgramTestCase):
    tray = "lxqt-panel"
    wayland = True


class LateTrayHostTest(DesktopChecks, ProgramTestCase):
    """The panel starts after the program (an autostart racing the panel at login)."""

    tray = "lxqt-panel"
    start_panel = False

    def test_tray_life_on_this_desktop(self):
        self.start_program()
        frame = self.wait_shown()
        self.press_ok_in(frame)
        box = self.wait_error_box()
        self.assertEqual(self.box_text(box), "Cannot Create System Shell Notification Icon.")
        self.dismiss(box)
        frame = self.wait_shown()

        self.desktop.start_panel()
        self.press_ok_in(frame)
        wait_until(lambda: self.shown_frame() is None, 10, what="the window to be hidden")
        where = self.wait_icon("the icon in the panel that came late")
        self.assertEqual(self.error_boxes(), [])
        self.exit_from_menu(where)
        self.assertEqual(self.wait_exit(), 0)
        self.wait_no_icon()

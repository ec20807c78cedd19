"""The program's tray icon when the session bus itself misbehaves: the bus killed under a docked
program and started again (with a new panel) at the same address, also where the program's address
names the first bus by its guid, and a watcher that drops the program's registrations — some of
them (the item registers again) or all of them (the icon counts as refused: the box, then the window
back) — or leaves them unanswered (refused too, within seconds). A host that tries the extensions
of the item protocol first gets "no such method" and falls back to the plain middle press. A host
that still holds the pointer (and the keyboard) from its press when the program's menu opens: the
menu takes them once they are let go, and closes when they never are.
"""

import ctypes
import os
import shutil
import signal
import time

from Xlib.error import XError

from harness import bus
from harness import sni
from harness.case import HISTORY, TASKBAR_WINDOW_SIZE, ProgramTestCase, Window
from harness.procs import wait_until
from harness.sni import HostView

REFUSED = "Cannot Create System Shell Notification Icon."


def server_guid(address):
    """The guid of the bus at the address (what dbus-launch writes into the address), as libdbus
    learns it when it connects."""
    lib = ctypes.CDLL("libdbus-1.so.3")
    lib.dbus_connection_open_private.restype = ctypes.c_void_p
    lib.dbus_connection_open_private.argtypes = [ctypes.c_char_p, ctypes.c_void_p]
    lib.dbus_bus_register.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    lib.dbus_connection_get_server_id.restype = ctypes.c_void_p
    lib.dbus_connection_get_server_id.argtypes = [ctypes.c_void_p]
    lib.dbus_free.argtypes = [ctypes.c_void_p]
    lib.dbus_connection_close.argtypes = [ctypes.c_void_p]
    lib.dbus_connection_unref.argtypes = [ctypes.c_void_p]
    connection = lib.dbus_connection_open_private(address.encode(), None)
    if not connection or not lib.dbus_bus_register(connection, None):
        raise RuntimeError("cannot connect to %s" % address)
    try:
        guid = lib.dbus_connection_get_server_id(connection)
        try:
            return ctypes.string_at(guid).decode()
        finally:
            lib.dbus_free(guid)
    finally:
        lib.dbus_connection_close(connection)
        lib.dbus_connection_unref(connection)


class OtherClient:
    """Another client of the X server that grabs the pointer and the keyboard, as a shell does while
    it answers a press on its panel."""

    def __init__(self, name):
        from Xlib import display
        self.d = display.Display(name)
        self.root = self.d.screen().root

    def close(self):
        self.d.close()

    def grab(self, keyboard):
        from Xlib import X
        status = self.root.grab_pointer(False, X.ButtonPressMask | X.ButtonReleaseMask, X.GrabModeAsync,
                                        X.GrabModeAsync, X.NONE, X.NONE, X.CurrentTime)
        if status != X.GrabSuccess:
            raise RuntimeError("the pointer grab answered %d" % status)
        if keyboard:
            status = self.root.grab_keyboard(False, X.GrabModeAsync, X.GrabModeAsync, X.CurrentTime)
            if status != X.GrabSuccess:
                raise RuntimeError("the keyboard grab answered %d" % status)

    def let_go(self):
        from Xlib import X
        self.d.ungrab_pointer(X.CurrentTime)
        self.d.ungrab_keyboard(X.CurrentTime)
        self.d.sync()

    def held_by_someone_else(self, keyboard):
        """Whether another client holds the pointer (and the keyboard): a grab of ours is refused
        then. One that is not refused is let go of at once."""
        from Xlib import X
        held = True
        if self.root.grab_pointer(False, X.ButtonPressMask, X.GrabModeAsync, X.GrabModeAsync, X.NONE, X.NONE,
                                  X.CurrentTime) == X.GrabSuccess:
            self.d.ungrab_pointer(X.CurrentTime)
            held = False
        if keyboard and self.root.grab_keyboard(False, X.GrabModeAsync, X.GrabModeAsync,
                                                X.CurrentTime) == X.GrabSuccess:
            self.d.ungrab_keyboard(X.CurrentTime)
            held = False
        self.d.sync()
        return held


class BusChecks:
    def setUp(self):
        if not sni.available():
            self.skipTest("python3-dbus is not installed")
        super().setUp()

    def host_view(self):
        """A host's view over a connection of its own, closed with the test (the bus may be new)."""
        view = HostView(self.desktop.env["DBUS_SESSION_BUS_ADDRESS"])
        self.addCleanup(view.close)
        return view

    def ok_place(self, window):
        """The OK button's middle, as a point on the screen and relative to the window."""
        x, y = self.ok_center(window)
        wx, wy, _, _ = window.inner_geometry()
        return (x, y), (x - wx, y - wy)

    def ok_center(self, window):
        from harness import a11y
        return a11y.center(self.widgets(window)[2])

    def main_window_on_screen(self):
        """The main window while it is on the screen, found without the window manager's list."""
        x = self.desktop.x
        for w in x.all_windows():
            try:
                if x.pid(w) != self.run_.pid or not x.is_viewable(w) or self._is_box(w):
                    continue
                _, _, width, height = x.root_geometry(w)
            except Exception:
                continue
            if width > TASKBAR_WINDOW_SIZE and height > TASKBAR_WINDOW_SIZE:
                return Window(self, w)
        return None

    def wait_hidden(self):
        wait_until(lambda: self.main_window() is None, 20, what="the window to be hidden")


class BusLossTest(BusChecks, ProgramTestCase):
    tray = "lxqt-panel"

    def test_bus_killed_while_docked_then_a_new_bus_and_panel_take_the_icon_again(self):
        if shutil.which("lxqt-panel") is None:
            self.skipTest("lxqt-panel is not installed")
        # The program's address names the first bus by its guid, as dbus-launch writes it: the new
        # bus at the same address has another one.
        address = self.desktop.env["DBUS_SESSION_BUS_ADDRESS"]
        self.start_program(env={"DBUS_SESSION_BUS_ADDRESS": address + ",guid=" + server_guid(address)})
        window = self.wait_main_window()
        _, ok_offset = self.ok_place(window)
        self.press_ok(window)
        self.wait_hidden()
        view = self.host_view()
        wait_until(lambda: view.item_of(self.run_.pid), 20, what="the program's item with the watcher")

        # The bus goes (and with it the panel's tray): the window comes back, with no box.
        bus.kill_session_bus(self.desktop)
        self.desktop.panel._signal(signal.SIGKILL)
        self.desktop.panel.proc.wait(10)
        window = wait_until(self.main_window_on_screen, 20, what="the window back after the bus went away")
        self.assertEqual(self.error_boxes(), [])
        self.assertTrue(self.run_.running())

        # A new bus and a new panel at the same address: "OK" docks the icon there. (openbox leaves
        # with the bus it was started on; a new one manages the windows again.)
        bus.restart_session_bus(self.desktop)
        if not any(c.name == "openbox" and c.running() for c in self.desktop.children):
            self.desktop._start_window_manager(self.desktop.window_manager())
        self.desktop.start_panel()
        window = wait_until(self.main_window, 20, what="the window under the new window manager")
        wx, wy, _, _ = window.inner_geometry()
        # The accessibility bus went with the session bus: the button is found by its place.
        self.click(wx + ok_offset[0], wy + ok_offset[1])
        self.wait_hidden()
        view = self.host_view()
        item = wait_until(lambda: view.item_of(self.run_.pid), 20, what="the item with the new watcher")
        self.assertEqual(str(view.properties(item)["Status"]), "Active")
        self.assertEqual(self.error_boxes(), [])

        # Ended as a logout ends it.
        self.run_.signal(signal.SIGTERM)
        self.assertEqual(self.wait_exit(), 0)
        self.assertTrue(os.path.exists(os.path.join(self.cwd, HISTORY)))


class StandInWatcherTest(BusChecks, ProgramTestCase):
    tray = None  # the stand-in watcher is the only one on the bus

    def test_dropped_registrations_are_made_again_and_a_watcher_that_keeps_none_refuses_the_icon(self):
        if not os.access(bus.stand_in_watcher_path(), os.X_OK):
            self.skipTest("sni_stand_in_watcher is not built")
        watcher = bus.StandInWatcher(self.desktop, 2, "watcher-drops-two")
        self.addCleanup(watcher.stop)
        self.start_program()
        window = self.wait_main_window()
        self.press_ok(window)
        self.wait_hidden()
        wait_until(lambda: len(watcher.registrations()) >= 3, 20, what="a third registration")
        time.sleep(1.5)  # time for a fourth, which must not come
        states = [state for _, state in watcher.registrations()]
        self.assertEqual(states, ["dropped", "dropped", "kept"])
        self.assertEqual(self.error_boxes(), [])
        self.assertIsNone(self.main_window())

        # A host that tries the extensions first, as GNOME's does, and falls back on "no such method".
        view = self.host_view()
        service = watcher.registrations()[-1][0]
        item = view.bus.get_object(service, "/StatusNotifierItem")
        for member, args in (("ProvideXdgActivationToken", ("token",)), ("XAyatanaSecondaryActivate", (0,))):
            with self.assertRaises(sni.dbus.DBusException) as raised:
                getattr(item, member)(*args, dbus_interface=sni.ITEM)
            self.assertEqual(raised.exception.get_dbus_name(), "org.freedesktop.DBus.Error.UnknownMethod", member)
        item.SecondaryActivate(100, 700, dbus_interface=sni.ITEM)
        menu = wait_until(self.own_menu_windows, 10, what="the program's menu after the middle press")
        self.assertEqual(len(menu), 1)
        self.desktop.xdotool("key", "Escape")
        wait_until(lambda: not self.own_menu_windows(), 10, what="the menu to close")

        # The watcher is replaced by one that keeps nothing: after a few tries, the box, then the window.
        watcher.stop()
        keeps_none = bus.StandInWatcher(self.desktop, "all", "watcher-keeps-none")
        self.addCleanup(keeps_none.stop)
        box = self.wait_error_box(timeout=20)
        self.assertIn(REFUSED, self.box_text(box))
        self.assertGreaterEqual(len(keeps_none.registrations()), 2)
        self.dismiss(box)
        self.wait_main_window()
        self.assertTrue(self.run_.running())
        self.run_.signal(signal.SIGTERM)
        self.assertEqual(self.wait_exit(), 0)

    def test_a_watcher_that_leaves_the_registration_unanswered_refuses_the_icon_within_seconds(self):
        if not os.access(bus.stand_in_watcher_path(), os.X_OK):
            self.skipTest("sni_stand_in_watcher is not built")
        self.start_program()
        window = self.wait_main_window()
        # A hung watcher, then one that answers 12 s late and drops the item: each time the box,
        # then the window back, instead of a hidden window and registrations for ever.
        for answer in ("never", 12000):
            with self.subTest(answer=answer):
                watcher = bus.StandInWatcher(self.desktop, "all", "watcher-answers-%s" % answer, answer=answer)
                self.addCleanup(watcher.stop)
                self.press_ok(window)
                self.wait_hidden()
                box = self.wait_error_box(timeout=30)
                self.assertIn(REFUSED, self.box_text(box))
                self.dismiss(box)
                window = self.wait_main_window()
                watcher.stop()
        self.assertTrue(self.run_.running())
        self.run_.signal(signal.SIGTERM)
        self.assertEqual(self.wait_exit(), 0)

    def test_a_menu_opened_under_another_clients_grab_takes_the_pointer_once_let_go_or_closes(self):
        if not os.access(bus.stand_in_watcher_path(), os.X_OK):
            self.skipTest("sni_stand_in_watcher is not built")
        watcher = bus.StandInWatcher(self.desktop, 0, "watcher-keeps")
        self.addCleanup(watcher.stop)
        self.start_program()
        self.press_ok(self.wait_main_window())
        self.wait_hidden()
        wait_until(watcher.registrations, 20, what="the registration")
        item = self.host_view().bus.get_object(watcher.registrations()[-1][0], "/StatusNotifierItem")
        other = OtherClient(self.desktop.display)
        self.addCleanup(other.close)
        self.addCleanup(other.let_go)
        # (what the other client holds, whether it lets go, how the menu is closed then)
        for keyboard, lets_go, close in ((False, True, "a click elsewhere"), (True, True, "Escape"),
                                         (True, False, None)):
            with self.subTest(keyboard=keyboard, lets_go=lets_go):
                self.desktop.xdotool("mousemove", 400, 300)  # the menu opens where the pointer is
                wait_until(lambda: self.desktop.x.pointer() == (400, 300), 10, interval=0.01, what="the pointer")
                other.grab(keyboard)
                item.SecondaryActivate(400, 300, dbus_interface=sni.ITEM)
                wait_until(self.own_menu_windows, 10, what="the program's menu after the middle press")
                if not lets_go:
                    # A menu that cannot have the pointer does not stay over everything.
                    wait_until(lambda: not self.own_menu_windows(), 20, what="the menu to close by itself")
                    other.let_go()
                    continue
                other.let_go()
                wait_until(lambda: other.held_by_someone_else(keyboard), 10,
                           what="the menu to take the pointer%s" % (" and the keyboard" if keyboard else ""))
                if close == "Escape":
                    self.desktop.xdotool("key", "Escape")
                else:
                    self.click(50, 50)
                wait_until(lambda: not self.own_menu_windows(), 10, what="the menu to close on " + close)
                # and holds nothing once closed: the host's own menus need the grabs next
                self.assertFalse(other.held_by_someone_else(True), "the closed menu let go of the grabs")
        self.assertTrue(self.run_.running())
        self.run_.signal(signal.SIGTERM)
        self.assertEqual(self.wait_exit(), 0)

    def own_menu_windows(self):
        """The program's popup windows on the screen (its own menu); one that goes while it is
        looked at is not on it."""
        x = self.desktop.x
        menus = []
        for w in x.override_redirect_windows():
            try:
                _, _, width, height = x.root_geometry(w)
            except XError:
                continue
            if x.pid(w) == self.run_.pid and width > 20 and height > 20:
                menus.append(w)
        return menus


class DisplayGoneWhileDockedTest(BusChecks, ProgramTestCase):
    """The X server going away (a logout) under a program docked on a D-Bus tray: the item makes no
    more calls on the bus from the exit path, the connection closes with the process."""
    tray = "lxqt-panel"

    def test_x_server_killed_under_a_docked_program_ends_it_as_exit_does(self):
        if shutil.which("lxqt-panel") is None:
            self.skipTest("lxqt-panel is not installed")
        self.start_program()
        window = self.wait_main_window()
        self.press_ok(window)
        self.wait_hidden()
        view = self.host_view()
        wait_until(lambda: view.item_of(self.run_.pid), 20, what="the program's item with the watcher")
        self.desktop.kill_x_server()
        self.assertEqual(self.wait_exit(), 0, self.run_.output())
        self.assertTrue(os.path.exists(os.path.join(self.cwd, HISTORY)))
        wait_until(lambda: view.item_of(self.run_.pid) is None, 10, what="the item to leave the watcher")

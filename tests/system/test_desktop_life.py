"""The program's life on the desktop around it: the X server or the Wayland compositor going away
(a logout, a crash), a platform that cannot start, and the signals a session sends at logout. Each
ends the program the way its rule says: exit status 0, no crash, the history written when the
program had started. And what a user sees of it meanwhile: no window but its main window, an open
box and an open menu, also where the window manager cannot minimise (i3)."""

import os
import re
import shutil
import signal
import time
import unittest
from unittest import mock

from harness import a11y, case
from harness.case import HISTORY, TITLE, WAIT, ProgramTestCase
from harness.desktop import Desktop
from harness.netns import TEST_NET_2
from harness.procs import Child, wait_until

APP_ID = "org.quorvel.Quorvel"

# What a sanitizer build prints when it finds a fault; none may appear.
FAULT_MARKS = ("AddressSanitizer", "LeakSanitizer", "runtime error", "Segmentation fault", "core dumped")


class LifeTestCase(ProgramTestCase):
    def put_away(self):
        """Presses OK and waits for the icon: the program is then docked."""
        self.press_ok(self.wait_main_window())
        self.wait_tray_icon()

    def assert_clean_end(self, history=True):
        status = self.wait_exit()
        output = self.run_.output()
        self.assertEqual(status, 0, output)
        for mark in FAULT_MARKS:
            self.assertNotIn(mark, output)
        self.assertFalse([f for f in os.listdir(self.cwd) if f.startswith("core")], "no core file")
        if history:
            self.assertTrue(os.path.exists(self.history_path()), HISTORY + " is written")
            self.assertEqual(os.path.getsize(self.history_path()), 0)
        return output


    def put_away_on_the_bus(self):
        """Presses OK (as an assistive tool does: on Wayland nothing gives global coordinates) and
        waits for the item with the D-Bus tray host."""
        frame = self.wait_shown_frame()
        buttons = a11y.find(frame, {"PUSH_BUTTON"}, name_is="OK")
        self.assertEqual(len(buttons), 1, a11y.describe(frame))
        buttons[0].queryAction().doAction(0)
        wait_until(lambda: self.shown_frame() is None, 10, what="the window to be hidden")
        return wait_until(self.desktop.sni_items, 20, what="the item with the watcher")[0]

    def shown_frame(self):
        """The main window as an accessible object while it is shown (on X or on the compositor)."""
        for top in a11y.children(self.app()):
            if a11y.name(top) == TITLE and "showing" in a11y.states(top) and a11y.find(top, {"PUSH_BUTTON"}):
                return top
        return None

    def wait_shown_frame(self):
        return wait_until(self.shown_frame, 20, what="the main window")


class DisplayGoneTest(LifeTestCase):
    """The X server dies under the program (one desktop per test: the server does not come back),
    with an XEmbed tray."""

    def test_x_server_killed_while_shown(self):
        self.start_program()
        self.wait_main_window()
        self.desktop.kill_x_server()
        self.assert_clean_end()

    def test_x_server_killed_while_docked(self):
        self.start_program()
        self.dock()
        self.desktop.kill_x_server()
        self.assert_clean_end()

    def dock(self):
        self.put_away()


class DisplayGoneUnderBusTrayTest(DisplayGoneTest):
    """The X server dies under the program with a D-Bus tray host: the program's item is on the bus
    while Qt ends the process from inside its loop."""

    tray = "lxqt-panel"

    def dock(self):
        self.put_away_on_the_bus()


class WestonTestCase(LifeTestCase):
    """The program as a Wayland client of weston, docking with a D-Bus tray host that stays on X."""

    tray = "lxqt-panel"
    wayland = True

    def setUp(self):
        if shutil.which("weston") is None:
            self.skipTest("weston is not installed")
        super().setUp()


class CompositorGoneTest(WestonTestCase):
    """The Wayland compositor dies under the program (a logout from a Wayland session): the program
    ends as when the X server goes."""

    def kill_compositor(self):
        weston = self.desktop.weston
        weston._signal(signal.SIGKILL)
        weston.proc.wait(10)

    def test_compositor_killed_while_shown(self):
        self.start_program()
        self.wait_shown_frame()
        self.kill_compositor()
        output = self.assert_clean_end()
        self.assertIn("The Wayland connection broke", output, "Qt said why")

    def test_compositor_killed_while_docked(self):
        self.start_program()
        self.put_away_on_the_bus()
        self.kill_compositor()
        self.assert_clean_end()


class PlatformTest(LifeTestCase):
    tray = None

    def test_platform_that_cannot_start_gives_the_display_message_and_status_0(self):
        cases = {
            "wayland without a compositor": {"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": "wayland-none"},
            "a misspelt platform": {"QT_QPA_PLATFORM": "xcbb"},
            "a list of which none can start": {"QT_QPA_PLATFORM": "wayland;xbc", "WAYLAND_DISPLAY": "wayland-none"},
            "no X server": {"DISPLAY": ":999"},
        }
        for case, env in cases.items():
            with self.subTest(case=case):
                self.clear_working_directory()
                self.start_program(env=env)
                output = self.assert_clean_end(history=False)
                self.assertIn("Quorvel: cannot open the display: ", output)
                self.assertFalse(os.path.exists(self.history_path()), "no window, no history")


class SignalTest(LifeTestCase):
    def test_signals_end_the_program_as_a_close_request_does(self):
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            for docked in (False, True):
                with self.subTest(signal=sig.name, state="docked" if docked else "shown"):
                    self.clear_working_directory()
                    self.start_program()
                    if docked:
                        self.put_away()
                    else:
                        self.wait_main_window()
                    self.run_.signal(sig)
                    self.assert_clean_end()
                    self.assertEqual(self.tray_icons(), [], "the icon is gone")
                    self.assertIsNone(self.main_window(), "the window is gone")

    def test_signals_under_an_open_error_box_end_the_program_as_exit_does(self):
        # A sockets module whose every lookup fails: a box is up from the start (the window is
        # still being made), and once that is answered, again on every tick.
        self.installation.replace_module("resolve_11001")
        for sig, under in ((signal.SIGTERM, "start"), (signal.SIGTERM, "tick"), (signal.SIGINT, "tick"),
                           (signal.SIGHUP, "start")):
            with self.subTest(signal=sig.name, box=under):
                self.clear_working_directory()
                self.start_program()
                box = self.wait_error_box()
                if under == "tick":
                    self.dismiss(box)
                    wait_until(lambda: all(b.xwin.id != box.xwin.id for b in self.error_boxes()), 10,
                               what="the first box to close")
                    box = self.wait_error_box()
                self.run_.signal(sig)
                self.assert_clean_end()
                self.assertEqual(self.error_boxes(), [])
                self.assertIsNone(self.main_window(), "the window is gone")


class I3Desktop(Desktop):
    """The desktop with i3 for its window manager: it cannot minimise, so whatever a program maps
    shows as a tiled window."""

    def _start_window_manager(self, name=None):
        config = os.path.join(self.workdir, "i3.conf")
        with open(config, "w") as f:
            f.write("# i3 config file (v4)\nfont pango:monospace 8\n")
        child = Child("i3", ["i3", "-c", config], env=self.env, log_path=self._log("i3"))
        self.children.append(child)
        wait_until(lambda: self.x.window_manager_name() or not child.running(), 20, what="i3")
        if not child.running():
            raise RuntimeError("i3 ended: see %s" % self._log("i3"))


class NoStrayWindowTest(LifeTestCase):
    """Under a window manager that cannot minimise, the program shows no window but its main window
    and its menu: at start, docked with the menu open, and when a new address brings it back."""

    def setUp(self):
        if shutil.which("i3") is None:
            self.skipTest("i3 is not installed")
        with mock.patch.object(case, "Desktop", I3Desktop):
            super().setUp()

    def viewable_windows(self):
        """Every viewable X window of the program, top-level or reparented into a frame, as
        (kind, title): "menu" for a popup that no window manager manages, else "window". The icon
        docked in the tray is the tray's part of the screen, not a window."""
        x = self.desktop.x
        docked = {w.id for w in self.tray_icons()}
        out = []
        for w in x.all_windows():
            if w.id in docked or x.pid(w) != self.run_.pid or not x.is_viewable(w):
                continue
            if w.get_attributes().override_redirect:
                out.append(("menu", ""))
            else:
                out.append(("window", x.title(w)))
        return sorted(out)

    def assert_only(self, expected, when):
        # Given a moment: a stray window is mapped shortly after the main one.
        time.sleep(1.0)
        self.assertEqual(self.viewable_windows(), expected, when)

    def test_only_the_main_window_and_the_menu_show(self):
        self.start_program()
        self.wait_main_window()
        self.assert_only([("window", TITLE)], "at start")
        self.assertEqual(self.task_entries(), [TITLE], "the main window carries the entry")
        x = self.desktop.x
        self.assertEqual(x.wm_class(self.main_window().xwin), ("quorvel", "Quorvel"))
        with open(os.path.join(self.installation.prefix, "share", "applications", APP_ID + ".desktop")) as f:
            self.assertIn("StartupWMClass=Quorvel\n", f.read(), "the desktop entry names the window's class")

        self.press_ok(self.wait_main_window())
        wait_until(lambda: self.main_window() is None, 10, what="the window to be hidden")
        icon = self.wait_tray_icon()
        self.assert_only([], "docked")
        self.popups = a11y.PopupWatcher()
        self.addCleanup(self.popups.close)
        self.click(*self.icon_center(icon))
        wait_until(self.popups.showing, 10, what="the menu")
        self.assert_only([("menu", "")], "docked, the menu open")
        self.desktop.xdotool("key", "Escape")
        wait_until(lambda: not self.popups.showing(), 10, what="the menu to close")

        self.network.change_address(TEST_NET_2)
        self.wait_main_window()
        self.assert_only([("window", TITLE)], "back with a new address")


class WaylandSurfacesTest(WestonTestCase):
    """What the program makes on a Wayland compositor, read from the client library's own log
    (WAYLAND_DEBUG=client): one toplevel per time the main window shows, with the desktop entry's
    name for its app_id and no title bar of Qt's (its buttons would be more than the window has),
    and never a toplevel for the menu."""

    def requests(self, name):
        # libwayland 1.21 writes "-> xdg_surface@19.get_toplevel(...)", 1.23 "xdg_surface#19".
        return re.findall(r"-> (\w+)[@#]\d+\.%s\(([^)]*)\)" % name, self.run_.output())

    def toplevels(self):
        return len(self.requests("get_toplevel"))

    def test_surfaces_of_the_window_and_the_tray_presses(self):
        self.start_program(env={"WAYLAND_DEBUG": "client"})
        frame = self.wait_shown_frame()
        self.assertEqual(self.toplevels(), 1)
        self.assertEqual({args for _, args in self.requests("set_app_id")}, {'"%s"' % APP_ID})
        _, _, width, height = a11y.extents(frame)
        geometry = [args for _, args in self.requests("set_window_geometry")]
        self.assertTrue(geometry, "the window states its geometry")
        for args in geometry:
            # Qt's title bar and border would be drawn into the surface around the window's own part.
            self.assertEqual([int(v) for v in args.split(", ")], [0, 0, width, height], "no title bar of Qt's")

        item = self.put_away_on_the_bus()
        service, path = item.split("/", 1)
        before = self.toplevels()
        # What a tray host sends for a left, a middle and a right press (some hosts ask for the
        # program's menu on the right press) and a double-click.
        for method in ("Activate", "SecondaryActivate", "ContextMenu", "Activate", "Activate"):
            self.desktop._dbus_send(service, "/" + path, "org.kde.StatusNotifierItem." + method,
                                    "int32:600", "int32:790")
        time.sleep(2.0)
        self.assertEqual(self.toplevels(), before, "no toplevel for a menu")
        self.assertIsNone(self.shown_frame(), "the window stays hidden")
        self.assertTrue(self.run_.running())

        # The window comes back with a new address: one toplevel more, the same app_id.
        self.network.change_address(TEST_NET_2)
        self.wait_shown_frame()
        self.assertEqual(self.toplevels(), before + 1)
        self.assertEqual({args for _, args in self.requests("set_app_id")}, {'"%s"' % APP_ID})


class TaskEntryTest(LifeTestCase):
    """The main window carries the program's entry in the task list: minimised by the window
    manager, it comes back on one pick of that entry (the task list asks the window manager to
    activate the entry's window), every time."""

    def test_one_pick_of_the_entry_brings_the_minimised_window_back(self):
        self.start_program()
        window = self.wait_main_window()
        wait_until(lambda: self.task_entries() == [TITLE], 10, what="one task list entry")
        x = self.desktop.x
        entry = [w for w in self.program_windows() if "_NET_WM_STATE_SKIP_TASKBAR" not in x.states(w)]
        self.assertEqual([w.id for w in entry], [window.xwin.id], "the entry is the main window's")
        for attempt in range(3):
            with self.subTest(attempt=attempt):
                self.minimise(window.xwin)
                self.desktop.xdotool("windowactivate", window.xwin.id)
                wait_until(window.viewable, WAIT, what="the window back after one pick of its entry")
                self.assertNotIn("_NET_WM_STATE_HIDDEN", x.states(window.xwin))
                self.assertEqual(self.task_entries(), [TITLE])

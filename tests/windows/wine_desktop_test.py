"""quorvel.exe under Wine on a desktop of its own (Xvfb, openbox, tint2), in a network namespace.

Every Wine process of the test runs inside the namespace, so the address the program shows is the
namespace's documentation address and nothing else. The program is looked at from outside (the X
server: the icon docked in tint2, which in Wine is a window of explorer.exe) and from inside the Wine
session by desktopprobe.exe (the main window's edit box with WM_GETTEXT, the items of the open popup
menu, a session end that another program cancels, what a restarting shell does to the program).
The Wine prefix is the build's shared one, made before (tools/wine-run.sh); the test waits for any
session of it to end first, so that the session it starts is its own.
"""

import os
import shutil
import signal
import socket
import subprocess
import time
import unittest

from harness.desktop import Desktop, new_workdir
from harness.netns import TEST_NET_1, TEST_NET_2, NetworkPair
from harness.procs import Child, wait_until

HISTORY = "iphist.dat"
WAIT = 20.0
WINE_LOADER = "/usr/lib/wine/wine64"
# The window class of Wine's tray icon windows: Wine 8's X11 driver, Wine 10's explorer.
TRAY_ICON_CLASSES = (["class __winex11_tray_icon"], ["class __wine_tray_icon"])


def build_dir():
    return os.environ["QUORVEL_BUILD_DIR"]


def windows_path(path):
    return "Z:" + path


def globe_pixels(rows):
    """How many of the program picture's blue and cyan pixels (its globe) a block of the screen has."""
    blue = cyan = 0
    for row in rows:
        for r, g, b in row:
            if r < 80 and g < 80 and b > 180:
                blue += 1
            elif r < 80 and g > 180 and b > 180:
                cyan += 1
    return blue, cyan


class WineDesktopTest(unittest.TestCase):
    def setUp(self):
        for tool in ("wineserver", "xdotool"):
            if shutil.which(tool) is None:
                self.skipTest("%s is not installed" % tool)
        if not os.access(WINE_LOADER, os.X_OK) and shutil.which("wine64") is None:
            self.skipTest("no 64-bit Wine")
        self.bin = os.path.join(build_dir(), "bin")
        self.program = os.path.join(self.bin, "quorvel.exe")
        self.probe_exe = os.path.join(self.bin, "desktopprobe.exe")
        self.prefix = os.environ["QUORVEL_WINEPREFIX"]
        self.wine_run = os.environ["QUORVEL_WINE_RUN"]
        self.workdir = new_workdir("quorvel-wine-")
        self.addCleanup(self._clean_workdir)
        self.network = self.enterContext(NetworkPair(TEST_NET_1))
        self.desktop = self.enterContext(Desktop(self.workdir, tray="tint2", accessibility=False))
        self.env = dict(self.desktop.env, WINEPREFIX=self.prefix)
        self.children = []
        self.addCleanup(self._end_session)
        # The session must be this test's: Wine's desktop process takes the display of the session
        # it starts in.
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=120)
        self.cwd = os.path.join(self.workdir, "cwd")
        os.makedirs(self.cwd)
        self.run_ = None

    # --- Wine processes, all inside the namespace -----------------------------------------------------

    def wine_argv(self, *args):
        return self.network.exec_prefix() + ["env"] + ["%s=%s" % kv for kv in sorted(self.env.items())] + \
            [self.wine_run, self.prefix] + list(args)

    def start_wine(self, name, *args, cwd=None):
        child = Child(name, self.wine_argv(*args), env=self.env, cwd=cwd or self.workdir,
                      log_path=os.path.join(self.workdir, name + ".log"))
        self.children.append(child)
        return child

    def probe(self, *args):
        out = subprocess.run(self.wine_argv(windows_path(self.probe_exe), *args), env=self.env,
                             capture_output=True, text=True, timeout=30)
        self.assertEqual(out.returncode, 0, "desktopprobe %s: %s%s" % (" ".join(args), out.stdout, out.stderr))
        return out.stdout.splitlines()

    def end_session(self):
        """wineboot --end-session: gives its exit status (non-zero when a program refused)."""
        return subprocess.run(self.wine_argv("wineboot", "--end-session"), env=self.env, capture_output=True,
                              timeout=60).returncode

    # --- the program --------------------------------------------------------------------------------

    def start_program(self, program=None, cwd=None):
        """Starts quorvel.exe and waits for its window; gives the window's state (see window())."""
        self.run_ = self.start_wine("quorvel", windows_path(program or self.program), cwd=cwd or self.cwd)
        state = wait_until(lambda: self._shown() or self._ended_early(), WAIT, interval=0.1,
                           what="the window titled Quorvel")
        return state

    def layout(self):
        """The main window's frame on the screen, client size and children, as the probe reads them."""
        state = {"controls": []}
        for line in self.probe("layout"):
            key, *numbers = line.split()
            if key == "control":
                state["controls"].append(tuple(map(int, numbers)))
            elif key in ("window", "client"):
                state[key] = tuple(map(int, numbers))
        return state

    def _ended_early(self):
        if not self.run_.running():
            self.fail("the program ended (status %s) before showing its window" % self.run_.proc.returncode)
        return None

    def _shown(self):
        state = self.window()
        return state if state.get("shown") == "1" else None

    def program_pid(self):
        """The Wine process of the program: the child of wine-run.sh."""
        out = subprocess.run(["pgrep", "-P", str(self.run_.pid)], capture_output=True, text=True).stdout.split()
        return int(out[0]) if out else None

    def window(self):
        """The main window as the probe reads it: {"process": ..., "shown": "0"|"1", "text": ...}, {} without one."""
        state = {}
        for line in self.probe("window"):
            key, _, value = line.partition(" ")
            if key in ("process", "shown", "text"):
                state[key] = value
        return state

    def wait_hidden(self):
        wait_until(lambda: self.window().get("shown") != "1", 10, interval=0.1, what="the window to go")

    def wait_exit(self, timeout=WAIT):
        try:
            return self.run_.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.fail("the program is still running %.0f s later" % timeout)

    def history(self):
        path = os.path.join(self.cwd, HISTORY)
        return open(path, "rb").read() if os.path.exists(path) else None

    # --- the tray -------------------------------------------------------------------------------------

    def icon(self):
        """The program's icon docked in tint2 (a window of Wine's explorer.exe), found by its picture."""
        x = self.desktop.x
        panel = self.desktop.find_panel()
        if panel is None:
            return None
        mask = x.d.display.info.resource_id_mask
        for win in x.all_windows(panel):
            if (win.id & ~mask) == (panel.id & ~mask) or not x.is_viewable(win):
                continue
            left, top, width, height = x.root_geometry(win)
            if width < 8 or height < 8:
                continue
            blue, cyan = globe_pixels(x.pixels(left, top, width, height))
            if blue >= 20 and cyan >= 5:
                return (left + width // 2, top + height // 2)
        return None

    def wait_icon(self, timeout=10):
        return wait_until(self.icon, timeout, interval=0.1, what="the program's icon in tint2")

    def click_icon(self):
        """A left click on the icon, where tint2 shows it.

        tint2 can show the icon where Wine's explorer does not know its window to be: Wine's own
        hit test then finds tint2's window (Wine 8's __wine_x11_foreign_window) at that place, and a
        click there reaches no icon and no program: the program receives no mouse message at all
        (seen in about one start in eight, for as long as the session lasts). The click is made
        on the X server once Wine finds its tray icon window there; where it never does, the
        button goes to Wine's tray icon window as its window messages, which explorer passes on
        to the program as the shell does a click."""
        def clickable():
            at = self.icon()
            if at is None or self.icon() != at:
                return None
            return at if self.probe("at", *map(str, at)) in TRAY_ICON_CLASSES else None
        try:
            at = wait_until(clickable, 10, interval=0.2, what="Wine's tray icon window where tint2 shows the icon")
        except TimeoutError:
            at = self.wait_icon()
            self.desktop.xdotool("mousemove", *at)
            self.assertEqual(self.probe("press-icon"), ["pressed 1"], "Wine's one tray icon window")
            return
        self.click(*at)

    def active_title(self):
        x = self.desktop.x
        active = x.prop(x.root, "_NET_ACTIVE_WINDOW")
        return x.title(x.window(int(active[0]))) if active is not None and len(active) and active[0] else None

    def dock(self, key):
        """Puts the window away with `key` on the focused "OK"; gives the icon's middle."""
        # The key goes to the window that has the focus: the program's, once the window manager
        # has given it.
        wait_until(lambda: self.active_title() == "Quorvel", 10, interval=0.05, what="the window to be active")
        self.desktop.xdotool("key", "--clearmodifiers", key)
        self.wait_hidden()
        return self.wait_icon()

    def menu(self):
        """The open popup menu: its items as (grayed, x, y, text), or None while none is open."""
        lines = self.probe("menu")
        if lines == ["none"]:
            return None
        self.assertNotEqual(lines, ["unread"], "the menu's items could not be read")
        self.assertEqual(lines[0], "process " + self.window()["process"], "the program's menu")
        items = []
        for line in lines:
            if line.startswith("item "):
                grayed, x, y, text = (line[5:].split(" ", 3) + [""])[:4]
                items.append((grayed == "1", int(x), int(y), text))
        return items

    def click(self, x, y):
        self.desktop.xdotool("mousemove", x, y)
        wait_until(lambda: self.desktop.x.pointer() == (x, y), 10, interval=0.01, what="the pointer to move")
        self.desktop.xdotool("click", 1)

    # --- the checks ---------------------------------------------------------------------------------

    def test_window_docking_menu_and_exit(self):
        state = self.start_program()
        self.assertEqual(state.get("text"), TEST_NET_1.address, "the namespace's address in the window")
        self.assertEqual(os.stat("/proc/%d/ns/net" % self.program_pid()).st_ino,
                         os.stat("/run/netns/" + self.network.ns).st_ino, "the program runs in the namespace")

        self.dock("Return")
        time.sleep(1.5)  # a tick has written the address and the host name into the menu
        self.click_icon()
        # Each look at the menu is a Wine program of its own, seconds long on a busy machine.
        items = wait_until(self.menu, WAIT, interval=0.1, what="the icon's menu")
        self.assertEqual([(grayed, text) for grayed, _, _, text in items],
                         [(False, "Exit"), (True, TEST_NET_1.address), (True, socket.gethostname())])
        _, x, y, _ = items[0]
        self.click(x, y)
        self.assertEqual(self.wait_exit(), 0, "the exit status after \"Exit\"")
        self.assertEqual(self.history(), b"", "an empty %s in the working folder" % HISTORY)

    def test_space_docks_and_an_address_change_brings_the_window_back(self):
        self.start_program()
        self.dock("space")
        self.network.change_address(TEST_NET_2)
        state = wait_until(self._shown, 10, interval=0.2, what="the window back after the address change")
        self.assertEqual(state.get("text"), TEST_NET_2.address)

    def test_planted_sockets_libraries_are_not_loaded(self):
        # A stand-in that answers with other addresses (192.0.2.1 first), in the current folder and
        # next to a copy of the program: loaded, it would show itself in the window.
        stand_in = os.path.join(build_dir(), "tests", "fakes", "two", "wsock32.dll")
        self.assertTrue(os.path.exists(stand_in), stand_in)
        program_dir = os.path.join(self.workdir, "downloads")
        os.makedirs(program_dir)
        shutil.copy(self.program, program_dir)
        shutil.copy(stand_in, program_dir)
        shutil.copy(stand_in, self.cwd)
        self.assertIn("wsock32=n,b", subprocess.run(self.wine_argv("cmd", "/c", "echo", "%WINEDLLOVERRIDES%"),
                                                     env=self.env, capture_output=True, text=True,
                                                     timeout=30).stdout)
        state = self.start_program(os.path.join(program_dir, "quorvel.exe"))
        time.sleep(1.5)  # a tick or two: the address stays the system's
        self.assertEqual(self.window().get("text"), TEST_NET_1.address, "the system's wsock32, not a planted one")
        self.assertEqual(state.get("text"), TEST_NET_1.address)

    def test_cancelled_session_end_leaves_it_running_and_a_real_one_ends_it(self):
        self.start_program()
        self.dock("Return")
        # Windows asks every program and then tells all of them that the session goes on; the probe
        # does just that for the program's windows (wineboot, see DesktopProbe.cpp, cannot).
        answers = self.probe("cancel")
        self.assertGreaterEqual(len(answers), 2, "the program's windows, the tray's among them: %s" % answers)
        time.sleep(1)
        self.assertTrue(self.run_.running(), "the program still runs after a cancelled session end")
        self.assertIsNone(self.history(), "no %s while the session goes on" % HISTORY)
        self.assertIsNotNone(self.wait_icon(), "the icon stays")

        self.assertEqual(self.end_session(), 0)
        self.assertEqual(self.wait_exit(), 0, "the exit status at the end of the session")
        self.assertEqual(self.history(), b"", "%s written at the end of the session" % HISTORY)

    def test_the_icon_comes_back_when_the_shell_restarts(self):
        # Killing Wine's explorer.exe is no shell restart: its desktop window goes with it and takes
        # every top-level window of the session along, the program's too. So the probe does to the
        # program what a restarting shell does: the icon is forgotten, then "TaskbarCreated" comes.
        self.start_program()
        self.dock("Return")
        self.assertEqual(self.probe("restart-shell"), ["removed 1"], "the program's one icon forgotten")
        self.wait_icon(WAIT)
        self.assertTrue(self.run_.running())
        self.assertEqual(self.window().get("shown"), "0", "the window stays away")

    def test_a_dpi_change_scales_the_window_and_its_controls(self):
        # As when the window is moved to a monitor of 200 %, and back: the window takes the
        # rectangle Windows suggests, the controls are laid out at the new scale (twice as large),
        # and back at 100 % all is as it was.
        self.start_program()
        before = self.layout()
        self.assertEqual(before.get("client"), (196, 59), "the layout's size at 96 pixels per inch")
        self.assertGreaterEqual(len(before["controls"]), 2, before)
        left, top, right, bottom = before["window"]
        suggested = (left + 40, top + 30, left + 40 + 2 * (right - left), top + 30 + 2 * (bottom - top))
        self.assertEqual(self.probe("dpi", "192", *map(str, suggested)), [])
        after = self.layout()
        self.assertEqual(after["window"], suggested, "the suggested rectangle")
        for old, new in zip(before["controls"], after["controls"]):
            for was, now in zip(old, new):
                self.assertLessEqual(abs(now - 2 * was), 1, "control %s at 200 %%: %s" % (old, new))
        self.assertEqual(self.probe("dpi", "96", *map(str, before["window"])), [])
        self.assertEqual(self.layout(), before, "back at 100 %")

    # --- after the test -------------------------------------------------------------------------------

    def _end_session(self):
        if self.run_ is not None and self.run_.running():
            pid = self.program_pid()
            if pid:
                os.kill(pid, signal.SIGKILL)
        for child in reversed(self.children):
            child.stop(grace=5)
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=60)

    def _failed(self):
        result = getattr(self._outcome, "result", None)
        return result is not None and any(getattr(t, "test_case", t) is self
                                          for t, _ in list(result.failures) + list(result.errors))

    def _clean_workdir(self):
        if self._failed():
            logs = []
            for name in sorted(os.listdir(self.workdir)):
                if name.endswith(".log"):
                    with open(os.path.join(self.workdir, name), errors="replace") as f:
                        logs.append("--- %s ---\n%s" % (name, f.read()))
            print("\n".join(logs) + "\n--- kept for a look: %s" % self.workdir)
        else:
            shutil.rmtree(self.workdir, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()

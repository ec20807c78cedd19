"""KDE Plasma (5.27 or 6) on X11: kwin_x11 as the window manager on the test's Xvfb, the kded of the
installed Plasma (kded5 or kded6: its module owns the StatusNotifierWatcher) and plasmashell with its
default panel and System Tray, in the environment of a real Plasma session of that version.
plasmashell is the tray host: killing it and starting it again is a crash of the shell, while
kded's watcher stays.

kded answers that a host is registered before plasmashell draws anything; what counts is
plasmashell's own host name on the bus and its panel on the screen.
"""

import os
import re
import shutil
import signal
import subprocess
import time

from .case import TITLE
from .desktop import SNI_WATCHER, Desktop
from .hostlife import X11Session
from .procs import Child, wait_until

TOOLS = ["kwin_x11", "plasmashell"]
SESSION_ENV = {
    "XDG_CURRENT_DESKTOP": "KDE",
    "KDE_FULL_SESSION": "true",
    "XDG_SESSION_TYPE": "x11",
    "DESKTOP_SESSION": "plasma",
}
START = 180  # seconds: plasmashell takes 30-90 s on two busy cores


def plasma_version():
    """The installed Plasma's major version (5, 6) from its workspace package, or None. Plasma 6's
    watcher is a module of kded6; kded5 still installs beside it, without one."""
    try:
        out = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", "plasma-workspace"], capture_output=True,
                             text=True, timeout=30).stdout
    except OSError:
        return None
    found = re.match(r"(?:\d+:)?(\d+)\.", out)
    return int(found.group(1)) if found else None


def kded():
    return "kded%d" % plasma_version()


def missing_tools(tools=TOOLS):
    if plasma_version() is None:
        return ["plasma-workspace"]
    return [t for t in tools + [kded()] if shutil.which(t) is None]


class KdeDesktop(X11Session, Desktop):
    def __init__(self, workdir, start_panel=True, **_):
        super().__init__(workdir, tray=None, accessibility=True, start_panel=start_panel)
        self.tray = "plasmashell"
        self.kded = None

    def _start_window_manager(self, name=None):
        self.env.update(SESSION_ENV, KDE_SESSION_VERSION=str(plasma_version()))
        self.env["QT_QPA_PLATFORM"] = "xcb"
        child = Child("kwin_x11", ["kwin_x11", "--replace"], env=dict(self.env, KWIN_COMPOSE="N"),
                      log_path=self._log("kwin"))
        self.children.append(child)
        wait_until(lambda: self.x.window_manager_name() or not child.running(), 60, what="kwin_x11")
        if not child.running():
            raise RuntimeError("kwin_x11 ended: see %s" % self._log("kwin"))

    def host(self):
        return {"xembed": False, "wm_class": "plasmashell", "tool": "plasmashell"}

    def start_panel(self):
        if self.kded is None:
            self.kded = Child(kded(), [kded()], env=self.env, log_path=self._log("kded"))
            self.children.append(self.kded)
        child = Child("plasmashell", ["plasmashell", "--no-respawn"], env=self.env, log_path=self._log("plasmashell"))
        self.children.append(child)
        self.panel = child
        wait_until(lambda: (self.docks() and self.host_of(child.pid) and self.watcher_answers()) or
                   not child.running(), START, interval=0.5, what="plasmashell's panel and tray host")
        if not child.running():
            raise RuntimeError("plasmashell ended: see %s" % self._log("plasmashell"))

    def watcher_answers(self):
        """Whether kded's watcher answers at once: for its first seconds it is busy starting its
        modules, and a registration then waits for it."""
        started = time.monotonic()
        try:
            registered = self.sni_host_registered()
        except subprocess.TimeoutExpired:
            return False
        return registered and time.monotonic() - started < 1.0

    def host_of(self, pid):
        """Whether process pid has a StatusNotifierHost name on the bus."""
        names = re.findall(r'string "(org\.kde\.StatusNotifierHost-[^"]+)"',
                           self._dbus_send("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                           "org.freedesktop.DBus.ListNames"))
        for name in names:
            out = self._dbus_send("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                  "org.freedesktop.DBus.GetConnectionUnixProcessID", "string:" + name)
            if re.search(r"uint32 %d\b" % pid, out):
                return True
        return False

    def kill_panel(self, with_watcher=False):
        """Kills plasmashell (with_watcher: kded too, as before a Plasma session is up)."""
        child = self.panel
        self.panel = None
        child._signal(signal.SIGKILL)
        child.proc.wait(10)
        wait_until(lambda: not self.docks(), 20, what="plasmashell's panel to go")
        if with_watcher and self.kded is not None:
            self.kded._signal(signal.SIGKILL)
            self.kded.proc.wait(10)
            self.kded = None
            wait_until(lambda: not self._bus_name_has_owner(SNI_WATCHER), 20, what="kded's watcher to go")

    def panel_band(self):
        """The System Tray's end of the panel: the task list on its left shows the program's
        picture too, for its window."""
        docks = self.docks()
        x, y, w, h = docks[0] if docks else (0, self.screen[1] - 48, self.screen[0], 48)
        return (x + w * 2 // 3, y, w - w * 2 // 3, h)

    def find_panel(self):
        return None


PANEL = 56  # pixels at the bottom of the screen: Plasma's panel, floating a little above the edge in 6
WAYLAND_TOOLS = ["kwin_wayland", "plasmashell", "Xvfb", "xdotool"]


def wayland_missing_tools():
    return missing_tools(WAYLAND_TOOLS)


class KdeWaylandDesktop(KdeDesktop):
    """KDE Plasma on Wayland: kwin_wayland draws its output into a window of the test's Xvfb (its X11
    backend), where the pictures are taken and xdotool's pointer and keys reach it; kded, plasmashell
    and the program are its Wayland clients. KWin's window list is read through its window runner
    on the bus, which names the windows' titles (not their processes or sizes)."""

    @property
    def primary_shows_menu(self):
        # Plasma 5.27 sends Activate for a left press whatever the item says; Plasma 6 draws the
        # exported menu for an item that is a menu.
        return plasma_version() >= 6

    def _start_window_manager(self, name=None):
        self.env.update(SESSION_ENV, KDE_SESSION_VERSION=str(plasma_version()), XDG_SESSION_TYPE="wayland")
        # The packaged binary has file capabilities, which the test's namespaces may refuse to grant:
        # a plain copy of it runs without them.
        binary = os.path.join(self.workdir, "kwin_wayland")
        shutil.copyfile(shutil.which("kwin_wayland"), binary)
        os.chmod(binary, 0o755)
        socket = "wayland-quorvel-kwin"
        # KWin grants its privileged protocols (among them the window list that Plasma's task
        # manager reads) only to the clients it recognises by their desktop entry; in the test's
        # namespaces KWin 6 does not recognise plasmashell, whose task manager then lists no window
        # at all. The suite's KWin grants them to its clients without that check.
        child = Child("kwin_wayland", [binary, "--x11-display", self.display, "--socket", socket,
                                       "--width", str(self.screen[0]), "--height", str(self.screen[1]),
                                       "--no-lockscreen", "--no-global-shortcuts"],
                      env=dict(self.env, QT_QPA_PLATFORM="xcb", KWIN_COMPOSE="Q", KWIN_WAYLAND_NO_PERMISSION_CHECKS="1"),
                      log_path=self._log("kwin"))
        self.children.append(child)
        path = os.path.join(self.runtime_dir, socket)
        wait_until(lambda: os.path.exists(path) or not child.running(), 60, what="kwin_wayland's socket")
        if not child.running():
            raise RuntimeError("kwin_wayland ended: see %s" % self._log("kwin"))
        self.env.update(WAYLAND_DISPLAY=socket, QT_QPA_PLATFORM="wayland")
        wait_until(lambda: self.windows() is not None, 60, what="KWin on the session bus")

    def windows(self):
        """Titles of the windows KWin has, or None while it does not answer."""
        out = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin", "/WindowsRunner",
                              "org.kde.krunner1.Match", "string:" + TITLE], env=self.env, capture_output=True,
                             text=True, timeout=10)
        if out.returncode != 0:
            return None
        return re.findall(r'string "([^"]*)"', out.stdout)

    def toplevels(self, pid):
        return [(TITLE, None) for title in (self.windows() or []) if title == TITLE]

    def docks(self):
        """The panel's band while plasmashell is up as the tray host: its layer surface is no X window."""
        if self.panel is None or not self.panel.running() or not self.host_of(self.panel.pid):
            return []
        return [(0, self.screen[1] - PANEL, self.screen[0], PANEL)]

    def task_list_band(self):
        """The task manager's part of the panel, left of the System Tray."""
        return (0, self.screen[1] - PANEL, self.screen[0] * 2 // 3, PANEL)

"""A private desktop for one test: Xvfb, openbox, a panel and a session bus with accessibility.

The panel is one of the tray hosts people run: tint2 or trayer (XEmbed trays, an icon is a window
docked in the panel), xfce4-panel with its systray plugin or lxqt-panel with its statusnotifier
plugin (StatusNotifierItem hosts, which draw the icon themselves and talk to the program over the
session bus). With wayland=True a weston compositor runs as a window on the X server (its X11
backend), and the program is a Wayland client of it while the panel stays on X.

Everything is started by the test and stopped by it, also when the test fails. The X server listens
on its filesystem socket (no TCP), which processes in other network namespaces reach as well.
"""

import os
import re
import select
import shutil
import signal
import subprocess
import tempfile

from . import xwin
from .procs import Child, Scoped, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
TINT2RC_TRAY = os.path.join(HERE, "..", "tint2rc")
TINT2RC_NO_TRAY = os.path.join(HERE, "..", "tint2rc-notray")
LXQT_PANEL_CONF = os.path.join(HERE, "..", "lxqt-panel.conf")
XFCE4_PANEL_XML = os.path.join(HERE, "..", "xfce4-panel.xml")

# The tray hosts: the panel's X window class, whether icons are docked windows (XEmbed) or drawn by
# the panel from the bus (StatusNotifierItem), and the program that runs the panel.
HOSTS = {
    "tint2": {"wm_class": "tint2", "xembed": True, "tool": "tint2"},
    "panel": {"wm_class": "tint2", "xembed": False, "tool": "tint2"},
    "trayer": {"wm_class": "trayer", "xembed": True, "tool": "trayer"},
    "xfce4-panel": {"wm_class": "xfce4-panel", "xembed": False, "tool": "xfce4-panel"},
    "lxqt-panel": {"wm_class": "lxqt-panel", "xembed": False, "tool": "lxqt-panel"},
}
SNI_WATCHER = "org.kde.StatusNotifierWatcher"

# The window managers a test may ask for in place of openbox, and how each is started.
WINDOW_MANAGERS = {
    "openbox": ["openbox", "--sm-disable"],
    "xfwm4": ["xfwm4", "--compositor=off", "--sm-client-disable"],
    "icewm": ["icewm"],
}

SCREEN = (1280, 800)
AT_SPI_BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"


class Desktop(Scoped):
    """tray: "tint2" for a panel with task list and tray, "panel" for tint2 without a tray, one of
    the other HOSTS, or None for no panel at all. start_panel=False leaves the panel to the test
    (a tray host that comes after the program)."""

    def __init__(self, workdir, tray="tint2", accessibility=True, wayland=False, start_panel=True,
                 window_manager="openbox"):
        self.workdir = workdir
        self.window_manager = window_manager
        self.tray = tray
        self.accessibility = accessibility
        self.wayland = wayland
        self.start_panel_at_once = start_panel
        self.children = []
        self.panel = None
        self.weston = None
        self.display = None
        self.x = None
        self.env = None
        self.program_env = None
        self.logdir = os.path.join(workdir, "desktop-logs")
        os.makedirs(self.logdir, exist_ok=True)

    # --- life -------------------------------------------------------------------------------------

    def start(self):
        self._start_xvfb()
        self.x = xwin.XServer(self.display)
        self._start_session_bus()
        if self.accessibility:
            self._start_accessibility_bus()
        self._start_window_manager()
        self.program_env = dict(self.env)
        if self.wayland:
            self._start_weston()
        if self.tray is not None and self.start_panel_at_once:
            self.start_panel()

    def _close_x(self):
        """Drops the harness's own connection to the X server, if it still has one."""
        if self.x is not None:
            try:
                self.x.close()
            except Exception:
                pass
            self.x = None

    def stop(self):
        self._close_x()
        for child in reversed(self.children):
            child.stop()
        self.children.clear()

    def kill_x_server(self):
        """Kills this desktop's own X server (by its pid), as a crash or a logout would end it."""
        self._close_x()
        xvfb = self.children[0]
        xvfb._signal(signal.SIGKILL)
        xvfb.proc.wait(10)

    # --- pieces -----------------------------------------------------------------------------------

    def _log(self, name):
        return os.path.join(self.logdir, name + ".log")

    def _start_xvfb(self):
        # -displayfd: the server picks a free display number and writes it once it accepts clients.
        read_end, write_end = os.pipe()
        try:
            child = Child("Xvfb", ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-noreset",
                                   "-screen", "0", "%dx%dx24" % SCREEN, "-dpi", "96"],
                          log_path=self._log("xvfb"), pass_fds=(write_end,))
            self.children.append(child)
            os.close(write_end)
            write_end = -1
            text = b""
            while not text.endswith(b"\n"):
                ready, _, _ = select.select([read_end], [], [], 20)
                if not ready:
                    raise TimeoutError("Xvfb did not report a display")
                chunk = os.read(read_end, 64)
                if not chunk:
                    raise RuntimeError("Xvfb ended before it was ready: see %s" % self._log("xvfb"))
                text += chunk
            self.display = ":" + text.decode().strip()
        finally:
            os.close(read_end)
            if write_end >= 0:
                os.close(write_end)

    def _start_session_bus(self):
        self.home = os.path.join(self.workdir, "home")
        self.runtime_dir = os.path.join(self.workdir, "run")
        os.makedirs(self.home, exist_ok=True)
        os.makedirs(self.runtime_dir, mode=0o700, exist_ok=True)
        bus_path = os.path.join(self.runtime_dir, "bus")
        address = "unix:path=" + bus_path
        child = Child("dbus-daemon", ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                      "--address=" + address],
                      env=self._base_env(), log_path=self._log("dbus"))
        self.children.append(child)
        wait_until(lambda: os.path.exists(bus_path) or not child.running(), 20, what="the session bus")
        if not child.running():
            raise RuntimeError("dbus-daemon ended: see %s" % self._log("dbus"))
        self.env = self._base_env()
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def _start_accessibility_bus(self):
        # Qt only watches for the accessibility bus to appear; it does not ask for it to be started.
        # So it is started here, before any program, and the program finds it at once.
        child = Child("at-spi-bus-launcher", [AT_SPI_BUS_LAUNCHER, "--launch-immediately", "--a11y=1"],
                      env=self.env, log_path=self._log("at-spi"))
        self.children.append(child)
        wait_until(lambda: self._bus_name_has_owner("org.a11y.Bus") or not child.running(), 20,
                   what="the accessibility bus")
        if not child.running():
            raise RuntimeError("at-spi-bus-launcher ended: see %s" % self._log("at-spi"))

    def _bus_name_has_owner(self, name):
        out = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                              "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + name],
                             env=self.env, capture_output=True, text=True, timeout=10).stdout
        return "boolean true" in out

    def _base_env(self):
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "DISPLAY": self.display,
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtime_dir,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "LANG": "C.UTF-8",
        }
        # A sanitizer build of the program reads its settings from these; they pass through.
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                env[name] = os.environ[name]
        if self.accessibility:
            # Qt speaks to the accessibility bus only when asked to or when a screen reader runs.
            env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
            env["QT_ACCESSIBILITY"] = "1"
        return env

    def _start_window_manager(self):
        name = self.window_manager
        child = Child(name, WINDOW_MANAGERS[name], env=self.env, log_path=self._log(name))
        self.children.append(child)
        wait_until(lambda: self.x.window_manager_name() or not child.running(), 20, what=name)
        if not child.running():
            raise RuntimeError("%s ended: see %s" % (name, self._log(name)))

    def _panel_argv(self):
        if self.tray in ("tint2", "panel"):
            rc = TINT2RC_TRAY if self.tray == "tint2" else TINT2RC_NO_TRAY
            return ["tint2", "-c", os.path.abspath(rc)]
        if self.tray == "trayer":
            return ["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width", "120",
                    "--heighttype", "pixel", "--height", "32", "--SetDockType", "true", "--SetPartialStrut",
                    "true", "--transparent", "false", "--tint", "0x808080"]
        if self.tray == "lxqt-panel":
            return ["lxqt-panel", "--config", os.path.abspath(LXQT_PANEL_CONF)]
        if self.tray == "xfce4-panel":
            # The panel reads its layout through xfconf, which the bus starts on demand and which
            # reads the channel from the private configuration folder.
            channels = os.path.join(self.env["XDG_CONFIG_HOME"], "xfce4", "xfconf", "xfce-perchannel-xml")
            os.makedirs(channels, exist_ok=True)
            shutil.copy(XFCE4_PANEL_XML, os.path.join(channels, "xfce4-panel.xml"))
            return ["xfce4-panel", "--disable-wm-check"]
        raise ValueError("unknown tray host %r" % self.tray)

    def host(self):
        return HOSTS[self.tray]

    def start_panel(self):
        """Starts the panel (again) and waits until it hosts icons."""
        argv = self._panel_argv()
        child = Child(self.tray, argv, env=dict(self.env, G_SLICE="always-malloc"), log_path=self._log(self.tray))
        self.children.append(child)
        self.panel = child
        if self.tray in ("tint2", "trayer"):
            wait_until(lambda: self.x.tray_owner() or not child.running(), 20, what="the %s tray" % self.tray)
        elif self.tray == "panel":
            wait_until(lambda: self.find_panel() or not child.running(), 20, what="the tint2 panel")
        else:
            wait_until(lambda: (self.find_panel() and self.sni_host_registered()) or not child.running(), 30,
                       what="the %s tray on the session bus" % self.tray)
        if not child.running():
            raise RuntimeError("%s ended: see %s" % (self.tray, self._log(self.tray)))

    def kill_panel(self):
        """Kills the panel by its id (and the plugin processes of its group), as a crash would."""
        child = self.panel
        self.panel = None
        child._signal(signal.SIGKILL)
        child.proc.wait(10)
        wait_until(lambda: not self.find_panel(), 20, what="the panel to go")
        if not self.host()["xembed"]:
            wait_until(lambda: not self._bus_name_has_owner(SNI_WATCHER), 20, what="the watcher to go")

    def find_panel(self):
        """The panel's window while it is on the screen; None without one (tray None)."""
        if self.tray is None:
            return None
        return self.x.find_panel(self.host()["wm_class"])

    def sni_host_registered(self):
        if not self._bus_name_has_owner(SNI_WATCHER):
            return False
        out = self._dbus_send(SNI_WATCHER, "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties.Get",
                              "string:" + SNI_WATCHER, "string:IsStatusNotifierHostRegistered")
        return "boolean true" in out

    def sni_items(self):
        """The items the watcher knows, as "service/path" texts."""
        out = self._dbus_send(SNI_WATCHER, "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties.Get",
                              "string:" + SNI_WATCHER, "string:RegisteredStatusNotifierItems")
        return re.findall(r'string "([^"]+)"', out)

    def _dbus_send(self, dest, path, method, *args):
        return subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=" + dest, path, method] +
                              list(args), env=self.env, capture_output=True, text=True, timeout=10).stdout

    def _start_weston(self):
        # Weston's X11 backend draws its output into a window of this X server, with the pixman
        # renderer (no GPU here); its clients find it by the socket name in the runtime folder.
        socket = "wayland-quorvel-%d" % os.getpid()
        child = Child("weston", ["weston", "--backend=x11-backend.so", "--use-pixman", "--socket=" + socket,
                                 "--width=900", "--height=600", "--idle-time=0", "--no-config"],
                      env=self.env, log_path=self._log("weston"))
        self.children.append(child)
        self.weston = child
        path = os.path.join(self.runtime_dir, socket)
        wait_until(lambda: os.path.exists(path) or not child.running(), 20, what="weston's socket")
        if not child.running():
            raise RuntimeError("weston ended: see %s" % self._log("weston"))
        self.program_env = dict(self.env, WAYLAND_DISPLAY=socket, QT_QPA_PLATFORM="wayland")

    # --- helpers for the tests ----------------------------------------------------------------------

    def xdotool(self, *args):
        return subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env, check=True,
                              capture_output=True, text=True, timeout=30).stdout

    def screenshot(self, path):
        """Keeps a picture of the screen, for a failing test's log."""
        if shutil.which("import"):
            subprocess.run(["import", "-window", "root", path], env=self.env, timeout=30,
                           capture_output=True)


def new_workdir(prefix="quorvel-system-"):
    return tempfile.mkdtemp(prefix=prefix)

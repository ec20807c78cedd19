"""A private desktop for one test: Xvfb, openbox, tint2 and a session bus with accessibility.

Everything is started by the test and stopped by it, also when the test fails. The X server listens
on its filesystem socket (no TCP), which processes in other network namespaces reach as well.
"""

import os
import signal
import select
import shutil
import subprocess
import tempfile

from . import xwin
from .procs import Child, Scoped, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
TINT2RC_TRAY = os.path.join(HERE, "..", "tint2rc")
TINT2RC_NO_TRAY = os.path.join(HERE, "..", "tint2rc-notray")

SCREEN = (1280, 800)
AT_SPI_BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"


class Desktop(Scoped):
    """tray: "tint2" for a panel with task list and tray, "panel" for tint2 without a tray,
    None for no panel at all."""

    def __init__(self, workdir, tray="tint2", accessibility=True):
        self.workdir = workdir
        self.tray = tray
        self.accessibility = accessibility
        self.children = []
        self.display = None
        self.x = None
        self.env = None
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
        if self.tray is not None:
            self._start_panel()

    def stop(self):
        if self.x is not None:
            try:
                self.x.close()
            except Exception:
                pass
            self.x = None
        for child in reversed(self.children):
            child.stop()
        self.children.clear()

    def kill_x_server(self):
        """Kills this desktop's own X server (by its pid), as a crash or a logout would end it."""
        if self.x is not None:
            try:
                self.x.close()
            except Exception:
                pass
            self.x = None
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
        child = Child("openbox", ["openbox", "--sm-disable"], env=self.env, log_path=self._log("openbox"))
        self.children.append(child)
        wait_until(lambda: self.x.window_manager_name() or not child.running(), 20, what="openbox")
        if not child.running():
            raise RuntimeError("openbox ended: see %s" % self._log("openbox"))

    def _start_panel(self):
        rc = TINT2RC_TRAY if self.tray == "tint2" else TINT2RC_NO_TRAY
        child = Child("tint2", ["tint2", "-c", os.path.abspath(rc)],
                      env=dict(self.env, G_SLICE="always-malloc"), log_path=self._log("tint2"))
        self.children.append(child)
        if self.tray == "tint2":
            wait_until(lambda: self.x.tray_owner() or not child.running(), 20, what="the tint2 tray")
        else:
            wait_until(lambda: self.x.find_panel() or not child.running(), 20, what="the tint2 panel")
        if not child.running():
            raise RuntimeError("tint2 ended: see %s" % self._log("tint2"))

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

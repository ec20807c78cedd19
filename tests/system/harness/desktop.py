"""A private desktop for one test: Xvfb, a window manager, a panel and a session bus with accessibility.

The panel is one of the tray hosts people run: tint2, trayer or lxpanel (XEmbed trays, an icon is a
window docked in the panel) beside openbox; icewm and fluxbox, window managers with a tray of their
own; xfce4-panel with its systray plugin or lxqt-panel with its statusnotifier plugin
(StatusNotifierItem hosts, which draw the icon themselves and talk to the program over the session
bus) beside openbox; MATE's mate-panel beside marco, Cinnamon (window manager and panel in one,
with xapp-sn-watcher) and Budgie's budgie-panel beside budgie-wm. With wayland=True a weston compositor runs as a window on the X server (its X11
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
CONFIGS = os.path.abspath(os.path.join(HERE, ".."))
TINT2RC_TRAY = os.path.join(CONFIGS, "tint2rc")
TINT2RC_NO_TRAY = os.path.join(CONFIGS, "tint2rc-notray")
LXQT_PANEL_CONF = os.path.join(CONFIGS, "lxqt-panel.conf")
XFCE4_PANEL_XML = os.path.join(CONFIGS, "xfce4-panel.xml")
LXPANEL_CONF = os.path.join(CONFIGS, "lxpanel.conf")
MATE_PANEL_DCONF = os.path.join(CONFIGS, "mate-panel.dconf")
FLUXBOX_INIT = os.path.join(CONFIGS, "fluxbox-init")
ICEWM_PREFERENCES = os.path.join(CONFIGS, "icewm-preferences")
XAPP_SN_WATCHER_ENTRY = "/etc/xdg/autostart/xapp-sn-watcher.desktop"

# The window managers: openbox (the default), or the desktop's own.
WINDOW_MANAGERS = {
    "openbox": {"argv": ["openbox", "--sm-disable"]},
    "marco": {"argv": ["marco", "--no-composite", "--sm-disable"]},
    "xfwm4": {"argv": ["xfwm4", "--compositor=off", "--sm-client-disable"]},
    "icewm": {"argv": ["icewm"]},
    # Muffin's and Mutter's descendants draw with OpenGL: here with Mesa's software renderer.
    # budgie-wm 10.9 reads its settings' override for the Budgie desktop and ends at once without it.
    "budgie-wm": {"argv": ["budgie-wm", "--replace"],
                  "env": {"XDG_SESSION_TYPE": "x11", "LIBGL_ALWAYS_SOFTWARE": "1",
                          "XDG_CURRENT_DESKTOP": "Budgie:GNOME"}},
}

# The tray hosts: how the panel's window is known (its X window class, or with "role" its
# WM_WINDOW_ROLE), whether icons are docked windows (XEmbed) or drawn by the panel from the bus
# (StatusNotifierItem), the program that runs the panel, the window manager beside it ("self" when
# the panel is part of the window manager), more environment, and:
#   watcher_stays  the StatusNotifierWatcher is a process of its own that outlives the panel
#   tray_width     a StatusNotifierItem host's panel shows the windows' pictures in its task list:
#                  only this many pixels at its right end are the tray
#   gsettings      (schema, key, value) set in the private home before the panel starts
#   second_start   the panel's very first start on a fresh home may end at once; then it is
#                  started once more
HOSTS = {
    "tint2": {"wm_class": "tint2", "xembed": True, "tool": "tint2"},
    "panel": {"wm_class": "tint2", "xembed": False, "tool": "tint2"},
    "trayer": {"wm_class": "trayer", "xembed": True, "tool": "trayer"},
    "xfce4-panel": {"wm_class": "xfce4-panel", "xembed": False, "tool": "xfce4-panel"},
    "lxqt-panel": {"wm_class": "lxqt-panel", "xembed": False, "tool": "lxqt-panel"},
    "lxpanel": {"wm_class": "lxpanel", "xembed": True, "tool": "lxpanel"},
    "icewm": {"wm_class": "TaskBar", "xembed": True, "tool": "icewm", "wm": "self"},
    "fluxbox": {"role": "fluxbox-toolbar", "xembed": True, "tool": "fluxbox", "wm": "self"},
    # MATE's notification area is an applet process of its own (started over the bus), both an
    # XEmbed tray and a StatusNotifierItem host with its own watcher; it ends with the panel.
    "mate-panel": {"wm_class": "mate-panel", "xembed": False, "tool": "mate-panel", "wm": "marco",
                   "tray_width": 360},
    # Cinnamon is window manager and panel in one; xapp-sn-watcher takes StatusNotifierItems for
    # its tray applet.
    "cinnamon": {"wm_class": "Cinnamon", "xembed": False, "tool": "cinnamon", "wm": "self",
                 "watcher_stays": True, "tray_width": 360,
                 # No start-up and window animations: a press on a window that is still being
                 # animated in would go to the animation.
                 "gsettings": [("org.cinnamon", "startup-animation", "false"),
                               ("org.cinnamon", "desktop-effects", "false")],
                 "env": {"LIBGL_ALWAYS_SOFTWARE": "1", "XDG_CURRENT_DESKTOP": "X-Cinnamon",
                         "XDG_SESSION_TYPE": "x11"}},
    # Budgie's tray applet is an XEmbed tray up to 10.8 and a StatusNotifierItem host from 10.9 on,
    # whose watcher is budgie-daemon's: "xembed" is read from the installed version (budgie_tray).
    "budgie-panel": {"wm_class": "budgie-panel", "xembed": None, "tool": "budgie-panel", "wm": "budgie-wm",
                     "second_start": True, "tray_width": 360,
                     "env": {"XDG_CURRENT_DESKTOP": "Budgie:GNOME", "XDG_SESSION_TYPE": "x11"}},
}
SNI_WATCHER = "org.kde.StatusNotifierWatcher"


def _program_file(path):
    return path if path and os.path.isfile(path) and os.access(path, os.X_OK) else None


def xapp_sn_watcher():
    """Where the installed xapp-sn-watcher is (2.4: /usr/libexec/xapps/sn-watcher/, 2.8: the
    multiarch lib folder), from its package's own autostart entry or its file list; None without it."""
    try:
        with open(XAPP_SN_WATCHER_ENTRY) as f:
            for line in f:
                words = line[len("Exec="):].split() if line.startswith("Exec=") else []
                if words and _program_file(words[0]):
                    return words[0]
    except OSError:
        pass
    out = subprocess.run(["dpkg-query", "-L", "xapp-sn-watcher"], capture_output=True, text=True, timeout=30)
    for path in out.stdout.split():
        if os.path.basename(path) == "xapp-sn-watcher" and _program_file(path):
            return path
    return None


def budgie_tray():
    """Budgie's tray as installed: "sni" when budgie-daemon serves the StatusNotifierWatcher (10.9 on),
    "xembed" when it does not (the tray applet is an XEmbed tray then), None without budgie-daemon."""
    daemon = shutil.which("budgie-daemon")
    if daemon is None:
        return None
    with open(daemon, "rb") as f:
        return "sni" if SNI_WATCHER.encode() in f.read() else "xembed"

SCREEN = (1280, 800)
# Seconds a panel may take for each step of its start (its window, then its tray); a panel that is
# there sooner is taken at once. Generous: the software-rendered ones take most of two busy cores.
PANEL_STEP = 120.0
FIRST_START_SETTLE = 10.0  # seconds a second_start panel's first start has to end by itself
AT_SPI_BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"


class Desktop(Scoped):
    """tray: "tint2" for a panel with task list and tray, "panel" for tint2 without a tray, one of
    the other HOSTS, or None for no panel at all. start_panel=False leaves the panel to the test
    (a tray host that comes after the program). window_manager: one of WINDOW_MANAGERS in place of
    the host's own choice."""

    def __init__(self, workdir, tray="tint2", accessibility=True, wayland=False, start_panel=True,
                 window_manager=None):
        self.workdir = workdir
        self.window_manager_override = window_manager
        self.tray = tray
        self.accessibility = accessibility
        self.wayland = wayland
        self.start_panel_at_once = start_panel
        self.children = []
        self.panel = None
        self._panel_started = False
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
        wm = self.window_manager()
        if wm != "self":
            self._start_window_manager(wm)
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

    def window_manager(self):
        """The window manager's name (WINDOW_MANAGERS), or "self" when the panel is the window manager."""
        if self.window_manager_override is not None:
            return self.window_manager_override
        if self.tray is None:
            return "openbox"
        return HOSTS.get(self.tray, {}).get("wm", "openbox")

    def _start_window_manager(self, name):
        wm = WINDOW_MANAGERS[name]
        child = Child(name, wm["argv"], env=dict(self.env, **wm.get("env", {})), log_path=self._log(name))
        self.children.append(child)
        wait_until(lambda: self.x.window_manager_name() or not child.running(), 30, what=name)
        if not child.running():
            raise RuntimeError("%s ended: see %s" % (name, self._log(name)))

    def _panel_argv(self):
        if self.tray in ("tint2", "panel"):
            rc = TINT2RC_TRAY if self.tray == "tint2" else TINT2RC_NO_TRAY
            return ["tint2", "-c", rc]
        if self.tray == "trayer":
            return ["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width", "120",
                    "--heighttype", "pixel", "--height", "32", "--SetDockType", "true", "--SetPartialStrut",
                    "true", "--transparent", "false", "--tint", "0x808080"]
        if self.tray == "lxqt-panel":
            return ["lxqt-panel", "--config", LXQT_PANEL_CONF]
        if self.tray == "xfce4-panel":
            # The panel reads its layout through xfconf, which the bus starts on demand and which
            # reads the channel from the private configuration folder.
            channels = os.path.join(self.env["XDG_CONFIG_HOME"], "xfce4", "xfconf", "xfce-perchannel-xml")
            os.makedirs(channels, exist_ok=True)
            shutil.copy(XFCE4_PANEL_XML, os.path.join(channels, "xfce4-panel.xml"))
            return ["xfce4-panel", "--disable-wm-check"]
        if self.tray == "lxpanel":
            # A profile of its own: lxpanel reads $XDG_CONFIG_HOME/lxpanel/<profile>/panels/*.
            panels = os.path.join(self.env["XDG_CONFIG_HOME"], "lxpanel", "quorvel", "panels")
            os.makedirs(panels, exist_ok=True)
            shutil.copy(LXPANEL_CONF, os.path.join(panels, "panel"))
            return ["lxpanel", "--profile", "quorvel"]
        if self.tray == "icewm":
            icewm_home = os.path.join(self.home, ".icewm")
            os.makedirs(icewm_home, exist_ok=True)
            shutil.copy(ICEWM_PREFERENCES, os.path.join(icewm_home, "preferences"))
            return ["icewm", "--replace"]
        if self.tray == "fluxbox":
            folder = os.path.join(self.home, ".fluxbox")
            os.makedirs(folder, exist_ok=True)
            overlay = os.path.join(folder, "overlay")
            with open(overlay, "w") as f:
                f.write("background: none\n")
            init = os.path.join(folder, "init")
            with open(FLUXBOX_INIT) as f, open(init, "w") as out:
                out.write(f.read() + "session.styleOverlay: %s\n" % overlay)
            return ["fluxbox", "-rc", init]
        if self.tray == "mate-panel":
            # The layout lives in dconf (the bus starts its service): one bottom panel with a
            # window list and the notification area, loaded before the panel reads it.
            with open(MATE_PANEL_DCONF, "rb") as f:
                subprocess.run(["dconf", "load", "/org/mate/panel/"], input=f.read(), env=self.env, check=True,
                               capture_output=True, timeout=30)
            return ["mate-panel"]
        if self.tray == "cinnamon":
            if not any(c.name == "xapp-sn-watcher" for c in self.children):
                # It serves only the desktops its settings name: XDG_CURRENT_DESKTOP says which.
                watcher = Child("xapp-sn-watcher", [xapp_sn_watcher()], env=dict(self.env, **self.host()["env"]),
                                log_path=self._log("xapp-sn-watcher"))
                # It takes the watcher's name once Cinnamon's tray applet is there to show items.
                self.children.append(watcher)
            return ["cinnamon", "--replace"]
        if self.tray == "budgie-panel":
            if self.host()["xembed"] is False and not any(c.name == "budgie-daemon" for c in self.children):
                # The watcher of Budgie's StatusNotifierItem tray; it stays when the panel goes.
                self.children.append(Child("budgie-daemon", ["budgie-daemon", "--replace"],
                                           env=dict(self.env, **self.host()["env"]),
                                           log_path=self._log("budgie-daemon")))
            return ["budgie-panel", "--replace"]
        raise ValueError("unknown tray host %r" % self.tray)

    def host(self):
        host = HOSTS[self.tray]
        if self.tray == "budgie-panel":
            sni = budgie_tray() == "sni"
            host = dict(host, xembed=not sni, watcher_stays=sni)
        return host

    def start_panel(self):
        """Starts the panel (again) and waits until it hosts icons."""
        host = self.host()
        argv = self._panel_argv()
        env = dict(self.env, G_SLICE="always-malloc", **host.get("env", {}))
        for schema, key, value in host.get("gsettings", ()):
            subprocess.run(["gsettings", "set", schema, key, value], env=self.env, check=True,
                           capture_output=True, timeout=30)
        if host.get("second_start") and not self._panel_started:
            # The first start on this fresh home writes the panel's layout and may end right after
            # it has come up: it is given the time to, and then the panel is started for real.
            first = self._new_panel(argv, env)
            try:
                self._wait_panel_ready(first)
                wait_until(lambda: not first.running(), FIRST_START_SETTLE, what="a first start's end")
            except (RuntimeError, TimeoutError):
                pass
            if first.running():
                self._panel_started = True
                return
        self._panel_started = True
        self._wait_panel_ready(self._new_panel(argv, env))

    def _new_panel(self, argv, env):
        child = Child(self.tray, argv, env=env, log_path=self._log(self.tray))
        self.children.append(child)
        self.panel = child
        return child

    def _wait_panel_ready(self, child):
        """Waits for the panel's start step by step, each step with a deadline of its own: the window
        manager (where the panel is one), the panel's window, its tray."""
        host = self.host()

        def step(condition, what):
            def done():
                try:
                    return condition()
                except subprocess.TimeoutExpired:
                    return False  # the bus or the panel did not answer in time: asked again
            wait_until(lambda: not child.running() or done(), PANEL_STEP, what=what)
            if not child.running():
                raise RuntimeError("%s ended: see %s" % (self.tray, self._log(self.tray)))

        if host.get("wm") == "self":
            step(self.x.window_manager_name, "%s as the window manager" % self.tray)
        if self.tray == "panel":
            # A panel without a tray has nothing to show while no window is open, and tint2 then
            # sometimes leaves its window unmapped: that it made one is enough here.
            step(lambda: self.x.find_panel("tint2", viewable=False), "the tint2 panel")
            return
        if host["xembed"]:
            step(self.x.tray_owner, "the %s tray" % self.tray)
            return
        step(self.find_panel, "the %s panel on the screen" % self.tray)
        step(lambda: self.find_panel() and self.sni_host_registered(), "the %s tray on the session bus" % self.tray)

    def kill_panel(self):
        """Kills the panel by its id (and the plugin processes of its group), as a crash would."""
        child = self.panel
        self.panel = None
        child._signal(signal.SIGKILL)
        child.proc.wait(10)
        wait_until(lambda: not self.find_panel(), 20, what="the panel to go")
        if not self.host()["xembed"] and not self.host().get("watcher_stays"):
            wait_until(lambda: not self._bus_name_has_owner(SNI_WATCHER), 20, what="the watcher to go")

    def find_panel(self):
        """The panel's window while it is on the screen; None without one (tray None)."""
        if self.tray is None:
            return None
        host = self.host()
        if "role" in host:
            for win in self.x.all_windows():
                role = self.x.prop(win, "WM_WINDOW_ROLE")
                if role in (host["role"], host["role"].encode()) and self.x.is_viewable(win):
                    return win
            return None
        return self.x.find_panel(host["wm_class"])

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

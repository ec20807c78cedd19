"""GNOME Shell 43 with the AppIndicator extension (Debian's, uuid ubuntu-appindicators@ubuntu.com) as
the X11 compositor on the test's Xvfb.

The shell does not run as root: it runs as the desktop user of the test's mount namespace
(hostlife.private_session_files), with a home and a dconf database of that user's in which the
extension is enabled. It needs a system bus, for which an empty private one does; the session bus
lets that user in beside root, which runs the program and the harness. The shell is the tray host
(the extension is its watcher and host): killing it and starting it again is a crash of the shell.
"""

import os
import re
import shutil
import signal
import subprocess
import time

from .desktop import SNI_WATCHER, Desktop
from .hostlife import UID, Shot, X11Session, diff_box
from .procs import Child, wait_until

EXTENSION = "ubuntu-appindicators@ubuntu.com"
TOOLS = ["gnome-shell", "dconf"]
EXTENSION_DIR = "/usr/share/gnome-shell/extensions/" + EXTENSION
TOP_BAR = 40  # pixels: the top bar is at most this high
ICON_BUTTON = 40  # pixels: an icon's button in the top bar is at most this wide
# The headless shell's session mode: the user's session without an overview, which the shell would
# otherwise open at a moment of its own after its start (and whose hover effects change the screen).
MODE = "quorvel-test"
MODE_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gnome-shell-modes", MODE + ".json")
START = 120

SESSION_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <include>/usr/share/dbus-1/session.conf</include>
  <policy context="default"><allow user="*"/></policy>
</busconfig>
"""

SYSTEM_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=%s</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
"""

# No notification banners (without a display manager the shell announces that it cannot lock the
# screen, in a banner across the top of the screen, where menus open).
DCONF_KEYS = """[org/gnome/shell]
enabled-extensions=['%s']
disable-user-extensions=false
welcome-dialog-last-shown-version='999'

[org/gnome/desktop/notifications]
show-banners=false

[org/gnome/desktop/screensaver]
lock-enabled=false
""" % EXTENSION


def missing_tools():
    missing = [t for t in TOOLS if shutil.which(t) is None]
    if not os.path.isdir(EXTENSION_DIR):
        missing.append("gnome-shell-extension-appindicator")
    return missing


class GnomeX11Desktop(X11Session, Desktop):
    # The shell draws its menus on its stage: the test reads what they are drawn from on the bus.
    menus_invisible_to_accessibility = True

    def __init__(self, workdir, start_panel=True, **_):
        super().__init__(workdir, tray=None, accessibility=True, start_panel=start_panel)
        self.tray = "gnome-shell"
        self.shell = None

    # --- the buses --------------------------------------------------------------------------------

    def _start_session_bus(self):
        self.home = os.path.join(self.workdir, "home")
        self.runtime_dir = os.path.join(self.workdir, "run")
        os.makedirs(self.home, exist_ok=True)
        os.makedirs(self.runtime_dir, mode=0o700, exist_ok=True)
        os.chmod(self.workdir, 0o755)
        config = os.path.join(self.workdir, "session-bus.conf")
        with open(config, "w") as f:
            f.write(SESSION_BUS_CONFIG)
        bus_dir = os.path.join(self.workdir, "buses")
        os.makedirs(bus_dir, mode=0o755)
        bus_path = os.path.join(bus_dir, "session")
        address = "unix:path=" + bus_path
        child = Child("dbus-daemon", ["dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile",
                                      "--address=" + address], env=self._base_env(), log_path=self._log("dbus"))
        self.children.append(child)
        wait_until(lambda: os.path.exists(bus_path) or not child.running(), 20, what="the session bus")
        os.chmod(bus_path, 0o666)
        system_config = os.path.join(self.workdir, "system-bus.conf")
        system_path = os.path.join(bus_dir, "system")
        with open(system_config, "w") as f:
            f.write(SYSTEM_BUS_CONFIG % system_path)
        system = Child("dbus-daemon system", ["dbus-daemon", "--config-file=" + system_config, "--nofork",
                                              "--nopidfile"],
                       env=self._base_env(), log_path=self._log("dbus-system"))
        self.children.append(system)
        wait_until(lambda: os.path.exists(system_path) or not system.running(), 20, what="the system bus")
        os.chmod(system_path, 0o666)
        self.env = self._base_env()
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        self.system_bus = "unix:path=" + system_path

    # --- the shell --------------------------------------------------------------------------------

    def _shell_env(self):
        home = os.path.join(self.workdir, "shell-home")
        runtime = os.path.join(self.workdir, "shell-run")
        if not os.path.isdir(home):
            config = os.path.join(home, ".config")
            keys = os.path.join(self.workdir, "dconf-keys")
            os.makedirs(keys)
            with open(os.path.join(keys, "00-quorvel-test"), "w") as f:
                f.write(DCONF_KEYS)
            os.makedirs(os.path.join(config, "dconf"))
            subprocess.run(["dconf", "compile", os.path.join(config, "dconf", "user"), keys], check=True,
                           capture_output=True, timeout=30)
            os.makedirs(runtime, mode=0o700)
            for top in (home, runtime):
                for folder, dirs, files in os.walk(top):
                    os.chown(folder, UID, UID)
                    for name in files:
                        os.chown(os.path.join(folder, name), UID, UID)
        env = dict(self.env, HOME=home, XDG_RUNTIME_DIR=runtime, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   DBUS_SYSTEM_BUS_ADDRESS=self.system_bus, XDG_SESSION_TYPE="x11", XDG_CURRENT_DESKTOP="GNOME",
                   LIBGL_ALWAYS_SOFTWARE="1", GNOME_SHELL_SESSION_MODE="user")
        for name in ("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "QT_ACCESSIBILITY"):
            env.pop(name, None)
        return env

    def _start_window_manager(self, name=None):
        self.env.update({"XDG_CURRENT_DESKTOP": "GNOME", "XDG_SESSION_TYPE": "x11"})
        self.start_shell()

    def start_shell(self):
        argv = ["setpriv", "--reuid=%d" % UID, "--regid=%d" % UID, "--clear-groups",
                "gnome-shell", "--x11", "--replace", "--sm-disable"]
        child = Child("gnome-shell", argv, env=self._shell_env(), log_path=self._log("gnome-shell"))
        self.children.append(child)
        self.shell = child
        wait_until(lambda: self._watcher_of(child.pid) or not child.running(), START, interval=0.5,
                   what="gnome-shell with the AppIndicator extension's watcher")
        if not child.running():
            raise RuntimeError("gnome-shell ended: see %s" % self._log("gnome-shell"))
        # The shell comes up in its overview a moment after its extensions; a user leaves it to
        # see the windows.
        try:
            wait_until(self.overview_shown, 15, interval=0.2, what="the shell's overview at its start")
        except TimeoutError:
            pass
        for _ in range(3):
            if not self.overview_shown():
                break
            self.xdotool("key", "Escape")
            try:
                wait_until(lambda: not self.overview_shown(), 5, interval=0.2, what="the overview to close")
            except TimeoutError:
                pass
        if self.overview_shown():
            raise RuntimeError("the shell's overview does not close")

    def overview_shown(self):
        out = self._dbus_send("org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties.Get",
                              "string:org.gnome.Shell", "string:OverviewActive")
        if "boolean" not in out:
            return None
        return "boolean true" in out

    def _watcher_of(self, pid):
        out = self._dbus_send("org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus.GetConnectionUnixProcessID", "string:" + SNI_WATCHER)
        return bool(re.search(r"uint32 %d\b" % pid, out)) and self.sni_host_registered()

    def host(self):
        return {"xembed": False, "wm_class": "gnome-shell", "tool": "gnome-shell"}

    def start_panel(self):
        if self.shell is None:
            self.start_shell()
        self.panel = self.shell

    def kill_panel(self):
        """Kills the shell (its extension is the tray), as a crash would; start_panel starts it again."""
        self.shell._signal(signal.SIGKILL)
        self.shell.proc.wait(10)
        self.shell = self.panel = None
        wait_until(lambda: not self._bus_name_has_owner(SNI_WATCHER), 20, what="the shell's watcher to go")

    def press_icon(self, x, y, button):
        """A press on an icon in the top bar once the shell has seen the pointer come over it (its
        button lights), as a user's press comes: a press that comes with the pointer's entry is now
        and then lost (the first press of a life opened no menu, on a loaded machine). When the
        button does not light, the pointer leaves and comes again."""
        box = (x - ICON_BUTTON // 2, 0, ICON_BUTTON, TOP_BAR)
        away = self.elsewhere

        def settled():
            # The button as it is drawn with the pointer away, once it changes no more (a button
            # whose menu has just closed fades back).
            first = self.shot(*box)
            time.sleep(0.1)
            return first if diff_box(first, self.shot(*box)) is None else None

        def lit():
            self.move(*away)
            wait_until(lambda: self.x.pointer() == away, 10, interval=0.01, what="the pointer to leave")
            before = wait_until(settled, 10, interval=0, what="the icon's button drawn without the pointer")
            self.move(x, y)
            wait_until(lambda: self.x.pointer() == (x, y), 10, interval=0.01, what="the pointer on the icon")
            try:
                return wait_until(lambda: diff_box(before, self.shot(*box)), 3, interval=0.05)
            except TimeoutError:
                return None

        try:
            wait_until(lit, 20, interval=0, what="the icon's button lit under the pointer")
        except TimeoutError:
            pass  # pressed all the same: whether a menu opens is what the test checks
        self.xdotool("click", button)

    @property
    def changing_by_themselves(self):
        """The top bar left of the icons: its clock, and the name of the program that has the focus."""
        return [(0, 0, self.screen[0] * 3 // 4, TOP_BAR)]

    def panel_band(self):
        """The right half of the top bar, where the extension puts the icons (the left half shows the
        focused program's name and picture)."""
        return (self.screen[0] // 2, 0, self.screen[0] - self.screen[0] // 2, TOP_BAR)

    def find_panel(self):
        return None


class GnomeWaylandSession(GnomeX11Desktop):
    """GNOME Shell 43 headless on Wayland (a virtual monitor, no X server), the program as its
    Wayland client. Pictures come from the shell's Screenshot call, the window list from its
    Introspect call (both answer only callers that own one of the names the shell expects, which the
    harness's own connection takes), pointer and keys from mutter's RemoteDesktop. The shell is the
    compositor here: it cannot be killed under the program, so this session has no host restart.
    The shell runs in a session mode of the test's own (tests/system/gnome-shell-modes), the user's
    session without an overview: the headless shell would open its overview at a moment of its own
    after its start, over the windows, with hover effects beside the menus."""

    host_restartable = False
    host_menu_takes_keys = True
    press_icon = None  # presses as they come (no pointer place to read back here)
    SOCKET = "wayland-quorvel"
    CALLER_NAMES = ("org.gnome.Screenshot", "org.freedesktop.impl.portal.desktop.gnome",
                    "org.freedesktop.impl.portal.desktop.gtk")

    def start(self):
        self.display = None
        self.x = None
        self._start_session_bus()
        self._start_accessibility_bus()
        self.env.update({"XDG_CURRENT_DESKTOP": "GNOME", "XDG_SESSION_TYPE": "wayland"})
        self.start_shell()
        socket = os.path.join(self._shell_env()["XDG_RUNTIME_DIR"], self.SOCKET)
        self.program_env = dict(self.env, WAYLAND_DISPLAY=socket, QT_QPA_PLATFORM="wayland")
        import dbus
        import dbus.bus
        self.bus = dbus.bus.BusConnection(self.env["DBUS_SESSION_BUS_ADDRESS"])
        for name in self.CALLER_NAMES:
            self.bus.request_name(name)
        self.dbus = dbus
        remote = self.bus.get_object("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop")
        path = remote.CreateSession(dbus_interface="org.gnome.Mutter.RemoteDesktop")
        self.remote = dbus.Interface(self.bus.get_object("org.gnome.Mutter.RemoteDesktop", path),
                                     "org.gnome.Mutter.RemoteDesktop.Session")
        self.remote.Start()
        self.assert_no_overview()

    def stop(self):
        bus = getattr(self, "bus", None)
        if bus is not None:
            try:
                self.remote.Stop()
            except Exception:
                pass
            bus.close()
            self.bus = None
        super().stop()

    def _base_env(self):
        env = super()._base_env()
        env.pop("DISPLAY", None)
        return env

    def start_shell(self):
        env = self._shell_env()
        env.pop("DISPLAY", None)
        data = os.path.join(self.workdir, "shell-data")
        modes = os.path.join(data, "gnome-shell", "modes")
        if not os.path.isdir(modes):
            os.makedirs(modes)
            shutil.copy(MODE_FILE, modes)
            for folder in (data, os.path.dirname(modes), modes):
                os.chmod(folder, 0o755)
        env.update(XDG_SESSION_TYPE="wayland", GNOME_SHELL_SESSION_MODE=MODE,
                   XDG_DATA_DIRS=data + ":" + os.environ.get("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))
        argv = ["setpriv", "--reuid=%d" % UID, "--regid=%d" % UID, "--clear-groups", "gnome-shell", "--wayland",
                "--headless", "--no-x11", "--virtual-monitor", "%dx%d" % self.screen,
                "--wayland-display=" + self.SOCKET, "--mode=" + MODE]
        child = Child("gnome-shell", argv, env=env, log_path=self._log("gnome-shell"))
        self.children.append(child)
        self.shell = self.panel = child
        wait_until(lambda: self._watcher_of(child.pid) or not child.running(), START, interval=0.5,
                   what="gnome-shell with the AppIndicator extension's watcher")
        if not child.running():
            raise RuntimeError("gnome-shell ended: see %s" % self._log("gnome-shell"))

    def assert_no_overview(self):
        if self.overview_shown():
            raise RuntimeError("the shell shows an overview in its session mode without one: see %s" % MODE_FILE)

    # --- the session means ------------------------------------------------------------------------

    def shot(self, x, y, width, height):
        path = os.path.join(self.workdir, "shell-run", "shot.png")
        screenshot = self.bus.get_object("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot")
        ok, used = screenshot.ScreenshotArea(x, y, width, height, False, path,
                                             dbus_interface="org.gnome.Shell.Screenshot")
        if not ok:
            raise RuntimeError("the shell took no picture")
        out = subprocess.run(["convert", str(used), "-depth", "8", "rgb:-"], capture_output=True, check=True,
                             timeout=30)
        os.remove(str(used))
        return Shot(x, y, width, height, out.stdout, 3)

    def screenshot(self, path):
        try:
            shot = self.bus.get_object("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot")
            tmp = os.path.join(self.workdir, "shell-run", "screen.png")
            ok, used = shot.Screenshot(False, False, tmp, dbus_interface="org.gnome.Shell.Screenshot")
            if ok:
                shutil.copy(str(used), path)
        except Exception:
            pass

    def toplevels(self, pid):
        """The windows of the program the shell shows (by its app id; the shell's list has no pids)."""
        introspect = self.bus.get_object("org.gnome.Shell.Introspect", "/org/gnome/Shell/Introspect")
        windows = introspect.GetWindows(dbus_interface="org.gnome.Shell.Introspect")
        out = []
        for _, props in windows.items():
            ident = " ".join(str(props.get(k, "")) for k in ("app-id", "wm-class", "title")).lower()
            if "quorvel" in ident and not bool(props.get("is-hidden", False)):
                out.append((str(props.get("title", "")), (0, 0, int(props.get("width", 0)),
                                                            int(props.get("height", 0)))))
        return out

    def move(self, x, y):
        # Relative moves only (absolute ones need a screen-cast stream): to a corner, then there. Not
        # the top left one, the shell's hot corner: a move from there now and then ended beside
        # "Activities" in place of where it was sent (and a press then missed the icon or "Exit").
        width, height = self.screen
        self.remote.NotifyPointerMotionRelative(10000.0, 10000.0)
        time.sleep(0.1)
        self.remote.NotifyPointerMotionRelative(float(x - (width - 1)), float(y - (height - 1)))
        time.sleep(0.3)  # the shell finds what is under the pointer on its next frame

    def click(self, x, y, button=1):
        self.move(x, y)
        code = {1: 0x110, 2: 0x112, 3: 0x111}[button]
        self.remote.NotifyPointerButton(code, True)
        time.sleep(0.05)
        self.remote.NotifyPointerButton(code, False)
        time.sleep(0.2)

    def key(self, name):
        keysym = {"Escape": 0xff1b}[name]
        self.remote.NotifyKeyboardKeysym(self.dbus.UInt32(keysym), True)
        self.remote.NotifyKeyboardKeysym(self.dbus.UInt32(keysym), False)
        time.sleep(0.2)

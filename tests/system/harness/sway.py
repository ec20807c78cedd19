"""sway 1.7 on a headless output with waybar's tray: the program as a Wayland client of it, or as an X
client of its Xwayland.

sway does not run as root, so it runs as a user that exists only for the test: this process gets a
mount namespace of its own (private_session_files), in which /etc/passwd and /etc/group carry that
user and /tmp is a folder of the test's own (Xwayland takes the first free X display number of 0-32,
so it must not see the other X servers of the machine). Everything the test starts inherits that
view; the rest of the machine never sees it.

Headless sway has no input devices: a virtual pointer client of the test's own moves and presses,
wtype types, grim takes the pictures and swaymsg reads the window tree. waybar runs as root beside
it: it needs no privilege of the compositor's user, only its Wayland socket.
"""

import json
import os
import shutil
import signal
import subprocess
import time

from .case import HISTORY
from .desktop import AT_SPI_BUS_LAUNCHER, SNI_WATCHER
from .hostlife import UID, Shot
from .netns import TEST_NET_2, TEST_NET_3, NetworkPair
from .procs import Child, Scoped, wait_until

SCREEN = (1280, 800)
BAR_HEIGHT = 30
TOOLS = ["sway", "swaymsg", "waybar", "grim", "wtype", "Xwayland"]

SWAY_CONFIG = """\
output HEADLESS-1 resolution {w}x{h} position 0 0
xwayland force
default_border normal
focus_follows_mouse no
seat * hide_cursor 100
"""

WAYBAR_CONFIG = {
    "layer": "top",
    "position": "top",
    "height": BAR_HEIGHT,
    "modules-left": [],
    "modules-center": [],
    "modules-right": ["tray"],
    "tray": {"icon-size": 24, "spacing": 6},
}
# The item's tooltip under the pointer would change the screen where the checks look for the menu.
WAYBAR_STYLE = ("* { font-family: sans-serif; font-size: 12px; } window#waybar { background: #505050; }\n"
                "tooltip { opacity: 0; }\n")


def vpointer_binary():
    return os.path.join(os.environ["QUORVEL_BUILD_DIR"], "tests", "system", "quorvel-test-vpointer")


def missing_tools():
    missing = [t for t in TOOLS if shutil.which(t) is None]
    if not os.access(vpointer_binary(), os.X_OK):
        missing.append("the test pointer (target quorvel_test_vpointer)")
    return missing


class VirtualPointer:
    """The test pointer: one client of the compositor that moves and presses on request."""

    def __init__(self, env, log_path, size=SCREEN):
        self._log = open(log_path, "ab")
        self.proc = subprocess.Popen([vpointer_binary(), str(size[0]), str(size[1])], env=env,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self._log,
                                     start_new_session=True, text=True)

    def command(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()
        answer = self.proc.stdout.readline().strip()
        if answer != "ok":
            raise RuntimeError("the test pointer answered %r to %r" % (answer, line))

    def stop(self):
        if self.proc.poll() is None:
            try:
                self.proc.stdin.close()
                self.proc.wait(5)
            except (OSError, subprocess.TimeoutExpired):
                self.proc.kill()
                self.proc.wait(5)
        self._log.close()


class SwaySession(Scoped):
    """sway headless with a session bus, the accessibility bus and (start_panel) waybar.

    program_env is the program's environment as a Wayland client; xwayland_env as an X client."""

    def __init__(self, workdir, start_panel=True, **_):
        self.workdir = workdir
        self.start_panel_at_once = start_panel
        self.children = []
        self.panel = None
        self.pointer = None
        self.x = None  # no X server of the harness's own
        self.env = None
        self.program_env = None
        self.xwayland_env = None
        self.logdir = os.path.join(workdir, "desktop-logs")
        os.makedirs(self.logdir, exist_ok=True)

    def _log(self, name):
        return os.path.join(self.logdir, name + ".log")

    # --- life -------------------------------------------------------------------------------------

    def start(self):
        self.home = os.path.join(self.workdir, "home")
        self.runtime_dir = os.path.join(self.workdir, "run")
        self.sway_runtime_dir = os.path.join(self.workdir, "run-sway")
        os.makedirs(self.home)
        os.makedirs(self.runtime_dir, mode=0o700)
        os.makedirs(self.sway_runtime_dir, mode=0o700)
        os.chown(self.sway_runtime_dir, UID, UID)
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtime_dir,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "LANG": "C.UTF-8",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
        }
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                self.env[name] = os.environ[name]
        self._start_session_bus()
        self._start_accessibility_bus()
        self._start_sway()
        self.pointer = VirtualPointer(self.wayland_env(), self._log("vpointer"), self.screen)
        if self.start_panel_at_once:
            self.start_panel()

    def stop(self):
        if self.pointer is not None:
            self.pointer.stop()
            self.pointer = None
        for child in reversed(self.children):
            child.stop()
        self.children.clear()

    def _start_session_bus(self):
        bus_path = os.path.join(self.runtime_dir, "bus")
        address = "unix:path=" + bus_path
        child = Child("dbus-daemon", ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address],
                      env=self.env, log_path=self._log("dbus"))
        self.children.append(child)
        wait_until(lambda: os.path.exists(bus_path) or not child.running(), 20, what="the session bus")
        if not child.running():
            raise RuntimeError("dbus-daemon ended: see %s" % self._log("dbus"))
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def _start_accessibility_bus(self):
        child = Child("at-spi-bus-launcher", [AT_SPI_BUS_LAUNCHER, "--launch-immediately", "--a11y=1"],
                      env=self.env, log_path=self._log("at-spi"))
        self.children.append(child)
        wait_until(lambda: self.bus_name_has_owner("org.a11y.Bus") or not child.running(), 20,
                   what="the accessibility bus")

    def _start_sway(self):
        config = os.path.join(self.workdir, "sway.conf")
        with open(config, "w") as f:
            f.write(SWAY_CONFIG.format(w=SCREEN[0], h=SCREEN[1]))
        os.chmod(config, 0o644)
        found = self._start_compositor("sway", ["-c", config], ("sway-ipc.",))
        self.ipc_socket = os.path.join(self.sway_runtime_dir, found[0])
        wait_until(lambda: self.outputs(), 20, what="sway's output")

    def _start_compositor(self, name, args, sockets_wanted=(), ready=None):
        """Starts the compositor `name` (with `args`) headless, as UID, in the program's network
        namespace; waits for its Wayland and X sockets and, for each prefix of `sockets_wanted`,
        a socket of its own whose name starts so (returned in that order), then for `ready`; lets
        root into Xwayland and sets the program's two environments."""
        os.chmod(self.workdir, 0o755)
        env = dict(self.env, WLR_BACKENDS="headless", WLR_RENDERER="pixman", WLR_LIBINPUT_NO_DEVICES="1",
                   WLR_HEADLESS_OUTPUTS="1")
        env["HOME"] = env["XDG_RUNTIME_DIR"] = self.sway_runtime_dir
        del env["DBUS_SESSION_BUS_ADDRESS"]
        # In the program's network namespace: Xwayland's abstract socket (which X clients try first)
        # is then the namespace's own, and no other X server of the machine holds its number.
        netns = NetworkPair().ns
        as_user = ["ip", "netns", "exec", netns, "setpriv", "--reuid=%d" % UID, "--regid=%d" % UID,
                   "--clear-groups"]
        child = Child(name, as_user + [name] + args, env=env, log_path=self._log(name))
        self.children.append(child)
        self.sway = self.compositor = child

        def sockets():
            if not child.running():
                return True
            names = os.listdir(self.sway_runtime_dir)
            wayland = [n for n in names if n.startswith("wayland-") and not n.endswith(".lock")]
            own = [[n for n in names if n.startswith(prefix)] for prefix in sockets_wanted]
            xs = os.listdir("/tmp/.X11-unix")
            return (wayland, xs, own) if wayland and xs and all(own) else None
        found = wait_until(sockets, 30, what="%s's Wayland and X sockets" % name)
        if not child.running():
            raise RuntimeError("%s ended: see %s" % (name, self._log(name)))
        wayland, xs, own = found
        # The clients (all root) keep a runtime folder of their own and name the socket by its path.
        self.wayland_display = os.path.join(self.sway_runtime_dir, wayland[0])
        self.x_display = ":" + xs[0][1:]
        if ready:
            ready()
        # Xwayland lets in only its own user; the program and the harness are root.
        subprocess.run(as_user + ["xhost", "+si:localuser:root"], env=dict(env, DISPLAY=self.x_display),
                       check=True, capture_output=True, timeout=30)
        self.program_env = dict(self.env, WAYLAND_DISPLAY=self.wayland_display, QT_QPA_PLATFORM="wayland")
        self.xwayland_env = dict(self.env, DISPLAY=self.x_display, QT_QPA_PLATFORM="xcb")
        return [names[0] for names in own]

    def wayland_env(self):
        return dict(self.env, WAYLAND_DISPLAY=self.wayland_display)

    # --- the panel --------------------------------------------------------------------------------

    def start_panel(self):
        config = os.path.join(self.workdir, "waybar.json")
        style = os.path.join(self.workdir, "waybar.css")
        with open(config, "w") as f:
            json.dump(WAYBAR_CONFIG, f)
        with open(style, "w") as f:
            f.write(WAYBAR_STYLE)
        child = Child("waybar", ["waybar", "-c", config, "-s", style], env=self.wayland_env(),
                      log_path=self._log("waybar"))
        self.children.append(child)
        self.panel = child
        wait_until(lambda: self.sni_host_registered() or not child.running(), 30, what="waybar's tray")
        if not child.running():
            raise RuntimeError("waybar ended: see %s" % self._log("waybar"))

    def kill_panel(self):
        child = self.panel
        self.panel = None
        child._signal(9)
        child.proc.wait(10)
        wait_until(lambda: not self.bus_name_has_owner(SNI_WATCHER), 20, what="waybar's watcher to go")

    def host(self):
        return {"xembed": False}

    # --- the bus ----------------------------------------------------------------------------------

    def _dbus_send(self, dest, path, method, *args):
        return subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=" + dest, path, method] +
                              list(args), env=self.env, capture_output=True, text=True, timeout=10).stdout

    def bus_name_has_owner(self, name):
        return "boolean true" in self._dbus_send("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                 "org.freedesktop.DBus.NameHasOwner", "string:" + name)

    def sni_host_registered(self):
        return "boolean true" in self._dbus_send(SNI_WATCHER, "/StatusNotifierWatcher",
                                                 "org.freedesktop.DBus.Properties.Get", "string:" + SNI_WATCHER,
                                                 "string:IsStatusNotifierHostRegistered")

    # --- what the compositor shows ----------------------------------------------------------------

    def swaymsg(self, kind):
        out = subprocess.run(["swaymsg", "-s", self.ipc_socket, "-r", "-t", kind], env=self.env,
                             capture_output=True, text=True, timeout=10)
        return json.loads(out.stdout) if out.returncode == 0 and out.stdout.strip() else None

    def outputs(self):
        return self.swaymsg("get_outputs") or []

    def views(self, pid=None):
        """The windows sway shows (tiled, floating, of Wayland or X clients), of one process or all:
        dicts with "name", "pid", "shell" (xdg_shell, xwayland), "rect", "visible"."""
        tree = self.swaymsg("get_tree")
        out = []
        stack = [tree] if tree else []
        while stack:
            node = stack.pop()
            if node.get("type") in ("con", "floating_con") and node.get("shell"):
                out.append(node)
            stack.extend(node.get("nodes", []) + node.get("floating_nodes", []))
        return [v for v in out if pid is None or v.get("pid") == pid]

    screen = SCREEN
    panel_band_ = (0, 0, SCREEN[0], BAR_HEIGHT)
    elsewhere = (SCREEN[0] // 2, SCREEN[1] * 3 // 4)
    # waybar's menus are on the accessibility bus (GTK) where it is up; the test reads them on the bus.
    menus_invisible_to_accessibility = True
    # waybar 0.9.17 draws the item's menu in a popup of its bar, which sway 1.7 gives no keyboard
    # focus: Escape does not reach it (a click elsewhere closes it).
    host_menu_takes_keys = False
    # waybar tells the accessibility bus the rows its menu of the item was first built with, not the
    # rows it draws since the captions changed (its pictures show the new ones): what it draws from is
    # read on the session bus instead.
    host_menu_rows_on_accessibility = False

    def panel_band(self):
        return self.panel_band_

    def shot(self, x, y, width, height):
        """The screen's pixels in a rectangle, as the compositor draws them."""
        out = subprocess.run(["grim", "-t", "ppm", "-g", "%d,%d %dx%d" % (x, y, width, height), "-"],
                             env=self.wayland_env(), capture_output=True, timeout=30)
        if out.returncode != 0:
            raise RuntimeError("grim failed: " + out.stderr.decode(errors="replace"))
        w, h, offset = _ppm(out.stdout)
        return Shot(x, y, w, h, out.stdout[offset:], 3)

    def toplevels(self, pid):
        return [(v.get("name"), tuple(v["rect"][k] for k in ("x", "y", "width", "height")))
                for v in self.views(pid)]

    def screenshot(self, path):
        subprocess.run(["grim", path], env=self.wayland_env(), capture_output=True, timeout=30)

    # --- input --------------------------------------------------------------------------------------

    def click(self, x, y, button=1):
        self.pointer.command("move %d %d" % (x, y))
        self.pointer.command("click %d" % button)
        # sway draws the pointer into the pictures; it hides it 100 ms after the last input.
        time.sleep(0.3)

    def move(self, x, y):
        self.pointer.command("move %d %d" % (x, y))

    def key(self, name):
        subprocess.run(["wtype", "-k", name], env=self.wayland_env(), check=True, capture_output=True, timeout=10)


class WaybarSessionChecks:
    """Mixin (before SessionChecks) for a test on one of these sessions: the program's lives on it as a
    Wayland client and through Xwayland, one with waybar starting after the program, and at the end
    the compositor killed under a docked program (a logout), which ends the session."""

    popups_need_a_parent = True  # the program is a Wayland client or an Xwayland one

    def waybar_session_lives(self):
        with self.subTest(client="Wayland"):
            self.x_client = False
            self.tray_life(TEST_NET_2)
        with self.subTest(client="Xwayland"):
            self.x_client = True
            self.tray_life(TEST_NET_3, env=self.desktop.xwayland_env)
        with self.subTest(client="Wayland", host="waybar started after the program"):
            self.x_client = False
            self.late_host_life()
        with self.subTest(client="Wayland", end="%s killed under a docked program" % self.desktop.compositor.name):
            self.x_client = False
            self.compositor_gone_while_docked()

    def compositor_gone_while_docked(self):
        """The compositor dies under a docked program, which ends as when the X server goes (status 0,
        the history written)."""
        history = os.path.join(self.cwd, HISTORY)
        if os.path.exists(history):
            os.remove(history)  # the last life's
        self.start_program()
        self.press_ok_in(self.wait_shown())
        self.wait_hidden()
        self.wait_icon()
        self.desktop.compositor._signal(signal.SIGKILL)
        self.desktop.compositor.proc.wait(10)
        status = self.wait_exit()
        output = self.run_.output()
        self.assertEqual(status, 0, output)
        self.assertNotIn("Segmentation fault", output)
        self.assertTrue(os.path.exists(history), HISTORY + " is written")
        self.assertEqual(os.path.getsize(history), 0)


def _ppm(data):
    """(width, height, offset of the pixels) of a binary PPM (P6, 8 bits)."""
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    pos += 1
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError("not an 8-bit PPM")
    return int(fields[1]), int(fields[2]), pos


LABWC_TOOLS = ["labwc", "waybar", "grim", "wtype", "Xwayland", "xhost"]
LABWC_SCREEN = (1280, 720)  # the headless output wlroots makes for labwc, which configures none
PROGRAM_APP_IDS = ("org.quorvel.Quorvel", "Quorvel", "quorvel")  # on Wayland; an X client's class


def toplevels_binary():
    return os.path.join(os.environ["QUORVEL_BUILD_DIR"], "tests", "system", "quorvel-test-toplevels")


def labwc_missing_tools():
    missing = [t for t in LABWC_TOOLS if shutil.which(t) is None]
    if not os.access(vpointer_binary(), os.X_OK):
        missing.append("the test pointer (target quorvel_test_vpointer)")
    if not os.access(toplevels_binary(), os.X_OK):
        missing.append("the window list helper (target quorvel_test_toplevels, wayland-protocols 1.32 or later)")
    return missing


class LabwcSession(SwaySession):
    """labwc headless with waybar, as the sway session: the same user, buses, pointer and pictures.
    labwc has no window list to ask but the protocol one (ext-foreign-toplevel-list), which names a
    window's app_id and title, not its process or its size: the program's windows are those with
    its app_id (on Wayland) or its class (through Xwayland)."""

    screen = LABWC_SCREEN
    panel_band_ = (0, 0, LABWC_SCREEN[0], BAR_HEIGHT)
    elsewhere = (LABWC_SCREEN[0] // 2, LABWC_SCREEN[1] * 3 // 4)
    host_menu_takes_keys = False
    pointer_at = elsewhere

    @property
    def changing_by_themselves(self):
        """labwc draws the pointer into the pictures and never hides it: where it rests between
        presses and where it is now are left out of the comparisons."""
        return [(x - 4, y - 4, 40, 40) for x, y in (self.elsewhere, self.pointer_at)]

    def move(self, x, y):
        self.pointer_at = (x, y)
        super().move(x, y)

    def click(self, x, y, button=1):
        self.pointer_at = (x, y)
        super().click(x, y, button)

    def _start_sway(self):
        config = os.path.join(self.workdir, "labwc")
        os.makedirs(config)
        with open(os.path.join(config, "rc.xml"), "w") as f:
            # Xwayland stays when its last client goes (by default it ends, and with it the access
            # the harness gave root).
            f.write("<?xml version=\"1.0\"?>\n<labwc_config><core><gap>0</gap>"
                    "<xwaylandPersistence>yes</xwaylandPersistence></core></labwc_config>\n")
        for path in (config, os.path.join(config, "rc.xml")):
            os.chmod(path, 0o755 if os.path.isdir(path) else 0o644)
        self._start_compositor("labwc", ["-C", config], ready=lambda: wait_until(
            lambda: self.windows() is not None, 20, what="labwc's window list"))

    def windows(self):
        """[(app_id, title)] of every window labwc lists, or None while it does not answer."""
        out = subprocess.run([toplevels_binary()], env=self.wayland_env(), capture_output=True, text=True,
                             timeout=10)
        if out.returncode != 0:
            return None
        return [tuple(line.split("\t", 1)) for line in out.stdout.splitlines() if "\t" in line]

    def toplevels(self, pid):
        """The program's windows labwc shows, as (title, None): the list names no size."""
        return [(title, None) for app_id, title in self.windows() or [] if app_id in PROGRAM_APP_IDS]

    def outputs(self):
        return [{"name": "HEADLESS-1"}]

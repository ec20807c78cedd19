"""The tray life on a whole desktop session (GNOME Shell, KDE Plasma, sway with waybar), checked the
way a user sees it: by the pixels the compositor shows, its list of windows, and the program's
accessible objects.

A session class gives the test a few means, the same on every host:
  shot(x, y, w, h)         the screen's pixels (Shot)
  click(x, y, button)      a press with the session's pointer; key(name) a key press
  toplevels(pid)           the windows of the process the compositor shows: [(title, (x, y, w, h))]
  panel_band()             (x, y, w, h) of the screen where the tray draws its icons
  coordinates              True where accessible extents are screen places (X clients)
"""

import ctypes
import os
import shutil
import socket
import subprocess
import tempfile
import time

from . import a11y
from .case import HISTORY, TITLE
from .procs import wait_until

# The desktop's own user, for compositors that do not run as root (sway, GNOME Shell).
USER = "quorvel-desk"
UID = 61234

LEFT, MIDDLE, RIGHT = 1, 2, 3
PRESSES = ((LEFT, "left"), (MIDDLE, "middle"), (RIGHT, "right"))
ERROR_TEXT = "Cannot Create System Shell Notification Icon."
NEAR = 64          # pixels: a menu "at the icon" has a corner or edge this close to the icon
MENU_MAX = 600     # pixels: a menu is smaller than this in both directions; a tiled window is not


_CLONE_NEWNS = 0x00020000
_MS_BIND = 4096
_MS_REC = 16384
_MS_PRIVATE = 1 << 18

def _mount(source, target, flags):
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.mount(source.encode() if source else None, target.encode(), None, ctypes.c_ulong(flags), None) != 0:
        err = ctypes.get_errno()
        raise OSError(err, "mount %s on %s: %s" % (source, target, os.strerror(err)))


_MNT_DETACH = 2
_KEPT_FROM_TMP = []  # folders of the real /tmp seen again inside the private one


def _folders_under_tmp():
    """The folders at the top of /tmp that this run works in (the sources, the build, the current
    folder), by the names it knows them by and by their real places."""
    here = os.path.dirname(os.path.abspath(__file__))
    tops = set()
    for path in (here, os.environ.get("QUORVEL_BUILD_DIR"), os.environ.get("QUORVEL_FAKES_DIR"), os.getcwd()):
        for form in ({os.path.abspath(path), os.path.realpath(path)} if path else ()):
            if form.startswith("/tmp/"):
                tops.add(form[len("/tmp/"):].split("/")[0])
    return sorted(tops)


def private_session_files():
    """Gives this process a mount namespace with its own /tmp and the desktop user in /etc/passwd.
    The folders of the real /tmp that the run works in (a checkout or a build there) are seen
    again at their places in the private one.

    Gives the real folder behind the private /tmp (under /var/tmp), which release_session_files
    removes at the end; what a failed test keeps is found there."""
    base = tempfile.mkdtemp(prefix="quorvel-session-", dir="/var/tmp")
    tmp = os.path.join(base, "tmp")
    os.makedirs(os.path.join(tmp, ".X11-unix"))
    os.chmod(tmp, 0o1777)
    os.chmod(os.path.join(tmp, ".X11-unix"), 0o1777)
    for name, line in (("passwd", "%s:x:%d:%d:Quorvel test desktop:/nonexistent:/bin/sh\n" % (USER, UID, UID)),
                       ("group", "%s:x:%d:\n" % (USER, UID))):
        with open("/etc/" + name) as f:
            text = f.read()
        with open(os.path.join(base, name), "w") as f:
            f.write(text + line)
    tops = _folders_under_tmp()
    for top in tops:
        os.makedirs(os.path.join(tmp, top))
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(_CLONE_NEWNS) != 0:
        raise OSError(ctypes.get_errno(), "unshare(CLONE_NEWNS)")
    _mount(None, "/", _MS_REC | _MS_PRIVATE)
    for top in tops:
        _mount(os.path.join("/tmp", top), os.path.join(tmp, top), _MS_BIND | _MS_REC)
        _KEPT_FROM_TMP.append(os.path.join(tmp, top))
    _mount(tmp, "/tmp", _MS_BIND | _MS_REC)
    _mount(os.path.join(base, "passwd"), "/etc/passwd", _MS_BIND)
    _mount(os.path.join(base, "group"), "/etc/group", _MS_BIND)
    return base


def release_session_files(base):
    """Removes the folder behind the private /tmp, never through a folder of the real one."""
    libc = ctypes.CDLL(None, use_errno=True)
    seen = [os.path.join("/tmp", os.path.basename(kept)) for kept in _KEPT_FROM_TMP]
    for kept in _KEPT_FROM_TMP + seen:
        libc.umount2(kept.encode(), _MNT_DETACH)
    if any(os.path.ismount(kept) for kept in _KEPT_FROM_TMP):
        return
    _KEPT_FROM_TMP.clear()
    shutil.rmtree(base, ignore_errors=True)


class Shot:
    """Pixels of a block of the screen: rows of `bpp` bytes a pixel, red, green, blue first
    (bgr=True: blue, green, red)."""

    def __init__(self, left, top, width, height, data, bpp, bgr=False):
        self.left, self.top, self.width, self.height = left, top, width, height
        self.data = data
        self.bpp = bpp
        self.bgr = bgr
        self.stride = len(data) // height if height else 0

    def row(self, y):
        return self.data[y * self.stride:y * self.stride + self.width * self.bpp]

    def rgb(self, x, y):
        i = y * self.stride + x * self.bpp
        p = self.data[i:i + 3]
        return (p[2], p[1], p[0]) if self.bgr else (p[0], p[1], p[2])

    def without(self, box):
        """The same shot with a block of the screen (a clock, say) blanked out."""
        bx, by, bw, bh = box
        x0, x1 = max(bx - self.left, 0), min(bx + bw - self.left, self.width)
        y0, y1 = max(by - self.top, 0), min(by + bh - self.top, self.height)
        if x0 >= x1 or y0 >= y1:
            return self
        data = bytearray(self.data)
        for y in range(y0, y1):
            start = y * self.stride + x0 * self.bpp
            data[start:start + (x1 - x0) * self.bpp] = bytes((x1 - x0) * self.bpp)
        return Shot(self.left, self.top, self.width, self.height, bytes(data), self.bpp, self.bgr)

    def rgba(self, x, y):
        """For a picture of 4 bytes a pixel with its opacity last."""
        i = y * self.stride + x * self.bpp
        return tuple(self.data[i:i + 4])


def x11_shot(xserver, x, y, width, height):
    """The X screen's pixels in a rectangle (a 24-bit visual: blue, green, red, padding), the part
    of it that is on the screen."""
    from Xlib import X
    geo = xserver.root.get_geometry()
    x0, y0 = max(x, 0), max(y, 0)
    width, height = min(x + width, geo.width) - x0, min(y + height, geo.height) - y0
    x, y = x0, y0
    image = xserver.root.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF)
    return Shot(x, y, width, height, image.data, 4, bgr=True)


def read_rgba(path, size):
    """A picture file brought to size x size pixels (ImageMagick's resampling), with its opacity."""
    out = subprocess.run(["convert", path, "-background", "none", "-resize", "%dx%d!" % (size, size),
                          "-depth", "8", "rgba:-"], capture_output=True, check=True, timeout=30)
    return Shot(0, 0, size, size, out.stdout, 4)


def _first_difference(a, b):
    lo, hi = 0, min(len(a), len(b))
    while lo < hi:  # the shortest equal prefix's end, by halving
        mid = (lo + hi) // 2
        if a[:mid + 1] == b[:mid + 1]:
            lo = mid + 1
        else:
            hi = mid
    return lo


def diff_box(before, after):
    """(x, y, w, h) on the screen of what changed between two shots of the same block, or None."""
    rows = [y for y in range(min(before.height, after.height)) if before.row(y) != after.row(y)]
    if not rows:
        return None
    left, right = before.width, 0
    for y in rows:
        a, b = before.row(y), after.row(y)
        left = min(left, _first_difference(a, b) // before.bpp)
        right = max(right, (len(a) - _first_difference(a[::-1], b[::-1]) - 1) // before.bpp)
    return (before.left + left, before.top + rows[0], right - left + 1, rows[-1] - rows[0] + 1)


def _globe_pixels(shot):
    blue, cyan = [], []
    for y in range(shot.height):
        for x in range(shot.width):
            r, g, b = shot.rgb(x, y)
            if r < 80 and g < 80 and b > 180:
                blue.append((x, y))
            elif r < 80 and g > 160 and b > 180:
                cyan.append((x, y))
    return blue, cyan


def globe_box(shot):
    """(x, y, w, h) of the globe's pixels in the shot, in its own coordinates."""
    blue, cyan = _globe_pixels(shot)
    xs = [p[0] for p in blue + cyan]
    ys = [p[1] for p in blue + cyan]
    if not xs:
        return (0, 0, 0, 0)
    return (min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)


def globe_center(shot, largest=48):
    """The middle of the program's picture (a blue globe with cyan lines) in a shot, or None when it
    is not there or is there more than once. At 16 px (GNOME's top bar) the lines blend into the
    blue: a light blue counts as their colour."""
    blue, cyan = _globe_pixels(shot)
    if len(blue) < 20 or len(cyan) < 5:
        return None
    xs = [p[0] for p in blue + cyan]
    ys = [p[1] for p in blue + cyan]
    if max(xs) - min(xs) > largest or max(ys) - min(ys) > largest:
        return None
    return (shot.left + (min(xs) + max(xs)) // 2, shot.top + (min(ys) + max(ys)) // 2)


def distance_to_box(point, box):
    x, y = point
    bx, by, bw, bh = box
    dx = max(bx - x, 0, x - (bx + bw - 1))
    dy = max(by - y, 0, y - (by + bh - 1))
    return max(dx, dy)


class PrivateSession:
    """Mixin for a session that runs as the desktop user of a mount namespace of the test's own
    (private_session_files): the namespace is made once for the class, and its files are kept where a
    failed test kept its folder. missing_tools() names what the session needs and is not installed.
    (A skip belongs in setUp: a class that skips in setUpClass runs no test, which counts as a
    failure.)"""

    @staticmethod
    def missing_tools():
        return []

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        from . import sni
        cls.missing = cls.missing_tools() + ([] if sni.available() else ["python3-dbus"])
        cls.session_files = None if cls.missing else private_session_files()

    def setUp(self):
        if self.missing:
            self.skipTest("not installed: " + ", ".join(self.missing))
        super().setUp()

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        if cls.session_files is None:
            return
        if [n for n in os.listdir("/tmp") if n.startswith("quorvel-system-")]:
            print("(this test's /tmp is %s/tmp)" % cls.session_files)
        else:
            release_session_files(cls.session_files)


class SessionChecks:
    """Mixin for a ProgramTestCase whose desktop is one of the sessions; the test method strings the
    checks together, so that the session starts once."""

    x_client = True  # the program runs as an X client: its accessible extents are places on the screen
    popups_need_a_parent = False  # the program is on Wayland or Xwayland: no menu of its own when docked

    def setUp(self):
        super().setUp()
        from . import sni
        self.host_view = sni.HostView(self.desktop.env["DBUS_SESSION_BUS_ADDRESS"])
        self.addCleanup(self.host_view.close)
        self.popups = a11y.PopupWatcher()
        self.addCleanup(self.popups.close)

    def tearDown(self):
        if self._failed() and self.desktop is not None and self.desktop.x is None:
            self.keep_picture("at-the-end")  # the compositor's picture; ProgramTestCase takes X's
        super().tearDown()

    # --- the program's windows --------------------------------------------------------------------

    def shown_frame(self):
        """The main window as an accessible object while it shows, else None."""
        for top in a11y.children(self.app()):
            if a11y.name(top) == TITLE and "showing" in a11y.states(top) and a11y.find(top, {"PUSH_BUTTON"}):
                return top
        return None

    def wait_shown(self, timeout=20):
        return wait_until(self.shown_frame, timeout, what="the main window")

    def wait_hidden(self):
        try:
            wait_until(lambda: self.shown_frame() is None, 10, what="the window to be hidden")
        except TimeoutError:
            self.keep_picture("not-hidden")
            raise

    def edit_text(self, frame):
        edits = a11y.find(frame, {"TEXT", "ENTRY"})
        self.assertEqual(len(edits), 1, a11y.describe(frame))
        return a11y.text(edits[0])

    def press(self, acc):
        """Presses a button or a menu item: with the pointer where its place on the screen is known
        (an X client), else the way an assistive tool does."""
        if self.x_client:
            place = a11y.center(acc)
            if getattr(self.desktop, "x", None) is not None:
                # As a user's, the pointer comes to the button before it presses: on GNOME Shell 48
                # on X11 a press that comes with the pointer's entry into a new window is lost (about
                # every other time). The button draws itself lit once the program has seen the
                # pointer over it.
                # A window manager that has just come frames and places the window a moment later:
                # when the button does not light, its place is read again and the pointer sent
                # there anew (from a corner, so that the button is dark on the picture before).
                tries = []
                def lit():
                    if tries:
                        from .desktop import SCREEN
                        self.desktop.move(SCREEN[0] - 1, SCREEN[1] - 1)
                        time.sleep(0.3)
                    tries.append(a11y.center(acc))
                    box = tuple(int(v) for v in a11y.extents(acc))
                    before = self.desktop.shot(*box)
                    self.desktop.move(*tries[-1])
                    try:
                        wait_until(lambda: diff_box(before, self.desktop.shot(*box)), 3, interval=0.05)
                    except TimeoutError:
                        return None
                    return tries[-1]
                place = wait_until(lit, 20, interval=0, what="the button lit under the pointer")
            self.desktop.click(*place)
        else:
            acc.queryAction().doAction(0)

    def press_ok_in(self, frame):
        buttons = a11y.find(frame, {"PUSH_BUTTON"}, name_is="OK")
        self.assertEqual(len(buttons), 1, a11y.describe(frame))
        self.press(buttons[0])

    def error_box(self):
        """The program's error box (its accessible window with the message), or None."""
        for top in a11y.children(self.app()):
            if "showing" not in a11y.states(top):
                continue
            texts = [a11y.text(l) for l in a11y.find(top, {"LABEL", "STATIC"})]
            if ERROR_TEXT in texts:
                return top
        return None

    def dismiss_error_box(self):
        box = wait_until(self.error_box, 20, what="the error box")
        buttons = a11y.find(box, {"PUSH_BUTTON"})
        self.assertEqual(len(buttons), 1, a11y.describe(box))
        self.press(buttons[0])
        wait_until(lambda: self.error_box() is None, 10, what="the error box to close")

    def assert_only_proper_windows(self, when, menu_open=False):
        """The compositor shows no window of the program but the main window and an error box (and a
        menu, which is never a window of its own in the compositor's list)."""
        with self.subTest(check="no stray window", when=when):
            self._assert_only_proper_windows(when, menu_open)

    def _assert_only_proper_windows(self, when, menu_open):
        frame = self.shown_frame()
        box = self.error_box()
        shown = self.desktop.toplevels(self.run_.pid)
        if frame is not None and not shown:
            # The window manager lists a window a moment after the program has shown it.
            try:
                shown = wait_until(lambda: self.desktop.toplevels(self.run_.pid), 5, interval=0.2,
                                   what="the window in the compositor's list")
            except TimeoutError:
                pass
        if frame is None and box is None and shown:
            # The accessibility bus tells of a shown window a moment after the compositor lists it.
            try:
                frame = wait_until(lambda: self.shown_frame() or self.error_box(), 5, interval=0.2,
                                   what="the listed window on the accessibility bus")
            except TimeoutError:
                pass
        allowed = (1 if frame is not None else 0) + (1 if box is not None else 0)
        self.assertLessEqual(len(shown), allowed,
                             "%s: the compositor shows %s; the program has %s main window and %s box%s" %
                             (when, shown, "a" if frame else "no", "an error" if box else "no",
                              " and a menu open" if menu_open else ""))
        if frame is not None:
            self.assertGreaterEqual(len(shown), 1, "%s: the compositor's list has the main window" % when)
        for title, rect in shown:
            if rect is not None:  # (a compositor whose list gives no sizes gives None)
                self.assertGreater(min(rect[2], rect[3]), 16, "%s: a window of %dx%d (%r) shows" %
                                   (when, rect[2], rect[3], title))

    # --- the icon ---------------------------------------------------------------------------------

    def icon_center(self):
        return globe_center(self.desktop.shot(*self.desktop.panel_band()))

    def wait_icon(self, what="the program's picture in the panel", timeout=30):
        return wait_until(self.icon_center, timeout, interval=0.3, what=what)

    def wait_no_icon(self):
        wait_until(lambda: self.icon_center() is None, 20, interval=0.3, what="the icon to go from the panel")

    def listed_item(self, what):
        """The program's item as the watcher lists it. The shell answers the list (and the bus the
        owner of each name in it) from a main loop that a loaded machine may hold up past a call's
        time: a call that fails counts as an empty list, so the list is asked again until it names
        the item."""
        try:
            return wait_until(lambda: self.host_view.item_of(self.run_.pid), 20, interval=0.3, what=what)
        except TimeoutError:
            self.fail("%s: the watcher lists %s" % (what, self.host_view.items()))

    # --- menus ------------------------------------------------------------------------------------

    def expected_menu(self):
        return [("Exit", True), (self.network.address.address, False), (socket.gethostname(), False)]

    def menu_items_of(self, menu):
        items = [i for i in a11y.children(menu) if a11y.has_role(i, {"MENU_ITEM", "CHECK_MENU_ITEM"})]
        return [(a11y.name(i), "enabled" in a11y.states(i)) for i in items], items

    def showing_menus(self):
        return self.popups.showing()

    def screen_shot(self):
        """The whole screen, without the panel and the parts that change by themselves (a clock):
        what a menu changes there is the menu."""
        shot = self.desktop.shot(0, 0, *self.desktop.screen)
        for box in list(getattr(self.desktop, "changing_by_themselves", ())) + [self.desktop.panel_band()]:
            shot = shot.without(box)
        return shot

    def open_menu(self, button, where, placed=True):
        """Presses `button` on the icon; checks that a menu with "Exit", the address and the host name
        (the last two greyed) opens at the icon and that no window of the program shows. Gives the
        screen before the press, the menu's accessible object (None: the host's, not readable) and
        its place on the screen. placed=False: where the menu opens is not checked (again)."""
        self.desktop.move(*self.desktop.elsewhere)  # no tooltip of the icon on the picture before
        time.sleep(0.5)
        before = self.screen_shot()
        (getattr(self.desktop, "press_icon", None) or self.desktop.click)(where[0], where[1], button)
        try:
            wait_until(lambda: self.showing_menus() or diff_box(before, self.screen_shot()), 10,
                       what="a menu on the screen or on the accessibility bus")
        except TimeoutError:
            self.fail("no menu opens on a %s press" % dict(PRESSES)[button])
        time.sleep(0.5)  # drawn in full, and told to the accessibility bus
        menus = self.showing_menus()
        own = [m for m in menus if m.get_process_id() == self.run_.pid]
        if own:
            self.assertEqual(len(own), 1, "one menu of the program is open")
            self.assertEqual(self.menu_items_of(own[0])[0], self.expected_menu())
            menu = own[0]
        else:
            # The host draws the menu that the program exports: what it draws from is read on the
            # bus, and where it tells the accessibility bus about the menu, its rows are read there.
            item = self.listed_item("a menu opens, and the program's item is registered")
            self.assertEqual(self.host_view.menu(item), self.expected_menu())
            if self.desktop.host_menu_rows_on_accessibility:
                for host_menu in menus:
                    self.assertEqual(self.menu_items_of(host_menu)[0], self.expected_menu())
            self.assertTrue(menus or self.desktop.menus_invisible_to_accessibility,
                            "a menu opens on a %s press" % dict(PRESSES)[button])
            menu = menus[0] if menus else None
        # What the README's table of hosts says, for whoever reads the test's output.
        print("%s press: %s" % (dict(PRESSES)[button], "the program's own menu" if own else "the host's menu"))
        box = wait_until(lambda: diff_box(before, self.screen_shot()), 10, what="the menu on the screen")
        if not placed:
            return before, menu, box
        self.assertLess(max(box[2], box[3]), MENU_MAX, "the menu is a popup, not a window: %s" % (box,))
        self.assertLessEqual(distance_to_box(where, box), NEAR,
                             "the menu %s opens at the icon %s" % (box, where))
        self.assert_only_proper_windows("a menu is open", menu_open=True)
        return before, menu, box

    def program_menu(self, menu):
        return menu is not None and menu.get_process_id() == self.run_.pid

    def wait_menu_closed(self, before, how):
        def closed():
            if self.showing_menus():
                return False
            self.last_change = diff_box(before, self.screen_shot())
            return self.last_change is None
        try:
            wait_until(closed, 10, interval=0.2, what="the menu to close")
        except TimeoutError:
            self.fail("the menu does not close on %s (open on the accessibility bus: %s; the screen differs in %s)" %
                      (how, [a11y.describe(m) for m in self.showing_menus()], self.last_change))

    def keep_picture(self, name):
        """Keeps what the screen shows now, next to the logs, for a check that failed."""
        self.pictures = getattr(self, "pictures", 0) + 1
        try:
            self.desktop.screenshot(os.path.join(self.workdir, "screen-%02d-%s.png" % (self.pictures, name)))
        except Exception:
            pass

    def check_presses(self, where):
        """Each press opens the menu at the icon; it closes on Escape and on a click elsewhere."""
        for button, name in PRESSES:
            with self.subTest(press=name):
                if self.popups_need_a_parent and (button == MIDDLE or (button == LEFT and not self.primary_shows_menu())):
                    self.check_no_menu_on_secondary(where, button)
                    continue
                try:
                    before, menu, _ = self.open_menu(button, where)
                    if self.program_menu(menu) or self.desktop.host_menu_takes_keys:
                        self.desktop.key("Escape")
                        self.wait_menu_closed(before, "Escape")
                        before, _, _ = self.open_menu(button, where)
                    self.desktop.click(*self.desktop.elsewhere)
                    self.wait_menu_closed(before, "a click elsewhere")
                except BaseException:
                    self.keep_picture(name + "-press")
                    raise
                finally:
                    self.desktop.key("Escape")
                    time.sleep(0.3)
                self.assertIsNone(self.shown_frame(), "a press opens the menu, not the window")

    def primary_shows_menu(self):
        """Whether a left press shows a menu where the program cannot open its own (Wayland,
        Xwayland): the hosts that honour the item's word that it is a menu draw the exported one."""
        return getattr(self.desktop, "primary_shows_menu", True)

    def check_no_menu_on_secondary(self, where, button=MIDDLE):
        """On Wayland (and through Xwayland) a docked program has no surface to hang a menu of its own
        from, and no host draws one for a middle press (nor, on a host that does not honour the
        item's word that it is a menu, for a left one): nothing opens, and no window in its place."""
        self.desktop.move(*self.desktop.elsewhere)
        time.sleep(0.5)
        before = self.screen_shot()
        self.desktop.click(where[0], where[1], button)
        time.sleep(2.0)
        self.assertEqual(self.showing_menus(), [], "no menu opens on this press here")
        self.assertIsNone(diff_box(before, self.screen_shot()), "nothing shows on this press here")
        self.assert_only_proper_windows("after a press that opens nothing")
        self.assertIsNone(self.shown_frame(), "a press opens no window")

    def exit_through_menu(self, where):
        """Left press on the icon, "Exit" in the menu that opens: the program's own, or the host's
        drawing of the exported one (where "Exit" is the first row)."""
        time.sleep(1)  # as a user, who sees the icon come before pressing it
        # check_presses checks the place
        _, menu, box = self.open_menu(LEFT if self.primary_shows_menu() else RIGHT, where, placed=False)
        if self.program_menu(menu):
            _, items = self.menu_items_of(menu)
            self.assertEqual(a11y.name(items[0]), "Exit")
            self.press(items[0])
        else:
            x, y, w, h = box
            self.desktop.click(x + w // 2, y + h // 6)
            if self.run_.wait(5) is None:
                self.keep_picture("exit-pressed")
                self.fail("\"Exit\" at %s in the host's menu %s does not end the program" %
                          ((x + w // 2, y + h // 6), box))

    # --- the whole life ---------------------------------------------------------------------------

    def tray_life(self, address_after, env=None):
        """One program start through the tray life on the running session; ends with "Exit"."""
        self.start_program(env=env)
        self.addCleanup(self.run_.stop)
        try:
            self._tray_life(address_after)
        finally:
            self.run_.stop()  # the next life on the session starts without this one

    def _tray_life(self, address_after):
        frame = self.wait_shown()
        self.assert_only_proper_windows("at start")

        self.press_ok_in(frame)
        self.wait_hidden()
        where = self.wait_icon()
        self.assert_only_proper_windows("docked")
        item = self.listed_item("the item is registered with the watcher")
        self.assertEqual(str(self.host_view.properties(item)["Title"]), TITLE)

        time.sleep(2)  # a tick has written the address and the host name into the menu
        self.check_presses(where)

        with self.subTest(step="the panel killed and started again"):
            if not getattr(self.desktop, "host_restartable", True):
                self.skipTest("the tray host is the compositor")
            self.desktop.kill_panel()
            self.wait_no_icon()
            self.desktop.start_panel()
            where = self.wait_icon("the icon to come back with the panel")

        self.network.change_address(address_after)
        frame = self.wait_shown()
        def new_address_shown():
            # The window may be between two states as it comes back: then it is asked again.
            shown = self.shown_frame()
            edits = a11y.find(shown, {"TEXT", "ENTRY"}) if shown is not None else []
            return len(edits) == 1 and a11y.text(edits[0]) == address_after.address
        wait_until(new_address_shown, 20, what="the new address in the window")
        self.wait_no_icon()
        time.sleep(1)
        self.assert_only_proper_windows("after the window came back")

        self.press_ok_in(self.shown_frame())
        where = self.wait_icon()
        self.exit_through_menu(where)
        self.assertEqual(self.wait_exit(), 0, self.run_.output())
        self.wait_no_icon()
        self.assertEqual(os.path.getsize(os.path.join(self.cwd, HISTORY)), 0)

    def late_host_life(self, env=None):
        """The host starts after the program: "OK" says there is no tray; after the host comes, the
        next "OK" docks the icon."""
        if getattr(self.desktop, "panel", None) is not None:
            self.desktop.kill_panel()
        self.start_program(env=env)
        self.press_ok_in(self.wait_shown())
        self.dismiss_error_box()
        frame = self.wait_shown()
        self.desktop.start_panel()
        self.press_ok_in(frame)
        self.wait_hidden()
        where = self.wait_icon("the icon in the panel that came late")
        self.exit_through_menu(where)
        self.assertEqual(self.wait_exit(), 0, self.run_.output())
        self.wait_no_icon()


class X11Session:
    """The session means for a Desktop subclass whose compositor is an X window manager (KWin,
    GNOME Shell on X11): pictures of the root window, xdotool's pointer and keys, the window
    manager's client list."""

    menus_invisible_to_accessibility = False
    host_menu_takes_keys = True
    host_menu_rows_on_accessibility = True

    @property
    def screen(self):
        from .desktop import SCREEN
        return SCREEN

    @property
    def elsewhere(self):
        return (self.screen[0] // 2, self.screen[1] // 2)

    def shot(self, x, y, width, height):
        return x11_shot(self.x, x, y, width, height)

    def click(self, x, y, button=1):
        self.xdotool("mousemove", x, y)
        wait_until(lambda: self.x.pointer() == (x, y), 10, interval=0.01, what="the pointer to move")
        self.xdotool("click", button)

    def move(self, x, y):
        self.xdotool("mousemove", x, y)

    def key(self, name):
        self.xdotool("key", name)

    def toplevels(self, pid):
        """The program's windows that the window manager shows."""
        out = []
        for w in self.x.client_list():
            if self.x.pid(w) == pid and self.x.is_viewable(w):
                out.append((self.x.title(w), self.x.root_geometry(w)))
        return out

    def docks(self):
        """Geometries of the panels on the screen (windows of the dock type)."""
        return [self.x.root_geometry(w) for w in self.x.client_list()
                if "_NET_WM_WINDOW_TYPE_DOCK" in self.x.window_types(w) and self.x.is_viewable(w)]

"""The tray on KDE Plasma (5.27, 6) on X11: plasmashell's System Tray draws the program's item, with
kded's watcher; one Plasma session for the whole life, a crash and restart of plasmashell, and
a Plasma that comes up after the program.
"""

import os
import shutil
import time

from harness import a11y, kde, sni
from harness.case import TITLE, WAIT, ProgramTestCase
from harness.hostlife import SessionChecks, diff_box, globe_box, globe_center, read_rgba, x11_shot
from harness.netns import TEST_NET_2
from harness.procs import wait_until


class KdePlasmaTest(SessionChecks, ProgramTestCase):
    desktop_class = kde.KdeDesktop

    def setUp(self):
        missing = kde.missing_tools() + ([] if sni.available() else ["python3-dbus"])
        if missing:
            self.skipTest("not installed: " + ", ".join(missing))
        super().setUp()

    def test_tray_life_on_plasma_and_a_plasma_that_comes_after_the_program(self):
        with self.subTest(life="minimised by KWin, back on one pick of the task entry"):
            self.minimise_and_pick()
        with self.subTest(life="Plasma up before the program"):
            self.tray_life(TEST_NET_2)
        with self.subTest(life="Plasma (kded and plasmashell) up after the program"):
            self.desktop.kill_panel(with_watcher=True)
            self.late_host_life()


    def minimise_and_pick(self):
        """KWin minimises the window; one pick of its entry in Plasma's task manager (which asks KWin
        to activate the entry's window) brings it back, every time."""
        self.start_program()
        self.addCleanup(self.run_.stop)
        try:
            self.wait_shown()
            x = self.desktop.x
            window = wait_until(lambda: [w for w in x.client_list() if x.pid(w) == self.run_.pid and
                                         x.title(w) == TITLE], WAIT, what="the main window in KWin's list")
            self.assertEqual(len(window), 1, "one window of the program in the task list")
            window = window[0]
            for attempt in range(3):
                with self.subTest(attempt=attempt):
                    self.minimise(window)
                    self.desktop.xdotool("windowactivate", window.id)
                    wait_until(lambda: x.is_viewable(window), WAIT, what="the window back after one pick")
                    self.assertNotIn("_NET_WM_STATE_HIDDEN", x.states(window))
        finally:
            self.run_.stop()


class KdePlasmaWaylandTest(SessionChecks, ProgramTestCase):
    """The same Plasma on Wayland, KWin the compositor and the program its Wayland client: the
    window's entry in the task manager, the tray life, and a Plasma (kded and plasmashell) that
    comes after the program."""

    desktop_class = kde.KdeWaylandDesktop
    x_client = False
    popups_need_a_parent = True

    def setUp(self):
        missing = kde.wayland_missing_tools() + ([] if sni.available() else ["python3-dbus"])
        if missing:
            self.skipTest("not installed: " + ", ".join(missing))
        super().setUp()

    def test_tray_life_on_plasma_wayland_and_a_plasma_that_comes_after_the_program(self):
        with self.subTest(life="the window's entry in the task manager"):
            self.task_entry_shows()
        with self.subTest(life="Plasma up before the program"):
            self.tray_life(TEST_NET_2)
        with self.subTest(life="Plasma (kded and plasmashell) up after the program"):
            self.desktop.kill_panel(with_watcher=True)
            self.late_host_life()

    def task_entry_shows(self):
        """While the window shows, the task manager has an entry for it (an icon more in its part of
        the panel, whatever picture it finds for the window); it goes when the window is put away."""
        band = self.desktop.task_list_band()

        def settled():
            first = self.desktop.shot(*band)
            time.sleep(1.0)
            return first if diff_box(first, self.desktop.shot(*band)) is None else None
        before = wait_until(settled, WAIT, what="the task manager drawn in full")
        self.start_program()
        self.addCleanup(self.run_.stop)
        try:
            frame = self.wait_shown()
            try:
                wait_until(lambda: diff_box(before, self.desktop.shot(*band)), WAIT, interval=0.3,
                           what="the window's entry in the task manager")
            except TimeoutError:
                self.keep_picture("no-task-entry")
                raise
            self.press_ok_in(frame)
            self.wait_hidden()
            wait_until(lambda: diff_box(before, self.desktop.shot(*band)) is None, WAIT, interval=0.3,
                       what="the entry to go with the window")
        finally:
            self.run_.stop()


class ScaledQtPanelIconTest(ProgramTestCase):
    """The icon on a Qt panel at twice the scale (QT_SCALE_FACTOR=2, as a HiDPI Plasma or LXQt session
    runs): the suite's 24 px icon slot is 48 px on the screen, and the icon there must look like the
    program's 64 px picture brought to that size (the 48 px picture itself is within 4 a channel of
    it), not like the 32 px one blown up (16 a channel off). lxqt-panel's statusnotifier plugin is
    the cheap Qt host of the suite for this."""

    tray = "lxqt-panel"
    start_panel = False
    LIMIT = 6.0  # mean difference a colour channel may have against the 64 px picture

    def setUp(self):
        if shutil.which("lxqt-panel") is None or shutil.which("convert") is None:
            self.skipTest("lxqt-panel or ImageMagick's convert is not installed")
        super().setUp()

    def test_icon_on_a_panel_at_scale_2_is_the_64_px_picture_brought_to_its_size(self):
        self.desktop.env["QT_SCALE_FACTOR"] = "2"
        self.desktop.start_panel()

        self.start_program(env={"QT_SCALE_FACTOR": "2"})
        self.wait_main_window()
        # At twice the scale the accessible places are in Qt's unscaled units: OK is pressed the way
        # an assistive tool presses it.
        frame = wait_until(lambda: [t for t in a11y.children(self.app()) if a11y.name(t) == TITLE and
                                    a11y.find(t, {"PUSH_BUTTON"}, name_is="OK")], WAIT, what="the main window")[0]
        a11y.find(frame, {"PUSH_BUTTON"}, name_is="OK")[0].queryAction().doAction(0)
        band = self.desktop.x.root_geometry(self.desktop.find_panel())
        center = wait_until(lambda: globe_center(x11_shot(self.desktop.x, *band), largest=80), 30, interval=0.3,
                            what="the program's picture in the panel")
        time.sleep(1)  # drawn in full
        drawn = x11_shot(self.desktop.x, center[0] - 48, center[1] - 48, 96, 96)
        box = globe_box(drawn)

        reference = os.path.join(self.installation.prefix, "share", "icons", "hicolor", "64x64", "apps",
                                 "quorvel.png")
        estimate = round(64 * box[2] / globe_box(read_rgba(reference, 64))[2])
        self.assertGreaterEqual(estimate, 40, "the panel draws the icon at twice its 24 px: globe %s" % (box,))
        best = None
        for size in range(estimate - 2, estimate + 3):
            ref = read_rgba(reference, size)
            ref_box = globe_box(ref)
            for ox in (-1, 0, 1):
                for oy in (-1, 0, 1):
                    mean = mean_difference(drawn, ref, box[0] - ref_box[0] + ox, box[1] - ref_box[1] + oy)
                    if best is None or mean < best[0]:
                        best = (mean, size)
        print("icon drawn at about %d px; mean difference %.1f a channel against the 64 px picture at %d px" %
              (estimate, best[0], best[1]))
        self.assertLess(best[0], self.LIMIT, "the icon at 2x is not the 64 px picture: mean difference %.1f a "
                        "channel against it at %d px (a smaller picture blown up)" % best)
        self.run_.stop()


def mean_difference(drawn, ref, dx, dy):
    """Mean difference a colour channel between the opaque pixels of ref and drawn, ref placed at
    (dx, dy) in drawn; a pixel of ref off drawn counts as wholly different."""
    total, count = 0, 0
    for y in range(ref.height):
        for x in range(ref.width):
            r, g, b, a = ref.rgba(x, y)
            if a < 250:
                continue
            count += 3
            if not (0 <= x + dx < drawn.width and 0 <= y + dy < drawn.height):
                total += 3 * 255
                continue
            dr, dg, db = drawn.rgb(x + dx, y + dy)
            total += abs(dr - r) + abs(dg - g) + abs(db - b)
    return total / count if count else 255.0

"""Where the window stands: at 566,334 on a fresh start, and where the user dragged it after it was put
into the tray and came back (by an address change, and when the tray went away for good), on
openbox and on xfwm4. Frames are compared with frames: the window manager's outer corner. On a
screen too small for that place (640 x 480, or 1024 x 768 at twice the scale) the whole frame
stands inside the work area, moved no further than it must."""

import shutil
import time
from unittest import mock

from harness import desktop as desktop_module

from harness.case import ProgramTestCase
from harness.netns import TEST_NET_1, TEST_NET_2
from harness.place import assert_near, drag, settled_corner
from harness.procs import wait_until

START = (566, 334)
TRAY_RETURN_WAIT = 10.0  # seconds the program waits for a tray to come back


class WindowPlaceChecks:
    def setUp(self):
        if shutil.which(self.window_manager) is None:
            self.skipTest("%s is not installed" % self.window_manager)
        super().setUp()

    def put_away(self, window):
        self.press_ok(window)
        wait_until(lambda: self.main_window() is None, 10, what="the window to be hidden")
        self.wait_tray_icon()

    def come_back_by_a_new_address(self):
        self.network.change_address(TEST_NET_2 if self.network.address == TEST_NET_1 else TEST_NET_1)
        window = self.wait_main_window()
        self.wait_edit_text(window, self.network.address.address)
        return window

    def test_the_window_comes_back_where_the_user_left_it(self):
        self.start_program()
        window = self.wait_main_window()
        self.assertEqual(settled_corner(window), START, "a fresh start stands at the layout's place")

        # Put away and brought back without a move: where it first stood.
        self.put_away(window)
        window = self.come_back_by_a_new_address()
        assert_near(self, settled_corner(window), START, "back after the address changed, never moved")

        # Dragged, put away, brought back by a new address.
        left_at = drag(self, window, -230, -170)
        self.put_away(window)
        window = self.come_back_by_a_new_address()
        assert_near(self, settled_corner(window), left_at, "back after the address changed")

        # Dragged again, put away, and the tray goes away for good: the window comes back.
        left_at = drag(self, window, 310, 90)
        self.put_away(window)
        gone = time.monotonic()
        self.desktop.kill_panel()
        window = self.wait_main_window(timeout=40)
        waited = time.monotonic() - gone
        # Not at once: a panel that restarts gets its time to take the icon back.
        self.assertGreater(waited, TRAY_RETURN_WAIT / 2, "the window came back after %.1f s" % waited)
        assert_near(self, settled_corner(window), left_at, "back after the tray went away")

        # Put away once more with a tray again, and back by a new address: still there.
        self.desktop.start_panel()
        self.put_away(window)
        window = self.come_back_by_a_new_address()
        assert_near(self, settled_corner(window), left_at, "back a second time")

        # A new start knows nothing of that: the layout's place again.
        self.run_.stop()
        self.start_program()
        window = self.wait_main_window()
        self.assertEqual(settled_corner(window), START, "a fresh start stands at the layout's place")


class OpenboxWindowPlaceTest(WindowPlaceChecks, ProgramTestCase):
    window_manager = "openbox"


class Xfwm4WindowPlaceTest(WindowPlaceChecks, ProgramTestCase):
    window_manager = "xfwm4"


class SmallScreenChecks:
    """The desktop's screen is `screen`; the program runs with `program_env` on top of the desktop's,
    which scales the layout (and its place) by `scale`."""
    program_env = None
    scale = 1

    def setUp(self):
        patcher = mock.patch.object(desktop_module, "SCREEN", self.screen)
        patcher.start()
        self.addCleanup(patcher.stop)
        super().setUp()

    def work_area(self):
        x = self.desktop.x
        value = x.prop(x.root, "_NET_WORKAREA")
        self.assertTrue(value is not None and len(value) >= 4, "the window manager tells the work area")
        return tuple(int(v) for v in value[:4])

    def test_the_whole_frame_stands_inside_the_work_area(self):
        self.start_program(env=self.program_env)
        window = self.wait_main_window()
        settled_corner(window)
        # The frame is known once the window manager has put its extents on the window.
        wait_until(lambda: self.desktop.x.frame_extents(window.xwin)[2] > 0, 10, what="the frame's extents")
        wait_until(lambda: self._inside(window), 10, interval=0.1,
                   what="the frame %s inside the work area %s" % (window.outer_geometry(), self.work_area()))
        x, y, w, h = window.outer_geometry()
        ax, ay, aw, ah = self.work_area()
        # Moved no further than it must: against the area's right and bottom edges, or where the
        # layout put it along an edge it fits.
        expected = (min(START[0] * self.scale, ax + aw - w), min(START[1] * self.scale, ay + ah - h))
        assert_near(self, settled_corner(window), expected, "moved the least")
        if self.scale == 1:
            # The OK button is on the screen and takes a press: the window goes away. (Scaled, the
            # accessible places are Qt's own pixels, not the screen's: the frame says enough there.)
            self.press_ok(window)
            wait_until(lambda: self.main_window() is None, 10, what="the window to be hidden")

    def _inside(self, window):
        x, y, w, h = window.outer_geometry()
        ax, ay, aw, ah = self.work_area()
        return x >= ax and y >= ay and x + w <= ax + aw and y + h <= ay + ah


class VgaScreenPlaceTest(SmallScreenChecks, ProgramTestCase):
    screen = (640, 480)


class DoubleScalePlaceTest(SmallScreenChecks, ProgramTestCase):
    screen = (1024, 768)
    program_env = {"QT_SCALE_FACTOR": "2"}
    scale = 2

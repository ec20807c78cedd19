"""Where the window stands: at 566,334 on a fresh start, and where the user dragged it after it was put
into the tray and came back (by an address change, and when the tray went away for good), on
openbox and on xfwm4. Frames are compared with frames: the window manager's outer corner."""

import shutil

from harness.case import ProgramTestCase
from harness.netns import TEST_NET_1, TEST_NET_2
from harness.procs import wait_until

START = (566, 334)
SLACK = 2  # pixels


class WindowPlaceChecks:
    def setUp(self):
        if shutil.which(self.window_manager) is None:
            self.skipTest("%s is not installed" % self.window_manager)
        super().setUp()

    def frame_corner(self, window):
        x, y, _, _ = window.outer_geometry()
        return (x, y)

    def settled_corner(self, window):
        """The frame's corner once it has stood still for a moment."""
        last = [None, 0]

        def still():
            now = self.frame_corner(window)
            last[1] = last[1] + 1 if now == last[0] else 0
            last[0] = now
            return now if last[1] >= 5 else None
        return wait_until(still, 10, interval=0.05, what="the window to stand still")

    def drag(self, window, dx, dy):
        """Drags the window by its title bar, as a user does; gives the frame's new corner."""
        x, y, w, _ = window.outer_geometry()
        _, _, top, _ = self.desktop.x.frame_extents(window.xwin)
        self.assertGreater(top, 4, "the window manager draws a title bar")
        grab = (x + w // 3, y + top // 2)
        before = self.settled_corner(window)
        self.desktop.xdotool("mousemove", *grab)
        wait_until(lambda: self.desktop.x.pointer() == grab, 10, interval=0.01, what="the pointer to move")
        self.desktop.xdotool("mousedown", 1)
        steps = 10
        for i in range(1, steps + 1):
            self.desktop.xdotool("mousemove", grab[0] + dx * i // steps, grab[1] + dy * i // steps)
        self.desktop.xdotool("mouseup", 1)
        wait_until(lambda: self.frame_corner(window) != before, 10, what="the window to follow the drag")
        after = self.settled_corner(window)
        self.assertLess(abs(after[0] - before[0] - dx) + abs(after[1] - before[1] - dy), 2 * SLACK + 1,
                        "the window followed the drag from %s to %s" % (before, after))
        return after

    def assert_near(self, corner, expected, what):
        self.assertLessEqual(max(abs(corner[0] - expected[0]), abs(corner[1] - expected[1])), SLACK,
                             "%s: the frame's corner is at %s, the user left it at %s" % (what, corner, expected))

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
        self.assertEqual(self.settled_corner(window), START, "a fresh start stands at the layout's place")

        # Put away and brought back without a move: where it first stood.
        self.put_away(window)
        window = self.come_back_by_a_new_address()
        self.assert_near(self.settled_corner(window), START, "back after the address changed, never moved")

        # Dragged, put away, brought back by a new address.
        left_at = self.drag(window, -230, -170)
        self.put_away(window)
        window = self.come_back_by_a_new_address()
        self.assert_near(self.settled_corner(window), left_at, "back after the address changed")

        # Dragged again, put away, and the tray goes away for good: the window comes back.
        left_at = self.drag(window, 310, 90)
        self.put_away(window)
        self.desktop.kill_panel()
        window = self.wait_main_window(timeout=40)
        self.assert_near(self.settled_corner(window), left_at, "back after the tray went away")

        # Put away once more with a tray again, and back by a new address: still there.
        self.desktop.start_panel()
        self.put_away(window)
        window = self.come_back_by_a_new_address()
        self.assert_near(self.settled_corner(window), left_at, "back a second time")

        # A new start knows nothing of that: the layout's place again.
        self.run_.stop()
        self.start_program()
        window = self.wait_main_window()
        self.assertEqual(self.settled_corner(window), START, "a fresh start stands at the layout's place")


class OpenboxWindowPlaceTest(WindowPlaceChecks, ProgramTestCase):
    window_manager = "openbox"


class Xfwm4WindowPlaceTest(WindowPlaceChecks, ProgramTestCase):
    window_manager = "xfwm4"

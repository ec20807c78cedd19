"""The program's life on the desktop around it: the X server going away, a platform that cannot
start, and the signals a session sends at logout. Each ends the program the way its rule says:
exit status 0, no crash, the history written when the program had started."""

import os
import signal

from harness.case import HISTORY, ProgramTestCase

# What a sanitizer build prints when it finds a fault; none may appear.
FAULT_MARKS = ("AddressSanitizer", "LeakSanitizer", "runtime error", "Segmentation fault", "core dumped")


class LifeTestCase(ProgramTestCase):
    def put_away(self):
        """Presses OK and waits for the icon: the program is then docked."""
        self.press_ok(self.wait_main_window())
        self.wait_tray_icon()

    def assert_clean_end(self, history=True):
        status = self.wait_exit()
        output = self.run_.output()
        self.assertEqual(status, 0, output)
        for mark in FAULT_MARKS:
            self.assertNotIn(mark, output)
        self.assertFalse([f for f in os.listdir(self.cwd) if f.startswith("core")], "no core file")
        if history:
            self.assertTrue(os.path.exists(self.history_path()), HISTORY + " is written")
            self.assertEqual(os.path.getsize(self.history_path()), 0)
        return output


class DisplayGoneTest(LifeTestCase):
    """The X server dies under the program (one desktop per test: the server does not come back)."""

    def test_x_server_killed_while_shown(self):
        self.start_program()
        self.wait_main_window()
        self.desktop.kill_x_server()
        self.assert_clean_end()

    def test_x_server_killed_while_docked(self):
        self.start_program()
        self.put_away()
        self.desktop.kill_x_server()
        self.assert_clean_end()


class PlatformTest(LifeTestCase):
    tray = None

    def test_platform_that_cannot_start_gives_the_display_message_and_status_0(self):
        cases = {
            "wayland without a compositor": {"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": "wayland-none"},
            "a misspelt platform": {"QT_QPA_PLATFORM": "xcbb"},
            "a list of which none can start": {"QT_QPA_PLATFORM": "wayland;xbc", "WAYLAND_DISPLAY": "wayland-none"},
            "no X server": {"DISPLAY": ":999"},
        }
        for case, env in cases.items():
            with self.subTest(case=case):
                self.clear_working_directory()
                self.start_program(env=env)
                output = self.assert_clean_end(history=False)
                self.assertIn("Quorvel: cannot open the display: ", output)
                self.assertFalse(os.path.exists(self.history_path()), "no window, no history")


class SignalTest(LifeTestCase):
    def test_signals_end_the_program_as_a_close_request_does(self):
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            for docked in (False, True):
                with self.subTest(signal=sig.name, state="docked" if docked else "shown"):
                    self.clear_working_directory()
                    self.start_program()
                    if docked:
                        self.put_away()
                    else:
                        self.wait_main_window()
                    self.run_.signal(sig)
                    self.assert_clean_end()
                    self.assertEqual(self.tray_icons(), [], "the icon is gone")
                    self.assertIsNone(self.main_window(), "the window is gone")

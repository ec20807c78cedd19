"""Refresh cycle and tray presence: "OK" into the tray, the icon's menu, "Exit", the alert on a
changed address, and a desktop without a tray."""

import os
import socket
import time

from harness import a11y
from harness.case import HISTORY, TITLE, ProgramTestCase
from harness.netns import TEST_NET_2
from harness.procs import wait_until

TONE_HZ = 500
TONE_MS = 100
TICK = 1.0


class TrayChecks:
    """What the tests of this file share: putting the window away and finding the menu."""

    def put_away(self):
        """Presses "OK" in the started program's window; gives the window and the icon in the tray."""
        window = self.wait_main_window()
        self.popups = a11y.PopupWatcher()
        self.addCleanup(self.popups.close)
        self.press_ok(window)
        wait_until(lambda: self.main_window() is None, 10, what="the window to be hidden")
        icon = self.wait_tray_icon()
        return window, icon

    def open_menus(self):
        return self.popups.showing()

    def wait_menu(self):
        menus = wait_until(self.open_menus, 10, what="the tray menu")
        self.assertEqual(len(menus), 1, "one menu is open")
        return menus[0]

    def menu_items(self, menu):
        return [item for item in a11y.children(menu) if a11y.has_role(item, {"MENU_ITEM", "CHECK_MENU_ITEM"})]

    def close_menu(self):
        self.desktop.xdotool("key", "Escape")
        wait_until(lambda: not self.open_menus(), 10, what="the menu to close")

    def assert_one_alert_tone(self):
        """Exactly one tone has been played, and it is the alert: 500 Hz for 100 ms."""
        wait_until(lambda: self.tones.tones() or None, 10, what="the alert tone")
        tones = self.tones.settled()
        self.assertEqual(len(tones), 1, "one tone: %s" % tones)
        tone = tones[0]
        self.assertAlmostEqual(tone.seconds * 1000, TONE_MS, delta=2, msg=repr(tone))
        self.assertAlmostEqual(tone.frequency, TONE_HZ, delta=TONE_HZ * 0.02, msg=repr(tone))
        self.assertGreater(tone.peak, 3000, "audible: " + repr(tone))


class TrayTest(TrayChecks, ProgramTestCase):
    def test_ok_hides_the_window_and_docks_an_icon(self):
        self.start_program()
        self.wait_main_window()
        wait_until(lambda: self.task_entries() == [TITLE], 10, what="one task list entry")
        _, icon = self.put_away()
        self.assertEqual(self.error_boxes(), [])
        self.assertEqual(self.task_entries(), [], "the entry in the task list goes with the window")
        pid = self.desktop.x.pid(icon)
        if pid is not None:
            self.assertEqual(pid, self.run_.pid, "the icon is the program's")
        # It stays there: the refresh cycle finds the address unchanged and leaves everything alone.
        time.sleep(3 * TICK)
        self.assertIsNone(self.main_window())
        self.assertEqual([w.id for w in self.tray_icons()], [icon.id])
        self.assertEqual(self.tones.tones(), [], "no tone while the address stays the same")

    def test_press_on_the_icon_opens_the_menu_with_exit_address_and_host_name(self):
        self.start_program()
        _, icon = self.put_away()
        time.sleep(2 * TICK)  # a tick has written the address and the host name into the menu
        for button, which in ((1, "left"), (2, "middle"), (3, "right")):
            with self.subTest(button=which):
                self.click(*self.icon_center(icon), button=button)
                menu = self.wait_menu()
                try:
                    items = self.menu_items(menu)
                    self.assertEqual([a11y.name(i) for i in items],
                                     ["Exit", self.network.address.address, socket.gethostname()],
                                     a11y.describe(menu))
                    self.assertIn("enabled", a11y.states(items[0]))
                    for info in items[1:]:
                        self.assertNotIn("enabled", a11y.states(info), "%s is greyed" % a11y.name(info))
                finally:
                    self.close_menu()
        self.assertIsNone(self.main_window())

    def test_double_click_on_the_icon_leaves_the_window_hidden_and_the_icon_in_place(self):
        self.start_program()
        _, icon = self.put_away()
        self.click(*self.icon_center(icon), repeat=2)
        time.sleep(2 * TICK)
        self.assertIsNone(self.main_window())
        self.assertEqual([w.id for w in self.tray_icons()], [icon.id])
        if self.open_menus():
            self.close_menu()
        self.assertTrue(self.run_.running())

    def test_exit_in_the_menu_ends_the_program(self):
        self.start_program()
        _, icon = self.put_away()
        self.click(*self.icon_center(icon))
        menu = self.wait_menu()
        exit_item = [i for i in self.menu_items(menu) if a11y.name(i) == "Exit"]
        self.assertEqual(len(exit_item), 1, a11y.describe(menu))
        self.click(*a11y.center(exit_item[0]))

        self.assertEqual(self.wait_exit(), 0)
        self.assertEqual(self.tray_icons(), [], "no icon is left in the tray")
        self.assertTrue(os.path.exists(self.history_path()), HISTORY + " is written")
        self.assertEqual(os.path.getsize(self.history_path()), 0)

    def test_address_change_in_the_tray_brings_the_window_back_with_the_new_address_and_a_tone(self):
        self.start_program()
        self.put_away()
        time.sleep(2 * TICK)
        self.assertEqual(self.tones.tones(), [])

        self.network.change_address(TEST_NET_2)
        window = self.wait_main_window()
        self.wait_edit_text(window, TEST_NET_2.address)
        self.assertEqual(self.tray_icons(), [], "the icon is removed")
        self.assert_one_alert_tone()
        wait_until(lambda: self.task_entries() == [TITLE], 10, what="the task list entry to come back")


class RefreshTest(TrayChecks, ProgramTestCase):
    def test_address_change_while_shown_replaces_the_text_with_a_tone(self):
        self.start_program()
        window = self.wait_main_window()
        time.sleep(2 * TICK)
        self.assertEqual(self.tones.tones(), [], "no tone while the address stays the same")

        self.network.change_address(TEST_NET_2)
        self.wait_edit_text(window, TEST_NET_2.address)
        self.assert_one_alert_tone()
        self.assertTrue(window.viewable())
        self.assertEqual(self.tray_icons(), [])

    def test_typed_text_is_replaced_by_the_address_with_a_tone(self):
        self.start_program()
        window = self.wait_main_window()
        _, edit, _ = self.widgets(window)
        self.click(*a11y.center(edit))
        self.desktop.xdotool("key", "ctrl+a")
        # One key over the selection: one change of the text, whichever tick it falls before. (A
        # text typed key by key can straddle a tick: the tick puts the address back with a tone,
        # and the keys after it make a second change, which the next tick answers with another.)
        self.desktop.xdotool("type", "7")
        self.wait_edit_text(window, self.network.address.address, timeout=10)
        self.assert_one_alert_tone()


class NoTrayChecks(TrayChecks):
    def test_ok_without_a_tray_shows_the_error_and_the_window_comes_back(self):
        self.start_program()
        window = self.wait_main_window()
        self.press_ok(window)
        box = self.wait_error_box()
        self.assertEqual(self.box_text(box), "Cannot Create System Shell Notification Icon.")
        self.dismiss(box)
        back = self.wait_main_window()
        self.assertEqual(self.edit_text(back), self.network.address.address)
        self.assertEqual(self.tray_icons(), [])


class PanelWithoutTrayTest(NoTrayChecks, ProgramTestCase):
    tray = "panel"


class NoPanelTest(NoTrayChecks, ProgramTestCase):
    tray = None

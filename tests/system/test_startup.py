"""Start-up and the address on display: the window, its texts and place, the error paths, closing."""

import os
import shutil
import struct

from harness import a11y
from harness.case import HISTORY, LABEL, TITLE, ProgramTestCase
from harness.procs import wait_until
from harness.program import MODULE, fake_module

# Where the program would find a sockets module of the system's: then "missing" would not be missing.
SYSTEM_MODULE_DIRS = ["/usr/local/lib/quorvel", "/usr/local/lib", "/usr/lib/x86_64-linux-gnu", "/usr/lib",
                      "/lib"]

MWM_HINTS_FUNCTIONS, MWM_HINTS_DECORATIONS = 1, 2
MWM_FUNC_ALL, MWM_FUNC_MINIMIZE, MWM_FUNC_MAXIMIZE, MWM_FUNC_CLOSE = 1, 8, 16, 32
MWM_DECOR_ALL, MWM_DECOR_MENU, MWM_DECOR_MINIMIZE, MWM_DECOR_MAXIMIZE = 1, 16, 32, 64


def asks_for_no_title_buttons(hints):
    if hints is None or len(hints) < 3:
        return False
    flags, functions, decorations = hints[0], hints[1], hints[2]

    def effective(value, all_bit):
        # With the "all" bit set, the other bits name what is taken away.
        return ~value if value & all_bit else value

    if flags & MWM_HINTS_FUNCTIONS:
        if not effective(functions, MWM_FUNC_ALL) & (MWM_FUNC_MINIMIZE | MWM_FUNC_MAXIMIZE | MWM_FUNC_CLOSE):
            return True
    if flags & MWM_HINTS_DECORATIONS:
        buttons = MWM_DECOR_MENU | MWM_DECOR_MINIMIZE | MWM_DECOR_MAXIMIZE
        if not effective(decorations, MWM_DECOR_ALL) & buttons:
            return True
    return False


def truncated_in_its_code(module):
    """The bytes of a 64-bit ELF module cut off in the middle of its executable segment."""
    with open(module, "rb") as f:
        data = f.read()
    phoff, = struct.unpack_from("<Q", data, 32)
    phentsize, phnum = struct.unpack_from("<HH", data, 54)
    for i in range(phnum):
        kind, flags, offset, _, _, filesz = struct.unpack_from("<IIQQQQ", data, phoff + i * phentsize)
        if kind == 1 and flags & 1:  # PT_LOAD, PF_X
            return data[:offset + filesz // 2]
    raise AssertionError("no executable segment in " + module)


class StartupTest(ProgramTestCase):
    def test_window_shows_title_place_label_address_and_focus(self):
        self.start_program()
        window = self.wait_main_window()

        self.assertEqual(window.title(), TITLE)
        left, top, _, _ = window.outer_geometry()
        self.assertEqual((left, top), (566, 334), "outer top-left corner")
        label, edit, ok = self.widgets(window)
        self.assertEqual(a11y.text(label), LABEL)
        self.assertEqual(a11y.text(edit), self.network.address.address)
        self.assertIn("editable", a11y.states(edit))
        self.assertEqual(a11y.name(ok), "OK")
        wait_until(lambda: "focused" in a11y.states(ok), 10, what="the focus on OK")
        # The edit box sits under the label, the button under the edit box.
        self.assertLess(a11y.extents(label)[1], a11y.extents(edit)[1])
        self.assertLess(a11y.extents(edit)[1], a11y.extents(ok)[1])
        self.assertEqual(self.error_boxes(), [])
        self.assertEqual(self.tray_icons(), [])

    def test_window_has_a_fixed_size_and_no_title_bar_buttons(self):
        self.start_program()
        window = self.wait_main_window()
        x = self.desktop.x
        _, _, width, height = window.inner_geometry()
        hints = x.size_hints(window.xwin)
        self.assertIsNotNone(hints)
        self.assertEqual((hints.min_width, hints.min_height), (width, height), "minimum size")
        self.assertEqual((hints.max_width, hints.max_height), (width, height), "maximum size")
        actions = x.prop(window.xwin, "_NET_WM_ALLOWED_ACTIONS")
        self.assertIsNotNone(actions, "the window manager says what the frame allows")
        names = {x.d.get_atom_name(a) for a in actions}
        for action in ("_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                       "_NET_WM_ACTION_MAXIMIZE_VERT"):
            self.assertNotIn(action, names)
        # No minimise, maximise or close button and no window menu: what the program asks of the
        # window manager through the Motif hints, by functions or by decorations.
        self.assertTrue(asks_for_no_title_buttons(x.prop(window.xwin, "_MOTIF_WM_HINTS")),
                        "the window asks for no buttons in its title bar")

    def test_module_that_cannot_be_used_gives_one_error_box_and_no_window(self):
        for folder in SYSTEM_MODULE_DIRS:
            if os.path.exists(os.path.join(folder, MODULE)):
                self.skipTest("this machine has a sockets module of its own in " + folder)
        truncated = truncated_in_its_code(self.installation.module)
        cases = [
            # A damaged module, in the program's folder and in its library folder, is passed over in both.
            ("truncated", "truncated", "wsock32.dll could not be loaded."),
            ("missing", None, "wsock32.dll could not be loaded."),
            ("does not start", "startup_fails", "Winsock Initialization Error."),
        ]
        for case, variant, message in cases:
            with self.subTest(module=case):
                self.clear_working_directory()
                beside_program = os.path.join(os.path.dirname(self.installation.binary), MODULE)
                if os.path.exists(beside_program):
                    os.remove(beside_program)
                if variant is None:
                    self.installation.remove_module()
                elif variant == "truncated":
                    for path in (beside_program, self.installation.module):
                        with open(path, "wb") as f:
                            f.write(truncated)
                else:
                    self.installation.replace_module(variant)
                self.start_program()

                box = self.wait_error_box()
                self.assertEqual(box.title(), TITLE)
                self.assertEqual(self.box_text(box), message)
                self.assertIsNone(self.main_window())
                self.dismiss(box)

                self.assertEqual(self.wait_exit(), 0)
                self.assertFalse(os.path.exists(self.history_path()),
                                 "no history file without a working sockets module")

    def test_failing_lookup_shows_the_error_first_then_the_window_with_zeros(self):
        cases = [
            # module, the lines of the box: a message ending in a line break or ")" gains no full stop
            ("resolve_11001", ["Socket Error # 11001"]),
            ("resolve_10050", ["Socket Error # 10050", "Network is down."]),
            ("none", ["List index out of bounds (0)"]),
        ]
        for variant, lines in cases:
            with self.subTest(module=variant):
                self.installation.replace_module(variant)
                self.start_program()

                box = self.wait_error_box()
                self.assertEqual(box.title(), TITLE)
                self.assertEqual(self.box_text(box).splitlines(), lines)
                self.assertIsNone(self.main_window(), "the window comes only after the box")
                self.dismiss(box)

                # Every later tick fails as well and may bring up a box of its own; the window is
                # there all the same, with the text it had before any lookup succeeded.
                window = self.wait_main_window()
                self.assertEqual(self.edit_text(window), "0.0.0.0")
                self.run_.stop()

    def test_close_request_ends_with_status_0_and_an_empty_history(self):
        ways = {
            "WM_DELETE_WINDOW, as a window manager sends it": self.desktop.x.request_close,
            "_NET_CLOSE_WINDOW as a task list asks": self.desktop.x.request_close_via_wm,
        }
        for way, request in ways.items():
            with self.subTest(way=way):
                self.clear_working_directory()
                self.start_program()
                window = self.wait_main_window()
                request(window.xwin)
                self.assertEqual(self.wait_exit(), 0)
                self.assertTrue(os.path.exists(self.history_path()), HISTORY + " is written")
                self.assertEqual(os.path.getsize(self.history_path()), 0)
                self.assertFalse(self.desktop.x.exists(window.xwin), "the window is gone")

    def test_module_planted_in_the_working_directory_is_not_loaded(self):
        # A stand-in that answers other addresses than the namespace has, under both names.
        for planted in (MODULE, "wsock32.dll"):
            shutil.copy(fake_module("two"), os.path.join(self.cwd, planted))
        self.start_program()
        window = self.wait_main_window()

        self.assertEqual(self.edit_text(window), self.network.address.address)
        with open("/proc/%d/maps" % self.run_.pid) as f:
            maps = f.read()
        self.assertNotIn(self.cwd, maps)
        self.assertIn(self.installation.module, maps, "the installed module is the one in use")

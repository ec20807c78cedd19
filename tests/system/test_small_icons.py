"""The program's picture at 16, 22 and 24 px: drawn for those sizes, not the 32 px picture shrunk.

The installed hicolor icons at those sizes hold only the picture's own 16 colours, fully opaque or
fully clear (a shrunk picture blends them), with the tag's "IP" as two letters of the dark blue on
white, apart and at least five pixels tall. The tray shows the same drawings: the StatusNotifierItem
sends them as its pixmaps of those sizes, and the XEmbed icon in tint2's 24 px tray is the 24 px
drawing pixel for pixel.
"""

import os
import struct
import zlib

from harness import bus
from harness import sni
from harness.case import WAIT, ProgramTestCase
from harness.procs import wait_until
from harness.sni import HostView

PALETTE = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
           0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF}
LETTERS, TAG = 0x000080, 0xFFFFFF
SMALL = (16, 22, 24)


def read_png(path):
    """(width, height, [[(r, g, b, a)]]) of an 8-bit RGBA PNG without row filters, as the build writes them."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert (depth, colour) == (8, 6), "8-bit RGBA expected in %s" % path
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    rows = []
    for y in range(height):
        line = raw[y * (width * 4 + 1):(y + 1) * (width * 4 + 1)]
        assert line[0] == 0, "row filter %d in %s" % (line[0], path)
        rows.append([tuple(line[1 + x * 4:5 + x * 4]) for x in range(width)])
    return width, height, rows


def rgb(pixel):
    return (pixel[0] << 16) | (pixel[1] << 8) | pixel[2]


class SmallIconChecks:
    def icon_path(self, size):
        return os.path.join(self.installation.prefix, "share", "icons", "hicolor", "%dx%d" % (size, size), "apps",
                            "quorvel.png")

    def drawing(self, size):
        width, height, rows = read_png(self.icon_path(size))
        self.assertEqual((width, height), (size, size))
        return rows

    def assert_legible(self, rows, what):
        """Only the palette's colours, opaque or clear; "IP" as two letters on the white tag."""
        blended = {(x, y): p for y, row in enumerate(rows) for x, p in enumerate(row)
                   if p[3] not in (0, 255) or (p[3] == 255 and rgb(p) not in PALETTE)}
        self.assertEqual(blended, {}, "%s: pixels that are no colour of the picture (a shrunk picture)" % what)
        tag = [(x, y) for y, row in enumerate(rows) for x, p in enumerate(row) if p[3] == 255 and rgb(p) == TAG]
        self.assertTrue(tag, "%s: no white tag" % what)
        x0, x1 = min(x for x, _ in tag), max(x for x, _ in tag)
        y0, y1 = min(y for _, y in tag), max(y for _, y in tag)
        ink = {(x, y) for y in range(y0, y1 + 1) for x in range(x0, x1 + 1) if rgb(rows[y][x]) == LETTERS}
        columns = sorted({x for x, _ in ink})
        letters = []  # runs of columns with ink, apart by a white column
        for x in columns:
            if letters and x == letters[-1][-1] + 1:
                letters[-1].append(x)
            else:
                letters.append([x])
        self.assertEqual(len(letters), 2, "%s: the tag holds two letters, found columns %s" % (what, columns))
        for letter in letters:
            ys = [y for x, y in ink if x in letter]
            self.assertGreaterEqual(max(ys) - min(ys) + 1, 5, "%s: a letter at least 5 px tall" % what)
        self.assertEqual(len(letters[0]), 3, "%s: the I, with its serifs" % what)
        self.assertGreaterEqual(len(letters[1]), 3, "%s: the P" % what)


class InstalledSmallIconTest(SmallIconChecks, ProgramTestCase):
    tray = None

    def test_the_small_hicolor_icons_are_drawn_and_legible(self):
        for size in SMALL:
            self.assert_legible(self.drawing(size), "%d px" % size)
        # The 32 px picture is the program's own; its shrunk form is what the drawings replace.
        self.assert_legible(self.drawing(32), "32 px")


class SniSmallIconTest(SmallIconChecks, ProgramTestCase):
    tray = None  # the stand-in watcher is the only one on the bus

    def setUp(self):
        if not sni.available():
            self.skipTest("python3-dbus is not installed")
        super().setUp()

    def test_the_item_sends_the_drawings_as_its_small_pixmaps(self):
        if not os.access(bus.stand_in_watcher_path(), os.X_OK):
            self.skipTest("sni_stand_in_watcher is not built")
        watcher = bus.StandInWatcher(self.desktop, 0, "watcher")
        self.addCleanup(watcher.stop)
        view = HostView(self.desktop.env["DBUS_SESSION_BUS_ADDRESS"])
        self.addCleanup(view.close)
        self.start_program()
        self.press_ok(self.wait_main_window())
        item = wait_until(lambda: view.item_of(self.run_.pid), WAIT, what="the program's item")
        pixmaps = {}
        for width, height, data in view.properties(item)["IconPixmap"]:
            data = bytes(data)
            # ARGB in network order.
            pixmaps[int(width)] = [[(data[i + 1], data[i + 2], data[i + 3], data[i])
                                    for i in range((y * int(width)) * 4, (y + 1) * int(width) * 4, 4)]
                                   for y in range(int(height))]
        for size in SMALL:
            self.assertIn(size, pixmaps)
            self.assertEqual(pixmaps[size], self.drawing(size), "the item's %d px pixmap is the drawing" % size)
            self.assert_legible(pixmaps[size], "the item's %d px pixmap" % size)


class XEmbedSmallIconTest(SmallIconChecks, ProgramTestCase):
    tray = "tint2"  # its tray's icons are 24 px (tests/system/tint2rc)

    def test_the_docked_icon_is_the_24_px_drawing(self):
        self.start_program()
        self.press_ok(self.wait_main_window())
        icon = self.wait_tray_icon()
        x, y, w, h = self.desktop.x.root_geometry(icon)
        self.assertEqual((w, h), (24, 24), "tint2 gives its icons 24 px")
        reference = self.drawing(24)

        def shown():
            screen = self.desktop.x.pixels(x, y, w, h)
            return all(screen[j][i] == p[:3] for j, row in enumerate(reference) for i, p in enumerate(row)
                       if p[3] == 255)
        wait_until(shown, WAIT, what="the 24 px drawing in the tray, pixel for pixel")

#!/usr/bin/env python3
"""A stand-in XEmbed tray manager: a small X client that owns the screen's tray selection the way a
panel does, or the way a panel fails to.

    standin_tray.py flaky    takes the selection four times within a second, each time with a new
                             window, ignoring dock requests until the last one, then destroys the
                             first three at once and embeds what is docked with the last
    standin_tray.py burst    the same four takes back to back
    standin_tray.py burst-embedding
                             the same, and each of the first three embeds what it is given
                             before it goes
    standin_tray.py never    takes the selection and never embeds anything
    standin_tray.py embed-die
                             takes the selection, takes the first icon docked with it into its
                             window (in its save-set, not mapped there yet) and dies at once: the
                             X server puts the icon back on the root and maps it there

The tray it embeds into is a mapped window of class "standin-tray" at the bottom of the screen. It
prints "ready" once it holds the selection for good, and runs until it is killed.
"""

import os
import sys
import time

from Xlib import X, Xatom, display
from Xlib.protocol import event

TAKES = 4
APART = 0.15  # seconds between two takes
ICON = 24
CLASS = "standin-tray"


class Tray:
    def __init__(self):
        self.d = display.Display()
        self.screen = self.d.screen()
        self.root = self.screen.root
        self.selection = self.d.intern_atom("_NET_SYSTEM_TRAY_S%d" % self.d.get_default_screen())
        self.manager = self.d.intern_atom("MANAGER")
        self.opcode = self.d.intern_atom("_NET_SYSTEM_TRAY_OPCODE")
        self.xembed = self.d.intern_atom("_XEMBED")
        self.xembed_info = self.d.intern_atom("_XEMBED_INFO")
        self.icons = []

    def new_owner(self, embedding):
        width = 8 * ICON
        x = self.screen.width_in_pixels - width
        y = self.screen.height_in_pixels - ICON - 8
        win = self.root.create_window(x, y, width, ICON + 8, 0, X.CopyFromParent, X.InputOutput,
                                      X.CopyFromParent, background_pixel=self.screen.white_pixel,
                                      override_redirect=True, event_mask=X.SubstructureNotifyMask)
        if embedding:
            win.set_wm_class(CLASS, CLASS)
            win.map()
        win.set_selection_owner(self.selection, X.CurrentTime)
        msg = event.ClientMessage(window=self.root, client_type=self.manager,
                                  data=(32, [X.CurrentTime, self.selection, win.id, 0, 0]))
        self.root.send_event(msg, event_mask=X.StructureNotifyMask)
        self.d.flush()
        return win

    def embed(self, tray, xid, map_it=True):
        icon = self.d.create_resource_object("window", xid)
        info = icon.get_full_property(self.xembed_info, X.AnyPropertyType)
        flags = int(info.value[1]) if info is not None and len(info.value) >= 2 else 1
        icon.change_save_set(X.SetModeInsert)
        icon.reparent(tray, 4 + len(self.icons) * (ICON + 4), 4)
        icon.configure(width=ICON, height=ICON)
        if flags & 1 and map_it:
            icon.map()
        notify = event.ClientMessage(window=icon, client_type=self.xembed,
                                     data=(32, [X.CurrentTime, 0, 0, tray.id, 0]))
        icon.send_event(notify, event_mask=X.NoEventMask)
        self.d.flush()
        self.icons.append(xid)

    def embed_for(self, tray, seconds):
        """Embeds what is docked with this tray for a while."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            while self.d.pending_events():
                e = self.d.next_event()
                if e.type == X.ClientMessage and e.client_type == self.opcode and int(e.data[1][1]) == 0:
                    self.embed(tray, int(e.data[1][2]))
            time.sleep(0.005)

    def serve(self, tray):
        """Dock requests to the tray are embedded (when tray is not None), others ignored."""
        while True:
            e = self.d.next_event()
            if e.type != X.ClientMessage or e.client_type != self.opcode:
                continue
            _, data = e.data
            if tray is not None and e.window.id == tray.id and int(data[1]) == 0:
                self.embed(tray, int(data[2]))


def main(mode):
    tray = Tray()
    if mode == "never":
        tray.new_owner(embedding=False)
        print("ready", flush=True)
        tray.serve(None)
    elif mode in ("flaky", "burst", "burst-embedding"):
        apart = APART if mode == "flaky" else 0.0
        passing = []
        for _ in range(TAKES - 1):
            win = tray.new_owner(embedding=mode == "burst-embedding")
            passing.append(win)
            if mode == "burst-embedding":
                tray.embed_for(win, 0.05)
            else:
                time.sleep(apart)
        last = tray.new_owner(embedding=True)
        for win in passing:
            win.destroy()
        tray.d.flush()
        print("ready", flush=True)
        tray.serve(last)
    elif mode == "embed-die":
        win = tray.new_owner(embedding=True)
        print("ready", flush=True)
        while True:
            e = tray.d.next_event()
            if e.type == X.ClientMessage and e.client_type == tray.opcode and int(e.data[1][1]) == 0:
                tray.embed(win, int(e.data[1][2]), map_it=False)
                tray.d.sync()
                print("embedded, dying", flush=True)
                os._exit(0)  # the connection closes with the process: no clean release
    else:
        raise SystemExit("unknown mode %r" % mode)


if __name__ == "__main__":
    main(sys.argv[1])

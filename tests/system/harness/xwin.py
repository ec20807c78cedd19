"""What the X server knows about windows: titles, places, the window manager, the tray."""

from Xlib import X, Xatom, display, error
from Xlib.protocol import event


class XServer:
    def __init__(self, name):
        self.d = display.Display(name)
        self.root = self.d.screen().root

    def close(self):
        self.d.close()

    def atom(self, name):
        return self.d.intern_atom(name)

    # --- properties ---------------------------------------------------------------------------------

    def prop(self, win, name, kind=X.AnyPropertyType):
        try:
            reply = win.get_full_property(self.atom(name), kind)
        except error.XError:
            return None
        return None if reply is None else reply.value

    def window(self, xid):
        return self.d.create_resource_object("window", xid)

    def title(self, win):
        value = self.prop(win, "_NET_WM_NAME", self.atom("UTF8_STRING"))
        if value is None:
            value = self.prop(win, "WM_NAME")
        if value is None:
            return None
        return value.decode("utf-8", "replace") if isinstance(value, bytes) else str(value)

    def wm_class(self, win):
        try:
            return win.get_wm_class()
        except error.XError:
            return None

    def pid(self, win):
        value = self.prop(win, "_NET_WM_PID", Xatom.CARDINAL)
        return int(value[0]) if value is not None and len(value) else None

    def window_types(self, win):
        value = self.prop(win, "_NET_WM_WINDOW_TYPE", Xatom.ATOM)
        return [self.d.get_atom_name(a) for a in value] if value is not None else []

    def states(self, win):
        value = self.prop(win, "_NET_WM_STATE", Xatom.ATOM)
        return [self.d.get_atom_name(a) for a in value] if value is not None else []

    def transient_for(self, win):
        value = self.prop(win, "WM_TRANSIENT_FOR", Xatom.WINDOW)
        return int(value[0]) if value is not None and len(value) else None

    # --- the window manager and the panel ------------------------------------------------------------

    def window_manager_name(self):
        check = self.prop(self.root, "_NET_SUPPORTING_WM_CHECK", Xatom.WINDOW)
        if check is None or not len(check):
            return None
        self.d.sync()
        return self.title(self.window(int(check[0])))

    def client_list(self):
        """The windows that the window manager manages, oldest first."""
        value = self.prop(self.root, "_NET_CLIENT_LIST", Xatom.WINDOW)
        return [self.window(int(x)) for x in value] if value is not None else []

    def tray_owner(self):
        owner = self.d.get_selection_owner(self.atom("_NET_SYSTEM_TRAY_S%d" % self.d.get_default_screen()))
        return None if owner == X.NONE else owner

    def find_panel(self, wm_class="tint2", viewable=True):
        for win in self.all_windows():
            cls = self.wm_class(win)
            if cls and wm_class in cls and (not viewable or self.is_viewable(win)):
                return win
        return None

    def pixels(self, x, y, width, height):
        """The screen's pixels in a rectangle, as rows of (r, g, b)."""
        image = self.root.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF)
        data = image.data
        stride = len(data) // height
        rows = []
        for row in range(height):
            line = data[row * stride:row * stride + width * 4]
            # A 24-bit visual: each pixel is blue, green, red, padding.
            rows.append([(line[i + 2], line[i + 1], line[i]) for i in range(0, width * 4, 4)])
        return rows

    def override_redirect_windows(self):
        """Top-level windows on the screen that no window manager manages: popup menus, tooltips."""
        out = []
        for win in self.root.query_tree().children:
            try:
                if win.get_attributes().override_redirect and self.is_viewable(win):
                    out.append(win)
            except error.XError:
                continue
        return out

    # --- geometry and state -----------------------------------------------------------------------

    def all_windows(self, top=None):
        """Every window below top (the root by default), depth first."""
        out = []
        stack = [top or self.root]
        while stack:
            win = stack.pop()
            try:
                children = win.query_tree().children
            except error.XError:
                continue
            for child in children:
                out.append(child)
                stack.append(child)
        return out

    def is_viewable(self, win):
        try:
            return win.get_attributes().map_state == X.IsViewable
        except error.XError:
            return False

    def exists(self, win):
        try:
            win.get_attributes()
            return True
        except error.XError:
            return False

    def root_geometry(self, win):
        """(x, y, width, height) of the window's inside, in root coordinates."""
        geo = win.get_geometry()
        pos = win.translate_coords(self.root, 0, 0)
        return (-pos.x, -pos.y, geo.width, geo.height)

    def frame_extents(self, win):
        value = self.prop(win, "_NET_FRAME_EXTENTS", Xatom.CARDINAL)
        return tuple(int(v) for v in value) if value is not None and len(value) == 4 else (0, 0, 0, 0)

    def outer_geometry(self, win):
        """(x, y, width, height) of the window with the window manager's frame."""
        x, y, w, h = self.root_geometry(win)
        left, right, top, bottom = self.frame_extents(win)
        return (x - left, y - top, w + left + right, h + top + bottom)

    def size_hints(self, win):
        try:
            return win.get_wm_normal_hints()
        except error.XError:
            return None

    # --- requests -----------------------------------------------------------------------------------

    def request_close(self, win):
        """Asks the window to close the way a window manager does: a WM_DELETE_WINDOW message."""
        protocols = self.atom("WM_PROTOCOLS")
        delete = self.atom("WM_DELETE_WINDOW")
        msg = event.ClientMessage(window=win, client_type=protocols,
                                  data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        win.send_event(msg, event_mask=X.NoEventMask)
        self.d.flush()

    def request_close_via_wm(self, win):
        """Asks the window manager to close the window (_NET_CLOSE_WINDOW), as a task list does."""
        msg = event.ClientMessage(window=win, client_type=self.atom("_NET_CLOSE_WINDOW"),
                                  data=(32, [X.CurrentTime, 2, 0, 0, 0]))
        self.root.send_event(msg, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.d.flush()

    def pointer(self):
        reply = self.root.query_pointer()
        return (reply.root_x, reply.root_y)

    def sync(self):
        self.d.sync()

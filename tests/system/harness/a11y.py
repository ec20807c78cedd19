"""Reading what the program shows through the accessibility bus (AT-SPI): texts, roles, focus.

The desktop's environment must be in os.environ before the first use: the library finds the
accessibility bus through the session bus once per process.
"""

import importlib

_pyatspi = None


def pyatspi():
    global _pyatspi
    if _pyatspi is None:
        _pyatspi = importlib.import_module("pyatspi")
    return _pyatspi


def _fresh(acc):
    # Names and states are cached on this side and updated by events; a test that waits for a change
    # asks the program itself.
    try:
        acc.clear_cache()
    except Exception:
        pass
    return acc


def application(pid):
    """The accessible application of the process pid, or None."""
    desktop = pyatspi().Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def children(acc):
    out = []
    try:
        count = acc.childCount
    except Exception:
        return out
    for i in range(count):
        try:
            child = acc.getChildAtIndex(i)
        except Exception:
            continue
        if child is not None:
            out.append(child)
    return out


def _roles(names):
    """The roles named by their enumeration (ATSPI_ROLE_<name>): "PUSH_BUTTON", "MENU_ITEM", ... The
    role's text is no name to compare by: at-spi2 2.46 says "push button", 2.56 "button"."""
    return {getattr(pyatspi(), "ROLE_" + n) for n in names}


def role(acc):
    """The role, as the enumeration's value (pyatspi.ROLE_PUSH_BUTTON, ...)."""
    try:
        return acc.getRole()
    except Exception:
        return None


def has_role(acc, role_names):
    """Whether acc has one of the roles named by their enumeration (see _roles)."""
    return role(acc) in _roles(role_names)


def role_text(acc):
    """The role as the accessibility library words it, for messages only."""
    try:
        return acc.getRoleName()
    except Exception:
        return None


def name(acc):
    try:
        return _fresh(acc).name
    except Exception:
        return None


def states(acc):
    try:
        return {pyatspi().stateToString(s) for s in _fresh(acc).getState().getStates()}
    except Exception:
        return set()


def text(acc):
    """The text of an edit box or label: its text content where it has one, else its name."""
    try:
        t = acc.queryText()
        return t.getText(0, -1)
    except Exception:
        return name(acc)


def descendants(acc):
    out = []
    stack = [acc]
    while stack:
        node = stack.pop()
        kids = children(node)
        out.extend(kids)
        stack.extend(reversed(kids))
    return out


def find(acc, role_names=None, name_is=None):
    """Every descendant with one of the roles role_names names by their enumeration ("PUSH_BUTTON")
    (and the name name_is, when given), in tree order."""
    found = []
    wanted = _roles(role_names) if role_names is not None else None
    for node in descendants(acc):
        if wanted is not None and role(node) not in wanted:
            continue
        if name_is is not None and name(node) != name_is:
            continue
        found.append(node)
    return found


def extents(acc):
    """(x, y, width, height) on the screen."""
    e = acc.queryComponent().getExtents(pyatspi().DESKTOP_COORDS)
    return (e.x, e.y, e.width, e.height)


def center(acc):
    x, y, w, h = extents(acc)
    return (x + w // 2, y + h // 2)


def describe(acc, depth=0):
    """The tree below acc as text, for failure messages."""
    lines = ["%s%s %r %s" % ("  " * depth, role_text(acc), name(acc), sorted(states(acc)))]
    for child in children(acc):
        lines.append(describe(child, depth + 1))
    return "\n".join(lines)


class PopupWatcher:
    """Catches popup menus as they are shown.

    A popup is no child of its application in the accessible tree; the program announces it with a
    "showing" state change instead, which this watcher collects. pump() delivers the events that
    have arrived, so every query pumps first.
    """

    EVENT = "object:state-changed:showing"

    def __init__(self, role_names=("POPUP_MENU", "MENU")):
        self.role_names = _roles(role_names)
        self.seen = []
        self._listener = self._on_event
        pyatspi().Registry.registerEventListener(self._listener, self.EVENT)

    def _on_event(self, event):
        try:
            source = event.source
            if event.detail1 != 1 or role(source) not in self.role_names:
                return
            if not any(s == source for s in self.seen):
                self.seen.append(source)
        except Exception:
            pass

    def pump(self):
        from gi.repository import GLib
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass

    def showing(self):
        self.pump()
        return [m for m in self.seen if "showing" in states(m)]

    def close(self):
        try:
            pyatspi().Registry.deregisterEventListener(self._listener, self.EVENT)
        except Exception:
            pass

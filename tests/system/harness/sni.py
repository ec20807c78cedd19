"""What a StatusNotifierItem host reads of the program over the session bus: the watcher's items, an
item's properties and its exported menu."""

import importlib
import importlib.util

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
PROPERTIES = "org.freedesktop.DBus.Properties"


def _label(text):
    """A dbusmenu label as the host shows it: "__" is an underscore, a single "_" marks the mnemonic."""
    out, i = [], 0
    while i < len(text):
        if text[i] == "_":
            if i + 1 < len(text) and text[i + 1] == "_":
                out.append("_")
                i += 2
                continue
            i += 1
            continue
        out.append(text[i])
        i += 1
    return "".join(out)


dbus = None


def available():
    return importlib.util.find_spec("dbus") is not None


class HostView:
    def __init__(self, address):
        global dbus
        if dbus is None:
            dbus = importlib.import_module("dbus")
            importlib.import_module("dbus.bus")
        self.bus = dbus.bus.BusConnection(address)

    def close(self):
        self.bus.close()

    def items(self):
        """(service, path) of every item the watcher knows."""
        try:
            watcher = self.bus.get_object(WATCHER, "/StatusNotifierWatcher")
            entries = watcher.Get(WATCHER, "RegisteredStatusNotifierItems", dbus_interface=PROPERTIES)
        except dbus.DBusException:
            return []
        out = []
        for entry in entries:
            entry = str(entry)
            service, _, path = entry.partition("/")
            out.append((service, "/" + path if path else "/StatusNotifierItem"))
        return out

    def item_of(self, pid):
        """The item whose bus name belongs to process pid, or None."""
        daemon = self.bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")
        for service, path in self.items():
            try:
                if int(daemon.GetConnectionUnixProcessID(service, dbus_interface="org.freedesktop.DBus")) == pid:
                    return service, path
            except dbus.DBusException:
                continue
        return None

    def properties(self, item):
        service, path = item
        obj = self.bus.get_object(service, path)
        return obj.GetAll(ITEM, dbus_interface=PROPERTIES)

    def menu(self, item):
        """[(label, enabled)] of the item's menu, read the way a host reads it to draw it."""
        service, _ = item
        menu_path = str(self.properties(item)["Menu"])
        menu = self.bus.get_object(service, menu_path)
        _, layout = menu.GetLayout(0, -1, dbus.Array([], signature="s"), dbus_interface=MENU)
        out = []
        for child in layout[2]:
            properties = child[1]
            if str(properties.get("type", "standard")) == "separator" or not bool(properties.get("visible", True)):
                continue
            out.append((_label(str(properties.get("label", ""))), bool(properties.get("enabled", True))))
        return out

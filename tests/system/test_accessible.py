"""The program as a screen reader meets it over AT-SPI: the address field carries the name of the
label before it ("Vaše IP:", with the labelled-by relation), and the controls come in the order
they stand on the screen: the label, the field, then OK. In the tray icon's menu the arrow keys
stop on the greyed address and host name as on "Exit", so each is read. Roles and states are
compared as AT-SPI's numbers, never as their names (which differ between AT-SPI versions)."""

from harness import a11y
from harness.case import WAIT, ProgramTestCase
from harness.procs import wait_until

LABEL = "Vaše IP:"


def role_of(acc):
    try:
        return acc.getRole()
    except Exception:
        return None


def has_state(acc, state):
    try:
        acc.clear_cache()
    except Exception:
        pass
    try:
        return acc.getState().contains(state)
    except Exception:
        return False


class MenuWatcher:
    """Menus as the program shows them: announced by a "showing" state change, no child of the
    application in the tree."""

    EVENT = "object:state-changed:showing"

    def __init__(self):
        pyatspi = a11y.pyatspi()
        self.roles = {pyatspi.ROLE_MENU, pyatspi.ROLE_POPUP_MENU}
        self.seen = []
        pyatspi.Registry.registerEventListener(self._on_event, self.EVENT)

    def _on_event(self, event):
        # Kept whatever it is: its role is asked later, once the object answers for sure.
        try:
            if event.detail1 == 1 and event.source not in self.seen:
                self.seen.append(event.source)
        except Exception:
            pass

    def showing(self):
        from gi.repository import GLib
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass
        return [m for m in self.seen if role_of(m) in self.roles and has_state(m, a11y.pyatspi().STATE_SHOWING)]

    def close(self):
        try:
            a11y.pyatspi().Registry.deregisterEventListener(self._on_event, self.EVENT)
        except Exception:
            pass


class AccessibleWindowTest(ProgramTestCase):
    def test_the_field_is_named_by_its_label_and_controls_are_read_in_screen_order(self):
        pyatspi = a11y.pyatspi()
        edit_roles = {pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY}
        self.start_program()
        window = self.wait_main_window()
        acc = wait_until(window.accessible, WAIT, what="the main window on the accessibility bus")
        controls = wait_until(lambda: [c for c in a11y.children(acc) if role_of(c) is not None] or None, WAIT,
                              what="the window's controls")
        tree = a11y.describe(acc)
        kinds = []
        for child in controls:
            r = role_of(child)
            kinds.append("label" if r == pyatspi.ROLE_LABEL else "field" if r in edit_roles
                         else "button" if r == pyatspi.ROLE_PUSH_BUTTON else "other %s" % r)
        self.assertEqual(kinds, ["label", "field", "button"], "the order on the screen:\n" + tree)
        label, field, button = controls
        self.assertEqual(a11y.name(label), LABEL)
        self.assertEqual(a11y.name(button), "OK")
        # The field's own name is the label's text, not its contents (the address).
        wait_until(lambda: a11y.text(field) == self.network.address.address, WAIT, what="the address in the field")
        self.assertEqual(a11y.name(field), LABEL, "the field's name:\n" + tree)
        targets = []
        for relation in field.getRelationSet():
            if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
                targets += [relation.getTarget(i) for i in range(relation.getNTargets())]
        self.assertTrue(any(a11y.name(t) == LABEL and role_of(t) == pyatspi.ROLE_LABEL for t in targets),
                        "the field is labelled by the label:\n" + tree)

    def test_the_arrow_keys_stop_on_every_item_of_the_menu_greyed_or_not(self):
        pyatspi = a11y.pyatspi()
        # Listening before the program starts: it sends the events that have listeners when it does.
        menus = MenuWatcher()
        self.addCleanup(menus.close)
        self.start_program()
        window = self.wait_main_window()
        self.press_ok(window)
        wait_until(lambda: self.main_window() is None, 10, what="the window to be hidden")
        self.click(*self.icon_center(self.wait_tray_icon()))
        shown = wait_until(menus.showing, WAIT, what="the tray icon's menu")
        self.assertEqual(len(shown), 1, "one menu is open")
        items = [c for c in a11y.children(shown[0]) if role_of(c) == pyatspi.ROLE_MENU_ITEM]
        self.assertEqual(len(items), 3, a11y.describe(shown[0]))
        # The captions are the layout's until the first check of the address fills them in; then
        # they stay while the address does.
        address = self.network.address.address
        wait_until(lambda: address in (a11y.name(items[1]) or ""), WAIT, what="the address in the menu")
        names = [a11y.name(i) for i in items]
        self.assertEqual(names[0], "Exit")
        greyed = [n for n, i in zip(names, items) if not has_state(i, pyatspi.STATE_ENABLED)]
        self.assertEqual(greyed, names[1:], "the address and the host name are greyed")

        def current():
            for name, item in zip(names, items):
                if has_state(item, pyatspi.STATE_FOCUSED) or has_state(item, pyatspi.STATE_SELECTED):
                    return name
            return None
        # Down from no item: Exit, the address, the host name, and round to Exit.
        for step, expected in enumerate(names + names[:1]):
            self.desktop.xdotool("key", "Down")
            wait_until(lambda: current() == expected, 10,
                       what="Down number %d to reach %r (now at %r)" % (step + 1, expected, current()))
        # Return on a greyed item chooses nothing: the menu stays, the program runs on.
        self.desktop.xdotool("key", "Down")
        wait_until(lambda: current() == names[1], 10, what="the address again")
        self.desktop.xdotool("key", "Return")
        self.assertTrue(menus.showing(), "the menu stays open")
        self.desktop.xdotool("key", "Escape")
        wait_until(lambda: not menus.showing(), 10, what="the menu to close")
        self.assertIsNone(self.run_.wait(0.5), "the program runs on")

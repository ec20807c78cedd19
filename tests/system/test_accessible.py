"""The main window as a screen reader meets it over AT-SPI: the address field carries the name of
the label before it ("Vaše IP:", with the labelled-by relation), and the controls come in the
order they stand on the screen: the label, the field, then OK. Roles are compared as AT-SPI's
numbers, never as their names (which differ between AT-SPI versions)."""

from harness import a11y
from harness.case import WAIT, ProgramTestCase
from harness.procs import wait_until

LABEL = "Vaše IP:"


def role_of(acc):
    try:
        return acc.getRole()
    except Exception:
        return None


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

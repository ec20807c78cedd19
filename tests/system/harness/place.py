"""Where a window stands, and moving it the way a user does: by dragging its title bar."""

from .procs import wait_until

SLACK = 2  # pixels: frames compared with frames may differ by this much


def frame_corner(window):
    x, y, _, _ = window.outer_geometry()
    return (x, y)


def settled_corner(window):
    """The frame's outer corner once it has stood still for a moment."""
    last = [None, 0]

    def still():
        now = frame_corner(window)
        last[1] = last[1] + 1 if now == last[0] else 0
        last[0] = now
        return now if last[1] >= 5 else None
    return wait_until(still, 10, interval=0.05, what="the window to stand still")


def drag(case, window, dx, dy):
    """Drags the window by its title bar; gives the frame's new corner."""
    desktop = case.desktop
    x, y, w, _ = window.outer_geometry()
    _, _, top, _ = desktop.x.frame_extents(window.xwin)
    case.assertGreater(top, 4, "the window manager draws a title bar")
    grab = (x + w // 3, y + top // 2)
    before = settled_corner(window)
    desktop.xdotool("mousemove", *grab)
    wait_until(lambda: desktop.x.pointer() == grab, 10, interval=0.01, what="the pointer to move")
    desktop.xdotool("mousedown", 1)
    steps = 10
    for i in range(1, steps + 1):
        desktop.xdotool("mousemove", grab[0] + dx * i // steps, grab[1] + dy * i // steps)
    desktop.xdotool("mouseup", 1)
    wait_until(lambda: frame_corner(window) != before, 10, what="the window to follow the drag")
    after = settled_corner(window)
    case.assertLess(abs(after[0] - before[0] - dx) + abs(after[1] - before[1] - dy), 2 * SLACK + 1,
                    "the window followed the drag from %s to %s" % (before, after))
    return after


def assert_near(case, corner, expected, what):
    case.assertLessEqual(max(abs(corner[0] - expected[0]), abs(corner[1] - expected[1])), SLACK,
                         "%s: the frame's corner is at %s, the user left it at %s" % (what, corner, expected))

#!/usr/bin/env bash
# Makes docs/screenshot.png, the README's picture: Quorvel's window as xfwm4 (a window manager that
# reads the program's hints: no minimise, maximise or close button) draws it, and beside it the
# menu of the tray icon (tint2's tray). Both come from one run of the program, installed from the
# build folder given (default: build) into a scratch prefix, on a private Xvfb with its own session
# bus, in a network namespace of its own with the documentation address 192.0.2.10: first the
# window with its frame, then "OK", a press on the icon and the open menu; the two crops are put
# side by side. Needs root (the namespace), xfwm4, tint2, xdotool and ImageMagick.
#   bash tools/screenshot.sh [build-folder] [output.png]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
out=$(realpath -m "${2:-docs/screenshot.png}")
for tool in Xvfb xfwm4 tint2 xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "screenshot.sh: $tool is missing" >&2; exit 1; }
done
[ -x "$build/bin/quorvel" ] || { echo "screenshot.sh: no program in $build (build it first)" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "screenshot.sh: needs root (a network namespace)" >&2; exit 1; }

# The host name in the menu is the same on every machine: the whole desktop runs with a host name
# of its own (a UTS namespace).
QUORVEL_BUILD_DIR=$build PYTHONDONTWRITEBYTECODE=1 unshare --uts sh -c 'hostname workstation && exec "$@"' sh \
  /usr/bin/python3 - "$out" <<'PY'
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.getcwd(), "tests", "system"))
from harness import a11y  # noqa: E402
from harness.desktop import Desktop  # noqa: E402
from harness.netns import TEST_NET_1, NetworkPair  # noqa: E402
from harness.procs import wait_until  # noqa: E402
from harness.program import Installation, Run  # noqa: E402

MARGIN = 16   # pixels of desktop around each part
GAP = 24      # pixels between the window and the menu
BACKGROUND = 0xD6D6D6
out = sys.argv[1]
workdir = tempfile.mkdtemp(prefix="quorvel-screenshot-")


def grab(desktop, path, box):
    x, y, w, h = box
    full = os.path.join(workdir, "full.png")
    subprocess.run(["import", "-window", "root", full], env=desktop.env, check=True, timeout=30)
    subprocess.run(["convert", full, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", path], check=True)


def around(boxes, screen):
    left = max(0, min(b[0] for b in boxes) - MARGIN)
    top = max(0, min(b[1] for b in boxes) - MARGIN)
    right = min(screen[0], max(b[0] + b[2] for b in boxes) + MARGIN)
    bottom = min(screen[1], max(b[1] + b[3] for b in boxes) + MARGIN)
    return left, top, right - left, bottom - top


try:
    with NetworkPair(TEST_NET_1) as network, \
            Desktop(workdir, tray="tint2", window_manager="xfwm4") as desktop:
        from harness.desktop import SCREEN
        os.environ.update(desktop.env)
        installation = Installation(os.path.join(workdir, "prefix"))
        home = os.path.join(workdir, "home-program")
        cwd = os.path.join(workdir, "cwd")
        os.makedirs(home)
        os.makedirs(cwd)
        x = desktop.x
        # A plain grey desktop behind the parts, as the gap between them.
        x.root.change_attributes(background_pixel=BACKGROUND)
        x.root.clear_area()
        x.sync()
        run = Run(installation, desktop, network, cwd, home, os.path.join(workdir, "program.log"))
        try:

            def main_window():
                for w in x.client_list():
                    if x.pid(w) == run.pid and x.is_viewable(w) and x.title(w) == "Quorvel":
                        if x.root_geometry(w)[2] > 16:
                            return w
                return None
            window = wait_until(main_window, 30, what="the window")
            app = wait_until(lambda: a11y.application(run.pid), 30, what="the program on the accessibility bus")
            wait_until(lambda: TEST_NET_1.address in [a11y.text(e) for top in a11y.children(app)
                                                      for e in a11y.find(top, {"TEXT"})], 30,
                       what="the address in the window")
            time.sleep(1.0)  # the frame drawn
            window_part = os.path.join(workdir, "window.png")
            grab(desktop, window_part, around([x.outer_geometry(window)], SCREEN))

            # "OK" into the tray, a press on the icon, the menu.
            button = [b for top in a11y.children(app) for b in a11y.find(top, {"PUSH_BUTTON"}, name_is="OK")][0]
            bx, by = a11y.center(button)
            desktop.xdotool("mousemove", bx, by)
            desktop.xdotool("click", 1)
            wait_until(lambda: main_window() is None, 20, what="the window to go into the tray")
            panel = wait_until(desktop.find_panel, 20, what="the panel")
            mask = x.d.display.info.resource_id_mask
            icons = wait_until(lambda: [w for w in x.all_windows(panel) if (w.id & ~mask) != (panel.id & ~mask)
                                        and x.is_viewable(w)], 20, what="the icon")
            ix, iy, iw, ih = x.root_geometry(icons[0])
            time.sleep(2.0)  # the menu has the address and the host name
            desktop.xdotool("mousemove", ix + iw // 2, iy + ih // 2)
            desktop.xdotool("click", 1)
            menus = wait_until(lambda: [w for w in x.override_redirect_windows() if x.pid(w) == run.pid
                                        and x.root_geometry(w)[3] > 30], 20, what="the menu")
            time.sleep(0.5)
            # The pointer off the menu, so that no row is highlighted.
            desktop.xdotool("mousemove", ix + iw // 2, SCREEN[1] - 1)
            time.sleep(0.5)
            menu_part = os.path.join(workdir, "menu.png")
            grab(desktop, menu_part, around([x.root_geometry(menus[0]), (ix, iy, iw, ih)], SCREEN))
            subprocess.run(["convert", window_part, "-size", "%dx1" % GAP, "xc:#%06x" % BACKGROUND, menu_part,
                            "-background", "#%06x" % BACKGROUND, "-gravity", "center", "+append", "-strip", out],
                           check=True)
        finally:
            run.stop()
    print(out)
finally:
    shutil.rmtree(workdir, ignore_errors=True)
PY

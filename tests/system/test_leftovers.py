"""A test that is killed leaves nothing running: not its bus, not its X server, not its panel.

ctest ends a test that runs too long with SIGKILL, and a crashing test never reaches its teardown.
Here a test of each kind is started as ctest starts it (its output into a pipe that is read until
it closes) and killed with SIGKILL in the middle of its run: the Qt backend's D-Bus tests, whose
private dbus-daemon once outlived them and kept ctest's pipe open for ever, and a desktop test with
its X server, buses, window manager, panel, program and network namespaces. Every process that was
the killed test's (seen as its descendant while it ran, known by pid and start time) must be gone
a few seconds later, its namespaces removed and its output pipe closed. Whatever is found left is
named in the failure and then ended here, by pid: it was started by the test this check started.
"""

import os
import select
import signal
import subprocess
import sys
import time
import unittest

from harness.netns import PREFIX, ip
from harness.procs import wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
GRACE = 15.0  # seconds the killed test's processes have to end


def start_time(pid):
    """The process's start time in clock ticks since boot (a pid and this name one process), or None."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[19]), int(fields[1])
    except (OSError, IndexError, ValueError):
        return None


def parent_of(pid):
    found = start_time(pid)
    return found[1] if found else None


def command(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return f.read().replace(b"\0", b" ").decode(errors="replace").strip()
    except OSError:
        return "?"


def descendants(root):
    """The live descendants of `root` as {pid: (start time, command line)}."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            parent = parent_of(int(entry))
            if parent is not None:
                children.setdefault(parent, []).append(int(entry))
    found, todo = {}, [root]
    while todo:
        for pid in children.get(todo.pop(), []):
            started = start_time(pid)
            if started is not None and pid not in found:
                found[pid] = (started[0], command(pid))
                todo.append(pid)
    return found


def alive(processes):
    """The ones of {pid: (start time, command)} that still run (the same process, not a new one on its pid)."""
    left = {}
    for pid, (started, cmd) in processes.items():
        now = start_time(pid)
        if now is not None and now[0] == started and not _zombie(pid):
            left[pid] = cmd
    return left


def _zombie(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


class KilledTest:
    """One test, started as ctest starts it, watched while it runs and killed with SIGKILL."""

    def __init__(self, argv, env=None):
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=write_end,
                                     stderr=write_end, start_new_session=True, cwd=HERE)
        os.close(write_end)
        self.pipe = read_end
        self.output = b""
        self.seen = {}

    def look(self):
        """Reads what the test printed and records its processes; gives the commands running now."""
        while select.select([self.pipe], [], [], 0)[0]:
            chunk = os.read(self.pipe, 65536)
            if not chunk:
                break
            self.output += chunk
        now = descendants(self.proc.pid)
        self.seen.update(now)
        return [cmd for _, cmd in now.values()]

    def kill(self):
        self.look()
        os.kill(self.proc.pid, signal.SIGKILL)
        self.proc.wait(10)

    def pipe_closed(self, timeout):
        """True once every writer of the output pipe has gone (what ctest waits for)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if select.select([self.pipe], [], [], 0.2)[0]:
                chunk = os.read(self.pipe, 65536)
                if not chunk:
                    return True
                self.output += chunk
        return False

    def close(self):
        """Ends what is still alive of the killed test (by pid), and the test itself if it still runs."""
        if self.proc.poll() is None:
            os.kill(self.proc.pid, signal.SIGKILL)
            self.proc.wait(10)
        for pid in alive(self.seen):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        os.close(self.pipe)


class LeftoversTest(unittest.TestCase):
    def start(self, argv, env=None):
        test = KilledTest(argv, env)
        self.addCleanup(test.close)
        return test

    def assert_nothing_left(self, test, what):
        closed = test.pipe_closed(GRACE)
        try:
            wait_until(lambda: not alive(test.seen), GRACE, interval=0.2, what="nothing left")
        except TimeoutError:
            pass
        left = alive(test.seen)
        self.assertFalse(left, "processes of the killed %s still run:\n%s" % (
            what, "\n".join("%d %s" % kv for kv in sorted(left.items()))))
        self.assertTrue(closed, "the killed %s's output pipe is still held open" % what)

    def test_killed_dbus_test_leaves_no_bus(self):
        binary = os.path.join(os.environ["QUORVEL_BUILD_DIR"], "bin", "qt_tests")
        if not os.access(binary, os.X_OK):
            self.skipTest("qt_tests is not built")
        # Round after round of the D-Bus tests, so that the kill comes in the middle of one.
        test = self.start([binary, "--gtest_filter=TrayOverDBusTest.*", "--gtest_repeat=-1"],
                          env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        wait_until(lambda: any(c.startswith("dbus-daemon") for c in test.look()), 30, interval=0.05,
                   what="the D-Bus tests' bus")
        time.sleep(1.0)  # the tests run on it (their output comes in blocks through the pipe)
        test.kill()
        self.assertTrue(any(cmd.startswith("dbus-daemon") for _, cmd in test.seen.values()), test.seen)
        self.assert_nothing_left(test, "D-Bus test")

    def test_killed_desktop_test_leaves_nothing(self):
        # The tray life on tint2: X server, session and accessibility buses, openbox, tint2, the
        # program in its namespace; killed once the program runs there.
        test = self.start([sys.executable, os.path.join(HERE, "run_test.py"),
                           "test_desktops.Tint2DesktopTest.test_tray_life_on_this_desktop"])
        wanted = ("Xvfb", "dbus-daemon", "at-spi-bus-launcher", "openbox", "tint2", "/bin/quorvel")

        def running():
            commands = test.look()
            return all(any(w in c for c in commands) for w in wanted)
        wait_until(running, 60, interval=0.1, what="the desktop test's desktop and program")
        time.sleep(1.0)
        namespaces = [PREFIX + str(test.proc.pid) + side for side in "ab"]
        self.addCleanup(lambda: [ip("netns", "del", ns, check=False) for ns in namespaces])
        self.assertTrue(set(namespaces) <= set(self.namespaces()), self.namespaces())
        test.kill()
        self.assert_nothing_left(test, "desktop test")
        wait_until(lambda: not set(namespaces) & set(self.namespaces()), GRACE, interval=0.2,
                   what="the killed test's namespaces to go")

    @staticmethod
    def namespaces():
        return [line.split()[0] for line in ip("netns", "list", check=False).stdout.splitlines() if line.split()]

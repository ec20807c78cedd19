"""The session bus of a test's desktop taken away and brought back, and a stand-in watcher in place of
a panel's (the sni_stand_in_watcher program of the build)."""

import os
import signal
import subprocess

from .procs import Child, read_log, wait_until
from .program import build_dir

STAND_IN_WATCHER = "sni_stand_in_watcher"


def stand_in_watcher_path():
    return os.path.join(build_dir(), "bin", STAND_IN_WATCHER)


def session_bus_child(desktop):
    for child in desktop.children:
        if child.name == "dbus-daemon":
            return child
    raise RuntimeError("the desktop has no session bus")


def kill_session_bus(desktop):
    """Kills the desktop's session bus (by its pid), as a crash of the bus would end it."""
    child = session_bus_child(desktop)
    child._signal(signal.SIGKILL)
    child.proc.wait(10)
    path = desktop.env["DBUS_SESSION_BUS_ADDRESS"].split("=", 1)[1]
    if os.path.exists(path):
        os.remove(path)


def restart_session_bus(desktop):
    """A new session bus at the address of the old one; the desktop stops it with the rest."""
    address = desktop.env["DBUS_SESSION_BUS_ADDRESS"]
    path = address.split("=", 1)[1]
    child = Child("dbus-daemon", ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address],
                  env=desktop.env, log_path=os.path.join(desktop.logdir, "dbus-2.log"))
    desktop.children.append(child)
    wait_until(lambda: os.path.exists(path) or not child.running(), 20, what="the new session bus")
    if not child.running():
        raise RuntimeError("the new dbus-daemon ended")


class StandInWatcher:
    """drop: how many registrations it drops before it keeps one ("all": it keeps none); answer:
    "never" (it leaves them unanswered) or how many milliseconds late it answers them."""

    def __init__(self, desktop, drop, log_name, answer=None):
        self.log_path = os.path.join(desktop.logdir, log_name + ".log")
        argv = [stand_in_watcher_path(), "--drop", str(drop)]
        if answer is not None:
            argv += ["--answer", str(answer)]
        self.child = Child("stand-in watcher", argv, env=desktop.env, log_path=self.log_path)
        wait_until(lambda: "ready" in self.output() or not self.child.running(), 20, what="the stand-in watcher")
        if not self.child.running():
            raise RuntimeError("the stand-in watcher ended: see %s" % self.log_path)

    def output(self):
        return read_log(self.log_path)

    def registrations(self):
        """[(name, "kept" or "dropped")] in their order."""
        return [tuple(line.split()[1:3]) for line in self.output().splitlines() if line.startswith("registered ")]

    def stop(self):
        self.child.stop()

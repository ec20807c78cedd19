#!/usr/bin/env python3
"""Runs one system test (module.Class.test_name) for ctest.

Exit status: 0 passed, 1 failed, 77 skipped (not root, or a tool the test needs is missing).
"""

import importlib.util
import os
import shutil
import signal
import sys
import unittest

SKIP = 77
TOOLS = ["Xvfb", "openbox", "tint2", "xdotool", "dbus-daemon", "dbus-send", "ip", "cmake"]
FILES = ["/usr/libexec/at-spi-bus-launcher"]
MODULES = ["pyatspi", "Xlib"]


def missing_prerequisites():
    if os.geteuid() != 0:
        return "needs root (network namespaces)"
    for tool in TOOLS:
        if shutil.which(tool) is None:
            return "tool %s is missing" % tool
    for path in FILES:
        if not os.path.exists(path):
            return "%s is missing" % path
    for module in MODULES:
        if importlib.util.find_spec(module) is None:
            return "python module %s is missing" % module
    if "QUORVEL_BUILD_DIR" not in os.environ:
        return "QUORVEL_BUILD_DIR is not set"
    return None


def main():
    if len(sys.argv) != 2:
        print("usage: run_test.py module.Class.test_name", file=sys.stderr)
        return 2
    reason = missing_prerequisites()
    if reason:
        print("SKIPPED: " + reason)
        return SKIP

    # ctest ends a test that runs too long with SIGTERM: turn that into an exception, so that the
    # namespaces and the desktop are still removed.
    def interrupted(signum, frame):
        raise SystemExit("interrupted by signal %d" % signum)
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, interrupted)

    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    suite = unittest.defaultTestLoader.loadTestsFromName(sys.argv[1])
    result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite)
    if result.testsRun == 0:
        return 1
    if not result.wasSuccessful():
        return 1
    # A test counts as skipped when it skipped as a whole, not when one of its steps did.
    if len([t for t, _ in result.skipped if getattr(t, "test_case", None) is None]) == result.testsRun:
        return SKIP
    return 0


if __name__ == "__main__":
    sys.exit(main())

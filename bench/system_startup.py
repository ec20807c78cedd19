#!/usr/bin/env python3
"""Start-up of the real program against a bare Qt window with the same three widgets.

Both run alternately on the same private desktop (Xvfb, openbox, tint2), from a fresh working
directory each time. Measured per run: the time from starting the process to its window being on
the screen, and the peak resident memory (VmHWM) once the window is up and a tick has run. Prints
the medians and the ratios against their targets: start-up 1.2x, memory 1.1x of the bare window.
With --wine-program, quorvel.exe of the Windows build runs alternately with them under Wine on the
same desktop, and its two figures are printed beside the Linux ones (no targets for them).
Needs no root: the program looks up the machine's own interfaces, which sends nothing anywhere.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "system"))

from harness.desktop import Desktop  # noqa: E402

TARGET_STARTUP = 1.2
TARGET_MEMORY = 1.1


def peak_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def own_window(x, proc):
    """A viewable top-level of the process."""
    for w in x.client_list():
        if x.pid(w) == proc.pid and x.is_viewable(w):
            return w
    return None


def one_run(desktop, argv, env, settle, window_of=own_window):
    """From the start of the process to its window on the screen, then the peak resident memory
    of the process once it has settled; the window is closed again."""
    cwd = tempfile.mkdtemp(prefix="quorvel-bench-")
    x = desktop.x
    try:
        start = time.monotonic()
        proc = subprocess.Popen(argv, cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        window = None
        while window is None:
            if proc.poll() is not None:
                raise RuntimeError("%s ended before it showed a window" % argv[-1])
            window = window_of(x, proc)
            if window is None:
                time.sleep(0.002)
        shown = time.monotonic() - start
        time.sleep(settle)
        memory = peak_kib(proc.pid)
        x.request_close(window)
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
        return shown, memory
    finally:
        shutil.rmtree(cwd, ignore_errors=True)


def wine_loader():
    # Debian keeps the 64-bit loader out of PATH; the plain "wine" wrapper asks for a 32-bit one.
    path = "/usr/lib/wine/wine64"
    return path if os.access(path, os.X_OK) else (shutil.which("wine64") or shutil.which("wine"))


def wine_window(x, proc):
    """The Windows program's main window: titled "Quorvel" and larger than its taskbar entry. The
    process that runs quorvel.exe is the one started (Wine's own processes, wineserver and the
    desktop's explorer, serve every program and are not counted)."""
    for w in x.client_list():
        if x.is_viewable(w) and x.title(w) == "Quorvel":
            _, _, width, height = x.root_geometry(w)
            if width > 16 and height > 16:
                return w
    return None


def wine_argv(program):
    return [wine_loader(), "Z:" + program.replace("/", "\\")]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True, help="the built program (bin/quorvel)")
    parser.add_argument("--bare", required=True, help="the bare window (bin/bare_window)")
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--settle", type=float, default=1.5, help="seconds to wait before reading memory")
    parser.add_argument("--wine-program", help="also quorvel.exe of the Windows build, under Wine, on the "
                        "same desktop: its figures are printed beside the others (no targets)")
    args = parser.parse_args()
    args.program = os.path.abspath(args.program)
    args.bare = os.path.abspath(args.bare)
    wine = os.path.abspath(args.wine_program) if args.wine_program else None

    for tool in ("Xvfb", "openbox", "tint2", "dbus-daemon") + (("wineserver",) if wine else ()):
        if shutil.which(tool) is None:
            print("skipped: %s is missing" % tool)
            return 0

    workdir = tempfile.mkdtemp(prefix="quorvel-bench-desktop-")
    wine_env = None
    try:
        # No accessibility bus for the measurement: a screen reader is not what is measured.
        with Desktop(workdir, accessibility=False) as desktop:
            env = dict(desktop.env)
            results = {"program": [], "bare": [], "wine": []}
            if wine:
                # A Wine prefix of the run's own, made before anything is timed; its server is kept
                # up between the runs (as in a session, where other programs keep it up) and ended
                # with the run, which takes its processes with it: none of them is anyone else's.
                wine_env = dict(env, WINEPREFIX=os.path.join(workdir, "wine-prefix"), WINEARCH="win64",
                                WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
                subprocess.run([wine_loader(), "wineboot", "-i"], env=wine_env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, timeout=300)
                subprocess.run(["wineserver", "-w"], env=wine_env, timeout=120)
                subprocess.run(["wineserver", "-p"], env=wine_env, timeout=30)
                one_run(desktop, wine_argv(wine), wine_env, 0.2, wine_window)
            # One unmeasured run each warms the file cache for both.
            one_run(desktop, [args.program], env, 0.2)
            one_run(desktop, [args.bare], env, 0.2)
            for _ in range(args.runs):
                results["program"].append(one_run(desktop, [args.program], env, args.settle))
                results["bare"].append(one_run(desktop, [args.bare], env, args.settle))
                if wine:
                    results["wine"].append(one_run(desktop, wine_argv(wine), wine_env, args.settle, wine_window))
            if wine:
                subprocess.run(["wineserver", "-k"], env=wine_env, timeout=60)
                wine_env = None
    finally:
        if wine_env is not None:
            subprocess.run(["wineserver", "-k"], env=wine_env, timeout=60)
        shutil.rmtree(workdir, ignore_errors=True)

    def med(name, index):
        return statistics.median(r[index] for r in results[name])

    startup_ratio = med("program", 0) / med("bare", 0)
    memory_ratio = med("program", 1) / med("bare", 1)
    print("runs: %d each, alternating" % args.runs)
    print("start to window shown: program %.1f ms, bare window %.1f ms" % (med("program", 0) * 1000,
                                                                         med("bare", 0) * 1000))
    print("startup ratio: %.2fx (target %.1fx) %s" % (startup_ratio, TARGET_STARTUP,
                                                       "ok" if startup_ratio <= TARGET_STARTUP else "OVER"))
    print("peak memory: program %d KiB, bare window %d KiB" % (med("program", 1), med("bare", 1)))
    print("memory ratio: %.2fx (target %.1fx) %s" % (memory_ratio, TARGET_MEMORY,
                                                      "ok" if memory_ratio <= TARGET_MEMORY else "OVER"))
    if wine:
        print("beside them, quorvel.exe under Wine (no targets):")
        print("  start to window shown: %.1f ms under Wine, %.1f ms on Linux"
              % (med("wine", 0) * 1000, med("program", 0) * 1000))
        print("  peak memory: %d KiB under Wine, %d KiB on Linux" % (med("wine", 1), med("program", 1)))
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Idle CPU of the running program over 60 s against the floor of its 60 ticks' lookups.

Starts a private desktop (Xvfb, openbox and a session bus; tint2 with a tray too when asked), starts
the program from a fresh working directory, waits until its window is on the screen and has settled,
then reads the process's utime + stime (/proc/PID/stat) at the start and after 60 s. The program
does nothing in that time but its once-a-second refresh: each tick is one host-name and two address
lookups. The floor is what those lookups' system calls cost when made directly, measured in the same
run by the tick bench (`ui_tick --floor-us`, the CPU microseconds of one tick's system calls), times
the number of ticks in the interval. Measured alongside: the same calls paced once a second, asleep
in between, as the program's timer paces them. Prints the CPU seconds, the share of one core and
the ratios.
With --wayland it compares instead two programs idle side by side over the same interval: one under
X11 (QT_QPA_PLATFORM=xcb on Xvfb) and one as a Wayland client of weston (its X11 backend inside the
same Xvfb), and prints the CPU of the Wayland one against the X11 one as a ratio (target: at most
1.2); with --bare, a bare Qt window with a one-second timer runs alongside on both, which
shows how much of the difference is the toolkit's own cost of waking up on Wayland; the program
also runs a third time on weston without the title bar Qt draws there itself (client-side
decorations), which is where that cost lies.
Everything started here is stopped again, also on failure. Needs no root: the lookups read the
machine's own interfaces, which sends nothing anywhere.
"""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "system"))

from harness.desktop import Desktop  # noqa: E402
from harness.procs import Child, wait_until  # noqa: E402

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def stat_cpu_seconds(pid):
    """utime + stime of the whole process (all its threads, also those already gone)."""
    with open("/proc/%d/stat" % pid) as f:
        text = f.read()
    # The command name is in parentheses and may hold blanks: the fields count from its end.
    fields = text[text.rindex(")") + 2:].split()
    utime, stime = int(fields[11]), int(fields[12])  # fields 14 and 15 of the whole line
    return (utime + stime) / CLOCK_TICKS


def scheduler_cpu_seconds(pid):
    """The scheduler's run time of the process's threads now, in nanosecond steps."""
    total = 0
    task_dir = "/proc/%d/task" % pid
    for tid in os.listdir(task_dir):
        try:
            with open(os.path.join(task_dir, tid, "schedstat")) as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError, ValueError):
            pass
    return total / 1e9


def tick_floor_us(tick_bench, runs):
    values = []
    for _ in range(runs):
        out = subprocess.run([tick_bench, "--floor-us"], capture_output=True, text=True, timeout=120,
                             check=True).stdout
        values.append(float(out.split()[0]))
    return statistics.median(values)


def find_window(desktop, pid):
    for w in desktop.x.client_list():
        if desktop.x.pid(w) == pid and desktop.x.is_viewable(w):
            return w
    return None


def windows_of(desktop, pid):
    return [w for w in desktop.x.client_list() if desktop.x.pid(w) == pid and desktop.x.is_viewable(w)]


def log_tail(logdir):
    """The end of what the program printed, for an error message (the log goes with the desktop)."""
    try:
        with open(os.path.join(logdir, "quorvel.log"), errors="replace") as f:
            text = f.read()[-2000:].strip()
    except OSError:
        return ""
    return (":\n" + text) if text else " (it printed nothing)"


def measure(desktop, program, tick_bench, seconds, settle, logdir):
    cwd = tempfile.mkdtemp(prefix="quorvel-bench-idle-")
    child = None
    paced = None
    try:
        child = Child("quorvel", [program], env=dict(desktop.env, QT_QPA_PLATFORM="xcb"), cwd=cwd,
                      log_path=os.path.join(logdir, "quorvel.log"))
        wait_until(lambda: find_window(desktop, child.pid) is not None or not child.running(), 30,
                   interval=0.01, what="the program's window")
        window = find_window(desktop, child.pid)
        if window is None:
            raise RuntimeError("the program ended before it showed its window" + log_tail(logdir))
        time.sleep(settle)

        start_wall = time.monotonic()
        start_stat = stat_cpu_seconds(child.pid)
        start_sched = scheduler_cpu_seconds(child.pid)
        # Alongside, the same system calls paced as the timer paces the ticks: once a second.
        paced = subprocess.Popen([tick_bench, "--floor-paced", str(int(round(seconds)))],
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        time.sleep(seconds)
        end_stat = stat_cpu_seconds(child.pid)
        end_sched = scheduler_cpu_seconds(child.pid)
        elapsed = time.monotonic() - start_wall
        paced_out, _ = paced.communicate(timeout=30)
        paced_us = float(paced_out.split()[0]) if paced.returncode == 0 and paced_out.strip() else None
        if not child.running():
            raise RuntimeError("the program ended during the measurement" + log_tail(logdir))
        # An error box would mean a lookup failed: then the ticks were not what is measured here.
        extra = len(windows_of(desktop, child.pid)) - 1

        desktop.x.request_close(window)
        try:
            child.proc.wait(10)
        except subprocess.TimeoutExpired:
            pass
        return {"elapsed": elapsed, "stat": end_stat - start_stat, "sched": end_sched - start_sched,
                "extra_windows": extra, "paced_us": paced_us}
    finally:
        if paced is not None and paced.poll() is None:
            paced.kill()
            paced.wait()
        if child is not None:
            child.stop()
        shutil.rmtree(cwd, ignore_errors=True)


UNDECORATED = "Wayland without Qt's title bar"


def wayland_against_x11(program, seconds, settle, bare=None):
    """Both programs at once on one desktop, the X11 one on Xvfb and the Wayland one on weston (a
    window of the same Xvfb): the same interval, the same load on the machine. With a bare window
    (bare_window --tick: the same three widgets and a one-second timer, nothing else) the same pair
    of it runs alongside, which tells the toolkit's own cost of a wake-up on each platform from
    what the program adds to it."""
    for tool in ("Xvfb", "openbox", "dbus-daemon", "weston"):
        if shutil.which(tool) is None:
            print("skipped: %s is missing" % tool)
            return 0
    # A Wayland client goes on setting up for a while after its window shows (buffers, the
    # compositor's outputs, fonts): both settle long enough for that to be over.
    settle = max(settle, 30.0)
    workdir = tempfile.mkdtemp(prefix="quorvel-bench-desktop-")
    children = {}
    runs = [("program", [program])] + ([("bare window", [bare, "--tick"])] if bare else [])
    try:
        with Desktop(workdir, tray=None, accessibility=False, wayland=True) as desktop:
            envs = {"X11": dict(desktop.env, QT_QPA_PLATFORM="xcb"), "Wayland": dict(desktop.program_env)}
            for what, argv in runs:
                for platform, env in envs.items():
                    key = (what, platform)
                    cwd = os.path.join(workdir, "cwd-%s-%s" % (what.replace(" ", "-"), platform))
                    os.makedirs(cwd)
                    log = os.path.join(desktop.logdir, "%s-%s.log" % (what.replace(" ", "-"), platform))
                    children[key] = Child(what, argv, env=env, cwd=cwd, log_path=log)
            # On weston Qt draws the title bar itself (client-side decorations): the same program
            # once more without them shows what they cost an idle second.
            cwd = os.path.join(workdir, "cwd-program-undecorated")
            os.makedirs(cwd)
            children[("program", UNDECORATED)] = Child(
                "program", [program], env=dict(envs["Wayland"], QT_WAYLAND_DISABLE_WINDOWDECORATION="1"),
                cwd=cwd, log_path=os.path.join(desktop.logdir, "program-undecorated.log"))
            time.sleep(settle)
            start = {key: scheduler_cpu_seconds(c.pid) for key, c in children.items()}
            start_stat = {key: stat_cpu_seconds(c.pid) for key, c in children.items()}
            start_wall = time.monotonic()
            time.sleep(seconds)
            elapsed = time.monotonic() - start_wall
            used = {key: scheduler_cpu_seconds(c.pid) - start[key] for key, c in children.items()}
            used_stat = {key: stat_cpu_seconds(c.pid) - start_stat[key] for key, c in children.items()}
            for key, c in children.items():
                if not c.running():
                    print("failed (%s, %s): it ended%s" % (key[0], key[1], log_tail(desktop.logdir)))
                    return 1
    except (RuntimeError, TimeoutError, OSError, subprocess.SubprocessError) as e:
        print("failed: %s" % e)
        return 1
    finally:
        for c in children.values():
            c.stop()
        shutil.rmtree(workdir, ignore_errors=True)
    print("interval: %.1f s, all idle at the same time after %.0f s" % (elapsed, settle))
    ticks = max(1, int(round(elapsed)))
    extra_ms = {}
    for what, _ in runs:
        for platform in ("X11", "Wayland") + ((UNDECORATED,) if what == "program" else ()):
            key = (what, platform)
            print("%s, %s: CPU %.3f s (utime+stime), %.4f s scheduler time, %.3f%% of one core, "
                  "%.3f ms a second" % (what, platform, used_stat[key], used[key],
                                        100.0 * used[key] / elapsed, 1000.0 * used[key] / ticks))
        x11, wayland = used[(what, "X11")], used[(what, "Wayland")]
        extra_ms[what] = 1000.0 * (wayland - x11) / ticks
        print("%s: Wayland costs %.3f ms a second more than X11" % (what, extra_ms[what]))
    x11 = used[("program", "X11")]
    print("ratio (program on Wayland against X11, scheduler time): %.2f (target <= 1.2)"
          % (used[("program", "Wayland")] / x11 if x11 > 0 else 0.0))
    print("ratio (program on Wayland without Qt's own title bar against X11): %.2f"
          % (used[("program", UNDECORATED)] / x11 if x11 > 0 else 0.0))
    if bare:
        bx11 = used[("bare window", "X11")]
        print("ratio (bare window on Wayland against X11): %.2f" % (used[("bare window", "Wayland")] / bx11
                                                                 if bx11 > 0 else 0.0))
        print("the program's own part of the Wayland extra: %.3f ms a second (the rest is the toolkit's)"
              % (extra_ms["program"] - extra_ms["bare window"]))
    return 0


def stop_on_term(signum, frame):
    # A plain exit, so that every finally block stops what it started.
    raise SystemExit("stopped by signal %d" % signum)


def main():
    signal.signal(signal.SIGTERM, stop_on_term)
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True, help="the built program (bin/quorvel)")
    parser.add_argument("--tick-bench", help="the tick bench (bin/ui_tick)")
    parser.add_argument("--seconds", type=float, default=60.0, help="length of the measurement")
    parser.add_argument("--settle", type=float, default=2.0,
                        help="seconds between the window showing and the first reading")
    parser.add_argument("--panel", action="store_true", help="run tint2 with a tray on the desktop too")
    parser.add_argument("--wayland", action="store_true",
                        help="compare idle CPU as a Wayland client of weston against X11")
    parser.add_argument("--bare", help="with --wayland: the bare window (bin/bare_window), run alongside")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    if args.wayland:
        bare = os.path.abspath(args.bare) if args.bare else None
        return wayland_against_x11(program, args.seconds, args.settle, bare)
    if not args.tick_bench:
        parser.error("--tick-bench is needed")
    tick_bench = os.path.abspath(args.tick_bench)

    tools = ["Xvfb", "openbox", "dbus-daemon"] + (["tint2"] if args.panel else [])
    for tool in tools:
        if shutil.which(tool) is None:
            print("skipped: %s is missing" % tool)
            return 0

    # The floor, from the same run: the median of three runs of the tick bench's floor alone.
    floor_before = tick_floor_us(tick_bench, 3)

    workdir = tempfile.mkdtemp(prefix="quorvel-bench-desktop-")
    try:
        with Desktop(workdir, tray="tint2" if args.panel else None, accessibility=False) as desktop:
            result = measure(desktop, program, tick_bench, args.seconds, args.settle, desktop.logdir)
    except (RuntimeError, TimeoutError, OSError, subprocess.SubprocessError) as e:
        print("failed: %s" % e)
        return 1
    finally:
        shutil.rmtree(workdir, ignore_errors=True)

    # Once more afterwards, so that a change in the machine's load shows.
    floor_after = tick_floor_us(tick_bench, 3)
    floor_us = (floor_before + floor_after) / 2

    elapsed = result["elapsed"]
    ticks = int(round(elapsed))  # one tick a second
    floor_s = ticks * floor_us / 1e6
    used = result["stat"]
    print("interval: %.1f s, %d ticks" % (elapsed, ticks))
    print("per-tick floor (system calls of 1 host-name and 2 address lookups, direct): "
          "%.1f us (%.1f before, %.1f after)" % (floor_us, floor_before, floor_after))
    print("program CPU (utime+stime): %.2f s, %.3f%% of one core" % (used, 100.0 * used / elapsed))
    print("program CPU (scheduler run time of its threads): %.4f s, %.3f%% of one core"
          % (result["sched"], 100.0 * result["sched"] / elapsed))
    print("floor for %d ticks: %.4f s" % (ticks, floor_s))
    if result["extra_windows"] > 0:
        print("note: the program had %d more window(s) open (an error box?)" % result["extra_windows"])
    print("scheduler-time ratio: %.2f" % (result["sched"] / floor_s if floor_s > 0 else 0.0))
    if result["paced_us"]:
        # The floor above runs its calls back to back; paced once a second, each tick's calls also
        # pay for the wake-up and for caches gone cold in the second between.
        paced_s = ticks * result["paced_us"] / 1e6
        print("paced floor (the same calls once a second, alongside): %.1f us per tick, %.4f s"
              % (result["paced_us"], paced_s))
        if paced_s > 0:
            print("ratio against the paced floor: %.2f (scheduler time %.2f)" % (used / paced_s,
                                                                               result["sched"] / paced_s))
    print("ratio: %.2f" % (used / floor_s if floor_s > 0 else 0.0))
    return 0


if __name__ == "__main__":
    sys.exit(main())

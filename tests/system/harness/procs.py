"""Child processes that the harness starts and must stop again, whatever happens.

A test stops what it started in its teardown. For a test that never gets there (killed with
SIGKILL, as ctest's timeout does, or dying in the interpreter) two things more:
- every child gets SIGTERM from the kernel when the test process ends (PR_SET_PDEATHSIG);
- a warden process, started with the first child and no descendant of the test process (so that
  ctest's timeout, which kills the test process's whole tree, spares it), holds one end of a pipe
  whose other end only the test process has. When the test process ends, however it ends, the pipe closes and the warden
  ends everything the test started: every process of the children's sessions (each child starts a
  session of its own) and every process that carries this test process's mark in its environment
  (which the children's own children inherit, also those that leave the session), then removes the
  network namespaces the test made. It touches nothing else.
"""

import ctypes
import os
import select
import signal
import subprocess
import sys
import time
import uuid

# The environment variable every child (and what it starts) carries: the test process's own mark.
MARK_VARIABLE = "QUORVEL_TEST_RUN"
MARK = "%d-%s" % (os.getpid(), uuid.uuid4().hex[:12])

_PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL(None, use_errno=True)
_PARENT = os.getpid()


def _die_with_the_test():
    """Runs in the child between fork and exec: SIGTERM when the test process ends."""
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGTERM, 0, 0, 0)
    if os.getppid() != _PARENT:
        os._exit(1)  # the test ended before the request took hold


class _Warden:
    """The process that cleans up after a test process that could not (see above)."""

    def __init__(self):
        self.proc = None

    def tell(self, kind, value):
        if self.proc is None:
            if os.getpid() != _PARENT:
                return  # a forked copy of the test process: its parent's warden covers it
            self.proc = subprocess.Popen(
                [sys.executable, "-I", os.path.abspath(__file__), "--warden", MARK],
                stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                start_new_session=True)
            # The warden forks away at once (see _warden_main): what is waited for here is the
            # first process, which has ended by then.
            self.proc.wait(30)
        self.proc.stdin.write(("%s %s\n" % (kind, value)).encode())
        self.proc.stdin.flush()


_warden = _Warden()


def watch_session(sid):
    """The warden ends every process of this session once the test process has ended."""
    _warden.tell("session", sid)


def watch_namespace(name):
    """The warden removes this network namespace once the test process has ended."""
    _warden.tell("netns", name)


def marked_env(env=None):
    env = dict(os.environ if env is None else env)
    env[MARK_VARIABLE] = MARK
    return env


class Scoped:
    """Something started with start() and stopped with stop(): used as a context manager, what a
    failed start() had already made is stopped again before the error goes on."""

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()
        return False


class Child:
    """One started process, in a session of its own; stop() ends it (and its process group),
    politely first."""

    def __init__(self, name, argv, env=None, cwd=None, log_path=None, pass_fds=(), new_group=True):
        self.name = name
        self.argv = list(argv)
        self._log = open(log_path, "ab") if log_path else subprocess.DEVNULL
        self.proc = subprocess.Popen(
            self.argv, env=marked_env(env), cwd=cwd, stdin=subprocess.DEVNULL, stdout=self._log,
            stderr=subprocess.STDOUT if log_path else subprocess.DEVNULL,
            pass_fds=pass_fds, start_new_session=new_group, preexec_fn=_die_with_the_test)
        self._session = self.proc.pid if new_group else None
        if self._session is not None:
            watch_session(self._session)

    @property
    def pid(self):
        return self.proc.pid

    def running(self):
        return self.proc.poll() is None

    def stop(self, grace=5.0):
        if self.running():
            self._signal(signal.SIGTERM)
            try:
                self.proc.wait(grace)
            except subprocess.TimeoutExpired:
                self._signal(signal.SIGKILL)
                self.proc.wait(5)
        if self._session is not None and not self.running():
            _warden.tell("stopped", self._session)
            self._session = None
        if self._log is not subprocess.DEVNULL:
            self._log.close()
            self._log = subprocess.DEVNULL

    def _signal(self, sig):
        # Only this child's own group: it was started in a session of its own.
        try:
            os.killpg(self.proc.pid, sig)
        except ProcessLookupError:
            pass


def wait_until(predicate, timeout, interval=0.05, what="condition"):
    """Polls predicate until it gives something true; gives that, or raises TimeoutError."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise TimeoutError("timed out after %.1f s waiting for %s" % (timeout, what))
        time.sleep(interval)


# --- the warden ---------------------------------------------------------------------------------------

def process_session(pid):
    """The session id of a process, or None when it is gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return int(f.read().rsplit(")", 1)[1].split()[3])
    except (OSError, IndexError, ValueError):
        return None


def process_marked(pid, mark):
    try:
        with open("/proc/%d/environ" % pid, "rb") as f:
            return ("%s=%s" % (MARK_VARIABLE, mark)).encode() in f.read().split(b"\0")
    except OSError:
        return False


def sessions_in_use(sessions):
    """The ones of `sessions` that some process still belongs to."""
    used = set()
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            sid = process_session(int(entry))
            if sid in sessions:
                used.add(sid)
    return used


def left_behind(sessions, mark, own=()):
    """The pids of the processes in `sessions` or carrying `mark`, but none of `own`."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        pid = int(entry)
        if pid in own:
            continue
        if process_session(pid) in sessions or process_marked(pid, mark):
            found.append(pid)
    return found


def _warden_main(mark):
    # Not a child of the test process: ctest ends a test that runs too long by killing the test
    # process and its descendants, and the warden must outlive that to end what escaped it.
    if os.fork() > 0:
        os._exit(0)
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, signal.SIG_IGN)
    sessions, namespaces = set(), []
    pending = b""
    while True:  # until the test process has ended
        ready, _, _ = select.select([0], [], [], 1.0)
        if not ready:
            # A session nobody is in any more is forgotten: its number may be given to another.
            sessions &= sessions_in_use(sessions)
            continue
        chunk = os.read(0, 4096)
        if not chunk:
            break
        pending += chunk
        *lines, pending = pending.split(b"\n")
        for line in lines:
            kind, _, value = line.decode().strip().partition(" ")
            if kind == "session":
                sessions.add(int(value))
            elif kind == "stopped":
                sessions.discard(int(value))
            elif kind == "netns":
                namespaces.append(value)
    own = {os.getpid()}
    # Politely first (an X server removes its socket), then for certain.
    for sig, grace in ((signal.SIGTERM, 3.0), (signal.SIGKILL, 5.0)):
        deadline = time.monotonic() + grace
        while True:
            pids = left_behind(sessions, mark, own)
            if not pids or time.monotonic() >= deadline:
                break
            for pid in pids:
                try:
                    os.kill(pid, sig)
                except ProcessLookupError:
                    pass
            time.sleep(0.1)
    for name in namespaces:
        subprocess.run(["ip", "netns", "del", name], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["rm", "-rf", os.path.join("/etc/netns", name)])


def read_log(path):
    """What a process has written to its log so far; empty when there is none yet."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return ""


if __name__ == "__main__" and len(sys.argv) == 3 and sys.argv[1] == "--warden":
    _warden_main(sys.argv[2])

"""Child processes that the harness starts and must stop again, whatever happens."""

import os
import signal
import subprocess
import time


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
    """One started process; stop() ends it (and its process group), politely first."""

    def __init__(self, name, argv, env=None, cwd=None, log_path=None, pass_fds=(), new_group=True):
        self.name = name
        self.argv = list(argv)
        self._log = open(log_path, "ab") if log_path else subprocess.DEVNULL
        self.proc = subprocess.Popen(
            self.argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=self._log,
            stderr=subprocess.STDOUT if log_path else subprocess.DEVNULL,
            pass_fds=pass_fds, start_new_session=new_group)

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

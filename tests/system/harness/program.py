"""The program as a user has it: installed into a prefix, started from a working directory of its own."""

import glob
import os
import shutil
import subprocess

from .procs import Child, read_log

PROGRAM = "quorvel"
MODULE = "libwsock32.so"


def build_dir():
    return os.environ["QUORVEL_BUILD_DIR"]


def fakes_dir():
    return os.environ.get("QUORVEL_FAKES_DIR", os.path.join(build_dir(), "tests", "fakes"))


def fake_module(variant):
    path = os.path.join(fakes_dir(), variant, MODULE)
    if not os.path.exists(path):
        raise FileNotFoundError("stand-in module %s is not built (%s)" % (variant, path))
    return path


class Installation:
    """`cmake --install` of the build into a prefix of the test's own."""

    def __init__(self, prefix):
        self.prefix = prefix
        out = subprocess.run(["cmake", "--install", build_dir(), "--prefix", prefix], capture_output=True,
                             text=True, timeout=120)
        if out.returncode != 0:
            raise RuntimeError("cmake --install failed:\n" + out.stdout + out.stderr)
        self.binary = os.path.join(prefix, "bin", PROGRAM)
        if not os.access(self.binary, os.X_OK):
            raise RuntimeError("the installation has no %s" % self.binary)
        modules = glob.glob(os.path.join(prefix, "lib*", "quorvel", MODULE)) + \
            glob.glob(os.path.join(prefix, "lib*", "*", "quorvel", MODULE))
        if len(modules) != 1:
            raise RuntimeError("expected one installed %s, found %s" % (MODULE, modules))
        self.module = modules[0]

    def remove_module(self):
        """Takes the sockets module away, as on a machine where it was never installed."""
        if os.path.exists(self.module):
            os.remove(self.module)

    def replace_module(self, variant):
        """Puts a stand-in module where the program looks for its sockets module."""
        self.remove_module()
        shutil.copy(fake_module(variant), self.module)


class Run:
    """One run of the installed program inside the test's network namespace."""

    def __init__(self, installation, desktop, network, cwd, home, log_path, env=None):
        self.cwd = cwd
        # On a Wayland desktop the program is the compositor's client; everything else sees X.
        env = dict(desktop.program_env or desktop.env, **(env or {}))
        env["HOME"] = home
        self.log_path = log_path
        self.child = Child(PROGRAM, network.exec_prefix() + [installation.binary], env=env, cwd=cwd,
                           log_path=log_path)

    @property
    def pid(self):
        return self.child.pid

    def running(self):
        return self.child.running()

    def signal(self, sig):
        """Sends a signal to the program itself (not its group)."""
        os.kill(self.child.pid, sig)

    def wait(self, timeout):
        """Gives the exit status, or None when the program is still running after timeout seconds."""
        try:
            return self.child.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def output(self):
        return read_log(self.log_path)

    def stop(self):
        self.child.stop(grace=3)

#!/usr/bin/env python3
"""The Debian package, built, checked, installed on this machine, run and removed again.

One run, as a user meets the package: tools/package.sh builds the .deb, and the package target of
the suite's own build (installed under /usr/local, say) must make the same package; lintian, appstreamcli and
desktop-file-validate check it; `apt-get install ./quorvel_*.deb` installs it; every library the
installed binaries need (ldd), and every shared object the running program has mapped, must come
from a package in the dependency closure of what the package declares; the installed program
shows its window under Xvfb and loads the installed sockets module; `apt-get remove` leaves only
the conffile, and `apt-get purge` nothing at all.

Installs into the machine itself (a clean root made with debootstrap costs more than the suite's
time allows), so it needs root and refuses to run where a quorvel package or program is already
installed. Exit status: 0 passed, 1 failed, 77 skipped.
"""

import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "system"))

from harness.desktop import Desktop  # noqa: E402
from harness.procs import Child, wait_until  # noqa: E402

SKIP = 77
PACKAGE = "quorvel"
TITLE = "Quorvel"
APP_ID = "org.quorvel.Quorvel"
TOOLS = ["apt-get", "dpkg", "dpkg-deb", "dpkg-query", "dpkg-shlibdeps", "cpack", "lintian", "appstreamcli",
         "desktop-file-validate", "ldd", "Xvfb", "openbox", "dbus-daemon"]
WAIT = 30.0
# Loaded by a library only when it is there, and not missed when it is not: Qt's X11 plugin opens
# libXcursor for themed cursors (libXrender comes with it) and falls back to the server's cursors.
OPTIONAL_LOADS = {"libXcursor.so.1", "libXrender.so.1"}


def run(argv, **kwargs):
    """Runs a command; gives its output, fails the test with the output when it fails."""
    out = subprocess.run(argv, capture_output=True, text=True, **kwargs)
    if out.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s%s" % (" ".join(argv), out.returncode, out.stdout, out.stderr))
    return out.stdout


def installed(package):
    out = subprocess.run(["dpkg-query", "-W", "-f=${db:Status-Status}", package], capture_output=True, text=True)
    return out.returncode == 0 and out.stdout.strip() not in ("", "not-installed")


def missing_prerequisites():
    if os.geteuid() != 0:
        return "needs root (installs the package)"
    for tool in TOOLS:
        if shutil.which(tool) is None:
            return "tool %s is missing" % tool
    if installed(PACKAGE):
        return "a %s package is installed already; the test would remove it" % PACKAGE
    if os.path.exists("/usr/bin/quorvel"):
        return "/usr/bin/quorvel exists already; the test would replace it"
    return None


def path_candidates(path):
    """`path` and the names dpkg may know it by (the link resolved, either side of the /usr merge)."""
    candidates = [path, os.path.realpath(path)]
    for p in list(candidates):
        if p.startswith("/usr/lib/") or p.startswith("/usr/bin/"):
            candidates.append(p[len("/usr"):])
        elif p.startswith("/lib/") or p.startswith("/bin/"):
            candidates.append("/usr" + p)
    return candidates


# path -> the packages that own it as dpkg lists them ("libfoo1:amd64, libfoo2:amd64"), or None.
_owners = {}


def learn_owners(paths):
    """Asks dpkg once for every path (and its other names) not asked about before: each dpkg-query
    call reads the whole file database, so one call for many paths costs what one path costs."""
    wanted = sorted({c for path in paths for c in path_candidates(path) if c not in _owners})
    if not wanted:
        return
    out = subprocess.run(["dpkg-query", "-S"] + wanted, capture_output=True, text=True)
    for line in out.stdout.splitlines():
        # "libfoo1:amd64, libbar:amd64: /usr/lib/..."; "diversion by x from: /path" is no owner.
        if line.startswith("diversion by ") or ": " not in line:
            continue
        owners, found = line.rsplit(": ", 1)
        _owners[found.strip()] = owners.strip()
    for c in wanted:
        _owners.setdefault(c, None)


def owners_of(path):
    """Every package that owns `path` itself, as dpkg lists them, or None."""
    learn_owners([path])
    return _owners.get(path)


def owning_package(path):
    """The package that installed `path` (also through the /usr merge), or None."""
    learn_owners([path])
    for p in path_candidates(path):
        if _owners.get(p):
            # Several owners are comma separated; the architecture qualifier goes.
            return _owners[p].split(",")[0].strip().split(":")[0]
    return None


def dependency_names(field):
    """The package names in a Depends field, every alternative included."""
    names = []
    for clause in field.split(","):
        for alternative in clause.split("|"):
            name = alternative.strip().split(" ", 1)[0].split(":")[0]
            if name:
                names.append(name)
    return names


def providers():
    """Virtual package name -> the installed packages that provide it."""
    out = run(["dpkg-query", "-W", "-f=${Package}\t${Provides}\t${db:Status-Status}\n"])
    provided = {}
    for line in out.splitlines():
        package, provides, status = (line.split("\t") + ["", ""])[:3]
        if status != "installed":
            continue
        for name in dependency_names(provides):
            provided.setdefault(name, set()).add(package)
    return provided


def dependency_closure(package):
    """Every installed package that `package` depends on, directly or through others."""
    provided = providers()
    depends = {}
    for line in run(["dpkg-query", "-W", "-f=${Package}\t${db:Status-Status}\t${Depends}, ${Pre-Depends}\n"]).splitlines():
        name, status, fields = (line.split("\t") + ["", ""])[:3]
        if status == "installed":
            # One architecture's entry is enough: the names the fields give are what counts.
            depends.setdefault(name, dependency_names(fields))
    seen, todo = set(), [package]
    while todo:
        name = todo.pop()
        for real in [name] + sorted(provided.get(name, ())):
            if real in seen or real not in depends:
                continue
            seen.add(real)
            todo.extend(depends[real])
    seen.discard(package)
    return seen


def is_elf(path):
    with open(path, "rb") as f:
        return f.read(4) == b"\x7fELF"


def ldd_libraries(path):
    """The files of the shared libraries `path` needs; raises when one is not found."""
    out = run(["ldd", path])
    libraries = []
    for line in out.splitlines():
        if "not found" in line:
            raise AssertionError("%s: %s" % (path, line.strip()))
        m = re.search(r"=> (/\S+)", line) or re.match(r"\s*(/\S+)", line)
        if m:
            libraries.append(m.group(1))
    return libraries


def mapped_objects(pid):
    """The shared objects a running process has mapped."""
    objects = set()
    with open("/proc/%d/maps" % pid) as f:
        for line in f:
            parts = line.split(None, 5)
            if len(parts) == 6 and parts[5].startswith("/") and re.search(r"\.so(\.|$)", parts[5].strip()):
                objects.add(parts[5].strip())
    return objects


class DebianPackage(unittest.TestCase):
    def setUp(self):
        self.workdir = tempfile.mkdtemp(prefix="quorvel-package-")
        self.addCleanup(shutil.rmtree, self.workdir, True)

    def build(self):
        build_dir = os.environ.get("QUORVEL_PACKAGE_BUILD_DIR", os.path.join(self.workdir, "build"))
        args = [a for a in os.environ.get("QUORVEL_PACKAGE_CMAKE_ARGS", "").split(";") if a]
        out = run(["bash", os.path.join(os.environ["QUORVEL_SOURCE_DIR"], "tools", "package.sh"), build_dir] + args)
        deb = out.strip().splitlines()[-1]
        self.assertTrue(deb.endswith(".deb") and os.path.exists(deb), out)
        return deb

    def package_target(self):
        """`cmake --build <the suite's build> --target package`: gives the .deb it made and the
        build's install prefix."""
        build = os.environ["QUORVEL_BUILD_DIR"]
        for old in glob.glob(os.path.join(build, "quorvel_*.deb")):
            os.remove(old)
        out = run(["cmake", "--build", build, "--target", "package"])
        debs = glob.glob(os.path.join(build, "quorvel_*.deb"))
        self.assertEqual(len(debs), 1, out)
        self.addCleanup(os.remove, debs[0])
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            prefix = re.search(r"^CMAKE_INSTALL_PREFIX:\w+=(.*)$", f.read(), re.M).group(1)
        return debs[0], prefix

    @staticmethod
    def contents(deb, sizes=True):
        """The files of a .deb as (mode, owner, size, path), without the times."""
        rows = []
        for line in run(["dpkg-deb", "-c", deb]).splitlines():
            mode, owner, size, _, _, path = line.split(None, 5)
            rows.append((mode, owner, size if sizes else "", path))
        return sorted(rows)

    def check_package_target(self, deb):
        made, prefix = self.package_target()
        # From a build for another prefix the target packages the same /usr build as the script;
        # from a build for /usr that build itself (its own build type, so other sizes).
        same_build = prefix != "/usr"
        self.assertEqual(self.contents(made, same_build), self.contents(deb, same_build),
                         "the package target of a build for %s" % prefix)
        fields = ["Package", "Version", "Architecture", "Depends", "Section", "Priority", "Maintainer"]
        if same_build:
            fields.append("Installed-Size")
        for field in fields:
            self.assertEqual(run(["dpkg-deb", "-f", made, field]), run(["dpkg-deb", "-f", deb, field]), field)

    def install(self, deb):
        self.addCleanup(self.purge_if_installed)
        run(["apt-get", "install", "-y", "-q", "-o", "DPkg::Lock::Timeout=600", "--no-install-recommends", deb],
            env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
        self.assertTrue(installed(PACKAGE))

    def purge_if_installed(self):
        if installed(PACKAGE):
            subprocess.run(["dpkg", "--purge", PACKAGE], capture_output=True)

    def check_metadata(self):
        run(["appstreamcli", "validate", "--no-net", "/usr/share/metainfo/%s.metainfo.xml" % APP_ID])
        for entry in ["/usr/share/applications/%s.desktop" % APP_ID, "/etc/xdg/autostart/%s.desktop" % APP_ID]:
            run(["desktop-file-validate", entry])
        with open("/etc/xdg/autostart/%s.desktop" % APP_ID) as f:
            self.assertIn("Hidden=true", f.read().splitlines(), "the autostart entry must ship switched off")
        for size in ["16x16", "22x22", "24x24", "32x32", "48x48", "64x64", "128x128"]:
            self.assertTrue(os.path.exists("/usr/share/icons/hicolor/%s/apps/quorvel.png" % size), size)
        self.assertTrue(os.path.exists("/usr/share/icons/hicolor/scalable/apps/quorvel.svg"))

    def check_libraries_declared(self, files, closure):
        undeclared = {}
        elves = [path for path in files if os.path.isfile(path) and not os.path.islink(path) and is_elf(path)]
        needed = {path: ldd_libraries(path) for path in elves}
        learn_owners([library for libraries in needed.values() for library in libraries])
        for path, libraries in needed.items():
            for library in libraries:
                owner = owning_package(library)
                if owner not in closure:
                    undeclared.setdefault(path, []).append("%s (%s)" % (library, owner))
        self.assertEqual(undeclared, {}, "libraries from packages the package does not depend on")

    def run_installed_program(self, closure):
        """Starts /usr/bin/quorvel on a private desktop; gives what it had mapped once its window
        was up."""
        with Desktop(self.workdir, tray="tint2", accessibility=False) as desktop:
            home = os.path.join(self.workdir, "home-program")
            cwd = os.path.join(self.workdir, "cwd")
            os.makedirs(home)
            os.makedirs(cwd)
            child = Child(PACKAGE, ["/usr/bin/quorvel"], env=dict(desktop.env, HOME=home), cwd=cwd,
                          log_path=os.path.join(self.workdir, "program.log"))
            try:
                x = desktop.x

                def main_window():
                    for w in x.client_list():
                        if x.pid(w) == child.pid and x.is_viewable(w) and x.title(w) == TITLE:
                            _, _, width, height = x.root_geometry(w)
                            if width > 16 and height > 16:
                                return w
                    return None
                wait_until(main_window, WAIT, what="the installed program's window")
                self.assertTrue(child.running(), "the program ended")
                return mapped_objects(child.pid)
            finally:
                child.stop(grace=3)

    def test_install_run_remove(self):
        deb = self.build()
        lint = subprocess.run(["lintian", deb], capture_output=True, text=True)
        tags = [line for line in lint.stdout.splitlines() if re.match(r"[EW]: ", line)]
        self.assertEqual(tags, [], "lintian:\n" + lint.stdout + lint.stderr)
        self.check_package_target(deb)

        self.install(deb)
        files = run(["dpkg-query", "-L", PACKAGE]).splitlines()
        conffiles = [line.split()[0] for line in
                     run(["dpkg-query", "-W", "-f=${Conffiles}", PACKAGE]).splitlines() if line.strip()]
        self.assertEqual(conffiles, ["/etc/xdg/autostart/%s.desktop" % APP_ID])
        self.check_metadata()

        closure = dependency_closure(PACKAGE)
        self.check_libraries_declared(files, closure)

        mapped = self.run_installed_program(closure)
        modules = glob.glob("/usr/lib/*/quorvel/libwsock32.so") + glob.glob("/usr/lib/quorvel/libwsock32.so")
        self.assertEqual(len(modules), 1, modules)
        self.assertIn(modules[0], mapped, "the installed program did not load the installed sockets module")
        learn_owners(mapped)
        undeclared = sorted("%s (%s)" % (m, owning_package(m)) for m in mapped
                            if m != modules[0] and owning_package(m) not in closure
                            and not any(os.path.basename(m).startswith(o) for o in OPTIONAL_LOADS))
        self.assertEqual(undeclared, [], "the running program loaded objects of undeclared packages")

        # Only what this package alone owns may go: folders like /usr/share/icons stay.
        own = []
        folders = [path for path in files if path != "/." and os.path.isdir(path) and not os.path.islink(path)]
        learn_owners(folders)
        for path in files:
            if path == "/.":
                continue
            if path in folders:
                owners = owners_of(path)
                self.assertIsNotNone(owners, "dpkg knows no owner of the installed folder " + path)
                if owners != PACKAGE:
                    continue
            own.append(path)

        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        run(["apt-get", "remove", "-y", "-q", "-o", "DPkg::Lock::Timeout=600", PACKAGE], env=env)
        left = [p for p in own if os.path.lexists(p) and p not in conffiles and
                not (os.path.isdir(p) and any(c.startswith(p + "/") for c in conffiles))]
        self.assertEqual(left, [], "left behind by apt-get remove")

        run(["apt-get", "purge", "-y", "-q", "-o", "DPkg::Lock::Timeout=600", PACKAGE], env=env)
        left = [p for p in own if os.path.lexists(p)]
        self.assertEqual(left, [], "left behind by apt-get purge")
        self.assertFalse(installed(PACKAGE), "dpkg still knows the package")


def main():
    reason = missing_prerequisites()
    if reason:
        print("SKIPPED: " + reason)
        return SKIP
    for variable in ["QUORVEL_SOURCE_DIR", "QUORVEL_BUILD_DIR"]:
        if variable not in os.environ:
            print("%s is not set" % variable)
            return 1
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(DebianPackage)
    result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite)
    return 0 if result.wasSuccessful() and result.testsRun else 1


if __name__ == "__main__":
    sys.exit(main())

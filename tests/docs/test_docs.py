"""The README's commands and the metadata, checked against the program and the build.

QUORVEL_SOURCE_DIR and QUORVEL_BUILD_DIR come from ctest; a check whose tool is missing skips.
"""

import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ET

SOURCE = os.environ.get("QUORVEL_SOURCE_DIR", os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
BUILD = os.environ.get("QUORVEL_BUILD_DIR", "")
APP_ID = "org.quorvel.Quorvel"


def read(*parts):
    with open(os.path.join(SOURCE, *parts), encoding="utf-8") as f:
        return f.read()


def sections(text):
    """{heading: body} for every '## ' and '### ' heading of a Markdown text."""
    out = {}
    current = ""
    for line in text.splitlines():
        m = re.match(r"#{2,3} (.*)", line)
        if m:
            current = m.group(1).strip()
            out[current] = ""
        else:
            out[current] = out.get(current, "") + line + "\n"
    return out


def code_blocks(text):
    return re.findall(r"```sh\n(.*?)```", text, re.S)


def build_targets():
    out = subprocess.run(["cmake", "--build", BUILD, "--target", "help"], capture_output=True, text=True,
                         timeout=120)
    if out.returncode != 0:
        raise AssertionError("cmake --build --target help failed:\n" + out.stdout + out.stderr)
    return {m.group(1) for m in re.finditer(r"^(?:\.\.\. )?([\w.+-]+)(?::|$)", out.stdout, re.M)}


class ReadmeTest(unittest.TestCase):
    def setUp(self):
        self.readme = read("README.md")

    def test_run_sh_folder_is_the_documented_one(self):
        run_sh = read("tools", "run.sh")
        folders = set(re.findall(r"-B\s+(\S+)", run_sh))
        self.assertEqual(len(folders), 1, "run.sh configures one build folder: %s" % folders)
        folder = folders.pop()
        started = re.findall(r"exec\s+(\S+)", run_sh)
        self.assertEqual(started, ["%s/bin/quorvel" % folder], "run.sh starts the program it built")
        setup = next(body for head, body in sections(self.readme).items() if head.startswith("Set-up"))
        self.assertIn("`%s`" % folder, setup, "the set-up section names run.sh's build folder")
        commands = "".join(code_blocks(setup))
        self.assertIn("bash tools/run.sh", commands)
        self.assertRegex(commands, r"(?m)^%s/bin/quorvel$" % re.escape(folder),
                         "the set-up section says how to run the built program again")

    def test_documented_programs_and_targets_exist(self):
        if not BUILD:
            self.skipTest("no build folder")
        # Folders the README's commands make (-B X), and the ones its tools make.
        made = set(re.findall(r"-B\s+([\w.-]+)", self.readme))
        made |= set(re.findall(r"-B\s+([\w.-]+)", read("tools", "run.sh")))
        made |= {"build-deb"}  # tools/package.sh
        targets = build_targets()
        bench_built = os.environ.get("QUORVEL_BENCH", "1") not in ("0", "OFF", "")
        checked = 0
        for folder, program in re.findall(r"`(build[\w-]*)/bin/([\w.-]+)", self.readme):
            self.assertIn(folder, made, "%s/bin/%s: the README makes no folder %s" % (folder, program, folder))
            if folder == "build-win":
                continue
            checked += 1
            if program in targets:
                continue
            in_bench = os.path.exists(os.path.join(SOURCE, "bench", program + ".cpp"))
            self.assertTrue(in_bench and not bench_built, "%s/bin/%s is no program of this build" % (folder, program))
        self.assertGreater(checked, 3, "the README names programs of the build")
        for folder in re.findall(r"--test-dir\s+(\S+)", self.readme):
            self.assertIn(folder, made, "ctest --test-dir %s: the README makes no such folder" % folder)
        for target in re.findall(r"--target\s+([\w-]+)", self.readme):
            if target == "package" or target in targets:
                continue
            self.assertTrue(target.startswith("bench_") and not bench_built, "no target %s in this build" % target)
        for path in re.findall(r"`((?:tools|tests|app|cmake|docs|packaging)/[\w./-]+)`", self.readme):
            self.assertTrue(os.path.exists(os.path.join(SOURCE, path.rstrip("/"))), "the README names %s" % path)

    def test_install_prefix_holds_every_file(self):
        if not BUILD:
            self.skipTest("no build folder")
        if not os.path.exists(os.path.join(BUILD, "bin", "quorvel")):
            self.skipTest("the program is not built")
        scratch = tempfile.mkdtemp(prefix="quorvel-docs-")
        self.addCleanup(shutil.rmtree, scratch, True)
        # As the README has it, with a prefix of our own: every file under it, the autostart entry
        # in <prefix>/etc.
        prefix = os.path.join(scratch, "prefix")
        installed = self.install(["--prefix", prefix])
        outside = [p for p in installed if not p.startswith(prefix + os.sep)]
        self.assertEqual(outside, [], "installed outside the prefix %s" % prefix)
        self.assertIn(os.path.join(prefix, "etc", "xdg", "autostart", APP_ID + ".desktop"), installed)
        self.assertIn(os.path.join(prefix, "bin", "quorvel"), installed)
        # The prefix /usr (into a staging folder): the system's own /etc.
        stage = os.path.join(scratch, "stage")
        installed = self.install(["--prefix", "/usr"], env={"DESTDIR": stage})
        self.assertIn(os.path.join(stage, "etc", "xdg", "autostart", APP_ID + ".desktop"), installed)
        self.assertIn(os.path.join(stage, "usr", "bin", "quorvel"), installed)
        self.assertEqual([p for p in installed if not p.startswith(stage + os.sep)], [])

    def install(self, args, env=None):
        """Installs the build; gives every file installed, as found on the disk."""
        root = (env or {}).get("DESTDIR") or args[args.index("--prefix") + 1]
        out = subprocess.run(["cmake", "--install", BUILD] + args, capture_output=True, text=True, timeout=240,
                             env=dict(os.environ, **(env or {})))
        self.assertEqual(out.returncode, 0, out.stdout + out.stderr)
        claimed = re.findall(r"-- (?:Installing|Up-to-date): (\S+)", out.stdout)
        self.assertTrue(claimed, out.stdout)
        for path in claimed:
            self.assertTrue(os.path.lexists(path), "cmake says it installed %s" % path)
        on_disk = [os.path.join(d, f) for d, _, files in os.walk(root) for f in files]
        return sorted(set(claimed) | set(on_disk))


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR", path
    return struct.unpack(">II", head[16:24])


class MetadataTest(unittest.TestCase):
    def test_validates_offline_and_describes_the_program(self):
        path = os.path.join(SOURCE, "app", APP_ID + ".metainfo.xml")
        root = ET.parse(path).getroot()
        image = root.find("./screenshots/screenshot/image")
        width, height = png_size(os.path.join(SOURCE, "docs", "screenshot.png"))
        self.assertEqual((int(image.get("width")), int(image.get("height"))), (width, height),
                         "the declared screenshot size is docs/screenshot.png's")
        # The window shows the address; the host name is in the tray icon's menu only.
        first = " ".join(root.find("./description/p").text.split())
        self.assertIn("IPv4 address", first)
        self.assertNotIn("host name", first.split(".")[0], "the window shows no host name")
        readme_first = " ".join(read("README.md").split("\n\n")[1].split())
        self.assertNotIn("host name", readme_first.split(".")[0], "the README's opening: the window shows no host name")
        if shutil.which("appstreamcli") is None:
            self.skipTest("appstreamcli is not installed")
        # Offline: the homepage and screenshot addresses are not reached.
        out = subprocess.run(["appstreamcli", "validate", "--no-net", "--pedantic", path], capture_output=True,
                             text=True, timeout=120)
        self.assertEqual(out.returncode, 0, out.stdout + out.stderr)


if __name__ == "__main__":
    unittest.main()

"""Listening to the program: ALSA's default device of the program's process writes to files.

The program's HOME gets an .asoundrc whose default device is a file device over the null device.
With truncation off, ALSA opens a new file for every tone: tone.raw, tone.raw.0001, ... so the tones
can be counted as well as measured.
"""

import array
import glob
import os
import time

RATE = 48000


def write_asoundrc(home):
    capture = os.path.join(home, "tone.raw")
    with open(os.path.join(home, ".asoundrc"), "w") as f:
        f.write('pcm.!default { type file; slave.pcm "null"; file "%s"; format "raw"; truncate false }\n'
                % capture)
    return ToneCapture(capture)


class Tone:
    def __init__(self, path):
        self.path = path
        samples = array.array("h")
        with open(path, "rb") as f:
            samples.frombytes(f.read())
        if array.array("h", [1]).tobytes() != b"\x01\x00":
            samples.byteswap()
        self.samples = samples
        self.seconds = len(samples) / RATE
        self.peak = max((abs(s) for s in samples), default=0)
        self.frequency = self._frequency()

    def _frequency(self):
        # Rising zero crossings, interpolated between samples.
        crossings = []
        s = self.samples
        for i in range(1, len(s)):
            if s[i - 1] < 0 <= s[i]:
                crossings.append(i - 1 + (-s[i - 1]) / (s[i] - s[i - 1]))
        if len(crossings) < 2:
            return 0.0
        return (len(crossings) - 1) * RATE / (crossings[-1] - crossings[0])

    def __repr__(self):
        return "Tone(%s: %.1f ms, %.1f Hz, peak %d)" % (os.path.basename(self.path), self.seconds * 1000,
                                                        self.frequency, self.peak)


class ToneCapture:
    def __init__(self, path):
        self.path = path

    def tones(self):
        """Every tone played so far, oldest first."""
        files = [p for p in glob.glob(self.path + "*")
                 if p == self.path or p[len(self.path):].startswith(".")]
        files.sort(key=lambda p: (p != self.path, p))
        return [Tone(p) for p in files]

    def settled(self, quiet=0.4, timeout=10.0):
        """The tones once no file has grown or appeared for `quiet` seconds: the last tone is whole."""
        def snapshot():
            files = sorted(glob.glob(self.path + "*"))
            return [(p, os.path.getsize(p)) for p in files]
        deadline = time.monotonic() + timeout
        last = snapshot()
        while time.monotonic() < deadline:
            time.sleep(quiet)
            now = snapshot()
            if now == last:
                break
            last = now
        return self.tones()

"""Network namespaces with known addresses, so that the address the program shows is known.

Two namespaces joined by a veth pair, both ends created straight inside the namespaces: the host's
own interfaces and routes are never touched. Only documentation addresses are used. The names carry
the test process's id; they are removed in the test's teardown, by the harness's warden when the test
process is killed (harness/procs.py), and namespaces left behind by a test process that no longer
runs are removed before new ones are made.
"""

import os
import re
import shutil
import subprocess

from .procs import Scoped, watch_namespace

PREFIX = "qvs"
NETNS_ETC = "/etc/netns"


def ip(*args, check=True):
    return subprocess.run(["ip"] + [str(a) for a in args], check=check, capture_output=True, text=True,
                          timeout=30)


def _remove_namespace(name):
    ip("netns", "del", name, check=False)
    shutil.rmtree(os.path.join(NETNS_ETC, name), ignore_errors=True)


def sweep_stale():
    """Removes namespaces of earlier test processes that were killed before they could clean up."""
    out = ip("netns", "list", check=False).stdout
    for line in out.splitlines():
        name = line.split()[0] if line.split() else ""
        m = re.fullmatch(PREFIX + r"(\d+)[ab]", name)
        if m and not os.path.exists("/proc/" + m.group(1)):
            _remove_namespace(name)


class Address:
    """An address of the program's namespace: interface address, prefix length, and the peer's address
    on the same network, which is the default gateway."""

    def __init__(self, address, prefix, peer):
        self.address = address
        self.prefix = prefix
        self.peer = peer


TEST_NET_1 = Address("192.0.2.10", 24, "192.0.2.1")
TEST_NET_2 = Address("198.51.100.20", 24, "198.51.100.1")
TEST_NET_3 = Address("203.0.113.30", 24, "203.0.113.1")


class NetworkPair(Scoped):
    """The program's namespace (a) with one interface up and a default route through the peer (b)."""

    def __init__(self, address=TEST_NET_1):
        tag = PREFIX + str(os.getpid())
        self.ns = tag + "a"
        self.peer_ns = tag + "b"
        self.dev = tag + "a0"
        self.peer_dev = tag + "b0"
        self.address = address
        self._made = []

    def start(self):
        sweep_stale()
        for name in (self.ns, self.peer_ns):
            ip("netns", "add", name)
            self._made.append(name)
            watch_namespace(name)  # removed also when the test process is killed before stop()
            # A private hosts file and a resolver that points nowhere but the namespace's loopback:
            # whatever the program might resolve never leaves the namespace.
            etc = os.path.join(NETNS_ETC, name)
            os.makedirs(etc, exist_ok=True)
            with open(os.path.join(etc, "resolv.conf"), "w") as f:
                f.write("nameserver 127.0.0.1\n")
            with open(os.path.join(etc, "hosts"), "w") as f:
                f.write("127.0.0.1 localhost\n")
        ip("link", "add", "name", self.dev, "netns", self.ns, "type", "veth", "peer", "name", self.peer_dev,
           "netns", self.peer_ns)
        for ns, dev in ((self.ns, self.dev), (self.peer_ns, self.peer_dev)):
            ip("-n", ns, "link", "set", "lo", "up")
            ip("-n", ns, "link", "set", dev, "up")
        self._assign(self.address)

    def _assign(self, addr):
        ip("-n", self.ns, "addr", "add", "%s/%d" % (addr.address, addr.prefix), "dev", self.dev)
        ip("-n", self.peer_ns, "addr", "add", "%s/%d" % (addr.peer, addr.prefix), "dev", self.peer_dev)
        ip("-n", self.ns, "route", "replace", "default", "via", addr.peer, "dev", self.dev)

    def change_address(self, addr):
        """Moves the program's interface to another network, the way a new lease does.

        The new address comes before the old one goes: in between, a lookup still finds the old
        address first, so the program never sees the interface without an address, and sees exactly
        one change.
        """
        old = self.address
        self._assign(addr)
        ip("-n", self.ns, "addr", "del", "%s/%d" % (old.address, old.prefix), "dev", self.dev)
        ip("-n", self.peer_ns, "addr", "del", "%s/%d" % (old.peer, old.prefix), "dev", self.peer_dev)
        self.address = addr

    def addresses(self):
        """The IPv4 addresses in the program's namespace, loopback included."""
        out = ip("-n", self.ns, "-4", "-o", "addr", "show").stdout
        return re.findall(r"inet (\d+\.\d+\.\d+\.\d+)/", out)

    def exec_prefix(self):
        return ["ip", "netns", "exec", self.ns]

    def stop(self):
        for name in reversed(self._made):
            _remove_namespace(name)
        self._made.clear()

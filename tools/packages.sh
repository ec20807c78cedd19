# The packages of Debian 12 (bookworm) and Debian 13 (trixie), sourced by run.sh and test.sh.
# QUORVEL_RELEASE is this machine's release: 12 or 13 (os-release's VERSION_ID, or the codename on a
# machine that names only that); the lists below differ where a release's packages do.
quorvel_release() {  # [os-release file]
  local file=${1:-/etc/os-release} id="" codename=""
  if [ -r "$file" ]; then
    id=$(. "$file" && echo "${VERSION_ID:-}")
    codename=$(. "$file" && echo "${VERSION_CODENAME:-}")
  fi
  case "$id:$codename" in
    12:* | *:bookworm) echo 12 ;;
    13:* | *:trixie) echo 13 ;;
    *) echo "${id:-unknown}" ;;
  esac
}
QUORVEL_RELEASE=$(quorvel_release)
# To build and run the program:
# (qt6-wayland: Qt's Wayland platform, which GNOME and KDE Wayland sessions use.)
# (libwayland-dev: the program asks the compositor itself whether it draws title bars.)
# (libxcb-xinput-dev: on X11 the program asks the X server whether its open menu holds the pointer.)
QUORVEL_RUN_PACKAGES="build-essential cmake ninja-build pkg-config qt6-base-dev qt6-wayland libwayland-dev \
  libxcb-xinput-dev libasound2-dev"
# Added for the test suite and the benchmarks: GoogleTest, Google Benchmark, network namespaces,
# a virtual X server with a window manager and a tray host, and the tools the system tests use
# to look at the window and listen to the tone; the other tray hosts the desktop tests run (trayer;
# xfce4-panel and lxqt-panel, which host icons over D-Bus; weston for Wayland) and python3-dbus to
# read what they read; strace, with which a namespace test counts a lookup's system calls; the cross
# compiler for the Windows build, the GoogleTest sources it builds, Wine to run its tests, NSIS and
# zip for its packages; the formatter the suite checks the sources with, and what builds and checks
# the Debian package.
QUORVEL_TEST_PACKAGES="$QUORVEL_RUN_PACKAGES googletest libgtest-dev libgmock-dev libbenchmark-dev iproute2 \
  xvfb openbox tint2 xdotool x11-utils sox alsa-utils imagemagick procps \
  python3 python3-xlib python3-pyatspi at-spi2-core dbus-daemon strace \
  trayer xfce4-panel lxqt-panel weston python3-dbus \
  g++-mingw-w64-x86-64-posix wine wine64 nsis zip unzip clang-format \
  dpkg-dev file lintian appstream desktop-file-utils"
# The desktops the suite runs the program on besides those above: GNOME Shell with its AppIndicator
# extension (X11 and Wayland), KDE Plasma (plasmashell, the watcher of kded -- kded5 for Plasma 5 on
# Debian 12, kded6 for Plasma 6 on Debian 13 --, KWin on X11 and Wayland), sway with waybar (and what
# drives a headless wlroots session: a virtual pointer client built from the Wayland protocols, wtype,
# grim, Xwayland), on Debian 13 also labwc (with the same waybar), Budgie, Cinnamon with its D-Bus
# tray bridge, MATE, lxpanel, icewm, fluxbox, i3 (a window manager that cannot minimise) and xfwm4.
QUORVEL_TEST_PACKAGES="$QUORVEL_TEST_PACKAGES \
  gnome-shell gnome-shell-extension-appindicator dconf-cli libglib2.0-bin \
  plasma-workspace plasma-desktop kwin-x11 kwin-wayland qtwayland5 \
  sway waybar swaybg wtype grim wayland-protocols xwayland \
  budgie-desktop budgie-core cinnamon xapp-sn-watcher mate-panel marco \
  mate-settings-daemon-common lxpanel icewm fluxbox i3-wm xfwm4 wmctrl x11-xserver-utils"
case "$QUORVEL_RELEASE" in
  13) QUORVEL_TEST_PACKAGES="$QUORVEL_TEST_PACKAGES kded6 labwc" ;;
  *) QUORVEL_TEST_PACKAGES="$QUORVEL_TEST_PACKAGES kded5" ;;
esac
# Debian 12 runs one more pass in a Debian 13 root that tools/debian13.sh makes with debootstrap.
if [ "$QUORVEL_RELEASE" = 12 ]; then
  QUORVEL_TEST_PACKAGES="$QUORVEL_TEST_PACKAGES debootstrap"
fi

quorvel_apt_install() {
  export DEBIAN_FRONTEND=noninteractive
  # Skip the network round when every package is already there.
  if ! dpkg-query -W -f='${Status}\n' "$@" 2>/dev/null | grep -qv '^install ok installed$' \
      && [ "$(dpkg-query -W -f='${Status}\n' "$@" 2>/dev/null | wc -l)" -eq "$#" ]; then
    return 0
  fi
  apt-get update -q
  apt-get install -y -q --no-install-recommends "$@"
}

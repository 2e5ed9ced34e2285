#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the runtime need.
# Idempotent: packages already present are left alone by apt-get.
set -euo pipefail

packages=(
    # build
    build-essential
    cmake
    ninja-build
    pkg-config
    clang
    clang-format
    ccache
    libclang-rt-14-dev
    libgtest-dev
    googletest
    # libraries
    libcups2-dev
    libcupsimage2-dev
    libplist-dev
    # the Printer Application: PAPPL and its image library
    libpappl-dev
    # administrators of the Printer Application who log in from other machines
    libpam0g-dev
    libcrypt-dev
    libavahi-client-dev
    # print system and peers used by tests and at run time
    cups
    cups-client
    cups-ipp-utils
    cups-bsd
    cups-filters
    cups-filters-core-drivers
    ghostscript
    poppler-utils
    psutils
    # end-to-end helpers (pixel checks of rendered sheets)
    python3
    tzdata
    libcurl4-openssl-dev
    libpugixml-dev
    # printer communication tests: network namespaces, fake printers, an SNMP agent
    iproute2
    procps
    openssl
    snmpd
    snmp
    # the dialog in a real window, keys and clicks, under a small window manager; window
    # properties (xprop) and pictures of the windows (xwd)
    xvfb
    xdotool
    openbox
    x11-utils
    x11-apps
    # the Debian package (scripts/build-deb.sh), its checker, the desktop entry's checker and
    # the icon's bitmaps drawn from its SVG
    debhelper
    dpkg-dev
    fakeroot
    lintian
    desktop-file-utils
    librsvg2-bin
    # fax cover page: PDF drawing, text layout, fonts, picture import
    libcairo2-dev
    libpango1.0-dev
    libgdk-pixbuf-2.0-dev
    # LAN fax dialogs: the cover preview reads the rendered PDF back
    libpoppler-glib-dev
    libfontconfig-dev
    fontconfig
    fonts-dejavu-core
    strace
    # the OpenGL development files), D-Bus for notifications
    qt6-base-dev
    qt6-tools-dev
    qt6-tools-dev-tools
    libqt6opengl6-dev
    libgl-dev
    libdbus-1-dev
    # a font for offscreen rendering of the dialog
    xdg-utils
    dbus-daemon
    # the status monitor's tests: its pipe's access list (getfacl), a stand-in notification
    # server on a private session bus (python3-dbus with the GLib main loop)
    acl
    python3-dbus
    python3-gi
    # the Printer Application's DNS-SD test: an avahi-daemon of the test's own, on a private
    # system bus inside a network namespace (never started by the package: see policy-rc.d)
    avahi-daemon
    avahi-utils
    # the Printer Application's unit, its sandbox rated offline by systemd-analyze (the package
    # alone: the machine's init system is left as it is)
    systemd
    # benchmarks
    time
    liblcms2-dev
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ "${#missing[@]}" -eq 0 ]; then
    echo "install-deps: all packages present"
    exit 0
fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
# A policy-rc.d answering 101 keeps package scripts from starting services
# (cupsd, snmpd) on install: tests start their own, on loopback, by PID.
policy=/usr/sbin/policy-rc.d
if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" > /dev/null
    $SUDO chmod 0755 "$policy"
    trap '$SUDO rm -f "$policy"' EXIT
fi
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the runtime need.
# Idempotent: packages already present are left alone by apt-get.
set -euo pipefail

packages=(
    # build
    build-essential cmake ninja-build pkg-config
    clang libclang-rt-14-dev
    libgtest-dev googletest
    # libraries
    libcups2-dev libcupsimage2-dev libplist-dev
    # print dialog: Qt6 Widgets and UiTools (UiTools' CMake package also needs
    # the OpenGL development files), D-Bus for notifications
    qt6-base-dev qt6-tools-dev qt6-tools-dev-tools libqt6opengl6-dev libgl-dev
    libdbus-1-dev
    # print system and peers used by tests and at run time
    cups cups-client cups-bsd cups-filters cups-filters-core-drivers
    ghostscript poppler-utils psutils
    # desktop services: URL opener, session bus for the notification tests,
    # a font for offscreen rendering of the dialog
    xdg-utils dbus-daemon fonts-dejavu-core
    # benchmarks
    time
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
# policy-rc.d keeps package scripts from starting services (cupsd) on install.
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Builds the suite's Debian package from this tree with dpkg-buildpackage (debian/), then
# checks it with lintian.
#
#   scripts/build-deb.sh [--no-lintian] [OUT]
#
# OUT (default build-deb/) receives norvi-drivers_<version>_<arch>.deb, its debug symbols
# (norvi-drivers-dbgsym_<version>_<arch>.deb), the .buildinfo and .changes files, and
# lintian.txt.  The tree's files (tracked and new ones git does not ignore) are copied into
# OUT/norvi-drivers/ with their times, and the package is built there; its build folder is
# kept between runs, so a rebuild compiles only what changed, and ccache (where installed)
# serves the objects a normal build of the tree already compiled.  Lintian errors fail the
# script; warnings are listed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

lintian=1
if [ "${1:-}" = --no-lintian ]; then
    lintian=0
    shift
fi
out=${1:-build-deb}
mkdir -p "$out"
out=$(cd "$out" && pwd)
case "$out/" in
"$root"/build*/* | "$root"/out/*) ;;
"$root"/*)
    echo "build-deb: $out is inside the tree and not ignored; choose build-deb/ or a folder outside" >&2
    exit 2
    ;;
esac

# The package's version is the project's.
version=$(sed -n 's/^project(NorviDrivers VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
changelog=$(dpkg-parsechangelog -l debian/changelog -S Version)
if [ "$version" != "$changelog" ]; then
    echo "build-deb: CMakeLists.txt says version $version, debian/changelog $changelog" >&2
    exit 1
fi
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
started=$(date +%s)

# A fresh copy of the tree beside the kept build folder.
src=$out/norvi-drivers
mkdir -p "$src"
find "$src" -mindepth 1 -maxdepth 1 ! -name 'obj-*' -exec rm -rf {} +
if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' f; do
            # Files deleted in the tree but not yet in git are left out.
            if [ -e "$f" ] || [ -L "$f" ]; then printf '%s\0' "$f"; fi
        done |
        tar -c --null --no-recursion -T - -f - | tar -x -C "$src" -f -
else
    tar -c --exclude='./build*' --exclude=./out -f - . | tar -x -C "$src" -f -
fi

# The compiler cache: its folder named in full (debhelper may change HOME), paths taken
# relative to the copy so that they match those of a build in the tree.
cmake_args=(-DNORVI_WERROR=ON)
if command -v ccache > /dev/null; then
    CCACHE_DIR=$(ccache -k cache_dir)
    export CCACHE_DIR CCACHE_BASEDIR=$src CCACHE_NOHASHDIR=1
    cmake_args+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
export NORVI_DEB_CMAKE_ARGS="${cmake_args[*]}"

(cd "$src" && dpkg-buildpackage -b -nc -us -uc) > "$out/build.log" 2>&1 || {
    tail -n 40 "$out/build.log" >&2
    echo "build-deb: dpkg-buildpackage failed; the whole log is $out/build.log" >&2
    exit 1
}
deb=$out/norvi-drivers_${version}_${arch}.deb
dbgsym=$out/norvi-drivers-dbgsym_${version}_${arch}.deb
built=$(date +%s)
echo "build-deb: $deb ($(du -k "$deb" | cut -f1) KiB; installed $(dpkg-deb -f "$deb" Installed-Size) KiB)"
echo "build-deb: $dbgsym ($(du -k "$dbgsym" | cut -f1) KiB)"
echo "build-deb: built in $((built - started)) s"

if [ "$lintian" -eq 1 ]; then
    set +e
    lintian --fail-on error --display-info "$deb" "$dbgsym" 2>&1 |
        grep -v 'running with root privileges is not recommended' > "$out/lintian.txt"
    status=${PIPESTATUS[0]}
    set -e
    if [ -s "$out/lintian.txt" ]; then
        sed 's/^/build-deb: lintian: /' "$out/lintian.txt"
    else
        echo "build-deb: lintian: no remarks"
    fi
    echo "build-deb: lintian took $(($(date +%s) - built)) s"
    if [ "$status" -ne 0 ]; then
        echo "build-deb: lintian found errors" >&2
        exit 1
    fi
fi

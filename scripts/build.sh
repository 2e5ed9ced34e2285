#!/usr/bin/env bash
# Configures and builds the suite into build/ (or $NORVI_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${NORVI_BUILD_DIR:-build}"
# ccache, where installed, shares compiled objects between builds and checkouts.
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR=1
fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${NORVI_BUILD_TYPE:-RelWithDebInfo}" \
    "${launcher[@]}" "$@" >/dev/null
cmake --build "$dir"

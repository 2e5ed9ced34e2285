#!/usr/bin/env bash
# Configures and builds the suite into build/ (or $NORVI_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${NORVI_BUILD_DIR:-build}"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${NORVI_BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
cmake --build "$dir"

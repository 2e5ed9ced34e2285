#!/usr/bin/env bash
# The colour preview's pixel pipeline against Little CMS: megapixels per second for the
# adjustments dialog's picture (230 x 334) and a large buffer (2048 x 2048), the pipeline with
# and without the six adjustments, its plain per-pixel code, and cmsDoTransform (8-bit RGBA,
# sRGB to a wide-gamut RGB) on the same pixels, all in one run on one thread.  The last
# column is the dialog pipeline's throughput divided by Little CMS's.
# Usage: bench/imaging-preview.sh [RUNS]   (default 5; the best run of each is taken)
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh >/dev/null
build=$PWD/${NORVI_BUILD_DIR:-build}

# The driver, built against the suite's own preview library.
cmake --build "$build" --target imaging_preview_bench >/dev/null
"$build/bin/imaging_preview_bench" imaging/Resources "${1:-5}"

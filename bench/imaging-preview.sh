#!/usr/bin/env bash
# The colour preview's pixel pipeline against Little CMS: megapixels per second for the
# adjustments dialog's picture (230 x 334) and a large buffer (2048 x 2048), the pipeline with
# and without the six adjustments, its plain per-pixel code, and cmsDoTransform (8-bit RGBA,
# sRGB to a wide-gamut RGB) on the same pixels, all in one run on one thread.  The last
# column is the dialog pipeline's throughput divided by Little CMS's.
# Usage: bench/imaging-preview.sh [RUNS]   (default 5; the best run of each is taken)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
./scripts/build.sh >/dev/null
build=$PWD/${NORVI_BUILD_DIR:-build}

# The driver, built against the suite's own preview library.
cmake --build "$build" --target imaging_preview_bench >/dev/null
out=$("$build/bin/imaging_preview_bench" imaging/Resources "${1:-5}")
echo "$out"
# Its rows: NAME SIZE DIALOG PANE PER-PIXEL LITTLECMS RATIO.
while read -r name size dialog pane _ lcms _; do
    case $name in dialog | large) ;; *) continue ;; esac
    bench_row "Colour preview, adjustments dialog's pipeline, $size" "$dialog Mpx/s" \
        "Little CMS $lcms Mpx/s" "$(ratio "$dialog" "$lcms")" "≥ 1.3×"
    bench_row "Colour preview, pane's pipeline, $size" "$pane Mpx/s" \
        "Little CMS $lcms Mpx/s" "$(ratio "$pane" "$lcms")" "> 1×"
done <<< "$out"

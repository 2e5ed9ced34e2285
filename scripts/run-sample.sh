#!/usr/bin/env bash
# Runs the main job on the embedded default: the print dialog (norvi-print) with the suite's
# plug-in panes on the sample PPD and a device URI, no cupsd; the sample job is printed to
# out/sample-job.ps through NorviPSFilter.
#
# With a display (DISPLAY or WAYLAND_DISPLAY) the dialog opens: choose settings, press Print.
# Without one it runs offscreen in scripted mode with the settings chosen below, writes the
# pictures of the panes to out/screenshots/, and prints.  Either way it shows the settings the
# job carries and the lines the filter inserted.
#
# NORVI_SAMPLE_DEVICE_URI names another device URI (for example socket://<your printer>): the
# Paper Options pane then asks that printer for its custom paper types.  The default names no
# host, so nothing is sent anywhere.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh
build=${NORVI_BUILD_DIR:-build}
mkdir -p out
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The product's plug-in bundles; the build's test plug-in stays out.
mkdir "$work/plugins"
for bundle in "$build"/plugins/*.plugin; do
    [ "$(basename "$bundle")" = NorviTestPane.plugin ] || ln -s "$PWD/$bundle" "$work/plugins/"
done

export NORVI_FILTER=$PWD/$build/bin/NorviPSFilter
args=(--plugin-dir "$work/plugins" --ppd ppd/norvi-c4500.ppd --queue-name Norvi-C4500
    --device-uri "${NORVI_SAMPLE_DEVICE_URI:-file:///dev/null}"
    --set NRVJobType=SecurePrint --set NRVJobName=Q3-report --set NRVJobPassword=4711
    --set NRVColorAccess=2468
    --summary --screenshot out/screenshots --output out/sample-job.ps)

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "The print dialog is open: choose settings and press Print (or Cancel)."
else
    # Headless: the Paper Options pane's pop-ups set as a user would, and the colour PIN typed
    # into the Imaging pane (which writes the PIN its field holds).
    export QT_QPA_PLATFORM=offscreen
    args+=(--no-window
        --control 'NPop:5001=Letterhead' --control 'NPop:5011=Blank'
        --control 'NPop:5021=Tray 2' --control 'NPop:5041=Print Anyway'
        --control 'NPop:5051=Quality'
        --control 'NTCL:4050=2468')
fi

status=0
"$build/bin/norvi-print" "${args[@]}" samples/sample-job.ps > "$work/report" 2> "$work/log" || status=$?
if [ "$status" -eq 1 ]; then
    echo "cancelled: nothing printed"
    exit 1
elif [ "$status" -ne 0 ]; then
    cat "$work/log" >&2
    exit "$status"
fi

echo "summary (pane, setting, value):"
grep -P '^summary\t' "$work/report" | cut -f2- | sed 's/\t/ | /g; s/^/  /'
echo "job options:"
grep -P '^option\t' "$work/report" | cut -f2- | sed 's/\t/=/; s/^/  /'
echo "wrote out/sample-job.ps ($(wc -c < out/sample-job.ps) bytes); paper options and inserted settings:"
grep -n -E '^%%BeginFeature: \*(MediaType|Slipsheet|NRV(SlipSheetSource|LastPageSource|Mismatch|PrintingOptimization|EdgeToEdge)) |norvi\$|logusername' \
    out/sample-job.ps
echo "pictures of the dialog: $(ls out/screenshots/*.png | tr '\n' ' ')"

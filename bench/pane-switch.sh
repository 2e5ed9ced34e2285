#!/usr/bin/env bash
# How long norvi-print takes to switch to each of its five panes, against a switch between two
# empty panes (two copies of the test plug-in) in the same run: the dialog offscreen on the
# sample PPD with no printer address, so that no pane asks the network anything.  Each switch is
# timed from the choice in the pane menu to the window painted with the new pane, from the
# first empty pane; the median of RUNS runs is shown, with its ratio to the empty switch.
# Usage: bench/pane-switch.sh [RUNS]   (default 21)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
runs=${1:-21}
build=$PWD/${NORVI_BUILD_DIR:-build}
cmake --build "$build" --target pane_switch_bench -j2 > /dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The five panes and two copies of the test pane (each its own file, so each loads on its
# own), nothing else from the build.
mkdir "$work/plugins"
for p in NorviJobType NorviImaging NorviTroubleshooting NorviFinishing NorviPaperOptions; do
    ln -s "$build/plugins/$p.plugin" "$work/plugins/"
done
cp -rL "$build/plugins/NorviTestPane.plugin" "$work/plugins/EmptyA.plugin"
cp -rL "$build/plugins/NorviTestPane.plugin" "$work/plugins/EmptyB.plugin"

export QT_QPA_PLATFORM=offscreen NORVI_FILTER=$build/bin/NorviPSFilter
export NORVI_STATUS_MONITOR_DIR=$work/monitor NORVI_USER_PREFERENCES_DIR=$work/prefs
export NORVI_MACHINE_PREFERENCES_DIR=$work/machine-prefs NORVI_AUTOSTART_DIR=$work/autostart
export NORVI_URL_OPENER=/bin/true
unset NORVI_PDE_DEBUG

"$build/bin/pane_switch_bench" "$PWD/ppd/norvi-c4500.ppd" "$work/plugins" \
    "$PWD/samples/sample-job.ps" "$work/job.ps" "$runs" > "$work/out" 2> "$work/err" || {
    echo "the pane switch driver failed: $(tail -n 5 "$work/err")" >&2
    exit 1
}
empty=$(awk -F'\t' '$2 == "(empty pane)" { print $3 }' "$work/out")
printf 'pane switch, median of %d runs (from the first empty pane)\n' "$runs"
while IFS=$'\t' read -r _ title us _; do
    ms=$(awk -v u="$us" 'BEGIN { printf "%.2f", u / 1000 }')
    printf '  %-24s %8s ms  ratio to the empty switch %s\n' "$title" "$ms" "$(ratio "$us" "$empty")"
    [ "$title" = "(empty pane)" ] && continue
    bench_row "Pane switch to $title" "$(fmt_ms "$ms")" \
        "empty to empty pane: $(fmt_ms "$(awk -v u="$empty" 'BEGIN { print u / 1000 }')")" \
        "$(ratio "$us" "$empty")" "—"
done < "$work/out"

#!/usr/bin/env bash
# How long norvi-print takes to switch to each of its five panes, against a switch between two
# empty panes (two copies of the test plug-in) in the same run: the dialog in an X window
# (Xvfb; offscreen without it) on the sample PPD, with a live printer (the fake printer and
# snmpd in a network namespace made here; without one, no printer address).  Each switch is
# timed from the choice in the pane menu to the window painted with the new pane; the median
# of RUNS runs is shown, with its ratio to the empty switch of the same kind.  Three kinds: the
# first switch to each pane at once after the window shows (the switch builds the pane), the
# first switch 300 ms later (as a person's first choice comes; the dialog builds its panes
# while it waits), and later switches, every pane built, from the first empty pane.
# Usage: bench/pane-switch.sh [RUNS]   (default 21)
set -euo pipefail
# In a network namespace of its own (made here), so that the fake printer can answer on its
# web port and snmpd on 161 of the namespace's loopback; nothing leaves it.
if [ -z "${NORVI_BENCH_NETNS:-}" ]; then
    self=$(readlink -f "$0")
    for how in "unshare --net" "unshare --user --map-root-user --net"; do
        if $how true 2> /dev/null; then
            exec env NORVI_BENCH_NETNS=1 $how bash "$self" "$@"
        fi
    done
    echo "note: cannot create a network namespace; no printer address" >&2
    NORVI_BENCH_NETNS=none
fi
cd "$(dirname "$0")/.."
source bench/lib.sh
runs=${1:-21}
build=$PWD/${NORVI_BUILD_DIR:-build}
cmake --build "$build" --target pane_switch_bench -j2 > /dev/null
work=$(mktemp -d)
pids=()
cleanup() {
    local p
    for p in "${pids[@]}"; do
        kill "$p" 2> /dev/null || true
        wait "$p" 2> /dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# The printer: the fake printer on 127.0.0.1 (device status, custom paper types, colour modes
# and PIN, stored jobs) and snmpd for the job-accounting question, when it is installed.
uri=
if [ "$NORVI_BENCH_NETNS" = 1 ]; then
    ip link set lo up
    supply() { printf '<supply><name>%s</name><status>%s</status></supply>' "$1" "$2"; }
    printf '<device><supplies>%s%s%s%s</supplies></device>' "$(supply 'Cyan Toner' 40%)" \
        "$(supply 'Magenta Toner' 60%)" "$(supply 'Yellow Toner' 80%)" \
        "$(supply 'Black Toner' 50%)" > "$work/status.xml"
    python3 tests/fakes/fake_printer.py --address 127.0.0.1 --http-port 80 \
        --device-status-file "$work/status.xml" --custom-paper-type "1:Heavy Card" \
        --color-mode "1:Office Vivid:RGB" --color-pin 7351 \
        --stored-jobs-file tests/fixtures/jobtype-stored-jobs.xml > "$work/printer.log" 2>&1 &
    pids+=($!)
    snmpd=$(command -v snmpd || echo /usr/sbin/snmpd)
    if [ -x "$snmpd" ]; then
        printf 'agentAddress udp:127.0.0.1:161\nrocommunity plinth 127.0.0.1\n' > "$work/snmpd.conf"
        SNMP_PERSISTENT_DIR=$work MIBS= "$snmpd" -f -C -c "$work/snmpd.conf" -Lf "$work/snmpd.log" \
            -M /dev/null > /dev/null 2>&1 &
        pids+=($!)
    fi
    for _ in $(seq 100); do
        grep -q READY "$work/printer.log" && break
        sleep 0.1
    done
    if grep -q READY "$work/printer.log"; then
        uri=socket://127.0.0.1:9100
    else
        echo "note: the fake printer did not start; no printer address" >&2
    fi
fi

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

# A real X window when Xvfb is there (started on a display it finds free, stopped by its PID),
# else offscreen.
where=offscreen
if command -v Xvfb > /dev/null; then
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$work/display" 2> "$work/xvfb.err" &
    pids+=($!)
    for _ in $(seq 50); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    if [ -s "$work/display" ]; then
        export QT_QPA_PLATFORM=xcb DISPLAY=:$(cat "$work/display")
        where="an X window (Xvfb)"
    fi
fi
printer="no printer address"
[ -z "$uri" ] || printer="a live printer at $uri"
echo "the dialog in $where, $printer"

"$build/bin/pane_switch_bench" "$PWD/ppd/norvi-c4500.ppd" "$work/plugins" \
    "$PWD/samples/sample-job.ps" "$work/job.ps" "$runs" $uri > "$work/out" 2> "$work/err" || {
    echo "the pane switch driver failed: $(tail -n 5 "$work/err")" >&2
    exit 1
}
# table KIND HEADING GOAL ROW-PREFIX: the lines of one kind, with their ratio to the empty switch.
table() {
    local kind=$1 heading=$2 goal=$3 prefix=$4 empty title us ms
    empty=$(awk -F'\t' -v k="$kind" '$1 == k && $2 == "(empty pane)" { print $3 }' "$work/out")
    printf '%s, median of %d runs\n' "$heading" "$runs"
    while IFS=$'\t' read -r _ title us _; do
        ms=$(awk -v u="$us" 'BEGIN { printf "%.2f", u / 1000 }')
        printf '  %-24s %8s ms  ratio to the empty switch %s\n' "$title" "$ms" "$(ratio "$us" "$empty")"
        [ "$title" = "(empty pane)" ] && continue
        bench_row "$prefix $title" "$(fmt_ms "$ms")" \
            "empty to empty pane: $(fmt_ms "$(awk -v u="$empty" 'BEGIN { print u / 1000 }')")" \
            "$(ratio "$us" "$empty")" "$goal"
    done < <(awk -F'\t' -v k="$kind" '$1 == k' "$work/out")
}
table first "first switch to each pane at once, the pane built by the switch" "≤ 100 ms" \
    "First pane switch (built then) to"
table idle "first switch to each pane 300 ms after the window shows (panes built while idle)" \
    "≤ 100 ms" "First pane switch (after 300 ms) to"
table switch "later switches (from the first empty pane)" "—" "Pane switch to"

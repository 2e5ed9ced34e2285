#!/usr/bin/env bash
# The five panes of one dialog share what they ask about the printer: whether it answers is asked
# once for the dialog, not once per pane.  norvi-print offscreen and scripted with all five
# plug-ins, counted with the namespace's own ICMP counters: one echo request per dialog, for a
# silent printer (an address that swallows every packet) and for the fake printer on its web port,
# which is asked for each of its pages once.  The dialog still prints in both cases.
#
# Everything runs in a network namespace made here (the silent printer is 192.0.2.55 behind a
# veth pair whose far end drops every frame for it; the fake printer listens on the namespace's
# loopback), so nothing leaves it.  Without the right to make one the script says so and exits
# 77 (skipped).
set -euo pipefail
source "$(dirname "$0")/netns.sh"
source "$(dirname "$0")/lib.sh"
T=$E2E_TMP
: "${NORVI_PRINT:=$NORVI_BUILD_DIR/bin/norvi-print}"
sysctl -q -w net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1 || true
ip link add nv0 type veth peer name nv1
ip addr add 192.0.2.1/24 dev nv0
ip link set nv0 up
ip link set nv1 up
ip neigh add 192.0.2.55 lladdr 02:00:00:00:00:55 dev nv0 nud permanent

export QT_QPA_PLATFORM=offscreen NORVI_FILTER NORVI_STATUS_MONITOR_DIR=$T/monitor
export NORVI_USER_PREFERENCES_DIR=$T/prefs NORVI_MACHINE_PREFERENCES_DIR=$T/machine-prefs
export NORVI_AUTOSTART_DIR=$T/autostart NORVI_URL_OPENER=/bin/true
mkdir "$T/plugins"
for p in NorviJobType NorviImaging NorviTroubleshooting NorviFinishing NorviPaperOptions; do
    ln -s "$NORVI_BUILD_DIR/plugins/$p.plugin" "$T/plugins/"
done

# Echo requests this namespace has sent so far.
echos() {
    awk '/^Icmp:/ { if (!seen) { for (i = 2; i <= NF; i++) col[$i] = i; seen = 1 }
                    else print $col["OutEchos"] }' /proc/net/snmp
}

# run NAME URI: a scripted run with all five panes opened; checks that it printed and that the
# printer was asked once whether it answers.
run() {
    local name=$1 uri=$2 before status=0
    before=$(echos)
    "$NORVI_PRINT" --plugin-dir "$T/plugins" --ppd "$NORVI_SOURCE_DIR/ppd/norvi-c4500.ppd" \
        --device-uri "$uri" --no-window --summary --output "$T/$name.ps" \
        "$NORVI_SOURCE_DIR/samples/sample-job.ps" > "$T/$name.out" 2> "$T/$name.err" || status=$?
    check "$name: printed (status $status)" test "$status" -eq 0
    check "$name: the filter wrote the job" grep -q '%%EOF' "$T/$name.ps"
    # Troubleshooting has no summary of its own: four panes summed up.
    check "$name: the panes summed up the job" \
        test "$(grep '^summary' "$T/$name.out" | cut -f2 | sort -u | wc -l)" -eq 4
    local sent=$(($(echos) - before))
    check "$name: one echo request for the five panes (sent $sent)" test "$sent" -eq 1
}

run silent socket://192.0.2.55:9100

start_printer --custom-paper-type "1:Heavy Card" --color-mode "1:Office Vivid:RGB"
run answering socket://127.0.0.1:9100
for page in /storedJobs.xml '/device.xml?custompapertypes=1' /downloadedvcds.html \
    /permissions.xml '/device.xml?devicestatus=1'; do
    count=$(grep -cxF "request $page" "$T/printer.log" || true)
    check "answering: $page asked once (asked $count times)" test "$count" -eq 1
done
finish

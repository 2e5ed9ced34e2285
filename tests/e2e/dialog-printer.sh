#!/usr/bin/env bash
# The five panes of one dialog share what they ask about the printer: whether it answers is asked
# once for the dialog, not once per pane.  norvi-print offscreen and scripted with all five
# plug-ins, counted with the namespace's own ICMP counters: one echo request per dialog, for a
# silent printer (an address that swallows every packet) and for the fake printer on its web port,
# which is asked for each of its pages once.  The dialog still prints in both cases.  A printer
# that drips every page (one byte every 1.5 s, never idle long enough for the idle limit) holds
# the dialog no longer than each fetch's total deadline, and the dialog prints within 20 s.  Pages
# of many megabytes of tiny elements are refused unread and cost the dialog no memory.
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

# run NAME URI: a scripted run with all five panes opened (stopped after 60 s); checks that it
# printed and that the printer was asked once whether it answers.  Its time is in elapsed_ms,
# its peak resident memory (kB) in peak_kb.
run() {
    local name=$1 uri=$2 before began status=0
    before=$(echos)
    began=$(date +%s%N)
    timeout 60 /usr/bin/time -o "$T/$name.rss" -f %M "$NORVI_PRINT" --plugin-dir "$T/plugins" \
        --ppd "$NORVI_SOURCE_DIR/ppd/norvi-c4500.ppd" \
        --device-uri "$uri" --no-window --summary --output "$T/$name.ps" \
        "$NORVI_SOURCE_DIR/samples/sample-job.ps" > "$T/$name.out" 2> "$T/$name.err" || status=$?
    elapsed_ms=$((($(date +%s%N) - began) / 1000000))
    peak_kb=$(tail -n 1 "$T/$name.rss" 2>/dev/null || echo 0)
    echo "$name: the dialog ran $elapsed_ms ms, peak resident memory $peak_kb kB"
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

start_printer --drip 1.5 --custom-paper-type "1:Heavy Card" --color-mode "1:Office Vivid:RGB"
run dripping socket://127.0.0.1:9100
check "dripping: the dialog is held at most 20 s in all ($elapsed_ms ms)" test "$elapsed_ms" -le 20000

# Every page just under 16 MiB of empty elements (the dialog's panes read pages of a few kB).
python3 -c 'import sys; n = (16 << 20) // 4 - 16; sys.stdout.write("<r>" + "<a/>" * n + "</r>")' \
    > "$T/large.xml"
start_printer --stored-jobs-file "$T/large.xml" --custom-paper-types-file "$T/large.xml" \
    --color-modes-file "$T/large.xml" --color-permissions-file "$T/large.xml" \
    --device-status-file "$T/large.xml"
run large socket://127.0.0.1:9100
check "large pages: the dialog's peak memory stays under 300 MB ($peak_kb kB)" \
    test "$peak_kb" -lt 300000
finish

#!/usr/bin/env bash
# How long the print dialog takes to be ready with all five panes: norvi-print offscreen and
# scripted (--no-window --report-ready) on the sample PPD, with
#   (a) a silent printer: an address that swallows every packet (ICMP, TCP, UDP) and answers
#       nothing,
#   (b) a printer that answers: the fake printer on its web port (device status, custom paper
#       types, colour modes, permissions, stored jobs) and snmpd for the SNMP question,
#   (c) the peer: the same dialog on a device URI that names no printer (file:///dev/null), so
#       that no pane asks the network anything.
# Two moments of each run: "ready" for the user, when every pane has been built from the PPD
# (norvi-print's "built" line; the printer's answers fill the panes in when they come), and
# "answered", when every pane has had its printer's answers, or given up (its "ready" line,
# which scripted runs wait for).  Each case runs RUNS times, interleaved; the median is shown,
# counted from the launch of the program (the program's own count from main() is beside it),
# and the ratio to the peer measured in the same run.
#
# Everything runs in a network namespace made here: the silent printer is 192.0.2.55 behind a
# veth pair whose far end drops every frame addressed to it, the fake printer is on the
# namespace's own loopback; nothing leaves the namespace.  Needs root (or unprivileged user
# namespaces).
# Usage: bench/dialog-ready.sh [RUNS]   (default 7)
set -euo pipefail
runs=${1:-7}
if [ -z "${NORVI_BENCH_NETNS:-}" ]; then
    self=$(readlink -f "$0")
    cd "$(dirname "$self")/.."
    ./scripts/build.sh > /dev/null
    for how in "unshare --net" "unshare --user --map-root-user --net"; do
        if $how true 2> /dev/null; then
            exec env NORVI_BENCH_NETNS=1 $how bash "$self" "$@"
        fi
    done
    echo "cannot create a network namespace; run as root" >&2
    exit 1
fi
if [ "$(ip -o link show | wc -l)" -ne 1 ]; then
    echo "not in a network namespace of its own" >&2
    exit 1
fi

src=$PWD
build=$src/${NORVI_BUILD_DIR:-build}
source "$src/bench/lib.sh"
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

# The namespace's network: loopback, and a veth pair for the silent printer.  Frames for
# 192.0.2.55 go to a hardware address nobody has, so the far end drops them.  No IPv6, so that
# the links send nothing of their own.
ip link set lo up
sysctl -q -w net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1 || true
ip link add nv0 type veth peer name nv1
ip addr add 192.0.2.1/24 dev nv0
ip link set nv0 up
ip link set nv1 up
ip neigh add 192.0.2.55 lladdr 02:00:00:00:00:55 dev nv0 nud permanent
silent=192.0.2.55

# The printer that answers, on 127.0.0.1: web pages on port 80, SNMP on 161 (when snmpd is
# installed: the Troubleshooting pane asks it, with its default community, whether job
# accounting is on).
supply() { printf '<supply><name>%s</name><status>%s</status></supply>' "$1" "$2"; }
printf '<device><supplies>%s%s%s%s</supplies></device>' "$(supply 'Cyan Toner' 40%)" \
    "$(supply 'Magenta Toner' 60%)" "$(supply 'Yellow Toner' 80%)" "$(supply 'Black Toner' 50%)" \
    > "$work/status.xml"
python3 "$src/tests/fakes/fake_printer.py" --address 127.0.0.1 --http-port 80 \
    --device-status-file "$work/status.xml" --custom-paper-type "1:Heavy Card" \
    --color-mode "1:Office Vivid:RGB" --color-pin 7351 \
    --stored-jobs-file "$src/tests/fixtures/jobtype-stored-jobs.xml" > "$work/printer.log" 2>&1 &
pids+=($!)
snmpd=$(command -v snmpd || echo /usr/sbin/snmpd)
if [ -x "$snmpd" ]; then
    cat > "$work/snmpd.conf" << EOF
agentAddress udp:127.0.0.1:161
rocommunity plinth 127.0.0.1
override .1.3.6.1.4.1.253.8.83.1.1.2.1.7.1 integer 0
EOF
    SNMP_PERSISTENT_DIR=$work MIBS= "$snmpd" -f -C -c "$work/snmpd.conf" -Lf "$work/snmpd.log" \
        -M /dev/null > /dev/null 2>&1 &
    pids+=($!)
else
    echo "note: no snmpd; the printer that answers leaves the SNMP question unanswered"
fi
for _ in $(seq 100); do
    grep -q READY "$work/printer.log" && break
    sleep 0.1
done
grep -q READY "$work/printer.log" || {
    echo "the fake printer did not start: $(cat "$work/printer.log")" >&2
    exit 1
}
sleep 0.3 # snmpd binds its port

# The five panes, and nothing else from the build's plug-in folder.
mkdir "$work/plugins"
for p in NorviJobType NorviImaging NorviTroubleshooting NorviFinishing NorviPaperOptions; do
    ln -s "$build/plugins/$p.plugin" "$work/plugins/"
done
export QT_QPA_PLATFORM=offscreen NORVI_FILTER=$build/bin/NorviPSFilter
export NORVI_STATUS_MONITOR_DIR=$work/monitor NORVI_USER_PREFERENCES_DIR=$work/prefs
export NORVI_MACHINE_PREFERENCES_DIR=$work/machine-prefs NORVI_AUTOSTART_DIR=$work/autostart
export NORVI_URL_OPENER=/bin/true
unset NORVI_PDE_DEBUG

# ready URI: one run; prints "BUILT-MS BUILT-MAIN-MS ANSWERED-MS ANSWERED-MAIN-MS" (launch to
# the built and ready lines, and the program's own counts), or fails when the dialog did not
# get ready.
ready() {
    local began built answered
    began=${EPOCHREALTIME/./}
    "$build/bin/norvi-print" --plugin-dir "$work/plugins" --ppd "$src/ppd/norvi-c4500.ppd" \
        --device-uri "$1" --no-window --report-ready --output "$work/job.ps" \
        "$src/samples/sample-job.ps" 2> "$work/err" |
        while IFS= read -r line; do printf '%s %s\n' "${EPOCHREALTIME/./}" "$line"; done > "$work/out"
    built=$(grep -m1 -P '^\d+ built\t' "$work/out") &&
        answered=$(grep -m1 -P '^\d+ ready\t' "$work/out") || {
        echo "no built or ready line for $1: $(tail -n 3 "$work/err")" >&2
        return 1
    }
    echo "$(((${built%% *} - began) / 1000)) $(cut -f2 <<< "$built")" \
        "$(((${answered%% *} - began) / 1000)) $(cut -f2 <<< "$answered")"
}

median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

declare -A launch own done_launch done_own
cases=(peer silent answering)
declare -A uri=([peer]=file:///dev/null [silent]=socket://$silent:9100 [answering]=socket://127.0.0.1:9100)
ready "${uri[peer]}" > /dev/null # warm the caches of the file system
for _ in $(seq "$runs"); do
    for c in "${cases[@]}"; do
        l= o= dl= do=
        read -r l o dl do < <(ready "${uri[$c]}") || true
        [ -n "${dl:-}" ] || exit 1
        launch[$c]+="$l "
        own[$c]+="$o "
        done_launch[$c]+="$dl "
        done_own[$c]+="$do "
    done
done

printf 'dialog ready with all five panes, median of %d runs (ms from launch; from main() in brackets)\n' "$runs"
printf '  %-50s %16s %20s %s\n' "" "ready (built)" "answers all in" "ratio to peer (ready)"
peer=$(median <<< "${launch[peer]}")
for c in "${cases[@]}"; do
    l=$(median <<< "${launch[$c]}")
    o=$(median <<< "${own[$c]}")
    dl=$(median <<< "${done_launch[$c]}")
    do=$(median <<< "${done_own[$c]}")
    case $c in
        peer) what="peer: no printer address (${uri[peer]})" ;;
        silent) what="silent printer (${uri[silent]})" ;;
        answering) what="fake printer that answers (${uri[answering]})" ;;
    esac
    printf '  %-50s %7d ms (%4d) %10d ms (%4d)  %s\n' "$what" "$l" "$o" "$dl" "$do" \
        "$(awk -v a="$l" -v b="$peer" 'BEGIN { printf "%.2f", a / b }')"
    [ "$c" = silent ] && silent_ms=$l
    case $c in
        peer) bench_row "Dialog ready with five panes, no printer address" "$(fmt_ms "$l")" "—" "—" "—" ;;
        silent)
            bench_row "Dialog ready with five panes, silent printer" "$(fmt_ms "$l")" \
                "no printer address: $(fmt_ms "$peer")" "$(ratio "$l" "$peer")" "≤ 1.5×"
            bench_row "… every pane filled in (silent printer gave up)" "$(fmt_ms "$dl")" \
                "no printer address: $(fmt_ms "$peer")" "$(ratio "$dl" "$peer")" "—"
            ;;
        answering)
            bench_row "Dialog ready with five panes, answering printer" "$(fmt_ms "$l")" \
                "no printer address: $(fmt_ms "$peer")" "$(ratio "$l" "$peer")" "≤ 200 ms"
            bench_row "… every pane filled in with the printer's answers" "$(fmt_ms "$dl")" \
                "no printer address: $(fmt_ms "$peer")" "$(ratio "$dl" "$peer")" "—"
            ;;
    esac
done
echo "  all runs, ready (ms from launch): peer ${launch[peer]}| silent ${launch[silent]}| answering ${launch[answering]}"
echo "  all runs, answers in: peer ${done_launch[peer]}| silent ${done_launch[silent]}| answering ${done_launch[answering]}"
if [ "$((silent_ms * 2))" -le "$((peer * 3))" ]; then
    echo "silent printer: ready within 1.5 times the peer"
else
    echo "silent printer: NOT ready within 1.5 times the peer ($silent_ms ms against $peer ms)"
fi

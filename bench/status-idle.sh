#!/usr/bin/env bash
# What the status monitor costs while nothing happens, beside the print dialog's own idle
# figures: processor time over SECONDS and resident memory of
#   (a) norvi-status offscreen, watching a private cupsd with one Norvi queue (subscription
#       held, no job in progress, window closed: no printer is asked),
#   (b) the peer: norvi-print offscreen with its window open on the same queue, idle.
# The monitor runs in a private session bus without a notification server.  Budget: idle
# processor time near zero (under 1 % of one core), resident memory under 60 MB.
# Usage: bench/status-idle.sh [SECONDS]   (default 20; 8 in quick mode)
set -euo pipefail
self=$(readlink -f "$0")
cd "$(dirname "$self")/.."
secs=${1:-20}
[ -z "${NORVI_BENCH_QUICK:-}" ] || secs=${1:-8}
source bench/lib.sh
export NORVI_SOURCE_DIR=$PWD NORVI_BUILD_DIR=${NORVI_BUILD_DIR:-$PWD/build}
source tests/e2e/lib.sh
T=$E2E_TMP
start_cupsd "$T/cups"
trap 'kill ${bus_pid:-} ${status_pid:-} ${print_pid:-} 2>/dev/null; stop_cupsd; rm -rf "$T"' EXIT
lpadmin -p Office -E -v "socket://127.0.0.1:9" -P ppd/norvi-c4500.ppd
dbus-daemon --session --nofork --print-address=5 5> "$T/bus" > /dev/null 2>&1 &
bus_pid=$!
for _ in $(seq 50); do [ -s "$T/bus" ] && break; sleep 0.1; done
export DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$T/bus") QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=$T NORVI_STATUS_MONITOR_DIR=$T NORVI_AUTOSTART_DIR=$T/autostart
export NORVI_USER_PREFERENCES_DIR=$T/prefs

# ticks PID: user + system clock ticks so far; rss PID: resident memory in kB.
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
rss() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }
measure() {
    local pid=$1 t0 t1
    sleep 3 # started up
    t0=$(ticks "$pid")
    sleep "$secs"
    t1=$(ticks "$pid")
    echo "$(( (t1 - t0) * 1000 / $(getconf CLK_TCK) )) $(rss "$pid")"
}

"$NORVI_BUILD_DIR/bin/norvi-status" > "$T/status.log" 2>&1 &
status_pid=$!
read -r status_ms status_kb < <(measure "$status_pid")
"$NORVI_BUILD_DIR/bin/norvi-print" --printer Office samples/sample-job.ps > "$T/print.log" 2>&1 &
print_pid=$!
read -r print_ms print_kb < <(measure "$print_pid")

pct() { awk -v ms="$1" -v s="$secs" 'BEGIN { printf "%.2f %%", ms / (s * 10) }'; }
echo "norvi-status idle: $status_ms ms of processor time in $secs s ($(pct "$status_ms")), $((status_kb / 1024)) MB resident"
echo "norvi-print idle:  $print_ms ms of processor time in $secs s ($(pct "$print_ms")), $((print_kb / 1024)) MB resident"
bench_row "Status monitor idle: processor time" "$(pct "$status_ms") of a core" \
    "norvi-print idle: $(pct "$print_ms")" "—" "< 1 %"
bench_row "Status monitor idle: resident memory" "$((status_kb / 1024)) MB" \
    "norvi-print idle: $((print_kb / 1024)) MB" \
    "$(awk -v a="$status_kb" -v b="$print_kb" 'BEGIN { printf "%.2f×", a / b }')" "< 60 MB"

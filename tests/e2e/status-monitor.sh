#!/usr/bin/env bash
# norvi-status end to end, in a network namespace of its own: a private cupsd with a queue on
# the sample PPD and a socket printer of the test's own, the filter run by cupsd as its filter
# user (lp), snmpd on 127.0.0.1:161 reporting a paper jam in the Printer MIB alert table, a
# private D-Bus session bus with a stand-in notification server that records every Notify,
# and the monitor offscreen.  A job printed through the queue gives the accounting record
# (through the pipe the monitor made, which lp may write thanks to its access list), the
# history entry and the completion notification within 2 s; a held job and an aborted job give
# theirs; a hostile writer's bytes do not disturb it; a cupsd restart is survived.  Then the
# Troubleshooting pane's Save starts and stops the monitor, and one picture of the window and
# tray menu is taken under Xvfb.
set -euo pipefail
if [ -z "${NORVI_IN_NETNS:-}${NORVI_NO_NETNS:-}" ]; then
    exec bash "$(dirname "$0")/../unit/troubleshooting/in-netns.sh" bash "$0" "$@"
fi
if [ -n "${NORVI_NO_NETNS:-}" ] || [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: needs root and a network namespace" >&2
    exit 77
fi
source "$(dirname "$0")/lib.sh"
T=$E2E_TMP
: "${NORVI_STATUS:=$NORVI_BUILD_DIR/bin/norvi-status}" "${NORVI_PRINT:=$NORVI_BUILD_DIR/bin/norvi-print}"
PY=${NORVI_PYTHON3:-/usr/bin/python3}
SNMPD=${NORVI_SNMPD:-/usr/sbin/snmpd}
chmod 0755 "$T"

pids=()
stop_all() {
    local p
    [ -n "${monitor_pid:-}" ] && kill "$monitor_pid" 2>/dev/null
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
    stop_cupsd
}

# The status-monitor folder as the package makes it, and a cupsd whose filters see it.
mkdir -m 1733 "$T/tellwick"
mkdir -p "$T/cups"
start_cupsd "$T/cups"
# The folder reaches the filters through cups-files.conf (cupsd passes SetEnv from there).
stop_cupsd
echo "SetEnv NORVI_STATUS_MONITOR_DIR $T/tellwick" >> "$T/cups/root/cups-files.conf"
run_cupsd "$T/cups"
trap 'stop_all; [ -n "${NORVI_KEEP_E2E:-}" ] || rm -rf "$E2E_TMP"' EXIT

mkdir -p "$T/printer" && chmod 0777 "$T/printer"
"$PY" "$NORVI_SOURCE_DIR/tests/fakes/socket_printer.py" "$T/printer" 240 20 > "$T/printer.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$T/printer/port" ] && break; sleep 0.1; done
port=$(cat "$T/printer/port")
lpadmin -p Office -E -v "socket://127.0.0.1:$port" -P "$NORVI_SOURCE_DIR/ppd/norvi-c4500.ppd" \
    -o printer-error-policy=abort-job 2> "$T/lpadmin.err" || fail "lpadmin: $(cat "$T/lpadmin.err")"

# The printer's agent: one alert row, a paper jam (critical).
cat > "$T/snmpd.conf" <<CONF
agentAddress udp:127.0.0.1:161
rocommunity plinth 127.0.0.1
override .1.3.6.1.2.1.43.18.1.1.2.1.1 integer 3
override .1.3.6.1.2.1.43.18.1.1.7.1.1 integer 8
CONF
SNMP_PERSISTENT_DIR=$T MIBS= "$SNMPD" -f -C -c "$T/snmpd.conf" -Lf "$T/snmpd.log" -M /dev/null \
    -p "$T/snmpd.pid" &
pids+=($!)

# The session bus and the stand-in notification server.
dbus-daemon --session --nofork --print-address=5 5> "$T/bus.address" > /dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -s "$T/bus.address" ] && break; sleep 0.1; done
export DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$T/bus.address")
start_server "$T/notify.out" "$PY" "$NORVI_SOURCE_DIR/tests/fakes/notification_server.py" \
    "$T/notify.log" || fail "the notification server did not start"
pids+=("$server_pid")

export NORVI_FILTER QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$T/run NORVI_STATUS_MONITOR_DIR=$T/tellwick
export NORVI_USER_PREFERENCES_DIR=$T/prefs NORVI_MACHINE_PREFERENCES_DIR=$T/machine-prefs
export NORVI_AUTOSTART_DIR=$T/autostart NORVI_CUPS_FILES_CONF=$T/cups/root/cups-files.conf
mkdir -p -m 0700 "$T/run"

# state: the running monitor's state as JSON, into $T/state.json.
state() { timeout 10 "$NORVI_STATUS" --once --json > "$T/state.json" 2> "$T/state.err"; }
# jq_ok EXPR: the Python expression is true of the state (s).
jq_ok() { "$PY" -c "import json,sys; s=json.load(open('$T/state.json')); sys.exit(0 if ($1) else 1)"; }
# wait_for EXPR [TENTHS]: refresh the state until EXPR holds (at most TENTHS x 0.1 s).
wait_for() {
    local i
    for i in $(seq "${2:-100}"); do
        state && jq_ok "$1" && return 0
        sleep 0.1
    done
    return 1
}
notified() { cat "$T/notify.log" 2>/dev/null | grep -c "$1" || true; }

# --once with no monitor running only reports: no pipe is made, and accounting is off.
timeout 30 "$NORVI_STATUS" --once --json --no-printers > "$T/state.json" 2> "$T/state.err"
check "--once --json without a monitor: not running, no pipe" jq_ok \
    "not s['running'] and s['files'][0]['state'] == 'absent' and 'no status monitor runs' in s['files'][0]['message']"
timeout 30 "$NORVI_STATUS" --once --no-printers > "$T/summary.txt" 2> "$T/summary.err"
check "--once without a monitor: a summary saying so" bash -c \
    "grep -qx 'Status monitor for root: not running' '$T/summary.txt' &&
     grep -q '^Job accounting is off: no status monitor runs' '$T/summary.txt'"
check "--once makes nothing in the status-monitor folder" test -z "$(ls -A "$T/tellwick")"
check "--json alone is refused" bash -c "! '$NORVI_STATUS' --json > /dev/null 2>&1"

"$NORVI_STATUS" > "$T/monitor.log" 2>&1 &
monitor_pid=$!
check "the monitor subscribes with cupsd" wait_for "s['cups']['subscription'] > 0"
check "the accounting pipe is ready" jq_ok "s['running'] and s['files'][0]['state'] == 'ready'"
timeout 10 "$NORVI_STATUS" --once > "$T/summary.txt" 2> "$T/summary.err"
check "--once asks the running monitor for its summary" bash -c \
    "grep -qx 'Status monitor for root: running' '$T/summary.txt' &&
     grep -q '^Job accounting: on ($T/tellwick/TWK_root.txt' '$T/summary.txt'"
check "lp may write the pipe, others nothing" bash -c \
    "getfacl -cp '$T/tellwick/TWK_root.txt' | grep -qx 'user:lp:-w-' && [ \"\$(stat -c %a '$T/tellwick/TWK_root.txt')\" = 620 ]"
check "an autostart entry names the monitor" grep -q "^Exec=.*norvi-status" "$T"/autostart/*.desktop

# A job through the queue: record, history entry, completion notification within 2 s.
lp -d Office -t "Quarterly report" "$NORVI_SOURCE_DIR/samples/sample-job.ps" > "$T/lp.out"
job=$(sed -n 's/.*Office-\([0-9]*\).*/\1/p' "$T/lp.out")
check "the record of job $job reaches the history" wait_for \
    "any(h['jobId'] == $job and h['title'] == 'Quarterly report' and h['queue'] == 'Office' for h in s['history'])" 200
check "the job completes" wait_for "any(j['id'] == $job and j['state'] == 'completed' for j in s['jobs'])" 200
check "the printed job carries the accounting block" bash -c "grep -l logclientjobid '$T'/printer/job-*.ps"
for _ in $(seq 30); do [ "$(notified '"summary": "Printed"')" -ge 1 ] && break; sleep 0.1; done
check "a completion notification" grep -q "\"summary\": \"Printed\".*Quarterly report" "$T/notify.log"
completed=$("$PY" "$NORVI_SOURCE_DIR/tests/e2e/ipp_job_attributes.py" "$CUPS_SERVER" |
    "$PY" -c "
import sys
jobs, cur = [], {}
for line in sys.stdin:
    name, _, value = line.strip().partition('=')
    if name in cur:  # the next job's attributes begin
        jobs.append(cur)
        cur = {}
    cur[name] = value
jobs.append(cur)
for j in jobs:
    if 'job-id' in j and int(j['job-id'], 16) == $job and 'time-at-completed' in j:
        print(int(j['time-at-completed'], 16))
")
told=$("$PY" -c "import json; print(int([json.loads(l)['time'] for l in open('$T/notify.log') if 'Printed' in l][0]))")
check "the notification came within 2 s of completion ($completed, $told)" test $((told - completed)) -le 2

# Held and stopped jobs are told always.
lp -d Office -H indefinite -t "Held one" "$NORVI_SOURCE_DIR/samples/sample-job.ps" > /dev/null
for _ in $(seq 50); do [ "$(notified 'Job held')" -ge 1 ] && break; sleep 0.1; done
check "a held job is told" grep -q '"summary": "Job held".*Held one' "$T/notify.log"
lp -d Office -o NRVJobType=SecurePrint -t "No password" "$NORVI_SOURCE_DIR/samples/sample-job.ps" > /dev/null
for _ in $(seq 100); do [ "$(notified 'Printing stopped')" -ge 1 ] && break; sleep 0.1; done
check "a stopped job is told with CUPS's reason" grep -q '"summary": "Printing stopped".*No password.*job-stopped' "$T/notify.log"
check "no job is told held while its document comes in" bash -c "! grep -q 'Job held.*Quarterly report' '$T/notify.log'"

# The printer's conditions: CUPS's and the alert table's (the window is open: polled).
"$NORVI_STATUS" Office > /dev/null 2>&1
check "the printer's jam is read over SNMP" wait_for \
    "any(c['kind'] == 'jam' and c['source'] == 'snmp' for p in s['printers'] for c in p['conditions'])" 100
check "the jam is told" bash -c "grep -q 'Printer needs attention' '$T/notify.log'"

# Hostile bytes from someone with access: short, long, garbage, another user's record.
"$PY" - "$T/tellwick/TWK_root.txt" <<'PYEOF'
import os, struct, sys
fd = os.open(sys.argv[1], os.O_WRONLY | os.O_NONBLOCK)
def rec(user, job):
    acc = ("8" + user.ljust(39) + "12000000").encode()
    return acc.ljust(64, b"\0") + struct.pack("<i", job) + b"Office".ljust(128, b"\0") + \
        b"x".ljust(128, b"\0") + user.encode().ljust(64, b"\0")
for chunk in (b"8short", os.urandom(3000), rec("mallory", 901), rec("root", 902) + b"tail"):
    os.write(fd, chunk)
os.write(fd, rec("root", 903))
PYEOF
check "good records survive hostile bytes" wait_for \
    "any(h['jobId'] == 903 for h in s['history']) and s['records']['otherUser'] >= 1" 50
check "the monitor still runs" kill -0 "$monitor_pid"

# cupsd restarted: the monitor notices, subscribes again and keeps telling.
stop_cupsd
check "a stopped cupsd is shown" wait_for "not s['cups']['connected']" 100
run_cupsd "$T/cups"
check "it subscribes again after the restart" wait_for "s['cups']['connected'] and s['cups']['subscription'] > 0" 200
lp -d Office -t "After restart" "$NORVI_SOURCE_DIR/samples/sample-job.ps" > /dev/null
for _ in $(seq 200); do grep -q 'After restart' "$T/notify.log" && break; sleep 0.1; done
check "a job after the restart is told" grep -q '"summary": "Printed".*After restart' "$T/notify.log"

check "--quit ends it" timeout 10 "$NORVI_STATUS" --quit
for _ in $(seq 50); do kill -0 "$monitor_pid" 2>/dev/null || break; sleep 0.1; done
check "it has ended" bash -c "! kill -0 $monitor_pid 2>/dev/null"
monitor_pid=

# A name squatted by another user is reported at once.
rm -f "$T/tellwick/TWK_root.txt"
mkfifo -m 0666 "$T/tellwick/TWK_root.txt" && chown nobody "$T/tellwick/TWK_root.txt"
state
check "a squatted pipe is reported with its owner" jq_ok \
    "s['files'][0]['state'] == 'squatted' and s['files'][0]['owner'] == 'nobody'"
rm -f "$T/tellwick/TWK_root.txt"

# The Troubleshooting pane's switches start and stop the monitor.
mkdir -p "$T/plugins"
ln -s "$NORVI_BUILD_DIR/plugins/NorviTroubleshooting.plugin" "$T/plugins/"
pane() {
    NORVI_STATUS_MONITOR_LAUNCHER=$NORVI_STATUS NORVI_ALERT_ANSWER=1 timeout 60 "$NORVI_PRINT" \
        --plugin-dir "$T/plugins" --ppd "$NORVI_SOURCE_DIR/ppd/norvi-c4500.ppd" \
        --device-uri "socket://127.0.0.1:$port" --no-window --output "$T/pane.ps" \
        --pane NorviTroubleshooting "$@" "$NORVI_SOURCE_DIR/samples/sample-job.ps" \
        > "$T/pane.out" 2>&1 || fail "norvi-print: $(tail -n 3 "$T/pane.out")"
}
pane --control Ntrb:4012=1 --press Ntrb:4020
check "Save with the monitor on starts it" wait_for "s['cups']['subscription'] > 0" 100
# A program of the same name that is not this user's monitor: Save must leave it alone.
mkdir -p "$T/decoy" && cp "$(command -v sleep)" "$T/decoy/norvi-status"
"$T/decoy/norvi-status" 300 &
decoy_pid=$!
pids+=("$decoy_pid")
pane --control Ntrb:4012=0 --control Ntrb:4013=0 --press Ntrb:4020
check "Save with both off stops it" wait_for "not s['running']" 50
check "a program of the same name runs on" kill -0 "$decoy_pid"
check "and removes its autostart entry" bash -c "! grep -qs norvi-status '$T'/autostart/*.desktop"

# One picture of the window and the tray menu under Xvfb.
if command -v Xvfb > /dev/null; then
    Xvfb :87 -screen 0 1024x768x24 -nolisten tcp > "$T/xvfb.log" 2>&1 &
    pids+=($!)
    sleep 1
    QT_QPA_PLATFORM=xcb DISPLAY=:87 timeout 30 "$NORVI_STATUS" --no-tray --screenshot \
        "$T/window.png" Office > "$T/shot.log" 2>&1 || fail "screenshot: $(tail -n 3 "$T/shot.log")"
    check "a picture of the window" test -s "$T/window.png"
    check "a picture of the tray menu" test -s "$T/window-menu.png"
    [ -z "${NORVI_STATUS_PICTURES:-}" ] || cp "$T"/window*.png "$NORVI_STATUS_PICTURES/"
fi
finish

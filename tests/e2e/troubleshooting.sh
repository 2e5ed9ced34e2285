#!/usr/bin/env bash
# The Troubleshooting pane end to end: norvi-print offscreen on the sample PPD with the real
# plug-in, the fake printer serving its device status page, net-snmp's agent answering the
# job-accounting question; the gauges checked in the PNG of the pane (--screenshot), colour and
# monochrome; then a silent agent, timed.
#
# The pane asks the printer on its web port (80) and its SNMP port (161) of the device URI's
# host, so everything runs in a network namespace made here, with nothing but its own loopback.
# Without the right to make one the script says so and exits 77 (skipped).
set -euo pipefail
if [ -z "${NORVI_IN_NETNS:-}${NORVI_NO_NETNS:-}" ]; then
    exec bash "$(dirname "$0")/../unit/troubleshooting/in-netns.sh" bash "$0" "$@"
fi
if [ -n "${NORVI_NO_NETNS:-}" ]; then
    echo "SKIP: cannot create a network namespace; run as root" >&2
    exit 77
fi

source "$(dirname "$0")/lib.sh"
T=$E2E_TMP
: "${NORVI_PRINT:=$NORVI_BUILD_DIR/bin/norvi-print}"
PY=${NORVI_PYTHON3:-python3}
SNMPD=${NORVI_SNMPD:-/usr/sbin/snmpd}
if [ "$(ip -o link show | wc -l)" -ne 1 ]; then
    echo "not in a network namespace of its own" >&2
    exit 1
fi
export QT_QPA_PLATFORM=offscreen NORVI_FILTER NORVI_STATUS_MONITOR_DIR=$T/no-monitor
export NORVI_USER_PREFERENCES_DIR=$T/prefs NORVI_MACHINE_PREFERENCES_DIR=$T/machine-prefs
export NORVI_AUTOSTART_DIR=$T/autostart NORVI_URL_OPENER=/bin/true
mkdir -p "$T/plugins"
ln -s "$NORVI_BUILD_DIR/plugins/NorviTroubleshooting.plugin" "$T/plugins/"
job=$NORVI_SOURCE_DIR/samples/sample-job.ps
uri=socket://127.0.0.1:9100

pids=()
stop_all() {
    local p
    for p in "${pids[@]}"; do
        kill "$p" 2>/dev/null || true
        wait "$p" 2>/dev/null || true
    done
    pids=()
}
trap 'stop_all; rm -rf "$E2E_TMP"' EXIT

# start_printer PAGE: the fake printer on 127.0.0.1:80 serving PAGE as its device status.
start_printer() {
    printf '%s' "$1" > "$T/status.xml"
    "$PY" "$NORVI_SOURCE_DIR/tests/fakes/fake_printer.py" --address 127.0.0.1 --http-port 80 \
        --device-status-file "$T/status.xml" --log-requests > "$T/printer.log" 2>&1 &
    pids+=($!)
    local i
    for i in $(seq 100); do
        grep -q READY "$T/printer.log" && return 0
        sleep 0.1
    done
    fail "fake printer did not start: $(cat "$T/printer.log")"
}

# start_agent VALUE: snmpd on 127.0.0.1:161 answering the job-accounting object with VALUE.
start_agent() {
    cat > "$T/snmpd.conf" <<EOF
agentAddress udp:127.0.0.1:161
rocommunity plinth 127.0.0.1
override .1.3.6.1.4.1.253.8.83.1.1.2.1.7.1 integer $1
EOF
    SNMP_PERSISTENT_DIR=$T MIBS= "$SNMPD" -f -C -c "$T/snmpd.conf" -Lf "$T/snmpd.log" -M /dev/null \
        -p "$T/snmpd.pid" &
    pids+=($!)
    sleep 0.5
}

# run NAME PPD [ACTIONS...]: a scripted run with a picture of every pane; output in $T/NAME.*.
run() {
    local name=$1 ppd=$2
    shift 2
    "$NORVI_PRINT" --plugin-dir "$T/plugins" --ppd "$ppd" --device-uri "$uri" --no-window \
        --summary --screenshot "$T/$name" --output "$T/$name.ps" "$@" "$job" > "$T/$name.out" \
        2> "$T/$name.err" || fail "$name: norvi-print failed: $(tail -n 3 "$T/$name.err")"
}

# stored FILE KEY VALUE: the preferences file holds KEY with VALUE (as XML) on the next line.
stored() { grep -A1 -F "<key>$2</key>" "$1" 2>/dev/null | grep -qF "$3"; }

# bar_rows PICTURE RRGGBB: the tallest run of that exact colour in the picture.
bar_rows() { "$PY" "$(dirname "$0")/troubleshooting_png.py" "$1" "$2" | cut -d' ' -f2; }

supply() { printf '<supply><name>%s</name><status>%s</status></supply>' "$1" "$2"; }

# -------------------------------------------------- colour printer, job accounting on
start_printer "<device><supplies>$(supply 'Cyan Toner' 0%)$(supply 'Magenta Toner' 5%)$(supply 'Yellow Toner' 100%)$(supply 'Black Toner' 45%)</supplies></device>"
[ -x "$SNMPD" ] && start_agent 4
run colour "$NORVI_SOURCE_DIR/ppd/norvi-c4500.ppd"
shot=$T/colour/NorviTroubleshooting.png
check "the printer's device status page was read" \
    grep -qxF 'request /device.xml?devicestatus=1' "$T/printer.log"
check "picture of the pane" test -s "$shot"
# A bar picture is 31 rows with one dark top row: 0 and 5 percent still show 3 rows (2 of
# body colour), 100 percent all of them, 45 percent 13.
check "cyan at 0%: 2 rows" test "$(bar_rows "$shot" 00aeef)" -eq 2
check "magenta at 5%: 2 rows" test "$(bar_rows "$shot" ec008c)" -eq 2
check "yellow at 100%: 30 rows" test "$(bar_rows "$shot" ffe200)" -eq 30
check "black at 45%: 12 rows" test "$(bar_rows "$shot" 231f20)" -eq 12
check "the ticket says the queue has the status monitor" grep -qxP 'option\tNRVHasTW\t1' "$T/colour.out"
keep=$NORVI_BUILD_DIR/screenshots/NorviTroubleshooting-colour.png
mkdir -p "$(dirname "$keep")" 2>/dev/null && cp "$shot" "$keep" 2>/dev/null &&
    echo "picture of the pane: $keep" || true
stop_all

# -------------------------------------------------- clicks and Save, scripted; accounting off
start_printer "<device><supplies>$(supply 'Black Toner' 80%)</supplies></device>"
[ -x "$SNMPD" ] && start_agent 0
recorder "$T/opener"
recorder "$T/twk-ui"
# The launcher's stand-in has an instance interface of its own: started, it notes its process id
# and runs; with --quit it ends the instance it noted (exit 0) or says none runs (exit 1).
launcher=$T/TWKLauncher-$$
cat > "$launcher" <<'SH'
#!/bin/bash
if [ "$1" = --quit ]; then
    echo --quit >> "$0.log"
    [ -s "$0.pid" ] || exit 1
    kill "$(cat "$0.pid")" && rm -f "$0.pid"
    exit 0
fi
echo started >> "$0.log"
echo $$ > "$0.pid"
exec -a "$0" sleep 30
SH
chmod +x "$launcher"
export NORVI_URL_OPENER=$T/opener NORVI_STATUS_MONITOR_UI=$T/twk-ui
export NORVI_STATUS_MONITOR_LAUNCHER=$launcher NORVI_ALERT_ANSWER=1
prefs=com.norvi.kvt.print.pde.troubleshooting.plist
run clicks "$NORVI_SOURCE_DIR/ppd/norvi-c4500.ppd" --pane NorviTroubleshooting \
    --press Ntrb:4001 --press Ntrb:4010 --press Ntrb:4014 --press Ntrb:4021 \
    --type Ntrb:4018=office --press Ntrb:4020
wait_lines "$T/opener.log" 2
check "a link opens the printer's page through the opener, <host> filled" \
    grep -qxF 'http://127.0.0.1/' "$T/opener.log"
check "the gauge opens the order-supplies page" grep -qxF 'http://127.0.0.1/supplies.html' "$T/opener.log"
wait_lines "$T/twk-ui.log" 1
check "the status monitor's link opens its window for the queue" grep -qxF norvi-c4500 "$T/twk-ui.log"
wait_lines "$launcher.log" 1
check "Save, answered yes, starts the launcher" grep -qxF started "$launcher.log"
check "Save stores the settings" \
    stored "$T/prefs/$prefs" 'Always display detailed error window' '<integer>1</integer>'
check "Save stores the community for the printer's address" \
    stored "$T/machine-prefs/$prefs" communityName.127.0.0.1 '<string>office</string>'

# Both boxes off and Save: the autostart entry goes and the running launcher is asked to quit
# through its own --quit; a program of the same name (another user's monitor, say) runs on.
mkdir -p "$T/elsewhere" "$NORVI_AUTOSTART_DIR"
cp "$launcher" "$T/elsewhere/"
"$T/elsewhere/${launcher##*/}" &
decoy_pid=$!
pids+=("$decoy_pid")
printf '[Desktop Entry]\nType=Application\nName=Launcher\nExec=%s\n' "$launcher" \
    > "$NORVI_AUTOSTART_DIR/launcher.desktop"
launcher_pid=$(pgrep -f "^$launcher" | head -n 1 || true)
check "the launcher runs before" test -n "$launcher_pid"
run off "$NORVI_SOURCE_DIR/ppd/norvi-c4500.ppd" --pane NorviTroubleshooting \
    --control Ntrb:4012=0 --control Ntrb:4013=0 --press Ntrb:4020
check "the autostart entry is removed" test ! -e "$NORVI_AUTOSTART_DIR/launcher.desktop"
for i in $(seq 30); do kill -0 "$launcher_pid" 2>/dev/null || break; sleep 0.1; done
check "the launcher is stopped" bash -c "! kill -0 '$launcher_pid' 2>/dev/null"
check "through its own --quit" grep -qxF -- --quit "$launcher.log"
check "a program of the same name runs on" kill -0 "$decoy_pid"
check "the settings are stored off" stored "$T/prefs/$prefs" 'TW Enabled' '<integer>0</integer>'
[ -n "$launcher_pid" ] && kill "$launcher_pid" 2>/dev/null || true

# Programs that are not installed: a clear message, no crash.
NORVI_STATUS_MONITOR_LAUNCHER=$T/absent/TWKLauncher NORVI_STATUS_MONITOR_UI=$T/absent/TWKUi \
    NORVI_SUPPORT_CENTRE=$T/absent/NHelmvane run missing "$NORVI_SOURCE_DIR/ppd/norvi-c4500.ppd" \
    --pane NorviTroubleshooting --press Ntrb:4014 --press Ntrb:4007 --control Ntrb:4012=1 \
    --press Ntrb:4020
for program in TWKUi NHelmvane TWKLauncher; do
    check "a missing $program is reported" \
        grep -qF "is not installed: $T/absent/$program was not found" "$T/missing.err"
done
unset NORVI_ALERT_ANSWER
stop_all

# -------------------------------------------------- monochrome printer, silent agent
start_printer "<device><supplies>$(supply 'Print Cartridge' 100%)</supplies></device>"
sed 's/^\*ColorDevice: True/*ColorDevice: False/' "$NORVI_SOURCE_DIR/ppd/norvi-c4500.ppd" > "$T/mono.ppd"
start=${EPOCHREALTIME/./}
run mono "$T/mono.ppd"
elapsed_ms=$(((${EPOCHREALTIME/./} - start) / 1000))
echo "norvi-print with a silent SNMP agent: $elapsed_ms ms"
shot=$T/mono/NorviTroubleshooting.png
check "monochrome: one black bar, full" test "$(bar_rows "$shot" 231f20)" -eq 30
check "monochrome: no colour bars" test "$(bar_rows "$shot" 00aeef)" -eq 0
check "a silent agent costs at most its bound (1 s) on top of the dialog's work: $elapsed_ms ms" \
    test "$elapsed_ms" -lt 6000
stop_all
finish
